// Gold and food icons; see gold_food.h.
#include "src/gold_food.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/examitem.h"
#include "src/game.h"
#include "src/gfx_put.h"
#include "src/invento.h"
#include "src/invitems.h"
#include "src/item_claims.h"
#include "src/loot.h"
#include "src/overlay.h"
#include "src/prtlogic.h"
#include "src/ui/boolreq.h"
#include "src/ui/checked_format.h"
#include "src/ui/colours.h"
#include "src/ui/highlight.h"
#include "src/ui/inputnr.h"
#include "src/ui/ui_services.h"
#include "src/ui/userface.h"
#include "zk/mem.h"
#include "zk/opm.h"
#include "zk/text.h"

// Lets the player see, take, hand over and throw away gold and food through small icons bound to
// an owner's amount. An owner is a kind plus a handle, and two tables indexed by kind turn that
// pair into a read or a write, so the icon methods do not care where the amount is stored. Taking
// an amount debits the owner at once and keeps it in shared carry state until drops have handed it
// on or back. Icons draw a separate shown amount that follows the real one. Calls that ask the
// player or run the display can move icons, so methods copy what they need first and look the icon
// up again by handle. Questions go through the replaceable pointers below.
LootRequesters Loot_requesters = {&Input_amount, &Input_decimal_amount, &Ask_question, &Ask_yes_no,
                                  &Open_examine_window};
// Pick_up_gold_food sets these three together before the drag starts, and drops then lower the
// carried amount. The source pair is not cleared afterwards, so it has a meaning during a carry
// only.
uint16_t Carried_gold_food = 0;
uint16_t Gold_food_source_kind = 0;
uint32_t Gold_food_source_owner = 0;

int32_t Ask_item_amount(const ItemPacket& p, uint16_t prompt, int32_t maximum) {
    // A quantity of 0 also answers 1 here, so a caller that can meet an empty packet has to check
    // for it first.
    if (p.quantity <= 1) return 1;
    const int32_t a = Loot_requesters.amount(1, 0, maximum, System_text_address(prompt), 16, 16, Item_graphics_handle,
                                             item_claims::icon_offset(Game_ToGame(&p)));
    // The maximum is only passed to the requester; the bound enforced here is the packet's
    // quantity.
    return std::clamp<int32_t>(a, 0, p.quantity);
}

namespace {

constexpr const char* kSource = "src\\goldfood";
constexpr uint16_t kHighlightTable = 6;  // white at 20 %
constexpr int16_t kGoldSpriteX = -11, kFoodSpriteX = -7, kSpriteY = 3;
constexpr uint16_t kMenuOffsetX = 16, kMenuOffsetY = 8;

// A pile of three coins: rims dark, faces bright, a glint.
constexpr auto make_gold() {
    // Starts as zeros, so pixels that no coin covers stay colour 0 and are transparent in the
    // masked put.
    std::array<uint8_t, GOLD_PICTURE_WIDTH * GOLD_FOOD_PICTURE_HEIGHT> p{};
    // The order matters: a later coin paints over an earlier one, so the upper coin, listed last,
    // lies on top of the two lower ones.
    const int centres[3][2] = {{3, 6}, {8, 6}, {6, 3}};
    for (const auto& c : centres)
        for (int y = 0; y < GOLD_FOOD_PICTURE_HEIGHT; y++)
            for (int x = 0; x < GOLD_PICTURE_WIDTH; x++) {
                const int dx = x - c[0], dy = y - c[1];
                // With these weights d <= 36 is an ellipse reaching 3 pixels sideways and 2 up or
                // down. For example dx 3, dy 0 gives 36, a rim pixel; dx 2, dy 0 gives 16, a face
                // pixel; dx -1, dy -1 gives 13 and takes the glint colour.
                const int d = dx * dx * 4 + dy * dy * 9;
                if (d <= 36) p[size_t(y * GOLD_PICTURE_WIDTH + x)] = d >= 20 ? 212 : (dx == -1 && dy == -1 ? 207 : 216);
            }
    return p;
}

// A ration: a loaf with a crust and a cut, and a small cheese.
constexpr auto make_food() {
    std::array<uint8_t, FOOD_PICTURE_WIDTH * GOLD_FOOD_PICTURE_HEIGHT> p{};
    // The loaf fills columns 1 to 13 of rows 1 to 9. Its four corners are skipped and stay
    // transparent, which rounds the shape.
    for (int y = 1; y < GOLD_FOOD_PICTURE_HEIGHT; y++)
        for (int x = 1; x < 14; x++) {
            const bool edge = y == 1 || y == 9 || x == 1 || x == 13;
            const bool corner = (y == 1 || y == 9) && (x == 1 || x == 13);
            if (corner) continue;
            p[size_t(y * FOOD_PICTURE_WIDTH + x)] = edge ? 245 : (x == 5 || x == 9 ? 246 : 249);
        }
    // The cheese begins at column 14, right after the loaf's last column, so neither overwrites
    // the other. Its top row and right column take the darker edge colour index.
    for (int y = 5; y < GOLD_FOOD_PICTURE_HEIGHT; y++)
        for (int x = 14; x < 20; x++) p[size_t(y * FOOD_PICTURE_WIDTH + x)] = (y == 5 || x == 19) ? 213 : 218;
    return p;
}

// Thirteen methods and the closing zero entry. The table is static because the class record keeps
// its game address.
UiMethodEntry g_methods[14];
UiClass g_class{};
// Static, because the menu refers to its entry by address and the popup code is given the menu's
// address.
PopupMenuEntry g_menu_entry{};
PopupMenu g_menu{};

// The pointer is good only until the object pool moves; copy the fields that are needed later
// before calling out.
GoldFoodIcon* icon_at(uint32_t icon) { return Game_ToHostAs<GoldFoodIcon>(icon); }

bool is_gold(uint16_t kind) { return kind == GOLD_FOOD_GOLD || kind == GOLD_FOOD_CHEST_GOLD || kind == GOLD_FOOD_LOOT_GOLD; }

uint32_t picture(uint16_t gold) { return gold ? Game_ToGame(Gold_picture.data()) : Game_ToGame(Food_picture.data()); }
uint16_t picture_width(uint16_t gold) { return gold ? GOLD_PICTURE_WIDTH : FOOD_PICTURE_WIDTH; }

// Gold is counted in tenths: 125 prints as 12.5 for gold and as 125 for food. The longest result,
// 6553.5, fits the buffer easily.
void format_amount(char (&out)[20], uint16_t gold, uint16_t amount) {
    if (gold) std::snprintf(out, sizeof out, "%u.%u", unsigned(amount / 10), unsigned(amount % 10));
    else std::snprintf(out, sizeof out, "%u", unsigned(amount));
}

// ---- The six readers and writers, in kind order ----

uint16_t read_word(uint32_t owner, uint32_t offset) {
    // Both bytes of the word must lie inside the block, so the chest gold at offset 144 needs a
    // block of at least 146 bytes. A missing owner, a short block or a failed claim reads as 0.
    if (!owner || MEM_GetBlockSize(owner) < offset + 2) return 0;
    const uint32_t block = MEM_ClaimPointer(owner);
    if (!block) return 0;
    // The value is copied out before the release, as the block address is meant for use during the
    // claim.
    const uint16_t v = Game_ReadU16(Game_ToHost(block + offset));
    MEM_ReleasePointer(owner);
    return v;
}

void write_word(uint32_t owner, uint32_t offset, uint16_t value) {
    // The same conditions as in read_word, but a write that cannot be made is dropped without
    // telling the caller.
    if (!owner || MEM_GetBlockSize(owner) < offset + 2) return;
    const uint32_t block = MEM_ClaimPointer(owner);
    if (!block) return;
    std::memcpy(Game_ToHost(block + offset), &value, 2);
    MEM_ReleasePointer(owner);
}

uint16_t shown_loot(uint32_t amount) { return uint16_t(std::min<uint32_t>(amount, LOOT_WORD_MAX)); }
// The word changes by what the icon's amount changed, so what lies above
// 65535 stays in the list.
void write_loot(uint32_t& word, uint16_t value) {
    // Example: a word of 70000 shows as 65535. Taking 535 writes 65000, the difference of 535 is
    // subtracted, and the word becomes 69465 instead of dropping to 65000.
    const uint16_t before = shown_loot(word);
    word = value >= before ? word + (value - before) : word - (before - value);
}

uint16_t read_gold(uint32_t o) { return read_word(o, offsetof(CharacterData, gold)); }
uint16_t read_food(uint32_t o) { return read_word(o, offsetof(CharacterData, food)); }
uint16_t read_chest_gold(uint32_t o) { return read_word(o, CHEST_GOLD_OFFSET); }
uint16_t read_chest_food(uint32_t o) { return read_word(o, CHEST_FOOD_OFFSET); }
// The loot amounts are globals, so the owner argument is ignored; it is there to fit the reader
// table's signature.
uint16_t read_loot_gold(uint32_t) { return shown_loot(Loot_gold); }
uint16_t read_loot_food(uint32_t) { return shown_loot(Loot_food); }
void write_gold(uint32_t o, uint16_t v) { write_word(o, offsetof(CharacterData, gold), v); }
void write_food(uint32_t o, uint16_t v) { write_word(o, offsetof(CharacterData, food), v); }
void write_chest_gold(uint32_t o, uint16_t v) { write_word(o, CHEST_GOLD_OFFSET, v); }
void write_chest_food(uint32_t o, uint16_t v) { write_word(o, CHEST_FOOD_OFFSET, v); }
void write_loot_gold(uint32_t, uint16_t v) { write_loot(Loot_gold, v); }
void write_loot_food(uint32_t, uint16_t v) { write_loot(Loot_food, v); }

// Indexed by owner kind, so the order here and in kWriters must follow the GOLD_FOOD_ enum. A new
// kind needs an entry in both tables and a decision in is_gold.
uint16_t (*const kReaders[GOLD_FOOD_KINDS])(uint32_t) = {&read_gold,       &read_food,      &read_chest_gold,
                                                          &read_chest_food, &read_loot_gold, &read_loot_food};
void (*const kWriters[GOLD_FOOD_KINDS])(uint32_t, uint16_t) = {&write_gold,       &write_food,      &write_chest_gold,
                                                               &write_chest_food, &write_loot_gold, &write_loot_food};

// The icon's owner, read before any call that may move the object pool.
struct Owner {
    // Handle 0 means that no icon was found, which is what the bool conversion tests.
    uint16_t handle = 0;
    uint16_t kind = 0;
    uint32_t owner = 0;
    uint16_t gold = 0;
    explicit operator bool() const { return handle != 0; }
};
Owner owner_of(uint32_t icon) {
    const GoldFoodIcon* i = icon_at(icon);
    if (!i) return {};
    return Owner{i->header.handle, i->kind, i->owner, i->gold};
}

// The requester starts at 1 with a minimum of 0, so 0 is how the player declines. The answer is
// held to 0..maximum before it is narrowed to 16 bits. The picture is passed as a game address in
// the offset argument, with an icon handle of 0.
uint16_t ask_amount(uint16_t gold, uint16_t maximum, uint16_t gold_prompt, uint16_t food_prompt) {
    const auto ask = gold ? Loot_requesters.decimal_amount : Loot_requesters.amount;
    const int32_t n = ask(1, 0, maximum, System_text_address(gold ? gold_prompt : food_prompt), picture_width(gold),
                          GOLD_FOOD_PICTURE_HEIGHT, 0, picture(gold));
    return uint16_t(std::clamp<int32_t>(n, 0, maximum));
}

// Paints from back to front: background, box, optional tint, then picture and number. The tint
// must come before Draw_gold_food_icon, or it would recolour the picture and the digits too.
void draw_look(uint32_t icon, void (*box)(uint32_t, int16_t, int16_t, uint16_t, uint16_t), bool bright) {
    const GoldFoodIcon* i = icon_at(icon);
    if (!i) return;
    // A copy, so that the rectangle stays usable whatever the drawing calls do to the object pool.
    const UiObject h = i->header;
    Draw_object_background(icon);
    box(Current_OPM, h.window_x, h.window_y, h.width, h.height);
    if (bright)
        GFX_RecolourBox(Current_OPM, h.window_x, h.window_y, h.width, h.height,
                        Game_ToGame(ShadingTables[kHighlightTable]));
    Draw_gold_food_icon(icon);
}

// Goes through the handle rather than an address, so it can be called after the pool has moved.
// Handle 0 stands for no icon and is skipped.
void redraw(uint16_t handle) {
    if (handle) Execute_method(handle, UI_DRAW, 0);
}

}  // namespace

constinit const std::array<uint8_t, GOLD_PICTURE_WIDTH * GOLD_FOOD_PICTURE_HEIGHT> Gold_picture = make_gold();
constinit const std::array<uint8_t, FOOD_PICTURE_WIDTH * GOLD_FOOD_PICTURE_HEIGHT> Food_picture = make_food();

uint32_t Gold_food_icon_class() {
    // Filled on the first call. Later calls return the same address, which Find_gold_food_icon
    // relies on when it compares classes.
    if (!g_class.methods) {
        const UiMethodEntry methods[] = {
            {UI_INIT, Game_RoutineId(&Init_gold_food_icon)},
            {UI_DRAW, Game_RoutineId(&Draw_gold_food_icon_method)},
            {UI_UPDATE, Game_RoutineId(&Update_gold_food_icon)},
            {UI_PRESSED, Game_RoutineId(&Draw_gold_food_icon_pressed)},
            {UI_HIGHLIGHT, Game_RoutineId(&Draw_gold_food_icon_highlighted)},
            {UI_DESCRIBE, Game_RoutineId(&Describe_gold_food_icon)},
            {UI_RIGHT_CLICK_DONE, Game_RoutineId(&Open_gold_food_menu)},
            {UI_LEFT_CLICK, Game_RoutineId(&Click_gold_food_icon)},
            {UI_LEFT_DOUBLE_CLICK, Game_RoutineId(&Double_click_gold_food_icon)},
            {UI_RIGHT_CLICK, Game_RoutineId(&Track_right_click)},
            {UI_DROP, Game_RoutineId(&Drop_on_gold_food_icon)},
            {UI_DROP_CHECK, Game_RoutineId(&Check_gold_food_drop)},
            {UI_TOUCHED, Game_RoutineId(&Touch_active_object)},
            {0, 0},
        };
        // Adding a method without enlarging g_methods stops the build here, before the copy could
        // overrun the table.
        static_assert(sizeof methods == sizeof g_methods);
        std::memcpy(g_methods, methods, sizeof methods);
        g_class = UiClass{0, sizeof(GoldFoodIcon), Game_ToGame(g_methods)};
    }
    return Game_ToGame(&g_class);
}

// ---- Amounts -------------------------------------------------------------------------------

uint16_t Get_owner_gold_food(uint16_t kind, uint32_t owner) {
    // The kind is checked before it indexes the table; there is no other bounds check behind this
    // one.
    return kind < GOLD_FOOD_KINDS ? kReaders[kind](owner) : 0;
}

void Set_owner_gold_food(uint16_t kind, uint32_t owner, uint16_t amount) {
    if (kind < GOLD_FOOD_KINDS) kWriters[kind](owner, amount);
}

uint16_t Get_gold_food_amount(uint32_t icon) {
    const Owner o = owner_of(icon);
    return o ? Get_owner_gold_food(o.kind, o.owner) : 0;
}

// Changes the owner's amount but not the shown one; Update_gold_food_icon brings the number on the
// screen up to it.
void Set_gold_food_amount(uint32_t icon, uint16_t amount) {
    const Owner o = owner_of(icon);
    if (o) Set_owner_gold_food(o.kind, o.owner, amount);
}

uint16_t Gold_food_room(uint16_t amount) {
    // The test comes first because the subtraction would go negative and wrap in 16 bits: 40000
    // would give a room of 58303 instead of 0. An amount of 32760 leaves room for 7.
    return amount >= GOLD_FOOD_OWNER_MAX ? 0 : uint16_t(GOLD_FOOD_OWNER_MAX - amount);
}

uint32_t Find_gold_food_icon(uint16_t kind, uint32_t owner) {
    const uint32_t cls = Gold_food_icon_class();
    // Handles start at 1, since 0 means no object. If two icons share an owner, the one with the
    // lower handle is found.
    for (uint16_t h = 1; h <= UI_MAX_OBJECTS; h++) {
        const UiObject* o = UI_Object(h);
        // The class must match before the cast below, because other kinds of objects do not have
        // the kind and owner fields.
        if (!o || o->ui_class != cls) continue;
        const auto* i = reinterpret_cast<const GoldFoodIcon*>(o);
        if (i->kind == kind && i->owner == owner) return Game_ToGame(o);
    }
    return 0;
}

// ---- Methods -------------------------------------------------------------------------------

uint32_t Init_gold_food_icon(uint32_t icon, uint32_t data, uint32_t) {
    GoldFoodIcon* i = icon_at(icon);
    const auto* init = static_cast<const GoldFoodIconInit*>(Game_ToHostChecked(data, sizeof(GoldFoodIconInit)));
    // Without a readable init record the icon's own fields are left as they were.
    if (!i || !init) return 0;
    i->kind = init->kind;
    i->owner = init->owner;
    i->gold = is_gold(i->kind) ? 1 : 0;
    // Starting at the real amount makes a new icon show it at once instead of counting up from 0.
    i->shown = Get_owner_gold_food(i->kind, i->owner);
    return 0;
}

void Draw_gold_food_icon(uint32_t icon) {
    const GoldFoodIcon* i = icon_at(icon);
    if (!i) return;
    // The header, the flag and the amount are copied before the first drawing call, so the icon
    // pointer is not needed after it.
    const UiObject h = i->header;
    const uint16_t gold = i->gold, shown = i->shown;
    TEXT_SetDefaultInk(1);
    const int16_t x = int16_t(h.window_x + (int(h.width) - int(picture_width(gold))) / 2);
    // The picture takes rows 1 to 10 of the icon, so the number printed at row 11 starts directly
    // below it.
    GFX_PutMaskedBlock(Current_OPM, x, int16_t(h.window_y + 1), picture_width(gold), GOLD_FOOD_PICTURE_HEIGHT,
                       picture(gold));
    char text[20];
    format_amount(text, gold, shown);
    TEXT_PrintCentred(Current_OPM, int16_t(h.window_x + 1), int16_t(h.window_y + 11), uint16_t(h.width - 2),
                      Game_ToGame(text));
}

uint32_t Draw_gold_food_icon_method(uint32_t icon, uint32_t, uint32_t) {
    draw_look(icon, &Draw_box, false);
    return 0;
}

uint32_t Draw_gold_food_icon_pressed(uint32_t icon, uint32_t, uint32_t) {
    draw_look(icon, &Draw_pressed_box, false);
    return 0;
}

uint32_t Draw_gold_food_icon_highlighted(uint32_t icon, uint32_t, uint32_t) {
    draw_look(icon, &Draw_box, true);
    return 0;
}

uint32_t Update_gold_food_icon(uint32_t icon, uint32_t, uint32_t) {
    GoldFoodIcon* i = icon_at(icon);
    if (!i) return 0;
    // The true difference: an owner's word may hold more than 32767.
    const int32_t d = int32_t(Get_owner_gold_food(i->kind, i->owner)) - int32_t(i->shown);
    // Equal amounts return before the redraw, so an icon at rest costs no drawing.
    if (d == 0) return 0;
    const int32_t size = std::abs(d);
    // One step a call, chosen by the distance left. A difference of 1234 takes 10 calls: one of
    // 1000, two of 100, three of 10 and four of 1. The comparisons are strict, so exactly 100 goes
    // on in tens and exactly 10 in ones; a step is never larger than the distance, so the count
    // cannot overshoot.
    const int32_t step = size > 1000 ? 1000 : size > 100 ? 100 : size > 10 ? 10 : 1;
    i->shown = uint16_t(i->shown + (d > 0 ? step : -step));
    redraw(i->header.handle);
    return 0;
}

uint32_t Describe_gold_food_icon(uint32_t icon, uint32_t, uint32_t) {
    const Owner o = owner_of(icon);
    if (!o) return 0;
    // Reads the real amount, so the status line can be ahead of a number that is still counting.
    const uint16_t a = Get_owner_gold_food(o.kind, o.owner);
    char text[100];
    const char* format = Game_ToHostAs<const char>(System_text_address(o.gold ? GOLD_FOOD_TEXT_GOLD : GOLD_FOOD_TEXT_FOOD));
    // Gold fills two numbers, whole part and tenth, and food one; the last argument gives that
    // count and must agree with the system text.
    if (o.gold) Format_checked_numbers(text, sizeof text, format, a / 10, a % 10, 2);
    else Format_checked_numbers(text, sizeof text, format, a, 0, 1);
    Execute_method(Status_line_object, UI_SET_VALUE, Game_ToGame(text));
    return 0;
}

uint32_t Click_gold_food_icon(uint32_t icon, uint32_t, uint32_t) {
    const Owner o = owner_of(icon);
    if (!o) return 0;
    const uint16_t a = Get_owner_gold_food(o.kind, o.owner);
    // An empty owner returns before the click is tracked.
    if (a == 0 || !Track_left_click(icon)) return 0;
    // A single unit is taken without asking, which for gold is one tenth. An answer of 0 takes
    // nothing.
    const uint16_t n = a == 1 ? 1 : ask_amount(o.gold, a, GOLD_FOOD_TEXT_GOLD_AMOUNT, GOLD_FOOD_TEXT_FOOD_AMOUNT);
    // The icon's address is fetched again by handle, because the requester may have let the object
    // pool move.
    if (n) Pick_up_gold_food(Get_object_data(o.handle, 402, kSource), n);
    return 0;
}

uint32_t Double_click_gold_food_icon(uint32_t icon, uint32_t, uint32_t) {
    // Takes the whole amount without a requester.
    const uint16_t a = Get_gold_food_amount(icon);
    if (a && Track_left_click(icon)) Pick_up_gold_food(icon, a);
    return 0;
}

uint32_t Check_gold_food_drop(uint32_t icon, uint32_t data, uint32_t) {
    const GoldFoodIcon* i = icon_at(icon);
    const auto* cell = static_cast<const uint32_t*>(Game_ToHostChecked(data, sizeof(uint32_t)));
    // The data is the address of a cell that holds the drag record's address, so both steps are
    // checked before the record is read.
    const auto* r = cell ? static_cast<const DragRecord*>(Game_ToHostChecked(*cell, sizeof(DragRecord))) : nullptr;
    if (!i || !r) return 0;
    // Gold and food never mix. Drop_gold_food_on_owner does not test this itself, so the answer
    // given here matters to it.
    return (i->gold && r->kind == DRAG_GOLD) || (!i->gold && r->kind == DRAG_FOOD) ? 1 : 0;
}

uint32_t Drop_on_gold_food_icon(uint32_t icon, uint32_t data, uint32_t) {
    const auto* cell = static_cast<const uint32_t*>(Game_ToHostChecked(data, sizeof(uint32_t)));
    if (Track_left_click(icon)) Drop_gold_food_on_icon(icon, cell ? *cell : 0);
    return 0;
}

uint32_t Open_gold_food_menu(uint32_t icon, uint32_t, uint32_t) {
    const GoldFoodIcon* i = icon_at(icon);
    if (!i) return 0;
    const UiObject h = i->header;
    // The entry is written anew at each opening, which also clears the disabled flag that
    // Prepare_gold_food_menu may have set the time before.
    g_menu_entry = PopupMenuEntry{POPUP_CLOSES, 0, GOLD_FOOD_TEXT_THROW, Game_RoutineId(&Throw_away_gold_food)};
    g_menu = PopupMenu{1, System_text_address(i->gold ? GOLD_FOOD_TEXT_GOLD_TITLE : GOLD_FOOD_TEXT_FOOD_TITLE), 0,
                       Game_RoutineId(&Prepare_gold_food_menu), Game_ToGame(&g_menu_entry)};
    // Must be set before the menu runs: Prepare_gold_food_menu and Throw_away_gold_food find their
    // icon through this handle.
    Popup_menu_object = h.handle;
    Do_popup_menu(int16_t(h.window_x + kMenuOffsetX), int16_t(h.window_y + kMenuOffsetY), Game_ToGame(&g_menu));
    return 0;
}

void Prepare_gold_food_menu(uint32_t menu) {
    const GoldFoodIcon* i = icon_at(Get_object_data(Popup_menu_object, 520, kSource));
    auto* m = static_cast<PopupMenu*>(Game_ToHostChecked(menu, sizeof(PopupMenu)));
    if (!i || !m) return;
    if (auto* e = static_cast<PopupMenuEntry*>(Game_ToHostChecked(m->entries, sizeof(PopupMenuEntry))))
        if (i->shown == 0) e->flags |= POPUP_DISABLED;
}

void Throw_away_gold_food(uint32_t, uint32_t) {
    const uint32_t icon = Get_object_data(Popup_menu_object, 531, kSource);
    const Owner o = owner_of(icon);
    if (!o) return;
    // Asks for an amount, then for confirmation, and debits the owner only after both. Backing out
    // at either point leaves everything unchanged.
    const uint16_t a = Get_owner_gold_food(o.kind, o.owner);
    if (a == 0) return;
    const uint16_t n = a == 1 ? 1 : ask_amount(o.gold, a, GOLD_FOOD_TEXT_THROW_GOLD, GOLD_FOOD_TEXT_THROW_FOOD);
    if (n == 0) return;
    if (!Loot_requesters.question(
            System_text_address(o.gold ? GOLD_FOOD_TEXT_THROW_GOLD_SURE : GOLD_FOOD_TEXT_THROW_FOOD_SURE),
            System_text_address(GOLD_FOOD_TEXT_YES), System_text_address(GOLD_FOOD_TEXT_NO)))
        return;
    // Read again: the requesters ran display updates meanwhile.
    const uint16_t now = Get_owner_gold_food(o.kind, o.owner);
    // Takes no more than is there now: if 50 was chosen but 30 are left, 30 are removed and the
    // 16-bit amount does not wrap.
    Set_owner_gold_food(o.kind, o.owner, uint16_t(now - std::min(n, now)));
    Animate_thrown_gold_food(Get_object_data(o.handle, 545, kSource), n);
    redraw(o.handle);
}

// ---- Carrying ------------------------------------------------------------------------------

void Draw_carried_gold_food(uint16_t gold, uint16_t amount) {
    // Serves both the first drawing in Pick_up_gold_food, before an overlay exists, and the redraw
    // after a partial drop. Without a drag image only the sprite description is updated.
    if (Drag_image_handle) {
        MEM_ClaimPointer(Drag_image_handle);
        const uint32_t map = Game_ToGame(&Drag_image_OPM);
        // Cleared first, or the digits of the previous amount would show through the new ones.
        OPM_FillBox(map, 0, 0, CARRIED_GOLD_FOOD_WIDTH, CARRIED_GOLD_FOOD_HEIGHT, 0);
        // These positions centre the picture in the 40-pixel image: (40 - 12) / 2 is 14 for gold
        // and (40 - 20) / 2 is 10 for food.
        GFX_PutMaskedBlock(map, gold ? 14 : 10, 0, picture_width(gold), GOLD_FOOD_PICTURE_HEIGHT, picture(gold));
        char text[20];
        format_amount(text, gold, amount);
        TEXT_SetDefaultInk(1);
        TEXT_PrintCentred(map, 0, 11, CARRIED_GOLD_FOOD_WIDTH, Game_ToGame(text));
        MEM_ReleasePointer(Drag_image_handle);
    }
    DragSpriteDescription.x = gold ? kGoldSpriteX : kFoodSpriteX;
    DragSpriteDescription.y = kSpriteY;
    DragSpriteDescription.frames = 1;
    if (Drag_sprite != OVERLAY_NO_SLOT) GFX_ChangeOverlay(Drag_sprite, Game_ToGame(&DragSpriteDescription));
}

void Pick_up_gold_food(uint32_t icon, uint16_t amount) {
    const Owner o = owner_of(icon);
    if (!o || amount == 0) return;
    const uint16_t a = Get_owner_gold_food(o.kind, o.owner);
    // Holding the amount to what the owner has now keeps the subtraction below from wrapping, even
    // if the owner's amount fell while a requester was open.
    amount = std::min(amount, a);
    if (amount == 0) return;
    // From here until a drop the amount exists only in Carried_gold_food, so a carry that was
    // abandoned without a drop would lose it.
    Set_owner_gold_food(o.kind, o.owner, uint16_t(a - amount));
    redraw(o.handle);
    Carried_gold_food = amount;
    Gold_food_source_kind = o.kind;
    Gold_food_source_owner = o.owner;
    Create_drag_image(CARRIED_GOLD_FOOD_WIDTH, CARRIED_GOLD_FOOD_HEIGHT, 1);
    // Reset before the image is drawn, so that Draw_carried_gold_food does not try to change an
    // overlay that has not been added yet.
    Drag_sprite = OVERLAY_NO_SLOT;
    Draw_carried_gold_food(o.gold, amount);
    // Added last, once the image is drawn and the description filled in.
    if (Drag_image_handle) Drag_sprite = GFX_AddOverlay(Game_ToGame(&DragSpriteDescription));
    Push_drag_pointer();
    Drag_source_member = Inventory_member;
    Start_drag(o.gold ? DRAG_GOLD : DRAG_FOOD, Game_RoutineId(&End_gold_food_carry),
               Get_object_data(o.handle, 590, kSource), 0);
}

void Drop_gold_food_on_owner(uint16_t kind, uint32_t owner, uint32_t icon) {
    if (kind >= GOLD_FOOD_KINDS) return;  // no owner to take it: the carry goes on
    const uint16_t a = Get_owner_gold_food(kind, owner);
    // Example: an owner holding 32700 has room for 67, so a carry of 100 hands over 67 and goes on
    // with 33. With no room nothing changes and the carry continues.
    const uint16_t t = std::min(Carried_gold_food, Gold_food_room(a));
    if (t == 0) return;
    // Read before the image flies, as the icon's address may no longer hold afterwards.
    const uint16_t handle = icon ? Game_ToHostAs<UiObject>(icon)->handle : 0;
    if (icon) Move_drag_image_to_object(icon);
    // The owner's amount is read again after the flight, so a change made meanwhile is added to
    // and not overwritten.
    Set_owner_gold_food(kind, owner, uint16_t(Get_owner_gold_food(kind, owner) + t));
    Carried_gold_food = uint16_t(Carried_gold_food - t);
    redraw(handle);
    if (Carried_gold_food == 0) {
        End_item_drag();
        return;
    }
    // The picture for the rest follows the receiving kind, so callers must pass an owner of the
    // same sort, gold or food, as the carry.
    Draw_carried_gold_food(is_gold(kind) ? 1 : 0, Carried_gold_food);
}

void Drop_gold_food_on_icon(uint32_t icon, uint32_t) {
    const Owner o = owner_of(icon);
    if (o) Drop_gold_food_on_owner(o.kind, o.owner, icon);
}

void End_gold_food_carry(uint32_t record) {
    const auto* r = static_cast<const DragRecord*>(Game_ToHostChecked(record, sizeof(DragRecord)));
    if (!r || (r->kind != DRAG_GOLD && r->kind != DRAG_FOOD)) return;
    // If the inventory's member is still the one the carry began with, Open_inventory must succeed
    // first; when it answers 0 the amount stays on the mouse.
    if (Inventory_member == Drag_source_member && !Open_inventory(Inventory_member)) return;
    // The source owner, found again: the screen may have been rebuilt since.
    const uint16_t kind = Gold_food_source_kind;
    const uint32_t owner = Gold_food_source_owner;
    // A result of 0 is fine here: the amount is still credited, and the flight and the redraw are
    // skipped.
    Drop_gold_food_on_owner(kind, owner, Find_gold_food_icon(kind, owner));
}

void Animate_thrown_gold_food(uint32_t icon, uint16_t amount) {
    const GoldFoodIcon* i = icon_at(icon);
    if (!i) return;
    const UiObject h = i->header;
    const uint16_t gold = i->gold;
    // One image for each unit up to five: an amount of 3 throws 3 and an amount of 500 throws 5.
    const uint16_t count = uint16_t(std::clamp<int>(amount, 1, MAX_THROWN_IMAGES));
    uint16_t slots[MAX_THROWN_IMAGES];
    for (uint16_t k = 0; k < count; k++) {
        OverlayObject d{OVERLAY_DRAW_MASKED,
                        0,
                        int16_t(h.x + (int(h.width) - int(picture_width(gold))) / 2),
                        int16_t(h.y + 1),
                        picture_width(gold),
                        GOLD_FOOD_PICTURE_HEIGHT,
                        1,
                        0,
                        0,
                        picture(gold),
                        0,
                        0,
                        0,
                        0};
        slots[k] = GFX_AddOverlay(Game_ToGame(&d));
        GFX_StartOverlayMotion(slots[k]);
    }
    for (;;) {
        bool running = false;
        // Once one image is found still moving, the remaining slots are not asked.
        for (uint16_t k = 0; k < count; k++) running = running || !GFX_OverlayMotionDone(slots[k]);
        // The call blocks until the motions are done, running display updates in between.
        // Quit_flag ends the wait early, so closing the program does not hang on the animation.
        if (!running || Quit_flag) return;
        Update_display();
    }
}
