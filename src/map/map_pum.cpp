// The map pop-up menu: its record, the prepare routine and the entry
// functions.
#include "src/map/map_pum.h"

#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/data_loaders.h"
#include "src/dictionary_window.h"
#include "src/debug.h"
#include "zk/text.h"
#include "src/event_triggers.h"
#include "src/map/automap_travel.h"
#include "src/invitems_menu.h"
#include "src/game_errors.h"
#include "src/game.h"
#include "src/game_state.h"
#include "src/invento.h"
#include "src/mainmenu.h"
#include "src/map/map.h"
#include "src/map/map_palette.h"
#include "src/map/map_squares.h"
#include "src/event_triggers.h"
#include "src/map/automap_window.h"
#include "src/map/game_clock.h"
#include "src/map/npc_sight.h"
#include "src/map/npc_slots.h"
#include "src/party.h"
#include "src/party_logic.h"
#include "src/prtlogic.h"
#include "src/ui/boolreq.h"
#include "src/ui/inputnr.h"
#include "src/ui/itemsel.h"
#include "src/ui/text_window.h"
#include "zk/mem.h"
#include "src/dialogue_state.h"
#include "src/dialogue/dialogue.h"
#include "src/statarea.h"
#include "src/resting.h"

// Builds the map's pop-up menu and carries out the chosen entry. Map_popup_menu hands out one
// static record, whose prepare routine hides or disables entries for the current MapPopupTarget;
// the entry functions then act on the same global target. On a 2D map the prepare step itself
// fills in the target's NPC slot, so it has to run before an entry function. On a 3D map the slot,
// mode mask, distance and reach state must already be set when the menu opens. Most choices end in
// an event chain of the NPC or the square, in a dialogue, or in passing time followed by a light
// update.
MapPopupTargetRecord MapPopupTarget{0, 0, 0, 0xFFFF, 0, 0};
PopupMenuEntry Map_popup_entries[MAP_POPUP_ENTRY_COUNT];
MapPopupPickers Map_popup_pickers = {&Select_member_item, &Open_dictionary_window};

namespace {

constexpr uint16_t kNone = 0xFFFF;
constexpr uint16_t kModeExamine = 1, kModeTouch = 2, kModeSpeak = 3, kModeUseItem = 4, kModeTake = 12;
constexpr uint32_t kClassBlockingBits = 0x7F800;
constexpr uint16_t kFileTypePartyCharacters = 17, kFileTypeNpcCharacters = 35;
constexpr uint32_t kBodyPackets = 742, kBackpackPackets = 796, kPacketSize = 6;

PopupMenu menu_record;

// This helper and disable only add flags, and the prepare step never clears any, so the entries
// handed to it must not still carry flags from an earlier opening.
void hide(PopupMenuEntry* e, uint16_t i) { e[i].flags |= POPUP_HIDDEN; }
void disable(PopupMenuEntry* e, uint16_t i, uint16_t text) {
    e[i].flags |= POPUP_DISABLED;
    e[i].disabled_text = text;
}

uint16_t active_member() { return GameState.party_list[0]; }
// Element 0 of party_list is the active member's position and elements 1 to PARTY_SLOTS hold
// character numbers, so the position is checked before it serves as an index; a position out of
// range gives 0.
uint16_t active_character_number() {
    const uint16_t m = active_member();
    return m >= 1 && m <= PARTY_SLOTS ? GameState.party_list[m] : 0;
}

// Talk refused for character 5 (the member who cannot speak to others).
void talk_rule(PopupMenuEntry* e, uint16_t mask) {
    if (!(mask & (1u << kModeSpeak))) {
        hide(e, MAP_POPUP_TALK);
        return;
    }
    if (Party_member_present(active_member()) && active_character_number() == 5) disable(e, MAP_POPUP_TALK, 735);
}

// The weight and backpack refusals of Take.
void take_load_rule(PopupMenuEntry* e) {
    // Weight is tested first, so an overloaded member with a full backpack gets text 489 and not
    // 490.
    if (Character_is_overloaded(ActiveMemberHandle)) disable(e, MAP_POPUP_TAKE, 489);
    else if (Backpack_is_full(ActiveMemberHandle)) disable(e, MAP_POPUP_TAKE, 490);
}

void prepare_3d(PopupMenu* m, PopupMenuEntry* e) {
    const MapPopupTargetRecord& t = MapPopupTarget;
    if (t.npc_slot != kNone) m->title = System_text_address(513);
    const uint16_t mask = t.trigger_modes;
    // DebugSwitch lifts the distance limits. Otherwise examining works up to 4096 units and the
    // other actions up to 2048, both inclusive; with squares 512 units wide that is eight and four
    // squares.
    const bool limits = !DebugSwitch;
    talk_rule(e, mask);
    if (!(mask & (1u << kModeExamine))) hide(e, MAP_POPUP_EXAMINE);
    else if (t.distance > 4096 && limits) disable(e, MAP_POPUP_EXAMINE, 536);
    // Distance is tested before the reach state, so a target that is both too far and blocked
    // reports 536, not 537.
    const uint16_t near_entries[2][2] = {{MAP_POPUP_TOUCH, kModeTouch}, {MAP_POPUP_USE_ITEM, kModeUseItem}};
    for (const auto& [entry, mode] : near_entries) {
        if (!(mask & (1u << mode))) hide(e, entry);
        else if (t.distance > 2048 && limits) disable(e, entry, 536);
        else if (t.reach_state == 5) disable(e, entry, 537);
    }
    if (!(mask & (1u << kModeTake))) hide(e, MAP_POPUP_TAKE);
    else if (t.distance > 2048 && limits) disable(e, MAP_POPUP_TAKE, 536);
    else if (t.reach_state == 5 && limits) disable(e, MAP_POPUP_TAKE, 537);
    else take_load_rule(e);
    hide(e, MAP_POPUP_TRANSPORT);
}

bool transport_here() {
    // The party's own square counts here, not the clicked one. A record of kind 0 is passed over
    // even if its position happens to match.
    for (const TransportRecord& r : GameState.transports)
        if (r.kind && r.x == GameState.x && r.y == GameState.y && r.map == GameState.map) return true;
    return false;
}

void prepare_2d(PopupMenu* m, PopupMenuEntry* e) {
    MapPopupTargetRecord& t = MapPopupTarget;
    // The slot is written back into the global target because Talk_to_popup_target and
    // act_on_target read it after the menu closes.
    t.npc_slot = Find_NPC_at_2D_position(t.x, t.y, kNone);
    uint16_t mask;
    if (t.npc_slot < NPC_SLOT_COUNT) {
        const NpcSlot& slot = NpcSlots[t.npc_slot];
        const uint16_t chain = slot.first_block;
        const uint8_t kind = slot.kind;
        // An NPC's own chain comes before its kind: its trigger mask then decides the entries.
        // Without a chain, kinds 0 and 1 leave only the speak bit (1 << 3 = 8), so examine, touch,
        // use item and take are all hidden.
        if (chain != kNone) {
            mask = slot.trigger_mask;
            m->title = System_text_address(513);
        } else if (kind <= 1) {
            mask = 1u << kModeSpeak;
            m->title = System_text_address(513);
        } else {
            // A monster without a chain: the square's own modes count.
            t.npc_slot = kNone;
            mask = Get_square_trigger_modes(t.x, t.y, kNone);
        }
    } else {
        // Whatever out-of-range slot came back becomes kNone, since Talk_to_popup_target offers
        // the dictionary for exactly that value and does nothing for other slots past the array.
        t.npc_slot = kNone;
        mask = Get_square_trigger_modes(t.x, t.y, kNone);
    }
    talk_rule(e, mask);
    if (!(mask & (1u << kModeExamine))) hide(e, MAP_POPUP_EXAMINE);
    if (!(mask & (1u << kModeTouch))) hide(e, MAP_POPUP_TOUCH);
    if (!(mask & (1u << kModeUseItem))) hide(e, MAP_POPUP_USE_ITEM);
    if (!(mask & (1u << kModeTake))) hide(e, MAP_POPUP_TAKE);
    else take_load_rule(e);
    hide(e, MAP_POPUP_AUTOMAP);
    // While a travel mode is set, any of bits 11 to 18 (0x7F800) in the flags of the party's
    // square hides the entry. With travel mode 0 it needs a transport on that square instead.
    if (GameState.travel_mode != 0) {
        if (Get_square_flags(GameState.x, GameState.y) & kClassBlockingBits) hide(e, MAP_POPUP_TRANSPORT);
    } else if (!transport_here()) {
        hide(e, MAP_POPUP_TRANSPORT);
    }
}

// Runs the target's chain for the mode: the NPC's when it has one, else
// the square's.
void act_on_target(uint16_t mode, uint16_t value) {
    const MapPopupTargetRecord& t = MapPopupTarget;
    // The range test has to come first, because kNone (0xFFFF) would index far past NpcSlots.
    if (t.npc_slot < NPC_SLOT_COUNT && NpcSlots[t.npc_slot].first_block != kNone)
        Trigger_NPC_event(t.npc_slot, mode, value);
    else
        Trigger_map_event(t.x, t.y, kNone, mode, value);
}

// The item number in item slot k (1-33) of the character data; 0 none.
uint16_t item_in_slot(uint32_t character, uint16_t k) {
    if (k < 1 || k > 33) return 0;
    // Slots 1-9 are the body packets and 10-33 the backpack, six bytes each with the item number
    // at +4. Slot 3 starts at 742 + 12 = 754, so its number is read at 758; slot 10 starts at 796.
    const uint32_t at = k <= 9 ? kBodyPackets + (k - 1u) * kPacketSize : kBackpackPackets + (k - 10u) * kPacketSize;
    const uint32_t a = MEM_ClaimPointer(character);
    if (!a) return 0;
    uint16_t item = 0;
    // The whole packet must fit in the block, else the item stays 0. The pointer is valid only
    // between claim and release, so the number is copied out before the release.
    if (at + kPacketSize <= MEM_GetBlockSize(character)) item = Game_ReadU16(Game_ToHostAs<uint8_t>(a) + at + 4);
    MEM_ReleasePointer(character);
    return item;
}

}  // namespace

uint32_t Map_popup_menu() {
    // The static record starts zeroed, so an empty entries address means it has not been built
    // yet; later calls return the same address.
    if (!menu_record.entries) {
        struct Item {
            uint16_t label;
            PopupEntryFunction* fn;
        };
        // The order must match MapPopupEntry, because the prepare routine addresses entries by
        // those numbers: Ask_to_rest stands at index 8, which is MAP_POPUP_REST. The item without
        // a function becomes the separator.
        const Item items[MAP_POPUP_ENTRY_COUNT] = {
            {6, Talk_to_popup_target},        {7, Examine_popup_target},      {8, Touch_popup_target},
            {9, Use_item_on_popup_target},    {74, Take_popup_target},        {0, nullptr},
            {11, Choose_transport_entry},     {130, Show_automap_from_popup}, {12, Ask_to_rest},
            {723, Ask_hours_to_wait},         {696, Open_main_menu_from_popup},
        };
        for (uint16_t i = 0; i < MAP_POPUP_ENTRY_COUNT; i++) {
            Map_popup_entries[i] = PopupMenuEntry{uint16_t(items[i].fn ? POPUP_CLOSES : POPUP_SEPARATOR), 0,
                                                  items[i].label, items[i].fn ? Game_RoutineId(items[i].fn) : 0};
        }
        menu_record = PopupMenu{MAP_POPUP_ENTRY_COUNT, 0, 0, Game_RoutineId(&Prepare_map_popup_menu),
                                Game_ToGame(Map_popup_entries)};
    }
    return Game_ToGame(&menu_record);
}

void Prepare_map_popup_menu(uint32_t menu) {
    // Works through the address passed in and that menu's own entries pointer rather than on
    // menu_record, so it also serves a copy of the record.
    PopupMenu* m = Game_ToHostAs<PopupMenu>(menu);
    PopupMenuEntry* e = Game_ToHostAs<PopupMenuEntry>(m->entries);
    m->title = System_text_address(14);
    if (MapInfo.is_3d) prepare_3d(m, e);
    else prepare_2d(m, e);

    // Rest needs environment 1 or 2 and wait needs environment 0, so the two are never offered
    // together. An alert takes precedence over the fatigue test; at 2 hours without rest the entry
    // is still refused, at 3 it is open.
    if ((MapInfo.environment == 1 || MapInfo.environment == 2) && !MapInfo.no_fatigue) {
        if (Monster_alert_flag) disable(e, MAP_POPUP_REST, 601);
        else if (GameState.hours_without_rest <= 2) disable(e, MAP_POPUP_REST, 603);
    } else {
        hide(e, MAP_POPUP_REST);
    }
    if (MapInfo.environment != 0) hide(e, MAP_POPUP_WAIT);
    else if (Monster_alert_flag) disable(e, MAP_POPUP_WAIT, 601);
}

void Talk_to_popup_target(uint32_t, uint32_t) {
    const MapPopupTargetRecord& t = MapPopupTarget;
    const uint16_t s = t.npc_slot;
    if (s == kNone) {
        // kNone means that no word was chosen, and then no event runs. A chosen word travels as
        // the event's value, which lets the square's chain react to it.
        const uint16_t word = Map_popup_pickers.open_dictionary_window();
        if (word != kNone) Trigger_map_event(t.x, t.y, kNone, kModeSpeak, word);
        return;
    }
    if (s >= NPC_SLOT_COUNT) return;
    const NpcSlot& slot = NpcSlots[s];
    if (slot.first_block != kNone) {
        Trigger_NPC_event(s, kModeSpeak, 0);
        return;
    }
    const uint8_t kind = slot.kind;
    if (kind > 1) return;
    const uint16_t pose = slot.movement.pose;
    // These two poses refuse talk on 2D maps only. The test stands before Face_NPC so that a
    // refused NPC is not turned.
    if (!MapInfo.is_3d && (pose == 7 || pose == 12)) {
        Show_system_message(539);
        return;
    }
    Face_NPC(s);
    const uint16_t character = slot.character;
    // The slot's character number has two uses: with flag 0x20 it selects a text block of the map,
    // otherwise a character sub-file, from file type 17 for kind 0 and 35 for kind 1.
    if (slot.flags & 0x20) {
        // The message window's ink: the inventory screens leave it at 1.
        TEXT_SetDefaultInk(2);
        Show_block_text(MapInfo.text_handle, character);
        return;
    }
    const uint32_t data = Load_subfile(kind == 0 ? kFileTypePartyCharacters : kFileTypeNpcCharacters, character);
    if (!data) {
        Push_game_error(4, 591, "src\\map\\map_pum");
        Request_game_exit();
        return;
    }
    // The character data is loaded only for its language bits and is freed before the dialogue
    // starts. One common bit is enough: 3 and 2 share bit 1, while 1 and 2 share none and give
    // text 540.
    const uint8_t ours = Get_character_languages(ActiveMemberHandle);
    const uint8_t theirs = Get_character_languages(data);
    MEM_FreeMemory(data);
    if ((ours & theirs) || DebugSwitch) Start_dialogue(0, kind, character, s);
    else Show_system_message(540);
}

void Examine_popup_target(uint32_t, uint32_t) { act_on_target(kModeExamine, 0); }
void Touch_popup_target(uint32_t, uint32_t) { act_on_target(kModeTouch, 0); }
void Take_popup_target(uint32_t, uint32_t) { act_on_target(kModeTake, 0); }

void Use_item_on_popup_target(uint32_t, uint32_t) {
    const uint16_t k = Map_popup_pickers.select_member_item(active_member(), System_text_address(430), 0);
    // Leaving the picker without a choice keeps the previous Used_item values. After a choice they
    // are set before the trigger call, so that whatever runs inside it sees the current holder and
    // slot.
    if (k == kNone) return;
    const uint16_t item = item_in_slot(ActiveMemberHandle, k);
    Used_item_holder = ActiveMemberHandle;
    Used_item_slot = k;
    act_on_target(kModeUseItem, item);
}

void Choose_transport_entry(uint32_t, uint32_t) {}

void Show_automap_from_popup(uint32_t, uint32_t) { Show_automap(0); }

void Ask_to_rest(uint32_t, uint32_t) {
    if (!Ask_yes_no(System_text_address(726))) return;
    Start_rest(0);
    // Sets the new hour's light at once; Follow_daylight would move a 2D map only 8 levels per
    // clock step.
    Update_map_light();
}

void Ask_hours_to_wait(uint32_t, uint32_t) {
    const int32_t hours = Input_number(1, 0, 24, System_text_address(724));
    // Zero and negative answers must stop here, because the cast below would turn -1 into 65535
    // hours.
    if (hours <= 0) return;
    Resting_flag = 1;
    Pass_hours(uint16_t(hours));
    Update_map_light();
}

void Open_main_menu_from_popup(uint32_t, uint32_t) { Open_main_menu(1); }
