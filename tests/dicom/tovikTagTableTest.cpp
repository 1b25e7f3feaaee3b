// The tables of a file's element facts: the last value set for a tag is the
// one found, whatever order the tags come in.
#include "tovikTagTable.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

TEST(TagTable, FindsTheLastValueSetForEachTagInAnyOrder)
{
    const std::vector<std::vector<std::pair<std::uint32_t, int>>> orders = {
        {{0x00080016u, 1}, {0x00100010u, 2}, {0x00280010u, 3}}, // in order
        {{0x00080016u, 1}, {0x00080016u, 4}, {0x00280010u, 3}}, // a tag twice in a row
        {{0x00280010u, 3}, {0x00080016u, 1}, {0x00100010u, 2}}, // out of order
        {{0x00100010u, 2}, {0x00080016u, 1}, {0x00100010u, 5}, {0x00080016u, 6}}, // out of order, twice
    };
    for (std::size_t o = 0; o < orders.size(); ++o) {
        SCOPED_TRACE("order " + std::to_string(o));
        tovikTagMap<int> table;
        tovikTagSet tags;
        std::map<std::uint32_t, int> expected;
        for (const auto& [tag, value] : orders[o]) {
            table.set(tag, value);
            tags.insert(tag);
            expected[tag] = value;
        }
        for (const std::uint32_t tag : {0x00080016u, 0x00100010u, 0x00200013u, 0x00280010u, 0x7fe00010u}) {
            const auto found = table.find(tag);
            const auto wanted = expected.find(tag);
            ASSERT_EQ(found != table.end(), wanted != expected.end()) << std::hex << tag;
            EXPECT_EQ(tags.count(tag), wanted != expected.end() ? 1u : 0u) << std::hex << tag;
            if (found != table.end()) {
                EXPECT_EQ(found->second, wanted->second) << std::hex << tag;
            }
        }
        EXPECT_FALSE(table.empty());
        EXPECT_FALSE(tags.empty());
    }
    EXPECT_TRUE(tovikTagSet().empty());
}
