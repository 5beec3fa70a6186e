// Spell casting: the payment of a cast (item charges, life and spell points,
// strength and training, in their fixed order), Execute_spell's dispatch
// and the cast templates performed as actions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game_state_fixture.h"
#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/combat/combat.h"
#include "src/debug.h"
#include "src/gametext.h"
#include "src/invento.h"
#include "src/magic.h"
#include "src/magic_casting.h"
#include "src/party.h"
#include "src/prtlogic.h"
#include "support/action_chains.h"
#include "support/ui_game.h"
#include "tests/support/status_area_doubles.h"

// The spell list and the target choice answer from the test (`Chooser`).
namespace {
struct Chooser {
    uint32_t list_calls, target_calls;
    uint32_t caster;              // the spell list's caster
    uint16_t spell_class, spell;  // the list's choice; class 0xFFFF: cancelled
    uint16_t targets;             // Select_spell_target's answer
    uint32_t squares;             // written into Target_squares with kind 3
    SpellRequestRecord seen;      // the request when the targets were chosen
};
Chooser g_chooser;
}  // namespace

extern "C" uint16_t __wrap__Z22Choose_spell_from_listj(uint32_t caster) {
    g_chooser.list_calls++;
    g_chooser.caster = caster;
    SpellRequest.Class = g_chooser.spell_class;
    SpellRequest.Number = g_chooser.spell;
    return g_chooser.spell_class != 0xFFFF;
}

extern "C" uint16_t __wrap__Z19Select_spell_targetv() {
    g_chooser.target_calls++;
    g_chooser.seen = SpellRequest;
    SpellRequest.Target_slot = 0xFFFF;
    if (g_chooser.targets) {
        SpellRequest.Target_squares = g_chooser.squares;
        SpellRequest.Target_kind = 3;
    }
    return g_chooser.targets;
}

namespace {

using namespace party_test;

// Items: 1 a wand, 2 a wand that is used up at 0 charges, 3 a stackable
// scroll; each carries spell 3:5.
enum : uint16_t { WAND = 1, USED_UP_WAND = 2, SCROLL = 3 };
// The spell cast in these tests: a combat spell whose record costs 5
// points. Its slot of the handler table holds a recorder while a test runs.
constexpr uint16_t kClass = 3, kNumber = 5;

// The handler calls the recorder saw: their strengths, in order.
std::vector<uint16_t> Handler_calls;
void record_handler(uint16_t strength) { Handler_calls.push_back(strength); }
uint32_t& handler_slot() {
    return Game_ToHostAs<uint32_t>(Spell_handler_table().rows[kClass])[kNumber - 1];
}
constexpr uint16_t OWN = 0xFFFF;

class SpellCasting : public GameDir {
protected:
    void SetUp() override {
        GameDir::SetUp();
        put_game_files();
        Record wand = item_record(), used_up = item_record(), scroll = item_record();
        for (Record* r : {&wand, &used_up, &scroll}) r->u8(21, kClass).u8(22, kNumber);
        used_up.u8(27, ITEM_FLAG_USED_UP);
        scroll.u8(27, ITEM_FLAG_STACKABLE);
        put_bytes("XLDLIBS/ITEMLIST.DAT", item_list({wand, used_up, scroll}));
        put_bytes("XLDLIBS/ITEMNAME.DAT", item_names({{"a", "a", "a"}, {"b", "b", "b"}, {"c", "c", "c"}}));
        mount();
        ASSERT_EQ(Init_items(), 1);
        ASSERT_EQ(Init_magic(), 1);
        DebugSwitch = 0;
        In_combat = 0;
        Make_status_area_objects();
        Handler_calls.clear();
        saved_handler_ = handler_slot();
        handler_slot() = Game_RoutineId(&record_handler);
        SpellRequest = SpellRequestRecord{};
    }
    void TearDown() override {
        handler_slot() = saved_handler_;
        for (uint32_t h : handles) MEM_KillMemory(h);
        DebugSwitch = 0;
        std::memset(PartyList, 0, sizeof PartyList);
        std::memset(PartyMemberHandles, 0, sizeof PartyMemberHandles);
        Body_list_handle = Backpack_list_handle = 0;
        SpellRequest = SpellRequestRecord{};
        GameDir::TearDown();
    }

    // A caster with life points of 99, spell points of 999, attribute 4 = 0
    // (a missing spell point costs 2 life points), attribute 7 = 10 (a cast
    // trains by 40) and the spell at the stored strength.
    uint32_t caster(uint16_t life, uint16_t points, int16_t stored, uint8_t type = CHARACTER_TYPE_PARTY) {
        Record r = character_record(type);
        r.u16(202, life).u16(204, 99).u16(208, points).u16(210, 999);
        r.u16(42 + 8 * 4, 0).u16(42 + 8 * 7, 10);
        // The stored word as a file holds it, unchecked.
        r.u16(320 + 60 * kClass + 2 * kNumber, uint16_t(stored));
        handles.push_back(handle_with(std::string(r.bytes.begin(), r.bytes.end())));
        return handles.back();
    }
    // The caster as party member 1 (member 2 leads, so no death asks for a
    // new leader).
    void join(uint32_t h) {
        PartyList[0] = 2;
        PartyList[1] = 1;
        PartyMemberHandles[0].character_data = h;
    }
    void put(uint32_t h, uint16_t slot, uint16_t item, uint8_t quantity, uint8_t charges) {
        ItemPacket* p = Game_ToHostAs<ItemPacket>(MEM_ClaimPointer(h) + uint32_t(slot_at(slot)));
        *p = ItemPacket{quantity, charges, 0, 0, item};
        MEM_ReleasePointer(h);
    }
    ItemPacket packet(uint32_t h, uint16_t slot) {
        const std::string b = handle_bytes(h);
        ItemPacket p;
        std::memcpy(&p, b.data() + slot_at(slot), sizeof p);
        return p;
    }
    void request(uint32_t h, uint16_t source, uint16_t member) {
        SpellRequest = SpellRequestRecord{};
        SpellRequest.Class = kClass;
        SpellRequest.Number = kNumber;
        SpellRequest.Source_slot = source;
        SpellRequest.Target_slot = 0xFFFF;
        SpellRequest.Caster_member = member;
        SpellRequest.Caster_handle = h;
        // One square of every kind, empty: the spell's handler reaches its
        // effect with the strength whatever stands there.
        SpellRequest.Target_squares = 1;
        SpellRequest.Target_kind = 4;
    }

    std::vector<uint32_t> handles;
    uint32_t saved_handler_ = 0;
};

// The payment table: an item pays one charge and casts at 50 without points
// or training; an own spell takes the shortfall's life points first, then
// the points, reads the strength, then trains.
TEST_F(SpellCasting, PaymentAndCharges) {
    struct Case {
        const char* what;
        uint16_t source;                     // slot of the item, OWN for spell points
        uint16_t item;                       // in the source slot
        uint8_t quantity, charges;
        uint16_t life, points;
        int16_t stored;
        uint16_t debug, monster;
        uint16_t strength;                   // Pay_for_spell's result
        uint16_t life_after, points_after;
        int16_t stored_after;
        uint8_t quantity_after, charges_after;  // of the source slot; 0, 0 emptied
        uint32_t messages;                   // text 725 shown
        char redraw;                         // 'b' body list, 'p' backpack list, 0 none
    } cases[] = {
        {"item: 50, no points, no training", 12, WAND, 1, 5, 40, 7, 3000, 0, 0, 50, 40, 7, 3000, 1, 4, 0, 0},
        {"item in a body slot", 4, WAND, 1, 5, 40, 7, 3000, 0, 0, 50, 40, 7, 3000, 1, 4, 0, 0},
        {"stackable: one unit, charges kept", 11, SCROLL, 3, 1, 40, 7, 0, 0, 0, 50, 40, 7, 0, 2, 1, 0, 'p'},
        {"stackable: the last unit", 11, SCROLL, 1, 9, 40, 7, 0, 0, 0, 50, 40, 7, 0, 0, 0, 0, 'p'},
        {"stackable at charge byte 0: nothing", 11, SCROLL, 3, 0, 40, 7, 0, 0, 0, 50, 40, 7, 0, 3, 0, 0, 0},
        {"endless charges", 12, USED_UP_WAND, 1, 255, 40, 7, 0, 0, 0, 50, 40, 7, 0, 1, 255, 0, 0},
        {"last charge, no 0x10: stays", 12, WAND, 1, 1, 40, 7, 0, 0, 0, 50, 40, 7, 0, 1, 0, 0, 0},
        {"last charge with 0x10: gone", 12, USED_UP_WAND, 1, 1, 40, 7, 0, 0, 0, 50, 40, 7, 0, 0, 0, 0, 'p'},
        {"last charge with 0x10 in a body slot", 4, USED_UP_WAND, 1, 1, 40, 7, 0, 0, 0, 50, 40, 7, 0, 0, 0, 0, 'b'},
        {"charge byte 0: nothing", 12, USED_UP_WAND, 1, 0, 40, 7, 0, 0, 0, 50, 40, 7, 0, 1, 0, 0, 0},
        {"strength 0 gives 1", OWN, 0, 0, 0, 40, 7, 0, 0, 0, 1, 40, 2, 40, 0, 0, 0, 0},
        {"strength 149 gives 1, read before training", OWN, 0, 0, 0, 40, 7, 149, 0, 0, 1, 40, 2, 189, 0, 0, 0, 0},
        {"strength 150 gives 2", OWN, 0, 0, 0, 40, 7, 150, 0, 0, 2, 40, 2, 190, 0, 0, 0, 0},
        {"strength 10000 gives 100", OWN, 0, 0, 0, 40, 7, 10000, 0, 0, 100, 40, 2, 10000, 0, 0, 0, 0},
        {"a stored 32767 casts at 100", OWN, 0, 0, 0, 40, 7, 32767, 0, 0, 100, 40, 2, 10000, 0, 0, 0, 0},
        {"a stored 10050 casts at 100", OWN, 0, 0, 0, 40, 7, 10050, 0, 0, 100, 40, 2, 10000, 0, 0, 0, 0},
        {"points 3 at cost 5: 4 life points, text 725", OWN, 0, 0, 0, 40, 3, 500, 0, 0, 5, 36, 0, 540, 0, 0, 1, 0},
        {"debug switch: 1 point, strength 100", OWN, 0, 0, 0, 40, 3, 500, 1, 0, 100, 40, 2, 10000, 0, 0, 0, 0},
        {"debug switch at 0 points", OWN, 0, 0, 0, 40, 0, 500, 1, 0, 100, 40, 0, 10000, 0, 0, 0, 0},
        {"a monster pays silently", OWN, 0, 0, 0, 40, 3, 500, 0, 1, 5, 36, 0, 540, 0, 0, 0, 0},
        {"a member who cannot pay: 725, no loss", OWN, 0, 0, 0, 3, 3, 500, 0, 0, 5, 3, 0, 540, 0, 0, 1, 0},
        {"a monster who cannot pay: 0 life points", OWN, 0, 0, 0, 3, 3, 500, 0, 1, 5, 0, 0, 540, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Make_status_area_objects();
        Body_list_handle = uint16_t(Add_object(0, ui_game::make_class(0, UI_HEADER_SIZE, {UI_DRAW}), 0, 0, 0, 9, 9));
        Backpack_list_handle = uint16_t(Add_object(0, ui_game::make_class(0, UI_HEADER_SIZE, {UI_DRAW}), 0, 9, 0, 9, 9));
        ui_game::call_log.clear();
        Inventory_open = 1;
        Recorded_system_messages = {};
        Text_subject = 0;
        const uint32_t h = caster(c.life, c.points, c.stored, c.monster ? CHARACTER_TYPE_MONSTER : CHARACTER_TYPE_PARTY);
        if (!c.monster) join(h);
        if (c.item) put(h, c.source, c.item, c.quantity, c.charges);
        request(h, c.source, c.monster ? 0xFFFF : 1);
        DebugSwitch = c.debug;

        EXPECT_EQ(Pay_for_spell(), c.strength);
        DebugSwitch = 0;
        EXPECT_EQ(Get_life_points(h), c.life_after);
        EXPECT_EQ(Get_spell_points(h), c.points_after);
        EXPECT_EQ(Get_spell_strength(h, kClass, kNumber), c.stored_after);
        EXPECT_EQ(Recorded_system_messages.count, c.messages);
        if (c.messages) {
            EXPECT_EQ(Recorded_system_messages.last, 725);
            EXPECT_EQ(Text_subject, h);
        }
        if (c.item) {
            const ItemPacket p = packet(h, c.source);
            EXPECT_EQ(p.quantity, c.quantity_after);
            EXPECT_EQ(p.charges, c.charges_after);
            EXPECT_EQ(p.item, c.quantity_after ? c.item : 0);
        }
        const auto draws = ui_game::calls_of(UI_DRAW);
        ASSERT_EQ(draws.size(), c.redraw ? 1u : 0u);
        if (c.redraw) {
            EXPECT_EQ(draws[0].handle, c.redraw == 'b' ? Body_list_handle : Backpack_list_handle);
        }
        EXPECT_EQ(claimed_handles(), 0);
        std::memset(PartyList, 0, sizeof PartyList);
        std::memset(PartyMemberHandles, 0, sizeof PartyMemberHandles);
    }
    Inventory_open = 0;
}

// A removal while the inventory is closed draws nothing; an empty slot and
// a slot number outside 1-33 are left alone.
TEST_F(SpellCasting, ChargesOutsideTheInventoryAndOfNoItem) {
    const uint32_t h = caster(40, 7, 0);
    Body_list_handle = uint16_t(Add_object(0, ui_game::make_class(0, UI_HEADER_SIZE, {UI_DRAW}), 0, 0, 0, 9, 9));
    Backpack_list_handle = Body_list_handle;
    ui_game::call_log.clear();
    Inventory_open = 0;
    put(h, 20, SCROLL, 1, 1);
    Use_item_charge(h, 20);
    EXPECT_EQ(packet(h, 20).item, 0);
    const std::string before = handle_bytes(h);
    for (uint16_t slot : {0, 20, 34, 0xFFFF}) Use_item_charge(h, slot);
    EXPECT_EQ(handle_bytes(h), before);
    EXPECT_TRUE(ui_game::calls_of(UI_DRAW).empty());
    expect_clean();
}

// The inventory template performed as an action: Execute_spell pays and
// calls the handler of the record's class and number with the strength;
// a record naming no handler gives 0 without paying.
TEST_F(SpellCasting, ExecuteSpellThroughTheInventoryTemplate) {
    const uint32_t h = caster(40, 7, 1000);
    join(h);
    Start_action_watch(ACTION_CAST_SPELL);
    request(h, OWN, 1);
    EXPECT_EQ(Perform_action(Fill_inventory_cast_template(1, kClass, kNumber)), 1);
    ASSERT_EQ(Action_watch.count, 1u);
    const ActionRecord& a = Action_watch.last;
    EXPECT_EQ(a.actor_kind, 1);
    EXPECT_EQ(a.actor_member, 1);
    EXPECT_EQ(a.action_type, 45);
    EXPECT_EQ(a.value, kClass);
    EXPECT_EQ(a.sub_value, kNumber);
    EXPECT_EQ(a.default_callback, Game_RoutineId(&Execute_spell));
    EXPECT_EQ(a.action_data, 0u);
    EXPECT_EQ(Handler_calls, std::vector<uint16_t>{10});
    EXPECT_EQ(Get_spell_points(h), 2);

    // Records that name no handler: nothing paid, no handler called.
    const std::pair<uint16_t, uint16_t> none[] = {{7, 1}, {0xFFFF, 1}, {4, 1}, {6, 1}, {0, 0},
                                                   {0, 22}, {5, 5},    {0, 2}, {1, 8}, {3, 0xFFFF}};
    for (const auto& [spell_class, spell] : none) {
        SCOPED_TRACE(testing::Message() << spell_class << ":" << spell);
        request(h, OWN, 1);
        SpellRequest.Class = spell_class;
        SpellRequest.Number = spell;
        EXPECT_EQ(Perform_action(Fill_inventory_cast_template(1, spell_class, spell)), 0);
        EXPECT_EQ(Get_spell_points(h), 2);
        EXPECT_EQ(Handler_calls.size(), 1u);
    }
    EXPECT_EQ(Execute_spell(0), 0);
    EXPECT_EQ(Handler_calls.size(), 1u);
    expect_clean();
}

// An Action chain that takes the cast: the spell is not paid and no handler
// runs.
TEST_F(SpellCasting, ACastTakenByAChainIsNotPaid) {
    const uint32_t h = caster(40, 7, 1000);
    join(h);
    put(h, 12, WAND, 1, 3);
    for (uint16_t source : {OWN, uint16_t(12)}) {
        SCOPED_TRACE(source);
        Start_action_watch(ACTION_CAST_SPELL, ActionAnswer::refuse);
        request(h, source, 1);
        EXPECT_EQ(Perform_action(Fill_inventory_cast_template(1, kClass, kNumber)), 0);
        EXPECT_EQ(Action_watch.count, 1u);
        EXPECT_TRUE(Handler_calls.empty());
        EXPECT_EQ(Get_spell_points(h), 7);
        EXPECT_EQ(Get_spell_strength(h, kClass, kNumber), 1000);
        EXPECT_EQ(packet(h, 12).charges, 3);
    }
}

// The combat template carries the side, the member index and the
// participant's address; its default routine is Execute_spell too.
TEST_F(SpellCasting, TheCombatTemplate) {
    const uint32_t t = Fill_combat_cast_template(2, 3, 1, 4, 0x123458);
    EXPECT_EQ(t, Game_ToGame(&Combat_cast_template));
    ActionRecord want = {0, 2, 3, 23, 1, 4, Game_RoutineId(&Execute_spell), 0x123458, 0};
    EXPECT_EQ(std::memcmp(&Combat_cast_template, &want, sizeof want), 0);
    Fill_inventory_cast_template(6, 2, 7);
    want = {0, 1, 6, 45, 2, 7, Game_RoutineId(&Execute_spell), 0, 0};
    EXPECT_EQ(std::memcmp(&Inventory_cast_template, &want, sizeof want), 0);
}

// The starts of a cast: outside combat from the spell list or an item's
// slot, and in combat the request prepared into the participant's
// parameters and performed from there. The list and the target choice
// answer from g_chooser; global set 1 refuses the cast actions, so what is
// performed is seen and nothing is paid.
TEST_F(SpellCasting, TheStartsOfACast) {
    const uint32_t h = caster(40, 7, 1000);
    join(h);
    put(h, 12, WAND, 1, 3);
    struct Case {
        const char* what;
        uint16_t slot;
        uint16_t list_class;   // 0xFFFF: the list is cancelled
        uint16_t targets;      // the target choice's answer
        uint32_t list_calls, target_calls;
        bool performed;
        uint16_t spell_class, spell;
    } cases[] = {
        {"own spell", OWN, 0, 1, 1, 1, true, 0, 4},
        {"list cancelled: no target, no action", OWN, 0xFFFF, 1, 1, 0, false, 0, 0},
        {"target cancelled: no action", OWN, 0, 0, 1, 1, false, 0, 4},
        {"the item's spell, no list", 12, 0, 1, 0, 1, true, kClass, kNumber},
        {"an empty slot holds no spell", 13, 0, 1, 0, 0, false, 0, 0},
        {"a slot outside 1-33", 34, 0, 1, 0, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_chooser = Chooser{0, 0, 0, c.list_class, 4, c.targets, 0, {}};
        Start_action_watch({ACTION_CAST_SPELL, ACTION_COMBAT_CAST}, ActionAnswer::refuse);
        SpellRequest.Destination_square = 77;  // a leftover: every start clears the request
        EXPECT_EQ(Cast_spell_from_inventory(1, c.slot), 0);
        EXPECT_EQ(g_chooser.list_calls, c.list_calls);
        if (c.list_calls) {
            EXPECT_EQ(g_chooser.caster, h);
        }
        EXPECT_EQ(g_chooser.target_calls, c.target_calls);
        if (c.target_calls) {
            const SpellRequestRecord& r = g_chooser.seen;
            EXPECT_EQ(+r.Class, c.spell_class);
            EXPECT_EQ(+r.Number, c.spell);
            EXPECT_EQ(+r.Source_slot, c.slot);
            EXPECT_EQ(+r.Caster_member, 1);
            EXPECT_EQ(+r.Caster_handle, h);
            EXPECT_EQ(+r.Caster_participant, 0u);
            EXPECT_EQ(+r.Destination_square, 0);
        }
        ASSERT_EQ(Action_watch.count, c.performed ? 1u : 0u);
        if (c.performed) {
            const ActionRecord& a = Action_watch.last;
            EXPECT_EQ(a.action_type, ACTION_CAST_SPELL);
            EXPECT_EQ(a.actor_kind, 1);
            EXPECT_EQ(a.actor_member, 1);
            EXPECT_EQ(a.value, c.spell_class);
            EXPECT_EQ(a.sub_value, c.spell);
        }
        EXPECT_EQ(Get_spell_points(h), 7) << "nothing paid";
        EXPECT_EQ(packet(h, 12).charges, 3);
    }
    Stop_action_watch();

    // A cast no chain takes gives Execute_spell's result: the light (0:21,
    // a party spell) runs.
    g_chooser = Chooser{0, 0, 0, 0, 21, 1, 0, {}};
    GameState.light_duration = 0;
    EXPECT_EQ(Cast_spell_from_inventory(1, OWN), 1);
    EXPECT_NE(GameState.light_duration, 0);

    // In combat: the request copied whole into the participant's parameters
    // (its own address in Caster_participant), and at its turn copied back
    // and performed with the combat template.
    CombatParticipant& p = Party_participants[2];
    p = CombatParticipant{};
    p.side = SIDE_PARTY;
    p.member = 3;
    p.character_data = h;
    const uint32_t address = Participant_address(p);
    std::memset(p.parameters, 0xAA, sizeof p.parameters);
    const std::string untouched(reinterpret_cast<const char*>(p.parameters), sizeof p.parameters);
    const auto parameters = [&p] { return std::string(reinterpret_cast<const char*>(p.parameters), sizeof p.parameters); };
    for (const auto& [list_class, targets] : {std::pair<uint16_t, uint16_t>{0xFFFF, 1}, {0, 0}}) {
        g_chooser = Chooser{0, 0, 0, list_class, 4, targets, 0x40, {}};
        EXPECT_EQ(Choose_combat_spell(address, OWN), 0);
        EXPECT_EQ(parameters(), untouched) << "a cancelled choice keeps the old parameters";
    }
    g_chooser = Chooser{0, 0, 0, 0, 4, 1, 0x40, {}};
    ASSERT_EQ(Choose_combat_spell(address, OWN), 1);
    SpellRequestRecord want{};
    want.Class = 0;
    want.Number = 4;
    want.Source_slot = OWN;
    want.Target_slot = 0xFFFF;
    want.Caster_member = 3;
    want.Caster_handle = h;
    want.Caster_participant = address;
    want.Target_squares = 0x40;
    want.Target_kind = 3;
    EXPECT_EQ(parameters(), std::string(reinterpret_cast<const char*>(&want), sizeof want));
    ASSERT_EQ(Choose_combat_spell(address, 12), 1);
    SpellRequestRecord stored;
    std::memcpy(&stored, p.parameters, sizeof stored);
    EXPECT_EQ(+stored.Class, kClass);
    EXPECT_EQ(+stored.Number, kNumber);
    EXPECT_EQ(+stored.Source_slot, 12);
    EXPECT_EQ(Choose_combat_spell(address, 13), 0) << "an empty slot";

    SpellRequest = SpellRequestRecord{};
    Start_action_watch(ACTION_COMBAT_CAST, ActionAnswer::refuse);
    Cast_combat_spell(address);
    EXPECT_EQ(std::memcmp(&SpellRequest, p.parameters, sizeof SpellRequest), 0);
    ASSERT_EQ(Action_watch.count, 1u);
    const ActionRecord& a = Action_watch.last;
    EXPECT_EQ(a.actor_kind, SIDE_PARTY);
    EXPECT_EQ(a.actor_member, 3);
    EXPECT_EQ(a.value, kClass);
    EXPECT_EQ(a.sub_value, kNumber);
    EXPECT_EQ(a.action_data, address);
    EXPECT_EQ(a.default_callback, Game_RoutineId(&Execute_spell));
    EXPECT_EQ(packet(h, 12).charges, 3) << "taken by the chain: nothing paid";
    Stop_action_watch();
    p = CombatParticipant{};
}

}  // namespace
