#include "driver/settings.h"

#include "base/ascii.h"
#include "base/checked.h"
#include "base/paths.h"
#include "base/text_rules.h"
#include "errors/errors.h"
#include "platform/fs.h"
#include "platform/system.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace ledgerine::driver {

std::string currentSeparator = ",";
Quoting currentQuoting = Quoting::Minimal;
bool currentBom = false;
xlsx::CellForms currentCellForms;

namespace {

// The file is read in pieces so that a huge settings file never has to be held whole.
class ByteSource {
public:
    ByteSource(platform::File& file, const std::string& path) : file_(file), path_(path) {}

    // The byte `ahead` places after the current one; 0 past the end of the file, which the
    // reader treats exactly like a NUL byte.
    unsigned char peek(size_t ahead = 0) {
        while (pos_ + ahead >= buffer_.size() && !eof_)
            refill();
        return pos_ + ahead < buffer_.size() ? static_cast<unsigned char>(buffer_[pos_ + ahead])
                                             : 0;
    }
    void skip(size_t n = 1) { pos_ += n; }

private:
    static constexpr size_t chunk = 64 * 1024;

    void refill() {
        buffer_.erase(0, pos_);
        pos_ = 0;
        size_t kept = buffer_.size();
        buffer_.resize(kept + chunk);
        int64_t got = file_.read(buffer_.data() + kept, chunk);
        if (got < 0) {
            buffer_.resize(kept);
            throw errors::IOError("cannot open: " + path_,
                                  errors::Reason{platform::lastFileErrorText()});
        }
        buffer_.resize(kept + static_cast<size_t>(got));
        if (got == 0) eof_ = true;
    }

    platform::File& file_;
    const std::string& path_;
    std::string buffer_;
    size_t pos_ = 0;
    bool eof_ = false;
};

enum class TokenKind { End, Equals, Colon, OpenBracket, CloseBracket, DoubleDash, Text, Invalid };

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text; // the word or the string's bytes, for Text
    int line = 0;     // where the token starts, from 1
};

bool isLineEnd(unsigned char c) {
    return c == '\n' || c == '\r';
}

bool isWordByte(unsigned char c) {
    auto b = static_cast<char>(c);
    return base::isAsciiLetter(b) || base::isDigit(b) || c == '_' || c == '-' || c == '.' ||
           c == '/' || c == '\\' || c >= 0x80;
}

// The byte a one-letter escape stands for (letters in either case), or -1.
int escapedByte(unsigned char c) {
    switch (base::lowerAscii(static_cast<char>(c))) {
    case 'n':
    case 'l':
        return '\n';
    case 'r':
    case 'c':
        return '\r';
    case 'f':
        return '\f';
    case 'e':
        return 0x1b;
    case 'a':
        return '\a';
    case 'b':
        return '\b';
    case 'v':
        return '\v';
    case 't':
        return '\t';
    case '\'':
    case '"':
    case '\\':
        return c;
    default:
        return -1;
    }
}

class Lexer {
public:
    explicit Lexer(ByteSource& in) : in_(in) {}

    Token next() {
        skipSpaceAndComments();
        const int line = line_;
        Token token = scan();
        token.line = line;
        return token;
    }

private:
    Token scan() {
        unsigned char c = in_.peek();
        switch (c) {
        case 0:
            return {TokenKind::End, {}};
        case '=':
            return single(TokenKind::Equals);
        case ':':
            return single(TokenKind::Colon);
        case '[':
            return single(TokenKind::OpenBracket);
        case ']':
            return single(TokenKind::CloseBracket);
        case '-':
            if (in_.peek(1) != '-') return bareWord();
            in_.skip(2);
            return {TokenKind::DoubleDash, {}};
        case '"':
            return string(false);
        case 'r':
        case 'R':
            if (in_.peek(1) != '"') return bareWord();
            in_.skip();
            return string(true);
        default:
            return bareWord();
        }
    }

    Token single(TokenKind kind) {
        in_.skip();
        return {kind, {}};
    }

    void skipSpaceAndComments() {
        for (;;) {
            unsigned char c = in_.peek();
            if (c == ' ' || c == '\t') {
                in_.skip();
            } else if (skipLineEnd()) {
            } else if (c == '#' || c == ';') {
                // A NUL ends the comment as it ends the file.
                while ((c = in_.peek()) != 0 && !isLineEnd(c))
                    in_.skip();
            } else {
                return;
            }
        }
    }

    // Skips one line end (LF, CR or CR LF) when one is next.
    bool skipLineEnd() {
        unsigned char c = in_.peek();
        if (!isLineEnd(c)) return false;
        in_.skip();
        if (c == '\r' && in_.peek() == '\n') in_.skip();
        ++line_;
        return true;
    }

    Token bareWord() {
        Token token{TokenKind::Text, {}};
        token.text.push_back(static_cast<char>(in_.peek()));
        in_.skip();
        while (isWordByte(in_.peek())) {
            token.text.push_back(static_cast<char>(in_.peek()));
            in_.skip();
        }
        return token;
    }

    // At the opening double quote (after the r of a raw string).
    Token string(bool raw) {
        if (in_.peek(1) == '"' && in_.peek(2) == '"') {
            in_.skip(3);
            return longString();
        }
        in_.skip();
        Token token{TokenKind::Text, {}};
        for (;;) {
            unsigned char c = in_.peek();
            if (c == '"') {
                in_.skip();
                return token;
            }
            if (c == 0 || isLineEnd(c)) return {TokenKind::Invalid, {}};
            in_.skip();
            if (c == '\\' && !raw) {
                if (!escape(token.text)) return {TokenKind::Invalid, {}};
            } else {
                token.text.push_back(static_cast<char>(c));
            }
        }
    }

    // After the opening three quotes: no escapes, every line end becomes one LF.
    Token longString() {
        Token token{TokenKind::Text, {}};
        skipLineEnd();
        for (;;) {
            unsigned char c = in_.peek();
            if (c == '"' && in_.peek(1) == '"' && in_.peek(2) == '"') {
                in_.skip(3);
                return token;
            }
            if (c == 0) return {TokenKind::Invalid, {}};
            if (skipLineEnd()) {
                token.text.push_back('\n');
            } else {
                token.text.push_back(static_cast<char>(c));
                in_.skip();
            }
        }
    }

    // After a backslash; false when the escape makes the token invalid.
    bool escape(std::string& out) {
        unsigned char c = in_.peek();
        if (int byte = escapedByte(c); byte >= 0) {
            in_.skip();
            out.push_back(static_cast<char>(byte));
            return true;
        }
        if (c == 'x' || c == 'X') {
            in_.skip();
            int value = 0;
            int digit = 0;
            for (int digits = 0;
                 digits < 2 && (digit = base::hexValue(static_cast<char>(in_.peek()))) >= 0;
                 ++digits) {
                value = value * 16 + digit;
                in_.skip();
            }
            out.push_back(static_cast<char>(value));
            return true;
        }
        if (!base::isDigit(static_cast<char>(c))) return false;
        // Every digit is taken, so a long run overflows rather than being cut short.
        int32_t value = 0;
        while (base::isDigit(static_cast<char>(c = in_.peek()))) {
            value = base::checkedAdd(base::checkedMul(value, 10), c - '0');
            in_.skip();
        }
        if (value > 255) return false;
        out.push_back(static_cast<char>(value));
        return true;
    }

    ByteSource& in_;
    int line_ = 1;
};

// Fills the table from the events until End or the first error. Returns 0 at End, else the
// line of the error: where the offending token starts, or, when the file ended where more was
// needed, where the unfinished event's last token starts.
int readEvents(Lexer& lexer, SettingsTable& table) {
    std::string section;
    int lastLine = 1;
    auto next = [&] {
        Token t = lexer.next();
        if (t.kind != TokenKind::End) lastLine = t.line;
        return t;
    };
    Token token = next();
    for (;;) {
        switch (token.kind) {
        case TokenKind::OpenBracket: {
            Token name = next();
            if (name.kind != TokenKind::Text) return lastLine;
            if (next().kind != TokenKind::CloseBracket) return lastLine;
            section = std::move(name.text);
            token = next();
            break;
        }
        case TokenKind::DoubleDash:
        case TokenKind::Text: {
            std::string key;
            if (token.kind == TokenKind::DoubleDash) {
                Token name = next();
                if (name.kind != TokenKind::Text) return lastLine;
                key = "--" + name.text;
            } else {
                key = std::move(token.text);
            }
            Token after = next();
            if (after.kind == TokenKind::Equals || after.kind == TokenKind::Colon) {
                Token value = next();
                if (value.kind != TokenKind::Text) return lastLine;
                table.slot(section).slot(key) = std::move(value.text);
                token = next();
            } else {
                table.slot(section).slot(key).clear();
                token = std::move(after);
            }
            break;
        }
        case TokenKind::End:
            return 0;
        default: // an error: Equals, Colon, Close bracket, an invalid token
            return lastLine;
        }
    }
}

std::string settingsPathIn(const std::string& folder) {
    return base::joinPath(folder, settingsFileName);
}

void writeWholeFile(const std::string& path, const std::string& content) {
    std::unique_ptr<platform::File> file = platform::openWrite(path);
    if (!file)
        throw errors::IOError("cannot open: " + path,
                              errors::Reason{platform::lastFileErrorText()});
    if (file->write(content.data(), content.size()) != content.size())
        throw errors::IOError("cannot write string to file",
                              errors::Reason{platform::lastFileErrorText()});
    if (!file->close())
        throw errors::IOError("cannot write string to file",
                              errors::Reason{platform::lastFileErrorText()});
}

bool applySeparator(const std::string& value, OutputSettings& s) {
    s.separator = value;
    return true;
}

bool applyQuoting(const std::string& value, OutputSettings& s) {
    if (base::equalsIgnoringCase(value, "minimal")) {
        s.quoting = Quoting::Minimal;
    } else if (base::equalsIgnoringCase(value, "none")) {
        s.quoting = Quoting::None;
    } else {
        return false;
    }
    return true;
}

bool applyBom(const std::string& value, OutputSettings& s) {
    try {
        s.bom = base::parseBoolean(value);
        return true;
    } catch (const errors::ValueError&) {
        // The bare boolean message would not tell the user which file and key are wrong.
        return false;
    }
}

bool applyPattern(const std::string& value, xlsx::DatePattern& pattern,
                  xlsx::DatePattern::Scope scope) {
    std::optional<xlsx::DatePattern> parsed = xlsx::DatePattern::parse(value, scope);
    if (!parsed) return false;
    pattern = std::move(*parsed);
    return true;
}

bool applyDateFormat(const std::string& value, OutputSettings& s) {
    return applyPattern(value, s.forms.date, xlsx::DatePattern::Scope::Date);
}

bool applyTimeFormat(const std::string& value, OutputSettings& s) {
    return applyPattern(value, s.forms.time, xlsx::DatePattern::Scope::Time);
}

bool applyNumbers(const std::string& value, OutputSettings& s) {
    if (base::equalsIgnoringCase(value, "stored")) {
        s.forms.numbers = xlsx::NumberForm::Stored;
    } else if (base::equalsIgnoringCase(value, "shortest")) {
        s.forms.numbers = xlsx::NumberForm::Shortest;
    } else {
        return false;
    }
    return true;
}

bool applyValues(const std::string& value, OutputSettings& s) {
    if (base::equalsIgnoringCase(value, "stored")) {
        s.forms.values = xlsx::ValueForm::Stored;
    } else if (base::equalsIgnoringCase(value, "displayed")) {
        s.forms.values = xlsx::ValueForm::Displayed;
    } else {
        return false;
    }
    return true;
}

// Making the file in folder, when that can be done; false when the folder or the file cannot
// be made.
bool madeIn(const std::string& folder, const std::string& content, const std::string& fileName) {
    try {
        if (!platform::folderExists(folder)) platform::createFolders(folder);
        writeWholeFile(base::joinPath(folder, fileName), content);
        return true;
    } catch (const errors::Error&) {
        return false;
    }
}

} // namespace

const std::vector<SettingKey>& settingKeys() {
    static const std::vector<SettingKey> keys = {
        {"separator", "--separator", "any text, \"\\t\" for a tab", applySeparator},
        {"quoting", "", "minimal or none", applyQuoting},
        {"bom", "", "true or false", applyBom},
        {"dateformat", "--date-format", "%Y %m %d %H %M %S %z %% and other text", applyDateFormat},
        {"timeformat", "--time-format", "%H %M %S %% and other text", applyTimeFormat},
        {"numbers", "--numbers", "stored or shortest", applyNumbers},
        {"values", "--values", "stored or displayed", applyValues},
    };
    return keys;
}

const SettingKey* findSettingKey(std::string_view key) {
    for (const SettingKey& k : settingKeys())
        if (k.key == key) return &k;
    return nullptr;
}

OutputSettings currentOutputSettings() {
    return {currentSeparator, currentQuoting, currentBom, currentCellForms};
}

void setCurrentOutputSettings(const OutputSettings& settings) {
    // The separator is never empty: no cell boundary would be left.
    if (!settings.separator.empty()) currentSeparator = settings.separator;
    currentQuoting = settings.quoting;
    currentBom = settings.bom;
    currentCellForms = settings.forms;
}

std::string programFolder() {
    return base::parentPath(platform::executablePath());
}

std::string settingsFolder() {
    std::string beside = programFolder();
    if (platform::fileExists(settingsPathIn(beside))) return beside;
    std::string user = platform::userConfigFolder();
    if (!user.empty() && platform::fileExists(settingsPathIn(user))) return user;
    return beside;
}

void ensureSettingsFile(const std::string& content, const std::string& fileName) {
    ensureSettingsFile(programFolder(), platform::userConfigFolder(), content, fileName);
}

std::string ensureSettingsFile(const std::string& folder, const std::string& fallback,
                               const std::string& content, const std::string& fileName) {
    if (platform::fileExists(base::joinPath(folder, fileName))) return folder;
    if (!fallback.empty()) {
        // A file made there by an earlier run stays the one in use.
        if (platform::fileExists(base::joinPath(fallback, fileName))) return fallback;
        if (!madeIn(folder, content, fileName) && madeIn(fallback, content, fileName))
            return fallback;
    }
    ensureSettingsFile(folder, content, fileName);
    return folder;
}

void ensureSettingsFile(const std::string& folder, const std::string& content,
                        const std::string& fileName) {
    std::string path = base::joinPath(folder, fileName);
    std::string parent = base::parentPath(path);
    if (!parent.empty() && !platform::folderExists(parent)) {
        try {
            platform::createFolders(parent);
        } catch (const errors::OSError& e) {
            throw SettingsFolderError(e, parent);
        }
    }
    // An existing file is the user's, whatever its size: rewriting one that differs from the
    // default in length would throw away an edit such as separator="\t".
    if (!platform::fileExists(path)) writeWholeFile(path, content);

    // Some file systems show a new file only after a moment; do not wait for ever.
    constexpr int stepMs = 10;
    constexpr int limitMs = 5000;
    for (int waited = 0; !platform::fileExists(path); waited += stepMs) {
        if (waited >= limitMs) throw errors::IOError("cannot open: " + path);
        platform::sleepMilliseconds(stepMs);
    }
}

OutputSettings reloadSettings() {
    return reloadSettings(settingsFolder());
}

OutputSettings reloadSettings(const std::string& folder, std::string* warning) {
    if (warning) warning->clear();
    std::string path = settingsPathIn(folder);
    if (!platform::fileExists(path)) return currentOutputSettings();
    int stoppedAt = 0;
    SettingsTable table = loadSettings(path, &stoppedAt);
    // Every value is checked before any is taken, so an invalid file changes nothing.
    OutputSettings settings;
    settings.separator = currentSeparator;
    for (const SettingKey& key : settingKeys()) {
        std::string value = settingValue(table, "", key.key);
        if (value.empty()) continue;
        if (!key.apply(value, settings))
            throw errors::ValueError("invalid " + std::string(key.key) + " in " + path + ": " +
                                     value + " (" + std::string(key.expected) + ")");
    }
    setCurrentOutputSettings(settings);
    if (warning && stoppedAt > 0)
        *warning = path + ":" + std::to_string(stoppedAt) +
                   ": syntax error; the settings file is read no further";
    return currentOutputSettings();
}

void overrideSetting(std::string_view name, const std::string& value) {
    const SettingKey* key = findSettingKey(name);
    if (!key) throw errors::KeyError("key not found: " + std::string(name));
    OutputSettings settings = currentOutputSettings();
    if (value.empty() || !key->apply(value, settings))
        throw errors::ValueError("invalid " + std::string(name) + ": " + value + " (" +
                                 std::string(key->expected) + ")");
    setCurrentOutputSettings(settings);
}

SettingsTable loadSettings(const std::string& path) {
    return loadSettings(path, nullptr);
}

SettingsTable loadSettings(const std::string& path, int* stoppedAt) {
    std::unique_ptr<platform::File> file = platform::openRead(path);
    if (!file)
        throw errors::IOError("cannot open: " + path,
                              errors::Reason{platform::lastFileErrorText()});
    ByteSource source(*file, path);
    // Editors on Windows start the file with a UTF-8 byte-order mark; it is no part of the
    // first key. Only at the very start: elsewhere the bytes are a word like any other.
    if (source.peek(0) == 0xEF && source.peek(1) == 0xBB && source.peek(2) == 0xBF) source.skip(3);
    Lexer lexer(source);
    SettingsTable table;
    int line = readEvents(lexer, table);
    if (stoppedAt) *stoppedAt = line;
    return table;
}

std::string settingValue(const SettingsTable& table, std::string_view section,
                         std::string_view key) {
    const SettingsSection* pairs = table.find(section);
    if (!pairs) return {};
    const std::string* value = pairs->find(key);
    return value ? *value : std::string();
}

} // namespace ledgerine::driver
