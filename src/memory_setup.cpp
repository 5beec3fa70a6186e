// The game's set-up of the memory manager: area requests, the large-memory
// strategy list, the hooks and the "OPM" file type.
#include "memory_setup.h"

#include "platform/clib_file.h"
#include "platform/clib_printf.h"
#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/game_errors.h"
#include "src/ui/ui_services.h"
#include "src/xftypes.h"
#include "zk/basemem.h"

MemoryAreaRequest Memory_area_requests[MEMORY_AREA_REQUEST_COUNT] = {
    {0xFF, BASEMEM_KIND_EXTENDED, 0, 7000000, 100000},
    {0xFF, BASEMEM_KIND_DOS, 0, 1000000, 100000},
};

uint32_t Large_memory_strategies[4];

FileType OPM_file_type = {0, 0xFF, 0, MEM_FILETYPE_KILL_AT_FREE, 0};
FileType Background_buffer_type = {0, 0xFF, 0, MEM_FILETYPE_KILL_AT_FREE, 0};

// The game shell owns the quit flag; this definition stands until it does.
__attribute__((weak)) uint16_t Quit_flag = 0;

namespace {

const char kOpmName[] = "OPM";
const char kBackgroundName[] = "Background buffer";
const char kLogName[] = "ERROR.LOG";
const char kLogMode[] = "at";

constexpr uint32_t kLargeMemoryNeeded = MEM_LARGE_MEMORY_LIMIT + 1;

// The stream to write a report to: the game's error log when it is open,
// else ERROR.LOG of the game directory opened for this report (closed by
// close_log), else the standard output.
struct LogTarget {
    uint32_t file;
    bool opened_here;
};

LogTarget open_log() {
    if (Error_log_file) return {Error_log_file, false};
    Change_data_directory(0);
    const uint32_t f = Game_fopen(Game_ToGame(kLogName), Game_ToGame(kLogMode));
    if (f) return {f, true};
    return {Game_stdout, false};
}

// Writes a constant text (string literals lie in the program image, so they
// have game addresses).
void put(uint32_t file, const char* text) { Game_fputs(Game_ToGame(text), file); }

void close_log(const LogTarget& log) {
    if (log.opened_here) Game_fclose(log.file);
}

// The memory manager's report in its file form.
void write_memory_report(uint32_t file) {
    put(file, "\nMemory manager report\n");
    const MemoryWorkspace* ws = &MEM_Workspaces[0];
    const int areas = ws->area_count < MEM_MAX_AREAS ? ws->area_count : MEM_MAX_AREAS;
    for (int i = 0; i < areas; i++) {
        const MemoryArea& a = ws->areas[i];
        const uint32_t area = Game_ToGame(&a);
        const uint32_t free = MEM_GetFreeBytes(area);
        const uint32_t potential = free + MEM_GetPotentialFreeBytes(area, 255);
        const uint32_t lfb_block = MEM_GetLargestFreeBlock(area);
        const uint32_t lfb = lfb_block ? Game_ToHostAs<MemoryBlock>(lfb_block)->size : 0;
        Game_fprintf(file, "\n--- AREA %u (%lu bytes) ---\n", static_cast<unsigned>(i), a.size);
        Game_fprintf(file, "In use : %lu, free : %lu, potential : %lu, LFB : %lu.\n", a.size - potential, free,
                     potential, lfb);
        int guard = 0;
        for (uint32_t b = a.first_block; b && guard <= MEM_MAX_BLOCKS; guard++) {
            const MemoryBlock* block = Game_ToHostAs<MemoryBlock>(b);
            const MemoryHandle* h = block->handle ? MEM_HandleRecord(block->handle) : nullptr;
            if (!h) {
                Game_fprintf(file, "Free : %lu bytes.\n", block->size);
            } else {
                const uint32_t number =
                    static_cast<uint32_t>(h - MEM_Handles) + 1;  // handles count from 1 in table order
                Game_fprintf(file,
                             (h->flags & MEM_HANDLE_ALLOCATED) ? "Allocated : %lu bytes. Handle %lu, C:%u, L:%u"
                                                               : "Persistent : %lu bytes. Handle %lu, C:%u, L:%u",
                             block->size, number, static_cast<unsigned>(h->claims), static_cast<unsigned>(h->loads));
                const FileType* t = static_cast<const FileType*>(Game_ToHostChecked(h->file_type, sizeof(FileType)));
                if (t && t->name) Game_fprintf(file, " %s", t->name);
                put(file, "\n");
            }
            b = block->next;
        }
    }
    put(file, "\n");
}

}  // namespace

void Init_game_file_types() {
    OPM_file_type.name = Game_ToGame(kOpmName);
    Background_buffer_type.mover = Game_RoutineId(&MEM_DefaultMover);
    Background_buffer_type.name = Game_ToGame(kBackgroundName);
}

void Set_memory_maximum(uint16_t kilobytes) {
    const uint32_t maximum = static_cast<uint32_t>(kilobytes) << 10;
    Memory_area_requests[0].maximum = maximum;
    if (Memory_area_requests[0].minimum > maximum) Memory_area_requests[0].minimum = maximum;
}

uint32_t Memory_area_total() {
    const MemoryWorkspace* ws =
        static_cast<const MemoryWorkspace*>(Game_ToHost(MEM_WorkspaceSlots[MEM_CurrentWorkspace % MEM_WORKSPACE_SLOTS]));
    if (!ws) return 0;
    uint32_t total = 0;
    const int areas = ws->area_count < MEM_MAX_AREAS ? ws->area_count : MEM_MAX_AREAS;
    for (int i = 0; i < areas; i++)
        if (ws->areas[i].area_mask & 0xFF) total += ws->areas[i].size;
    return total;
}

int Start_memory_manager() {
    Init_game_file_types();
    Large_memory_strategies[0] = Game_RoutineId(&MEM_TakeFreeBlock);
    Large_memory_strategies[1] = Game_RoutineId(&MEM_TidyAndRetry);
    Large_memory_strategies[2] = Game_RoutineId(&MEM_ClearAllAndRetry);
    Large_memory_strategies[3] = 0;

    if (!MEM_Init(MEMORY_AREA_REQUEST_COUNT, Game_ToGame(Memory_area_requests))) {
        const LogTarget log = open_log();
        put(log.file, "ZKMEM could not be initialised.\n");
        BASEMEM_PrintReport(log.file);
        put(log.file, "\n");
        close_log(log);
        return MEMORY_START_FAILED;
    }
    const uint32_t total = Memory_area_total();
    if (total <= MEM_LARGE_MEMORY_LIMIT) {
        const LogTarget log = open_log();
        Game_fprintf(log.file, "Not enough memory (%lu bytes missing).\n", kLargeMemoryNeeded - total);
        BASEMEM_PrintReport(log.file);
        put(log.file, "\n");
        close_log(log);
        return MEMORY_START_TOO_SMALL;
    }
    MemoryWorkspace* ws = Game_ToHostAs<MemoryWorkspace>(MEM_WorkspaceSlots[MEM_CurrentWorkspace]);
    ws->out_of_memory_hook = Game_RoutineId(&Report_out_of_memory);
    ws->strategies = Game_ToGame(Large_memory_strategies);
    return MEMORY_START_LARGE;
}

void Install_memory_hooks() {
    MEM_ErrorHook = Game_RoutineId(&Quit_on_memory_error);
    MEM_BeginBusyHook = Game_RoutineId(&Push_busy_pointer);
    MEM_EndBusyHook = Game_RoutineId(&Pop_busy_pointer);
}

void Report_out_of_memory(uint32_t rounded_size, uint32_t user_value, uint32_t file_type, uint32_t workspace) {
    const LogTarget log = open_log();
    put(log.file, "\nZKMEM could not allocate memory.\n");
    const FileType* t = static_cast<const FileType*>(Game_ToHostChecked(file_type, sizeof(FileType)));
    if (t && t->name) Game_fprintf(log.file, "Type : %s %lu\n", t->name, user_value);
    Game_fprintf(log.file, "Desired size: %lu\n", rounded_size);
    write_memory_report(log.file);
    put(log.file, "\n");
    close_log(log);
}

void Quit_on_memory_error() { Quit_flag = 1; }

void Push_busy_pointer() { Push_mouse_pointer(Game_ToGame(&Busy_mouse_pointer)); }

void Pop_busy_pointer() { Pop_mouse_pointer(); }
