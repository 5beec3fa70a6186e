// The status area, its member row and the member objects; see statarea.h.
#include "src/statarea.h"

#include <utility>

#include "platform/clib_printf.h"
#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/game.h"
#include "src/game_screens.h"
#include "src/game_state.h"
#include "src/gfx_put.h"
#include "src/party.h"
#include "src/party_logic.h"
#include "src/prtlogic.h"
#include "src/ui/colours.h"
#include "src/ui/highlight.h"
#include "src/ui/layers.h"
#include "zk/mem.h"

// Builds the status area as a tree of UI objects, the area over the member row over six members,
// and draws the party in it. Method tables, filled on first use, connect the UI's events to the
// functions here. Member objects hold what is on display (bar lengths, conditions, a point
// change); their update compares this with the party's data and asks for a redraw on a difference.
// Member drawing comes down to draw_row, which paints the whole row, clipped to one strip when one
// member asks. Init_status_area has to run before Create_status_member_row, which needs the area
// object.
uint16_t Status_area_handle = 0;
uint16_t Status_member_row_handle = 0;
uint16_t Status_member_handles[6] = {};
OPM Status_area_OPM;
StatusAreaCalls Status_area_calls = {};

// ---- The three pictures -------------------------------------------------------------
//
// Drawn by rule at compile time: the marker a small disc lit from the upper
// left, the healing splash a round disc, the damage splash a starburst of
// twelve spikes of two lengths around a round core. A point change prints
// in ink 7 (a light colour: the text cursor's) over the middle of its
// splash, up to five digits wide, so each splash is dark wherever a number
// stands: the healing disc in 223 inside a thin rim of 239 and 194, with a
// gleam of 236 and 237 along the rim above the number's rows; the
// starburst's core in 209 inside a rim of 212, its spikes in the gold 213
// to 215. The demo's colours make 223 a dark blue and 209 a dark red.

namespace {

constexpr double sq(double v) { return v * v; }

constexpr MarkerPicture make_marker() {
    MarkerPicture p{};
    for (int y = 0; y < MARKER_HEIGHT; y++)
        for (int x = 0; x < MARKER_WIDTH; x++) {
            // The middle is at (6.5, 6). Pixel (6, 0) gives 0.25 + 36 = 36.25 and is kept, while
            // (0, 6) gives 42.25 and stays 0, the transparent colour. The disc therefore fills
            // rows 0 to 12 but only columns 1 to 12.
            const double d = sq(x - 6.5) + sq(y - 6.0);
            if (d > 36.5) continue;
            // In 216-218 only: 213-215 are the gold of the coins that fly
            // onto the same place of a portrait. The gleam (218) toward the
            // upper left, the body 217, the rim 216; the demo's colours
            // make 217 a green of its own between two light greys.
            const bool gleam = sq(x - 4.5) + sq(y - 4.0) <= 1.5;
            // The gleam takes in columns 4 and 5 of rows 3 to 5, well inside the rim's limit of
            // 27, so the order of the two tests does not matter at the present sizes.
            p.pixels[y][x] = d > 27.0 ? 216 : gleam ? 218 : 217;
        }
    return p;
}

constexpr SplashPicture make_heal() {
    SplashPicture p{};
    for (int y = 0; y < SPLASH_SIZE; y++)
        for (int x = 0; x < SPLASH_SIZE; x++) {
            // 15.5 lies between pixels 15 and 16, which makes the disc symmetrical in the 32-pixel
            // square.
            const double d = sq(x - 15.5) + sq(y - 15.5);  // squared distance from the middle
            if (d > sq(15.5)) continue;
            uint8_t c = 223;
            // Goes from the rim inward, and the first ring that matches wins. In the gleam, pixel
            // (15, 3) has d = 0.25 + 156.25 = 156.5, between 11.6 squared (134.56) and 12.6
            // squared (158.76), and gets 237; pixel (15, 4) with 132.5 gets 236.
            if (d > sq(14.8)) c = 194;
            else if (d > sq(14.0)) c = 239;
            else if (y < 10 && x < 22 && d > sq(10.6) && d <= sq(12.6)) c = d > sq(11.6) ? 237 : 236;  // the gleam
            p.pixels[y][x] = c;
        }
    return p;
}

// Decides first whether a pixel belongs to the shape, as part of the core or of a spike, and then
// colours it by its distance from the middle alone.
constexpr SplashPicture make_damage() {
    SplashPicture p{};
    // Unit directions 30 degrees apart.
    constexpr double dir[12][2] = {{1, 0},       {0.866, 0.5},   {0.5, 0.866},   {0, 1},
                                   {-0.5, 0.866}, {-0.866, 0.5},  {-1, 0},        {-0.866, -0.5},
                                   {-0.5, -0.866}, {0, -1},       {0.5, -0.866},  {0.866, -0.5}};
    // The middle a row below the picture's, where the number stands.
    constexpr double kCore = 12.5, kMiddleY = 16.0;
    for (int y = 0; y < SPLASH_SIZE; y++)
        for (int x = 0; x < SPLASH_SIZE; x++) {
            const double px = x - 15.5, py = y - kMiddleY;
            const double d = sq(px) + sq(py);  // squared distance from the middle
            bool inside = d <= sq(kCore);
            for (int i = 0; i < 12 && !inside; i++) {
                // The dot product with the unit direction gives the distance along the spike, the
                // cross product below the distance to its side.
                const double along = px * dir[i][0] + py * dir[i][1];
                double across = px * dir[i][1] - py * dir[i][0];
                if (across < 0) across = -across;
                // Even entries, at 0, 60, 120 degrees and so on, are the long spikes; the odd ones
                // between them are the short.
                const double reach = i % 2 ? 14.0 : 15.8;
                // The half width shrinks by half a pixel per pixel of length: a long spike has 0.5
                // * (15.8 - 12.5) + 1 = 2.65 at the core's edge and 1.15 at 15.5. Without the test
                // for along > 0 the spike would go on widening on the opposite side of the middle.
                inside = along > 0 && across <= 0.5 * (reach - along) + 1.0;
            }
            if (!inside) continue;
            // Beyond the core a pixel gets here only as part of a spike, so 213 to 215 colour the
            // spikes from the root outward.
            p.pixels[y][x] = d <= sq(kCore - 0.8) ? 209
                           : d <= sq(kCore)       ? 212
                           : d <= sq(13.5)        ? 213
                           : d <= sq(14.3)        ? 214
                                                  : 215;
        }
    return p;
}

}  // namespace

const MarkerPicture Condition_marker_image = make_marker();
const SplashPicture Heal_splash_image = make_heal();
const SplashPicture Damage_splash_image = make_damage();

namespace {

uint32_t status_map() { return Game_ToGame(&Status_area_OPM); }
uint32_t shading(int table) { return Game_ToGame(ShadingTables[table]); }

// Members count from 1. Member 6 starts at 4 + 28 * 5 = 144, so its 34-pixel portrait ends in
// column 177, inside the row.
int16_t member_x(uint16_t m) { return int16_t(MEMBER_LEFT + MEMBER_STEP * (m - 1)); }

// The row, with member `shaded` (0 none) recoloured through the table.
void draw_row(uint16_t shaded, int table) {
    // The background is restored first, since portraits are put down masked and pixels of the old
    // row would show through their transparent parts.
    const uint32_t map = status_map();
    OPM_CopyOPMOPM(Game_ToGame(&Back_buffer_OPM), map, 0, Status_area_top, MEMBER_ROW_WIDTH - 1, STATUS_AREA_HEIGHT,
                   0, 0);
    const uint16_t active = PartyList[0];
    auto portrait = [&](uint16_t m, int16_t y) {
        Draw_member_portrait(map, member_x(m), y, m);
        // Recolours after the portrait is down, at the same place. With shaded 0 no member
        // matches, as m starts at 1, and the table is not used.
        if (m == shaded && PartyList[m] != 0)
            With_member_portrait(m, [&](uint32_t pixels) {
                GFX_PutShadowBlock(map, member_x(m), y, PORTRAIT_WIDTH, PORTRAIT_HEIGHT, pixels, shading(table));
            });
    };
    // Portraits are 34 wide but 28 apart, so a later one covers 6 columns of its left neighbour.
    for (uint16_t m = 1; m <= PARTY_SLOTS; m++)
        if (m != active && Party_member_present(m)) portrait(m, PORTRAIT_LOWERED);
    // The active member last and 3 pixels higher, over its neighbours.
    if (active >= 1 && active <= PARTY_SLOTS && Party_member_present(active)) portrait(active, MEMBER_TOP);
    // A lowered portrait reaches down to row 5 + 37 - 1 = 41 and the bars begin at row 38, so bars
    // and splashes must come after the portraits.
    Draw_member_bars();
    Draw_member_point_changes();
}

StatusMember* member_at(uint32_t object) { return Game_ToHostAs<StatusMember>(object); }

// Runs `draw` with the status map clipped to the member's 34-pixel strip.
template <class Draw>
void clipped_to(const StatusMember& s, Draw draw) {
    // The clip holds as long as this local lives, that is until draw has returned; its destructor
    // puts the former rectangle back. The width is 34 even for objects 28 wide, because the
    // portrait reaches 6 pixels into the next strip.
    const Status_clip clip(s.header.window_x, s.header.window_y, LAST_MEMBER_WIDTH, s.header.height);
    draw();
}

// Makes the two text outputs only; the member row joins them later through
// Create_status_member_row.
uint32_t area_init(uint32_t object, uint32_t, uint32_t) {
    const uint16_t self = Game_ToHostAs<UiObject>(object)->handle;
    Status_line_handle =
        Add_object(self, Status_line_class(), 0, STATUS_LINE_X, STATUS_LINE_Y, STATUS_LINE_WIDTH, STATUS_LINE_HEIGHT);
    Status_message_window_handle = Add_object(self, Status_message_window_class(), 0, MESSAGE_WINDOW_X,
                                              MESSAGE_WINDOW_Y, MESSAGE_WINDOW_WIDTH, MESSAGE_WINDOW_HEIGHT);
    return 0;
}

uint32_t area_draw(uint32_t object, uint32_t, uint32_t) {
    if (!Status_area_off) Execute_child_methods(Game_ToHostAs<UiObject>(object)->handle, UI_DRAW, 0);
    return 0;
}

uint32_t row_init(uint32_t object, uint32_t, uint32_t) {
    const uint16_t self = Game_ToHostAs<UiObject>(object)->handle;
    for (uint16_t i = 0; i < PARTY_SLOTS; i++) {
        // Handed over by address: member_init copies the number, so the object keeps no pointer to
        // this local.
        uint16_t member = uint16_t(i + 1);
        // The strips are 28 wide and meet without overlap; the sixth has no right neighbour and
        // takes the full portrait width.
        Status_member_handles[i] =
            Add_object(self, Status_member_class(), Game_ToGame(&member), member_x(member), MEMBER_TOP,
                       i == PARTY_SLOTS - 1 ? LAST_MEMBER_WIDTH : MEMBER_WIDTH, MEMBER_HEIGHT);
    }
    return 0;
}

uint32_t row_draw(uint32_t, uint32_t, uint32_t) {
    if (!Status_area_off) Draw_status_member_row();
    return 0;
}

uint32_t row_update(uint32_t object, uint32_t, uint32_t) {
    // With the switch set the members get no update from here either, so their bars and countdowns
    // stand still meanwhile.
    if (Status_area_off) return 0;
    StatusMemberRow* row = Game_ToHostAs<StatusMemberRow>(object);
    const uint16_t self = row->header.handle;
    // Reset_status_member_row stores STATUS_ROW_REDRAW, which is no member number, so this
    // comparison also carries out a requested redraw.
    if (PartyList[0] != row->drawn_active) {
        Draw_status_member_row();
        row->drawn_active = PartyList[0];
    }
    Execute_child_methods(self, UI_UPDATE, 0);
    return 0;
}

uint32_t member_init(uint32_t object, uint32_t data, uint32_t) {
    StatusMember* s = member_at(object);
    s->member = *Game_ToHostAs<uint16_t>(data);
    // Starts at the present lengths, so the bars of a new object do not run up from 0.
    Get_member_bar_lengths(s->member, &s->life_bar, &s->spell_bar);
    if (s->member >= 1 && s->member <= PARTY_SLOTS) s->conditions = Get_conditions(Member_character_data(s->member));
    return 0;
}

uint32_t member_draw(uint32_t object, uint32_t, uint32_t) {
    const StatusMember* s = member_at(object);
    // Draws the whole row through the clip instead of one portrait, because the neighbours'
    // portraits overlap this strip and their order has to be kept.
    if (Party_member_present(s->member)) clipped_to(*s, [] { Draw_status_member_row(); });
    return 0;
}

uint32_t member_highlight(uint32_t object, uint32_t data, uint32_t entry) {
    const StatusMember* s = member_at(object);
    // An empty slot behaves like a passive object under the pointer.
    if (!Party_member_present(s->member)) return Touch_passive_object(object, data, entry);
    const uint16_t m = s->member;
    clipped_to(*s, [m] { Draw_status_member_row_highlighted(m); });
    return 0;
}

uint32_t member_pressed(uint32_t object, uint32_t, uint32_t) {
    const StatusMember* s = member_at(object);
    if (!Party_member_present(s->member)) return 0;
    const uint16_t m = s->member;
    clipped_to(*s, [m] { Draw_status_member_row_pressed(m); });
    return 0;
}

// Collects every reason for a redraw first and draws at most once at the end, through the object's
// own clipped UI_DRAW.
uint32_t member_update(uint32_t object, uint32_t, uint32_t) {
    StatusMember* s = member_at(object);
    if (!Party_member_present(s->member)) return 0;
    bool redraw = false;
    // The step from 1 to 0 asks for a redraw too: Draw_member_point_changes skips a countdown of
    // 0, so that last redraw is what erases the splash. Set to 20, the countdown is drawn at 19 by
    // the first update and removed by the twentieth.
    if (s->change_countdown) {
        s->change_countdown--;
        redraw = true;
    }
    uint16_t life, spell;
    // The targets are read anew at each update, so a change while a bar is moving simply redirects
    // it. A bar at 20 with target 17 goes through 19 and 18 and then rests.
    Get_member_bar_lengths(s->member, &life, &spell);
    // The bars run toward their new lengths one pixel per update.
    for (auto [shown, target] : {std::pair{&s->life_bar, life}, std::pair{&s->spell_bar, spell}}) {
        if (*shown == target) continue;
        *shown = uint16_t(*shown < target ? *shown + 1 : *shown - 1);
        redraw = true;
    }
    const uint16_t conditions = Get_conditions(Member_character_data(s->member));
    if (conditions != s->conditions) {
        s->conditions = conditions;
        redraw = true;
    }
    if (redraw) Execute_method(s->header.handle, UI_DRAW, 0);
    return 0;
}

// The array sizes include the closing {0, 0} entry, so a new method needs a larger array as well.
// The tables are static because the classes keep their addresses.
UiMethodEntry g_area_methods[4], g_row_methods[5], g_member_methods[15];
UiClass g_area_class, g_row_class, g_member_class;

}  // namespace

uint32_t Status_area_class() {
    // A non-zero methods address marks the class as built, so later calls return the same address.
    // Other functions compare that address with an object's ui_class to tell its type.
    if (!g_area_class.methods) {
        g_area_methods[0] = {UI_INIT, Game_RoutineId(&area_init)};
        g_area_methods[1] = {UI_DRAW, Game_RoutineId(&area_draw)};
        g_area_methods[2] = {UI_TOUCHED, Game_RoutineId(&Touch_passive_object)};
        g_area_methods[3] = {0, 0};
        g_area_class = UiClass{UI_OBJECT_WINDOW, UI_HEADER_SIZE, Game_ToGame(g_area_methods)};
    }
    return Game_ToGame(&g_area_class);
}

uint32_t Status_member_row_class() {
    if (!g_row_class.methods) {
        g_row_methods[0] = {UI_INIT, Game_RoutineId(&row_init)};
        g_row_methods[1] = {UI_DRAW, Game_RoutineId(&row_draw)};
        g_row_methods[2] = {UI_UPDATE, Game_RoutineId(&row_update)};
        g_row_methods[3] = {UI_TOUCHED, Game_RoutineId(&Touch_passive_object)};
        g_row_methods[4] = {0, 0};
        // The size covers the UI header and the row's own field; a field added to StatusMemberRow
        // is counted through sizeof.
        g_row_class = UiClass{UI_OBJECT_WINDOW, sizeof(StatusMemberRow), Game_ToGame(g_row_methods)};
    }
    return Game_ToGame(&g_row_class);
}

uint32_t Status_member_class() {
    if (!g_member_class.methods) {
        g_member_methods[0] = {UI_INIT, Game_RoutineId(&member_init)};
        g_member_methods[1] = {UI_DRAW, Game_RoutineId(&member_draw)};
        g_member_methods[2] = {UI_UPDATE, Game_RoutineId(&member_update)};
        g_member_methods[3] = {UI_HIGHLIGHT, Game_RoutineId(&member_highlight)};
        g_member_methods[4] = {UI_PRESSED, Game_RoutineId(&member_pressed)};
        g_member_methods[5] = {UI_TOUCHED, Game_RoutineId(&Touch_status_member)};
        g_member_methods[6] = {UI_LEFT_CLICK, Game_RoutineId(&Click_status_member)};
        // A right click takes two entries: this one tracks it, and UI_RIGHT_CLICK_DONE below opens
        // the menu.
        g_member_methods[7] = {UI_RIGHT_CLICK, Game_RoutineId(&Track_right_click)};
        g_member_methods[8] = {UI_LEFT_DOUBLE_CLICK, Game_RoutineId(&Double_click_status_member)};
        g_member_methods[9] = {UI_DOUBLE_CLICK_DROP, Game_RoutineId(&Double_click_status_member)};
        g_member_methods[10] = {UI_DESCRIBE, Game_RoutineId(&Describe_status_member)};
        g_member_methods[11] = {UI_RIGHT_CLICK_DONE, Game_RoutineId(&Open_status_member_menu)};
        g_member_methods[12] = {UI_DROP_CHECK, Game_RoutineId(&Check_status_member_drop)};
        g_member_methods[13] = {UI_DROP, Game_RoutineId(&Drop_on_status_member)};
        g_member_methods[14] = {0, 0};
        g_member_class = UiClass{0, sizeof(StatusMember), Game_ToGame(g_member_methods)};
    }
    return Game_ToGame(&g_member_class);
}

void Init_status_area() {
    // The object pool was emptied: handles of the run before name nothing
    // (or, worse, objects made since).
    Status_area_handle = Status_line_handle = Status_message_window_handle = Status_member_row_handle = 0;
    for (uint16_t& h : Status_member_handles) h = 0;
    Reset_status_timing();
    // Coordinates in this map count from the top of the band, so its row 0 is screen row
    // Status_area_top.
    OPM_CreateVirtualOPM(Game_ToGame(&Screen_OPM), status_map(), 0, Status_area_top, Screen_width,
                         Screen_height - Status_area_top);
    Add_display_OPM(status_map());
    // area_init fills in the handles of the line and the message window, so the clearing above
    // must come before this call.
    Status_area_handle =
        Add_object(Root_object_handle, Status_area_class(), 0, 0, int16_t(Status_area_top), Screen_width,
                   uint16_t(Screen_height - Status_area_top));
}

void Create_status_member_row() {
    // Counted before the check, so a call that finds no area counts as well.
    Status_area_calls.rows_created++;
    const UiObject* area = UI_Object(Status_area_handle);
    if (!area || area->ui_class != Status_area_class()) return;
    Status_member_row_handle =
        Add_object(Status_area_handle, Status_member_row_class(), 0, 0, 0, MEMBER_ROW_WIDTH, STATUS_AREA_HEIGHT);
}

void Reset_status_member_row() {
    Status_area_calls.row_resets++;
    UiObject* o = UI_Object(Status_member_row_handle);
    // The class check keeps the write off an object of another kind that has taken over the
    // handle. Nothing is drawn here; row_update does that.
    if (o && o->ui_class == Status_member_row_class())
        reinterpret_cast<StatusMemberRow*>(o)->drawn_active = STATUS_ROW_REDRAW;
}

StatusMember* Status_member_object(uint16_t member) {
    if (member < 1 || member > PARTY_SLOTS) return nullptr;
    // Handles are stored from index 0, members count from 1.
    UiObject* o = UI_Object(Status_member_handles[member - 1]);
    if (!o || o->ui_class != Status_member_class()) return nullptr;
    return reinterpret_cast<StatusMember*>(o);
}

void Show_member_point_change(uint16_t member, int16_t change) {
    if (StatusMember* s = Status_member_object(member)) {
        // A new change replaces the one on display and restarts its time; the two are not added
        // up. After -5, a +3 shows as 3 over the healing splash.
        s->point_change = change;
        s->change_countdown = POINT_CHANGE_UPDATES;
    }
}

void Draw_status_member_row() { draw_row(0, 0); }
void Draw_status_member_row_highlighted(uint16_t member) { draw_row(member, STATUS_BRIGHTEN_TABLE); }
void Draw_status_member_row_pressed(uint16_t member) { draw_row(member, STATUS_DARKEN_TABLE); }

void Draw_member_portrait(uint32_t map, int16_t x, int16_t y, uint16_t member) {
    if (!Party_member_present(member)) return;
    const uint16_t conditions = Get_conditions(Member_character_data(member));
    With_member_portrait(member, [&](uint32_t pixels) {
        // With bit 0 set the silhouette stands alone, without a marker. The return leaves only the
        // lambda, so With_member_portrait still releases its claim on the portrait.
        if (conditions & 1) {
            GFX_PutSilhouette(map, x, y, PORTRAIT_WIDTH, PORTRAIT_HEIGHT, pixels, SILHOUETTE_COLOUR);
            return;
        }
        GFX_PutMaskedBlock(map, x, y, PORTRAIT_WIDTH, PORTRAIT_HEIGHT, pixels);
        // Any other condition bit brings up the same marker, however many are set.
        if (conditions)
            GFX_PutMaskedBlock(map, x + MARKER_LEFT, y + MARKER_TOP, MARKER_WIDTH, MARKER_HEIGHT,
                               Game_ToGame(&Condition_marker_image));
    });
}

void Draw_member_bars() {
    const uint32_t map = status_map();
    for (uint16_t m = 1; m <= PARTY_SLOTS; m++) {
        if (!Party_member_present(m)) continue;
        const int16_t x = int16_t(9 + MEMBER_STEP * (m - 1));
        const bool spells = Get_character_spell_classes(Member_character_data(m)) != 0;
        // The frame is the 20-pixel bar plus one pixel on either side. Seven rows hold two bars:
        // life in rows 39 and 40, a line at 41, spell points in 42 and 43, the edge at 44. Without
        // spell classes four rows are enough.
        OPM_FillBox(map, x, 38, 22, spells ? 7 : 4, m == PartyList[0] ? FRAME_ACTIVE : FRAME_OTHER);
        const StatusMember* s = Status_member_object(m);
        // Draws the lengths kept in the object, which may still be running toward the real values;
        // without an object the bars are empty.
        const uint16_t life = s ? s->life_bar : 0, spell = s ? s->spell_bar : 0;
        OPM_FillBox(map, x + 1, 39, life, 2, LIFE_FULL);
        // The empty part takes up where the full one ends: with life 13 it is 7 wide and starts 14
        // pixels right of the frame's edge. This relies on lengths of at most 20, which
        // Get_member_bar_lengths ensures.
        OPM_FillBox(map, x + 1 + life, 39, STATUS_BAR_LENGTH - life, 2, LIFE_EMPTY);
        if (!spells) continue;
        OPM_FillBox(map, x + 1, 42, spell, 2, SPELL_FULL);
        OPM_FillBox(map, x + 1 + spell, 42, STATUS_BAR_LENGTH - spell, 2, SPELL_EMPTY);
    }
}

void Draw_member_point_changes() {
    static char number[10];
    const uint32_t map = status_map();
    TEXT_DefaultStyle.ink = POINT_CHANGE_INK;
    for (uint16_t m = 1; m <= PARTY_SLOTS; m++) {
        const StatusMember* s = Party_member_present(m) ? Status_member_object(m) : nullptr;
        // point_change keeps its value after the time is up, so the countdown has to be tested
        // too.
        if (!s || s->point_change == 0 || s->change_countdown == 0) continue;
        const int16_t i = int16_t(MEMBER_STEP * (m - 1));
        const bool healing = s->point_change > 0;
        GFX_PutMaskedBlock(map, SPLASH_LEFT + i, SPLASH_TOP, SPLASH_SIZE, SPLASH_SIZE,
                           Game_ToGame(healing ? &Heal_splash_image : &Damage_splash_image));
        // Widened before the sign is turned, so that even -32768 gives 32768. That is also the
        // longest number, five digits, and fits the buffer.
        const unsigned shown = healing ? unsigned(s->point_change) : unsigned(-int32_t(s->point_change));
        Game_snprintf(Game_ToGame(number), sizeof number, "%u", shown);
        const int16_t left = healing ? HEALING_NUMBER_LEFT : DAMAGE_NUMBER_LEFT;
        TEXT_PrintCentred(map, int16_t(left + i), healing ? HEALING_NUMBER_TOP : DAMAGE_NUMBER_TOP, SPLASH_SIZE,
                          Game_ToGame(number));
    }
}

void Get_member_bar_lengths(uint16_t member, uint16_t* life, uint16_t* spell) {
    *life = *spell = 0;
    // The lengths are already 0 here, so an absent member gets two empty bars.
    if (!Party_member_present(member)) return;
    const uint32_t c = Member_character_data(member);
    auto length = [](uint32_t value, uint32_t maximum) -> uint16_t {
        // Keeps a maximum of 0, as for a member without spell points, out of the division.
        if (value == 0 || maximum == 0) return 0;
        // The division rounds down and the next line limits the result: 50 of 100 gives 10, 1 of
        // 100 gives 0 and is raised to 1 so that a remainder stays visible, and 120 of 100 gives
        // 24 and is cut to 20.
        const uint32_t t = value * STATUS_BAR_LENGTH / maximum;
        return uint16_t(t > 1 ? (t < STATUS_BAR_LENGTH ? t : STATUS_BAR_LENGTH) : 1);
    };
    *life = length(Get_life_points(c), Get_max_life_points(c));
    *spell = length(Get_spell_points(c), Get_max_spell_points(c));
}
