// The inventory counters; see invento_counters.h.
#include "src/invento_counters.h"

#include <array>

#include "platform/clib_printf.h"
#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/gfx_put.h"
#include "src/invento.h"
#include "src/party_gold.h"
#include "src/prtlogic.h"
#include "src/ui/checked_format.h"
#include "src/ui/highlight.h"
#include "src/ui/layers.h"
#include "src/ui/popup.h"
#include "src/ui/ui_services.h"
#include "src/ui/userface.h"
#include "zk/text.h"

namespace {

// Draws small number boxes for damage, protection, carried weight and party gold, and describes
// them in the status line. One set of methods serves them; a method learns its kind by comparing
// the object's class address with the class table. A new counter starts at the real value, and
// later updates move the shown number towards it in steps and redraw on a change. Apart from gold,
// the values come from Inventory_data_handle, which must be set before a counter is added.
enum CounterKind { DAMAGE, PROTECTION, WEIGHT, GOLD, KINDS };

// Icons drawn from rows of characters: '.' transparent, else the colour of
// the letter (a dark outline, b face, c light edge).
template <size_t N>
constexpr std::array<uint8_t, N> icon(const char (&rows)[N + 1]) {
    // N leaves out the string's closing zero. The parameter type demands exactly N characters, so
    // an icon with a missing or extra character does not compile.
    std::array<uint8_t, N> p{};
    for (size_t i = 0; i < N; i++) p[i] = rows[i] == 'a' ? 196 : rows[i] == 'b' ? 203 : rows[i] == 'c' ? 207 : 0;
    return p;
}
constinit const auto g_damage = icon<64>(
    ".....aca"
    "....acba"
    "...acba."
    "a.acba.."
    "aacba..."
    ".aba...."
    "abaa...."
    "aa.a....");
constinit const auto g_protection = icon<48>(
    "aaaaaa"
    "acccba"
    "acbbba"
    "acbbba"
    "acbbba"
    ".abba."
    ".abba."
    "..aa..");
constinit const auto g_gold = icon<120>(
    "...aaaaaa..."
    "..acccccba.."
    ".acbbbbbbba."
    "acbbaaaabbba"
    "acbabbbbbbba"
    "acbabbbbbbba"
    "acbbaaaabbba"
    ".abbbbbbbba."
    "..abbbbbba.."
    "...aaaaaa...");

UiClass g_classes[KINDS];
UiMethodEntry g_methods[KINDS][6];

InventoryCounter* counter_at(uint32_t object) { return Game_ToHostAs<InventoryCounter>(object); }

// The class address is the sole mark of the kind, so the classes must stay in the table in enum
// order. An unknown class is treated as damage.
CounterKind kind_of(const InventoryCounter& c) {
    for (int k = 0; k < KINDS; k++)
        if (c.header.ui_class == Game_ToGame(&g_classes[k])) return CounterKind(k);
    return DAMAGE;
}

int32_t real_value(CounterKind kind) {
    switch (kind) {
    // The cast reads the low 16 bits as a signed number, so 65535 becomes -1.
    case DAMAGE: return int16_t(Get_damage(Inventory_data_handle));
    case PROTECTION: return int16_t(Get_protection(Inventory_data_handle));
    case WEIGHT: return int32_t(Get_carried_weight(Inventory_data_handle));
    case GOLD: return Get_party_gold();
    default: return 0;
    }
}

int32_t sign(int32_t v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }
int32_t magnitude(int32_t v) { return v < 0 ? -v : v; }

void show_in_status_line(const char* text) { Execute_method(Status_line_object, UI_SET_VALUE, Game_ToGame(text)); }

const char* system_text(uint16_t n) { return Game_ToHostAs<const char>(System_text_address(n)); }

uint32_t make_class(CounterKind kind) {
    UiClass& c = g_classes[kind];
    // The class is filled in on the first request and reused afterwards. Its object size is that
    // of InventoryCounter, which gives room for the shown and second values behind the header.
    if (!c.methods) {
        UiMethodEntry* m = g_methods[kind];
        m[0] = UiMethodEntry{UI_INIT, Game_RoutineId(&Init_inventory_counter)};
        m[1] = UiMethodEntry{UI_DRAW, Game_RoutineId(&Draw_inventory_counter)};
        m[2] = UiMethodEntry{UI_UPDATE, Game_RoutineId(&Update_inventory_counter)};
        m[3] = UiMethodEntry{UI_DESCRIBE, Game_RoutineId(&Describe_inventory_counter)};
        m[4] = UiMethodEntry{UI_TOUCHED, Game_RoutineId(&Touch_active_object)};
        m[5] = UiMethodEntry{0, 0};
        c = UiClass{0, sizeof(InventoryCounter), Game_ToGame(m)};
    }
    return Game_ToGame(&c);
}

}  // namespace

uint32_t Damage_counter_class() { return make_class(DAMAGE); }
uint32_t Protection_counter_class() { return make_class(PROTECTION); }
uint32_t Weight_counter_class() { return make_class(WEIGHT); }
uint32_t Party_gold_counter_class() { return make_class(GOLD); }

int32_t Counter_step(int32_t shown, int32_t real) {
    // The step shrinks with the distance and cannot overshoot. A gap of 250 takes two steps of
    // 100, four of 10 and, as exactly 10 no longer counts as more than 10, ten of 1.
    const int32_t d = real - shown;
    if (magnitude(d) > 100) return shown + 100 * sign(d);
    if (magnitude(d) > 10) return shown + 10 * sign(d);
    return shown + sign(d);
}

int32_t Weight_counter_step(int32_t shown, int32_t real) {
    // Only whole thousands are displayed, so a change within the same thousand is ignored: 12300
    // stays when the real weight is 12900. From 5000 towards 27500 the value goes 15000, 25000,
    // 26000, 27000 and stops there.
    if (real / 1000 == shown / 1000) return shown;
    const int32_t d = real - shown;
    if (magnitude(d) > 10000) return shown + 10000 * sign(d);
    if (magnitude(d) > 1000) return shown + 1000 * sign(d);
    return real;
}

uint32_t Init_inventory_counter(uint32_t object, uint32_t, uint32_t) {
    InventoryCounter* c = counter_at(object);
    const CounterKind kind = kind_of(*c);
    // Starting at the real value means that a newly opened screen does not count up from 0.
    c->shown = real_value(kind);
    // For weight, second remembers the carrying capacity, which decides the ink and lets an update
    // notice a change.
    if (kind == WEIGHT) c->second = int32_t(Get_carry_capacity(Inventory_data_handle));
    return 0;
}

uint32_t Draw_inventory_counter(uint32_t object, uint32_t, uint32_t) {
    const InventoryCounter c = *counter_at(object);
    const CounterKind kind = kind_of(c);
    const int16_t x = c.header.window_x, y = c.header.window_y;
    const uint16_t w = c.header.width;
    const uint32_t map = Current_OPM;
    // Background and box go down first, because they would cover the icon and the number.
    Draw_object_background(object);
    Draw_pressed_box(map, x, y, w, c.header.height);
    if (kind == DAMAGE) GFX_PutMaskedBlock(map, x + 1, y + 1, 8, 8, Game_ToGame(g_damage.data()));
    if (kind == PROTECTION) GFX_PutMaskedBlock(map, x + 1, y + 1, 6, 8, Game_ToGame(g_protection.data()));
    // The icon is 12 wide and centred: in a box of 70 it starts 29 pixels from the left.
    if (kind == GOLD) GFX_PutMaskedBlock(map, x + (w - 12) / 2, y + 1, 12, 10, Game_ToGame(g_gold.data()));
    // The overload ink depends on the number being shown, so it can change part of the way through
    // the counting. A weight equal to the capacity still gets the normal ink.
    TEXT_SetDefaultInk(kind == WEIGHT && c.shown > c.second ? COUNTER_OVERLOAD_INK : COUNTER_INK);
    char text[80];
    switch (kind) {
    case DAMAGE:
    case PROTECTION:
        Game_snprintf(Game_ToGame(text), 20, ":%3d", int(c.shown));
        // The text starts one free pixel after the icon: 1 + 8 + 1 = 10 for damage, 1 + 6 + 1 = 8
        // for protection.
        TEXT_Print(map, int16_t(x + (kind == DAMAGE ? 10 : 8)), int16_t(y + 1), Game_ToGame(text));
        break;
    case WEIGHT:
        // The division drops the remainder, so 12900 is printed as 12.
        Format_checked_numbers(text, sizeof text, system_text(COUNTER_TEXT_WEIGHT), c.shown / 1000, 0, 1);
        TEXT_PrintCentred(map, int16_t(x + 1), int16_t(y + 1), uint16_t(w - 2), Game_ToGame(text));
        break;
    case GOLD:
        TEXT_PrintCentred(map, int16_t(x + 1), int16_t(y + 1), uint16_t(w - 2), System_text_address(COUNTER_TEXT_GOLD));
        // Gold is held in tenths: 1234 prints as 123.4.
        Game_snprintf(Game_ToGame(text), sizeof text, "%ld.%d", long(c.shown / 10), int(c.shown % 10));
        TEXT_PrintCentred(map, int16_t(x + 1), int16_t(y + 11), uint16_t(w - 2), Game_ToGame(text));
        break;
    default: break;
    }
    return 0;
}

uint32_t Update_inventory_counter(uint32_t object, uint32_t, uint32_t) {
    InventoryCounter* c = counter_at(object);
    const CounterKind kind = kind_of(*c);
    if (kind == WEIGHT) {
        const int32_t capacity = int32_t(Get_carry_capacity(Inventory_data_handle));
        // A capacity change is handled by itself and ends this update, so the weight is not
        // stepped in the same call.
        if (capacity != c->second) {
            // The ink may change; the weight moves from the next refresh on.
            c->second = capacity;
            Execute_method(c->header.handle, UI_DRAW, 0);
            return 0;
        }
        const int32_t next = Weight_counter_step(c->shown, real_value(WEIGHT));
        // No step means no redraw, even if the real weight still differs by less than a thousand.
        if (next == c->shown) return 0;
        c->shown = next;
    } else {
        const int32_t real = real_value(kind);
        if (real == c->shown) return 0;
        c->shown = Counter_step(c->shown, real);
    }
    Execute_method(c->header.handle, UI_DRAW, 0);
    return 0;
}

uint32_t Describe_inventory_counter(uint32_t object, uint32_t, uint32_t) {
    const InventoryCounter c = *counter_at(object);
    const CounterKind kind = kind_of(c);
    char text[100];
    switch (kind) {
    case DAMAGE:
        // The description uses the real value, which can be ahead of a box that is still counting.
        Format_checked_numbers(text, sizeof text, system_text(COUNTER_TEXT_DAMAGE_DESCRIBE), real_value(DAMAGE), 0, 1);
        break;
    case PROTECTION:
        Format_checked_numbers(text, sizeof text, system_text(COUNTER_TEXT_PROTECTION_DESCRIBE),
                               real_value(PROTECTION), 0, 1);
        break;
    case WEIGHT:
        // Weight is the exception: it passes the shown value, undivided, next to a freshly read
        // capacity.
        Format_checked_numbers(text, sizeof text, system_text(COUNTER_TEXT_WEIGHT_DESCRIBE), c.shown,
                               int32_t(Get_carry_capacity(Inventory_data_handle)), 2);
        break;
    default: {
        const int32_t gold = real_value(GOLD);
        // The tenths are split into whole gold and remainder, so 1234 gives 123 and 4.
        Format_checked_numbers(text, sizeof text, system_text(COUNTER_TEXT_GOLD_DESCRIBE), gold / 10, gold % 10, 2);
        break;
    }
    }
    show_in_status_line(text);
    return 0;
}
