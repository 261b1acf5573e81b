// Stopping at a safe point when the user asks (platform::catchInterrupts): long work calls
// stopIfInterrupted() between pieces (a folder entry, a workbook, a sheet, a row, a chunk of
// output). It raises Interruption, which is no error of the program's own, so no error report
// takes it for one; it unwinds like an error, so every owner cleans up on its way (the load's
// temporary directory, the CSV file being written), and the front end ends with status 130.
#pragma once

#include "base/tasks.h"
#include "platform/system.h"

#include <exception>

namespace ledgerine::base {

class Interruption : public std::exception {
public:
    const char* what() const noexcept override { return "interrupted"; }
};

// On a task's thread, the same safe points also end work that is no longer wanted (TaskDropped,
// base/tasks.h).
inline void stopIfInterrupted() {
    if (platform::interrupted()) throw Interruption();
    stopIfDropped();
}

} // namespace ledgerine::base
