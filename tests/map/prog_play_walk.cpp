// Scenarios of the whole game on the 2D maps, on the play driver
// (support/kx_play.h); test_play_walk.cpp runs them in demo directories.
// Every map frame a scenario names is compared with a reference rendering
// (view_reference.h) drawn from the game directory's own files: the map's
// squares, the tile set's icon data and graphics, the party members' figure
// sub-files; only the view position, the figures' pixel positions and
// frames and the animation phases are read from the game (and, on map 301,
// the squares: the saved game's permanent changes are in them). With
// KX_PLAY_PPM set to a directory, a frame that differs and the marked views
// are written there as PPM pictures.
//
//   walk   New game; right held to the hedge, up (a turn, then steps), up
//          and right along the hedge, the left button above the figure;
//          Escape to the main menu and Continue back to the map
//   view   New game: the view, animated icons and cycled colours at set
//          times, the debug marks of Alt+F11 in debug mode
//   party  Continue into SAVE.099 (SETUP.INI names it): map 301 with the
//          party of three on big figures
//   script New game; south along the path onto the script square: the
//          scene of SCRIPT0 read back (see the scenario)
//   band   Continue into SAVE.098: the status band's party row, then a new
//          leader
//   tap_three_west, tap_three_north, tap_alone_west  SAVE.099's party of
//          three (Load game, west out of the clearing) or a new game's
//          Tamsin beside map 300's arch; one tap of Left (or Up) onto it
//   f10_by_the_bell  New game; Right held at the hedge; F10 at each tick
//          around the hourly bell: alone, with Right's release, and with
//          that release while the window is minimized
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "map/view_reference.h"
#include "src/animphase.h"
#include "src/animation.h"
#include "src/event_chains.h"
#include "src/script.h"
#include "src/sound.h"
#include "src/statarea.h"
#include "src/ui/colours.h"
#include "src/debug.h"
#include "src/options_window.h"
#include "src/ui/buttons.h"
#include "src/game_state.h"
#include "src/mainmenu.h"
#include "support/event_trace.h"
#include "src/map/2d_map.h"
#include "src/map/2d_path.h"
#include "src/map/2d_view.h"
#include "src/map/game_clock.h"
#include "src/map/icon_data.h"
#include "src/map/map.h"
#include "src/event_triggers.h"
#include "src/map/automap_travel.h"
#include "src/map/npc_slots.h"
#include "src/ui/pointers.h"
#include "src/xld_writer.h"
#include "zk/error.h"
#include "zk/mem.h"
#include "support/kx_play.h"
#include "support/kx_play_steps.h"
#include "support/play_animation.h"
#include "support/text_reference.h"
#include "src/prtlogic.h"
#include "src/party.h"
#include "src/statarea.h"
#include "tests/support/status_area_doubles.h"
#include "src/ui/inputnr.h"
#include "src/map/2d_input.h"
#include "tools/demo_gen/demo_data.h"

namespace {

using namespace kx_play;

constexpr int VW = view_reference::kViewWidth, VH = view_reference::kViewHeight;
// Where the pointer rests: over the map, away from the party.
constexpr int kRestX = 340, kRestY = 180;

// ---- The game directory's files, read on their own ---------------------------------------------

std::string numbered_subfile(const std::string& library0, uint16_t n) {
    return xld_subfile(Play::file(xld_writer::LibraryPath(library0, xld_writer::SubfileLibrary(n))),
                       size_t(xld_writer::SubfileIndex(n)));
}

struct MapFiles {
    uint16_t map = 0;
    int width = 0, height = 0, tile_set = 0;
    std::vector<IconData> icons;
    std::vector<uint8_t> graphics;
    std::vector<view_reference::Square> squares;
    bool ok = false;
};

MapFiles read_map(uint16_t n) {
    MapFiles m;
    m.map = n;
    const std::string d = numbered_subfile("XLDLIBS/MAPDATA0.XLD", n);
    if (d.size() < MAP_HEADER_SIZE) return m;
    const uint16_t flags = uint16_t(uint8_t(d[0]) | uint8_t(d[1]) << 8);
    m.width = uint8_t(d[4]);
    m.height = uint8_t(d[5]);
    m.tile_set = uint8_t(d[6]);
    const size_t squares_at = MAP_HEADER_SIZE + MAP_NPC_RECORD_SIZE * ((flags & MAP_FLAG_96_NPCS) ? 96 : 32);
    if (d.size() < squares_at + 3 * size_t(m.width) * m.height) return m;
    for (size_t s = 0; s < size_t(m.width) * m.height; s++) {
        const auto* b = reinterpret_cast<const uint8_t*>(d.data() + squares_at + 3 * s);
        m.squares.push_back({uint16_t((b[1] & 15) << 8 | b[2]), uint16_t(b[0] << 4 | b[1] >> 4)});
    }
    const std::string icons = numbered_subfile("XLDLIBS/ICONDAT0.XLD", uint16_t(m.tile_set));
    const std::string graphics = numbered_subfile("XLDLIBS/ICONGFX0.XLD", uint16_t(m.tile_set));
    m.icons.resize(icons.size() / sizeof(IconData));
    if (!m.icons.empty()) std::memcpy(m.icons.data(), icons.data(), m.icons.size() * sizeof(IconData));
    m.graphics.assign(graphics.begin(), graphics.end());
    m.ok = !m.icons.empty() && !m.graphics.empty();
    return m;
}

// The bytes of a memory handle's block, read in place (no claim); empty
// when the handle has none.
std::string block_bytes(uint32_t handle) {
    const auto* h = static_cast<const MemoryHandle*>(Game_ToHostChecked(handle, sizeof(MemoryHandle)));
    const auto* b = h && h->block ? static_cast<const MemoryBlock*>(Game_ToHostChecked(h->block, sizeof(MemoryBlock)))
                                  : nullptr;
    const auto* d = b ? static_cast<const char*>(Game_ToHostChecked(b->address, b->size)) : nullptr;
    return d ? std::string(d, b->size) : std::string();
}

// The map's squares as the game holds them (with the saved game's
// permanent changes): replaces m's squares; returns the squares that differ
// from the file as "x,y:underlay/overlay" (1-based), or "?" when unreadable.
std::string take_game_squares(MapFiles& m) {
    const std::string d = block_bytes(MapInfo.data_handle);
    const size_t n = size_t(m.width) * m.height;
    if (MapInfo.width != m.width || MapInfo.height != m.height || d.size() < MapInfo.squares_offset + 3 * n)
        return "?";
    std::string changed;
    for (size_t i = 0; i < n; i++) {
        const auto* b = reinterpret_cast<const uint8_t*>(d.data() + MapInfo.squares_offset + 3 * i);
        const view_reference::Square q{uint16_t((b[1] & 15) << 8 | b[2]), uint16_t(b[0] << 4 | b[1] >> 4)};
        if (q.underlay != m.squares[i].underlay || q.overlay != m.squares[i].overlay)
            changed += (changed.empty() ? "" : " ") + std::to_string(i % m.width + 1) + "," +
                       std::to_string(i / m.width + 1) + ":" + std::to_string(q.underlay) + "/" +
                       std::to_string(q.overlay);
        m.squares[i] = q;
    }
    return changed;
}

// The figure sub-file of character c: byte +9 of its data in the initial
// party characters, in the big or small party graphics.
std::string figure_file(uint16_t character, bool big) {
    const std::string data = numbered_subfile("XLDLIBS/INITIAL/PRTCHAR0.XLD", character);
    if (data.size() < 10) return "";
    return numbered_subfile(big ? "XLDLIBS/PARTGR0.XLD" : "XLDLIBS/PARTKL0.XLD", uint8_t(data[9]));
}

// ---- The shown view against the reference ------------------------------------------------------

int32_t c_view_x() { return view_scroll_buffer.view_x; }
int32_t c_view_y() { return view_scroll_buffer.view_y; }

const Figure2D* figure_at(uint32_t address) {
    return static_cast<const Figure2D*>(Game_ToHostChecked(address, sizeof(Figure2D)));
}

// Party member 1-6 whose figure record lies at `address`, 0 for any other.
uint16_t member_of(uint32_t address) {
    for (uint16_t m = 0; m < 6; m++)
        if (Game_ToGame(&party_member_figures[m].figure) == address) return uint16_t(m + 1);
    return 0;
}

struct ViewCheck {
    std::string problem;  // empty: the shown view is the reference
    uint64_t hash = 0;    // of the shown 360 x 192 view
    int differing = 0;
    std::vector<uint8_t> shown, reference;
};

// The view as the screen shows it (its top 192 rows) against the reference
// drawn from `m` with the game's view position and figure list. Pixels
// inside `skip` (the mouse pointer) are not compared.
ViewCheck check_view(Play& p, const MapFiles& m, int skip_x = kRestX, int skip_y = kRestY) {
    ViewCheck c;
    const std::vector<uint8_t> screen = p.screen();
    c.shown.assign(screen.begin(), screen.begin() + VW * VH);
    c.hash = Play::hash(c.shown);
    if (GameState.map != m.map) {
        c.problem = "map " + std::to_string(GameState.map);
        return c;
    }
    std::vector<std::string> files;  // keeps the figure pixels alive
    files.reserve(view_figure_count);
    std::vector<view_reference::Figure> figures;
    for (uint16_t i = 0; i < view_figure_count && i < VIEW_MAX_FIGURES; i++) {
        const Figure2D* f = figure_at(view_figures[i]);
        const uint16_t member = member_of(view_figures[i]);
        if (!f) continue;
        if (member == 0) {
            // NPCs elsewhere on the map are in the list too; none may show.
            const int32_t top = f->y - 16 * f->lift - f->height + 1;
            if (f->x + f->width <= c_view_x() || f->x >= c_view_x() + VW || f->y < c_view_y() ||
                top >= c_view_y() + VH)
                continue;
            c.problem = "an NPC figure in the view at " + std::to_string(f->x) + "," + std::to_string(f->y);
            return c;
        }
        files.push_back(figure_file(GameState.party_list[member], big_figures != 0));
        const std::string& g = files.back();
        const size_t frame_size = size_t(f->width) * f->height;
        if (g.size() < 6 || uint16_t(uint8_t(g[0]) | uint8_t(g[1]) << 8) != f->width ||
            uint16_t(uint8_t(g[2]) | uint8_t(g[3]) << 8) != f->height || f->frame_offset < 6 ||
            (f->frame_offset - 6) % frame_size != 0 || f->frame_offset + frame_size > g.size()) {
            c.problem = "figure of member " + std::to_string(member) + " not a frame of its figure file";
            return c;
        }
        figures.push_back({f->x, f->y, f->width, f->height, f->lift, f->flags,
                           reinterpret_cast<const uint8_t*>(g.data()) + f->frame_offset});
    }
    const view_reference::Scene scene{&m.icons,
                                      &m.graphics,
                                      &m.squares,
                                      m.width,
                                      m.height,
                                      view_scroll_buffer.view_x,
                                      view_scroll_buffer.view_y,
                                      [](uint32_t flags, uint16_t n, uint16_t at) {
                                          return uint16_t(Get_animation_frame(flags, n, at));
                                      }};
    c.reference = view_reference::render(scene, figures);
    for (int y = 0; y < VH; y++)
        for (int x = 0; x < VW; x++) {
            if (x >= skip_x - 16 && x < skip_x + 32 && y >= skip_y - 16 && y < skip_y + 32) continue;
            if (c.shown[size_t(y) * VW + x] != c.reference[size_t(y) * VW + x]) {
                if (c.differing == 0)
                    c.problem = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                                std::to_string(c.shown[size_t(y) * VW + x]) + ", the reference has " +
                                std::to_string(c.reference[size_t(y) * VW + x]);
                c.differing++;
            }
        }
    if (c.differing) c.problem += " (" + std::to_string(c.differing) + " pixels differ)";
    return c;
}

// Checks and reports a named frame: "<name>_view" ok when it is the
// reference; its hash as "<name>_hash".
bool named_frame(Play& p, const std::string& name, const MapFiles& m, int skip_x = kRestX, int skip_y = kRestY) {
    const ViewCheck c = check_view(p, m, skip_x, skip_y);
    p.report(name + "_hash", c.hash);
    if (!c.problem.empty()) {
        p.report(name + "_problem", c.problem);
        if (const char* dir = std::getenv("KX_PLAY_PPM")) p.save_ppm(std::string(dir) + "/" + name + ".ppm");
    }
    return p.check(name + "_view", c.problem.empty());
}

// ---- Waits -------------------------------------------------------------------------------------

// The next 2D map update has run: its frame is shown, and the game waits
// for its pacing.
bool next_update(Play& p) {
    const uint32_t last = Map2D_last_update_tick;
    return p.until("a 2D map update", [last] { return Map2D_last_update_tick != last; }, 30);
}

// The view has come to rest on its target.
bool view_settled() {
    return view_scroll_buffer.view_x == view_target_x && view_scroll_buffer.view_y == view_target_y &&
           pending_trail_steps == 0 && party_pixel_x == party_member_figures[GameState.party_list[0] - 1].figure.x;
}

bool enter_new_game(Play& p) {
    if (!p.until("start-up menu", menu_shown, 600) || !p.frames(2)) return false;
    if (!choose(p, kTextNewGame, "New game") || !answer_yes(p) || !close_welcome(p)) return false;
    if (!p.until("the map of the new game", on_the_map, 1200)) return false;
    // Keys go to the object under the pointer: it rests in the view's
    // bottom-right corner.
    p.mouse_move(kRestX, kRestY);
    return p.until("the view at rest", view_settled, 600) && next_update(p);
}

std::string position() {
    return std::to_string(GameState.x) + "," + std::to_string(GameState.y) + "," +
           std::to_string(GameState.view_direction);
}

// Arrival events: the square events that moves trigger, less those that
// every time step of the clock triggers at the party's square.
struct Arrivals {
    uint32_t events;
    uint16_t step;
    uint32_t since() const {
        const uint32_t steps = uint32_t(GameClock.step_of_day + 1152 - step) % 1152;
        return Trigger_trace.map_count - events - steps;
    }
};
Arrivals arrivals() {
    if (!Event_trigger_trace) Install_trigger_trace();
    return {Trigger_trace.map_count, GameClock.step_of_day};
}

const Figure2D& leader_figure() { return party_member_figures[GameState.party_list[0] - 1].figure; }

// Each shown party figure stands on its trail step, every one but the
// active member's a pixel higher, in the frame row of the step's direction
// (3 walking frames per direction).
bool figures_on_trail() {
    for (uint16_t i = 0; i < follower_count; i++) {
        const PartyFollower& f = party_followers[i];
        const PartyTrailStep& t = party_trail[f.position & 0xFF];
        const Figure2D& fig = party_member_figures[f.member - 1].figure;
        const uint32_t frame = (fig.frame_offset - 6) / (uint32_t(fig.width) * fig.height);
        const int lift = f.member == GameState.party_list[0] ? 0 : 1;
        if (t.pose || fig.x != t.x || fig.y != t.y - lift || frame / 3 != t.direction) return false;
    }
    return follower_count > 0;
}

// ---- walk --------------------------------------------------------------------------------------

// Updates with a movement input held: each update's game-state position is
// appended to `trace` when it differs from the last; returns when `done`
// holds at an update (false after `max` updates).
bool updates_until(Play& p, std::string& trace, std::function<bool()> done, int max = 80,
                   const std::function<void()>& each = nullptr) {
    std::string last = position();
    for (int i = 0; i < max; i++) {
        if (!next_update(p)) return false;
        if (each) each();
        if (position() != last) {
            last = position();
            trace += (trace.empty() ? "" : " ") + last;
        }
        if (done()) return true;
    }
    return false;
}

// The view's rows frame by frame: each frame moves it toward its target
// (the drawn leader's pixel row - 104, not below 0) by sign x ((|d| + 7) / 8).
struct EaseWatch {
    int32_t last = -1;
    int steps = 0, wrong = 0;
    std::string rows;
    void observe() {
        const int32_t y = view_scroll_buffer.view_y;
        const int32_t target = std::max<int32_t>(0, leader_figure().y - 104);
        if (last >= 0 && y != last) {
            const int32_t d = target - last;
            const int32_t step = (d > 0 ? 1 : -1) * ((std::abs(d) + 7) / 8);
            wrong += y != last + step;
            steps++;
            rows += (rows.empty() ? "" : ",") + std::to_string(y);
        }
        last = y;
    }
};

void walk(Play& p) {
    if (!enter_new_game(p)) return;
    const MapFiles m = read_map(300);
    if (!p.check("map 300 files", m.ok)) return;
    p.report("start", position());
    named_frame(p, "start", m);

    // Right held: two steps east, then the hedge refuses. The trail after
    // each update of the first step, and the figure in the frame drawn at
    // that update (the state of the update before): half-way after update 4,
    // on the square after update 8.
    Arrivals before = arrivals();
    p.key_down(SDLK_RIGHT);
    if (!p.until("the first step", [] { return GameState.x == 32; }, 60)) return;
    std::string trace = position();
    {
        const int32_t x0 = 30 * 16;
        std::string trail, drawn;
        for (int k = 1; k <= 9; k++) {
            if (!next_update(p)) return;
            trail += (k > 1 ? "," : "") + std::to_string(party_pixel_x - x0);
            drawn += (k > 1 ? "," : "") + std::to_string(leader_figure().x - x0);
            if (GameState.x == 33 && trace.find("33,76") == std::string::npos) trace += " " + position();
            if (leader_figure().x - x0 == 8) named_frame(p, "half_way", m);
            if (leader_figure().x - x0 == 16 && k == 9) named_frame(p, "on_square", m);
        }
        p.report("step_trail", trail);
        p.report("step_drawn", drawn);
    }
    if (!updates_until(p, trace, [] { return GameState.x == 33 && pending_trail_steps == 0; })) return;
    p.report("east", trace);
    p.report("east_arrivals", before.since());
    const uint16_t head = trail_head;
    before = arrivals();
    for (int k = 0; k < 12; k++)
        if (!next_update(p)) return;
    p.check("east refused: no turn, no step", position() == "33,76,1" && trail_head == head);
    p.report("refused_arrivals", before.since());
    named_frame(p, "at_hedge", m);
    p.key_up(SDLK_RIGHT);
    if (!p.until("the key mode ended", [] { return Module_depth == 1; }, 30)) return;

    // Up: a turn on the spot, then two steps north.
    before = arrivals();
    trace.clear();
    p.key_down(SDLK_UP);
    if (!updates_until(p, trace, [] { return GameState.y == 74 && pending_trail_steps == 0; })) return;
    p.key_up(SDLK_UP);
    p.report("up", trace);
    p.report("up_arrivals", before.since());
    named_frame(p, "facing_north", m);
    if (!p.until("the key mode ended", [] { return Module_depth == 1; }, 30) || !next_update(p)) return;
    // The frame of this update drew the figures where the last one left them.
    p.check("facing north on the trail", figures_on_trail() && party_trail[trail_head].direction == 0);

    // Up and right along the hedge: north steps.
    trace.clear();
    before = arrivals();
    p.key_down(SDLK_UP);
    p.key_down(SDLK_RIGHT);
    if (!updates_until(p, trace, [] { return GameState.y == 72 && pending_trail_steps == 0; })) return;
    p.key_up(SDLK_RIGHT);
    p.key_up(SDLK_UP);
    p.report("north_east", trace);
    p.report("north_east_arrivals", before.since());
    if (!p.until("the key mode ended", [] { return Module_depth == 1; }, 30)) return;

    // The left button above the figure: pointer 9, north steps until it is
    // released.
    if (!p.until("the view at rest", view_settled, 300)) return;
    const int16_t h = big_figures ? 48 : 32;
    const int mx = int(party_pixel_x - view_scroll_buffer.view_x) + 8;
    const int my = int(party_pixel_y - view_scroll_buffer.view_y) - h - 24;
    p.mouse_move(mx, my);
    if (!p.frames(2)) return;
    trace.clear();
    before = arrivals();
    EaseWatch ease;
    ease.observe();
    p.button(SDL_BUTTON_LEFT, true);
    if (!updates_until(p, trace, [] { return GameState.y == 70; }, 80, [&ease] { ease.observe(); })) return;
    p.check("pointer 9 in the mouse mode", Pointer_stack[Pointer_depth] == Game_ToGame(Mouse_pointers[9]));
    p.button(SDL_BUTTON_LEFT, false);
    if (!p.until("the mouse mode ended", [] { return Module_depth == 1; }, 30)) return;
    const std::string released_at = position();
    for (int k = 0; k < 200 && !view_settled(); k++) {
        if (!next_update(p)) return;
        ease.observe();
    }
    if (!p.until("the view at rest", view_settled, 600) || !next_update(p)) return;
    p.report("eased_rows", ease.rows);
    p.check("view eased toward the party", ease.steps > 8 && ease.wrong == 0);
    p.report("mouse", trace);
    p.report("mouse_arrivals", before.since());
    p.check("no step after the release", position() == released_at);
    named_frame(p, "eased", m, mx, my);

    // Escape: the main menu in mode 1; Continue builds the map screen again.
    if (!p.key(SDLK_ESCAPE) || !p.until("main menu in the game", menu_shown, 600)) return;
    p.report("menu_mode", MainMenuMode);
    p.report("screen_built_under_menu", Map2D_screen_built);
    if (!choose(p, kTextContinue, "Continue") || !p.until("the map again", on_the_map, 300)) return;
    p.mouse_move(kRestX, kRestY);
    if (!p.until("the view at rest", view_settled, 300) || !next_update(p)) return;
    p.check("map screen built again", Map2D_screen_built == 1);
    p.report("continued", position());
    named_frame(p, "continued", m);
}

// ---- view --------------------------------------------------------------------------------------

// Pixels of the view that differ between two frames.
int frame_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++) n += a[i] != b[i];
    return n;
}

void view(Play& p) {
    if (!enter_new_game(p)) return;
    const MapFiles m = read_map(300);
    if (!p.check("map 300 files", m.ok)) return;
    p.report("view", std::to_string(view_scroll_buffer.view_x) + "," + std::to_string(view_scroll_buffer.view_y));
    named_frame(p, "new_game", m);
    p.check("new game presented", p.presented_matches_screen());

    // Two frames 60 ticks apart: both the reference, which has other icon
    // frames at the second; colours of the palette cycled in between.
    const ViewCheck first = check_view(p, m);
    const std::vector<uint32_t> palette_first = p.palette();
    if (!p.frames(60) || !next_update(p)) return;
    const ViewCheck second = check_view(p, m);
    p.check("later frame", second.problem.empty());
    p.report("animated_pixels", frame_difference(first.reference, second.reference));
    p.report("changed_pixels", frame_difference(first.shown, second.shown));
    int cycled = 0;
    const std::vector<uint32_t> palette_second = p.palette();
    for (int i = 0; i < 256; i++) cycled += palette_first[i] != palette_second[i];
    p.report("cycled_colours", cycled);
    // A cycle moves colours round: the changed entries hold the same colours.
    std::vector<uint32_t> was, is;
    for (int i = 0; i < 256; i++)
        if (palette_first[i] != palette_second[i]) {
            was.push_back(palette_first[i]);
            is.push_back(palette_second[i]);
        }
    std::sort(was.begin(), was.end());
    std::sort(is.begin(), is.end());
    p.check("cycled colours are moved round", was == is);

    // Debug mode (the options window's hidden word), then Alt+F11: the
    // marks of debug level 1, then the event markers of level 2.
    if (!p.key(SDLK_ESCAPE) || !p.until("main menu in the game", menu_shown, 600)) return;
    if (!choose(p, kTextOptions, "Options")) return;
    if (!p.until("options window", [] { return !Play::objects_of_class(Options_window_class()).empty(); }, 300))
        return;
    // The word's last letter fades the screen to white and back.
    if (!p.text("quidnep") || !p.until("debug mode", [] { return DebugMode == 1; }, 60) || !p.frames(120)) return;
    // Its Exit button (50 x 11) closes it.
    Play::Object exit_button;
    for (const auto& o : Play::children_of(Play::objects_of_class(Options_window_class()).front().handle))
        if (o.ui_class == Button_class() && o.width == 50 && o.height == 11) exit_button = o;
    if (!p.click_object(exit_button) || !p.until("options closed", menu_shown, 300)) return;
    if (!choose(p, kTextContinue, "Continue") || !p.until("the map again", on_the_map, 300)) return;
    p.mouse_move(kRestX, kRestY);
    if (!p.until("the view at rest", view_settled, 300) || !next_update(p)) return;
    named_frame(p, "debug_mode", m);
    for (uint16_t level = 1; level <= 2; level++) {
        if (!p.alt_key(SDLK_F11) || !p.until("the next debug level", [level] { return DebugLevel == level; }, 60))
            return;
        if (!next_update(p) || !next_update(p)) return;
        const ViewCheck c = check_view(p, m);
        std::map<int, int> colours;  // of the pixels that differ from the view without marks
        for (int y = 0; y < VH; y++)
            for (int x = 0; x < VW; x++) {
                const size_t i = size_t(y) * VW + x;
                const bool pointer = x >= kRestX - 16 && x < kRestX + 32 && y >= kRestY - 16 && y < kRestY + 32;
                if (!pointer && c.shown[i] != c.reference[i]) colours[c.shown[i]]++;
            }
        std::string list;
        for (const auto& [colour, n] : colours)
            list += (list.empty() ? "" : " ") + std::to_string(colour) + ":" + std::to_string(n);
        p.report("marks_" + std::to_string(level), list);
        if (const char* dir = std::getenv("KX_PLAY_PPM"))
            p.save_ppm(std::string(dir) + "/marks_" + std::to_string(level) + ".ppm");
        // Pixel (dx, dy) of map square (x, y) (1-based) in the shown view.
        auto at = [&](int x, int y, int dx, int dy) {
            const int vx = (x - 1) * 16 - view_scroll_buffer.view_x + dx;
            const int vy = (y - 1) * 16 - view_scroll_buffer.view_y + dy;
            return vx >= 0 && vy >= 0 && vx < VW && vy < VH ? int(c.shown[size_t(vy) * VW + vx]) : -1;
        };
        p.report("hedge_mark_" + std::to_string(level), at(34, 76, 8, 8));
        p.report("sign_mark_" + std::to_string(level), at(27, 77, 6, 6));
    }
}

// ---- party -------------------------------------------------------------------------------------

// "member@trail position spacing," for each follower slot, the leader first.
std::string follower_list() {
    std::string s;
    for (uint16_t i = 0; i < follower_count; i++)
        s += std::to_string(party_followers[i].member) + "@" + std::to_string(party_followers[i].position) + " " +
             std::to_string(party_followers[i].spacing) + ",";
    return s;
}

void party(Play& p) {
    if (!p.until("start-up menu", menu_shown, 600) || !p.frames(2)) return;
    if (!choose(p, kTextContinue, "Continue") || !p.until("the map of the saved game", on_the_map, 1200)) return;
    p.mouse_move(kRestX, kRestY);
    if (!p.until("the view at rest", view_settled, 600) || !next_update(p)) return;
    MapFiles m = read_map(301);
    if (!p.check("map 301 files", m.ok)) return;
    p.report("changed_squares", take_game_squares(m));
    p.report("map", GameState.map);
    p.report("at", position());
    p.report("big_figures", big_figures);
    std::string members;
    for (uint16_t i = 1; i <= PARTY_SLOTS; i++) members += std::to_string(GameState.party_list[i]) + ",";
    p.report("members", members);
    p.report("followers", follower_list());
    int shown = 0;
    for (uint16_t i = 0; i < view_figure_count; i++) shown += member_of(view_figures[i]) != 0;
    p.report("party_figures", shown);
    p.report("errors", ERROR_num_errors);
    p.check("figures on the trail", figures_on_trail());
    named_frame(p, "party_of_three", m);

    // Two squares west: the followers walk the trail behind the leader.
    std::string trace;
    p.key_down(SDLK_LEFT);
    if (!updates_until(p, trace, [] { return GameState.x == 6 && pending_trail_steps == 0; })) return;
    p.key_up(SDLK_LEFT);
    if (!p.until("the key mode ended", [] { return Module_depth == 1; }, 30)) return;
    if (!p.until("the view at rest", view_settled, 600) || !next_update(p)) return;
    p.report("west", trace);
    // The followers close up to their spacing while the party stands.
    for (int still = 0, k = 0; still < 3 && k < 60; k++) {
        const std::string before = follower_list();
        if (!next_update(p)) return;
        still = follower_list() == before ? still + 1 : 0;
    }
    p.report("followers_after", follower_list());
    p.check("figures on the trail after the walk", figures_on_trail() && party_trail[trail_head].direction == 3);
    named_frame(p, "party_walked", m);
}


// ---- tour --------------------------------------------------------------------------------------

// The text windows of map 300's event tour (demo_data.h) read back against
// the text reference drawn from the directory's FONTS0, a portrait against
// its SMLPORT0 sub-file.

std::string file_map_text(uint16_t map, size_t n) {
    return block_text_of(numbered_subfile("XLDLIBS/ENGLISH/MAPTEXT0.XLD", map), n);
}

// Where a one-line text's print area lies in a text window: x 30 (or right
// of a portrait of width pw), the line's top found by the reference (its
// glyph and shadow pixels all shown, no other pixel of the line in the
// text's colours), -1 when no row fits.
int text_line_top(const std::vector<uint8_t>& s, const std::string& text, int ink, int pw,
                  const std::vector<uint8_t>& font0) {
    const int area_x = pw ? pw + 36 : 30, area_w = pw ? 294 - pw : 300;
    for (int top = 10; top <= 40; top++) {
        text_reference::Picture pic(kx_play::W, kx_play::H, area_x, top, area_w, 10);
        text_reference::ref_print(pic, 0, text_reference::NORS, area_x, top, text, ink, 0, 6, &font0);
        // Only up to the text's end: the screen under the window may hold
        // the same colours further right.
        int right = area_x;
        for (int y = top; y < top + 10; y++)
            for (int x = area_x; x < area_x + area_w; x++)
                if (pic.px[size_t(y) * kx_play::W + x]) right = std::max(right, x + 3);
        bool same = true;
        int set = 0;
        for (int y = top; y < top + 10 && same; y++)
            for (int x = area_x; x < std::min(right, area_x + area_w) && same; x++) {
                const uint8_t want = pic.px[size_t(y) * kx_play::W + x], shown = s[size_t(y) * kx_play::W + x];
                if (want) {
                    same = shown == want;
                    set++;
                    continue;
                }
                for (int k = 0; k < 7 && same; k++)
                    same = shown != text_reference::kInks[ink][k] && shown != text_reference::kInks[0][k];
            }
        if (same && set > 0) return top;
    }
    return -1;
}

// Reads the open text window: "<name>_line" the print area's top (-1 when
// the text does not show as the reference draws it), "<name>_portrait" 1
// when SMLPORT0's portrait `portrait` shows in the frame (34 x 37 at
// (33, 13) in a window of one line).
void read_tour_window(Play& p, const std::string& name, const std::string& text, int ink, uint16_t portrait,
                      const std::vector<uint8_t>& font0) {
    if (!p.frames(10)) return;
    const std::vector<uint8_t> s = p.screen();
    const int pw = portrait ? 34 : 0;
    const int top = text_line_top(s, text, ink, pw, font0);
    p.report(name + "_line", std::to_string(top));
    if (top < 0)
        if (const char* dir = std::getenv("KX_PLAY_PPM")) p.save_ppm(std::string(dir) + "/" + name + ".ppm");
    p.check(name + " text", top >= 0);
    if (!portrait) return;
    const std::string pic = numbered_subfile("XLDLIBS/SMLPORT0.XLD", portrait);
    bool same = pic.size() == 34 * 37;
    for (int j = 0; j < 37 && same; j++)
        for (int i = 0; i < 34 && same; i++) {
            const uint8_t c = uint8_t(pic[size_t(j) * 34 + i]);
            same = !c || s[size_t(13 + j) * kx_play::W + 33 + i] == c;
        }
    p.report(name + "_portrait", same);
}

// Holds the cursor key toward (x, y) along one axis until the party stands
// there or a text window opens; false when stuck.
bool tour_walk(Play& p, int x, int y) {
    for (int attempt = 0; attempt < 6; attempt++) {
        if (text_window_open()) return true;
        const int dx = x - GameState.x, dy = y - GameState.y;
        if (!dx && !dy) return true;
        const SDL_Keycode key = dx ? (dx > 0 ? SDLK_RIGHT : SDLK_LEFT) : (dy > 0 ? SDLK_DOWN : SDLK_UP);
        const uint16_t map = GameState.map;
        // An exit moves the party off the walk's line: the walk ends there.
        p.key_down(key);
        const bool there = p.until("the tour's walk", [&] {
            return (dx ? GameState.x == x : GameState.y == y) || text_window_open() || GameState.map != map ||
                   (dx ? GameState.y : GameState.x) != (dx ? y : x);
        }, 2400);
        p.key_up(key);
        if (!there || !p.until("standing", [] { return on_the_map() || text_window_open(); }, 120)) return false;
        if (GameState.map != map || (dx ? GameState.y != y : GameState.x != x) || !p.frames(3)) return true;
    }
    return GameState.x == x && GameState.y == y;
}

// Closes the open text window. Its square tells it once a visit: standing
// on, five time steps of the clock bring no window back. Then one square
// west off the square (a second after the window: a cursor key pressed at
// once is not taken).
bool tour_step_off(Play& p) {
    const uint16_t x = GameState.x;
    if (text_window_open() && !read_text_window(p, "the tour's window")) return false;
    if (!p.until("the map", on_the_map, 120)) return false;
    const uint16_t step = Time_step_of_day;
    bool back = false;
    if (!p.until("five time steps", [&] {
            back = back || !on_the_map();
            return (Time_step_of_day + 1152u - step) % 1152u >= 5;
        }, 600))
        return false;
    if (!p.check("nothing back at " + position(), !back)) return false;
    return tour_walk(p, x - 1, GameState.y) && GameState.x != x;
}

// Waits on the spot until the hour changes: the hourly chain's message on
// the status-line stand-in.
bool wait_an_hour(Play& p) {
    const uint16_t hour = GameState.hour;
    const uint32_t from = p.ticks();
    if (!p.until("the next hour", [hour] { return GameState.hour != hour; }, 60 * 200) || !p.frames(2)) return false;
    p.report("hour_ticks", p.ticks() - from);
    return true;
}

void tour(Play& p) {
    using namespace demo_data;
    if (!enter_new_game(p)) return;
    MapFiles m = read_map(kFirstMap);
    const std::string font0_file = xld_subfile(Play::file("XLDLIBS/FONTS0.XLD"), 0);
    const std::vector<uint8_t> font0(font0_file.begin(), font0_file.end());
    if (!p.check("map 300 files", m.ok) || !p.check("font 0 of FONTS0", font0.size() >= 111 * 64)) return;
    const uint32_t errors = ERROR_num_errors;

    // An hour waited on the start square: the hourly chain's text on the
    // status line, no window.
    const uint32_t messages = Recorded_messages.messages;
    if (!wait_an_hour(p)) return;
    p.report("hourly_messages", Recorded_messages.messages - messages);
    p.check("hourly text", std::string(Recorded_messages.last_message) == file_map_text(kFirstMap, kHourlyText));

    // North to the path's Normal square (map text 2's window closed), west
    // onto the narration square.
    if (!tour_walk(p, kFirstMapX, kNarrationY) || !p.check("the path square's window", text_window_open()) ||
        !tour_step_off(p) || !tour_walk(p, kNarrationX, kNarrationY))
        return;
    p.report("narration_at", position());
    if (!p.check("narration window", text_window_open())) return;
    read_tour_window(p, "narration", file_map_text(kFirstMap, kNarrationText), 1, 0, font0);
    // South to the tour's row, west onto Tamsin's square.
    if (!tour_step_off(p) || !tour_walk(p, kNarrationX - 1, kTourY) || !tour_walk(p, kSpeechX, kTourY)) return;

    // Tamsin's words with her portrait, ink 2.
    p.report("speech_at", position());
    if (!p.check("speech window", text_window_open())) return;
    read_tour_window(p, "speech", file_map_text(kFirstMap, kSpeechText), 2, kSpeakerPortrait, font0);
    if (!tour_step_off(p) || !tour_walk(p, kChangeX - 1, kTourY)) return;

    // Over the Change icon square: the tree north of it, in the game's
    // squares and in the view as the reference draws it (the pointer back
    // at rest: the text windows held it).
    p.mouse_move(kRestX, kRestY);
    if (!p.until("the view at rest", view_settled, 600) || !next_update(p)) return;
    MapFiles game = m;
    p.report("changed", take_game_squares(game));
    m.squares[size_t(kChangedY - 1) * m.width + kChangeX - 1].overlay = kChangedIcon;
    named_frame(p, "changed", m);

    // Down held from (22, 64), two rows north of the tour's row, over open
    // grass: the party walks on south, a row a step, and no square on the
    // way sets it down elsewhere. The rows it stands on, in order, until it
    // reaches row 70 or turns up north of where it started.
    if (!tour_walk(p, kChangeX - 1, 64) || !tour_walk(p, 22, 64)) return;
    p.report("down_from", position());
    std::string rows = std::to_string(GameState.y);
    uint16_t last = GameState.y;
    p.key_down(SDLK_DOWN);
    const bool south = p.until("the walk south", [&] {
        if (GameState.y != last) rows += "," + std::to_string(last = GameState.y);
        return GameState.y >= 70 || GameState.y < 64 || GameState.x != 22 || text_window_open();
    }, 2400);
    p.key_up(SDLK_DOWN);
    p.report("down_rows", rows);
    if (!south || !p.until("standing", on_the_map, 120) || !p.frames(3)) return;

    // Back to the tour's row; west onto the arch, the exit within the map,
    // then the one to the clearing: its Map init text.
    if (!tour_walk(p, 22, kTourY) || !tour_walk(p, kInnerExitX, kTourY) ||
        !p.until("the inner exit", [] { return on_the_map() && GameState.y == kInnerExitToY; }, 300))
        return;
    p.report("inner_exit", std::to_string(GameState.map) + " " + position());
    if (!p.until("the view at rest", view_settled, 600) || !next_update(p)) return;
    const bool walked = tour_walk(p, kClearingExitX, kClearingExitY);
    p.report("walked_to", std::to_string(GameState.map) + " " + position());
    if (!walked ||
        !p.until("the clearing's Map init text", [] { return GameState.map == kClearingMap && text_window_open(); }, 600))
        return;
    p.report("clearing_at", position());
    read_tour_window(p, "clearing", file_map_text(kClearingMap, kClearingInitText), 1, 0, font0);
    // The window came before the clearing's first update: the view beyond
    // the map (16 squares) is clear, the half square at its right edge too,
    // right of the window (x 352-359) and below it (x 256-359 from row 80).
    {
        const std::vector<uint8_t> s = p.screen();
        int stale = 0;
        for (int y = 0; y < VH; y++)
            for (int x = y < 80 ? 352 : 256; x < VW; x++) stale += s[size_t(y) * kx_play::W + x] != 0;
        p.report("clearing_stale_pixels", stale);
    }
    if (!read_text_window(p, "the clearing's text") || !p.until("the clearing", on_the_map, 300)) return;
    p.report("new_errors", ERROR_num_errors - errors);
}

// ---- script ------------------------------------------------------------------------------------

// The 1-based line of the scene's script that is command `keyword` for the
// n-th time (0 none).
uint16_t scene_line(const std::string& keyword, int n = 1) {
    const std::string text = demo_data::Script_scene();
    uint16_t line = 0;
    for (size_t at = 0; at <= text.size();) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        line++;
        const std::string l = text.substr(at, end - at);
        if (l.compare(0, keyword.size() + 1, keyword + " ") == 0 || l == keyword)
            if (--n == 0) return line;
        at = end + 2;
    }
    return 0;
}

// The script runs line `line` (or a later one).
bool at_scene_line(Play& p, const std::string& keyword, int n = 1) {
    const uint16_t line = scene_line(keyword, n);
    return p.check("scene line " + keyword, line != 0) &&
           p.until(keyword.c_str(), [line] { return ScriptState.script_running && ScriptState.script_line >= line; }, 1200);
}

// Return on the script's open text window after its pause: the next
// command's window may open at once, so the window's end is the script's
// next line (or, on the last line, no window).
bool answer_script_window(Play& p) {
    const uint16_t line = ScriptState.script_line;
    return p.frames(45) && p.key(SDLK_RETURN) &&
           p.until("the script's text window answered",
                   [line] { return ScriptState.script_line != line || !text_window_open(); }, 120);
}

// Pixels of the scene's picture at its place on the shown page that are not
// the picture's.
int picture_mismatches(const std::vector<uint8_t>& s) {
    using namespace demo_data;
    const Bytes px = Script_picture_pixels();
    int wrong = 0;
    for (int y = 0; y < kScriptPictureH; y++)
        for (int x = 0; x < kScriptPictureW; x++)
            wrong += s[size_t(kScriptPictureY + y) * kx_play::W + kScriptPictureX + x] != px[size_t(y) * kScriptPictureW + x];
    return wrong;
}

// Under the scene's first text: the map below the window as the reference
// draws it at the view shown ("first_text_view"), the leader's figure whole
// inside it ("first_text_leader_whole"); the view itself is kept for the
// comparison with the one the party sees once the scene is over. A message
// window keeps the map from updating beneath it, so a view still raised
// then would stay behind all the texts.
struct FirstTextView {
    int32_t x = 0, y = 0;
};
FirstTextView first_text_view(Play& p, const MapFiles& m) {
    constexpr int kBelowWindow = 64;  // a one-line window ends above this row
    const ViewCheck c = check_view(p, m, Mouse_state.x, Mouse_state.y);
    int differing = 0;
    for (int y = kBelowWindow; y < VH && !c.reference.empty(); y++)
        for (int x = 0; x < VW; x++)
            differing += c.shown[size_t(y) * VW + x] != c.reference[size_t(y) * VW + x] &&
                         !(x >= Mouse_state.x - 16 && x < Mouse_state.x + 32 && y >= Mouse_state.y - 16 &&
                           y < Mouse_state.y + 32);
    p.report("first_text_differing", differing);
    p.check("first_text_view", !c.reference.empty() && differing == 0);
    const Figure2D& f = leader_figure();
    const int32_t top = f.y - f.height + 1 - view_scroll_buffer.view_y, bottom = f.y - view_scroll_buffer.view_y;
    p.report("first_text_leader_rows", std::to_string(top) + "-" + std::to_string(bottom));
    p.check("first_text_leader_whole", top >= kBelowWindow && bottom < VH);
    if (const char* dir = std::getenv("KX_PLAY_PPM")) p.save_ppm(std::string(dir) + "/first_text.ppm");
    return {view_scroll_buffer.view_x, view_scroll_buffer.view_y};
}

// A new game; south along the path onto the script square: the scene of
// SCRIPT0 (demo_data.h) runs. Read back: the party
// stepped off the square, Brannock locked and sent north, the view with
// the camera raised against the reference, the three speakers' windows
// with their texts and portraits, the picture, the filled map area, the
// animation's frames, the music and the sample, the chain's narration;
// afterwards the map as before with Brannock free again.
void script(Play& p) {
    using namespace demo_data;
    if (!enter_new_game(p)) return;
    MapFiles m = read_map(kFirstMap);
    const std::string font0_file = xld_subfile(Play::file("XLDLIBS/FONTS0.XLD"), 0);
    const std::vector<uint8_t> font0(font0_file.begin(), font0_file.end());
    const AnimationImages anim = Animation_images(kSquareAnimation);
    if (!p.check("map 300 files", m.ok) || !p.check("font 0 of FONTS0", font0.size() >= 111 * 64) ||
        !p.check("animation images", !anim.images.empty()))
        return;
    const uint32_t errors = ERROR_num_errors;
    const NpcSlot brannock_before = NpcSlots[kBrannockSlot];

    const uint16_t pointers = Pointer_depth;
    static_assert(kScriptSquareX == kFirstMapX);
    p.key_down(SDLK_DOWN);
    const bool started = p.until("the script", [] { return ScriptState.script_running != 0; }, 600);
    p.key_up(SDLK_DOWN);
    if (!started) return;
    p.report("script", ScriptState.script_number);
    p.report("party", position());

    // Brannock locked and sent a square north while the map runs.
    if (!at_scene_line(p, "update", 2)) return;
    const NpcSlot& b = NpcSlots[kBrannockSlot];
    p.report("brannock", std::to_string(b.flags & NPC_FLAG_LOCKED) + " " + std::to_string(b.target_x) + "," +
                             std::to_string(b.target_y));
    p.report("display", ScriptState.script_map_display);
    p.report("module_kind", Module_stack[Module_depth].kind);

    // The camera raised and held: the view as the reference draws it.
    const int32_t raised = view_target_y;
    if (!p.until("the raised view", [raised] { return view_scroll_buffer.view_y == raised && view_camera_locked; }, 300) ||
        !next_update(p))
        return;
    p.report("camera_locked_in", view_camera_locked);
    named_frame(p, "script_camera", m);

    // The narrator, Brannock and Tamsin.
    struct Speaker {
        const char* name;
        int ink;
        uint16_t portrait;
    };
    FirstTextView under_first_text;
    const Speaker speakers[3] = {{"narrator", 1, 0}, {"brannock", 2, kBrannockPortrait}, {"tamsin", 2, kSpeakerPortrait}};
    for (int i = 0; i < 3; i++) {
        if (!p.until(speakers[i].name, text_window_open, 600)) return;
        if (i == 0) under_first_text = first_text_view(p, m);
        read_tour_window(p, std::string("script_") + speakers[i].name, file_map_text(kFirstMap, kScriptTexts[i]),
                         speakers[i].ink, speakers[i].portrait, font0);
        if (!answer_script_window(p)) return;
    }
    p.mouse_move(kRestX, kRestY);  // the windows held the pointer within their band

    // The picture, faded in.
    if (!p.until("the picture", [] {
            return ScriptState.script_map_display == 2 && Palette_blend.percentage == 0 && ScriptState.script_line >= scene_line("pause");
        }, 600))
        return;
    p.report("picture_mismatches", picture_mismatches(p.screen()));
    p.report("status_off", Status_area_off);

    // The map area filled with colour 0, the status area back.
    if (!at_scene_line(p, "fade_from_black", 2)) return;
    const std::vector<uint8_t> filled = p.screen();
    int other = 0;  // pixels of the map area not 0, the pointer's aside
    for (int y = 0; y < 192; y++)
        for (int x = 0; x < kx_play::W; x++)
            other += filled[size_t(y) * kx_play::W + x] != 0 &&
                     !(x >= kRestX - 16 && x < kRestX + 32 && y >= kRestY - 16 && y < kRestY + 32);
    p.report("unfilled", other);
    p.report("status_on", Status_area_off == 0);

    // The animation's frames.
    if (!p.until("the animation", [] { return Animation.running != 0; }, 600)) return;
    p.report("anim_at", std::to_string(Animation.player.x) + "," + std::to_string(Animation.player.y));
    FollowedAnimation played;
    if (!follow_animation(p, anim, &played)) return;
    p.report("anim_frames", played.sequence);
    p.report("anim_mismatches", played.mismatches);

    // The music, the sample and the chain's narration.
    if (!p.until("the chain's narration", text_window_open, 600)) return;
    p.report("chain_context", std::to_string(Event_context_depth));
    read_tour_window(p, "script_chain", file_map_text(kFirstMap, kScriptChainText), 1, 0, font0);
    bool effect = false;
    for (const EffectChannel& c : SoundState.channels)
        effect |= c.head.state != SOUND_FREE && c.head.sample_number == kAnimSample;
    p.report("effect", effect);
    p.report("song", SoundState.main_track.song_number);
    if (!answer_script_window(p)) return;

    // The end: the map again, as before the script but for what it moved.
    if (!p.until("the script's end", [] { return ScriptState.script_running == 0 && on_the_map(); }, 600)) return;
    // The view glides back toward the party; at the map's southern edge it
    // stops short of its target.
    p.mouse_move(kRestX, kRestY);
    if (!p.frames(60) || !next_update(p)) return;
    p.report("after", position());
    p.report("first_text_view_at", std::to_string(view_scroll_buffer.view_x - under_first_text.x) + "," +
                                       std::to_string(view_scroll_buffer.view_y - under_first_text.y));
    p.report("brannock_after", std::to_string(b.flags & NPC_FLAG_LOCKED) + " " + std::to_string(b.target_x) + "," +
                                   std::to_string(b.target_y));
    p.report("brannock_moved", b.target_y + 1 == brannock_before.target_y && b.target_x == brannock_before.target_x);
    p.report("camera_locked", view_camera_locked);
    p.report("pointers_kept", Pointer_depth == pointers);
    named_frame(p, "script_after", m);
    p.report("new_errors", ERROR_num_errors - errors);
}
}  // namespace

// ---- band --------------------------------------------------------------------------------------

// The party row of the status band (x 0-180, y 192-239) as the rules draw
// it: SLAB's band, SMLPORT0's portraits (the leader raised and last), the
// marker of a condition, a silhouette at 0 life points, the frames and bars;
// the bar lengths from the members' points, the marker from the status
// area's own picture.
std::vector<uint8_t> band_reference(uint16_t active) {
    constexpr int W = kx_play::W, H = 48, Top = 192, Row = 181;
    std::vector<uint8_t> b(size_t(Row * H), 0);
    const std::string slab = Play::file("XLDLIBS/SLAB");
    if (slab.size() < size_t(W) * 240) return {};
    for (int y = 0; y < H; y++)
        for (int x = 0; x < Row; x++) b[size_t(y * Row + x)] = uint8_t(slab[size_t((Top + y) * W + x)]);
    auto at = [&](int x, int y) -> uint8_t& { return b[size_t(y * Row + x)]; };
    auto fill = [&](int x, int y, int w, int h, uint8_t c) {
        for (int r = 0; r < h; r++)
            for (int k = 0; k < w && x + k < Row; k++) at(x + k, y + r) = c;
    };
    const uint16_t portraits[4] = {0, 1, demo_data::kCorwenPortrait, 3};
    const uint16_t conditions[4] = {0, 0, 1u << 1, 1u << 0};
    const bool spells[4] = {false, true, false, true};
    auto portrait = [&](uint16_t m, int y) {
        const std::string pic = numbered_subfile("XLDLIBS/SMLPORT0.XLD", portraits[m]);
        const int x = 4 + 28 * (m - 1);
        for (int r = 0; r < 37 && pic.size() == 34 * 37; r++)
            for (int k = 0; k < 34; k++) {
                const uint8_t c = uint8_t(pic[size_t(r * 34 + k)]);
                if (c && x + k < Row) at(x + k, y + r) = conditions[m] & 1 ? 200 : c;
            }
        if (conditions[m] && !(conditions[m] & 1))
            for (int r = 0; r < MARKER_HEIGHT; r++)
                for (int k = 0; k < MARKER_WIDTH; k++)
                    if (const uint8_t c = Condition_marker_image.pixels[r][k]) at(x + 14 + k, y + 11 + r) = c;
    };
    for (uint16_t m = 1; m <= 3; m++)
        if (m != active) portrait(m, 5);
    portrait(active, 2);
    for (uint16_t m = 1; m <= 3; m++) {
        const int x = 9 + 28 * (m - 1);
        fill(x, 38, 22, spells[m] ? 7 : 4, m == active ? 197 : 192);
        const uint32_t c = PartyMemberHandles[m - 1].character_data;
        auto length = [](int v, int max) { return v && max ? std::min(20, std::max(1, v * 20 / max)) : 0; };
        const int life = length(Get_life_points(c), Get_max_life_points(c));
        fill(x + 1, 39, life, 2, 214);
        fill(x + 1 + life, 39, 20 - life, 2, 216);
        if (!spells[m]) continue;
        const int spell = length(Get_spell_points(c), Get_max_spell_points(c));
        fill(x + 1, 42, spell, 2, 225);
        fill(x + 1 + spell, 42, 20 - spell, 2, 227);
    }
    return b;
}

std::vector<uint8_t> shown_row(Play& p) {
    const std::vector<uint8_t> s = p.screen();
    std::vector<uint8_t> out;
    for (int y = 192; y < 240; y++)
        for (int x = 0; x < 181; x++) out.push_back(s[size_t(y * kx_play::W + x)]);
    return out;
}

// Continue into SAVE.098 (SETUP.INI names it): the status band's party row
// against the reference, then member 2 made the leader with key 2.
void band(Play& p) {
    if (!p.until("start-up menu", menu_shown, 600) || !p.frames(2)) return;
    if (!choose(p, kTextContinue, "Continue") || !p.until("the map of the saved game", on_the_map, 1200)) return;
    p.mouse_move(kRestX, kRestY);
    if (!p.until("the view at rest", view_settled, 600) || !p.frames(4)) return;
    p.report("members", std::to_string(PartyList[1]) + "," + std::to_string(PartyList[2]) + "," +
                            std::to_string(PartyList[3]));
    p.check("row of the leader 1", shown_row(p) == band_reference(1));
    p.check("presented", p.presented_matches_screen());
    if (!p.key(SDLK_2) || !p.frames(4)) return;
    p.report("active", PartyList[0]);
    p.check("row of the leader 2", shown_row(p) == band_reference(2));
    p.check("presented after", p.presented_matches_screen());
    if (const char* dir = std::getenv("KX_PLAY_PPM")) p.save_ppm(std::string(dir) + "/band.ppm");
}

// ---- tap ---------------------------------------------------------------------------------------

// The party of three of SAVE.099 ("Party of three", the start-up menu's
// Load game) west along the clearing's path onto map 300 (beside the way
// in, facing west), then south to row 64.
bool party_of_three_on_row_64(Play& p) {
    using namespace demo_data;
    if (!load_saved_game(p, kClearingSavedGame, kClearingMap)) return false;
    p.mouse_move(kRestX, kRestY);
    if (text_window_open() && !read_text_window(p, "the clearing's text")) return false;
    if (!p.until("the clearing", on_the_map, 300) || !p.frames(30) || !tour_walk(p, kClearingBackX, kClearingY) ||
        !p.until("map 300", [] { return on_the_map() && GameState.map == kFirstMap; }, 600))
        return false;
    // A key pressed while the map is still being entered is not taken.
    return p.frames(10) && p.check("map 300 beside the way in", GameState.x == kClearingReturnX) &&
           tour_walk(p, kClearingReturnX, 64);
}

// Tamsin alone: a new game, north along the path to row 64.
bool tamsin_on_row_64(Play& p) { return enter_new_game(p) && tour_walk(p, demo_data::kFirstMapX, 64); }

// One tap of `key` (down for 6 ticks, a tenth of a second) from beside
// map 300's arch, the exit within the map, after the party has stood for
// half a second: "from" the square and facing before, "figures" the party's
// figures, "squares" every square the party stands on from the press until
// it has stood still for a second (pending steps walked, the movement mode
// ended), "at" the square and facing then.
void tap_onto_the_arch(Play& p, SDL_Keycode key) {
    if (!p.until("standing", [] { return on_the_map() && pending_trail_steps == 0; }, 300) || !p.frames(30)) return;
    p.report("from", position());
    p.report("figures", follower_count);
    const auto square = [] { return std::to_string(GameState.x) + "," + std::to_string(GameState.y); };
    std::string at = square(), squares = at;
    const auto watch = [&] {
        if (square() != at) squares += " " + (at = square());
    };
    p.key_down(key);
    for (int i = 0; i < 6; i++) {
        if (!p.frames(1)) return;
        watch();
    }
    p.key_up(key);
    uint32_t since = p.ticks();
    const bool still = p.until("the party standing", [&] {
        const std::string before = at;
        watch();
        if (at != before) since = p.ticks();
        return p.ticks() - since >= 60 && pending_trail_steps == 0 && Module_depth == 1;
    }, 600);
    p.report("squares", squares);
    if (still) p.report("at", position());
}

// West along row 66 onto (21, 66), the arch's east side; Left tapped.
bool to_the_arch_from_the_east(Play& p) {
    using namespace demo_data;
    return tour_walk(p, kInnerExitX + 3, 64) && tour_walk(p, kInnerExitX + 3, kTourY) &&
           tour_walk(p, kInnerExitX + 1, kTourY);
}
// North up column 20 onto (20, 67), the arch's south side; Up tapped.
bool to_the_arch_from_the_south(Play& p) {
    using namespace demo_data;
    return tour_walk(p, kInnerExitX + 3, 64) && tour_walk(p, kInnerExitX + 3, kTourY + 2) &&
           tour_walk(p, kInnerExitX, kTourY + 2) && tour_walk(p, kInnerExitX, kTourY + 1);
}

void tap_three_west(Play& p) {
    if (party_of_three_on_row_64(p) && to_the_arch_from_the_east(p)) tap_onto_the_arch(p, SDLK_LEFT);
}
void tap_three_north(Play& p) {
    if (party_of_three_on_row_64(p) && to_the_arch_from_the_south(p)) tap_onto_the_arch(p, SDLK_UP);
}
void tap_alone_west(Play& p) {
    if (tamsin_on_row_64(p) && to_the_arch_from_the_east(p)) tap_onto_the_arch(p, SDLK_LEFT);
}

// F10 around the hour on map 300 (map text 5, a bell, rings on the status
// band at each full hour), the party held at the hedge by Right. Each case
// at the tick offsets -3 to 3 from the update after which the next one
// rings the hour: "f10" F10 alone (Right released long before); "release"
// Right's release and F10 in one tick; "minimized" the window minimized,
// Right released, the window restored, and F10, all in one tick. Reported
// as "<case>_<offset>=<first> <presses>": first "shown" when that F10 gave
// its position message, else "dropped"; presses the further F10s, half a
// second apart, until one did (20 at most).
uint32_t position_messages = 0;
void count_position_messages(uint16_t system_text, uint32_t text) {
    Record_status_message(system_text, text);
    if (!system_text && std::strncmp(Recorded_messages.last_message, "Map: ", 5) == 0) position_messages++;
}

// The step before a full hour, the accumulator n updates short of the step.
bool hour_in_updates(uint32_t n) {
    const uint32_t step = uint32_t(trail_speed) * 50;
    return GameClock.step_of_day % 48 == 47 && GameClock.accumulator + n * step >= 1600 &&
           GameClock.accumulator + (n - 1) * step < 1600;
}

bool press_f10(Play& p) {
    p.key_down(SDLK_F10);
    if (!p.frames(1)) return false;
    p.key_up(SDLK_F10);
    return p.frames(30);
}

void f10_by_the_bell(Play& p) {
    if (!enter_new_game(p)) return;
    Status_message_trace = &count_position_messages;
    p.key_down(SDLK_RIGHT);
    if (!p.until("the hedge", [] { return GameState.x == 33 && pending_trail_steps == 0; }, 300)) return;
    bool held = true;
    for (const char* kind : {"f10", "release", "minimized"}) {
        const bool alone = std::strcmp(kind, "f10") == 0;
        for (const int offset : {-3, -2, -1, 0, 1, 2, 3}) {
            if (alone && held) {
                p.key_up(SDLK_RIGHT);
                held = false;
            }
            if (!alone && !held) {
                p.key_down(SDLK_RIGHT);
                held = true;
            }
            if (!p.until("the movement mode", [alone] { return Module_depth == (alone ? 1 : 2); }, 60)) return;
            const uint32_t ahead = offset < 0 ? 2 : 1;
            if (!p.until("the updates before the hour", [ahead] { return hour_in_updates(ahead); }, 2400)) return;
            const int wait = offset < 0 ? offset + 3 : offset;
            if (wait > 0 && !p.frames(uint32_t(wait))) return;
            const uint32_t before = position_messages;
            if (std::strcmp(kind, "minimized") == 0) p.window_event(SDL_WINDOWEVENT_MINIMIZED);
            if (held) p.key_up(SDLK_RIGHT);
            held = false;
            if (std::strcmp(kind, "minimized") == 0) p.window_event(SDL_WINDOWEVENT_RESTORED);
            if (!press_f10(p)) return;
            const bool first = position_messages != before;
            int presses = 0;
            while (position_messages == before && presses < 20) {
                if (!press_f10(p)) return;
                presses++;
            }
            p.report(std::string(kind) + "_" + std::to_string(offset),
                     std::string(first ? "shown " : "dropped ") + std::to_string(presses));
        }
    }
}

int main(int argc, char** argv) {
    return kx_play::main(argc, argv,
                         {{"walk", walk},
                          {"view", view},
                          {"party", party},
                          {"tour", tour},
                          {"script", script},
                          {"band", band},
                          {"tap_three_west", tap_three_west},
                          {"tap_three_north", tap_three_north},
                          {"tap_alone_west", tap_alone_west},
                          {"f10_by_the_bell", f10_by_the_bell}});
}
