// The offset for a local civil time, found from the system's own instant-to-local conversion
// (localOffsetAt) on every system, so that skipped and repeated clock times follow one rule
// everywhere instead of each C library's or system call's own guess.
//
// Two facts of real zones are relied on: offsets stay within a day of UTC, so every instant
// that shows a clock time lies less than a day from that clock time read as UTC; and changes of
// offset are weeks apart, so such a two-day window holds at most one.
#include "platform/system.h"

namespace ledgerine::platform {
namespace {

constexpr int64_t secondsPerDay = 86400;

} // namespace

int32_t localOffsetAtLocalTime(int64_t localSeconds) {
    int32_t before = localOffsetAt(localSeconds - secondsPerDay).seconds;
    int32_t after = localOffsetAt(localSeconds + secondsPerDay).seconds;
    if (before == after) return before;
    // A change lies between. When the earlier offset maps the clock time to an instant before
    // the change, that instant is its first (or only) occurrence.
    if (localOffsetAt(localSeconds - before).seconds == before) return before;
    if (localOffsetAt(localSeconds - after).seconds == after) return after;
    // Skipped by the change: the clock time stays, with the offset of before the change.
    return before;
}

LocalDayOffset localOffsetOfDay(int64_t localDay) {
    int64_t first = localDay * secondsPerDay;
    int64_t last = first + secondsPerDay - 1;
    // Every clock time of the day looks no further than a day before its first second and a
    // day after its last: one offset at both ends means no change in between.
    int32_t before = localOffsetAt(first - secondsPerDay).seconds;
    if (localOffsetAt(last + secondsPerDay).seconds == before) return {before, true};
    int32_t atFirst = localOffsetAtLocalTime(first);
    return {atFirst, atFirst == localOffsetAtLocalTime(last)};
}

} // namespace ledgerine::platform
