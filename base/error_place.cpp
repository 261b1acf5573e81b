/*
 * Keeps one ErrorPlace per thread. notePlace fills each part at most once until takeErrorPlace or
 * clearErrorPlace resets all three, so the first note of each kind wins.
 */
#include "base/error_place.h"

namespace ledgerine::base {
namespace {

thread_local ErrorPlace place;

} // namespace

void notePlace(PlacePart part, std::string text) noexcept {
    std::string& slot = part == PlacePart::Workbook ? place.workbook
                        : part == PlacePart::Sheet  ? place.sheet
                                                    : place.cell;
    if (slot.empty()) slot = std::move(text);
}

ErrorPlace takeErrorPlace() noexcept {
    ErrorPlace out = std::move(place);
    place = ErrorPlace();
    return out;
}

void clearErrorPlace() noexcept {
    place = ErrorPlace();
}

} // namespace ledgerine::base
