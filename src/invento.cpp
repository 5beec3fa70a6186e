// The inventory module and its main window; see invento.h.
#include "src/invento.h"

#include <array>
#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/data_loaders.h"
#include "src/game.h"
#include "src/game_errors.h"
#include "src/game_screens.h"
#include "src/game_state.h"
#include "src/gametext.h"
#include "src/gold_food.h"
#include "src/gfx_put.h"
#include "src/invento_counters.h"
#include "src/invento_displays.h"
#include "src/invitems.h"
#include "src/invitems_menu.h"
#include "src/party.h"
#include "src/prtlogic.h"
#include "src/combat/combat.h"
#include "src/combat/participant_menu.h"
#include "src/merchant.h"
#include "src/ui/colours.h"
#include "src/ui/highlight.h"
#include "src/ui/itemlist.h"
#include "src/ui/popup.h"
#include "src/ui/ui_services.h"
#include "src/xftypes.h"
#include "zk/mem.h"
#include "zk/opm.h"
#include "zk/text.h"

// Shows one party member's inventory as a two-part screen: a switchable display on the left, and a
// window with item lists, counters and an exit button on the right. A request becomes an action,
// whose default routine stores the member and the data handle and then pushes a module or rebuilds
// the screen already open. The module's hooks load the full-body picture, build both parts from
// the stored state and remove them again. The member and data handle must therefore be set before
// a build, because the child objects are initialised from them. Object handles are reset to 0 on
// removal, while the chosen left display is kept for the next opening.
uint16_t Inventory_member = 0;
uint32_t Inventory_data_handle = 0;
uint32_t Full_body_picture_handle = 0;
uint16_t Inventory_open = 0;
uint16_t Left_part_mode = 1;
uint16_t Left_display_handle = 0;
uint16_t Inventory_screen_handle = 0;
uint16_t Body_list_handle = 0;
uint16_t Backpack_list_handle = 0;
uint32_t Inventory_slot_offsets[2] = {0, 0};

ActionRecord InventoryActionTemplate = {
    0, ACTOR_MEMBER, 0, ACTION_OPEN_INVENTORY, 0, 0, Game_RoutineId(&Show_member_inventory), 0, 0};

ModuleRecord InventoryModule = {0,
                                0,
                                0,
                                INVENTORY_MODULE_KIND,
                                Game_RoutineId(&Run_inventory_step),
                                Game_RoutineId(&Init_inventory),
                                Game_RoutineId(&Exit_inventory_screen),
                                Game_RoutineId(&Build_inventory_screen),
                                Game_RoutineId(&Remove_inventory_screen),
                                0};

// Content and function are written when used (game addresses exist only
// once the game memory is placed).
ButtonRecord ExitButtonRecord = {BUTTON_GRAPHIC, BUTTON_PUSH, 0, EXIT_TEXT_INVENTORY, 0, 0};
ButtonGraphic ExitButtonPicture = {EXIT_PICTURE_WIDTH, EXIT_PICTURE_HEIGHT, 0, 0};
ButtonRecord ModeButtonRecords[3] = {};

namespace {

constexpr const char* kSource = "src\\invento";
constexpr uint16_t kPictureLine = 679;
constexpr uint16_t kModeTexts = 54, kModeLabels = 57;
constexpr uint16_t kBackpackHeading = 47;

// Label records of the three mode buttons: the first u32 holds the text.
uint32_t g_mode_labels[3][3];

// The exit picture: a raised plate with a door-like arrow, in three looks,
// in the interface's grey ramp 200-207 (the light greys 194-199 are the
// inks' shades and the knobs' face, no ramp).
constexpr auto make_exit_pixels() {
    // Built at compile time, one row-major block per look. A pixel lies at y * 56 + x, so x 12 on
    // row 7 is index 404.
    std::array<std::array<uint8_t, EXIT_PICTURE_WIDTH * EXIT_PICTURE_HEIGHT>, 3> p{};
    constexpr uint8_t light[3] = {205, 204, 206}, face[3] = {202, 201, 204}, dark[3] = {200, 200, 202};
    for (int look = 0; look < 3; look++) {
        for (int y = 0; y < EXIT_PICTURE_HEIGHT; y++)
            for (int x = 0; x < EXIT_PICTURE_WIDTH; x++) {
                uint8_t c = face[look];
                // Look 1 swaps the light and dark edges, which makes the plate appear pushed in.
                // The bottom and right test comes second and so wins the shared corners: in look
                // 0, x 0 on row 15 is first set to 205 and ends as 200.
                if (y == 0 || x == 0) c = look == 1 ? dark[look] : light[look];
                if (y == EXIT_PICTURE_HEIGHT - 1 || x == EXIT_PICTURE_WIDTH - 1) c = look == 1 ? light[look] : dark[look];
                // The arrow: a shaft from x 14 to 40 on rows 7-8, a head at the left.
                const int ay = y < 8 ? 7 - y : y - 8;
                if ((y == 7 || y == 8) && x >= 18 && x <= 40) c = 207;
                // ay counts rows away from the middle pair 7 and 8. The head starts as those two
                // rows at x 12 and widens by one row on both sides per column, until at x 16 it
                // covers rows 3 to 12; the limit of 5 keeps x 17 the same height.
                if (x >= 12 && x < 18 && ay <= x - 12 && ay < 5) c = 207;
                p[size_t(look)][size_t(y * EXIT_PICTURE_WIDTH + x)] = c;
            }
    }
    return p;
}
// The three blocks of 896 bytes follow one another without gaps, so the address of the first is
// enough for the button to reach the other looks.
constinit const auto g_exit_pixels = make_exit_pixels();

uint32_t screen_map() { return Game_ToGame(&Screen_OPM); }

// The range check keeps numbers outside 1-6 away from the character lookup and turns them into
// handle 0.
uint32_t member_handle(uint16_t member) { return member >= 1 && member <= 6 ? Member_character_data(member) : 0; }

// A full-body picture whose block holds fewer pixels than its header says
// would let a later draw read past it.
bool picture_complete(uint32_t handle) {
    // The size is tested against the header length first, since width and height can be read only
    // if the header is there.
    const uint32_t size = MEM_GetBlockSize(handle);
    if (size < FULL_BODY_HEADER) return false;
    const uint32_t block = MEM_ClaimPointer(handle);
    if (!block) return false;
    // Both values are copied out while the block is claimed, so the claim can be released before
    // the comparison.
    const uint32_t width = Game_ReadU16(Game_ToHost(block)), height = Game_ReadU16(Game_ToHost(block + 2));
    MEM_ReleasePointer(handle);
    // The earlier size test keeps the subtraction from wrapping below 0, and two 16-bit sides
    // multiply without overflow in 32 bits. A 100 x 150 picture needs 15000 pixels, so a block of
    // 15006 bytes or more passes.
    return size - FULL_BODY_HEADER >= width * height;
}

UiMethodEntry g_methods[4];
UiClass g_class = {0, UI_HEADER_SIZE, 0};

}  // namespace

// ---- Opening and closing -------------------------------------------------------------------

uint16_t Open_inventory(uint16_t member) {
    if (!Party_member_present(member)) return 0;
    // The condition bits are tested as a mask, 1 << 5 = 32. Presence is checked first, so that the
    // conditions of an empty place are not asked for.
    if (Get_conditions(member_handle(member)) & (1u << INVENTORY_CONDITION_CLOSED)) return 0;
    // The template is shared by all openings, so the member has to be written anew before the
    // action is performed.
    InventoryActionTemplate.actor_member = member;
    return Perform_action(Game_ToGame(&InventoryActionTemplate));
}

uint16_t Show_member_inventory(uint32_t record) {
    const auto* r = static_cast<const ActionRecord*>(Game_ToHostChecked(record, sizeof(ActionRecord)));
    // A record that cannot be reached counts as member 0 and goes through the same presence test
    // as a real number.
    const uint16_t member = r ? r->actor_member : 0;
    if (!Party_member_present(member)) return 0;
    // Asking for the member already on show succeeds without a rebuild, so nothing is reloaded or
    // redrawn.
    if (Inventory_open && member == Inventory_member) return 1;
    if (Inventory_open) {
        // The screen on top (inventory, chest or merchant) is rebuilt for the new member.
        Remove_module_screen();
        Free_full_body_picture();
        Inventory_data_handle = member_handle(member);
        Inventory_member = member;
        // The old screen and picture are gone by now. If the new picture cannot be loaded, the
        // module is popped, and the build below then serves the module that is left on top.
        if (!Load_full_body_picture()) Pop_module();
        Build_module_screen();
        return 1;
    }
    // The state is set ahead of the push because Init_inventory finds the picture through
    // Inventory_member. The old screen is removed before the push and the new one built after it;
    // Close_inventory runs the same steps in reverse with a pop.
    Inventory_data_handle = member_handle(member);
    Inventory_member = member;
    Remove_module_screen();
    Push_module(Game_ToGame(&InventoryModule));
    Build_module_screen();
    return 1;
}

uint16_t Load_full_body_picture() {
    // PartyList turns the place 1-6 into a character number, which selects the sub-file. Number 0
    // skips the load and ends in the same error as a failed one.
    const uint16_t character = Inventory_member >= 1 && Inventory_member <= 6 ? PartyList[Inventory_member] : 0;
    uint32_t handle = character ? Load_subfile(FT_FULL_BODY_PICTURE, character) : 0;
    if (handle && !picture_complete(handle)) {
        MEM_FreeMemory(handle);
        handle = 0;
    }
    // The handle is stored even when it is 0, so no stale handle survives a failure and a later
    // free does nothing.
    Full_body_picture_handle = handle;
    if (!handle) {
        Push_game_error(GAME_ERR_FILE_ACCESS, kPictureLine, kSource);
        return 0;
    }
    Load_palette(FULL_BODY_PALETTE);
    return 1;
}

void Free_full_body_picture() {
    if (Full_body_picture_handle) MEM_FreeMemory(Full_body_picture_handle);
    // Clearing the handle makes a second call harmless.
    Full_body_picture_handle = 0;
}

void Run_inventory_step(uint32_t) { Run_module_frame(); }

void Init_inventory(uint32_t) {
    // Without a picture the module takes itself off the stack and leaves Inventory_open and the
    // exit button's record as they were.
    if (!Load_full_body_picture()) {
        Pop_module();
        return;
    }
    ExitButtonRecord.description = EXIT_TEXT_INVENTORY;
    ExitButtonRecord.function = Game_RoutineId(&Close_inventory);
    Inventory_open = 1;
}

void Exit_inventory_screen(uint32_t) {
    Free_full_body_picture();
    Inventory_open = 0;
}

uint16_t Add_left_part_display(uint16_t mode) {
    uint32_t display_class = 0;
    switch (mode) {
    case 1: display_class = Stats_display_class(); break;
    case 2: display_class = Attributes_display_class(); break;
    case 3: display_class = Conditions_display_class(); break;
    default: return 0;
    }
    return Add_object(Root_object_handle, display_class, 0, 0, 0, LEFT_PART_WIDTH, Status_area_top);
}

void Build_inventory_screen(uint32_t) {
    Left_display_handle = Add_left_part_display(Left_part_mode);
    // The window takes the columns right of the left part: a screen 360 wide leaves 225. Both
    // objects are added before either is drawn, and a handle of 0 is skipped.
    Inventory_screen_handle = Add_object(Root_object_handle, Inventory_screen_class(), 0, int16_t(LEFT_PART_WIDTH), 0,
                                         uint16_t(Screen_width - LEFT_PART_WIDTH), Status_area_top);
    if (Left_display_handle) Execute_method(Left_display_handle, UI_DRAW, 0);
    if (Inventory_screen_handle) Execute_method(Inventory_screen_handle, UI_DRAW, 0);
}

void Remove_inventory_screen(uint32_t) {
    if (Left_display_handle) Delete_object(Left_display_handle);
    if (Inventory_screen_handle) Delete_object(Inventory_screen_handle);
    Left_display_handle = Inventory_screen_handle = 0;
    // The two lists are children of the window and go with it, so their handles are just cleared.
    Body_list_handle = Backpack_list_handle = 0;
}

void Close_inventory(uint32_t) {
    // The screen is removed while its module is still on top. The back buffer then covers the area
    // above the status line before the module below is built again.
    Remove_module_screen();
    OPM_CopyOPMOPM(Game_ToGame(&Back_buffer_OPM), screen_map(), 0, 0, 360, Status_area_top, 0, 0);
    Refresh_display();
    Pop_module();
    Build_module_screen();
    if (In_combat) {
        Validate_party_actions();
        if (Tactical_window_handle) Execute_method(Tactical_window_handle, UI_DRAW, 0);
    }
}

void Create_mode_selector(uint32_t display) {
    const UiObject* d = Game_ToHostAs<UiObject>(display);
    if (!d) return;
    // The group is as wide as its buttons: they start at 0, 17 and 34 and are 14 wide, which ends
    // at 48.
    const uint16_t group = Add_object(d->handle, Radio_group_class(), 0, 85, int16_t(Status_area_top - 17), 48, 13);
    if (!group) return;
    for (uint16_t i = 0; i < 3; i++) {
        // The label record has static storage because the button record keeps its address after
        // this function returns.
        g_mode_labels[i][0] = System_text_address(uint16_t(kModeLabels + i));
        ModeButtonRecords[i] = ButtonRecord{BUTTON_TEXT,
                                            BUTTON_RADIO,
                                            uint16_t(i + 1),
                                            uint16_t(kModeTexts + i),
                                            Game_ToGame(g_mode_labels[i]),
                                            Game_RoutineId(&Select_left_part_mode)};
        Add_object(group, Button_class(), Game_ToGame(&ModeButtonRecords[i]), int16_t(17 * i), 0, 14, 13);
    }
    // Button values 1-3 equal the modes, so the current mode marks the matching button.
    uint32_t value = Left_part_mode;
    Execute_method(group, UI_SET_VALUE, Game_ToGame(&value));
}

void Select_left_part_mode(uint32_t button) {
    const auto* b = static_cast<const UiButton*>(Game_ToHostChecked(button, sizeof(UiButton)));
    if (!b || b->value == Left_part_mode) return;
    // The value is taken before the deletion below, because b points into an object that goes with
    // the old display.
    Left_part_mode = b->value;
    // Deletes the selector (and this button) with the old display.
    if (Left_display_handle) Delete_object(Left_display_handle);
    Left_display_handle = Add_left_part_display(Left_part_mode);
    if (Left_display_handle) Execute_method(Left_display_handle, UI_DRAW, 0);
}

// ---- InventoryScreen ----------------------------------------------------------------------

uint32_t Inventory_screen_class() {
    // The methods pointer doubles as the sign that the class is built, so later calls return the
    // same record. The entry of zeros ends the table.
    if (!g_class.methods) {
        g_methods[0] = UiMethodEntry{UI_INIT, Game_RoutineId(&Init_inventory_screen)};
        g_methods[1] = UiMethodEntry{UI_DRAW, Game_RoutineId(&Draw_inventory_screen)};
        g_methods[2] = UiMethodEntry{UI_TOUCHED, Game_RoutineId(&Touch_passive_object)};
        g_methods[3] = UiMethodEntry{0, 0};
        g_class.methods = Game_ToGame(g_methods);
    }
    return Game_ToGame(&g_class);
}

uint32_t Init_inventory_screen(uint32_t object, uint32_t, uint32_t) {
    const uint16_t self = Game_ToHostAs<UiObject>(object)->handle;
    ItemListInit body = {1, 0, 0, 0, Inventory_data_handle, Inventory_slot_offsets[0], Inventory_item_menu(), 0};
    Body_list_handle = Add_object(self, Body_slot_list_class(), Game_ToGame(&body), 10, 10, 128, 168);
    ItemListInit backpack = {2, 24, 4, 6, Inventory_data_handle, Inventory_slot_offsets[1], Inventory_item_menu(),
                             Backpack_slot_class()};
    Backpack_list_handle = Add_object(self, Item_list_class(), Game_ToGame(&backpack), BACKPACK_LIST_X, BACKPACK_LIST_Y, 100, 100);
    Add_object(self, Damage_counter_class(), 0, 7, 180, 29, 10);
    Add_object(self, Protection_counter_class(), 0, 112, 180, 29, 10);
    Add_object(self, Weight_counter_class(), 0, 40, 180, 68, 10);
    // The party gold box fills exactly the space of the two member icons: 35 + 35 = 70, from x
    // 145.
    if (Merchant_active) {
        Add_object(self, Party_gold_counter_class(), 0, 145, 141, 70, 20);
    } else {
        GoldFoodIconInit gold = {GOLD_FOOD_GOLD, Inventory_data_handle};
        Add_object(self, Gold_food_icon_class(), Game_ToGame(&gold), 145, 141, 35, 20);
        GoldFoodIconInit food = {GOLD_FOOD_FOOD, Inventory_data_handle};
        Add_object(self, Gold_food_icon_class(), Game_ToGame(&food), 180, 141, 35, 20);
    }
    ExitButtonPicture = ButtonGraphic{EXIT_PICTURE_WIDTH, EXIT_PICTURE_HEIGHT, 0, Game_ToGame(g_exit_pixels.data())};
    // Text and click function are left alone here, since they belong to the screen that shows this
    // window.
    ExitButtonRecord.kind = BUTTON_GRAPHIC;
    ExitButtonRecord.mode = BUTTON_PUSH;
    ExitButtonRecord.content = Game_ToGame(&ExitButtonPicture);
    Add_object(self, Button_class(), Game_ToGame(&ExitButtonRecord), 154, 171, 56, 17);
    return 0;
}

uint32_t Draw_inventory_screen(uint32_t object, uint32_t, uint32_t) {
    const UiObject o = *Game_ToHostAs<UiObject>(object);
    const uint32_t map = screen_map();
    // The background is restored first, which wipes the old name; divider, headings and children
    // must follow or they would be covered.
    OPM_CopyOPMOPM(Game_ToGame(&Back_buffer_OPM), map, o.x, o.y, o.width, o.height, o.x, o.y);
    // The divider between the two parts: light, lighter, light, dark, darker.
    static constexpr uint8_t kDividerTables[5] = {5, 6, 5, 1, 3};
    // Five columns one pixel wide, x 135 to 139, are recoloured over the fresh background, each
    // through its own shading table.
    for (int i = 0; i < 5; i++)
        GFX_RecolourBox(map, LEFT_PART_WIDTH + i, 0, 1, Status_area_top, Game_ToGame(ShadingTables[kDividerTables[i]]));
    TEXT_SetDefaultInk(1);
    // With no data handle the name stays empty, and the heading is printed without text.
    char name[24] = {};
    if (Inventory_data_handle) Get_character_name(Inventory_data_handle, Game_ToGame(name));
    TEXT_PrintCentredWithRules(map, 161, 1, 92, Game_ToGame(name));
    TEXT_PrintCentredWithRules(map, 281, 1, 70, System_text_address(kBackpackHeading));
    Execute_child_methods(o.handle, UI_DRAW, 0);
    return 0;
}
