#include "xlsx/number_format.h"

#include "xlsx/unicode_case.h"

namespace ledgerine::xlsx {
namespace {

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool isDateTimeLetter(char c) {
    c = lowerAscii(c);
    return c == 'y' || c == 'm' || c == 'd' || c == 'h' || c == 's';
}

// The length of the character at pos: its UTF-8 sequence, or one byte when it is not one.
size_t characterLength(std::string_view code, size_t pos) {
    char32_t c = 0;
    size_t len = decodeUtf8(code, pos, c);
    return len == 0 ? 1 : len;
}

// Whether code holds word at pos, letters compared without case.
bool holdsAt(std::string_view code, size_t pos, std::string_view word) {
    if (code.size() - pos < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (lowerAscii(code[pos + i]) != word[i]) return false;
    return true;
}

FormatTokenKind bracketKind(std::string_view inner) {
    if (inner.empty()) return FormatTokenKind::Bracket;
    char first = lowerAscii(inner[0]);
    if (first == 'h' || first == 'm' || first == 's') {
        bool elapsed = true;
        for (char c : inner)
            elapsed = elapsed && lowerAscii(c) == first;
        if (elapsed) return FormatTokenKind::Elapsed;
    }
    if (first == '<' || first == '>' || first == '=') return FormatTokenKind::Condition;
    if (first == '$') return FormatTokenKind::Locale;
    return FormatTokenKind::Bracket;
}

} // namespace

bool FormatScanner::next(FormatToken& token) {
    if (pos_ >= code_.size() || code_[pos_] == ';') return false;
    const size_t start = pos_;
    const char c = code_[pos_];
    switch (c) {
    case '"': {
        size_t end = code_.find('"', start + 1);
        if (end == std::string_view::npos) end = code_.size();
        token = {FormatTokenKind::Literal, code_.substr(start + 1, end - start - 1)};
        pos_ = end < code_.size() ? end + 1 : end;
        return true;
    }
    case '[': {
        size_t end = code_.find(']', start + 1);
        if (end == std::string_view::npos) end = code_.size();
        std::string_view inner = code_.substr(start + 1, end - start - 1);
        token = {bracketKind(inner), inner};
        pos_ = end < code_.size() ? end + 1 : end;
        return true;
    }
    case '\\':
    case '_':
    case '*': {
        // The character after it belongs to it, whatever that character is (";" included).
        size_t len = start + 1 < code_.size() ? characterLength(code_, start + 1) : 0;
        FormatTokenKind kind = c == '\\'  ? FormatTokenKind::Literal
                               : c == '_' ? FormatTokenKind::Pad
                                          : FormatTokenKind::Fill;
        token = {kind, code_.substr(start + 1, len)};
        pos_ = start + 1 + len;
        return true;
    }
    case '0':
    case '#':
    case '?':
        token = {FormatTokenKind::Digit, code_.substr(start, 1)};
        pos_ = start + 1;
        return true;
    default:
        break;
    }
    for (std::string_view ampm : {std::string_view("am/pm"), std::string_view("a/p")}) {
        if (holdsAt(code_, start, ampm)) {
            token = {FormatTokenKind::AmPm, code_.substr(start, ampm.size())};
            pos_ = start + ampm.size();
            return true;
        }
    }
    if (isDateTimeLetter(c)) {
        size_t end = start + 1;
        while (end < code_.size() && lowerAscii(code_[end]) == lowerAscii(c))
            ++end;
        token = {FormatTokenKind::DateTime, code_.substr(start, end - start)};
        pos_ = end;
        return true;
    }
    size_t len = characterLength(code_, start);
    token = {FormatTokenKind::Other, code_.substr(start, len)};
    pos_ = start + len;
    return true;
}

bool FormatScanner::nextSection() {
    FormatToken rest;
    while (next(rest)) {
    }
    if (pos_ >= code_.size()) return false;
    ++pos_; // the ";"
    return true;
}

} // namespace ledgerine::xlsx
