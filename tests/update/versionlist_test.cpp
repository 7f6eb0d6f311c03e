/*
 * Pins down what parseVersion and parseUpdateList accept, on literal text and without a network. A
 * version or a list that is refused gives an empty optional, while a refused page leaves the list
 * valid and only its page empty.
 */
#include "versionlist.h"

#include <gtest/gtest.h>

using namespace update;

namespace {

// Parts left out count as 0, so 1.10 equals 1.10.0.0. They compare as numbers: 1.9 is below 1.10,
// though as text it would sort after it.
TEST(ParseVersion, ReadsDottedNumbers) {
    EXPECT_EQ(parseVersion("1.2.3")->parts, (std::array<long, 4>{1, 2, 3, 0}));
    EXPECT_EQ(parseVersion("10")->parts, (std::array<long, 4>{10, 0, 0, 0}));
    EXPECT_TRUE(*parseVersion("1.10") == *parseVersion("1.10.0.0"));
    EXPECT_TRUE(*parseVersion("1.9") < *parseVersion("1.10"));
    EXPECT_TRUE(*parseVersion("1.0.0") < *parseVersion("1.0.1"));
}

// Covers empty parts, a fifth part, signs, spaces and trailing letters. The 20 digits are more
// than a 64-bit long holds, so overflow has to be refused and not wrapped.
TEST(ParseVersion, RefusesJunk) {
    for (const char *junk : {"", ".", "1.", ".1", "1..2", "a", "1.2.3.4.5", "1,2", "-1", "1.2b",
                             "99999999999999999999", " 1", "1 "})
        EXPECT_FALSE(parseVersion(junk).has_value()) << junk;
}

// The highest version stands between two lower ones, so taking the first, the last or the greatest
// as text would fail. The list also mixes line endings, a blank line and spaces around the equals
// sign.
TEST(ParseUpdateList, TakesTheHighestVersionAndThePage) {
    const auto info = parseUpdateList("# Tessarin\r\nversion=1.2.0\n\nversion = 1.10.0\n"
                                      "version=1.9.9\npage=https://example.com/tessarin\n");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->versionText, "1.10.0");
    EXPECT_EQ(info->downloadPage, "https://example.com/tessarin");
}

// One bad line spoils the whole list: version=2.0 is valid by itself, yet the list with the run
// line after it is refused.
TEST(ParseUpdateList, RefusesMalformedLists) {
    const char *lists[] = {"", "# only a comment\n", "version=abc\n", "1.2.3\n",
                           "<html><body>version=2.0</body></html>", "version=2.0\nrun=rm -rf /\n",
                           "\x89PNG\r\n\x1a\n"};
    for (const char *list : lists)
        EXPECT_FALSE(parseUpdateList(list).has_value()) << list;
}

TEST(ParseUpdateList, KeepsOnlyPagesThatAreWebAddresses) {
    // Each page goes into a list that is otherwise good, so the page alone decides the result.
    // Broken percent escapes, user names, a port that is empty or has six digits, and a scheme in
    // capitals are all refused.
    const struct {
        const char *page;
        bool kept;
    } cases[] = {
        {"https://example.com/tessarin", true},
        {"http://example.com:8080/get?os=linux&arch=x86_64#top", true},
        {"https://dl.example.com/t%C3%A9l%C3%A9charger", true},
        {"http://127.0.0.1/", true},
        {"https://example.com", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://x<a href=\"file:///etc/passwd\">y</a><img src=\"file:///etc/shadow\"/>", false},
        {"https://example.com/<b>bold</b>", false},
        {"https://example.com/a b", false},
        {"https://example.com/%zz", false},
        {"https://example.com/%4", false},
        {"https://", false},
        {"https://-example.com/", false},
        {"https://example.com:/", false},
        {"https://example.com:123456/", false},
        {"https://user@example.com/", false},
        {"https://example.com\\evil", false},
        {"HTTPS://example.com/", false},
        {"https://example.com/\x01", false},
    };
    for (const auto &c : cases) {
        const auto info = parseUpdateList(std::string("version=2.0\npage=") + c.page + "\n");
        // The version still counts when the page is refused. It also has to hold before the
        // optional is dereferenced below.
        ASSERT_TRUE(info) << c.page;
        EXPECT_EQ(info->downloadPage, c.kept ? c.page : "") << c.page;
    }
}

} // namespace
