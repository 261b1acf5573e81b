/*
 * Tests the XML reader by listing each event it produces as text and comparing that listing with
 * an expected one. Most cases go through events and checkCases: a reader is built over an
 * in-memory string with an XmlOptions set, renderEvents lists its events one per line, and joined
 * folds the listing into one line. File cases use PieceFile, a platform::File that returns pieces
 * of varying size or fails at a set offset. They require the same events as the in-memory reader
 * gives for the same bytes, so where a block or read boundary falls must never change the output.
 * The last test runs the ledgerine-xml-events program and checks its output and exit statuses.
 */
#include "base/paths.h"
#include "errors/errors.h"
#include "platform/fs.h"
#include "support/package_builder.h"
#include "support/run_program.h"
#include "xlsx/xml_events_text.h"
#include "xlsx/xml_reader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ledgerine::xlsx {
namespace {

using namespace std::string_literals;

// Option sets used by the cases below. The cases show their effects: keepWs also reports
// whitespace runs that plain drops after tags, comments reports Comment events, noSpecial reports
// a Special with empty text, and exactSpaces keeps every whitespace byte in attribute values.
constexpr XmlOptions plain{};
constexpr XmlOptions keepWs{true, false};
constexpr XmlOptions comments{false, true};
constexpr XmlOptions noSpecial{false, false, false};
constexpr XmlOptions exactSpaces{false, false, true, true};

// The event listing with its lines joined by " | ", so a case reads as one short line.
std::string joined(const std::string& listing) {
    std::string out;
    size_t start = 0;
    // Each pass takes one line up to its newline and moves start past it. renderEvents ends every
    // line with a newline, as the full expected listing in TokensLongerThanABlock shows. So
    // "A\nB\n" gives "A" and then "A | B", and the loop stops when start reaches the size, at 4.
    while (start < listing.size()) {
        size_t nl = listing.find('\n', start);
        if (!out.empty()) {
            out += " | ";
        }
        out.append(listing, start, nl - start);
        start = nl + 1;
    }
    return out;
}

// Reads every event from an in-memory reader over xml and returns them as one joined line, so
// expectations can be written inline.
std::string events(std::string_view xml, XmlOptions options) {
    XmlReader reader(xml, options);
    return joined(renderEvents(reader));
}

struct Case {
    std::string xml;
    XmlOptions options;
    std::string expected;
};

// EXPECT_EQ rather than ASSERT_EQ, so one failing case does not hide the later ones; the streamed
// input names the case that failed.
void checkCases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(events(c.xml, c.options), c.expected) << "input: " << c.xml;
    }
}

TEST(XmlReader, ElementsAndAttributes) {
    // A tag without attributes is one ElementStart, and a tag with attributes is ElementOpen, its
    // Attributes and then ElementClose. A self-closing tag of either form is followed at once by
    // ElementEnd. Attribute values may use either quote, and whitespace is allowed around "=" and
    // before ">".
    checkCases({
        {R"(<sheet name="Q1" sheetId="1" r:id="rId1"/>)", plain,
         "ElementOpen sheet | Attribute name=Q1 | Attribute sheetId=1 | Attribute r:id=rId1 | "
         "ElementClose | ElementEnd sheet | EndOfInput"},
        {"<sheets></sheets>", plain, "ElementStart sheets | ElementEnd sheets | EndOfInput"},
        {"<x/>", plain, "ElementStart x | ElementEnd x | EndOfInput"},
        {"<x />", plain, "ElementStart x | ElementEnd x | EndOfInput"},
        {"<a\tb = 'v' >t</a >", plain,
         "ElementOpen a | Attribute b=v | ElementClose | CharData t | ElementEnd a | EndOfInput"},
        {R"(<a x='say "hi"' y="it's"></a>)", plain,
         "ElementOpen a | Attribute x=say \"hi\" | Attribute y=it's | ElementClose | "
         "ElementEnd a | EndOfInput"},
        {"<_a.b-c:d\xC3\xA9 e=\"\"/>", plain,
         "ElementOpen _a.b-c:d\xC3\xA9 | Attribute e= | ElementClose | "
         "ElementEnd _a.b-c:d\xC3\xA9 | EndOfInput"},
        // End tags are not matched against start tags.
        {"<a></b></c>", plain, "ElementStart a | ElementEnd b | ElementEnd c | EndOfInput"},
        {"", plain, "EndOfInput"},
    });
}

TEST(XmlReader, CharDataWhitespaceAndFiltering) {
    // In plain mode a whitespace run right after a start tag or between tags is dropped. One that
    // follows text, a reference or a comment is reported as Whitespace, while spaces inside text
    // stay part of the CharData. A known entity becomes CharData and an unknown named one an
    // Entity event. A doctype and a processing instruction come out whole as Special and
    // ProcessingInstruction.
    checkCases({
        {"<t> a &amp; b</t>", keepWs,
         "ElementStart t | Whitespace   | CharData a  | CharData & | Whitespace   | CharData b "
         "| ElementEnd t | EndOfInput"},
        {"<t> a &amp; b</t>", plain,
         "ElementStart t | CharData a  | CharData & | Whitespace   | CharData b | ElementEnd t "
         "| EndOfInput"},
        {"<t>&nbsp;x</t>", plain,
         "ElementStart t | Entity nbsp | CharData x | ElementEnd t | "
         "EndOfInput"},
        {"<a>\n <b/>\n</a>", plain,
         "ElementStart a | ElementStart b | ElementEnd b | ElementEnd a | EndOfInput"},
        {"<a>\n <b/>\n</a>", keepWs,
         "ElementStart a | Whitespace \\n  | ElementStart b | ElementEnd b | Whitespace \\n | "
         "ElementEnd a | EndOfInput"},
        // Whitespace after a comment, even one passed over, is kept.
        {"<a><!--c--> x</a>", plain,
         "ElementStart a | Whitespace   | CharData x | ElementEnd a | EndOfInput"},
        {"<a><!--c--> x</a>", comments,
         "ElementStart a | Comment c | Whitespace   | CharData x | ElementEnd a | EndOfInput"},
        {"&e; x", plain, "Entity e | Whitespace   | CharData x | EndOfInput"},
        // The token before the whitespace decides, not the Error event in between.
        {"a & b", plain,
         "CharData a  | CharData & | Error | Whitespace   | CharData b | "
         "EndOfInput"},
        {"a<b/> c", plain, "CharData a | ElementStart b | ElementEnd b | CharData c | EndOfInput"},
        {"x ]]> y", plain, "CharData x ]]> y | EndOfInput"},
        {"<a>x<!-- c -->y</a>", plain,
         "ElementStart a | CharData x | CharData y | ElementEnd a | EndOfInput"},
        {"<a><![CDATA[<b>&amp;]]]></a>", plain,
         "ElementStart a | CData <b>&amp;] | ElementEnd a | EndOfInput"},
        {"<!DOCTYPE x [<!ENTITY e \"v\">]><a/>", plain,
         "Special DOCTYPE x [<!ENTITY e \"v\">] | ElementStart a | ElementEnd a | EndOfInput"},
        {"<a/><?pi  some ? value?>", plain,
         "ElementStart a | ElementEnd a | ProcessingInstruction pi   some ? value | EndOfInput"},
    });
}

TEST(XmlReader, DeclarationOnlyDroppedAtTheStart) {
    // An xml declaration is dropped only when nothing but whitespace and comments precede it.
    // After an element, or after the leading bytes in the last case, which arrive as CharData, it
    // is reported as an ordinary ProcessingInstruction. A name that only begins with "xml" is
    // always reported.
    checkCases({
        {"<?xml version=\"1.0\"?>\n<a/>", plain, "ElementStart a | ElementEnd a | EndOfInput"},
        {"<?xml version=\"1.0\"?>\n<a/>", keepWs,
         "Whitespace \\n | ElementStart a | ElementEnd a | EndOfInput"},
        {"\n<!--c--><?xml?><a/>", plain, "ElementStart a | ElementEnd a | EndOfInput"},
        {"<a/><?xml v?>", plain,
         "ElementStart a | ElementEnd a | ProcessingInstruction xml  v | EndOfInput"},
        {"<?xml-stylesheet h?><a/>", plain,
         "ProcessingInstruction xml-stylesheet  h | ElementStart a | ElementEnd a | EndOfInput"},
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?><a/>", plain,
         "CharData \xEF\xBB\xBF | ProcessingInstruction xml  version=\"1.0\" | ElementStart a | "
         "ElementEnd a | EndOfInput"},
    });
}

TEST(XmlReader, AttributeValueNormalisation) {
    // By default a whitespace run inside a value becomes one space, a run at the end is removed,
    // and a value of only spaces becomes empty. A run at the start is kept as one space: "  one
    // two  " gives " one two". An unknown named reference keeps only its name ("&nbsp;" gives
    // "nbsp"), and "&x y", which has no semicolon, is kept as written.
    checkCases({
        {R"(<a v="  one   two  "/>)", plain,
         "ElementOpen a | Attribute v= one two | ElementClose | ElementEnd a | EndOfInput"},
        {"<a v=\"x\ny\" w=\"x\r\n\ty\" u=\" \"/>", plain,
         "ElementOpen a | Attribute v=x y | Attribute w=x y | Attribute u= | ElementClose | "
         "ElementEnd a | EndOfInput"},
        {R"(<a v="a b" w=" a" x="a 'b">)", plain,
         "ElementOpen a | Attribute v=a b | Attribute w= a | Attribute x=a 'b | ElementClose | "
         "EndOfInput"},
        {R"(<a v="&lt;&#65;&nbsp;&x y" w="  &amp;x &#32; z"/>)", plain,
         "ElementOpen a | Attribute v=<Anbsp&x y | Attribute w= &x   z | ElementClose | "
         "ElementEnd a | EndOfInput"},
        {R"(<a v="&lt;&quot;&apos;&gt;&amp;"/>)", plain,
         "ElementOpen a | Attribute v=<\"'>& | ElementClose | ElementEnd a | EndOfInput"},
        // A lone "&" is kept, and the rest of the tag arrives as text after the Error.
        {R"(<a v="x & y" w="1"/>)", plain,
         "ElementOpen a | Attribute v=x & y | Error | CharData w=\"1\"/> | EndOfInput"},
        // Exact spaces: every space, tab and line-break byte is one space, none dropped.
        {R"(<a v="  one   two  "/>)", exactSpaces,
         "ElementOpen a | Attribute v=  one   two   | ElementClose | ElementEnd a | EndOfInput"},
        {"<a v=\"x\ny\" w=\"x\r\n\ty\r\" u=\" \" t=\"0\\ &amp; \"/>", exactSpaces,
         "ElementOpen a | Attribute v=x y | Attribute w=x   y  | Attribute u=  | "
         "Attribute t=0\\\\ &  | ElementClose | ElementEnd a | EndOfInput"},
        // A run keeps at most 64 of its bytes, so that it cannot grow the reader's window.
        {"<a v=\"x" + std::string(70, ' ') + "y\"/>", exactSpaces,
         "ElementOpen a | Attribute v=x" + std::string(64, ' ') +
             "y | ElementClose | ElementEnd a | EndOfInput"},
    });
}

TEST(XmlReader, References) {
    // Numeric references work without a semicolon, in decimal or lower-case hex. A hex value keeps
    // only its low 32 bits: 0x100000041 gives 0x41, which is "A". An upper-case X, or no digits,
    // yields a NUL byte, and values from 0x80000000 up yield empty text. A named reference without
    // a semicolon stays literal text, and a lone "&" gives an Error.
    checkCases({
        {"&lt;&gt;&amp;&apos;&quot;", plain,
         "CharData < | CharData > | CharData & | CharData ' | CharData \" | EndOfInput"},
        {"&#65;&#x41;&#x0041;&#65&#x41", plain,
         "CharData A | CharData A | CharData A | CharData A | CharData A | EndOfInput"},
        {"&#233;", plain, "CharData \xC3\xA9 | EndOfInput"},
        {"&#x100000041;&#xAbCdEf00000041;", plain, "CharData A | CharData A | EndOfInput"},
        {"&#X41;", plain, "CharData \\x00 | CharData X41; | EndOfInput"},
        {"&#;&#x;&#0;&#", plain,
         "CharData \\x00 | CharData \\x00 | CharData \\x00 | CharData \\x00 | EndOfInput"},
        {"&#x80000000;&#xFFFFFFFF;z", plain, "CharData  | CharData  | CharData z | EndOfInput"},
        {"&lt&nbsp x&ltx;", plain,
         "CharData &lt | CharData &nbsp | Whitespace   | CharData x | "
         "Entity ltx | EndOfInput"},
        {"&;", plain, "CharData & | Error | CharData ; | EndOfInput"},
        {"&&", plain, "CharData & | Error | CharData & | Error | EndOfInput"},
        {"&#x20; x", plain, "CharData   | Whitespace   | CharData x | EndOfInput"},
    });
}

TEST(XmlReader, CharacterReferenceEncoding) {
    struct Ref {
        std::string xml;
        std::string bytes;
    };
    // Each pair of entries sits on either side of a point where the expected output grows by one
    // byte, from one byte up to six. The decimal and hex forms of the largest accepted value give
    // the same bytes.
    std::vector<Ref> refs = {
        {"&#127;", "\x7F"},
        {"&#128;", "\xC2\x80"},
        {"&#x7FF;", "\xDF\xBF"},
        {"&#x800;", "\xE0\xA0\x80"},
        {"&#xD800;", "\xED\xA0\x80"}, // surrogates are not checked
        {"&#xFFFF;", "\xEF\xBF\xBF"},
        {"&#x10000;", "\xF0\x90\x80\x80"},
        {"&#x1FFFFF;", "\xF7\xBF\xBF\xBF"},
        {"&#x200000;", "\xF8\x88\x80\x80\x80"},
        {"&#x3FFFFFF;", "\xFB\xBF\xBF\xBF\xBF"},
        {"&#x4000000;", "\xFC\x84\x80\x80\x80\x80"},
        {"&#2147483647;", "\xFD\xBF\xBF\xBF\xBF\xBF"},
        {"&#x7FFFFFFF;", "\xFD\xBF\xBF\xBF\xBF\xBF"},
        {"&#0;", "\0"s},
        {"&#x80000000;", ""},
    };
    // Each input is one reference, so the first event is the whole character.
    for (const auto& ref : refs) {
        XmlReader reader(ref.xml, plain);
        reader.nextEvent();
        EXPECT_EQ(reader.kind(), XmlEventKind::CharData) << ref.xml;
        EXPECT_EQ(reader.text(), ref.bytes) << ref.xml;
    }
}

TEST(XmlReader, DecimalReferenceBeyond32BitsIsOverflowError) {
    // A decimal reference above 2147483647, in text or in an attribute and with or without a
    // semicolon, throws instead of wrapping as a hex one does. Leading zeros do not help.
    for (std::string xml : {"<a>&#2147483648;</a>", "<a v=\"&#99999999999999999999999;\"/>",
                            "<a>&#000000000002147483648</a>"}) {
        XmlReader reader(xml, plain);
        try {
            // Ten events are more than any of these inputs yields before its reference, so the
            // loop reaches it unless no error is thrown.
            for (int i = 0; i < 10; ++i) {
                reader.nextEvent();
            }
            ADD_FAILURE() << "no error for " << xml;
        } catch (const errors::OverflowError& e) {
            EXPECT_EQ(e.message(), "over- or underflow");
        }
    }
}

TEST(XmlReader, LineBreaks) {
    // A CR LF pair and a lone CR each become one LF in text, CDATA, processing instructions and
    // comments. A doctype keeps them as written. Inside a tag they count as whitespace between the
    // name, "=" and the value.
    checkCases({
        {"a\r\nb\rc\n\rd", plain, "CharData a\\nb\\nc\\n\\nd | EndOfInput"},
        {"<a>\r\n\r</a>", keepWs, "ElementStart a | Whitespace \\n\\n | ElementEnd a | EndOfInput"},
        {"<![CDATA[x\r\ny\r]]>", plain, "CData x\\ny\\n | EndOfInput"},
        {"<a/><?p x\r\ny\r?>", plain,
         "ElementStart a | ElementEnd a | ProcessingInstruction p  x\\ny\\n | EndOfInput"},
        {"<!--a\r\nb\r-->", comments, "Comment a\\nb\\n | EndOfInput"},
        {"<!DOCTYPE a\r\nb>", plain, "Special DOCTYPE a\\r\\nb | EndOfInput"},
        {"<a\r\nb\r=\r'1'\r/>", plain,
         "ElementOpen a | Attribute b=1 | ElementClose | ElementEnd a | EndOfInput"},
    });
}

TEST(XmlReader, NulByteEndsTheInput) {
    // A NUL byte is treated as the end of the data. Inside a tag it leaves the tag unfinished,
    // which gives an Error before EndOfInput.
    checkCases({
        {"<a>b\0<c/>"s, plain, "ElementStart a | CharData b | EndOfInput"},
        {"<a x=\"1\0\"/>"s, plain, "ElementOpen a | Attribute x=1 | Error | EndOfInput"},
        {"\0<a/>"s, plain, "EndOfInput"},
    });
}

// Every truncation of each construct: the event in progress, then Error, then EndOfInput.
TEST(XmlReader, Truncations) {
    // A comment that is passed over reports nothing but the Error. An unfinished declaration at
    // the start behaves the same way. An unterminated reference ("&a", "&#") ends as text without
    // an Error.
    checkCases({
        {"<", plain, "CharData < | Error | EndOfInput"},
        {"<a", plain, "ElementStart a | Error | EndOfInput"},
        {"<a ", plain, "ElementStart a | Error | EndOfInput"},
        {"<a/", plain, "ElementStart a | Error | EndOfInput"},
        {"<a x", plain, "ElementOpen a | Attribute x= | Error | EndOfInput"},
        {"<a x ", plain, "ElementOpen a | Attribute x= | Error | EndOfInput"},
        {"<a x=", plain, "ElementOpen a | Attribute x= | Error | EndOfInput"},
        {"<a x=\"", plain, "ElementOpen a | Attribute x= | Error | EndOfInput"},
        {"<a x=\"1", plain, "ElementOpen a | Attribute x=1 | Error | EndOfInput"},
        {"<a x=\"1 &amp", plain, "ElementOpen a | Attribute x=1 &amp | Error | EndOfInput"},
        {"<a x=\"1\"", plain, "ElementOpen a | Attribute x=1 | Attribute = | Error | EndOfInput"},
        {"<a x=\"1\" ", plain, "ElementOpen a | Attribute x=1 | Attribute = | Error | EndOfInput"},
        {"<a x=\"1\"/", plain, "ElementOpen a | Attribute x=1 | Attribute = | Error | EndOfInput"},
        {"</", plain, "ElementEnd  | Error | EndOfInput"},
        {"</a", plain, "ElementEnd a | Error | EndOfInput"},
        {"</a ", plain, "ElementEnd a | Error | EndOfInput"},
        {"<!", plain, "Special  | Error | EndOfInput"},
        {"<!-", plain, "Special - | Error | EndOfInput"},
        {"<!D", plain, "Special D | Error | EndOfInput"},
        {"<!D<>", plain, "Special D<> | Error | EndOfInput"},
        {"<!--", plain, "Error | EndOfInput"},
        {"<!--x-", plain, "Error | EndOfInput"},
        {"<!--x--", plain, "Error | EndOfInput"},
        {"<!--x--", comments, "Comment x-- | Error | EndOfInput"},
        {"<![", plain, "Special [ | Error | EndOfInput"},
        {"<![CDATA", plain, "Special [CDATA | Error | EndOfInput"},
        {"<![CDATA[", plain, "CData  | Error | EndOfInput"},
        {"<![CDATA[x]", plain, "CData x] | Error | EndOfInput"},
        {"<![CDATA[x]]", plain, "CData x]] | Error | EndOfInput"},
        {"<?xml", plain, "Error | EndOfInput"},
        {"<?xml v?", plain, "Error | EndOfInput"},
        {"<r/><?", plain,
         "ElementStart r | ElementEnd r | ProcessingInstruction   | Error | "
         "EndOfInput"},
        {"<r/><?p", plain,
         "ElementStart r | ElementEnd r | ProcessingInstruction p  | Error | "
         "EndOfInput"},
        {"<r/><?p x?", plain,
         "ElementStart r | ElementEnd r | ProcessingInstruction p  x? | "
         "Error | EndOfInput"},
        {"&", plain, "CharData & | Error | EndOfInput"},
        {"&a", plain, "CharData &a | EndOfInput"},
        {"&#", plain, "CharData \\x00 | EndOfInput"},
        {"&#x4", plain, "CharData \\x04 | EndOfInput"},
    });
}

TEST(XmlReader, ErrorThenReadingGoesOnAsText) {
    // After an Error, reading resumes at the byte that broke the tag, and everything up to the
    // next "<" or reference is text. In the last case the second "<" starts a proper element.
    checkCases({
        {"<a b>x</a>", plain,
         "ElementOpen a | Attribute b= | Error | CharData >x | ElementEnd a | EndOfInput"},
        {"<a b=\"1\" c>t</a>", plain,
         "ElementOpen a | Attribute b=1 | Attribute c= | Error | CharData >t | ElementEnd a | "
         "EndOfInput"},
        {"<a x=1 y=\"2\">", plain,
         "ElementOpen a | Attribute x=1 | Error | CharData y=\"2\"> | EndOfInput"},
        {"<a x=\"1\" / y=\"2\">", plain,
         "ElementOpen a | Attribute x=1 | Attribute = | Error | CharData y=\"2\"> | EndOfInput"},
        {"<a x=\"1\" ?>", plain,
         "ElementOpen a | Attribute x=1 | Attribute = | Error | CharData ?> | EndOfInput"},
        {"<a/b>", plain, "ElementStart a | Error | CharData b> | EndOfInput"},
        {"<a ?>", plain, "ElementStart a | Error | CharData ?> | EndOfInput"},
        {"</a b>", plain, "ElementEnd a | Error | CharData b> | EndOfInput"},
        {"</>x", plain, "ElementEnd  | Error | CharData x | EndOfInput"},
        {"<1a>", plain, "CharData < | Error | CharData 1a> | EndOfInput"},
        {"a < b", plain,
         "CharData a  | CharData < | Error | Whitespace   | CharData b | "
         "EndOfInput"},
        {"<<a/>", plain, "CharData < | Error | ElementStart a | ElementEnd a | EndOfInput"},
    });
}

TEST(XmlReader, EndOfInputRepeatsAndCloseEndsReading) {
    // Once the data ends, every further call reports EndOfInput again. An Error is given once, not
    // repeated.
    XmlReader reader("<a", plain);
    std::string seen;
    for (int i = 0; i < 6; ++i) {
        reader.nextEvent();
        seen += renderEvent(reader) + ";";
    }
    EXPECT_EQ(seen, "ElementStart a;Error;EndOfInput;EndOfInput;EndOfInput;EndOfInput;");

    // close in the middle of a document ends reading at once: the next event is EndOfInput, not
    // the rest of the text.
    XmlReader closed("<a>text</a>", plain);
    closed.nextEvent();
    closed.close();
    closed.nextEvent();
    EXPECT_EQ(closed.kind(), XmlEventKind::EndOfInput);
}

TEST(XmlReader, ElementHelpers) {
    XmlReader reader("<x:sheet a=\"1\">", plain);
    reader.nextEvent();
    // The reader names an element with its prefix; the helpers match the local name and kind.
    EXPECT_EQ(reader.kind(), XmlEventKind::ElementOpen);
    EXPECT_EQ(reader.name(), "x:sheet");
    // isElementLocal checks both the event kind and the part of the name after the prefix, so the
    // full prefixed name does not match.
    EXPECT_TRUE(isElementLocal(reader, XmlEventKind::ElementOpen, "sheet"));
    EXPECT_FALSE(isElementLocal(reader, XmlEventKind::ElementStart, "sheet"));
    EXPECT_FALSE(isElementLocal(reader, XmlEventKind::ElementOpen, "x:sheet"));
    // localName keeps what follows the last colon, and a name without a colon is returned as it
    // is.
    EXPECT_EQ(localName("a:b:c"), "c");
    EXPECT_EQ(localName("c"), "c");
}

// forEachAttribute passes each Attribute to the visitor and steps over Error events. It leaves the
// reader on the first event of any other kind, which the caller then sees as the current event.
TEST(XmlReader, AttributeVisitorStopsAtTheFirstEventOfAnotherKind) {
    struct Case {
        const char* xml;
        const char* attributes; // name=value, joined by " "
        XmlEventKind stop;
        const char* stopName;
    };
    const std::vector<Case> cases = {
        {"<a x=\"1\" y=\"2\"/>", "x=1 y=2", XmlEventKind::ElementClose, ""},
        {"<a x=\"1\" >t</a>", "x=1", XmlEventKind::ElementClose, ""},
        // A broken tag: its nameless attribute and the Error pass, what follows is the stop.
        {"<a x=\"1\" <b y=\"2\">t</b>", "x=1 =", XmlEventKind::ElementOpen, "b"},
        {"<a x=\"1\" z y=\"2\">t", "x=1 z=", XmlEventKind::CharData, "y=\"2\">t"},
        {"<a x=\"1\"", "x=1 =", XmlEventKind::EndOfInput, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        XmlReader reader(c.xml, plain);
        reader.nextEvent();
        ASSERT_EQ(reader.kind(), XmlEventKind::ElementOpen);
        std::string seen;
        // A nameless attribute from a broken tag reaches the visitor with an empty name and value,
        // and shows here as "=".
        forEachAttribute(reader, [&](std::string_view name, std::string_view value) {
            if (!seen.empty()) seen += " ";
            seen += std::string(name) + "=" + std::string(value);
        });
        EXPECT_EQ(seen, c.attributes);
        EXPECT_EQ(reader.kind(), c.stop);
        EXPECT_EQ(reader.name(), c.stopName);
    }
}

// Backslash is doubled, LF, CR and tab get their letter escapes, and other bytes below 0x20 and
// 0x7F become upper-case \xHH. Bytes of 0x80 and above pass through raw, and the NUL at the end
// becomes \x00.
TEST(XmlEventsText, EscapesControlBytes) {
    std::string out;
    appendEscaped(out, "a\\b\n\r\t\x01\x1F\x7F\x80 z"s + '\0');
    EXPECT_EQ(out, "a\\\\b\\n\\r\\t\\x01\\x1F\\x7F\x80 z\\x00");
}

// A file that hands out its bytes in pieces of varying size, or fails after a while.
class PieceFile final : public platform::File {
public:
    // piece 0 fills each request as far as the data allows. failAt -1 never fails, and any other
    // value makes every read from that offset on return -1.
    PieceFile(std::string bytes, size_t piece, int64_t failAt = -1)
        : bytes_(std::move(bytes)), piece_(piece), failAt_(failAt) {}
    int64_t read(void* buffer, size_t n) override {
        // The check comes before anything is copied, so the bytes before failAt are all delivered
        // and the failing read returns nothing.
        if (failAt_ >= 0 && offset_ >= static_cast<size_t>(failAt_)) {
            return -1;
        }
        largestRead_ = std::max(largestRead_, n);
        // A piece size gives steps from 1 to piece bytes that shift with offset and call count.
        // With piece 13, the first call gives 1 + 0 = 1 byte, and the second, at offset 1, gives 1
        // + (7 + 1) % 13 = 9.
        size_t step = piece_ == 0 ? n : 1 + (offset_ * 7 + calls_++) % piece_;
        // Never more than asked for, the step, or what is left, so the last read returns 0 at the
        // end.
        size_t take = std::min({n, step, bytes_.size() - offset_});
        std::memcpy(buffer, bytes_.data() + offset_, take);
        offset_ += take;
        return static_cast<int64_t>(take);
    }
    size_t write(const void*, size_t) override { return 0; }
    bool flush() override { return true; }
    bool close() override { return true; }
    // The most bytes the reader asked for at once: it grows its buffer only to hold a token.
    size_t largestRead() const { return largestRead_; }

private:
    std::string bytes_;
    size_t piece_;
    int64_t failAt_;
    size_t offset_ = 0;
    size_t calls_ = 0;
    size_t largestRead_ = 0;
};

// Reads all events through a PieceFile with the given piece size. The result is the unjoined
// listing, one event per line.
std::string fileEvents(const std::string& bytes, XmlOptions options, size_t piece) {
    XmlReader reader(std::make_unique<PieceFile>(bytes, piece), "piece.xml", options);
    return renderEvents(reader);
}

// Constructs placed so that they straddle the 8192-byte block boundary at every offset.
TEST(XmlReader, TokensAcrossBlockBoundaries) {
    // Each construct repeats four times after padding that ends just before byte 8192, so one copy
    // lies across the first 8192-byte boundary. A later copy may cross the next one.
    std::vector<std::string> constructs = {
        "<worksheet_element_name attribute_name=\"attribute value\"/>",
        "<c r=\"A1\" s=\"1\" t=\"s\"><v>12345</v></c>",
        "<t>some  character data\r\nwith a line break &amp; &#x10FFFF; &#233; &nbsp; &x &</t>",
        "<a v=\"  spaced   &lt;value&gt;\r\n \" w='&#1234;'/>",
        "<a v=\"x" + std::string(100, ' ') + "\ty\"/>",
        "<!-- a comment -- with dashes --><![CDATA[ cdata ]] ]]><?pi value ? here?>",
        "<!DOCTYPE d [<!ELEMENT e (#PCDATA)>]>\r\n   \t<e/>",
        "<a b=1 c>\r</a\r\n>",
        "<row r=\"12\" spans=\"1:3\"><c r=\"A12\" s=\"5\"><v>42</v></c><c r=\"B12\" t=\"s\" "
        "/></row>",
        "text<b x=\"1\" >&amp;x</b><b y='2'\t/>",
    };
    std::string dir = testing::scratchFolder("xml_reader_blocks");
    int fileNo = 0;
    for (const auto& construct : constructs) {
        // Shifts run from 0 to two bytes past the construct's length, so the boundary falls
        // before, inside and just after every byte of it.
        for (size_t shift = 0; shift <= construct.size() + 2; ++shift) {
            // Padding of elements and text, then the construct starting shift bytes before the
            // boundary; repeated so that the second boundary is crossed as well.
            std::string doc = "<root><p a=\"1\"/>text<p/>";
            // The padding is cut so that with the space after it the construct starts shift bytes
            // before 8192. With shift 0 it starts exactly at the boundary.
            doc.resize(8192 - shift - 1, 'x');
            doc += ' ';
            for (int i = 0; i < 4; ++i) {
                doc += construct;
            }
            doc += "</root>";
            for (XmlOptions options : {plain, keepWs, noSpecial, exactSpaces}) {
                // The in-memory reader has no block boundaries, so its listing is the reference
                // for both the piece reads and the real file.
                std::string expected = [&] {
                    XmlReader reader(doc, options);
                    return renderEvents(reader);
                }();
                ASSERT_EQ(fileEvents(doc, options, 0), expected) << construct << " " << shift;
                ASSERT_EQ(fileEvents(doc, options, 13), expected) << construct << " " << shift;
                // Only every eighth shift is also written to disk, to keep the number of files
                // down. Those files are read through openFile, which must report the path it was
                // given.
                if (shift % 8 == 0) {
                    std::string path = base::joinPath(dir, std::to_string(fileNo++) + ".xml");
                    testing::writeFile(path, doc);
                    auto reader = XmlReader::openFile(path, options);
                    EXPECT_EQ(reader->fileName(), path);
                    ASSERT_EQ(renderEvents(*reader), expected) << construct << " " << shift;
                    reader->close();
                }
            }
        }
    }
}

// Tokens larger than a block are held whole.
TEST(XmlReader, TokensLongerThanABlock) {
    std::string longText(100000, 'x');
    std::string longValue;
    std::string decoded; // the value as delivered
    // decoded follows the default attribute rules: "&amp;" becomes "&", each "ab &amp; " run ends
    // in one space, and the trailing space is dropped. Two repeats would give "ab & ab &".
    for (int i = 0; i < 20000; ++i) {
        longValue += "ab &amp; ";
        decoded += i == 0 ? "ab &" : " ab &";
    }
    std::string longName(30000, 'n');
    std::string doc = "<" + longName + " a=\"" + longValue + "\" b=\"" + longText + "\"/><t>" +
                      longText + "\r\n" + longText + "</t><!--" + longText + "-->";
    // Name, values, text and comment are all far beyond 8192 bytes. Memory, whole-request reads
    // and 4000-byte pieces must agree, and the last check pins the exact listing.
    XmlReader memory(doc, plain);
    std::string expected = renderEvents(memory);
    EXPECT_EQ(fileEvents(doc, plain, 0), expected);
    EXPECT_EQ(fileEvents(doc, plain, 4000), expected);
    EXPECT_EQ(expected, "ElementOpen " + longName + "\nAttribute a=" + decoded +
                            "\nAttribute b=" + longText + "\nElementClose\nElementEnd " + longName +
                            "\nElementStart t\nCharData " + longText + "\\n" + longText +
                            "\nElementEnd t\nEndOfInput\n");
}

// What no event carries whole is never held whole, so a hostile run cannot grow the buffer: a
// whitespace run arrives in pieces of 4096 input bytes (a CR LF pair kept in one piece), a
// comment passed over is read through, and so is a Special construct whose text is not
// reported; whitespace inside a tag counts as one byte.
TEST(XmlReader, LongRunsAreReadInPieces) {
    // dashes holds many "-" and "--" pairs that never form "-->", so a comment made of it ends
    // only at its real close.
    std::string spaces(10000, ' ');
    std::string dashes;
    for (int i = 0; i < 5000; ++i) {
        dashes += "x-y--z";
    }
    auto ws = [](size_t n) { return "Whitespace " + std::string(n, ' '); };
    struct Long {
        std::string xml;
        XmlOptions options;
        std::string expected;
    };
    // 10000 spaces come out as 4096 + 4096 + 1808. In the CR LF case the first run is 4095 spaces
    // plus CR LF, 4097 input bytes in one piece, reported as 4095 spaces and one newline. The
    // second run, 4095 spaces and a CR, is 4096 bytes.
    std::vector<Long> cases = {
        {"<a>" + spaces + "<b/></a>", keepWs,
         "ElementStart a | " + ws(4096) + " | " + ws(4096) + " | " + ws(1808) +
             " | ElementStart b | ElementEnd b | ElementEnd a | EndOfInput"},
        {"<a>" + spaces + "<b/></a>", plain,
         "ElementStart a | ElementStart b | ElementEnd b | ElementEnd a | EndOfInput"},
        // Every piece of a run after a reference is delivered, not only the first.
        {"<a>&amp;" + spaces + "</a>", plain,
         "ElementStart a | CharData & | " + ws(4096) + " | " + ws(4096) + " | " + ws(1808) +
             " | ElementEnd a | EndOfInput"},
        {"<a>" + std::string(4095, ' ') + "\r\n" + std::string(4095, ' ') + "\r" +
             std::string(10, ' ') + "</a>",
         keepWs,
         "ElementStart a | " + ws(4095) + "\\n | " + ws(4095) + "\\n | " + ws(10) +
             " | ElementEnd a | EndOfInput"},
        {"<a><!--" + dashes + "--></a>", plain, "ElementStart a | ElementEnd a | EndOfInput"},
        {"<a>&amp;<!--" + dashes + "--> x</a>", plain,
         "ElementStart a | CharData & | Whitespace   | CharData x | ElementEnd a | EndOfInput"},
        {"<a><!--" + dashes + "-", plain, "ElementStart a | Error | EndOfInput"},
        {"<a" + spaces + "b" + spaces + "=" + spaces + "'1'" + spaces + "c=\"x" + spaces + "y" +
             spaces + "\"" + spaces + "/></a" + spaces + ">",
         plain,
         "ElementOpen a | Attribute b=1 | Attribute c=x y | ElementClose | ElementEnd a | "
         "ElementEnd a | EndOfInput"},
        {"<!DOCTYPE a [" + dashes + "<!ENTITY e '<>'>" + spaces + "]><a/>", noSpecial,
         "Special  | ElementStart a | ElementEnd a | EndOfInput"},
        {"<!DOCTYPE a [" + spaces, noSpecial, "Special  | Error | EndOfInput"},
        {"<a" + spaces + ">x</a>", plain,
         "ElementStart a | CharData x | ElementEnd a | EndOfInput"},
    };
    for (const Long& c : cases) {
        std::string label = c.xml.substr(0, 12);
        XmlReader memory(c.xml, c.options);
        EXPECT_EQ(joined(renderEvents(memory)), c.expected) << label;
        // Whole requests, small pieces, and pieces just under and just over 4096 all must give the
        // in-memory listing.
        for (size_t piece : {size_t{0}, size_t{13}, size_t{4000}, size_t{4097}}) {
            auto file = std::make_unique<PieceFile>(c.xml, piece);
            const PieceFile& seen = *file;
            XmlReader reader(std::move(file), "long.xml", c.options);
            EXPECT_EQ(joined(renderEvents(reader)), c.expected) << label << " " << piece;
            // No read asks for more than 8192 bytes, so none of these runs made the reader enlarge
            // its buffer.
            EXPECT_LE(seen.largestRead(), 8192u) << label << " " << piece;
        }
    }
}

TEST(XmlReader, ReadErrorEndsTheInput) {
    std::string doc = "<a>" + std::string(9000, 'x') + "</a>";
    // The first read fills 8192 bytes and the next fails, so CharData holds 8192 minus the three
    // bytes of "<a>", which is 8189. The failure ends the input without an Error event.
    XmlReader reader(std::make_unique<PieceFile>(doc, 0, 8192), "failing.xml", plain);
    EXPECT_EQ(joined(renderEvents(reader)),
              "ElementStart a | CharData " + std::string(8189, 'x') + " | EndOfInput");
}

TEST(XmlReader, NulByteInAFileEndsItThere) {
    // The NUL lies past the first 8192-byte block, so ending at it works in a later block too. All
    // 10000 bytes before it arrive as one CharData.
    std::string doc = "<a>" + std::string(10000, 'x') + '\0' + "</a>";
    EXPECT_EQ(joined(fileEvents(doc, plain, 0)),
              "ElementStart a | CharData " + std::string(10000, 'x') + " | EndOfInput");
}

TEST(XmlReader, MissingFileIsIOError) {
    // openFile throws IOError at once for a missing file, with the path in the message.
    std::string path = base::joinPath(testing::scratchFolder("xml_reader_missing"), "no.xml");
    try {
        XmlReader::openFile(path, plain);
        FAIL() << "no error";
    } catch (const errors::IOError& e) {
        EXPECT_EQ(e.message(), "Unable to read file: " + path);
    }
}

// Output and error text are returned together, and status is set to the program's exit status.
std::string runTool(const std::string& dir, const std::vector<std::string>& args, int& status) {
    testing::ProgramRun r =
        testing::runProgram(dir, testing::builtProgram("ledgerine-xml-events"), args);
    status = r.status;
    return r.out + r.err;
}

TEST(XmlEventsTool, PrintsEventsAndReportsErrors) {
    // The check is skipped when the build directory is not set in the environment.
    if (std::getenv("LEDGERINE_BINARY_DIR") == nullptr) {
        GTEST_SKIP() << "LEDGERINE_BINARY_DIR not set";
    }
    std::string dir = testing::scratchFolder("xml_events_tool");
    std::string path = base::joinPath(dir, "part.xml");
    testing::writeFile(path, "<?xml version=\"1.0\"?>\r\n<sst count=\"1\">\n <si><t>a\tb\x01</t>"
                             "</si><?p\\?></sst>");
    int status = 0;
    // The declaration and the whitespace between tags are dropped. Tab and the control byte are
    // escaped in the output, and the backslash in the processing instruction is doubled.
    EXPECT_EQ(runTool(dir, {path}, status),
              "ElementOpen sst\nAttribute count=1\nElementClose\nElementStart si\n"
              "ElementStart t\nCharData a\\tb\\x01\nElementEnd t\nElementEnd si\n"
              "ProcessingInstruction p \\\\\nElementEnd sst\nEndOfInput\n");
    EXPECT_EQ(status, 0);
    // With --keep-whitespace only the beginning of the output is compared: the CR LF after the
    // declaration shows as one newline.
    std::string head = "Whitespace \\n\nElementOpen sst\nAttribute count=1\nElementClose\n"
                       "Whitespace \\n \n";
    EXPECT_EQ(runTool(dir, {"--keep-whitespace", path}, status).substr(0, head.size()), head);
    EXPECT_EQ(status, 0);

    std::string missing = base::joinPath(dir, "missing.xml");
    // A missing file ends with status 1 and a message prefixed with the program name. No arguments
    // or an unknown option ends with status 2.
    EXPECT_EQ(runTool(dir, {missing}, status),
              "ledgerine-xml-events: Unable to read file: " + missing + "\n");
    EXPECT_EQ(status, 1);
    runTool(dir, {}, status);
    EXPECT_EQ(status, 2);
    runTool(dir, {"--bad", path}, status);
    EXPECT_EQ(status, 2);
}

} // namespace
} // namespace ledgerine::xlsx
