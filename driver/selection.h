// Which sheets of a workbook a request converts. A sheet is selected when it matches one of the
// patterns (every sheet when there are none) and, with skipHidden, is neither hidden nor very
// hidden. In a pattern "*" stands for any run of characters and "?" for one character (a
// whole UTF-8 sequence); everything else must equal the name byte for byte (letter case
// included). Raises nothing.
#pragma once

#include "xlsx/manifest.h"

#include <string>
#include <string_view>
#include <vector>

namespace ledgerine::driver {

struct SheetSelection {
    std::vector<std::string> patterns;
    bool skipHidden = false;
    // False when every sheet is selected.
    bool active() const { return !patterns.empty() || skipHidden; }
};

bool matchesPattern(std::string_view pattern, std::string_view name);

bool isSelected(const SheetSelection& selection, const xlsx::SheetTab& tab);

// The selected names among names, in their order; tabs gives each name's state.
std::vector<std::string> selectSheets(const SheetSelection& selection,
                                      const std::vector<std::string>& names,
                                      const std::vector<xlsx::SheetTab>& tabs);

} // namespace ledgerine::driver
