// The whole KX-Main process running the real main program and game run in
// the current directory (a demo game directory written by the test), with
// the main menu scripted and the game run's services traced through the
// linker's symbol wrapping (test_game_run.cpp).
//
// KX_PROG_MODE is a list "key=value;...":
//   menu=a,b,...  the choices of the main menu's calls in order: new, load<N>,
//                 quit (the default once the list is used up)
//   load=fail     Load_saved_game fails (else it succeeds without reading)
//   step_quit=K   the K-th module step of the main loop sets the quit flag
//   step_menu=K   the K-th module step opens the main menu in mode 1 (as
//                 Escape on the map does)
//   fault=screen_mem|screen_opm|open|slab|back_mem|corner_mem|sound
//   check=1       at the start-up menu: the picture read back from the
//                 renderer, the corner copy, the status area's window and
//                 the back buffer after a move in stress mode, each reported
//                 as "check <what> ok"
//   nosound=1     the option nosound
// After the process ends, stderr gets "trace <call>" lines in call order and
// "options <3D size> <detail> <speed>".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gamemem.h"
#include "platform/main.h"
#include "src/game.h"
#include "src/game_screens.h"
#include "src/main_program.h"
#include "src/ui/pointers.h"
#include "src/ui/text_window.h"
#include "src/ui/ui_services.h"
#include "support/presented_picture.h"
#include "zk/dsa.h"
#include "zk/mem.h"
#include "zk/opm.h"

namespace {

std::map<std::string, std::string> g_mode;
std::vector<std::string> g_trace;
std::vector<std::string> g_menu;
size_t g_menu_next = 0;
int g_steps = 0;
bool g_in_loop = false;

std::string opt(const char* key) {
    auto it = g_mode.find(key);
    return it == g_mode.end() ? "" : it->second;
}
int opt_int(const char* key) { return std::atoi(opt(key).c_str()); }
void trace(const std::string& s) { g_trace.push_back(s); }

std::vector<uint8_t> host_file(const char* path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

uint32_t shown(uint8_t c8) {
    const uint32_t dac = c8 >> 2;
    return ((dac * 4) | (dac / 16)) & 0xFF;
}

// The slab through colours 0-191 black and 192-255 from PALETTE.000, each
// game pixel as a 2 by 2 block.
bool picture_matches(const std::vector<uint8_t>& slab) {
    const std::vector<uint8_t> pal = host_file("XLDLIBS/PALETTE.000");
    if (slab.size() < SCREEN_BYTES || pal.size() < 192) return false;
    uint32_t rgb[256] = {};
    for (int i = 192; i < 256; i++) {
        const uint8_t* p = &pal[size_t(i - 192) * 3];
        rgb[i] = shown(p[0]) << 16 | shown(p[1]) << 8 | shown(p[2]);
    }
    std::vector<uint32_t> expected(720 * 480);
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 720; x++) expected[size_t(y) * 720 + x] = rgb[slab[size_t(y / 2) * 360 + x / 2]];
    // The pointer is merged into the shown page: show an empty one meanwhile.
    Hide_mouse_pointer();
    Refresh_display();
    const bool same = presented::matches(expected);
    Show_mouse_pointer();
    return same;
}

bool map_shows(const OPM& m, const std::vector<uint8_t>& slab, int x0, int y0) {
    const uint8_t* p = Game_ToHostAs<uint8_t>(m.data);
    for (int y = 0; y < m.height; y++)
        for (int x = 0; x < m.width; x++)
            if (p[y * m.bytes_per_line + x] != slab[size_t(y0 + y) * 360 + x0 + x]) return false;
    return true;
}

void start_up_checks() {
    const std::vector<uint8_t> slab = host_file("XLDLIBS/SLAB");
    if (picture_matches(slab)) std::fputs("check picture ok\n", stderr);
    if (Corner_copy_OPM.width == 34 && Corner_copy_OPM.height == 48 && map_shows(Corner_copy_OPM, slab, 326, 192))
        std::fputs("check corner ok\n", stderr);
    // The status area: a window onto the screen's bottom 48 lines.
    if (Status_area_OPM.width == 360 && Status_area_OPM.height == 48 && (Status_area_OPM.flags & OPM_FLAG_VIRTUAL) &&
        Status_area_OPM.data == Screen_OPM.data + 192 * 360)
        std::fputs("check status ok\n", stderr);
    // Stress mode moves every movable block at the next allocation.
    const uint32_t before = Back_buffer_OPM.data;
    MEM_StressMode = 1;
    const uint32_t h = MEM_AllocDefault(64);
    MEM_StressMode = 0;
    if (Back_buffer_OPM.data != before && map_shows(Back_buffer_OPM, slab, 0, 0))
        std::fputs("check moved ok\n", stderr);
    MEM_FreeMemory(h);
}

void choose(uint16_t mode) {
    const std::string c = g_menu_next < g_menu.size() ? g_menu[g_menu_next++] : "quit";
    trace("menu " + std::to_string(mode) + " " + c);
    if (c == "new") {
        Saved_game_to_load = 0;
        Restart_flag = 1;
    } else if (c.rfind("load", 0) == 0) {
        Saved_game_to_load = uint16_t(std::atoi(c.c_str() + 4));
        Restart_flag = 1;
    } else {
        Quit_flag = 1;
    }
}

}  // namespace

extern "C" {
#define REAL(sym, ret, ...) ret __real_##sym(__VA_ARGS__)
REAL(_Z14Open_main_menut, void, uint16_t);
REAL(_Z12Init_screensv, uint16_t);
REAL(_Z12Exit_screensv, void);
REAL(_Z10Init_soundv, uint16_t);
REAL(_Z10Exit_soundv, void);
REAL(_Z16Set_music_volumet, void, uint16_t);
REAL(_Z18Set_effects_volumet, void, uint16_t);
REAL(_Z15Init_game_statev, uint16_t);
REAL(_Z15Exit_game_statev, void);
REAL(_Z10Start_gamett, uint16_t, uint16_t, uint16_t);
REAL(_Z15Load_saved_gamett, uint16_t, uint16_t, uint16_t);
REAL(_Z14Perform_actionj, uint16_t, uint32_t);
REAL(_Z9Enter_mapv, uint16_t);
REAL(_Z9Leave_mapv, void);
REAL(_Z15Free_party_datav, void);
REAL(_Z15Start_interfacej, uint16_t, uint32_t);
REAL(_Z14Exit_interfacev, void);
REAL(_Z17Init_system_textsv, int);
REAL(_Z17Exit_system_textsv, void);
REAL(_Z15Run_module_stepv, void);
REAL(_Z15Refresh_displayv, void);
REAL(_Z12Handle_inputv, void);
REAL(_Z12MEM_Allocatejjj, uint32_t, uint32_t, uint32_t, uint32_t);
REAL(_Z7OPM_Newiiijj, int, int32_t, int32_t, int32_t, uint32_t, uint32_t);
REAL(_Z14DSA_OpenScreenjj, int, uint32_t, uint32_t);
REAL(_Z9Load_filet, uint32_t, uint16_t);

void __wrap__Z14Open_main_menut(uint16_t mode) {
    if (mode == 0 && opt("check") == "1" && g_menu_next == 0) start_up_checks();
    choose(mode);
}

// The text window of a failure would wait for the player.
void __wrap__Z17Show_error_windowt(uint16_t) { trace("error_window"); }

uint16_t __wrap__Z12Init_screensv() {
    trace("init_screens");
    return __real__Z12Init_screensv();
}
void __wrap__Z12Exit_screensv() {
    trace("exit_screens");
    __real__Z12Exit_screensv();
}
uint16_t __wrap__Z10Init_soundv() {
    trace("init_sound");
    return opt("fault") == "sound" ? 0 : __real__Z10Init_soundv();
}
void __wrap__Z10Exit_soundv() {
    trace("exit_sound");
    __real__Z10Exit_soundv();
}
void __wrap__Z16Set_music_volumet(uint16_t v) {
    trace("music_volume " + std::to_string(v));
    __real__Z16Set_music_volumet(v);
}
void __wrap__Z18Set_effects_volumet(uint16_t v) {
    trace("effects_volume " + std::to_string(v));
    __real__Z18Set_effects_volumet(v);
}
uint16_t __wrap__Z15Init_game_statev() {
    trace("init_game_state");
    return __real__Z15Init_game_statev();
}
void __wrap__Z15Exit_game_statev() {
    trace("exit_game_state");
    __real__Z15Exit_game_statev();
}
uint16_t __wrap__Z10Start_gamett(uint16_t n, uint16_t stop) {
    trace("start_game " + std::to_string(n));
    return __real__Z10Start_gamett(n, stop);
}
uint16_t __wrap__Z15Load_saved_gamett(uint16_t n, uint16_t) {
    trace("load " + std::to_string(n));
    return opt("load") == "fail" ? 0 : 1;
}
uint16_t __wrap__Z14Perform_actionj(uint32_t action) {
    const auto* a = static_cast<const uint8_t*>(Game_ToHostChecked(action, 24));
    trace("action " + std::to_string(a ? Game_ReadU16(a + 6) : 0xFFFF));
    return __real__Z14Perform_actionj(action);
}
uint16_t __wrap__Z9Enter_mapv() {
    trace("enter_map");
    const uint16_t r = __real__Z9Enter_mapv();
    g_steps = 0;
    g_in_loop = true;
    return r;
}
void __wrap__Z9Leave_mapv() {
    trace("leave_map");
    g_in_loop = false;
    __real__Z9Leave_mapv();
}
void __wrap__Z15Free_party_datav() {
    trace("free_party");
    __real__Z15Free_party_datav();
}
uint16_t __wrap__Z15Start_interfacej(uint32_t screen) {
    trace("start_interface");
    return __real__Z15Start_interfacej(screen);
}
void __wrap__Z14Exit_interfacev() {
    trace("exit_interface");
    __real__Z14Exit_interfacev();
}
int __wrap__Z17Init_system_textsv() {
    trace("init_texts");
    return __real__Z17Init_system_textsv();
}
void __wrap__Z17Exit_system_textsv() {
    trace("exit_texts");
    __real__Z17Exit_system_textsv();
}
void __wrap__Z15Run_module_stepv() {
    if (g_in_loop) {
        trace("step");
        g_steps++;
        if (g_steps == opt_int("step_quit")) Quit_flag = 1;
        if (g_steps == opt_int("step_menu")) __wrap__Z14Open_main_menut(1);
        // A main loop that never ends fails the test instead of hanging it.
        if (g_steps > 300) Quit_flag = 1;
    }
    __real__Z15Run_module_stepv();
}
void __wrap__Z15Refresh_displayv() {
    if (g_in_loop) trace("refresh");
    __real__Z15Refresh_displayv();
}
void __wrap__Z12Handle_inputv() {
    if (g_in_loop) trace("input");
    __real__Z12Handle_inputv();
}
uint32_t __wrap__Z12MEM_Allocatejjj(uint32_t size, uint32_t user, uint32_t type) {
    const std::string f = opt("fault");
    if ((f == "screen_mem" && user == Game_ToGame(&Screen_OPM)) ||
        (f == "back_mem" && user == Game_ToGame(&Back_buffer_OPM)) ||
        (f == "corner_mem" && user == Game_ToGame(&Corner_copy_OPM)))
        return 0;
    return __real__Z12MEM_Allocatejjj(size, user, type);
}
int __wrap__Z7OPM_Newiiijj(int32_t w, int32_t h, int32_t d, uint32_t map, uint32_t data) {
    if (opt("fault") == "screen_opm" && map == Game_ToGame(&Screen_OPM)) return 0;
    return __real__Z7OPM_Newiiijj(w, h, d, map, data);
}
int __wrap__Z14DSA_OpenScreenjj(uint32_t map, uint32_t flags) {
    trace("open_screen " + std::to_string(flags));
    if (opt("fault") == "open") return 0;
    return __real__Z14DSA_OpenScreenjj(map, flags);
}
uint32_t __wrap__Z9Load_filet(uint16_t type) {
    if (opt("fault") == "slab" && type == SLAB_FILE_TYPE) return 0;
    return __real__Z9Load_filet(type);
}
}

namespace {
char g_arg_text[4][16];
uint32_t g_argv[5];
}  // namespace

int c_main_(int, uint32_t) {
    int n = 0;
    std::strcpy(g_arg_text[n++], "MAIN.EXE");
    if (opt("nosound") == "1") std::strcpy(g_arg_text[n++], "nosound");
    for (int i = 0; i < n; i++) g_argv[i] = Game_ToGame(g_arg_text[i]);
    g_argv[n] = 0;
    main_(static_cast<uint16_t>(n), Game_ToGame(g_argv));
}

int main(int argc, char** argv) {
    const char* m = std::getenv("KX_PROG_MODE");
    std::istringstream list(m ? m : "");
    std::string item;
    while (std::getline(list, item, ';')) {
        const size_t eq = item.find('=');
        if (eq != std::string::npos) g_mode[item.substr(0, eq)] = item.substr(eq + 1);
    }
    std::istringstream menu(opt("menu"));
    while (std::getline(menu, item, ',')) g_menu.push_back(item);
    // Text windows shown by event chains (the demo's welcome to a new game)
    // are traced instead of waiting for a player.
    Show_text_window_hook = [](uint32_t text) {
        const char* t = static_cast<const char*>(Game_ToHostChecked(text, 1));
        trace(std::string("text ") + (t ? t : "?"));
    };
    const int code = Game_ProcessMain(argc, argv);
    for (const std::string& t : g_trace) std::fprintf(stderr, "trace %s\n", t.c_str());
    std::fprintf(stderr, "options %u %u %u\n", unsigned{Window_3D_size}, unsigned{Combat_detail_level},
                 unsigned{Combat_message_speed});
    return code;
}
