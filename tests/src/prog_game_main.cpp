// The whole KX-Main process running the game's main program (main_) with
// arguments, a game run and faults chosen by the test (test_main_program.cpp).
//
// KX_PROG_MODE is a list "key=value;...":
//   args=<a b c>  arguments after "MAIN.EXE"
//   run=none      the game run returns at once (default)
//   run=oom       the game run asks for more memory than there is, reports
//                 the failed screen allocation as the game does, and returns
//   run=fatal     the game run installs its memory hooks and meets a handle
//                 error inside an allocation (from a mover while memory is
//                 tidied); "FAIL ..." on stderr if the run goes on after it
//   fault=dos|dsa|blev|system  that library's start fails (BASEMEM refuses
//                 to start below it, so each library reports as it would)
//   fault=nomouse no mouse driver answers
// Start time fixed at 1,000,000,000 s, time zone UTC. After the process
// ends, stderr gets "words ..." (the main program's words) and "down ..."
// (which libraries are still up; all 0 after a proper shut-down).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>

#include "platform/clib_file.h"
#include "platform/gamemem.h"
#include "platform/main.h"
#include "platform/routines.h"
#include "src/main_program.h"
#include "src/memory_setup.h"
#include "src/game_errors.h"
#include "src/xftypes.h"
#include "zk/basemem.h"
#include "zk/blev.h"
#include "zk/dsa.h"
#include "zk/mem.h"
#include "zk/system.h"

namespace {

std::map<std::string, std::string> g_mode;

std::string opt(const char* key) {
    auto it = g_mode.find(key);
    return it == g_mode.end() ? "" : it->second;
}

bool g_fail_basemem = false;

char g_arg_text[16][64];
uint32_t g_argv[17];

const char kTypeName[] = "Test type";
FileType g_moving_type;
int g_moves = 0;

// Claims a handle that does not exist on the first move: a handle error in
// the middle of the tidying of an allocation.
void bad_mover(uint32_t handle, uint32_t old_address, uint32_t new_address, uint32_t size) {
    MEM_DefaultMover(handle, old_address, new_address, size);
    if (g_moves++ == 0) MEM_ClaimPointer(Game_ToGame(&MEM_Handles[0]) + 1);
}

struct UnwindWitness {
    ~UnwindWitness() { std::fputs("unwound\n", stderr); }
};

}  // namespace

extern "C" {
int __real__Z12BASEMEM_Initv();
int __real__Z8DOS_Initv();
int __real__Z8DSA_Initv();
int __real__Z9BLEV_Initv();
int __real__Z11SYSTEM_Initv();
uint32_t __real__Z12Game_int386xjjj(uint32_t number, uint32_t in, uint32_t out);

int __wrap__Z12BASEMEM_Initv() { return g_fail_basemem ? 0 : __real__Z12BASEMEM_Initv(); }

#define FAILING_START(wrapper, real, name)   \
    int wrapper() {                          \
        if (opt("fault") != name) return real(); \
        g_fail_basemem = true;               \
        const int r = real();                \
        g_fail_basemem = false;              \
        return r;                            \
    }
FAILING_START(__wrap__Z8DOS_Initv, __real__Z8DOS_Initv, "dos")
FAILING_START(__wrap__Z8DSA_Initv, __real__Z8DSA_Initv, "dsa")
FAILING_START(__wrap__Z9BLEV_Initv, __real__Z9BLEV_Initv, "blev")
FAILING_START(__wrap__Z11SYSTEM_Initv, __real__Z11SYSTEM_Initv, "system")

// The mouse driver's reset (int 33h, function 0) finds no mouse.
uint32_t __wrap__Z12Game_int386xjjj(uint32_t number, uint32_t in, uint32_t out) {
    if (number == 0x33 && opt("fault") == "nomouse") return 0;
    return __real__Z12Game_int386xjjj(number, in, out);
}

int __wrap__Z10Game_ftimej(uint32_t timeb) {
    auto* r = static_cast<_Game_TIMEB_*>(Game_ToHostChecked(timeb, sizeof(_Game_TIMEB_)));
    if (!r) return -1;
    *r = _Game_TIMEB_{1000000000u, 0, 0, 0};
    return 0;
}
}

void Run_game() {
    const std::string run = opt("run");
    if (run == "oom") {
        g_moving_type = FileType{0, 0xFF, 0, 0, Game_ToGame(kTypeName)};
        if (MEM_Allocate(100000000, 7, Game_ToGame(&g_moving_type)) != 0) std::fputs("FAIL allocated\n", stderr);
        Push_game_error(GAME_ERR_OUT_OF_MEMORY, 639, "src\\game");
        return;
    }
    if (run == "fatal") {
        UnwindWitness witness;
        Install_memory_hooks();
        g_moving_type = FileType{Game_RoutineId(&bad_mover), 0xFF, 0, 0, Game_ToGame(kTypeName)};
        const uint32_t t = Game_ToGame(&g_moving_type);
        const uint32_t low = MEM_Allocate(3000000, 1, t);
        MEM_Allocate(1000000, 2, t);
        MEM_Allocate(2900000, 3, t);
        MEM_KillMemory(low);
        MEM_Allocate(3050000, 4, t);  // tidies: the middle block moves down
        std::fputs("FAIL the game run went on\n", stderr);
    }
}

int c_main_(int, uint32_t) {
    std::istringstream args(opt("args"));
    std::string a;
    int n = 0;
    std::strcpy(g_arg_text[n++], "MAIN.EXE");
    while (n < 16 && args >> a) std::snprintf(g_arg_text[n++], sizeof g_arg_text[0], "%s", a.c_str());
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
    setenv("TZ", "UTC", 1);
    const int code = Game_ProcessMain(argc, argv);
    int basemem_blocks = 0;
    for (const BasememEntry& e : BASEMEM_table) basemem_blocks += e.state != 0;
    std::fprintf(stderr, "words language %u demo %u nosound %u novideo %u maximum %u minimum %u\n",
                 unsigned{Current_language}, unsigned{Demo_flag}, unsigned{Nosound_flag}, unsigned{Novideo_flag},
                 Memory_area_requests[0].maximum, Memory_area_requests[0].minimum);
    std::fprintf(stderr, "down dsa %u blev %u system %u mem %u basemem %d\n", unsigned{DSA_Initialised},
                 unsigned{BLEV_Initialised}, unsigned{SYSTEM_Initialised}, unsigned{MEM_Initialised}, basemem_blocks);
    return code;
}
