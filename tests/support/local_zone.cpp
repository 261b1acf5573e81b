/*
 * Makes a named zone the local one: on POSIX by setting TZ and calling tzset; on Windows it only
 * reports whether the zone is Europe/Berlin.
 */
#include "support/local_zone.h"

#include <cstdlib>
#include <ctime>
#include <string_view>

namespace ledgerine::testing {

bool useLocalZone(const char* zone) {
#ifdef _WIN32
    return std::string_view(zone) == "Europe/Berlin";
#else
    setenv("TZ", zone, 1);
    tzset();
    return true;
#endif
}

} // namespace ledgerine::testing
