/*
 * Writes an XmlReader's events as text, one line per event. Each line holds the kind's name, then
 * the event's name, value or text, escaped so that no event spills onto a second line.
 */
#include "xlsx/xml_events_text.h"

#include "base/ascii.h"

namespace ledgerine::xlsx {

// Backslash is doubled so it cannot be mistaken for an escape. LF, CR and tab get letters, other
// control bytes and DEL become \x with hex, and bytes of 128 and above pass unchanged.
void appendEscaped(std::string& out, std::string_view bytes) {
    for (char c : bytes) {
        auto u = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (u < 0x20 || u == 0x7F) {
            out += "\\x";
            base::appendHexByte(out, u);
        } else {
            out.push_back(c);
        }
    }
}

std::string renderEvent(const XmlReader& reader) {
    std::string line(kindName(reader.kind()));
    switch (reader.kind()) {
    case XmlEventKind::ElementStart:
    case XmlEventKind::ElementEnd:
    case XmlEventKind::ElementOpen:
    case XmlEventKind::Entity:
        line.push_back(' ');
        appendEscaped(line, reader.name());
        break;
    // Shown as name=value, both escaped.
    case XmlEventKind::Attribute:
        line.push_back(' ');
        appendEscaped(line, reader.name());
        line.push_back('=');
        appendEscaped(line, reader.value());
        break;
    case XmlEventKind::CharData:
    case XmlEventKind::Whitespace:
    case XmlEventKind::Comment:
    case XmlEventKind::CData:
    case XmlEventKind::Special:
        line.push_back(' ');
        appendEscaped(line, reader.text());
        break;
    case XmlEventKind::ProcessingInstruction:
        line.push_back(' ');
        appendEscaped(line, reader.name());
        line.push_back(' ');
        appendEscaped(line, reader.value());
        break;
    // These events carry nothing beyond their kind.
    case XmlEventKind::Error:
    case XmlEventKind::EndOfInput:
    case XmlEventKind::ElementClose:
        break;
    }
    return line;
}

std::string renderEvents(XmlReader& reader) {
    std::string out;
    // Because this is a do-while, at least one event is read, and EndOfInput is written too, as
    // the last line.
    do {
        reader.nextEvent();
        out += renderEvent(reader);
        out.push_back('\n');
    } while (reader.kind() != XmlEventKind::EndOfInput);
    return out;
}

} // namespace ledgerine::xlsx
