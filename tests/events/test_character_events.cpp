// The events that act on characters and their goods, through their rows of
// the handler table: Datachange over its targets and kinds, Change used
// item, Door and Chest with the recording lock-screen stand-ins, Trap with
// the seeded rand() and Simple chest with its flights read back per display
// update. Characters are records in memory handles (tests/src/
// item_move_fixture.h's items), stored records lie in CURRENT.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "src/item_move_fixture.h"
#include "platform/clib_rand.h"
#include "platform/routines.h"
#include "src/bit_arrays.h"
#include "src/data_loaders.h"
#include "src/dialogue_state.h"
#include "src/event_chains.h"
#include "src/events/change_used_item_event.h"
#include "src/events/datachange_event.h"
#include "src/events/door_chest_events.h"
#include "src/events/simple_chest_event.h"
#include "src/events/trap_event.h"
#include "src/events/value_changes.h"
#include "src/game.h"
#include "src/gametext.h"
#include "src/invitems_menu.h"
#include "src/item_icons.h"
#include "src/overlay.h"
#include "src/party_gold.h"
#include "src/party_logic.h"
#include "src/prtlogic.h"
#include "src/statarea.h"
#include "tests/support/status_area_doubles.h"
#include "support/lock_screen_doubles.h"
#include "src/ui/membrsel.h"
#include "src/ui/text_window.h"
#include "support/dialogue_setup.h"
#include "support/requester_doubles.h"
#include "zk/opm_model.h"

namespace {

using namespace item_test;
using data_test::error_lines;

constexpr uint8_t DOOR = 2, CHEST = 3, TRAP = 6, CHANGE_USED_ITEM = 7, DATACHANGE = 8, QUERY = 12,
                  SIMPLE_CHEST = 27;
constexpr uint16_t kNext = 0x1234;

EventBlock block(uint8_t type, uint8_t b1 = 0, uint8_t b2 = 0, uint8_t b3 = 0, uint8_t b4 = 0, uint8_t b5 = 0,
                 uint16_t w6 = 0, uint16_t w8 = 0) {
    return EventBlock{type, b1, b2, b3, b4, b5, w6, w8, kNext};
}
// A Datachange of kind, mode and target (word 6 the index, word 8 the amount).
EventBlock change(uint8_t kind, uint8_t mode, uint8_t target, uint16_t index = 0, uint16_t amount = 0,
                  uint8_t character = 0, uint8_t random = 0) {
    return block(DATACHANGE, kind, mode, target, random, character, index, amount);
}

// Record offsets read back.
constexpr size_t kLanguages = 8, kEventSets = 18, kTraining = 22, kGold = 24, kFood = 26, kConditions = 30,
                 kLife = 202, kMaxLife = 204, kSpellPoints = 208, kMaxSpellPoints = 210, kExperience = 238,
                 kKnownSpells = 242;
constexpr size_t attribute_at(size_t i) { return 42 + 8 * i; }
constexpr size_t skill_at(size_t i) { return 122 + 8 * i; }

// The flight's overlay (slot 0) as a watcher in slot 1 sees it at every
// display update.
struct Seen {
    int16_t x, y;
    uint32_t picture;
};
std::vector<Seen> g_flight;
void watch_flight(uint32_t, uint32_t) {
    const OverlayObject& o = GFX_overlays[0];
    if (o.flags & OVERLAY_FLAG_IN_USE) g_flight.push_back({o.x, o.y, o.graphics_offset});
}

// The answer of the member selection after a fall: it ends the game (as the
// game over would) without choosing anybody who can lead.
uint16_t end_the_game(uint32_t, uint32_t, uint16_t) {
    Game_over_flag = 1;
    return 1;
}

class CharacterEvents : public ItemMoves {
protected:
    void SetUp() override {
        ItemMoves::SetUp();
        Event_context_depth = 0;
        Game_over_flag = Quit_flag = 0;
        std::memset(&Dialogue, 0, sizeof Dialogue);
        Text_character = 0;
        Acting_participant = Combat_message_target = 0;
        Used_item_holder = 0;
        Used_item_slot = 0;
        Door_screen_calls = Chest_screen_calls = {};
        Recorded_messages = {};
        Standin_text_windows.clear();
        Show_text_window_hook = &Standin_record_text_window;
        Select_party_member_hook = &Standin_record_selection;
        Standin_selection = {};
        Standin_selection_answer = 0;
        GFX_ResetOverlays();
        screen_ = std::make_unique<opm_model::GuardedMap>(360, 240);
        Current_OPM = screen_->map;
        g_flight.clear();
        // The watcher takes slot 1 and leaves slot 0 to the flights.
        OverlayObject o{};
        o.draw_type = OVERLAY_DRAW_BOX;
        o.width = o.height = 1;
        watcher_[0] = watcher_[1] = o;
        watcher_[1].update = Game_RoutineId(&watch_flight);
        ASSERT_EQ(GFX_AddOverlay(Game_ToGame(&watcher_[0])), 0);
        ASSERT_EQ(GFX_AddOverlay(Game_ToGame(&watcher_[1])), 1);
        GFX_RemoveOverlay(0);
    }
    void TearDown() override {
        End_test_dialogue();
        GFX_ResetOverlays();
        Current_OPM = 0;
        screen_.reset();
        Show_text_window_hook = nullptr;
        Select_party_member_hook = nullptr;
        Game_over_flag = Quit_flag = 0;
        In_combat = 0;
        Used_item_holder = 0;
        Used_item_slot = 0;
        Door_screen_result = Chest_screen_result = 2;
        Text_character = 0;
        Event_context_depth = 0;
        error_lines();
        ItemMoves::TearDown();
    }

    // A character: life 50 of 60, spell points 20 of 30, attribute i base
    // 10 + i of 20, skill i 5 + i of 40, sex, 300 gold and 40 food.
    uint32_t person(uint8_t sex = 0, std::vector<Slot> slots = {}) {
        const uint32_t h = character(slots, 0, sex);
        set(h, kLife, 50);
        set(h, kMaxLife, 60);
        set(h, kSpellPoints, 20);
        set(h, kMaxSpellPoints, 30);
        for (size_t i = 0; i < 9; i++) {
            set(h, attribute_at(i), uint16_t(10 + i));
            set(h, attribute_at(i) + 2, 20);
        }
        for (size_t i = 0; i < 4; i++) {
            set(h, skill_at(i), uint16_t(5 + i));
            set(h, skill_at(i) + 2, 40);
        }
        set(h, kGold, 300);
        set(h, kFood, 40);
        return h;
    }
    void set(uint32_t h, size_t at, uint16_t v) {
        uint8_t* p = Game_ToHostAs<uint8_t>(MEM_ClaimPointer(h));
        p[at] = uint8_t(v);
        p[at + 1] = uint8_t(v >> 8);
        MEM_ReleasePointer(h);
    }
    uint16_t word(uint32_t h, size_t at) {
        const std::string b = handle_bytes(h);
        return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
    }
    uint32_t dword(uint32_t h, size_t at) { return word(h, at) | uint32_t(word(h, at + 2)) << 16; }
    // Members in slots 1-6 (0: an empty slot), character numbers 1-6; the
    // first present member leads.
    void party(std::initializer_list<uint32_t> handles) {
        std::memset(PartyMemberHandles, 0, sizeof PartyMemberHandles);
        std::memset(PartyList, 0, sizeof PartyList);
        uint16_t m = 1;
        for (uint32_t h : handles) {
            PartyMemberHandles[m - 1].character_data = h;
            PartyList[m] = h ? m : 0;
            if (h && !PartyList[0]) PartyList[0] = m;
            m++;
        }
        ActiveMemberHandle = PartyList[0] ? Member_character_data(PartyList[0]) : 0;
    }
    // Runs the handler of the block's type on a context of that source;
    // the context as the handler left it.
    static EventContext run(const EventBlock& b, uint16_t source = EVENT_SOURCE_SET, uint16_t trigger_mode = 0,
                            uint16_t value = 0, uint16_t flags = 0) {
        Event_context_depth = 0;
        EventContext* c = Push_event_context();
        c->source = source;
        c->block = b;
        c->flags = flags;
        c->map.trigger_mode = trigger_mode;
        c->map.value = value;
        Event_handlers[b.type]();
        const EventContext out = *c;
        Event_context_depth = 0;
        return out;
    }
    static bool result(const EventContext& c) { return (c.flags & EVENT_FLAG_RESULT) != 0; }

    std::unique_ptr<opm_model::GuardedMap> screen_;
    static inline OverlayObject watcher_[2]{};
};

TEST_F(CharacterEvents, TableRowsNameTheHandlers) {
    EXPECT_EQ(Event_handlers[DOOR], &Door_event);
    EXPECT_EQ(Event_handlers[CHEST], &Chest_event);
    EXPECT_EQ(Event_handlers[TRAP], &Trap_event);
    EXPECT_EQ(Event_handlers[CHANGE_USED_ITEM], &Change_used_item_event);
    EXPECT_EQ(Event_handlers[DATACHANGE], &Datachange_event);
    EXPECT_EQ(Event_handlers[SIMPLE_CHEST], &Simple_chest_event);
}

// ---- Datachange ---------------------------------------------------------------------------

// Targets 0-255 with a kind that changes nothing: the result bit says
// whether a character was found. Combat targets only during a battle and
// with a recorded participant; the inventory's member only while it is
// open; the text character only when one is set.
TEST_F(CharacterEvents, DatachangeTargetsFindTheirCharacters) {
    const uint32_t first = person(), second = person();
    party({first, second});
    put_library("XLDLIBS/CURRENT/NPCCHAR0.XLD", {character_record(1).bytes});
    mount();
    auto found = [&](uint8_t target, uint8_t number = 0) {
        return result(run(change(4, 1, target, 0, 0, number), EVENT_SOURCE_SET, 0, 0, EVENT_FLAG_RESULT));
    };
    for (int t = 8; t < 256; t++) EXPECT_FALSE(found(uint8_t(t))) << t;
    EXPECT_TRUE(found(0));
    EXPECT_TRUE(found(1));
    EXPECT_TRUE(found(2, 2)) << "a member by character number";
    EXPECT_TRUE(found(5, 1)) << "NPC 1's record";
    EXPECT_FALSE(found(3));
    EXPECT_FALSE(found(4));
    EXPECT_FALSE(found(6));
    EXPECT_FALSE(found(7));
    EXPECT_TRUE(error_lines().empty());

    // The combat message's participants during a battle.
    static CombatParticipant actor{}, target{};
    actor.side = 1;
    actor.member = 2;
    target.side = 2;
    actor.character_data = second;
    target.character_data = first;
    Acting_participant = Game_ToGame(&actor);
    Combat_message_target = Game_ToGame(&target);
    EXPECT_FALSE(found(3)) << "outside a battle";
    In_combat = 1;
    EXPECT_TRUE(found(3));
    EXPECT_TRUE(found(4));
    // Damage shows who was taken for a member: the actor is member 2 (life
    // down by 5), the monster-side target is changed as no member (stored).
    run(change(2, VALUE_SUBTRACT, 3, 0, 5));
    EXPECT_EQ(word(second, kLife), 45);
    run(change(2, VALUE_SUBTRACT, 4, 0, 7));
    EXPECT_EQ(word(first, kLife), 43);
    Acting_participant = 0;
    EXPECT_FALSE(found(3)) << "no participant recorded";
    In_combat = 0;

    Inventory_open = 1;
    Inventory_member = 2;
    Inventory_data_handle = second;
    EXPECT_TRUE(found(6));
    Inventory_open = 0;
    Text_character = first;
    EXPECT_TRUE(found(7));
    run(change(9, VALUE_ADD, 7, 0, 3));
    EXPECT_EQ(word(first, kTraining), 3);

    // No active member: target 0 finds nobody.
    PartyList[0] = 0;
    EXPECT_FALSE(found(0));
}

// Kinds 0-255 on the active member: the values each changes, and every
// other kind leaving the record as it was with the result bit set.
TEST_F(CharacterEvents, DatachangeKinds) {
    const uint32_t h = person();
    party({h});
    const std::string before = handle_bytes(h);
    const std::vector<int> changing = {0, 1, 2, 3, 5, 7, 8, 9, 12, 13, 16, 17, 18, 19, 20, 21};
    for (int k = 0; k < 256; k++) {
        if (std::find(changing.begin(), changing.end(), k) != changing.end()) continue;
        EXPECT_TRUE(result(run(change(uint8_t(k), VALUE_SET, 0, 1, 9)))) << k;
        EXPECT_EQ(handle_bytes(h), before) << k;
    }
    struct Case {
        const char* what;
        EventBlock b;
        size_t at;
        uint32_t want;
    };
    const Case cases[] = {
        {"attribute 2 + 15 capped at 20", change(0, VALUE_ADD, 0, 2, 15), attribute_at(2), 20},
        {"attribute 2 set 5", change(0, VALUE_SET, 0, 2, 5), attribute_at(2), 5},
        {"attribute 8 - 3", change(0, VALUE_SUBTRACT, 0, 8, 3), attribute_at(8), 15},
        {"skill 3 + 50% of 40", change(1, VALUE_ADD_PERCENT, 0, 3, 50), skill_at(3), 28},
        {"life filled to 60", change(2, VALUE_FILL, 0, 0, 0), kLife, 60},
        {"life - 25", change(2, VALUE_SUBTRACT, 0, 0, 25), kLife, 35},
        {"spell points zero", change(3, VALUE_ZERO, 0, 0, 0), kSpellPoints, 0},
        {"condition 1 set", change(5, 1, 0, 1), kConditions, 2},
        {"language word 6 = 34: bit 2", change(7, 1, 0, 34), kLanguages, 4},
        {"training points set", change(9, VALUE_SET, 0, 0, 77), kTraining, 77},
        {"event set 0", change(12, 0, 0, 0, 0x1234), kEventSets, 0x1234},
        {"event set 1", change(13, 7, 0, 0, 9), kEventSets + 2, 9},
        {"spell 33 mod 32 of class 2", change(16, 1, 0, 2, 33), kKnownSpells + 8, 2},
        {"stored maximum life + 10", change(17, VALUE_ADD, 0, 0, 10), kMaxLife, 70},
        {"stored maximum spell points set", change(18, VALUE_SET, 0, 0, 99), kMaxSpellPoints, 99},
        {"gold + 200", change(20, VALUE_ADD, 0, 0, 200), kGold, 500},
        {"food - 40", change(21, VALUE_SUBTRACT, 0, 0, 40), kFood, 0},
        // Last: storing experience runs the level-up check.
        {"experience + 65535", change(8, VALUE_ADD, 0, 0, 65535), kExperience, 65535},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(result(run(c.b))) << c.what;
        // The language mask is one byte.
        const uint32_t got = c.at == kExperience ? dword(h, c.at) : c.at == kLanguages ? word(h, c.at) & 0xFFu
                                                                                        : word(h, c.at);
        EXPECT_EQ(got, c.want) << c.what;
    }
    // Indices outside their tables change nothing (a spell class above 6
    // would write past the record).
    const std::string now = handle_bytes(h);
    for (const EventBlock& b : {change(0, VALUE_SET, 0, 9, 1), change(1, VALUE_SET, 0, 4, 1),
                                change(5, 1, 0, 12), change(7, 1, 0, 9), change(16, 1, 0, 7, 3)}) {
        EXPECT_TRUE(result(run(b)));
        EXPECT_EQ(handle_bytes(h), now) << int(b.byte1) << " index " << b.word6;
    }
    // A condition toggled twice comes back; flag modes above 2 do nothing.
    for (int i = 0; i < 2; i++) run(change(5, 2, 0, 3));
    EXPECT_EQ(word(h, kConditions), 2);
    run(change(5, 2, 0, 3));
    EXPECT_EQ(word(h, kConditions), 2 | 8);
    run(change(5, 3, 0, 3));
    run(change(16, 5, 0, 2, 1));
    EXPECT_EQ(word(h, kConditions), 2 | 8);
    EXPECT_EQ(dword(h, kKnownSpells + 8), 2u);
}

// Life points of a member change through healing and damage (shown over
// the portrait); mode 2 leaves them alone.
TEST_F(CharacterEvents, DatachangeLifeOfAMemberHealsOrDamages) {
    const uint32_t h = person();
    party({h, person()});
    run(change(2, VALUE_KEEP, 0, 0, 0));
    EXPECT_EQ(word(h, kLife), 50);
    run(change(2, VALUE_ADD, 0, 0, 30));
    EXPECT_EQ(word(h, kLife), 60);
    run(change(2, VALUE_SET, 0, 0, 0));
    EXPECT_EQ(word(h, kLife), 0);
    EXPECT_EQ(word(h, kConditions) & 1, 1) << "the fall of a member";
    EXPECT_EQ(PartyList[0], 2) << "a new leader";
}

// Target 1: the result bit tells the last member's outcome (kind 19 refused
// for the last one); the loop stops after the member whose fall ended the
// game.
TEST_F(CharacterEvents, DatachangeOnThePartyAndTheGameOver) {
    const uint32_t a = person({}, {{10, 3, ARROWS}}), b = person({}, {{10, 3, ARROWS}}), c = person();
    party({a, 0, b, c});
    EXPECT_FALSE(result(run(change(19, VALUE_SUBTRACT, 1, ARROWS, 2))));
    EXPECT_EQ(Count_backpack_item(a, ARROWS), 1);
    EXPECT_EQ(Count_backpack_item(b, ARROWS), 1);
    EXPECT_TRUE(result(run(change(19, VALUE_ADD, 1, ARROWS, 2))));
    EXPECT_EQ(Count_backpack_item(c, ARROWS), 2);

    Select_party_member_hook = &end_the_game;
    set(b, kLife, 5);
    set(c, kLife, 5);
    // Member 1 leads; member 3's fall makes nobody lead and ends the game.
    PartyList[0] = 3;
    ActiveMemberHandle = b;
    run(change(2, VALUE_SUBTRACT, 1, 0, 10));
    EXPECT_EQ(Game_over_flag, 1);
    EXPECT_EQ(word(a, kLife), 40);
    EXPECT_EQ(word(b, kLife), 0);
    EXPECT_EQ(word(c, kLife), 5) << "member 4 comes after the game ended";
}

// The random amount: rand() mod word 8 + 1, or rand() + 1 for word 8 = 0.
TEST_F(CharacterEvents, DatachangeRandomAmounts) {
    const uint32_t h = person();
    party({h});
    for (uint32_t seed : {1u, 7u, 4711u, 99999u}) {
        Game_srand(seed);
        const int32_t r = Game_rand();
        set(h, kExperience, 0);
        set(h, kExperience + 2, 0);
        Game_srand(seed);
        run(change(8, VALUE_SET, 0, 0, 6, 0, 1));
        EXPECT_EQ(dword(h, kExperience), uint32_t(r % 6 + 1)) << seed;
        Game_srand(seed);
        run(change(8, VALUE_SET, 0, 0, 0, 0, 1));
        EXPECT_EQ(dword(h, kExperience), uint32_t(r + 1)) << seed;
    }
}

// Gold and food of the character: refused changes clear the result bit; in
// a conversation outside a battle the picture flies toward the party when
// the value grows, else toward the partner (also when it stays).
TEST_F(CharacterEvents, DatachangeGoldAndFoodFlightsAndRefusals) {
    const uint32_t h = person();
    party({h});
    EXPECT_FALSE(result(run(change(20, VALUE_SUBTRACT, 0, 0, 301))));
    EXPECT_EQ(word(h, kGold), 300);
    EXPECT_FALSE(result(run(change(21, VALUE_ADD, 0, 0, 32767))));
    EXPECT_EQ(word(h, kFood), 40);
    EXPECT_TRUE(g_flight.empty()) << "no conversation";

    Start_test_dialogue(0);
    struct Case {
        EventBlock b;
        int16_t from, to;
        uint32_t picture;
        size_t at;
        uint16_t after;
    };
    const uint32_t gold = Game_ToGame(GoldIconPicture.data()), food = Game_ToGame(FoodIconPicture.data());
    const Case cases[] = {
        {change(20, VALUE_KEEP, 0), 22, 328, gold, kGold, 300},
        {change(20, VALUE_ADD, 0, 0, 5), 328, 22, gold, kGold, 305},
        {change(21, VALUE_SUBTRACT, 0, 0, 5), 22, 328, food, kFood, 35},
    };
    for (const Case& c : cases) {
        g_flight.clear();
        EXPECT_TRUE(result(run(c.b)));
        ASSERT_FALSE(g_flight.empty());
        EXPECT_EQ(g_flight.front().x, c.from + (c.to > c.from ? 12 : -12));
        EXPECT_EQ(g_flight.back().x, c.to);
        EXPECT_EQ(g_flight.back().y, 13);
        EXPECT_EQ(g_flight.back().picture, c.picture);
        EXPECT_EQ(word(h, c.at), c.after);
    }
    g_flight.clear();
    In_combat = 1;
    run(change(20, VALUE_ADD, 0, 0, 5));
    EXPECT_TRUE(g_flight.empty()) << "during a battle";
    EXPECT_EQ(word(h, kGold), 310);
}

// Targets 2 and 5 outside the party: the record in CURRENT changes, the
// party does not; a record that cannot be loaded is error 4 of src\quermod
// and ends the game.
TEST_F(CharacterEvents, DatachangeStoredRecords) {
    const uint32_t member = person();
    party({member});
    const Bytes stranger = character_record().u16(kGold, 10).bytes;
    put_library("XLDLIBS/CURRENT/PRTCHAR0.XLD", {stranger, stranger, stranger, stranger});
    put_library("XLDLIBS/CURRENT/NPCCHAR0.XLD", {character_record(1).bytes, character_record(1).bytes});
    mount();
    const std::string party_before = handle_bytes(member);
    const int handles = allocated_handles();
    EXPECT_TRUE(result(run(change(20, VALUE_ADD, 2, 0, 25, 4))));
    EXPECT_TRUE(result(run(change(17, VALUE_SET, 5, 0, 33, 2))));
    EXPECT_EQ(handle_bytes(member), party_before);
    EXPECT_EQ(allocated_handles(), handles);
    EXPECT_EQ(claimed_handles(), 0);
    auto stored = [&](uint16_t type, uint16_t n, size_t at) {
        const uint32_t s = Load_subfile(type, n);
        EXPECT_NE(s, 0u);
        const uint16_t v = s ? word(s, at) : 0;
        MEM_KillMemory(s);
        return v;
    };
    EXPECT_EQ(stored(FT_PARTY_CHAR_DATA, 4, kGold), 35);
    EXPECT_EQ(stored(FT_PARTY_CHAR_DATA, 3, kGold), 10);
    EXPECT_EQ(stored(FT_NPC_CHAR_DATA, 2, kMaxLife), 33);
    EXPECT_TRUE(error_lines().empty());

    EXPECT_FALSE(result(run(change(20, VALUE_ADD, 2, 0, 25, 9))));
    EXPECT_EQ(Quit_flag, 1);
    Quit_flag = 0;
    EXPECT_FALSE(result(run(change(20, VALUE_ADD, 5, 0, 25, 9))));
    EXPECT_EQ(Quit_flag, 1);
    std::vector<std::string> lines;
    for (const std::string& l : error_lines())
        if (l.rfind("Velmor: ", 0) == 0) lines.push_back(l);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Velmor: File access error.\n(line 444 of file src\\quermod)\n");
    EXPECT_EQ(lines[1], "Velmor: File access error.\n(line 539 of file src\\quermod)\n");
    EXPECT_EQ(stored(FT_PARTY_CHAR_DATA, 4, kGold), 35);
}

// ---- Change used item -------------------------------------------------------------------

TEST_F(CharacterEvents, ChangeUsedItem) {
    // The last piece of a used stack with a full backpack is exchanged.
    const uint32_t full = full_character({{12, 1, ARROWS}});
    party({full});
    Used_item_holder = full;
    Used_item_slot = 12;
    EventContext c = run(block(CHANGE_USED_ITEM, 0, 0, 0, 0, 0, HELM), EVENT_SOURCE_MAP, TRIGGER_USE_ITEM, ARROWS);
    EXPECT_TRUE(result(c));
    EXPECT_EQ(c.block.next, kNext);
    EXPECT_EQ(Count_backpack_item(full, ARROWS), 0);
    EXPECT_EQ(Count_backpack_item(full, HELM), 1);

    // Five of them with a full backpack: refused with text 752 and the name.
    static char text[] = "%s has no room.";
    const uint32_t kept = SystemTextTable[USED_ITEM_NO_ROOM_TEXT];
    SystemTextTable[USED_ITEM_NO_ROOM_TEXT] = Game_ToGame(text);
    const uint32_t stack = full_character({{12, 5, ARROWS}});
    {
        uint8_t* p = Game_ToHostAs<uint8_t>(MEM_ClaimPointer(stack));
        std::memcpy(p + CHARACTER_NAME_OFFSET, "Tamsin", 6);
        MEM_ReleasePointer(stack);
    }
    Used_item_holder = stack;
    EXPECT_FALSE(result(run(block(CHANGE_USED_ITEM, 0, 0, 0, 0, 0, HELM), EVENT_SOURCE_MAP, TRIGGER_USE_ITEM,
                            ARROWS, EVENT_FLAG_RESULT)));
    EXPECT_EQ(std::string(Recorded_messages.last_message), "Tamsin has no room.");
    EXPECT_EQ(Count_backpack_item(stack, ARROWS), 5);
    SystemTextTable[USED_ITEM_NO_ROOM_TEXT] = kept;

    // Other trigger modes and action types change nothing.
    const uint32_t h = character({{10, 5, ARROWS}});
    party({h});
    Used_item_holder = h;
    Used_item_slot = 10;
    const std::string before = handle_bytes(h);
    EXPECT_FALSE(result(run(block(CHANGE_USED_ITEM, 0, 0, 0, 0, 0, HELM), EVENT_SOURCE_MAP, TRIGGER_NORMAL, ARROWS)));
    ActionRecord* a = Push_action();
    ASSERT_NE(a, nullptr);
    a->action_type = 45;
    a->value = ARROWS;
    EXPECT_FALSE(result(run(block(CHANGE_USED_ITEM, 0, 0, 0, 0, 0, HELM))));
    EXPECT_EQ(handle_bytes(h), before);
    // The use-item action (46) of an event-set chain names the used item.
    a->action_type = ACTION_USE_ITEM;
    EXPECT_TRUE(result(run(block(CHANGE_USED_ITEM, 0, 0, 0, 0, 0, HELM))));
    Pop_action();
    EXPECT_EQ(Count_backpack_item(h, ARROWS), 4);
    EXPECT_EQ(Count_backpack_item(h, HELM), 1);
}

// A chain that changed nothing: the following Query of the result bit (type
// 9) takes its false branch.
TEST_F(CharacterEvents, ChangeUsedItemThenQueryOfTheResult) {
    const EventBlock blocks[] = {
        EventBlock{CHANGE_USED_ITEM, 0, 0, 0, 0, 0, HELM, 0, 1},
        EventBlock{QUERY, 9, 0, 0, 0, 0, 0, 3, 2},
        EventBlock{DATACHANGE, 4, 0, 0, 0, 0, 0, 0, 0xFFFF},   // the true branch: found (result set)
        EventBlock{DATACHANGE, 4, 0, 200, 0, 0, 0, 0, 0xFFFF}, // the false branch: nobody
    };
    std::string set;
    set += std::string("\x01\x00\x00\x00\x00\x00", 6);
    set.append(reinterpret_cast<const char*>(blocks), sizeof blocks);
    const uint32_t h = handle_with(set);
    static std::vector<uint16_t> walked;
    walked.clear();
    Set_event_handler_override(DATACHANGE, [] { walked.push_back(Top_event_context()->current_block); });
    EventContext* c = Push_event_context();
    c->source = EVENT_SOURCE_SET;
    c->data_handle = h;
    c->block_count = 0xFFFF;
    c->block_offset = Event_set_block_offset(h);
    Run_event_chain();
    Set_event_handler_override(DATACHANGE, nullptr);
    EXPECT_EQ(walked, std::vector<uint16_t>{3});
    MEM_FreeMemory(h);
}

// ---- Door and Chest ---------------------------------------------------------------------

// Results 0-5 of both screens: the next block, the result bit, the door and
// chest flags and the chain switched off, with the arguments passed on.
TEST_F(CharacterEvents, DoorAndChestResults) {
    GameState.map = 3;
    struct Row {
        uint16_t next;
        bool result;
        bool flag;
        bool off;
    };
    const Row door[6] = {{kNext, 0, 0, 0}, {77, 0, 0, 0}, {kNext, 1, 1, 0}, {kNext, 1, 0, 0}, {kNext, 0, 0, 0},
                         {kNext, 0, 0, 0}};
    const Row chest[6] = {{kNext, 0, 0, 0}, {77, 0, 0, 0}, {kNext, 1, 1, 0}, {kNext, 0, 0, 0}, {kNext, 1, 0, 1},
                          {kNext, 0, 0, 0}};
    for (uint16_t r = 0; r <= 5; r++) {
        for (int kind = 0; kind < 2; kind++) {
            SCOPED_TRACE(testing::Message() << (kind ? "chest " : "door ") << r);
            Clear_bit_array(1);
            Clear_bit_array(2);
            Clear_bit_array(4);
            (kind ? Chest_screen_result : Door_screen_result) = r;
            Event_context_depth = 0;
            EventContext* c = Push_event_context();
            c->source = EVENT_SOURCE_MAP;
            c->chain = 6;
            c->map.map = 3;
            c->flags = EVENT_FLAG_RESULT;
            c->block = block(kind ? CHEST : DOOR, 9, 8, 4, 255, 5, 11, 77);
            Event_handlers[c->block.type]();
            const Row& want = (kind ? chest : door)[r];
            EXPECT_EQ(c->block.next, want.next);
            EXPECT_EQ(result(*c), want.result);
            EXPECT_EQ(Read_bit(kind ? 1 : 2, 11) != 0, want.flag);
            EXPECT_EQ(Read_bit(kind ? 2 : 1, 11), 0u);
            EXPECT_EQ(Read_bit(4, 2 * 250 + 6) != 0, want.off);
        }
    }
    EXPECT_EQ(Door_screen_calls.count, 6u);
    EXPECT_EQ(Chest_screen_calls.count, 6u);
    const uint16_t args[7] = {9, 8, 4, 255, 5, 11, 1};
    for (int i = 0; i < 7; i++) {
        EXPECT_EQ(Door_screen_calls.arguments[i], args[i]) << i;
        EXPECT_EQ(Chest_screen_calls.arguments[i], args[i]) << i;
    }
    Event_context_depth = 0;
}

TEST_F(CharacterEvents, DoorAndChestEdges) {
    GameState.map = 3;
    // No failure branch: the failure flag 0, and result 1 ends the chain.
    Door_screen_result = 1;
    EXPECT_EQ(run(block(DOOR, 1, 0, 0, 255, 0, 4, 0xFFFF)).block.next, 0xFFFF);
    EXPECT_EQ(Door_screen_calls.arguments[6], 0);
    // A door without a number: opened, no flag.
    Door_screen_result = 2;
    Clear_bit_array(2);
    EXPECT_TRUE(result(run(block(DOOR, 1, 0, 0, 255, 0, 0xFFFF, 0xFFFF))));
    for (uint32_t bit = 0; bit < 999; bit++) ASSERT_EQ(Read_bit(2, bit), 0u) << bit;
    // Chest result 4: byte 3 bit 1 keeps the map chain; an event-set chain
    // is never switched off.
    Chest_screen_result = 4;
    Clear_bit_array(4);
    auto emptied = [&](uint16_t source, uint8_t flags) {
        Event_context_depth = 0;
        EventContext* c = Push_event_context();
        c->source = source;
        c->chain = 6;
        c->map.map = 3;
        c->block = block(CHEST, 0, 0, flags, 255, 0, 4, 0xFFFF);
        Chest_event();
        Event_context_depth = 0;
        return Read_bit(4, 2 * 250 + 6) != 0;
    };
    EXPECT_FALSE(emptied(EVENT_SOURCE_MAP, 2));
    EXPECT_FALSE(emptied(EVENT_SOURCE_SET, 0));
    EXPECT_TRUE(emptied(EVENT_SOURCE_MAP, 1));
}

// ---- Trap ---------------------------------------------------------------------------------

// Each member in the order of the calls: the save roll (rand() mod 100 not
// above attribute 5), then the damage's variation (rand() mod 51).
TEST_F(CharacterEvents, TrapOnThePartyWithTheSeededRand) {
    const uint32_t a = person(1), b = person(2), c = person(1), dead = person(1);
    set(dead, kConditions, 1);
    set(a, attribute_at(5), 30);
    set(b, attribute_at(5), 0);
    set(c, attribute_at(5), 99);
    party({a, dead, b, 0, c});
    for (uint32_t seed : {3u, 17u, 2024u, 31337u}) {
        SCOPED_TRACE(seed);
        for (uint32_t h : {a, b, c}) {
            set(h, kLife, 50);
            set(h, kConditions, 0);
        }
        // Replay of the draws: member 1, member 3 (attribute 0: no roll), member 5.
        Game_srand(seed);
        struct Want {
            bool saved;
            uint16_t life;
        };
        auto draw = [](int16_t attribute) {
            Want w{false, 50};
            if (attribute > 0 && Game_rand() % 100 <= attribute) w.saved = true;
            else w.life = uint16_t(50 - 10 * (50 + Game_rand() % 51) / 100);
            return w;
        };
        const Want wa = draw(30), wb = draw(0), wc = draw(99);
        Game_srand(seed);
        Standin_text_windows.clear();
        const EventContext ctx = run(block(TRAP, 2, 0xFF, 1, 0, 0, 10));
        EXPECT_TRUE(result(ctx));
        EXPECT_EQ(ctx.block.next, kNext);
        EXPECT_EQ(word(a, kLife), wa.life);
        EXPECT_EQ(word(b, kLife), wb.life);
        EXPECT_EQ(word(c, kLife), wc.life);
        EXPECT_FALSE(wb.saved) << "attribute 5 = 0 never saves";
        EXPECT_GE(wb.life, 40);
        EXPECT_LE(wb.life, 45);
        EXPECT_EQ(word(b, kConditions), 4) << "condition byte 1 = 2";
        EXPECT_EQ(word(a, kConditions), wa.saved ? 0 : 4);
        EXPECT_EQ(Standin_text_windows.size(), size_t(wa.saved) + size_t(wc.saved));
        EXPECT_EQ(word(dead, kLife), 50) << "no life points: untouched";
    }
}

TEST_F(CharacterEvents, TrapTargetsAndTheSexMask) {
    const uint32_t a = person(1), b = person(2);
    set(a, attribute_at(5), 0);
    set(b, attribute_at(5), 0);
    party({a, b});
    // Byte 2 = 0: nobody, result clear.
    EXPECT_FALSE(result(run(block(TRAP, 12, 0, 1, 0, 0, 10), EVENT_SOURCE_SET, 0, 0, EVENT_FLAG_RESULT)));
    // Sex mask of bit 2: member 2 only; byte 1 = 12 and no damage only mark
    // the result.
    EXPECT_TRUE(result(run(block(TRAP, 12, 4, 1, 0, 0, 0))));
    EXPECT_EQ(word(a, kLife), 50);
    EXPECT_EQ(word(b, kLife), 50);
    EXPECT_EQ(word(b, kConditions), 0);
    // Target 2 by character number, 3 and above nobody, 0 the active member.
    EXPECT_TRUE(result(run(block(TRAP, 12, 0xFF, 2, 0, 2, 10))));
    EXPECT_LT(word(b, kLife), 50);
    EXPECT_EQ(word(a, kLife), 50);
    EXPECT_FALSE(result(run(block(TRAP, 12, 0xFF, 2, 0, 9, 10))));
    EXPECT_FALSE(result(run(block(TRAP, 12, 0xFF, 3, 0, 0, 10))));
    EXPECT_TRUE(result(run(block(TRAP, 12, 0xFF, 0, 0, 0, 10))));
    EXPECT_LT(word(a, kLife), 50);
    // A condition that keeps the leader from leading: a new one is chosen.
    Standin_selection = {};
    run(block(TRAP, 4, 0xFF, 0, 0, 0, 0));
    EXPECT_EQ(Standin_selection.count, 1u);
    EXPECT_EQ(PartyList[0], 2);
    // Damage above 32767 after its variation still hurts (held to 32767,
    // where a wrapped negative amount would take nothing): member 1 falls.
    set(a, kLife, 50);
    run(block(TRAP, 12, 0xFF, 2, 0, 1, 65535));
    EXPECT_EQ(word(a, kLife), 0);
    EXPECT_EQ(word(a, kConditions) & 1, 1);
}

// ---- Simple chest ---------------------------------------------------------------------------

// Items, gold and food: the flight from the map view's centre to the
// leader's portrait, the goods given, the result bit for every kind.
TEST_F(CharacterEvents, SimpleChestGoodsAndFlights) {
    const uint32_t a = person(), b = person();
    party({a, b});
    Make_status_area_objects();
    PartyList[0] = 2;
    ActiveMemberHandle = b;
    const uint32_t portrait = Get_object_data(Status_member_handles[1], 1, "test");
    ASSERT_NE(portrait, 0u);
    const UiObject* o = Game_ToHostAs<const UiObject>(portrait);
    const int16_t ex = int16_t(o->x + (o->width - 16) / 2), ey = int16_t(o->y + (o->height - 16) / 2);

    EXPECT_TRUE(result(run(block(SIMPLE_CHEST, 1, 0, 0, 0, 0, 0, 50))));
    EXPECT_EQ(Get_party_gold(), 650);
    ASSERT_FALSE(g_flight.empty());
    EXPECT_EQ(g_flight.back().x, ex);
    EXPECT_EQ(g_flight.back().y, ey);
    EXPECT_EQ(g_flight.back().picture, Game_ToGame(GoldIconPicture.data()));
    // The first step of 12 pixels from (172, 88) toward the portrait.
    const double dx = ex - 172, dy = ey - 88, d = std::sqrt(dx * dx + dy * dy);
    EXPECT_NEAR(g_flight.front().x, 172 + 12 * dx / d, 1.0);
    EXPECT_NEAR(g_flight.front().y, 88 + 12 * dy / d, 1.0);

    g_flight.clear();
    EXPECT_TRUE(result(run(block(SIMPLE_CHEST, 2, 0, 0, 0, 0, 0, 7))));
    EXPECT_EQ(Get_party_food(), 87);
    EXPECT_EQ(g_flight.back().picture, Game_ToGame(FoodIconPicture.data()));

    g_flight.clear();
    EXPECT_TRUE(result(run(block(SIMPLE_CHEST, 0, 0, 0, 0, 0, ARROWS, 12))));
    EXPECT_EQ(Count_backpack_item(b, ARROWS), 12);
    EXPECT_EQ(Count_backpack_item(a, ARROWS), 0);
    ASSERT_FALSE(g_flight.empty());
    EXPECT_EQ(g_flight.back().x, ex);

    g_flight.clear();
    const std::string before_a = handle_bytes(a), before_b = handle_bytes(b);
    EXPECT_TRUE(result(run(block(SIMPLE_CHEST, 3, 0, 0, 0, 0, ARROWS, 12))));
    EXPECT_TRUE(g_flight.empty());
    EXPECT_EQ(handle_bytes(a), before_a);
    EXPECT_EQ(handle_bytes(b), before_b);

    // No leader: member 1's portrait.
    PartyList[0] = 0;
    g_flight.clear();
    run(block(SIMPLE_CHEST, 1, 0, 0, 0, 0, 0, 1));
    const UiObject* first = Game_ToHostAs<const UiObject>(Get_object_data(Status_member_handles[0], 1, "test"));
    EXPECT_EQ(g_flight.back().x, int16_t(first->x + (first->width - 16) / 2));
    Reset_object_system();
}

}  // namespace
