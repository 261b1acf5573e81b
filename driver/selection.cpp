/*
 * Filters a workbook's sheet names against a request's selection. selectSheets looks up each
 * name's state and asks isSelected. isSelected checks hidden state, then tries each wildcard
 * pattern with matchesPattern. characterLength lets "?" and "*" backtracking step over whole UTF-8
 * sequences.
 */
#include "driver/selection.h"

#include <cstddef>

namespace ledgerine::driver {
namespace {

// The length of the UTF-8 sequence at pos (1 for a byte that starts none).
size_t characterLength(std::string_view text, size_t pos) {
    unsigned char lead = static_cast<unsigned char>(text[pos]);
    // The lead byte gives the expected length, but only following 10xxxxxx bytes are counted. A
    // broken or cut-off sequence yields fewer, never less than 1 and never past the end.
    size_t want = lead >= 0xF0 && lead <= 0xF7   ? 4
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xC0 && lead <= 0xDF ? 2
                                                 : 1;
    size_t n = 1;
    while (n < want && pos + n < text.size() &&
           (static_cast<unsigned char>(text[pos + n]) & 0xC0) == 0x80)
        ++n;
    return n;
}

} // namespace

bool matchesPattern(std::string_view pattern, std::string_view name) {
    size_t p = 0, n = 0;
    // Where the last "*" was, and where in the name its run would end next.
    size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            // A new "*" first matches an empty run; later mismatches widen it from starN.
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            n += characterLength(name, n);
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            // The last "*" takes one more character and the rest is tried again.
            starN += characterLength(name, starN);
            // Example: pattern "a*c", name "abc". The "*" starts empty at n=1, and "c" fails on
            // "b". starN becomes 2, and "c" then matches.
            n = starN;
            p = starP + 1;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest, so "ab*" matches "ab".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool isSelected(const SheetSelection& selection, const xlsx::SheetTab& tab) {
    // The hidden check comes first, so a hidden sheet is dropped even when a pattern matches it.
    if (selection.skipHidden && tab.state != xlsx::SheetState::Visible) return false;
    if (selection.patterns.empty()) return true;
    for (const std::string& pattern : selection.patterns)
        if (matchesPattern(pattern, tab.name)) return true;
    return false;
}

std::vector<std::string> selectSheets(const SheetSelection& selection,
                                      const std::vector<std::string>& names,
                                      const std::vector<xlsx::SheetTab>& tabs) {
    std::vector<std::string> out;
    for (const std::string& name : names) {
        // A name absent from tabs counts as Visible. When tabs repeat a name, the last state wins.
        xlsx::SheetTab tab{name, xlsx::SheetState::Visible};
        for (const xlsx::SheetTab& t : tabs)
            if (t.name == name) tab.state = t.state;
        if (isSelected(selection, tab)) out.push_back(name);
    }
    return out;
}

} // namespace ledgerine::driver
