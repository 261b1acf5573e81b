// Process, environment, time and text services of the operating system, in UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ledgerine::platform {

// The directory separator written in paths: "\" on Windows, "/" elsewhere. Both are accepted
// when a path is taken apart, on every system.
char pathSeparator();

std::string executablePath();
std::string currentFolder();

// The system's description of an error code (errno on POSIX; on Windows a GetLastError code
// or an HRESULT), without the line break the system may end it with; "Unknown error " and the
// code when the system has none.
std::string systemErrorText(int code);

// Empty optional when the variable is not set.
std::optional<std::string> environmentVariable(const std::string& name);

// The user's folder for this program's settings: $XDG_CONFIG_HOME/ledgerine (when that is an
// absolute path), else $HOME/.config/ledgerine on POSIX; %APPDATA%\Ledgerine on Windows. Empty
// when the environment names none.
std::string userConfigFolder();

// The system temporary folder: "TEMP", then "TMPDIR", then "/tmp" on POSIX; on Windows "TEMP".
// Empty when none applies.
std::string systemTempFolder();

struct TimeOfDay {
    int hour = 0;
    int minute = 0;
    int second = 0;
};
TimeOfDay localTimeOfDay();

struct LocalOffset {
    int32_t seconds = 0; // east of UTC positive
    bool dst = false;
};
// The local zone's offset from UTC in force at an instant (seconds since 1970-01-01T00:00:00Z).
LocalOffset localOffsetAt(int64_t instant);

// The local zone's offset from UTC (seconds, east of UTC positive) in force at a local civil
// time, given as seconds since 1970-01-01T00:00:00 on the local calendar and clock (no zone
// applied). A clock time skipped by a change of offset takes the offset in force just before
// the change; one that occurs twice takes the first occurrence's offset.
int32_t localOffsetAtLocalTime(int64_t localSeconds);

// The offsets of one local calendar day, localDay days after 1970-01-01: the offset of its
// first second, and whether every clock time of the day has that offset (no change that day).
struct LocalDayOffset {
    int32_t seconds = 0;
    bool constant = true;
};
LocalDayOffset localOffsetOfDay(int64_t localDay);

enum class Stream { Out, Err };
void writeStream(Stream stream, std::string_view text);
bool isTerminal(Stream stream);

void sleepMilliseconds(int ms);

// The user's request to stop (Ctrl-C and SIGTERM on POSIX; Ctrl-C and Ctrl-Break on Windows).
// Once catchInterrupts has run, the first request only sets the flag that interrupted() reads,
// so that the program stops at a safe point and cleans up; a second one ends the process at
// once, as it would have without.
void catchInterrupts();
bool interrupted();

// Called once at start-up: blocks of 4 MiB and more are taken from the system and given back
// as soon as they are freed, so that memory follows what is held. (The GNU C library otherwise
// raises its threshold after the first such block is freed and keeps later ones, up to 32 MiB,
// in its heap, where a load's grids and lists fragment it.) Nothing elsewhere.
void keepMemoryCompact();

} // namespace ledgerine::platform
