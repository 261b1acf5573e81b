// Test support: writes workbook packages (ZIP archives) from inline (entry name, bytes) lists,
// and gives each test a scratch folder of its own under the build folder.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ledgerine::testing {

using PackageEntries = std::vector<std::pair<std::string, std::string>>;

// Writes a ZIP archive at path holding the entries in order (deflated; a name ending in "/"
// becomes a directory entry). Throws std::runtime_error when libzip fails.
void writePackage(const std::string& path, const PackageEntries& entries);

// Ways to damage one entry of a package's bytes, as a faulty disk, download or program would.
enum class Damage {
    FlippedData, // 64 bytes in the middle of its stored (compressed) data inverted
    WrongCrc,    // the CRC-32 in both of its headers altered
    LongerSize,  // its uncompressed size in both headers one more than the data gives
    ShorterSize, // its uncompressed size in both headers one less than the data gives
};
// Applies damage to the entry stored under exactly name in the package bytes (a package
// written by writePackage); std::runtime_error when there is no such entry or its data is too
// short to damage.
void damageEntry(std::string& package, const std::string& name, Damage damage);

// A minimal valid workbook: manifest, workbook part with the given sheets (name, xml of the
// worksheet part), relationships, styles with one default style, and shared strings when given.
PackageEntries minimalWorkbook(const std::vector<std::pair<std::string, std::string>>& sheets,
                               const std::string& sharedStrings = "");

// Gives the sheet of that name in a package of minimalWorkbook the state attribute ("hidden",
// "veryHidden").
void setSheetState(PackageEntries& entries, const std::string& sheet, const std::string& state);

// A fresh, empty folder for one test: <build>/test-scratch/<name>, removed first if present.
std::string scratchFolder(const std::string& name);

// Points "TEMP" (where loads unpack) at folder, so that test executables running in parallel
// never share a temporary directory. Call before the first load of the process.
void setTempFolder(const std::string& folder);

// The names in the system temporary folder that loads made (they begin with
// "xlsx_ravel_tmp-"), sorted: empty once every load has removed its own.
std::vector<std::string> loadFoldersLeft();

// text with the unique part of every load folder's name replaced by "*", so that a message
// naming a part file can be compared with partPath(loadFolderPattern(), part).
std::string maskLoadFolders(std::string text);
// The system temporary folder joined with "xlsx_ravel_tmp-*".
std::string loadFolderPattern();

// Reads a whole file; empty when missing.
std::string readFile(const std::string& path);
// Writes a whole file, byte for byte.
void writeFile(const std::string& path, const std::string& bytes);

} // namespace ledgerine::testing
