// Test support: makes a named time zone the local one for date cases.
#pragma once

namespace ledgerine::testing {

// True when zone (an IANA name) is now the local zone. On POSIX "TZ" is set; on Windows the
// zone is the system's own setting, which the test run pins to Europe/Berlin, so only that
// zone can be had there and other zones are tested on POSIX.
bool useLocalZone(const char* zone);

} // namespace ledgerine::testing
