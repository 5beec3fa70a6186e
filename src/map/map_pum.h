// The map pop-up menu: what the right mouse button offers on a 2D or 3D map
// (talk, examine, touch, use an item, take; transport, automap, rest, wait,
// main menu), prepared at each opening from the target and the party.
//
// MapPopupTarget (14 bytes, not saved):
//   OFFSET SIZE MEANING
//   0      2    reach state (3D): 0 no action mode, 1 in reach, 2 too far to
//               examine, 3 too far to talk, 4 too far to touch/use/take,
//               5 line of sight blocked
//   2      2    x, square column (1-based)
//   4      2    y, square row
//   6      2    NPC slot at the target, 0xFFFF none
//   8      2    trigger-mode mask (3D)
//   10     4    distance in 3D units (3D)
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/ui/popup.h"

#pragma pack(push, 1)
struct MapPopupTargetRecord {
    uint16_t reach_state;
    uint16_t x, y;
    uint16_t npc_slot;
    uint16_t trigger_modes;
    uint32_t distance;
};
#pragma pack(pop)
static_assert(sizeof(MapPopupTargetRecord) == 14);
static_assert(offsetof(MapPopupTargetRecord, npc_slot) == 6);
static_assert(offsetof(MapPopupTargetRecord, distance) == 10);
extern MapPopupTargetRecord MapPopupTarget;

// Entries of the menu, in order.
enum MapPopupEntry : uint16_t {
    MAP_POPUP_TALK = 0,
    MAP_POPUP_EXAMINE = 1,
    MAP_POPUP_TOUCH = 2,
    MAP_POPUP_USE_ITEM = 3,
    MAP_POPUP_TAKE = 4,
    MAP_POPUP_SEPARATOR = 5,
    MAP_POPUP_TRANSPORT = 6,
    MAP_POPUP_AUTOMAP = 7,
    MAP_POPUP_REST = 8,
    MAP_POPUP_WAIT = 9,
    MAP_POPUP_MAIN_MENU = 10,
    MAP_POPUP_ENTRY_COUNT = 11,
};

// The requesters through which talk and use-item ask the player: the
// interface's own by default; tests put scripted ones in their place.
struct MapPopupPickers {
    uint16_t (*select_member_item)(uint16_t member, uint32_t title, uint32_t test);
    uint16_t (*open_dictionary_window)();
};
extern MapPopupPickers Map_popup_pickers;

// Game address of the menu record (filled on first use) for Do_popup_menu.
uint32_t Map_popup_menu();
// Its entries.
extern PopupMenuEntry Map_popup_entries[MAP_POPUP_ENTRY_COUNT];

// The prepare routine: title, hidden and disabled entries, disabled texts.
void Prepare_map_popup_menu(uint32_t menu);

// The entry functions (PopupEntryFunction).
void Talk_to_popup_target(uint32_t user_value, uint32_t entry);
void Examine_popup_target(uint32_t user_value, uint32_t entry);
void Touch_popup_target(uint32_t user_value, uint32_t entry);
void Use_item_on_popup_target(uint32_t user_value, uint32_t entry);
void Take_popup_target(uint32_t user_value, uint32_t entry);
void Choose_transport_entry(uint32_t user_value, uint32_t entry);
void Show_automap_from_popup(uint32_t user_value, uint32_t entry);
void Ask_to_rest(uint32_t user_value, uint32_t entry);
void Ask_hours_to_wait(uint32_t user_value, uint32_t entry);
void Open_main_menu_from_popup(uint32_t user_value, uint32_t entry);
