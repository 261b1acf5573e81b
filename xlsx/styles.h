// Styles and number formats: the number format of every cell style (cellXfs), whose class
// decides whether a number cell is written as a date, a time of day or its own text.
// numFmts and cellXfs are recognised with or without attributes, elements by local name.
// Custom format codes are kept as written (read from a file, also with every space exact, for
// the values shown with them). Every xf of cellXfs gives exactly one entry, so
// entries stay at their style index (an xf without numFmtId has the General format, id 0);
// styles naming the same format share one entry of the format list, so a code is held and
// classed once however many styles name it.
//
// Classes: a code that is one of the 45 known codes (compared in lowercase) has that code's
// class; any other code is classed by the tokens of its first section, passing over literal
// text, "_x", "*x" and bracketed parts other than elapsed-time parts: "y" or "d" makes a date;
// else "h", "s", AM/PM, A/P or an elapsed-time part a time; else "m" a date (a month); else a
// number. An id with no code at all is a date only for the East Asian date ids 27-36, 50-58 and
// 71-81, a number for every other id (currency and accounting formats 5-8, 41-44...).
//
// Raises: IOError "Unable to read file: " + path; ValueError "invalid integer: " + text for a
// cellXfs count that is no integer text; RangeError "value out of range: " + count +
// " notin 0 .. 2147483647" for a negative count; OutOfMemError beyond 2^32 - 1 styles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ledgerine::xlsx {

class XmlReader;

// Percentage behaves as Float in the output; it stays apart because the known codes say so.
enum class FormatClass : uint8_t { Float, Percentage, Date, Time };

// "float", "percentage", "date", "time".
std::string_view formatClassName(FormatClass cls);

// The number format a cell style names.
struct NumberFormat {
    std::string id;      // the numFmtId text as written ("0" for an xf without one)
    std::string code;    // a custom code as written, else the built-in code; empty when none
    bool custom = false; // the code comes from the workbook's numFmts
    FormatClass cls = FormatClass::Float;
    // A custom code with every space of the file kept (code has a run of spaces as one and
    // none at the end, as attribute values are read): what values are shown with.
    std::string exact;
    bool operator==(const NumberFormat&) const = default;
};

// The number format of every cell style, by style index.
class StyleFormats {
public:
    StyleFormats() = default;
    // One style per custom code, in order (tests, small uses).
    StyleFormats(std::initializer_list<std::string_view> codes);

    size_t size() const { return styles_.size(); }
    bool empty() const { return styles_.empty(); }
    const NumberFormat& operator[](size_t style) const { return formats_[styles_[style]]; }

    // Every distinct format once; a style's entry is one of these.
    const std::vector<NumberFormat>& formats() const { return formats_; }
    // Adds a format to the list and returns its position.
    uint32_t addFormat(NumberFormat format);
    // Adds a style naming the format at a position addFormat gave.
    void addStyle(uint32_t format);

private:
    std::vector<NumberFormat> formats_;
    std::vector<uint32_t> styles_;
};

StyleFormats parseStyles(const std::string& path);
StyleFormats parseStyles(XmlReader& reader);

// The 28 built-in format codes by id text ("14" -> "mm-dd-yy").
extern const std::vector<std::pair<std::string_view, std::string_view>> builtinFormats;
// The 45 known lowercase format codes and their classes.
extern const std::vector<std::pair<std::string_view, FormatClass>> formatClasses;

// The built-in code for an id text, or empty when the id has none.
std::string_view builtinFormat(std::string_view id);

// The class of a format code as written (see above).
FormatClass formatClass(std::string_view code);

// The class of an id text that names no code, neither custom nor built-in ("014" is not 14).
FormatClass codelessClass(std::string_view id);

// The code a style's values are shown with: a custom code as written, else the built-in id's
// code as a spreadsheet program shows it in an English (United States) locale, else General.
std::string_view displayCode(const NumberFormat& format);

} // namespace ledgerine::xlsx
