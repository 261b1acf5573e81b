// XmlReader: the pull reader every part reader is written against. Not validating, knows no
// namespaces, works on bytes (texts come out in the file's own encoding). Reads its file in
// 8192-byte blocks and holds only the current event's texts (a token longer than a block is
// held whole); texts stay valid until the next step. What no event carries whole is never held
// whole: a whitespace run longer than 4096 bytes arrives as consecutive Whitespace events of
// 4096 input bytes each (a CR LF pair is not split), a comment that is not reported is read
// through, and whitespace inside a tag is held as one byte a run. Malformed input never stops it:
// problems arrive as Error events. The only error it raises for malformed input is OverflowError
// for a decimal character reference beyond 32 bits; OutOfMemError when a token outgrows memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ledgerine::platform {
class File;
}

namespace ledgerine::xlsx {

enum class XmlEventKind : uint8_t {
    Error,
    EndOfInput,
    CharData,
    Whitespace,
    Comment,
    ProcessingInstruction,
    ElementStart,
    ElementEnd,
    ElementOpen,
    Attribute,
    ElementClose,
    CData,
    Entity,
    Special,
};

// The kind's name as written in event listings ("ElementOpen", "CharData", ...).
std::string_view kindName(XmlEventKind kind);

struct XmlOptions {
    bool keepWhitespace = false; // report whitespace runs everywhere
    bool reportComments = false; // deliver Comment events with their text (no reader asks)
    // Deliver Special events (<!DOCTYPE ...>) with their text; without it they arrive empty
    // and are read through in pieces (the part readers never look at them).
    bool reportSpecial = true;
    // Attribute values keep every space, tab and line-break byte as one space (at most 64 of
    // one run) instead of a run becoming one space and a final run none.
    bool exactAttributeSpaces = false;
};

class XmlReader {
public:
    // Reads from an open file; fileName is kept for messages.
    XmlReader(std::unique_ptr<platform::File> file, std::string fileName, XmlOptions options);
    // Reads from bytes held in memory (tests, fuzzing); the reader keeps its own copy.
    XmlReader(std::string_view bytes, XmlOptions options);
    ~XmlReader();
    XmlReader(const XmlReader&) = delete;
    XmlReader& operator=(const XmlReader&) = delete;

    // Opens a part file. IOError "Unable to read file: " + path when it cannot be opened.
    static std::unique_ptr<XmlReader> openFile(const std::string& path, XmlOptions options);

    // Moves to the next event. After EndOfInput every step gives EndOfInput again.
    // OverflowError "over- or underflow" for a decimal character reference beyond 2147483647.
    void nextEvent();

    XmlEventKind kind() const { return event_.kind; }
    // ElementStart, ElementEnd, ElementOpen, Attribute, Entity, ProcessingInstruction.
    std::string_view name() const { return event_.name; }
    // Attribute, ProcessingInstruction.
    std::string_view value() const { return event_.value; }
    // CharData, Whitespace, Comment, CData, Special.
    std::string_view text() const { return event_.name; }

    const std::string& fileName() const { return fileName_; }

    // Closes the file; every further step gives EndOfInput.
    void close();

    struct Impl;

private:
    // The current event, which the scanners fill in place; name holds the text of a text event.
    struct Event {
        XmlEventKind kind = XmlEventKind::EndOfInput;
        std::string_view name;
        std::string_view value;
    };
    Event event_;
    std::string fileName_;
    std::unique_ptr<Impl> impl_;
};

// The name without its namespace prefix (the part after the last ":").
inline std::string_view localName(std::string_view name) {
    auto colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The current event has that kind and that local name, whatever its prefix.
inline bool isElementLocal(const XmlReader& reader, XmlEventKind kind, std::string_view name) {
    return reader.kind() == kind && localName(reader.name()) == name;
}

// Steps through the attributes of the tag the reader stands on (an ElementOpen), calling
// fn(name, value) for each, and stops on the first event that is neither an Attribute nor an
// Error: normally the tag's ElementClose; in a broken tag whatever follows (EndOfInput
// included), which the caller then examines itself.
template <class F> void forEachAttribute(XmlReader& reader, F&& fn) {
    for (;;) {
        reader.nextEvent();
        if (reader.kind() == XmlEventKind::Attribute) {
            fn(reader.name(), reader.value());
        } else if (reader.kind() != XmlEventKind::Error) {
            return;
        }
    }
}

// forEachAttribute with nothing to do for each.
inline void skipAttributes(XmlReader& reader) {
    forEachAttribute(reader, [](std::string_view, std::string_view) {});
}

} // namespace ledgerine::xlsx
