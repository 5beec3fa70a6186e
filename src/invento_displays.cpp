// The inventory's left-part displays; see invento_displays.h.
#include "src/invento_displays.h"

#include <initializer_list>

#include "platform/clib_printf.h"
#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/game_screens.h"
#include "src/gfx_put.h"
#include "src/invento.h"
#include "src/party.h"
#include "src/party_logic.h"
#include "src/prtlogic.h"
#include "src/batform.h"
#include "src/magic.h"
#include "src/ui/checked_format.h"
#include "src/ui/colours.h"
#include "src/ui/highlight.h"
#include "src/ui/layers.h"
#include "src/ui/popup.h"
#include "src/ui/text_display.h"
#include "src/ui/ui_services.h"
#include "src/ui/userface.h"
#include "zk/mem.h"
#include "zk/opm.h"

// Draws the inventory panels for the open member and keeps them current through UI class tables,
// whose routines the interface calls by method. Init stores a snapshot where the panel has one and
// adds child objects, and Update compares that snapshot with the live character data and asks for
// UI_DRAW only when something differs. The panels paint on Screen_OPM, while the value bars are
// child objects that paint on Current_OPM at their window position. A bar reaches its numbers
// through a routine id it stores, so one bar class serves attributes and skills. Everything
// depends on the shared Inventory_data_handle and Inventory_member, which must name the same
// character.
PrintArea StatsTextArea = {6, 6, 123, 40};
// The last two fields are 0 only until Init_conditions_display writes the whole record, because
// the label's address and the routine id are fetched at run time.
ButtonRecord FormationButtonRecord = {BUTTON_TEXT, BUTTON_PUSH, 1, FORMATION_BUTTON_TEXT, 0, 0};
// The button record points at this variable, not at the text itself, so it has to be a global that
// outlives the Init call.
uint32_t Formation_button_label = 0;

namespace {

constexpr uint16_t kPortraitWidth = 34, kPortraitHeight = 37;
constexpr uint16_t kStatsText = 632;
constexpr uint16_t kLifeLabel = 633, kSpellLabel = 634, kExperienceLabel = 667, kTrainingLabel = 668;
// Names and labels are runs indexed by attribute or skill number: the eight attribute names take
// 635 to 642, so the skill names can start at 643. Describe_value_bar prints the names; the labels
// from 649 and 657 stand beside the bars.
constexpr uint16_t kAttributeNames = 635, kSkillNames = 643;
constexpr uint16_t kAttributesHeading = 647, kSkillsHeading = 648;
constexpr uint16_t kAttributeLabels = 649, kSkillLabels = 657;
constexpr uint16_t kConditionsHeading = 661, kLanguagesHeading = 662, kLanguageNames = 663;
constexpr uint16_t kSpellsHeading = 669, kSpellNames = 670, kSpellText = 673;
constexpr uint16_t kConditionNames = 609;
constexpr int kConditionBits = 12, kLanguageBits = 3, kSpellSlots = 3;

UiClass g_stats_class, g_attributes_class, g_conditions_class, g_bar_class;
// Each table has one entry more than its class has methods, for the closing {0, 0} that make_class
// writes. Adding a method to a class means enlarging its array here.
UiMethodEntry g_stats_methods[5], g_attributes_methods[4], g_conditions_methods[5], g_bar_methods[6];

uint32_t screen_map() { return Game_ToGame(&Screen_OPM); }
// Read afresh at every call, so after a change of member the next Update compares against the new
// character.
uint32_t member() { return Inventory_data_handle; }
const char* system_text(uint16_t n) { return Game_ToHostAs<const char>(System_text_address(n)); }

// The display's own rectangle from the back buffer.
void restore_background(const UiObject& o) {
    OPM_CopyOPMOPM(Game_ToGame(&Back_buffer_OPM), screen_map(), o.x, o.y, o.width, o.height, o.x, o.y);
}

// Fills the class and its method table on the first call and returns the same address afterwards;
// a nonzero methods field marks the class as built. The rows are copied without a bounds check, so
// the caller's array must hold them and the terminator.
uint32_t make_class(UiClass& c, UiMethodEntry* methods, uint16_t size, std::initializer_list<UiMethodEntry> rows) {
    if (!c.methods) {
        size_t i = 0;
        for (const UiMethodEntry& r : rows) methods[i++] = r;
        methods[i] = UiMethodEntry{0, 0};
        c = UiClass{0, size, Game_ToGame(methods)};
    }
    return Game_ToGame(&c);
}

// Must store every field that stats_changed compares. A field compared but not stored would differ
// at each Update and redraw the panel without end.
void read_stats(StatsDisplay& s) {
    s.level = Get_character_level(member());
    s.life_points = Get_life_points(member());
    s.max_life_points = Get_max_life_points(member());
    s.spell_points = Get_spell_points(member());
    s.max_spell_points = Get_max_spell_points(member());
    s.experience = Get_experience(member());
    s.training_points = Get_training_points(member());
}

bool stats_changed(const StatsDisplay& s) {
    return s.level != Get_character_level(member()) || s.life_points != Get_life_points(member()) ||
           s.max_life_points != Get_max_life_points(member()) || s.spell_points != Get_spell_points(member()) ||
           s.max_spell_points != Get_max_spell_points(member()) || s.experience != Get_experience(member()) ||
           s.training_points != Get_training_points(member());
}

// Conditions and languages are looked up by character handle, the timed spells by party member
// number and slot.
void read_conditions(ConditionsDisplay& c) {
    c.conditions = Get_conditions(member());
    c.languages = Get_character_languages(member());
    for (uint16_t i = 0; i < kSpellSlots; i++) {
        c.spells[i][0] = Get_active_spell_duration(Inventory_member, i);
        c.spells[i][1] = Get_active_spell_strength(Inventory_member, i);
    }
}

void heading(uint32_t map, int16_t y, uint16_t text) {
    TEXT_PrintCentredWithRules(map, 4, y, 127, System_text_address(text));
}

// The live value and maximum of a bar.
void live_values(uint32_t bar, int32_t* value, int32_t* maximum) {
    // Both results are set to 0 before the call, so a bar whose routine id gives no function shows
    // 0 of 0 instead of stack contents.
    const ValueBar* b = Game_ToHostAs<ValueBar>(bar);
    *value = *maximum = 0;
    if (auto* f = Game_RoutinePtr<ValueBarFunction>(b->value_function))
        f(Game_ToGame(value), Game_ToGame(maximum), b->index, bar);
}

// Moves by one per call and stops at the live value, so 40 on the way to 43 becomes 41, 42, 43 and
// then stays.
int32_t step_toward(int32_t shown, int32_t live) { return shown < live ? shown + 1 : shown > live ? shown - 1 : shown; }

// Skips the write when the address does not convert to four usable bytes; the caller's zero then
// remains.
void store_s32(uint32_t address, int32_t v) {
    if (auto* p = static_cast<int32_t*>(Game_ToHostChecked(address, 4))) *p = v;
}

}  // namespace

// ---- Value functions -----------------------------------------------------------------------

void Get_attribute_bar_values(uint32_t value, uint32_t maximum, uint16_t index, uint32_t) {
    // The cast to int16_t keeps the sign when widening: a stored 0xFFFE arrives as -2, not as
    // 65534.
    store_s32(value, int16_t(Get_attribute(member(), index)));
    store_s32(maximum, int16_t(Get_attribute_maximum(member(), index)));
}

void Get_skill_bar_values(uint32_t value, uint32_t maximum, uint16_t index, uint32_t) {
    store_s32(value, int16_t(Get_skill(member(), index)));
    store_s32(maximum, int16_t(Get_skill_maximum(member(), index)));
}

// ---- Classes -------------------------------------------------------------------------------

uint32_t Stats_display_class() {
    return make_class(g_stats_class, g_stats_methods, sizeof(StatsDisplay),
                      {{UI_INIT, Game_RoutineId(&Init_stats_display)},
                       {UI_UPDATE, Game_RoutineId(&Update_stats_display)},
                       {UI_DRAW, Game_RoutineId(&Draw_stats_display)},
                       {UI_TOUCHED, Game_RoutineId(&Touch_passive_object)}});
}

// Has no UI_UPDATE row, because the panel's own headings and labels do not depend on the member.
// What does change is in the bars, which have their own update.
uint32_t Attributes_display_class() {
    return make_class(g_attributes_class, g_attributes_methods, UI_HEADER_SIZE,
                      {{UI_INIT, Game_RoutineId(&Init_attributes_display)},
                       {UI_DRAW, Game_RoutineId(&Draw_attributes_display)},
                       {UI_TOUCHED, Game_RoutineId(&Touch_passive_object)}});
}

uint32_t Conditions_display_class() {
    return make_class(g_conditions_class, g_conditions_methods, sizeof(ConditionsDisplay),
                      {{UI_INIT, Game_RoutineId(&Init_conditions_display)},
                       {UI_UPDATE, Game_RoutineId(&Update_conditions_display)},
                       {UI_DRAW, Game_RoutineId(&Draw_conditions_display)},
                       {UI_TOUCHED, Game_RoutineId(&Touch_passive_object)}});
}

uint32_t Value_bar_class() {
    return make_class(g_bar_class, g_bar_methods, sizeof(ValueBar),
                      {{UI_INIT, Game_RoutineId(&Init_value_bar)},
                       {UI_DRAW, Game_RoutineId(&Draw_value_bar)},
                       {UI_UPDATE, Game_RoutineId(&Update_value_bar)},
                       {UI_DESCRIBE, Game_RoutineId(&Describe_value_bar)},
                       {UI_TOUCHED, Game_RoutineId(&Touch_active_object)}});
}

// ---- StatsDisplay --------------------------------------------------------------------------

uint32_t Init_stats_display(uint32_t object, uint32_t, uint32_t) {
    // The mode selector is made first; the object's address is converted only after that call, for
    // the snapshot.
    Create_mode_selector(object);
    read_stats(*Game_ToHostAs<StatsDisplay>(object));
    return 0;
}

uint32_t Update_stats_display(uint32_t object, uint32_t, uint32_t) {
    StatsDisplay* s = Game_ToHostAs<StatsDisplay>(object);
    if (!stats_changed(*s)) return 0;
    // The snapshot is renewed before the draw because Draw_stats_display prints the stored level,
    // points and experience, not the live ones.
    read_stats(*s);
    Execute_method(s->header.handle, UI_DRAW, 0);
    return 0;
}

uint32_t Draw_stats_display(uint32_t object, uint32_t, uint32_t) {
    const StatsDisplay s = *Game_ToHostAs<StatsDisplay>(object);
    const uint32_t map = screen_map();
    // The lower box is placed from the top of the status area upwards: it starts at h - 65, is 43
    // high and so ends 22 above the status area. Its four rows are 10 apart, from h - 63 to h -
    // 33.
    const int16_t h = int16_t(Status_area_top);
    restore_background(s.header);

    // Members count from 1 while the handle array counts from 0. The range test also keeps 0 or a
    // number above 6 from indexing outside the party, and then no portrait is drawn.
    const uint32_t portrait =
        Inventory_member >= 1 && Inventory_member <= 6 ? PartyMemberHandles[Inventory_member - 1].small_portrait : 0;
    // The drawing reads 34 * 37 = 1258 bytes, so a shorter block is left undrawn.
    if (portrait && MEM_GetBlockSize(portrait) >= uint32_t(kPortraitWidth) * kPortraitHeight) {
        // The pixel address is used only between claim and release, and the release is made only
        // when the claim gave an address.
        if (const uint32_t pixels = MEM_ClaimPointer(portrait)) {
            GFX_PutScaledColourBlock(map, 0, 22, kPortraitWidth, kPortraitHeight, pixels, Game_ToGame(&Current_palette));
            MEM_ReleasePointer(portrait);
        }
    }

    TEXT_SetDefaultInk(DISPLAY_INK);
    Draw_pressed_box(map, 4, 4, 127, 43);
    char text[200];
    Format_checked_numbers(text, sizeof text, system_text(kStatsText), int16_t(Get_attribute(member(), 8)), s.level,
                           2);
    // The print area applies to this one text and must be popped again, or later processed text
    // would be laid out in it too.
    TEXT_PushPA(Game_ToGame(&StatsTextArea));
    TEXT_DisplayProcessedText(map, Game_ToGame(text), 0);
    TEXT_PopPA();

    Draw_pressed_box(map, 4, int16_t(h - 65), 127, 43);
    // Prints the label right-aligned and then whatever text holds at that moment, so each value
    // has to be formatted before its line call.
    const auto line = [&](int16_t y, uint16_t label) {
        TEXT_PrintRightAligned(map, 6, y, 77, System_text_address(label));
        TEXT_Print(map, 89, y, Game_ToGame(text));
    };
    Game_snprintf(Game_ToGame(text), sizeof text, "%d/%d", int(s.life_points), int(s.max_life_points));
    line(int16_t(h - 63), kLifeLabel);
    // A member without spell classes gets no spell point line. The rows below have fixed
    // positions, so that place stays empty and nothing moves up.
    if (Get_character_spell_classes(member())) {
        Game_snprintf(Game_ToGame(text), sizeof text, "%d/%d", int(s.spell_points), int(s.max_spell_points));
        line(int16_t(h - 53), kSpellLabel);
    }
    Game_snprintf(Game_ToGame(text), sizeof text, "%ld", long(s.experience));
    line(int16_t(h - 43), kExperienceLabel);
    Game_snprintf(Game_ToGame(text), sizeof text, "%d", int(s.training_points));
    line(int16_t(h - 33), kTrainingLabel);

    Execute_child_methods(s.header.handle, UI_DRAW, 0);
    return 0;
}

// ---- AttributesDisplay ---------------------------------------------------------------------

uint32_t Init_attributes_display(uint32_t object, uint32_t, uint32_t) {
    const uint16_t self = Game_ToHostAs<UiObject>(object)->handle;
    Create_mode_selector(object);
    // The record lives for one pass only; Init_value_bar copies its fields into the bar. With a
    // scale of 100 and a width of 100, one point is one pixel.
    for (uint16_t i = 0; i < 8; i++) {
        ValueBarRecord r = {uint16_t(kAttributeNames + i), Game_RoutineId(&Get_attribute_bar_values), i, 100};
        Add_object(self, Value_bar_class(), Game_ToGame(&r), 31, int16_t(12 + 10 * i), 100, 6);
    }
    // Skill bars start at 104 and follow every 10 pixels, to 134 for the fourth, clear of the last
    // attribute bar at 82.
    for (uint16_t i = 0; i < 4; i++) {
        ValueBarRecord r = {uint16_t(kSkillNames + i), Game_RoutineId(&Get_skill_bar_values), i, 100};
        Add_object(self, Value_bar_class(), Game_ToGame(&r), 31, int16_t(104 + 10 * i), 100, 6);
    }
    return 0;
}

uint32_t Draw_attributes_display(uint32_t object, uint32_t, uint32_t) {
    const UiObject o = *Game_ToHostAs<UiObject>(object);
    const uint32_t map = screen_map();
    restore_background(o);
    TEXT_SetDefaultInk(DISPLAY_INK);
    heading(map, 1, kAttributesHeading);
    // Labels start one pixel above their bars, 11 against 12 for the first, with the same spacing
    // of 10. A change of spacing has to be made here and in Init_attributes_display alike.
    for (uint16_t i = 0; i < 8; i++)
        TEXT_PrintRightAligned(map, 0, int16_t(11 + 10 * i), 27, System_text_address(uint16_t(kAttributeLabels + i)));
    heading(map, 93, kSkillsHeading);
    for (uint16_t i = 0; i < 4; i++)
        TEXT_PrintRightAligned(map, 0, int16_t(103 + 10 * i), 27, System_text_address(uint16_t(kSkillLabels + i)));
    Execute_child_methods(o.handle, UI_DRAW, 0);
    return 0;
}

// ---- ValueBar ------------------------------------------------------------------------------

uint32_t Init_value_bar(uint32_t object, uint32_t data, uint32_t) {
    ValueBar* b = Game_ToHostAs<ValueBar>(object);
    // When data does not convert to a whole record, the four fields keep what the object already
    // holds.
    if (const auto* r = static_cast<const ValueBarRecord*>(Game_ToHostChecked(data, sizeof(ValueBarRecord)))) {
        b->name = r->name;
        b->value_function = r->value_function;
        b->index = r->index;
        b->scale = int32_t(r->scale);
    }
    int32_t value, maximum;
    live_values(object, &value, &maximum);
    // The object's address is converted again after the value function has run, instead of holding
    // a pointer across that call.
    b = Game_ToHostAs<ValueBar>(object);
    // A new bar starts at the live values, so opening the panel does not count up from 0. Only
    // later changes move step by step.
    b->shown_value = value;
    b->shown_maximum = maximum;
    return 0;
}

// Draws a frame as long as the maximum and a fill as long as the value, both measured against the
// scale. With width and scale 100, a value of 45 and a maximum of 60 give a fill of 45 inside a
// frame of 60. A maximum of 120 is cut to 100 and the box gets its special outline.
uint32_t Draw_value_bar(uint32_t object, uint32_t, uint32_t) {
    const ValueBar b = *Game_ToHostAs<ValueBar>(object);
    const int16_t x = b.header.window_x, y = b.header.window_y;
    const int32_t w = b.header.width, h = b.header.height;
    const uint32_t map = Current_OPM;
    // The ground is one pixel larger on each side, because the frame lies around the bar.
    // Restoring the full width first also removes a longer frame or fill left from the previous
    // draw.
    UiRect ground{int16_t(x - 1), int16_t(y - 1), uint16_t(w + 2), uint16_t(h + 2)};
    // The method gets the address of a cell that holds the rectangle's address, not the
    // rectangle's address itself.
    uint32_t cell = Game_ToGame(&ground);
    Execute_parent_method(b.header.handle, UI_DRAW_BACKGROUND, Game_ToGame(&cell));
    // A bar without a scale has nothing to measure against.
    if (b.scale < 1) return 0;
    int32_t m = b.shown_maximum < b.scale ? b.shown_maximum : b.scale;
    // A maximum of 0 or less still counts as 1, and the frame below is kept at least one pixel, so
    // the bar's place stays visible.
    if (m < 1) m = 1;
    // The product is formed in 64 bits so that large values cannot overflow before the division.
    int32_t frame = int32_t(int64_t(w) * m / b.scale);
    if (frame < 1) frame = 1;
    Draw_pressed_box(map, int16_t(x - 1), int16_t(y - 1), uint16_t(frame + 2), uint16_t(h + 2));
    if (b.shown_maximum > b.scale) OPM_Box(map, x - 1, y - 1, frame + 2, h + 2, BAR_OVER_SCALE_COLOUR);
    // The fill never passes the frame: a value of 70 with a maximum of 60 fills 60. The colour
    // below is chosen from the uncut values, so the excess still shows. A value of 0 or less draws
    // no fill.
    const int32_t v = b.shown_value < m ? b.shown_value : m;
    const int32_t fill = int32_t(int64_t(w) * v / b.scale);
    if (fill > 0)
        OPM_FillBox(map, x, y, fill, h, b.shown_value > b.shown_maximum ? BAR_OVER_MAXIMUM_COLOUR : BAR_FILL_COLOUR);
    return 0;
}

uint32_t Update_value_bar(uint32_t object, uint32_t, uint32_t) {
    int32_t value, maximum;
    live_values(object, &value, &maximum);
    ValueBar* b = Game_ToHostAs<ValueBar>(object);
    // Value and maximum move independently. Shown 40 of 60 with live 43 of 61 becomes 41 of 61,
    // then 42, then 43, one draw each; after that the update returns without drawing.
    const int32_t v = step_toward(b->shown_value, value), m = step_toward(b->shown_maximum, maximum);
    if (v == b->shown_value && m == b->shown_maximum) return 0;
    b->shown_value = v;
    b->shown_maximum = m;
    Execute_method(b->header.handle, UI_DRAW, 0);
    return 0;
}

uint32_t Describe_value_bar(uint32_t object, uint32_t, uint32_t) {
    int32_t value, maximum;
    // The status line gets the live numbers, which can be ahead of a bar that is still moving.
    live_values(object, &value, &maximum);
    const ValueBar* b = Game_ToHostAs<ValueBar>(object);
    const FormatArgument args[3] = {Format_name(system_text(b->name)), Format_number(value), Format_number(maximum)};
    char text[100];
    Format_checked_text(text, sizeof text, "%s %ld / %ld", args, 3);
    Execute_method(Status_line_object, UI_SET_VALUE, Game_ToGame(text));
    return 0;
}

// ---- ConditionsDisplay ---------------------------------------------------------------------

uint32_t Init_conditions_display(uint32_t object, uint32_t, uint32_t) {
    Create_mode_selector(object);
    read_conditions(*Game_ToHostAs<ConditionsDisplay>(object));
    const uint16_t self = Game_ToHostAs<UiObject>(object)->handle;
    // Label and routine id are fetched at each Init, and the record is complete before Add_object
    // receives its address.
    Formation_button_label = System_text_address(FORMATION_BUTTON_LABEL);
    FormationButtonRecord = ButtonRecord{BUTTON_TEXT,
                                         BUTTON_PUSH,
                                         1,
                                         FORMATION_BUTTON_TEXT,
                                         Game_ToGame(&Formation_button_label),
                                         Game_RoutineId(&Open_battle_formation)};
    Add_object(self, Button_class(), Game_ToGame(&FormationButtonRecord), 4, int16_t(Status_area_top - 33), 127, 13);
    return 0;
}

uint32_t Update_conditions_display(uint32_t object, uint32_t, uint32_t) {
    ConditionsDisplay* c = Game_ToHostAs<ConditionsDisplay>(object);
    bool changed = Get_conditions(member()) != c->conditions || Get_character_languages(member()) != c->languages;
    // The loop stops at the first difference, since one is enough to redraw the whole panel.
    for (uint16_t i = 0; i < kSpellSlots && !changed; i++)
        changed = Get_active_spell_duration(Inventory_member, i) != c->spells[i][0] ||
                  Get_active_spell_strength(Inventory_member, i) != c->spells[i][1];
    if (!changed) return 0;
    // Unlike the statistics panel, this one draws from live data. The snapshot is renewed so that
    // the next update finds no difference.
    read_conditions(*c);
    Execute_method(c->header.handle, UI_DRAW, 0);
    return 0;
}

uint32_t Draw_conditions_display(uint32_t object, uint32_t, uint32_t) {
    const UiObject o = *Game_ToHostAs<UiObject>(object);
    const uint32_t map = screen_map();
    restore_background(o);
    TEXT_SetDefaultInk(DISPLAY_INK);
    heading(map, 1, kConditionsHeading);

    // Fixed places: a condition that is not set leaves its place empty.
    TEXT_SetDefaultInk(CONDITION_INK);
    const uint16_t conditions = Get_conditions(member());
    // Even bits go in the left column and odd bits in the right, two to a row: bit 5 lands at x
    // 71, y 31 with text 614. The last row is at 61, above the heading at 73.
    for (int b = 0; b < kConditionBits; b++)
        if (conditions & (1u << b))
            TEXT_Print(map, int16_t(b % 2 ? 71 : 4), int16_t(11 + 10 * (b / 2)),
                       System_text_address(uint16_t(kConditionNames + b)));

    TEXT_SetDefaultInk(DISPLAY_INK);
    heading(map, 73, kLanguagesHeading);
    // Languages fill the places from the left without gaps.
    int16_t x = 4, y = 83;
    const uint16_t languages = Get_character_languages(member());
    // With bits 0 and 2 set, the two names share the row at 83, at x 4 and 71. With all three set,
    // the third goes to x 4, y 93.
    for (int b = 0; b < kLanguageBits; b++) {
        if (!(languages & (1u << b))) continue;
        TEXT_Print(map, x, y, System_text_address(uint16_t(kLanguageNames + b)));
        if (x == 4) {
            x = 71;
        } else {
            x = 4;
            y = int16_t(y + 10);
        }
    }

    heading(map, 105, kSpellsHeading);
    char text[200];
    for (uint16_t i = 0; i < kSpellSlots; i++) {
        const uint16_t duration = Get_active_spell_duration(Inventory_member, i);
        // A duration of 0 means the slot has no running spell. The row depends on the slot number,
        // so slot 2 stays at 135 even when the others are empty.
        if (!duration) continue;
        const int16_t row = int16_t(115 + 10 * i);
        TEXT_Print(map, 4, row, System_text_address(uint16_t(kSpellNames + i)));
        // The format takes strength first and duration second, the reverse of the order in the
        // spells array.
        Format_checked_numbers(text, sizeof text, system_text(kSpellText), Get_active_spell_strength(Inventory_member, i),
                               duration, 2);
        TEXT_Print(map, 64, row, Game_ToGame(text));
    }
    Execute_child_methods(o.handle, UI_DRAW, 0);
    return 0;
}
