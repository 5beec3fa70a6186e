// The merchant screen and the sale functions; see merchant.h.
#include "src/merchant.h"

#include <algorithm>
#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/data_loaders.h"
#include "src/game.h"
#include "src/game_errors.h"
#include "src/game_screens.h"
#include "src/gametext.h"
#include "src/gold_food.h"
#include "src/invento.h"
#include "src/item_actions.h"
#include "src/lock_screens.h"
#include "src/main_program.h"
#include "src/map/map.h"
#include "src/places.h"
#include "src/ui/checked_format.h"
#include "src/ui/highlight.h"
#include "src/ui/itemlist.h"
#include "src/ui/text_window.h"
#include "src/ui/ui_services.h"
#include "zk/error.h"
#include "zk/mem.h"
#include "zk/opm.h"
#include "zk/text.h"

// Runs the merchant screen as a module and holds the functions through which the party sells to
// it. Opening loads one merchant's stock into Merchant_data_handle, which the item list, the slot
// code and the sale functions share; closing writes it back and frees it. The load has to come
// before the window is built, because the list is given the handle at that moment. Code that reads
// or changes the stock claims the block, works on the packets and releases it again.
static_assert(MERCHANT_DATA_SIZE == 144);

uint32_t Merchant_data_handle = 0;
uint16_t Merchant_item_list = 0;
uint16_t Merchant_active = 0;

ModuleRecord MerchantModule = {MODULE_MODAL,
                               0,
                               0,
                               MERCHANT_MODULE_KIND,
                               0,
                               Game_RoutineId(&Init_merchant_screen),
                               Game_RoutineId(&Exit_merchant_screen),
                               Game_RoutineId(&Build_merchant_screen),
                               Game_RoutineId(&Remove_merchant_screen),
                               0};

namespace {

constexpr const char* kSource = "src\\merchant";
constexpr uint16_t kFileAccessError = 4;
constexpr int16_t kTitleX = 4, kTitleY = 1;
constexpr uint16_t kTitleWidth = 127;
constexpr uint32_t kQuestionSize = 200;

LockScreenSetup g_setup{};
// Decides whether the exit routine saves and frees the stock. It turns true only after a complete
// load, so a failed opening writes nothing back.
bool g_loaded = false;   // Merchant_data_handle is this screen's load
bool g_active = false;   // Merchant_active set by this screen
UiMethodEntry g_window_methods[4];
UiClass g_window_class{};

// The stock's packets with the handle claimed (released by the caller), or null.
ItemPacket* claim_stock() {
    // The size is tested before the claim, so a caller that gets a pointer can index 24 packets. A
    // null result holds no claim and needs no release.
    if (!Merchant_data_handle || MEM_GetBlockSize(Merchant_data_handle) < MERCHANT_DATA_SIZE) return nullptr;
    const uint32_t block = MEM_ClaimPointer(Merchant_data_handle);
    return block ? Game_ToHostAs<ItemPacket>(block) : nullptr;
}

bool empty(const ItemPacket& p) { return Item_packet_is_empty(Game_ToGame(&p)) != 0; }

}  // namespace

// Fractions are dropped: 120 percent of 45 is 5400, giving 54. At 10 percent of 15 the product is
// 150, which gives 1. The largest product divided by 100 still fits the 32-bit result.
uint32_t Merchant_item_price(uint16_t percentage, uint16_t item_price) {
    const uint64_t p = uint64_t(percentage) * item_price;
    return p > 199 ? uint32_t(p / 100) : 1;
}

// ---- The screen ---------------------------------------------------------------------------------

void Open_merchant() {
    // The movement module has to leave the stack before the merchant is pushed, and its flag is
    // cleared with it so that it is not popped a second time.
    if (Movement_module_flag) {
        Pop_module();
        Movement_module_flag = 0;
    }
    Remove_module_screen();
    Push_module(Game_ToGame(&MerchantModule));
    Build_module_screen();
}

// The old size is read before the block grows, so just the new tail is cleared: a block of 100
// bytes keeps those and gets zeros in bytes 100 to 143. Success is judged by asking for the size
// again after the reallocation. On a result of 0 the block still belongs to the caller.
uint16_t Prepare_merchant_data(uint32_t handle) {
    const uint32_t size = MEM_GetBlockSize(handle);
    if (size >= MERCHANT_DATA_SIZE) return 1;
    MEM_ReallocMemory(handle, MERCHANT_DATA_SIZE);
    if (MEM_GetBlockSize(handle) < MERCHANT_DATA_SIZE) return 0;
    const uint32_t block = MEM_ClaimPointer(handle);
    if (!block) return 0;
    std::memset(Game_ToHostAs<uint8_t>(block) + size, 0, MERCHANT_DATA_SIZE - size);
    MEM_ReleasePointer(handle);
    return 1;
}

void Init_merchant_screen(uint32_t) {
    g_loaded = g_active = false;
    if (!Open_lock_screen_member(g_setup, EXIT_TEXT_MERCHANT, Game_RoutineId(&Leave_merchant_screen))) return;
    Inventory_open = 1;
    Merchant_active = 1;
    g_active = true;
    Merchant_data_handle = Load_subfile(MERCHANT_FILE_TYPE, PlaceParameters.merchant);
    // A block that cannot be grown is freed and its handle set to 0, so it takes the same error
    // path as a failed load.
    if (Merchant_data_handle && !Prepare_merchant_data(Merchant_data_handle)) {
        MEM_FreeMemory(Merchant_data_handle);
        Merchant_data_handle = 0;
    }
    if (!Merchant_data_handle) {
        // Without stock the game is ended: the error is logged, the module popped and the quit
        // flag set. g_loaded is still false here.
        Push_game_error(kFileAccessError, 244, kSource);
        Pop_module();
        Exit_code = 1;
        Quit_flag = 1;
        return;
    }
    g_loaded = true;
    Build_merchant_screen(0);
    if (PlaceParameters.prompt_text != PLACE_DEFAULT_TEXT)
        Show_narration_block_text(PlaceParameters.texts, PlaceParameters.prompt_text);
}

void Exit_merchant_screen(uint32_t) {
    // The screen parts come down while the stock is still loaded, since the item list was built on
    // its handle.
    if (g_setup.screen) Remove_merchant_screen(0);
    if (g_loaded) {
        // A stock not written back loses what was sold to the merchant: the
        // player is told, as of a game that could not be saved.
        const uint16_t errors = ERROR_num_errors;
        if (!Save_subfile(Merchant_data_handle, MERCHANT_FILE_TYPE, PlaceParameters.merchant)) {
            Push_game_error(kFileAccessError, 251, kSource);
            Show_error_window(errors);
        }
        // The block is freed whether or not the save worked, and the handle goes to 0 so that the
        // sale and slot functions see no stock.
        MEM_FreeMemory(Merchant_data_handle);
        Merchant_data_handle = 0;
        g_loaded = false;
    }
    Close_lock_screen(g_setup);
    if (g_active) Merchant_active = 0;
    g_active = false;
}

void Build_merchant_screen(uint32_t) { Build_lock_screen_parts(g_setup, Merchant_window_class()); }

void Remove_merchant_screen(uint32_t) {
    Remove_lock_screen_parts(g_setup);
    // With the handle at 0, the redraw after a purchase skips the list.
    Merchant_item_list = 0;
}

void Leave_merchant_screen(uint32_t) { Pop_module(); }

// ---- The window ---------------------------------------------------------------------------------

uint32_t Merchant_window_class() {
    // The class is built at the first call and reused afterwards; its methods address doubles as
    // the mark that this is done.
    if (!g_window_class.methods) {
        const UiMethodEntry methods[] = {
            {UI_INIT, Game_RoutineId(&Init_merchant_window)},
            {UI_DRAW, Game_RoutineId(&Draw_merchant_window)},
            {UI_TOUCHED, Game_RoutineId(&Touch_passive_object)},
            {0, 0},
        };
        static_assert(sizeof methods == sizeof g_window_methods);
        std::memcpy(g_window_methods, methods, sizeof methods);
        g_window_class = UiClass{0, MERCHANT_WINDOW_SIZE, Game_ToGame(g_window_methods)};
    }
    return Game_ToGame(&g_window_class);
}

uint32_t Init_merchant_window(uint32_t window, uint32_t, uint32_t) {
    const UiObject* w = Game_ToHostAs<UiObject>(window);
    if (!w) return 0;
    // Centres the list: in a window 135 wide, (135 - 103) / 2 puts it at x 16.
    const int16_t x = int16_t((int(w->width) - int(MERCHANT_LIST_WIDTH)) / 2);
    ItemListInit init{0, MERCHANT_SLOTS, MERCHANT_COLUMNS, MERCHANT_ROWS, Merchant_data_handle, 0, Merchant_menu(),
                      Merchant_slot_class()};
    Merchant_item_list = Add_object(w->handle, Item_list_class(), Game_ToGame(&init), x, MERCHANT_LIST_Y,
                                    MERCHANT_LIST_WIDTH, MERCHANT_LIST_HEIGHT);
    return 0;
}

uint32_t Draw_merchant_window(uint32_t window, uint32_t, uint32_t) {
    const UiObject* w = Game_ToHostAs<UiObject>(window);
    if (!w) return 0;
    // The position and handle are copied first, so the later drawing does not read through the
    // window pointer.
    const UiObject o = *w;
    const uint32_t screen = Game_ToGame(&Screen_OPM);
    // The background is restored before the title and the children are drawn, otherwise new text
    // would lie over the old.
    OPM_CopyOPMOPM(Game_ToGame(&Back_buffer_OPM), screen, o.x, o.y, o.width, o.height, o.x, o.y);
    TEXT_SetDefaultInk(1);
    TEXT_PrintCentredWithRules(screen, kTitleX, kTitleY, kTitleWidth, System_text_address(MERCHANT_TEXT_TITLE));
    Execute_child_methods(o.handle, UI_DRAW, 0);
    return 0;
}

// ---- The sale functions -------------------------------------------------------------------------

uint32_t Get_merchant_room(uint16_t item) {
    // Uses the same slot rules as Add_to_merchant_stock, so a packet no larger than this room fits
    // whole. With two empty slots and one holding 90 of the item, the room is 99 + 99 + 9 = 207. A
    // slot at 255 fails the test against 99 and adds nothing. Without stock the answer is 0.
    const ItemPacket* p = claim_stock();
    if (!p) return 0;
    uint32_t room = 0;
    for (uint16_t i = 0; i < MERCHANT_SLOTS; i++) {
        if (empty(p[i])) room += MAX_STACK;
        else if (p[i].item == item && p[i].quantity < MAX_STACK) room += MAX_STACK - p[i].quantity;
    }
    MEM_ReleasePointer(Merchant_data_handle);
    return room;
}

// Works in two passes so that started stacks fill up before an empty slot is used. Selling 20 to a
// stock with a slot of 90 puts 9 there and 11 in the first empty slot. If the stock cannot be
// claimed, the packet stays unchanged, and what does not fit stays in it.
void Add_to_merchant_stock(uint32_t packet) {
    auto* from = static_cast<ItemPacket*>(Game_ToHostChecked(packet, sizeof(ItemPacket)));
    if (!from || empty(*from)) return;
    ItemPacket* p = claim_stock();
    if (!p) return;
    for (uint16_t i = 0; i < MERCHANT_SLOTS && from->quantity; i++) {
        // Slots at 99 or more are skipped, which also leaves unlimited stock at 255 and keeps the
        // subtraction below positive.
        if (empty(p[i]) || p[i].item != from->item || p[i].quantity >= MAX_STACK) continue;
        const uint8_t n = uint8_t(std::min<int>(MAX_STACK - p[i].quantity, from->quantity));
        p[i].quantity = uint8_t(p[i].quantity + n);
        from->quantity = uint8_t(from->quantity - n);
    }
    for (uint16_t i = 0; i < MERCHANT_SLOTS && from->quantity; i++) {
        if (!empty(p[i])) continue;
        // The whole packet is copied so that its other fields come along; then the quantity is cut
        // to one stack.
        p[i] = *from;
        p[i].quantity = uint8_t(std::min<int>(from->quantity, MAX_STACK));
        from->quantity = uint8_t(from->quantity - p[i].quantity);
    }
    MEM_ReleasePointer(Merchant_data_handle);
    if (from->quantity == 0) *from = ItemPacket{};
}

// Refused sales return before Text_price is touched. The product of two 16-bit numbers fits in 32
// bits. Seven units at 15 make 105, shown as 10 and 5. An answer other than the first button
// counts as no.
uint16_t Confirm_sale(uint16_t count, uint16_t unit_price) {
    if (count == 0 || unit_price < 2) return 0;
    const uint32_t total = uint32_t(count) * unit_price;
    Text_price = total;
    char question[kQuestionSize];
    Format_checked_numbers(question, sizeof question, Game_ToHostAs<const char>(System_text_address(MERCHANT_TEXT_SALE)),
                           total / 10, total % 10, 2);
    return Loot_requesters.question(Game_ToGame(question), System_text_address(MERCHANT_TEXT_YES),
                                    System_text_address(MERCHANT_TEXT_NO)) == 1
               ? 1
               : 0;
}
