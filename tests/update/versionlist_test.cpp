#include "versionlist.h"

#include <gtest/gtest.h>

using namespace update;

namespace {

TEST(ParseVersion, ReadsDottedNumbers) {
    EXPECT_EQ(parseVersion("1.2.3")->parts, (std::array<long, 4>{1, 2, 3, 0}));
    EXPECT_EQ(parseVersion("10")->parts, (std::array<long, 4>{10, 0, 0, 0}));
    EXPECT_TRUE(*parseVersion("1.10") == *parseVersion("1.10.0.0"));
    EXPECT_TRUE(*parseVersion("1.9") < *parseVersion("1.10"));
    EXPECT_TRUE(*parseVersion("1.0.0") < *parseVersion("1.0.1"));
}

TEST(ParseVersion, RefusesJunk) {
    for (const char *junk : {"", ".", "1.", ".1", "1..2", "a", "1.2.3.4.5", "1,2", "-1", "1.2b",
                             "99999999999999999999", " 1", "1 "})
        EXPECT_FALSE(parseVersion(junk).has_value()) << junk;
}

TEST(ParseUpdateList, TakesTheHighestVersionAndThePage) {
    const auto info = parseUpdateList("# Tessarin\r\nversion=1.2.0\n\nversion = 1.10.0\n"
                                      "version=1.9.9\npage=https://example.com/tessarin\n");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->versionText, "1.10.0");
    EXPECT_EQ(info->downloadPage, "https://example.com/tessarin");
}

TEST(ParseUpdateList, RefusesMalformedLists) {
    const char *lists[] = {"", "# only a comment\n", "version=abc\n", "1.2.3\n",
                           "<html><body>version=2.0</body></html>", "version=2.0\nrun=rm -rf /\n",
                           "\x89PNG\r\n\x1a\n"};
    for (const char *list : lists)
        EXPECT_FALSE(parseUpdateList(list).has_value()) << list;
}

TEST(ParseUpdateList, IgnoresPagesThatAreNotWebAddresses) {
    const auto info = parseUpdateList("version=2.0\npage=file:///etc/passwd\n");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->downloadPage, "");
}

} // namespace
