// The party's gold and food; see party_gold.h.
#include "src/party_gold.h"

#include "src/game_state.h"
#include "src/party.h"
#include "src/party_members.h"
#include "src/prtlogic.h"
#include "src/prtlogic_record.h"

namespace {

using Purse = uint16_t CharacterData::*;

// Gold and food share this sum because the purse arrives as a pointer to the field. A record that
// cannot be claimed adds nothing. Six purses of at most 65535 make 393210, well inside 32 bits.
int32_t total_of(Purse purse) {
    int32_t total = 0;
    for (uint16_t m = 1; m <= PARTY_SLOTS; m++) {
        if (!Party_member_present(m)) continue;
        ClaimedCharacter c(Member_character_data(m));
        if (c) total += (*c).*purse;
    }
    return total;
}

// Whether the member can still take (receiving) or give.
bool can_move(uint16_t member, Purse purse, bool receiving) {
    ClaimedCharacter c(Member_character_data(member));
    if (!c) return false;
    const int32_t value = (*c).*purse;
    // The test is for exactly 32767, not for less, so an over-full member also counts as movable:
    // spread then takes its surplus back.
    return receiving ? value != MEMBER_PURSE_LIMIT : value != 0;
}

uint16_t movable_members(Purse purse, bool receiving) {
    uint16_t n = 0;
    for (uint16_t m = 1; m <= PARTY_SLOTS; m++)
        if (Party_member_present(m) && can_move(m, purse, receiving)) n++;
    return n;
}

// Dividing by the portions still left, not by a fixed count, leaves no remainder behind. Purses
// 10, 20 and 30 set to a total of 161 have d = 101: the shares are 101 / 3 = 33, 68 / 2 = 34 and
// 34 / 1 = 34.
void spread(Purse purse, uint16_t portions, int32_t total) {
    if (portions == 0) return;
    int64_t d = int64_t(total) - total_of(purse);
    if (d == 0) return;
    const bool receiving = d > 0;
    if (!receiving) d = -d;
    int64_t n = portions;
    while (n != 0 && d > 0) {
        int64_t k = n;
        for (uint16_t m = 1; m <= PARTY_SLOTS && k != 0; m++) {
            if (!Party_member_present(m)) continue;
            ClaimedCharacter c(Member_character_data(m));
            if (!c) continue;
            const int64_t value = (*c).*purse;
            const int64_t share = d / k;
            int64_t amount;
            if (receiving) {
                const int64_t room = MEMBER_PURSE_LIMIT - value;
                // Skipping before k-- is what keeps this member's portion for the next pass.
                if (room == 0) continue;
                amount = share < room ? share : room;
            } else {
                if (value == 0) continue;
                amount = -(share < value ? share : value);
            }
            (*c).*purse = uint16_t(value + amount);
            // An over-full purse has a negative amount, so d grows here: one at 40000 drops to
            // 32767 and leaves 7233 more for the others.
            d -= receiving ? amount : -amount;
            k--;
        }
        // A pass that used no portion found nobody able to move anything; without this exit the
        // loop would never end.
        if (k == n) break;
        // Every portion was handed out but some member could take only part
        // of its share: the members who still can share the rest.
        n = k != 0 ? k : movable_members(purse, receiving);
    }
}

}  // namespace

int32_t Get_party_gold() {
    return total_of(&CharacterData::gold);
}

void Set_party_gold(int32_t total) {
    spread(&CharacterData::gold, Count_party_members(), total);
}

int32_t Party_gold_room() {
    int32_t room = 0;
    for (uint16_t m = 1; m <= PARTY_SLOTS; m++) {
        if (!Party_member_present(m)) continue;
        ClaimedCharacter c(Member_character_data(m));
        if (c && c->gold < MEMBER_PURSE_LIMIT) room += MEMBER_PURSE_LIMIT - c->gold;
    }
    return room;
}

int32_t Get_party_food() {
    return total_of(&CharacterData::food);
}

void Set_party_food(int32_t total) {
    spread(&CharacterData::food, uint16_t(Count_living_members() + Count_party_members()), total);
}
