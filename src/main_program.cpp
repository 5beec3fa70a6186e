// The game's main program: start-up, the game run behind the recovery point
// and the shut-down.
#include "src/main_program.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <strings.h>

#include "platform/ail.h"
#include "platform/clib_printf.h"
#include "platform/config.h"
#include "platform/gamemem.h"
#include "platform/main.h"
#include "platform/routines.h"
#include "src/error_log.h"
#include "src/memory_setup.h"
#include "src/setup_ini.h"
#include "src/xftypes.h"
#include "zk/basemem.h"
#include "zk/blev.h"
#include "zk/dos.h"
#include "zk/dsa.h"
#include "zk/error.h"
#include "zk/system.h"

_Game_TIMEB_ Start_time = {};
char Version_text[100] = {};
const uint16_t Version_major = 1;
const uint16_t Version_minor = 38;
uint16_t Demo_flag = 0;
uint16_t Nosound_flag = 0;
uint16_t Novideo_flag = 0;
uint16_t Exit_code = 1;
uint32_t Sound_timer_handle = 0;

MemoryAreaRequest Memory_area_requests[MEMORY_AREA_REQUEST_COUNT] = {
    {0xFF, BASEMEM_KIND_EXTENDED, 0, 7000000, 100000},
    {0xFF, BASEMEM_KIND_DOS, 0, 1000000, 100000},
};

uint32_t Large_memory_strategies[4];

namespace {

// Code page 850: 0x81 u-umlaut, 0x82 e-acute, 0x84 a-umlaut, 0x85 a-grave,
// 0x88 e-circumflex, 0x8C i-circumflex. Literals are split after each escape
// so that a following letter is not read as a hex digit.
const char* const kMessages[3][STARTUP_MSG_COUNT] = {
    {
        "Bitte starten Sie VELMOR aus dem VELMOR-Verzeichnis heraus.",
        "Ein Fehler ist aufgetreten.\nN\x84"
        "here Angaben finden Sie in der Datei ERROR.LOG.",
        "Wie Sie unsere Support-Hotline erreichen, lesen Sie bitte\nin der Datei README.TXT nach.\n",
        "Kein Maustreiber gefunden!\n",
        "Es ist nicht gen\x81"
        "gend Speicher vorhanden, oder der Speicher\nist zu stark fragmentiert. Geben Sie VELMLOW ein, um eine\n"
        "spezielle VELMOR-Version zu starten oder lesen Sie im README.TXT\nmehr \x81"
        "ber dieses Problem.\n",
        "Ein Fehler ist aufgetreten.\nDie Datei ERROR.LOG konnte nicht geschrieben werden; ihr Bericht steht oben.",
        "VELMOR.EXE fehlt in %s",
    },
    {
        "Please start VELMOR from the VELMOR directory.",
        "An error has occurred.\nPlease examine the file ERROR.LOG.",
        "Please look in the file README.TXT to find out how to reach\nour support hotline.",
        "A mouse driver could not be found.\n",
        "Your computer either does not have enough memory, or memory\nwas too fragmented. Please enter VELMLOW to "
        "start a special\nversion of Velmor, or read the README.TXT file to find out more\nabout this problem.\n",
        "An error has occurred.\nThe file ERROR.LOG could not be written; its report is printed above.",
        "VELMOR.EXE is not in %s",
    },
    {
        "VELMOR n'a pas \x82t\x82 lanc\x82 \x85 partir du r\x82pertoire VELMOR.",
        "Une erreur est survenue.\nConsultez le fichier ERROR.LOG pour en conna\x8Ctre la cause.",
        "Pour savoir comment joindre notre assistance t\x82l\x82phonique,\nconsultez le fichier README.TXT.",
        "Pas de gestionnaire de souris d\x82tect\x82!\n",
        "Vous n'avez pas assez de m\x82moire, ou celle-ci est trop fragment\x82"
        "e.\nLancez le programme avec la commande VELMLOW pour lancer une\nversion sp\x82"
        "ciale d'VELMOR, ou consultez le fichier README.TXT\npour de plus amples informations.\n",
        "Une erreur est survenue.\nLe fichier ERROR.LOG n'a pas pu \x88tre \x82"
        "crit ; son rapport figure ci-dessus.",
        "VELMOR.EXE est absent de %s",
    },
};

const char* const kKeywords[4] = {"nosound", "novideo", "maxmem", "language"};
enum : uint16_t { KEY_NOSOUND = 0, KEY_NOVIDEO = 1, KEY_MAXMEM = 2, KEY_LANGUAGE = 3 };

constexpr uint32_t kLargeMemoryNeeded = MEM_LARGE_MEMORY_LIMIT + 1;

// Thrown by Fatal_memory_error while the game runs, caught only in main_.
struct RecoveryUnwind {};
bool g_recovery_armed = false;

void print(const char* text) { Game_printf("%s", text); }

// Writes a constant text to a game stream.
void put(uint32_t stream, const char* text) { Game_fputs(Game_ToGame(text), stream); }

const char* argument(uint32_t argv, uint16_t i) {
    const void* slot = Game_ToHostChecked(argv + 4u * i, 4);
    if (!slot) return nullptr;
    return static_cast<const char*>(Game_ToHostChecked(Game_ReadU32(slot), 1));
}

MemoryWorkspace* current_workspace() {
    return static_cast<MemoryWorkspace*>(Game_ToHost(MEM_WorkspaceSlots[MEM_CurrentWorkspace % MEM_WORKSPACE_SLOTS]));
}

// Sum of the sizes of the current workspace's areas whose mask shares a bit with 255.
uint32_t memory_area_total() {
    const MemoryWorkspace* ws = current_workspace();
    if (!ws) return 0;
    uint32_t total = 0;
    const int areas = ws->area_count < MEM_MAX_AREAS ? ws->area_count : MEM_MAX_AREAS;
    for (int i = 0; i < areas; i++)
        if (ws->areas[i].area_mask & 0xFF) total += ws->areas[i].size;
    return total;
}

enum class Report { NONE, IN_LOG, ON_TERMINAL };

// Appends what the error stack holds to ERROR.LOG (and closes the log when
// the program opened it earlier); where the report went, if anywhere: the
// terminal when ERROR.LOG could not be written.
Report write_error_log() {
    if (ERROR_IsStackEmpty() && !Error_log_open) return Report::NONE;
    Change_data_directory(0);
    Open_error_log();
    ERROR_PrintAllErrors(ERROR_PRINT_ALL);
    const Report report = Error_log_on_terminal ? Report::ON_TERMINAL : Report::IN_LOG;
    Close_error_log();
    return report;
}

// A stop that the platform requests (the window closed) leaves main_ through
// its return point at once and skips the shut-down below; the stacked errors
// still reach ERROR.LOG: this guard writes them while main_ unwinds. It only
// writes the file (no wait, nothing that could stop the game again).
struct ErrorLogAtStop {
    ~ErrorLogAtStop() {
        if (std::uncaught_exceptions() > 0) write_error_log();
    }
};

// The memory manager's start-up failures go into ERROR.LOG with the BASEMEM report.
void log_memory_failure_end(uint32_t stream) {
    BASEMEM_PrintReport(stream);
    put(stream, "\n");
}

}  // namespace

const char* Startup_message(int message) {
    const uint16_t language = Current_language < 3 ? Current_language : 1;
    if (message < 0 || message >= STARTUP_MSG_COUNT) return "";
    return kMessages[language][message];
}

void format_short_text(char* buffer) {
    std::snprintf(buffer, 100, "v%u.%02u (created on %s %s)", unsigned{Version_major}, unsigned{Version_minor},
                  "Jul 25 1996", "12:39:09");
}

uint16_t Find_keyword_by_prefix(const char* text, uint16_t count, const char* const* keywords) {
    if (!text) return 0xFFFF;
    for (uint16_t k = 0; k < count; k++)
        if (strncasecmp(text, keywords[k], std::strlen(keywords[k])) == 0) return k;
    return 0xFFFF;
}

void Parse_arguments(uint16_t argc, uint32_t argv) {
    for (uint16_t i = 1; i < argc; i++) {
        const uint16_t k = Find_keyword_by_prefix(argument(argv, i), 4, kKeywords);
        // The value of maxmem and language is looked up as a keyword on the
        // next pass as well; a number matches none.
        const char* value = i + 1 < argc ? argument(argv, static_cast<uint16_t>(i + 1)) : nullptr;
        switch (k) {
            case KEY_NOSOUND: Nosound_flag = 1; break;
            case KEY_NOVIDEO: Novideo_flag = 1; break;
            case KEY_MAXMEM:
                if (value) {
                    const uint32_t maximum = static_cast<uint32_t>(static_cast<uint16_t>(std::atoi(value))) << 10;
                    Memory_area_requests[0].maximum = maximum;
                    if (Memory_area_requests[0].minimum > maximum) Memory_area_requests[0].minimum = maximum;
                }
                break;
            case KEY_LANGUAGE:
                if (value) {
                    const uint16_t v = static_cast<uint16_t>(std::atoi(value));
                    if (v != 0 && v <= 3) Current_language = static_cast<uint16_t>(v - 1);
                }
                break;
            default: break;
        }
    }
}

int Sound_is_on() { return Nosound_flag ? 0 : 1; }

uint32_t Allocate_sound_memory(uint32_t size) { return BASEMEM_Alloc(size, BASEMEM_KIND_EXTENDED); }

void Free_sound_memory(uint32_t address) { BASEMEM_Free(address); }

void Sound_timer_callback() { update_timer(); }

uint16_t Init_sound_library() {
    if (Nosound_flag) return 1;
    AIL_mem_use_malloc(Game_RoutineId(&Allocate_sound_memory));
    AIL_mem_use_free(Game_RoutineId(&Free_sound_memory));
    AIL_startup();
    Sound_timer_handle = AIL_register_timer(Game_RoutineId(&Sound_timer_callback));
    AIL_set_timer_frequency(Sound_timer_handle, 60);
    AIL_start_timer(Sound_timer_handle);
    return 1;
}

void Exit_sound_library() {
    if (Nosound_flag) return;
    AIL_stop_timer(Sound_timer_handle);
    AIL_release_timer_handle(Sound_timer_handle);
    AIL_shutdown();
}

uint32_t Init_libraries() {
    uint32_t status = 0;
    if ((DOS_Init() & 0xFFFF) == 0) return status;
    status |= LIB_DOS;
    if (!DSA_Init()) return status;
    status |= LIB_DSA;
    if (!BLEV_Init()) return status;
    status |= LIB_BLEV;
    SYSTEM_Flags = 0;
    SYSTEM_SoundIsOn = &Sound_is_on;
    if (!SYSTEM_Init()) return status;
    status |= LIB_SYSTEM;
    if (SYSTEM_Flags & SYSTEM_FLAG_NOMOUSE) {
        print(Startup_message(STARTUP_MSG_NO_MOUSE));
        return status;
    }

    Init_game_file_types();
    Large_memory_strategies[0] = Game_RoutineId(&MEM_TakeFreeBlock);
    Large_memory_strategies[1] = Game_RoutineId(&MEM_TidyAndRetry);
    Large_memory_strategies[2] = Game_RoutineId(&MEM_ClearAllAndRetry);
    Large_memory_strategies[3] = 0;
    if (!MEM_Init(MEMORY_AREA_REQUEST_COUNT, Game_ToGame(Memory_area_requests))) {
        Change_data_directory(0);
        Open_error_log();
        put(Error_log_stream(), "ZKMEM could not be initialised.\n");
        log_memory_failure_end(Error_log_stream());
        return status;
    }
    const uint32_t total = memory_area_total();
    if (total <= MEM_LARGE_MEMORY_LIMIT) {
        Change_data_directory(0);
        Open_error_log();
        Game_fprintf(Error_log_stream(), "Not enough memory (%lu bytes missing).\n", kLargeMemoryNeeded - total);
        log_memory_failure_end(Error_log_stream());
        print(Startup_message(STARTUP_MSG_NO_MEMORY));
        return status;
    }
    MemoryWorkspace* ws = current_workspace();
    ws->out_of_memory_hook = Game_RoutineId(&Report_out_of_memory);
    ws->strategies = Game_ToGame(Large_memory_strategies);
    return status | LIB_MEMORY | LIB_COMPLETE;
}

void Exit_libraries(uint32_t status) {
    // Also after a start with too little memory: the areas go back before
    // BASEMEM ends, and the manager is not left marked as running.
    MEM_Exit();
    if (status & LIB_SYSTEM) {
        SYSTEM_Exit();
        SYSTEM_Flags = 0;
    }
    if (status & LIB_BLEV) BLEV_Exit();
    if (status & LIB_DSA) DSA_Exit();  // closes the screen first when one is open
    if (status & LIB_DOS) DOS_Exit();
}

void Fatal_memory_error() {
    Exit_code = 1;
    // Only the game run has a recovery point to return to.
    if (g_recovery_armed) throw RecoveryUnwind{};
}

void main_(uint16_t argc, uint32_t argv) {
    const ErrorLogAtStop log_at_stop;
    Game_ftime(Game_ToGame(&Start_time));
    format_short_text(Version_text);
    ERROR_Init(Print_error_text);

    char value[2];
    if (Read_setup_value("SYSTEM", "LANGUAGE", value, sizeof value)) {
        const int n = std::atoi(value);
        if (static_cast<uint16_t>(n - 1) < 3) Current_language = static_cast<uint16_t>(n - 1);
    }
    if (Read_setup_value("SYSTEM", "DEMO", value, sizeof value) && (value[0] == 'Y' || value[0] == 'y'))
        Demo_flag |= 1;

    Parse_arguments(argc, argv);

    if (!Add_game_directory()) {
        print(Startup_message(STARTUP_MSG_WRONG_DIRECTORY));
        // The host folder the game looked in, however long: started with
        // --game-dir= or from another folder, the player sees which it was.
        const std::string folder = Game_DirectoryHostPath();
        print("\n");
        Game_printf(Startup_message(STARTUP_MSG_NO_GAME_IN), folder.c_str());
        Change_data_directory(0);
        print("\n\n");
        Game_ExitMain_Asm(Exit_code);
    }
    Add_source_directory();
    Init_sound_library();
    const uint32_t status = Init_libraries();

    if (status & LIB_COMPLETE) {
        g_recovery_armed = true;
        try {
            Run_game();
        } catch (const RecoveryUnwind&) {
            // A fatal memory error: the game run's own clean-up is skipped;
            // the status word tells the shut-down what to end.
        }
        g_recovery_armed = false;
    }

    Exit_libraries(status);
    Exit_sound_library();
    BASEMEM_Exit();
    // fcloseall must not take an open ERROR.LOG with it: the report still
    // needs its error dump and trailer.
    Suspend_error_log();
    Game_fcloseall();
    Resume_error_log();

    Exit_code = 1;
    // The closing message names ERROR.LOG only when the report is there.
    switch (write_error_log()) {
        case Report::NONE: break;
        case Report::IN_LOG: print(Startup_message(STARTUP_MSG_ERROR_OCCURRED)); break;
        case Report::ON_TERMINAL: print(Startup_message(STARTUP_MSG_ERROR_NOT_LOGGED)); break;
    }
    Change_data_directory(0);
    print("\n\n");
    Game_ExitMain_Asm(Exit_code);
}
