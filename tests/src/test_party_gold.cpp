// The party's gold and food totals and the spreading of a new total over the
// members, with records in memory.
#include <gtest/gtest.h>

#include <vector>

#include "party_records_fixture.h"
#include "src/party_gold.h"
#include "src/party_members.h"

namespace {

using namespace party_test;

constexpr int EMPTY = -1;
constexpr size_t GOLD = 24, FOOD = 26;

class PartyGold : public PartyRecords {
protected:
    // Slots 1-6 from `values` (EMPTY: no member), the value at `at`; a set
    // bit m - 1 of `dead` gives member m condition bit 0.
    void make_party(const std::vector<int>& values, size_t at, unsigned dead = 0) {
        for (uint16_t m = 1; m <= values.size(); m++) {
            if (values[m - 1] == EMPTY) continue;
            join(m, member(50, (dead >> (m - 1)) & 1).u16(at, uint16_t(values[m - 1])));
        }
    }
    std::vector<int> values_of(size_t at, size_t count) {
        std::vector<int> out;
        for (uint16_t m = 1; m <= count; m++) out.push_back(Party_member_present(m) ? word(m, at) : EMPTY);
        return out;
    }
};

TEST_F(PartyGold, TotalsCountEveryPresentMemberAndChangeNothing) {
    EXPECT_EQ(Get_party_gold(), 0);
    EXPECT_EQ(Get_party_food(), 0);
    make_party({40000, EMPTY, 30000, 5}, GOLD, 0b0100);
    set_word(1, FOOD, 65535);
    set_word(4, FOOD, 7);
    EXPECT_EQ(Get_party_gold(), 70005) << "unsigned values, the dead member's included";
    EXPECT_EQ(Get_party_food(), 65542);
    EXPECT_EQ(values_of(GOLD, 4), (std::vector<int>{40000, EMPTY, 30000, 5}));
    EXPECT_EQ(Count_party_members(), 3);
    EXPECT_EQ(Count_living_members(), 2);
}

// Gold: one portion per present member; what a member cannot take or give
// goes on to the others.
TEST_F(PartyGold, GoldIsSpreadOverThePresentMembers) {
    struct Case {
        const char* name;
        std::vector<int> before;
        int32_t change;  // added to the current total
        std::vector<int> after;
        unsigned dead;
    } cases[] = {
        {"nobody present", {EMPTY, EMPTY}, 10, {EMPTY, EMPTY}, 0},
        {"the current total", {5, 7}, 0, {5, 7}, 0},
        {"remainder to the last served", {0, 0, 0}, 10, {3, 3, 4}, 0},
        {"six members and one coin", {0, 0, 0, 0, 0, 0}, 1, {0, 0, 0, 0, 0, 1}, 0},
        {"empty slots are passed", {0, EMPTY, 0, EMPTY}, 5, {2, EMPTY, 3, EMPTY}, 0},
        {"a member with room for one", {100, 32766}, 10, {109, 32767}, 0},
        {"the dead receive as well", {0, 0}, 10, {5, 5}, 0b01},
        {"giving passes an empty member", {10, 0, 5}, -9, {4, 0, 2}, 0},
        {"giving more than a member has", {100, 1}, -60, {41, 0}, 0},
        {"an over-full member gives back", {40000, 0}, 10, {32767, 7243}, 0},
        {"below 0", {100, 200, 300}, -1000, {0, 0, 0}, 0},
        {"above six full members", {1, 2, 3, 4, 5, 6}, 6 * 32767, {32767, 32767, 32767, 32767, 32767, 32767}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(PartyList, 0, sizeof(uint16_t) * 7);
        make_party(c.before, GOLD, c.dead);
        Set_party_gold(Get_party_gold() + c.change);
        EXPECT_EQ(values_of(GOLD, c.before.size()), c.after);
    }
}

TEST_F(PartyGold, ExtremeTotalsEmptyAndFillEveryMember) {
    make_party({30000, 65535, 0}, GOLD);
    Set_party_gold(INT32_MAX);
    EXPECT_EQ(values_of(GOLD, 3), (std::vector<int>{32767, 32767, 32767}));
    Set_party_gold(INT32_MIN);
    EXPECT_EQ(values_of(GOLD, 3), (std::vector<int>{0, 0, 0}));
}

// Food: one portion per present member plus one per living member in the
// first pass.
TEST_F(PartyGold, FoodCountsTheLivingTwice) {
    struct Case {
        const char* name;
        std::vector<int> before;
        unsigned dead;
        int32_t change;
        std::vector<int> after;
    } cases[] = {
        {"both alive", {0, 0}, 0, 10, {5, 5}},
        {"member 1 dead", {0, 0}, 0b01, 10, {7, 3}},
        {"a member with room for one", {100, 32766}, 0, 10, {109, 32767}},
        {"giving", {10, 10}, 0b10, -7, {5, 8}},
        {"nobody present", {EMPTY}, 0, 3, {EMPTY}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(PartyList, 0, sizeof(uint16_t) * 7);
        make_party(c.before, FOOD, c.dead);
        Set_party_food(Get_party_food() + c.change);
        EXPECT_EQ(values_of(FOOD, c.before.size()), c.after);
        for (uint16_t m = 1; m <= c.before.size(); m++)
            if (Party_member_present(m)) {
                EXPECT_EQ(word(m, GOLD), 0) << "gold untouched";
            }
    }
}

}  // namespace
