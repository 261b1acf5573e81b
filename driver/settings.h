// The settings file "ledgerine-config.txt": making sure it exists at start-up, reading it (a
// small key/value format written by hand) and keeping the process-wide output settings it
// decides. It lives beside the executable; when it is missing there and cannot be made there
// (an installed program in a folder the user cannot write), in the user's configuration folder
// (platform::userConfigFolder).
//
// Format, read as bytes: blanks, tabs, line ends and comments ("#" or ";" to the end of the
// line) separate tokens. Events are section headers [name], pairs key=value or key: value (a
// key alone gets the empty value) and options --key[=value], stored under "--" + key. Keys and
// values are bare words or quoted strings ("..." with backslash escapes, r"..." raw,
// """...""" long). At the first syntax error reading stops; what was read stays. A UTF-8
// byte-order mark at the very start of the file is passed over.
//
// Keys of the unnamed section (settingKeys): separator, quoting, bom, dateformat, timeformat,
// numbers, values.
//
// Errors: SettingsFolderError (an OSError) for a folder that cannot be made at start-up;
// IOError "cannot open: " + path (a file that cannot be opened or read, written or
// made to appear), with the system's reason where known; IOError "cannot write string to
// file"; OverflowError "over- or underflow" for a decimal escape beyond the signed 32-bit
// range; ValueError for an invalid value of a key other than the separator (reloadSettings
// and overrideSetting, see there).
#pragma once

#include "errors/errors.h"
#include "xlsx/cell_forms.h"

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ledgerine::driver {

inline constexpr std::string_view settingsFileName = "ledgerine-config.txt";
// separator="," with no line end: 13 bytes.
inline constexpr std::string_view defaultSettingsContent = "separator=\",\"";

// A map that iterates in the order its keys were first set; setting a key again replaces its
// value in place.
template <typename Value> class OrderedMap {
public:
    using Entry = std::pair<std::string, Value>;

    // The value under key, or nullptr when absent.
    const Value* find(std::string_view key) const {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &entries_[it->second].second;
    }
    // The value under key; a default value is appended first when the key is absent.
    Value& slot(std::string_view key) {
        auto it = index_.find(key);
        if (it != index_.end()) return entries_[it->second].second;
        index_.emplace(std::string(key), entries_.size());
        entries_.emplace_back(std::string(key), Value{});
        return entries_.back().second;
    }
    const std::vector<Entry>& entries() const { return entries_; }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

private:
    std::vector<Entry> entries_;
    std::map<std::string, size_t, std::less<>> index_;
};

// Key → value of one section.
using SettingsSection = OrderedMap<std::string>;
// Section name → its pairs; pairs before the first section header are in the section "".
// A section appears once a pair has been stored in it.
using SettingsTable = OrderedMap<SettingsSection>;

// How a CSV cell that holds the separator, a double quote, a CR or a LF is written:
// Minimal encloses it in double quotes (quotes doubled), None writes every cell unchanged.
enum class Quoting { Minimal, None };

struct OutputSettings {
    std::string separator = ",";
    Quoting quoting = Quoting::Minimal;
    bool bom = false;      // UTF-8 byte-order mark at the start of every CSV file
    xlsx::CellForms forms; // how dates, times and numbers are written
};

// The separator written between cells; "," until the settings file sets another. Never set to
// the empty text: it keeps the last non-empty value read.
extern std::string currentSeparator;
// Minimal until the settings file says "none".
extern Quoting currentQuoting;
// False until the settings file says otherwise.
extern bool currentBom;
// The stored forms until the settings file says otherwise.
extern xlsx::CellForms currentCellForms;

// {currentSeparator, currentQuoting, currentBom, currentCellForms}.
OutputSettings currentOutputSettings();
void setCurrentOutputSettings(const OutputSettings& settings);

// One key of the settings file's unnamed section. A key is read before every batch: absent or
// empty, it takes its default (the separator keeps its last value instead); otherwise apply
// stores the value. Adding a key is one entry in settingKeys.
struct SettingKey {
    std::string_view key;      // as written in the file
    std::string_view option;   // the command-line option that overrides it; empty when none
    std::string_view expected; // what a valid value looks like, for the error message
    // Stores a non-empty value into settings; false when the value is not valid.
    bool (*apply)(const std::string& value, OutputSettings& settings);
};
const std::vector<SettingKey>& settingKeys();
// nullptr when no key has that name.
const SettingKey* findSettingKey(std::string_view key);

// The folder of the executable.
std::string programFolder();
// The folder whose settings file is read: the executable's folder when the file is there, else
// the user's configuration folder when it is there, else the executable's folder.
std::string settingsFolder();

// Makes sure the file fileName exists beside the executable or, when it is missing there and
// cannot be made there, in the user's configuration folder. See the next form.
void ensureSettingsFile(const std::string& content, const std::string& fileName);
// The OSError of a settings folder that could not be made at start-up. The front ends end the
// process on it: its notice() on standard output, exit status 1.
class SettingsFolderError : public errors::OSError {
public:
    SettingsFolderError(const errors::OSError& cause, std::string folder)
        : errors::OSError(cause), folder_(std::move(folder)) {}
    const std::string& folder() const noexcept { return folder_; }
    // "Failed to create directory: " + folder and a line end.
    std::string notice() const { return "Failed to create directory: " + folder_ + "\n"; }

private:
    std::string folder_;
};

// Makes sure the file fileName exists in folder: the folder is created with its parents when
// missing (SettingsFolderError when the system refuses); a missing file gets content. An existing
// file is never touched, whatever its size, so a user's edit is never lost. Waits (at most about 5
// s) until the file can be seen, then IOError "cannot open: " + path.
void ensureSettingsFile(const std::string& folder, const std::string& content,
                        const std::string& fileName);
// The file in folder when it is there, else in fallback when it is there; when it is in
// neither, it is made in folder or, when that fails, in fallback (made with its parents). When
// both fail (or fallback is empty), folder's failure is reported as in the form above. Returns
// the folder that holds the file.
std::string ensureSettingsFile(const std::string& folder, const std::string& fallback,
                               const std::string& content, const std::string& fileName);

// Reads every key of settingKeys from the unnamed section of the settings file in folder
// (settingsFolder() in the first form). A missing file changes nothing. An invalid value
// raises ValueError "invalid " + key + " in " + path + ": " + value + " (" + expected + ")"
// and changes nothing. When reading stopped at a syntax error, warning (when given) gets
// path + ":" + line + ": syntax error; the settings file is read no further"; else it is
// cleared. Returns the settings now current.
OutputSettings reloadSettings();
OutputSettings reloadSettings(const std::string& folder, std::string* warning = nullptr);

// Sets one key for the rest of the batch, over what the file said: ValueError
// "invalid " + key + ": " + value + " (" + expected + ")" for a value that is not valid (and
// for an empty one), KeyError "key not found: " + key for an unknown key.
void overrideSetting(std::string_view key, const std::string& value);

// The settings table of the file at path. IOError "cannot open: " + path when it cannot be
// opened or read; OverflowError for a decimal escape beyond the signed 32-bit range. With
// stoppedAt, the line (from 1) of the syntax error where reading stopped, or 0.
SettingsTable loadSettings(const std::string& path);
SettingsTable loadSettings(const std::string& path, int* stoppedAt);

// The value under key in section, or the empty text when either is absent.
std::string settingValue(const SettingsTable& table, std::string_view section,
                         std::string_view key);

} // namespace ledgerine::driver
