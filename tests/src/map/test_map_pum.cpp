// The map pop-up menu: which entries each target and situation shows,
// hides or disables (with their texts), and what the entry functions call,
// against recording stand-ins of the events, dialogue and rest.
#include <gtest/gtest.h>

#include <functional>

#include "platform/routines.h"
#include "support/action_chains.h"
#include "src/event_triggers.h"
#include "support/event_trace.h"
#include "src/invitems_menu.h"
#include "src/game.h"
#include "src/gametext.h"
#include "src/memory_setup.h"
#include "src/map/map_fixture.h"
#include "src/map/map_pum.h"
#include "src/ui/text_window.h"
#include "zk/text.h"
#include "src/map/automap_window.h"
#include "src/map/game_clock.h"
#include "src/map/npc_sight.h"
#include "src/map/npc_slots.h"
#include "src/map/2d_move.h"
#include "src/map/2d_path.h"
#include "src/examitem.h"
#include "src/map/map3d.h"
#include "src/map/map3d_move.h"
#include "src/statarea.h"
#include "tests/support/status_area_doubles.h"
#include "src/invento.h"
#include "src/party.h"
#include "src/party_fixture.h"
#include "src/dialogue_state.h"
#include "support/dialogue_setup.h"

namespace {

// States are listed as one number: 0, 1, or otherwise the number of the system text that explains
// why an entry is disabled.
constexpr uint16_t SHOWN = 0, HIDDEN = 1;
// The bit positions are the trigger numbers that the entry functions pass on: 1 examine, 2 touch,
// 3 speak, 4 use and 12 take.
constexpr uint16_t kExamine = 1u << 1, kTouch = 1u << 2, kSpeak = 1u << 3, kUse = 1u << 4, kTake = 1u << 12;
constexpr uint16_t kAllFive = kExamine | kTouch | kSpeak | kUse | kTake;
// Menu titles are compared by address, so the tests need two distinct strings whose wording does
// not matter.
const char kTitle[] = "title", kPersonTitle[] = "person";

// Copied with memcpy because some NPC fields lie at odd offsets, such as 0x11 and 0x13, where a
// direct 16-bit access would be misaligned.
void put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
void put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Scripted pickers: the word and item slot the player would choose.
uint16_t picked_word, picked_slot, asked_member;
uint32_t asked_title;
// Answers at once in place of the item window and keeps the member and title it was asked with for
// later checks. 0xFFFF in picked_slot means that the player chose nothing.
uint16_t scripted_item(uint16_t member, uint32_t title, uint32_t) {
    asked_member = member;
    asked_title = title;
    return picked_slot;
}
uint16_t scripted_word() { return picked_word; }

// Fixture with the party on (2, 1) and the menu opened on (3, 1). It replaces the pickers and two
// system texts, and offers helpers for the character, the NPC and the square's events. The helpers
// are public because the case table calls them from lambdas.
class MapPopup : public map_test::MapDir {
protected:
    void SetUp() override {
        MapDir::SetUp();
        // The system text table outlives the test, so the two entries are kept here and put back
        // in TearDown.
        saved_title_ = SystemTextTable[14];
        saved_person_ = SystemTextTable[513];
        SystemTextTable[14] = Game_ToGame(kTitle);
        SystemTextTable[513] = Game_ToGame(kPersonTitle);
        // A 3 x 1 2D map: square 1 with a class-blocking underlay, 2 and 3 without.
        install(map_test::map_data(3, 1, {map_test::square_2d(0, 2), map_test::square_2d(0, 3), map_test::square_2d(0, 3)}),
                map_test::icon_data({{0x800}, {0}}));
        MapInfo.environment = 0;
        GameState.map = 4;
        GameState.x = 2;
        GameState.y = 1;
        PartyList[0] = 1;
        PartyList[1] = 9;
        // Strength 50 with no food and free slots, so a take fails on neither weight nor space
        // unless a case changes it.
        character(50, 0, false);
        // The fourth value is the NPC slot, with 0xFFFF for none; the last two are the answered
        // modes and the distance, which the 3D cases fill in.
        MapPopupTarget = MapPopupTargetRecord{1, 3, 1, 0xFFFF, 0, 0};
        saved_pickers_ = Map_popup_pickers;
        Map_popup_pickers = MapPopupPickers{&scripted_item, &scripted_word};
        // By default the player cancels both pickers.
        picked_word = picked_slot = 0xFFFF;
        Monster_alert_flag = Resting_flag = 0;
        Recorded_system_messages = RecordedSystemMessages{};
        // High enough to allow resting; the case with 2 hours shows the refusal.
        GameState.hours_without_rest = 5;
    }
    void TearDown() override {
        Map_popup_pickers = saved_pickers_;
        SystemTextTable[14] = saved_title_;
        SystemTextTable[513] = saved_person_;
        if (ActiveMemberHandle) MEM_FreeMemory(ActiveMemberHandle);
        // The handle must be zeroed after the free, because character() frees any handle that is
        // not 0 and SetUp calls it again.
        ActiveMemberHandle = 0;
        PartyList[0] = PartyList[1] = 0;
        MapDir::TearDown();
    }

public:
    // The active member's character data: strength, food rations (250 g a
    // ration against 1000 g a strength point), a full backpack, languages.
    void character(uint16_t strength, uint16_t food, bool full_backpack, uint8_t languages = 1) {
        // A test may call this repeatedly; the old record is freed first, so just one is held at a
        // time.
        if (ActiveMemberHandle) MEM_FreeMemory(ActiveMemberHandle);
        party_test::Record r = party_test::character_record();
        r.u16(42, strength).u16(26, food).u8(8, languages);
        // Slots 10 to 33 are the backpack. One item in each of the 24 leaves no room for a take.
        for (size_t s = 10; s <= 33 && full_backpack; s++) party_test::put_packet(r, party_test::slot_at(s), 1, 1);
        // Written after the fill, so slot 12 holds item 0x1234 whether the backpack is full or
        // not. The use-item test depends on it.
        party_test::put_packet(r, party_test::slot_at(12), 1, 0x1234);
        ActiveMemberHandle = MEM_AllocDefault(940);
        // The host pointer is used only between claim and release, which keeps the count of
        // claimed handles at 0 for the tests that check it.
        std::memcpy(Game_ToHost(MEM_ClaimPointer(ActiveMemberHandle)), r.bytes.data(), 940);
        MEM_ReleasePointer(ActiveMemberHandle);
    }
    // An NPC in slot s on the target square.
    uint8_t* npc(uint16_t s, uint8_t kind, uint16_t chain, uint16_t mask, uint16_t character = 1) {
        // The position is taken from MapPopupTarget, so the target must be set before the NPC is
        // placed. The slot is returned so that a test can change further fields. A chain of 0xFFFF
        // means none.
        uint8_t* p = NPC_slots[s];
        put16(p, character);
        p[4] = kind;
        put16(p + 0x11, mask);
        put16(p + 0x13, chain);
        put16(p + 0x17, 1);
        put16(p + 0x2A, MapPopupTarget.x);
        put16(p + 0x2C, MapPopupTarget.y);
        // Its figure covers the square (2D maps find NPCs by their figures).
        put32(p + 0x32, uint32_t(MapPopupTarget.x * 16 - 16));
        // For the square (3, 1), x becomes 32, its left pixel column, and y becomes 15, its bottom
        // row. With a size of 16 x 16 the figure fills the square.
        put32(p + 0x36, uint32_t(MapPopupTarget.y * 16 - 1));
        put16(p + 0x5A, 16);
        put16(p + 0x5C, 16);
        return p;
    }
    // Gives square (3, 1) one event entry answering `mask`, with an active
    // chain, behind the map's squares.
    void square_modes(uint16_t mask) {
        // Rebuilds the whole map block in a string, since the event rows, blocks and chain table
        // have to follow the squares in one piece of data.
        const uint32_t old = MapInfo.data_handle;
        const uint32_t size = MEM_GetBlockSize(old);
        std::string b(Game_ToHostAs<const char>(MEM_ClaimPointer(old)), size);
        MEM_ReleasePointer(old);
        // Each offset is the length of the data at the moment its part begins, so it must be read
        // before anything of that part is added.
        const uint32_t rows = uint32_t(b.size());
        // Words are stored low byte first: 0x1234 becomes 34 12.
        auto add16 = [&](uint16_t v) { b += char(v & 0xFF); b += char(v >> 8); };
        add16(0);  // row 0
        add16(1);  // row 1: (3, mask, block 0)
        add16(3);
        add16(mask);
        add16(0);
        add16(1);  // one Text block ending the chain
        const uint32_t blocks = uint32_t(b.size());
        b += std::string("\x04\0\0\0\0\0\0\0\0\0\xFF\xFF", 12);
        const uint32_t chains = uint32_t(b.size());
        // Chain 0 starts at block 0 and the other 249 are marked unused, which makes 250 words in
        // all.
        add16(0);
        for (int c = 1; c < 250; c++) add16(0xFFFF);
        // MapInfo is pointed at the new block together with its offsets; the old offsets would not
        // fit the longer data.
        MapInfo.data_handle = handle_with(b);
        loaded_.push_back(MapInfo.data_handle);
        MapInfo.event_rows_offset = rows;
        MapInfo.event_block_count = 1;
        MapInfo.event_blocks_offset = blocks;
        MapInfo.chain_table_offset = chains;
    }
    // Opens the menu as Do_popup_menu does: per-opening bits cleared, then
    // the prepare routine.
    PopupMenu* prepare() {
        // The entries are one shared table that keeps its flags between openings. Without the
        // clearing, an entry hidden in one case would still be hidden in the next.
        const uint32_t menu = Map_popup_menu();
        for (PopupMenuEntry& e : Map_popup_entries)
            if (!(e.flags & POPUP_SEPARATOR)) {
                e.flags &= uint16_t(~(POPUP_HIDDEN | POPUP_DISABLED));
                e.disabled_text = 0;
            }
        Prepare_map_popup_menu(menu);
        return Game_ToHostAs<PopupMenu>(menu);
    }
    // Entry states: SHOWN, HIDDEN, or the disabled text.
    std::vector<uint16_t> states() {
        // Hidden is tested before disabled, so an entry with both bits counts as hidden. The
        // separator is reported as shown, which is why each expected list has a 0 at index 5.
        std::vector<uint16_t> out;
        for (const PopupMenuEntry& e : Map_popup_entries) {
            if (e.flags & POPUP_SEPARATOR) out.push_back(SHOWN);
            else if (e.flags & POPUP_HIDDEN) out.push_back(HIDDEN);
            else if (e.flags & POPUP_DISABLED) out.push_back(e.disabled_text);
            else out.push_back(SHOWN);
        }
        return out;
    }
    uint32_t saved_title_ = 0, saved_person_ = 0;
    MapPopupPickers saved_pickers_{};
};

TEST_F(MapPopup, MenuRecordHoldsElevenEntriesInOrder) {
    const PopupMenu* m = Game_ToHostAs<PopupMenu>(Map_popup_menu());
    EXPECT_EQ(uint16_t(m->count), 11);
    EXPECT_EQ(uint32_t(m->prepare), Game_RoutineId(&Prepare_map_popup_menu));
    // The order is a contract: the test cases and states() address the entries by index, not by
    // label.
    const uint16_t labels[] = {6, 7, 8, 9, 74, 0, 11, 130, 12, 723, 696};
    for (int i = 0; i < 11; i++) {
        EXPECT_EQ(uint16_t(Map_popup_entries[i].label), labels[i]) << i;
        EXPECT_EQ(uint16_t(Map_popup_entries[i].flags), i == 5 ? POPUP_SEPARATOR : POPUP_CLOSES) << i;
    }
    // Entry 8 is the rest entry, and its routine is stored as an id, not as a host pointer.
    EXPECT_EQ(uint32_t(Map_popup_entries[8].function), Game_RoutineId(&Ask_to_rest));
}

// One situation for the menu: setup changes a fresh fixture, then the states and the title are
// compared.
struct Case {
    const char* what;
    std::function<void(MapPopup*)> setup;
    // In order: talk, examine, touch, use, take, separator, transport, automap, rest and wait,
    // then a last entry that is shown throughout.
    std::vector<uint16_t> expected;  // entries 0-10
    const char* title;
};

TEST_F(MapPopup, PrepareShowsHidesAndDisablesByTargetAndSituation) {
    using std::vector;
    const Case cases[] = {
        // ---- 2D maps (environment 0: wait shown, rest hidden) ----
        {"2D monster without a chain: the square's modes", [](MapPopup* t) {
             // The monster's own mask allows all five actions, but without a chain it gives way to
             // the square, which answers just examine and touch.
             t->npc(3, 2, 0xFFFF, kAllFive);
             t->square_modes(kExamine | kTouch);
         }, {1, 0, 0, 1, 1, 0, 1, 1, 1, 0, 0}, kTitle},
        {"2D person without a chain: talk only", [](MapPopup* t) {
             // The square answers all five actions, yet a person comes before it, so talk alone
             // remains and the title changes to the person's.
             t->npc(3, 1, 0xFFFF, 0);
             t->square_modes(kAllFive);
         }, {0, 1, 1, 1, 1, 0, 1, 1, 1, 0, 0}, kPersonTitle},
        {"2D NPC with a chain: its mask", [](MapPopup* t) { t->npc(3, 2, 7, kExamine | kTake); },
         {1, 0, 1, 1, 0, 0, 1, 1, 1, 0, 0}, kPersonTitle},
        {"2D talk by character 5", [](MapPopup* t) {
             // The square does answer Speak, so the entry is not hidden but disabled with text
             // 735.
             PartyList[1] = 5;
             t->square_modes(kSpeak);
         }, {735, 1, 1, 1, 1, 0, 1, 1, 1, 0, 0}, kTitle},
        {"2D take overloaded", [](MapPopup* t) {
             // Strength 1 carries 1000 g, and 4 rations of 250 g already use that up, so taking is
             // disabled with text 489.
             t->character(1, 4, false);
             t->square_modes(kTake);
         }, {1, 1, 1, 1, 489, 0, 1, 1, 1, 0, 0}, kTitle},
        {"2D take with a full backpack", [](MapPopup* t) {
             // Strength 50 carries 50000 g, so weight is no obstacle and the full backpack gives
             // its own text, 490.
             t->character(50, 0, true);
             t->square_modes(kTake);
         }, {1, 1, 1, 1, 490, 0, 1, 1, 1, 0, 0}, kTitle},
        {"2D transport record on the party's square", [](MapPopup*) {
             // The record matches the party's place (2, 1) and the current map 4, so entry 6
             // appears without any travel mode.
             GameState.transports[3] = TransportRecord{2, 2, 1, 0, 4};
         }, {1, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0}, kTitle},
        {"2D transport record of another map", [](MapPopup*) {
             // Same place, but the last value names map 5 while the party is on map 4, so the
             // entry stays hidden.
             GameState.transports[0] = TransportRecord{2, 2, 1, 0, 5};
         }, {1, 1, 1, 1, 1, 0, 1, 1, 1, 0, 0}, kTitle},
        {"2D movement class, free square", [](MapPopup*) { GameState.travel_mode = 2; },
         {1, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0}, kTitle},
        {"2D movement class, class-blocking square", [](MapPopup*) {
             // Travel mode 2 alone would show entry 6. Square (1, 1) carries flag 0x800 in its
             // underlay, which hides it again.
             GameState.travel_mode = 2;
             GameState.x = 1;
         }, {1, 1, 1, 1, 1, 0, 1, 1, 1, 0, 0}, kTitle},
        {"wait disabled by the monster alert", [](MapPopup*) { Monster_alert_flag = 1; },
         {1, 1, 1, 1, 1, 0, 1, 1, 1, 601, 0}, kTitle},
        {"rest in environment 1", [](MapPopup*) { MapInfo.environment = 1; },
         {1, 1, 1, 1, 1, 0, 1, 1, 0, 1, 0}, kTitle},
        {"rest after 2 hours", [](MapPopup*) {
             MapInfo.environment = 2;
             GameState.hours_without_rest = 2;
         }, {1, 1, 1, 1, 1, 0, 1, 1, 603, 1, 0}, kTitle},
        {"rest alert before hours", [](MapPopup*) {
             // Both reasons to refuse a rest apply here; the alert text 601 must win over 603 for
             // the hours.
             MapInfo.environment = 1;
             GameState.hours_without_rest = 0;
             Monster_alert_flag = 1;
         }, {1, 1, 1, 1, 1, 0, 1, 1, 601, 1, 0}, kTitle},
        {"no rest without fatigue", [](MapPopup*) {
             // Without fatigue the rest entry is hidden altogether, not disabled with a text.
             MapInfo.environment = 1;
             MapInfo.no_fatigue = 1;
         }, {1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0}, kTitle},
        {"neither in environment 3", [](MapPopup*) { MapInfo.environment = 3; },
         {1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0}, kTitle},
        // ---- 3D maps ----
        {"3D at 3000: examine only", [](MapPopup*) {
             // In 3D the modes come from the target record, not from event rows. At 3000 talk and
             // examine are in reach, while touch, use and take show text 536.
             MapInfo.is_3d = 1;
             MapPopupTarget = MapPopupTargetRecord{4, 3, 1, 0xFFFF, kAllFive, 3000};
         }, {0, 0, 536, 536, 536, 0, 1, 0, 1, 0, 0}, kTitle},
        {"3D at 4097: examine too far", [](MapPopup*) {
             // At 4097 examine is out of reach as well and talk alone stays open. The slot number
             // 7 brings the person's title.
             MapInfo.is_3d = 1;
             MapPopupTarget = MapPopupTargetRecord{2, 3, 1, 7, kAllFive, 4097};
         }, {0, 536, 536, 536, 536, 0, 1, 0, 1, 0, 0}, kPersonTitle},
        {"3D at 4097 with the debug switch", [](MapPopup*) {
             // The distance is again 4097, but the debug switch lifts the reach limits for all the
             // actions.
             MapInfo.is_3d = 1;
             DebugSwitch = 1;
             MapPopupTarget = MapPopupTargetRecord{1, 3, 1, 0xFFFF, kAllFive, 4097};
         }, {0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0}, kTitle},
        {"3D sight blocked before the weight", [](MapPopup* t) {
             // The character is overloaded and has a full backpack too, so text 537 shows that the
             // sight check comes before both.
             MapInfo.is_3d = 1;
             t->character(1, 4, true);
             MapPopupTarget = MapPopupTargetRecord{5, 3, 1, 0xFFFF, kTouch | kTake, 1000};
         }, {1, 1, 537, 1, 537, 0, 1, 0, 1, 0, 0}, kTitle},
        {"3D in reach, overloaded", [](MapPopup* t) {
             // At 1000 neither distance nor sight stands in the way, so the weight check gets its
             // turn and gives 489.
             MapInfo.is_3d = 1;
             t->character(1, 4, false);
             MapPopupTarget = MapPopupTargetRecord{1, 3, 1, 0xFFFF, kTake, 1000};
         }, {1, 1, 1, 1, 489, 0, 1, 0, 1, 0, 0}, kTitle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cases change game state, map data and the target, so each gets a new fixture before its
        // setup runs. The framework's own TearDown closes the last one.
        TearDown();
        SetUp();
        c.setup(this);
        const PopupMenu* m = prepare();
        EXPECT_EQ(states(), c.expected);
        // Compared as an address: the menu must point at the very string that SetUp put in the
        // text table.
        EXPECT_EQ(uint32_t(m->title), Game_ToGame(c.title));
    }
}

TEST_F(MapPopup, PrepareForgetsAMonsterWithoutAChainAndKeepsAPerson) {
    // The target starts with no NPC slot. In 2D the prepare routine finds the figure on the square
    // itself, and here it drops it again because the monster has no chain.
    npc(3, 2, 0xFFFF, 0);
    prepare();
    EXPECT_EQ(uint16_t(MapPopupTarget.npc_slot), 0xFFFF);
    // The same slot is rewritten as a person, whose number must stay in the target because the
    // talk entry needs it later.
    npc(3, 1, 0xFFFF, 0);
    prepare();
    EXPECT_EQ(uint16_t(MapPopupTarget.npc_slot), 3);
}

TEST_F(MapPopup, TalkPicksAWordRunsAChainOrOpensAConversation) {
    // Nothing there: a word from the dictionary, or nothing when none.
    Talk_to_popup_target(0, 0);
    // picked_word is still 0xFFFF, a cancelled dictionary, so no event may be triggered.
    EXPECT_EQ(Trigger_trace.map_count, 0u);
    picked_word = 7;
    Talk_to_popup_target(0, 0);
    ASSERT_EQ(Trigger_trace.map_count, 1u);
    // Trigger_call takes 0 for map events and 1 for NPC events, then the index of the call. For a
    // map event d is the trigger number, here 3 for speak, and the chosen word is passed as the
    // value.
    EXPECT_EQ(Trigger_call(0, 0).d, 3);
    EXPECT_EQ(Trigger_trace.last_map_value, 7);

    // A chain: the NPC's Speak event.
    MapPopupTarget.npc_slot = 3;
    // With a chain the conversation is bypassed: the event goes to the NPC's slot and the
    // dictionary is not asked, though picked_word still holds 7.
    npc(3, 1, 12, kSpeak);
    Talk_to_popup_target(0, 0);
    ASSERT_EQ(Trigger_trace.npc_count, 1u);
    EXPECT_EQ(Trigger_call(1, 0).a, 3);
    EXPECT_EQ(Trigger_call(1, 0).b, 3) << "Speak";

    // A person who lies down (pose 7) on a 2D map.
    uint8_t* p = npc(3, 1, 0xFFFF, 0);
    put16(p + 0x7E, 7);
    // Turning the party would show up as a change in the trail, so the head is kept for
    // comparison.
    const uint16_t head_before = trail_head;
    Talk_to_popup_target(0, 0);
    EXPECT_EQ(Recorded_system_messages.last, 539);
    EXPECT_EQ(trail_head, head_before) << "not turned to";

    // Character data: a common language, none, none with the debug switch.
    put16(p + 0x7E, 0);
    party_test::Record person = party_test::character_record(1);
    // Languages are bits. The person has 2 and the party's character gets 3 = 1 | 2, so they share
    // one; later the character has 1, and 1 & 2 = 0.
    person.u8(8, 2);
    put_library("XLDLIBS/CURRENT/NPCCHAR0.XLD", {person.bytes});
    // The character library must be written and mounted before the talk, which reads the person's
    // record from it.
    mount();
    character(50, 0, false, 3);
    // A full module stack refuses the conversation: only its partner is stored.
    const uint16_t depth = Module_depth;
    Fill_module_stack();
    // An impossible number as a marker: if it is still there afterwards, the talk stopped before a
    // partner was stored.
    Dialogue.partner_number = 0xFFFF;
    Talk_to_popup_target(0, 0);
    EXPECT_EQ(Dialogue.partner_type, 1) << "an NPC " << ::testing::PrintToString(data_test::error_lines())
                                        << Recorded_system_messages.last;
    EXPECT_EQ(Dialogue.partner_number, 1) << "its character number";
    EXPECT_EQ(Dialogue.partner_npc_slot, 3) << "its slot";
    character(50, 0, false, 1);
    Dialogue.partner_number = 0xFFFF;
    Talk_to_popup_target(0, 0);
    EXPECT_EQ(Recorded_system_messages.last, 540);
    EXPECT_EQ(Dialogue.partner_number, 0xFFFF) << "no common language";
    // The languages still do not match, but the debug switch passes over that check and the
    // partner is stored.
    DebugSwitch = 1;
    Talk_to_popup_target(0, 0);
    EXPECT_EQ(Dialogue.partner_number, 1);
    while (Module_depth > depth) Pop_module();
    // Holds after all the outcomes above, refusals included, so each path has to release the
    // records it claimed.
    EXPECT_EQ(claimed_handles(), 0);
    EXPECT_EQ(MEM_CheckMemory(), 1);
}

// A person whose slot shows a map text (flag bit 5) is shown in the message
// window's ink 2, also after the inventory screens left it at 1.
TEST_F(MapPopup, TalkShowsTheMapTextOfAPersonInInk2) {
    MapPopupTarget.npc_slot = 3;
    uint8_t* p = npc(3, 1, 0xFFFF, 0);  // character 1: map text 1
    p[0x19] |= 0x20;
    // Low byte first, the words are 2 texts of 3 and 3 bytes, followed by "Yo" and "Hi" with their
    // closing zeros. Counting from 0, character 1 gets "Hi".
    static const char kTexts[] = "\x02\x00\x03\x00\x03\x00Yo\0Hi";
    // sizeof counts the final zero of the literal, which belongs to the 3 bytes of the second
    // text.
    MapInfo.text_handle = handle_with(std::string(kTexts, sizeof kTexts));
    // Static because the hook is a plain function pointer, so its lambda cannot capture locals.
    static std::string shown;
    static uint16_t ink;
    shown.clear();
    void (*const saved_hook)(uint32_t) = Show_text_window_hook;
    Show_text_window_hook = [](uint32_t text) {
        shown = text ? Game_ToHostAs<const char>(text) : "";
        // The ink is read at the moment the text is shown, since a later change would hide what
        // the window was drawn with.
        ink = TEXT_DefaultStyle.ink;
    };
    // Starts at the ink the inventory screens leave behind, so the 2 checked below must be set by
    // the talk itself.
    TEXT_SetDefaultInk(1);
    Dialogue.partner_number = 0xFFFF;
    Talk_to_popup_target(0, 0);
    // Put back before the checks, so the hook does not outlive the test whatever they find.
    Show_text_window_hook = saved_hook;
    EXPECT_EQ(shown, "Hi");
    EXPECT_EQ(ink, 2);
    EXPECT_EQ(Dialogue.partner_number, 0xFFFF) << "no conversation";
    MEM_FreeMemory(MapInfo.text_handle);
    MapInfo.text_handle = 0;
    TEXT_SetDefaultInk(2);
}

TEST_F(MapPopup, TalkWithoutCharacterDataIsAFatalFileError) {
    MapPopupTarget.npc_slot = 3;
    // Character 2 has no data here, because this test puts no character library in place.
    npc(3, 0, 0xFFFF, 0, 2);
    Exit_reason = Quit_flag = 0;
    Dialogue.partner_number = 0xFFFF;
    Talk_to_popup_target(0, 0);
    EXPECT_EQ(Exit_reason, 1) << "both quit flags set";
    EXPECT_EQ(Quit_flag, 1);
    const std::vector<std::string> lines = data_test::error_lines();
    bool found = false;
    // The line number 591 and the source name must stand in one log line, so an unrelated error
    // does not satisfy the check.
    for (const std::string& l : lines) found |= l.find("591") != std::string::npos && l.find("map_pum") != std::string::npos;
    EXPECT_TRUE(found) << ::testing::PrintToString(lines);
    EXPECT_EQ(Dialogue.partner_number, 0xFFFF) << "no conversation";
    // The fatal error asks the program to quit; the flags are cleared so that the request does not
    // reach later tests.
    Exit_reason = Quit_flag = 0;
}

TEST_F(MapPopup, UseItemActionsAndTheLowerEntries) {
    Use_item_on_popup_target(0, 0);
    EXPECT_EQ(Trigger_trace.map_count, 0u) << "no item chosen";
    // Slot 12 is the one that character() fills with item 0x1234.
    picked_slot = 12;
    const uint32_t saved_prompt = SystemTextTable[430];
    SystemTextTable[430] = Game_ToGame(kTitle);
    Use_item_on_popup_target(0, 0);
    // The text entry is restored right after the call, before any check can end the test early.
    SystemTextTable[430] = saved_prompt;
    EXPECT_EQ(asked_member, 1) << "the active member";
    EXPECT_EQ(asked_title, Game_ToGame(kTitle)) << "system text 430";
    ASSERT_EQ(Trigger_trace.map_count, 1u);
    EXPECT_EQ(Trigger_call(0, 0).d, 4);
    EXPECT_EQ(Trigger_trace.last_map_value, 0x1234) << "the item of backpack slot 12";
    // The holder and slot are remembered besides the item number, so it is known which copy of the
    // item was used.
    EXPECT_EQ(Used_item_holder, ActiveMemberHandle);
    EXPECT_EQ(Used_item_slot, 12);

    MapPopupTarget.npc_slot = 5;
    // The NPC has a chain, so the touch goes to slot 5 as an NPC event and the count of map events
    // stays as it was.
    npc(5, 2, 30, kTouch);
    Touch_popup_target(0, 0);
    ASSERT_EQ(Trigger_trace.npc_count, 1u);
    const TriggerTraceCall touch = Trigger_call(1, 0);
    EXPECT_EQ(touch.a, 5);
    EXPECT_EQ(touch.b, 2);
    // With no NPC in the target the same kind of action becomes a map event. The calls are
    // numbered on from the use above: take is call 1 and examine call 2.
    MapPopupTarget.npc_slot = 0xFFFF;
    Take_popup_target(0, 0);
    EXPECT_EQ(Trigger_call(0, 1).d, 12);
    Examine_popup_target(0, 0);
    EXPECT_EQ(Trigger_call(0, 2).d, 1);

    // The automap entry performs the automap action in a 3D map (a chain
    // takes it here, so nothing opens).
    MapInfo.is_3d = 1;
    // The watch answers the action with a refusal, so it is counted and its type recorded without
    // a window opening.
    Start_action_watch(AUTOMAP_ACTION, ActionAnswer::refuse);
    Show_automap_from_popup(0, 0);
    EXPECT_EQ(Action_watch.count, 1u);
    EXPECT_EQ(Action_watch.last.action_type, AUTOMAP_ACTION);
    Stop_action_watch();
    MapInfo.is_3d = 0;
    Choose_transport_entry(0, 0);
}

}  // namespace
