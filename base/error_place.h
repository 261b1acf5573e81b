// Where an error arose (the workbook, the sheet, the cell), for the command line's error line.
// The driver and the reader never catch; instead a PlaceMark on the stack notes its own part of
// the place when an error leaves its scope, and the front end's catch boundary takes the whole
// place with takeErrorPlace. Nothing is noted while no error unwinds, so a mark costs one
// counter read when made and one when gone.
//
// The place is kept per thread: code that carries an error to another thread carries its place
// with it (takeErrorPlace there, notePlace here). Raises nothing.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace ledgerine::base {

enum class PlacePart { Workbook, Sheet, Cell };

struct ErrorPlace {
    std::string workbook; // the workbook's path
    std::string sheet;    // the sheet's name
    std::string cell;     // the cell reference, such as C7
    bool empty() const { return workbook.empty() && sheet.empty() && cell.empty(); }
};

// Notes one part of the place of the error now unwinding. A part already noted is kept: the
// innermost mark of a kind sees the error first.
void notePlace(PlacePart part, std::string text) noexcept;

// The place noted since the last take or clear; it is cleared.
ErrorPlace takeErrorPlace() noexcept;
void clearErrorPlace() noexcept;

// Notes describe() as its part when an error leaves the mark's scope; describe runs only then.
template <class Describe> class PlaceMark {
public:
    PlaceMark(PlacePart part, Describe describe)
        : part_(part), describe_(std::move(describe)), unwinding_(std::uncaught_exceptions()) {}
    ~PlaceMark() {
        if (std::uncaught_exceptions() <= unwinding_) return;
        try {
            notePlace(part_, describe_());
        } catch (...) {
            // The place is a courtesy: without memory for its text the error still goes on.
        }
    }
    PlaceMark(const PlaceMark&) = delete;
    PlaceMark& operator=(const PlaceMark&) = delete;

private:
    PlacePart part_;
    Describe describe_;
    int unwinding_;
};

} // namespace ledgerine::base
