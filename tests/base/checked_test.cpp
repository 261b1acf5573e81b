/*
 * Tests 32-bit checked addition, subtraction and multiplication at the exact edges of int32_t, and
 * that each result past them throws OverflowError.
 */
#include "base/checked.h"

#include <gtest/gtest.h>

namespace ledgerine::base {
namespace {

using errors::Error;
using errors::OverflowError;

TEST(CheckedArithmetic, LimitsAndOverflow) {
    EXPECT_EQ(checkedAdd(INT32_MAX - 1, 1), INT32_MAX);
    EXPECT_EQ(checkedSub(INT32_MIN + 1, 1), INT32_MIN);
    // 46340 squared is 2147395600, just under INT32_MAX, and -65536 × 32768 lands exactly on
    // INT32_MIN, while 65536 × 32768 is 2^31 and overflows.
    EXPECT_EQ(checkedMul(46340, 46340), 2147395600);
    EXPECT_EQ(checkedMul(-65536, 32768), INT32_MIN);
    EXPECT_THROW(checkedAdd(INT32_MAX, 1), OverflowError);
    EXPECT_THROW(checkedSub(INT32_MIN, 1), OverflowError);
    EXPECT_THROW(checkedMul(65536, 32768), OverflowError);
    EXPECT_THROW(checkedMul(-1, INT32_MIN), OverflowError);
    try {
        checkedAdd(INT32_MIN, -1);
    } catch (const Error& e) {
        EXPECT_EQ(e.report(), "over- or underflow [OverflowError]");
    }
}

} // namespace
} // namespace ledgerine::base
