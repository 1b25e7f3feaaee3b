#include "tovikIdTable.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

namespace {

struct Record {
    int id;
};

// Everything the table answers, against the ordered map it stands for.
void expectSame(const tovikIdTable<Record>& table, const std::map<int, Record*>& map)
{
    ASSERT_EQ(table.size(), map.size());
    std::vector<std::pair<int, Record*>> visited;
    for (const auto& entry : table)
        visited.emplace_back(entry.first, entry.second);
    const std::vector<std::pair<int, Record*>> expected(map.begin(), map.end());
    ASSERT_EQ(visited, expected);
    EXPECT_EQ(table.toMap(), map);
}

// Ids drawn near one another (one mesh made in one go), below the first
// ones, and far away (records of a mesh made much later, ids chosen by a
// caller, the ends of the int range), which moves the table into its map.
TEST(IdTable, AgreesWithAnOrderedMapUnderMixedIds)
{
    struct Case {
        const char* name;
        int farEvery; // one id in farEvery is far away; 0 for none
    };
    for (const Case& c : {Case{"close ids", 0}, Case{"close ids with far ones", 50}}) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(7);
        std::vector<Record> records(4000);
        tovikIdTable<Record> table;
        std::map<int, Record*> map;
        for (int step = 0; step < 20000; ++step) {
            int id = 1000 + int(random() % 3000) - 200;
            if (c.farEvery && random() % unsigned(c.farEvery) == 0) {
                const int far[] = {-2147483647 - 1, -5, 2147483647, 5000000, 1000000000};
                id = far[random() % 5];
            }
            Record* r = &records[size_t(step) % records.size()];
            switch (random() % 4) {
            case 0:
                EXPECT_EQ(table.emplace(id, r), map.emplace(id, r).second);
                break;
            case 1:
                table.insert_or_assign(id, r);
                map[id] = r;
                break;
            default:
                EXPECT_EQ(table.erase(id), map.erase(id) != 0);
                break;
            }
            ASSERT_EQ(table.get(id), map.count(id) ? map[id] : nullptr) << "id " << id;
            ASSERT_EQ(table.count(id), map.count(id));
            if (step % 997 == 0)
                expectSame(table, map);
        }
        expectSame(table, map);
        for (const auto& entry : map)
            EXPECT_EQ(table.find(entry.first)->second, entry.second);
        EXPECT_TRUE(table.find(-77) == table.end());
    }
}

// A walk that erases the record it stands on (the array form), then the
// table emptied and filled again from ids far from the first ones.
TEST(IdTable, ErasingWhileWalkingAndRefillingAfterEmptying)
{
    std::vector<Record> records(10);
    tovikIdTable<Record> table;
    for (int i = 0; i < 10; ++i)
        table.emplace(100 + 2 * i, &records[size_t(i)]);
    std::vector<int> seen;
    for (const auto& entry : table) {
        seen.push_back(entry.first);
        table.erase(entry.first);
    }
    EXPECT_EQ(seen, (std::vector<int>{100, 102, 104, 106, 108, 110, 112, 114, 116, 118}));
    EXPECT_TRUE(table.empty());
    EXPECT_TRUE(table.begin() == table.end());
    // Empty again: a new first id starts a fresh range, however far away.
    table.emplace(900000000, &records[0]);
    table.emplace(900000001, &records[1]);
    table.emplace(899999999, &records[2]);
    std::map<int, Record*> expected{{899999999, &records[2]}, {900000000, &records[0]}, {900000001, &records[1]}};
    expectSame(table, expected);
    EXPECT_FALSE(table.emplace(900000000, nullptr));
    table.insert_or_assign(5, nullptr); // null is never entered
    expectSame(table, expected);
}

} // namespace
