// Workbook loading: the reader's entry point. Opens the workbook with a temporary directory of
// this load's own (parts are unpacked into it as they are read), reads the manifest, the
// workbook index, the styles and the shared strings, loads every requested worksheet as a Sheet
// and removes the directory on every way out. Large worksheets are unpacked and read on other
// threads, several at once; the sheets are taken, and errors raised, exactly in the order of
// reading them one after another, and a sheet read ahead of an error is dropped. Each
// sheet's worksheet part is found through the workbook part's relationships (the sheet's
// relationship id, its Target resolved against the workbook part's folder); only when the
// relationships part or that id is missing does the manifest's "sheet" + sheetId part decide.
//
// Raises: the errors of extraction (NotExistsXlsxFileError, InvalidXlsxFileError, ...);
// KeyError "key not found: styles" without a styles part, "key not found: sheet" + sheetId
// when neither way finds a worksheet; NotFoundSheetError "no such sheet name: " + name;
// IOError "Unable to read file: " + path for a part that cannot be opened; every error of the
// part readers; OSError when removing the directory fails (in place of an error on its way).
#pragma once

#include "xlsx/cell_forms.h"
#include "xlsx/manifest.h"
#include "xlsx/sheet.h"
#include "xlsx/text_map.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ledgerine::xlsx {

// Worksheets are unpacked ahead and read several at once (with the same result and errors)
// when their entries claim at least this many bytes in all; below, handing them to other
// threads would cost more than it saves; consecutive sheets share a thread until they claim half
// as many. 1 MiB unless set.
void setOverlapFrom(uint64_t bytes);

// Sheet name to Sheet, in the map's slot order. An empty sheetName loads every sheet.
TextMap<Sheet> parseExcel(const std::string& path, const std::string& sheetName, bool header,
                          bool skipHeaders, bool escapeQuotes, bool trim);

// The sheet names of an index in listing order (what readSheetNames gives).
std::vector<std::string> listingNames(const WorkbookIndex& index);

// Chooses, once the workbook index is read and before styles or worksheets are, the sheets a
// load reads: names of the index, in the order the caller will use them. It may raise, so a
// caller can refuse a workbook before any cell is loaded.
using SheetChooser = std::function<std::vector<std::string>(const WorkbookIndex&)>;

// One unpacking for a conversion: the chosen names (without a chooser, every name in listing
// order; the chooser is asked even when the index lists no sheet) and those sheets as
// parseExcel(path, "", header set, the other flags clear) gives them, dates, times and numbers
// written as forms says. An empty choice ends the load after the workbook index, like a listing
// would. Raises what readSheetNames and parseExcel raise, in their order, and what choose raises;
// an error of a sheet leaves its name (and the cell) as the error's place (base/error_place.h).
struct WorkbookLoad {
    std::vector<std::string> names;
    TextMap<Sheet> sheets;
};
WorkbookLoad loadWorkbook(const std::string& path, const SheetChooser& choose,
                          const CellForms& forms = CellForms{});

} // namespace ledgerine::xlsx
