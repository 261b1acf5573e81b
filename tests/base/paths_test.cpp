/*
 * Tests splitting, joining and root detection for paths written with either separator, whichever
 * separator the platform uses.
 */
#include "base/paths.h"
#include "platform/system.h"

#include <gtest/gtest.h>

namespace ledgerine::base {
namespace {

// Expected results are written with '|' standing for the platform separator, so one test holds on
// every system.
std::string sep(std::string s) {
    for (char& c : s)
        if (c == '|') c = platform::pathSeparator();
    return s;
}

TEST(Paths, TakingApartAcceptsBothSeparators) {
    struct Case {
        std::string path, parent, last;
    } const cases[] = {
        {"D:\\work\\reports", "D:\\work", "reports"},
        {"D:\\work\\reports\\", "D:\\work", "reports"},
        {"/home/u/reports//", "/home/u", "reports"},
        {"D:/work/Q1.xlsx", "D:/work", "Q1.xlsx"},
        {"mixed\\a/b.xlsx", "mixed\\a", "b.xlsx"},
        {"/top", "/", "top"},
        {"D:\\top", "D:\\", "top"},
        {"Q1.xlsx", "", "Q1.xlsx"},
        {"D:Q1.xlsx", "D:", "Q1.xlsx"},
    };
    // Trailing separators are ignored before splitting, and a root keeps its separator: "/top"
    // gives parent "/", while the drive-relative "D:Q1.xlsx" gives "D:".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(parentPath(c.path), c.parent);
        EXPECT_EQ(lastComponent(c.path), c.last);
    }
}

TEST(Paths, JoinWritesOnePlatformSeparator) {
    EXPECT_EQ(joinPath("a", "b"), sep("a|b"));
    // A separator of either kind already ending the first part is kept, and a leading one on the
    // second part is dropped; only with neither is the platform's added.
    EXPECT_EQ(joinPath("a/", "b"), "a/b");
    EXPECT_EQ(joinPath("a\\", "/b"), "a\\b");
    EXPECT_EQ(joinPath("", "b"), "b");
    EXPECT_EQ(joinPath("/", "x"), "/x");
}

TEST(Paths, Roots) {
    for (std::string root :
         {"/", "\\", "D:", "D:\\", "d:/", "//", "\\\\server\\share", "\\\\server\\share\\"})
        EXPECT_TRUE(isRootPath(root)) << root;
    for (std::string notRoot : {"", "/a", "D:\\a", "a", "\\\\server\\share\\dir"})
        EXPECT_FALSE(isRootPath(notRoot)) << notRoot;
    EXPECT_TRUE(isAbsolutePath("/x"));
    EXPECT_TRUE(isAbsolutePath("C:\\x"));
    EXPECT_FALSE(isAbsolutePath("x/y"));
    // A drive letter without a separator after it does not make a path absolute.
    EXPECT_FALSE(isAbsolutePath("C:x"));
}

} // namespace
} // namespace ledgerine::base
