// The tactical window on a fixture field: the frame it draws against one
// composed from the layout, the damage numbers' 20 redraws, the stillness
// while the view is animated, the descriptions and input of its squares,
// and square selection with its blinking marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "combat_fixture.h"
#include "platform/routines.h"
#include "src/combat/tactical_window.h"
#include "src/debug.h"
#include "src/game.h"
#include "src/game_screens.h"
#include "src/magic.h"
#include "src/party.h"
#include "src/prtlogic.h"
#include "src/gfx_put.h"
#include "src/ui/buttons.h"
#include "src/ui/colours.h"
#include "src/ui/layers.h"
#include "src/ui/refresh.h"
#include "src/ui/ui_services.h"
#include "support/font_fixture.h"
#include "zk/blev.h"
#include "zk/text.h"

// Recorders of the calls the window makes into the menus and the
// inventory, and answers for the click tracking (linker wrapping).
namespace {
std::vector<uint16_t> Main_menu_modes;
std::vector<uint16_t> Inventories_opened;
uint32_t Track_answer = 1;
uint32_t Tracked_clicks = 0;
}  // namespace
extern "C" {
void __wrap__Z14Open_main_menut(uint16_t mode) { Main_menu_modes.push_back(mode); }
uint16_t __wrap__Z14Open_inventoryt(uint16_t member) {
    Inventories_opened.push_back(member);
    return 1;
}
uint32_t __wrap__Z16Track_left_clickj(uint32_t) {
    Tracked_clicks++;
    return Track_answer;
}
}

namespace {

using namespace combat_test;
using Pixels = std::vector<uint8_t>;

constexpr int W = 360, H = 240;

// The screen under the window: a pattern that no drawing step makes.
uint8_t ground(int x, int y) { return uint8_t(1 + (x * 7 + y * 3) % 40); }

// Tactical icon n: 32 x 48 of colour 60 + n with a transparent hole in its
// upper left quarter.
std::string icon_bytes(int n) {
    std::string b(32 * 48, char(60 + n));
    for (int y = 0; y < 24; y++)
        for (int x = 0; x < 16; x++) b[size_t(y * 32 + x)] = 0;
    return b;
}

// What the status line was last given (nullptr: emptied).
std::string Status_text;
bool Status_emptied = false;
uint32_t record_status(uint32_t, uint32_t data, uint32_t) {
    const char* t = data ? static_cast<const char*>(Game_ToHostChecked(data, 1)) : nullptr;
    Status_emptied = !t;
    Status_text = t ? t : "";
    return 0;
}
UiMethodEntry g_status_methods[2];
UiClass g_status_class;

struct FontAccess : font_fixture::Fonts {
    using Fonts::install_handles;
};

class TacticalWindow : public CombatTest {
protected:
    void SetUp() override {
        CombatTest::SetUp();
        put_library("XLDLIBS/FONTS0.XLD", {font_fixture::images(0), font_fixture::images(1)});
        mount();
        for (int f = 0; f < 2; f++) fonts_[f] = Load_subfile(15, uint16_t(f + 1));
        ASSERT_NE(fonts_[1], 0u);
        FontAccess::install_handles(fonts_[0], fonts_[1]);
        std::memcpy(saved_shading_, ShadingTables, sizeof saved_shading_);
        // Tables that tell the shadow (40 % toward black) and the red tint apart.
        for (int c = 0; c < 256; c++) {
            ShadingTables[TACTICAL_SHADOW_TABLE][c] = uint8_t(c + 100);
            ShadingTables[SQUARE_EFFECT_TABLE][c] = uint8_t(c ^ 0x80);
        }
        ASSERT_EQ(OPM_New(W, H, 1, Game_ToGame(&Screen_OPM), 0), 1);
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) screen()[y * W + x] = ground(x, y);
        Reset_object_system();
        Object_layers[0].opm = Current_OPM = Game_ToGame(&Screen_OPM);
        g_status_methods[0] = {UI_SET_VALUE, Game_RoutineId(&record_status)};
        g_status_methods[1] = {0, 0};
        g_status_class = UiClass{0, UI_HEADER_SIZE, Game_ToGame(g_status_methods)};
        Status_line_handle = Add_object(0, Game_ToGame(&g_status_class), 0, 0, 230, 10, 10);
        Status_text.clear();
        Status_emptied = false;
        set_text(TEXT_ROUND_BUTTON, "Fight");
        const uint32_t block = MEM_Allocate(TACTICAL_BACKGROUND_BYTES, 0, 0);
        ASSERT_NE(block, 0u);
        Create_tactical_window_background(block);
        Icon_look = ICON_LOOK_NORMAL;
        Tactical_draw_callback = 0;
        Show_monster_life_points = 0;
        Main_menu_modes.clear();
        Inventories_opened.clear();
        Track_answer = 1;
        Tracked_clicks = 0;
        Selected_square = NO_SQUARE;
        Square_selection_active = 0;
        Selectable_squares = Secondary_squares = 0;
        timer_value = 0;
    }
    void TearDown() override {
        if (Tactical_window) Delete_object(Tactical_window);
        Tactical_window = Round_button_handle = 0;
        Reset_object_system();
        Status_line_handle = 0;
        OPM_Del(Game_ToGame(&Tactical_window_background));
        Free_tactical_window_background();
        OPM_Del(Game_ToGame(&Screen_OPM));
        std::memset(&Screen_OPM, 0, sizeof Screen_OPM);
        Current_OPM = 0;
        std::memcpy(ShadingTables, saved_shading_, sizeof saved_shading_);
        FontAccess::install_handles(0, 0);
        for (uint32_t& h : fonts_)
            if (h) MEM_FreeMemory(h), h = 0;
        Combat_scene_animated = 0;
        Tactical_draw_callback = 0;
        Icon_look = ICON_LOOK_NORMAL;
        CombatTest::TearDown();
    }

    uint8_t* screen() { return Game_ToHostAs<uint8_t>(Screen_OPM.data); }
    Pixels shot() { return Pixels(screen(), screen() + W * H); }

    // The fixture field: Ann (icon 1) on (1, 4) with a close attack and 12
    // damage shown; Bob without an icon on (4, 3) fleeing; a wolf (icon 3)
    // on (2, 0); square effects on (0, 2) and (3, 4).
    void field() {
        CombatParticipant& ann = party_at(1, fighter(), 1, 4);
        ann.tactical_icon = handle_with(icon_bytes(1));
        ann.action = COMBAT_ACTION_CLOSE;
        ann.shown_damage = 12;
        ann.damage_time = 20;
        CombatParticipant& bob = party_at(2, fighter(), 4, 3);
        bob.action = COMBAT_ACTION_FLEE;
        CombatParticipant& wolf = monster_at(1, monster(), 2, 0);
        wolf.tactical_icon = handle_with(icon_bytes(3));
        Set_square_effect(0, 2, 0x1234, 0, 0);
        Set_square_effect(3, 4, 0x1234, 0, 0);
    }

    uint16_t open() {
        const uint16_t w = Open_tactical_window();
        EXPECT_NE(w, 0);
        return w;
    }

    // The handle of the icon object of square (column, row).
    static uint16_t icon_of(int column, int row) {
        for (uint16_t h = 1; h <= UI_MAX_OBJECTS; h++) {
            const UiObject* o = UI_Object(h);
            if (!o || o->ui_class != Participant_icon_class()) continue;
            const auto* i = reinterpret_cast<const ParticipantIcon*>(o);
            if (i->column == column && i->row == row) return h;
        }
        return 0;
    }

    // The frame composed from the layout on a map of its own, step by step;
    // `look` on `look_square`, the damage number as given.
    Pixels composed(uint16_t look, uint16_t look_square, bool damage_shown) {
        static uint8_t ref[W * H];
        OPM map{};
        EXPECT_EQ(OPM_New(W, H, 1, Game_ToGame(&map), Game_ToGame(ref)), 1);
        const uint32_t m = Game_ToGame(&map);
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) ref[y * W + x] = ground(x, y);
        GFX_RecolourBox(m, 84, 34, 201, 148, Game_ToGame(ShadingTables[TACTICAL_SHADOW_TABLE]));
        Draw_window_border(m, 74, 24, 208, 155);
        Draw_window_background(m, 81, 31, 194, 141);
        for (int r = 0; r < 5; r++)
            for (int c = 0; c < 6; c++) {
                const int x = 82 + 32 * c, y = 32 + 24 * r;
                if (look && r * 6 + c == look_square) {
                    (look == 1 ? Draw_pressed_box : Draw_highlighted_box)(m, int16_t(x), int16_t(y), 32, 24);
                    continue;
                }
                Draw_box(m, int16_t(x), int16_t(y), 32, 24);
                if ((c == 0 && r == 2) || (c == 3 && r == 4))
                    GFX_RecolourBox(m, x, y, 32, 24, Game_ToGame(ShadingTables[SQUARE_EFFECT_TABLE]));
            }
        static char icons[2][32 * 48];
        std::memcpy(icons[0], icon_bytes(3).data(), sizeof icons[0]);
        std::memcpy(icons[1], icon_bytes(1).data(), sizeof icons[1]);
        GFX_PutMaskedBlock(m, 82 + 64, 8, 32, 48, Game_ToGame(icons[0]));        // the wolf, row 0
        GFX_PutMaskedBlock(m, 82 + 128, 32 + 72, 16, 16,                                  // Bob's flight, row 3
                           Game_ToGame(Tactical_pictures.action_icons[COMBAT_ACTION_FLEE - 1]));
        GFX_PutMaskedBlock(m, 82 + 32, 8 + 96, 32, 48, Game_ToGame(icons[1]));   // Ann, row 4
        GFX_PutMaskedBlock(m, 82 + 32, 32 + 96, 16, 16,
                           Game_ToGame(Tactical_pictures.action_icons[COMBAT_ACTION_CLOSE - 1]));
        if (damage_shown) {
            GFX_PutMaskedBlock(m, 82 + 32, 32 + 96 - 8, 32, 32, Game_ToGame(Tactical_pictures.damage_star));
            static char twelve[] = "12";
            TEXT_SetDefaultInk(DAMAGE_INK);
            TEXT_PrintCentred(m, 82 + 32, 32 + 96 + 6, 32, Game_ToGame(twelve));
        }
        Pixels out(ref, ref + W * H);
        OPM_Del(m);
        return out;
    }

    // Pixels that differ, outside the round button (a button of its own).
    static int differences(const Pixels& a, const Pixels& b) {
        int n = 0;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                const bool button = x >= 137 && x < 139 + 80 && y >= 154 && y < 156 + 13;  // with its frame
                if (!button && a[size_t(y * W + x)] != b[size_t(y * W + x)]) {
                    if (n < 5) ADD_FAILURE() << "first differences at " << x << "," << y << ": " << int(a[size_t(y * W + x)]) << " " << int(b[size_t(y * W + x)]);
                    n++;
                }
            }
        return n;
    }

    // Whether square s shows a mark of the colour all round its outline.
    bool marked(int s, uint8_t colour) {
        const int x = 82 + 32 * (s % 6), y = 32 + 24 * (s / 6);
        for (int i = 0; i < 32; i++)
            if (screen()[y * W + x + i] != colour || screen()[(y + 23) * W + x + i] != colour) return false;
        for (int j = 0; j < 24; j++)
            if (screen()[(y + j) * W + x] != colour || screen()[(y + j) * W + x + 31] != colour) return false;
        return true;
    }

    // A monster record named Wolf with 40 life points.
    static Record wolf_record() {
        Record r = monster();
        for (uint32_t l = 0; l < CHARACTER_NAME_LANGUAGES; l++) r.text(CHARACTER_NAME_OFFSET + 16 * l, "Wolf");
        return r;
    }

    uint32_t fonts_[2] = {0, 0};
    uint8_t saved_shading_[SHADING_TABLE_COUNT][256];
};

// ---- Opening and drawing ----------------------------------------------------------------

TEST_F(TacticalWindow, OpensWithThirtySquaresAndTheRoundButton) {
    field();
    const Pixels under = shot();
    open();
    ASSERT_EQ(UI_Object(Tactical_window)->ui_class, Tactical_window_class());
    int icons = 0;
    for (uint16_t h = 1; h <= UI_MAX_OBJECTS; h++) {
        const UiObject* o = UI_Object(h);
        if (!o || o->ui_class != Participant_icon_class()) continue;
        const auto* i = reinterpret_cast<const ParticipantIcon*>(o);
        EXPECT_EQ(o->parent, Tactical_window);
        EXPECT_EQ(o->x, 82 + 32 * i->column);
        EXPECT_EQ(o->y, 32 + 24 * i->row);
        EXPECT_EQ(o->width, 32);
        EXPECT_EQ(o->height, 24);
        icons++;
    }
    EXPECT_EQ(icons, 30);
    EXPECT_NE(icon_of(5, 4), 0);
    const auto* button = reinterpret_cast<const UiButton*>(UI_Object(Round_button_handle));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->header.x, 138);
    EXPECT_EQ(button->header.y, 155);
    EXPECT_EQ(button->header.width, 80);
    EXPECT_EQ(button->header.height, 13);
    EXPECT_EQ(+button->content, Game_ToGame(&Round_button_label));
    EXPECT_EQ(Round_button_label, SystemTextTable[TEXT_ROUND_BUTTON]);
    // The screen under the window was saved before the first draw.
    const auto* saved = Game_ToHostAs<uint8_t>(Tactical_window_background.data);
    for (int y = 0; y < 175; y += 7)
        for (int x = 0; x < 211; x += 5)
            ASSERT_EQ(saved[y * 211 + x], under[size_t((y + 7) * W + x + 74)]) << x << "," << y;
}

TEST_F(TacticalWindow, FrameMatchesTheLayoutInEveryLook) {
    field();
    open();
    struct Case {
        const char* what;
        uint16_t look, square;
    };
    // Square 12 holds a square effect: in a look it is not tinted.
    const Case cases[] = {{"normal", 0, 0}, {"pressed on Ann", 1, 25}, {"highlighted effect square", 2, 12},
                          {"pressed effect square", 1, 27}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Icon_look = c.look;
        Icon_look_square = c.square;
        Party_participants[0].damage_time = 20;
        Redraw_tactical_window();
        EXPECT_EQ(differences(shot(), composed(c.look, c.square, true)), 0);
    }
    // The round button is drawn; outside the window nothing changed.
    const Pixels s = shot();
    int button = 0, outside = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            const uint8_t p = s[size_t(y * W + x)];
            if (x >= 138 && x < 218 && y >= 155 && y < 168) button += p != ground(x, y);
            if (x < 74 || x >= 285 || y < 7 || y >= 182) outside += p != ground(x, y);
        }
    EXPECT_GT(button, 80 * 13 / 2);
    EXPECT_EQ(outside, 0);
    // Ann's icon shows through where it is not transparent, the wolf's too.
    EXPECT_EQ(s[size_t(110 * W + 140)], 61);
    EXPECT_EQ(s[size_t((8 + 40) * W + 82 + 64 + 20)], 63);
}

TEST_F(TacticalWindow, DamageNumberStaysForExactlyTwentyRedraws) {
    field();
    open();  // the first redraw
    for (int i = 1; i < 20; i++) Redraw_tactical_window();
    EXPECT_EQ(differences(shot(), composed(0, 0, true)), 0);
    EXPECT_EQ(Party_participants[0].damage_time, 0);
    Redraw_tactical_window();
    EXPECT_EQ(differences(shot(), composed(0, 0, false)), 0);
    EXPECT_EQ(Party_participants[0].damage_time, 0);
    // "12" itself is printed over the star's middle.
    Party_participants[0].damage_time = 1;
    Redraw_tactical_window();
    int ink = 0;
    for (int y = 134; y < 142; y++)
        for (int x = 122; x < 138; x++) ink += screen()[y * W + x] != Tactical_pictures.damage_star[(y - 120) * 32 + x - 114];
    EXPECT_GT(ink, 4);
}

TEST_F(TacticalWindow, NothingIsDrawnWhileTheViewIsAnimated) {
    field();
    open();
    Combat_view_active = 1;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) screen()[y * W + x] = ground(x, y);
    const uint16_t icon = icon_of(1, 4);
    Tactical_draw_callback = Game_RoutineId(&Mark_selectable_squares);
    for (uint16_t method : {UI_DRAW, UI_UPDATE}) Execute_method(Tactical_window, method, 0);
    for (uint16_t method : {UI_DRAW, UI_PRESSED, UI_HIGHLIGHT}) Execute_method(icon, method, 0);
    Tactical_draw_callback = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) ASSERT_EQ(screen()[y * W + x], ground(x, y)) << x << "," << y;
    EXPECT_EQ(Icon_look, ICON_LOOK_NORMAL);
    EXPECT_EQ(Party_participants[0].damage_time, 19);
    // Update without a callback does not redraw either.
    Combat_view_active = 0;
    Execute_method(Tactical_window, UI_UPDATE, 0);
    EXPECT_EQ(Party_participants[0].damage_time, 19);
    Execute_method(icon, UI_HIGHLIGHT, 0);
    EXPECT_EQ(Icon_look, ICON_LOOK_HIGHLIGHTED);
    EXPECT_EQ(Icon_look_square, 25);
}

// ---- Input -----------------------------------------------------------------------------

TEST_F(TacticalWindow, DescriptionsByFlagsAndChosenAction) {
    CombatParticipant& ann = party_at(1, fighter(), 1, 4);
    monster_at(1, wolf_record(), 1, 3);
    set_text(SPELL_NAME_TEXT_BASE + 1, "Spark");
    open();
    struct Case {
        const char* what;
        uint16_t column, row, action, spell_class, life_flag, debug;
        const char* text;  // nullptr: the line emptied
    };
    const Case cases[] = {
        {"a monster's bare name", 1, 3, 0, 0, 0, 0, "Wolf"},
        {"with the life-point flag", 1, 3, 0, 0, 1, 0, "Wolf (40 / 40)"},
        {"with the debug switch", 1, 3, 0, 0, 0, 1, "Wolf (40 / 40)"},
        {"a member with an attack", 1, 4, COMBAT_ACTION_CLOSE, 0, 0, 0, "Ann (50 / 50)"},
        {"a member casting", 1, 4, COMBAT_ACTION_SPELL, 0, 0, 0, "Ann (50 / 50) : Spark"},
        {"a spell without a name", 1, 4, COMBAT_ACTION_SPELL, 4, 0, 0, "Ann (50 / 50) : "},
        {"an empty square", 3, 3, 0, 0, 1, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ann.action = c.action;
        SpellRequestRecord request{};
        request.Class = c.spell_class;
        request.Number = 1;
        std::memcpy(ann.parameters, &request, sizeof request);
        Show_monster_life_points = c.life_flag;
        DebugSwitch = c.debug;
        Status_text = "-";
        Execute_method(icon_of(c.column, c.row), UI_DESCRIBE, 0);
        EXPECT_EQ(Status_emptied, c.text == nullptr);
        if (c.text) {
            EXPECT_EQ(Status_text, c.text);
        }
    }
    DebugSwitch = 0;
}

TEST_F(TacticalWindow, DescribingAMemberMarksItsChosenActionOnce) {
    CombatParticipant& ann = party_at(1, fighter(), 1, 4);
    open();
    ann.action = COMBAT_ACTION_MOVE;
    const uint16_t path[3] = {2, 19, 13};  // two squares: the destination is 13
    std::memcpy(ann.parameters, path, sizeof path);
    Execute_method(icon_of(1, 4), UI_DESCRIBE, 0);
    EXPECT_TRUE(marked(13, MARK_COLOUR));
    EXPECT_FALSE(marked(19, MARK_COLOUR));
    EXPECT_EQ(Tactical_draw_callback, 0u);
    // The next redraw takes the mark away; during a selection none is drawn.
    Redraw_tactical_window();
    EXPECT_FALSE(marked(13, MARK_COLOUR));
    Square_selection_active = 1;
    Execute_method(icon_of(1, 4), UI_DESCRIBE, 0);
    EXPECT_FALSE(marked(13, MARK_COLOUR));
    Square_selection_active = 0;
}

TEST_F(TacticalWindow, KeysDoubleClicksAndClicksOutsideSelection) {
    party_at(1, fighter(), 1, 4);
    party_at(2, fighter(), 4, 3);
    monster_at(1, wolf_record(), 1, 3);
    open();
    const auto key = [](uint32_t code) {
        static InputEvent event;
        static uint32_t cell;
        event = InputEvent{};
        event.key = code;
        cell = Game_ToGame(&event);
        return Execute_method(Tactical_window, UI_KEY, Game_ToGame(&cell));
    };
    EXPECT_EQ(key(BLEV_KEY_ESC), 1u);
    EXPECT_EQ(Main_menu_modes, std::vector<uint16_t>{1});
    EXPECT_EQ(key(MEMBER_INVENTORY_KEY_FIRST + 1), 1u);  // F2: member 2's inventory
    EXPECT_EQ(Inventories_opened, std::vector<uint16_t>{2});
    EXPECT_EQ(key('x'), 0u);
    EXPECT_EQ(Main_menu_modes.size(), 1u);
    // A double click opens the member's inventory, not a monster's or an
    // empty square's.
    Inventories_opened.clear();
    for (const auto& [c, r] : {std::pair{4, 3}, std::pair{1, 3}, std::pair{0, 0}})
        Execute_method(icon_of(c, r), UI_LEFT_DOUBLE_CLICK, 0);
    EXPECT_EQ(Inventories_opened, std::vector<uint16_t>{2});
    // Left clicks do nothing outside a selection.
    Execute_method(icon_of(1, 4), UI_LEFT_CLICK, 0);
    EXPECT_EQ(Tracked_clicks, 0u);
    EXPECT_EQ(Selected_square, NO_SQUARE);
}

TEST_F(TacticalWindow, TouchHighlightsOnlySelectableSquaresDuringSelection) {
    party_at(1, fighter(), 1, 4);
    monster_at(1, wolf_record(), 2, 3);
    open();
    // Outside a selection an occupied square is active, an empty one passive.
    Execute_method(icon_of(2, 3), UI_TOUCHED, 0);
    EXPECT_EQ(Highlighted_object, icon_of(2, 3));
    EXPECT_EQ(Status_text, "Wolf");
    Execute_method(icon_of(5, 0), UI_TOUCHED, 0);
    EXPECT_EQ(Highlighted_object, 0);
    // During one only squares of the mask, empty or not.
    Square_selection_active = 1;
    Selectable_squares = 1u << 5;
    Execute_method(icon_of(2, 3), UI_TOUCHED, 0);
    EXPECT_EQ(Highlighted_object, 0);
    Execute_method(icon_of(5, 0), UI_TOUCHED, 0);
    EXPECT_EQ(Highlighted_object, icon_of(5, 0));
    EXPECT_EQ(Icon_look, ICON_LOOK_HIGHLIGHTED);
    EXPECT_EQ(Icon_look_square, 5);
    EXPECT_TRUE(Status_emptied);
    Square_selection_active = 0;
}

// ---- Square selection -------------------------------------------------------------------

// Methods sent to icons from the selection's display refreshes, one per
// refresh; a selection still running after 40 refreshes is given up.
struct ScriptedClick {
    uint16_t icon, method;
};
std::vector<ScriptedClick> Click_script;
int Refreshes_in_selection = 0;
void run_click_script() {
    if (!Square_selection_active) return;
    if (++Refreshes_in_selection > 40) Quit_flag = 1;
    if (Click_script.empty()) return;
    const ScriptedClick c = Click_script.front();
    Click_script.erase(Click_script.begin());
    Execute_method(c.icon, c.method, 0);
}

class SquareSelection : public TacticalWindow {
protected:
    void SetUp() override {
        TacticalWindow::SetUp();
        saved_hook_ = UI_refresh_hook;
        UI_refresh_hook = &run_click_script;
        Click_script.clear();
        Refreshes_in_selection = 0;
    }
    void TearDown() override {
        UI_refresh_hook = saved_hook_;
        EXPECT_EQ(Quit_flag, 0);
        Quit_flag = 0;
        TacticalWindow::TearDown();
    }
    void (*saved_hook_)() = nullptr;
};

TEST_F(SquareSelection, ClickOnASelectableSquareOrCancel) {
    party_at(1, fighter(), 1, 4);
    monster_at(1, wolf_record(), 2, 3);
    open();
    const uint32_t mark = Game_RoutineId(&Mark_selectable_squares);
    // A click on a square outside the mask is ignored; one inside selects it.
    Click_script = {{icon_of(0, 0), UI_LEFT_CLICK}, {icon_of(2, 3), UI_LEFT_CLICK}};
    EXPECT_EQ(Select_combat_square(133, mark, 1u << 20, 1u << 7), 20);
    EXPECT_EQ(Tracked_clicks, 1u);
    EXPECT_GE(Refreshes_in_selection, 2);
    EXPECT_NE(std::find(Combat_messages.numbers.begin(), Combat_messages.numbers.end(), 133),
              Combat_messages.numbers.end());
    EXPECT_EQ(Square_selection_active, 0);
    EXPECT_EQ(Tactical_draw_callback, 0u);
    EXPECT_EQ(Selectable_squares, 0u);
    EXPECT_EQ(Secondary_squares, 0u);
    // A click whose button is released elsewhere selects nothing; a right
    // click ends the selection with none.
    Track_answer = 0;
    Refreshes_in_selection = 0;
    Click_script = {{icon_of(2, 3), UI_LEFT_CLICK}, {icon_of(0, 0), UI_RIGHT_CLICK}};
    EXPECT_EQ(Select_combat_square(133, mark, 1u << 20, 0), NO_SQUARE);
    EXPECT_EQ(Square_selection_active, 0);
    EXPECT_EQ(Party_participants[0].action, COMBAT_ACTION_NONE);
}

TEST_F(SquareSelection, MarksBlinkOnTickBitFour) {
    party_at(1, fighter(), 1, 4);
    open();
    Selectable_squares = 1u << 3 | 1u << 25;
    Secondary_squares = 1u << 8;
    struct Case {
        uint32_t tick;
        bool on;
    };
    const Case ticks[] = {{0, false}, {15, false}, {16, true}, {31, true}, {32, false}, {0x1234F, false}, {0x12350, true}};
    for (const Case& t : ticks) {
        SCOPED_TRACE(t.tick);
        timer_value = t.tick;
        Tactical_draw_callback = Game_RoutineId(&Mark_selectable_squares);
        Redraw_tactical_window();
        EXPECT_EQ(marked(3, MARK_COLOUR), t.on);
        EXPECT_EQ(marked(25, MARK_COLOUR), t.on);
        EXPECT_FALSE(marked(8, MARK_COLOUR));
        // The move marks: free destinations on, taken ones (208) off.
        Tactical_draw_callback = Game_RoutineId(&Mark_move_squares);
        Redraw_tactical_window();
        EXPECT_EQ(marked(3, MARK_COLOUR), t.on);
        EXPECT_EQ(marked(8, TAKEN_DESTINATION_COLOUR), !t.on);
        // The row marks: one box round each row that holds a square.
        Tactical_draw_callback = Game_RoutineId(&Mark_selectable_squares_alt);
        Redraw_tactical_window();
        for (int row = 0; row < 5; row++) {
            bool outline = true;
            for (int x = 82; x < 82 + 192; x++)
                outline = outline && screen()[(32 + 24 * row) * W + x] == MARK_COLOUR;
            EXPECT_EQ(outline, t.on && (row == 0 || row == 4)) << row;
        }
        EXPECT_FALSE(marked(3, MARK_COLOUR));  // no box round the single square
    }
    Tactical_draw_callback = 0;
}

// The chosen spell's squares by the request's target kind, against who
// stands there: Ann casts, the wolf is on 20, 3 is empty.
TEST_F(SquareSelection, ChosenSpellMarksByTargetKind) {
    CombatParticipant& ann = party_at(1, fighter(), 1, 4);
    monster_at(1, wolf_record(), 2, 3);
    open();
    struct Case {
        uint16_t kind;
        bool ann, wolf, empty;
    };
    const Case cases[] = {{1, true, true, false}, {2, true, false, false}, {3, false, true, false},
                          {4, true, true, true},  {0, false, false, false}, {5, false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        for (uint16_t action : {COMBAT_ACTION_SPELL, COMBAT_ACTION_ITEM}) {
            ann.action = action;
            SpellRequestRecord request{};
            request.Target_squares = 1u << 25 | 1u << 20 | 1u << 3;
            request.Target_kind = c.kind;
            std::memcpy(ann.parameters, &request, sizeof request);
            Shown_action_participant = at(ann);
            Tactical_draw_callback = Game_RoutineId(&Show_chosen_action);
            Redraw_tactical_window();
            Tactical_draw_callback = 0;
            // Ann's own icon covers its box but for the bottom line.
            bool ann_bottom = true;
            for (int x = 114; x < 146; x++) ann_bottom = ann_bottom && screen()[(32 + 96 + 23) * W + x] == MARK_COLOUR;
            EXPECT_EQ(ann_bottom, c.ann);
            EXPECT_EQ(screen()[(32 + 72 + 23) * W + 82 + 64 + 10] == MARK_COLOUR, c.wolf);
            EXPECT_EQ(marked(3, MARK_COLOUR), c.empty);
        }
    }
}

}  // namespace
