/*
 * Checks that each error kind reports its message followed by its own name in brackets, that
 * name() gives the thrown kind even when it is caught through a base class, and the wording that
 * the index, range and overflow helpers build.
 */
#include "errors/errors.h"

#include <gtest/gtest.h>

namespace ledgerine::errors {
namespace {

TEST(Errors, EveryKindKnowsItsNameAndBase) {
    EXPECT_EQ(IOError("cannot open: x").report(), "cannot open: x [IOError]");
    EXPECT_EQ(NotFoundSheetError("no such sheet name: S").report(),
              "no such sheet name: S [NotFoundSheetError]");
    try {
        throw InvalidXlsxFileError("[ZIP] Can't open xlsx file: a.xlsx");
    } catch (const XlsxError& e) {
        EXPECT_EQ(e.name(), "InvalidXlsxFileError");
        EXPECT_STREQ(e.what(), "[ZIP] Can't open xlsx file: a.xlsx");
    }
    EXPECT_EQ(UnKnownSheetDataKindError("unsupport sheet data kind").name(),
              "UnKnownSheetDataKindError");
    EXPECT_EQ(OutOfMemError("out of memory").name(), "OutOfMemError");
}

TEST(Errors, MessageForms) {
    EXPECT_EQ(indexError(3, 0).message(), "index out of bounds, the container is empty");
    // Outside the empty case the upper bound shown is the size less one, so size 3 gives 0 .. 2; a
    // negative index is printed as given.
    EXPECT_EQ(indexError(5, 3).message(), "index 5 not in 0 .. 2");
    EXPECT_EQ(indexError(-1, 3).message(), "index -1 not in 0 .. 2");
    EXPECT_EQ(rangeError(-4, 0, 2147483647).message(),
              "value out of range: -4 notin 0 .. 2147483647");
    EXPECT_EQ(overflowError().message(), "over- or underflow");
}

} // namespace
} // namespace ledgerine::errors
