// The game-state libraries; see game_state_files.h.
#include "game_state_files.h"

#include <cstdio>
#include <cstring>

#include "platform/gamemem.h"
#include "src/dialogue_state.h"
#include "src/dialogue/dialogue_log.h"
#include "src/map/map.h"
#include "src/map/game_clock.h"
#include "src/map/npc_slots.h"
#include "src/map/modlist.h"
#include "src/saveload.h"
#include "src/xftypes.h"
#include "zk/error.h"
#include "zk/mem.h"

InitialLibraryHeader Initial_library_headers[INITIAL_LIBRARY_COUNT];
uint16_t Initial_library_count = 0;

namespace {

constexpr uint32_t kHeaderSize = 8;

// Empty packed lists: a u16 count of 0 (static, so they have game addresses).
const uint16_t kEmptyPackedList = 0;

bool is_state_type(uint16_t file_type) {
    return (Data_file_types[file_type].location & FT_LOCATION_STATE) != 0;
}

// The sub-file count of a library block when its header and length table lie
// inside the block and count at most 100 sub-files; -1 otherwise (an "Xload"
// error 7 is pushed). `data` is the claimed block of `size` bytes.
int checked_count(const uint8_t* data, uint32_t size, uint32_t record) {
    if (size >= kHeaderSize) {
        const uint16_t count = Game_ReadU16(data + 6);
        if (count <= XLD_MAX_SUBFILES && kHeaderSize + 4u * count <= size) return count;
    }
    XLD_Error(XLD_ERR_HEADER_CORRUPT, record, 0);
    return -1;
}

// Loads library n of the type from the folder the selector names. A missing
// library gives 0 with the entries its load pushed dropped and *missing set.
uint32_t load_library(uint16_t file_type, uint16_t n, bool* missing) {
    const uint16_t errors = ERROR_num_errors;
    const uint32_t handle = XLD_LoadLibraryFile(Get_file_type_record(file_type), n);
    *missing = handle == 0 && XLD_FailureKind == XLD_FAIL_MISSING;
    if (*missing)
        while (ERROR_num_errors > errors) ERROR_PopError();
    return handle;
}

// Records a loaded INITIAL library in the next entry; false when its header
// is damaged.
bool record_library(uint16_t file_type, uint16_t n, uint32_t handle) {
    const uint32_t size = MEM_GetBlockSize(handle);
    const auto* data = Game_ToHostAs<const uint8_t>(MEM_ClaimPointer(handle));
    const int count = checked_count(data, size, Get_file_type_record(file_type));
    if (count >= 0 && Initial_library_count < INITIAL_LIBRARY_COUNT) {
        InitialLibraryHeader& entry = Initial_library_headers[Initial_library_count++];
        std::memset(&entry, 0, sizeof entry);
        entry.file_type = file_type;
        entry.library = n;
        entry.subfile_count = uint16_t(count);
        std::memcpy(entry.lengths, data + kHeaderSize, 4u * uint32_t(count));
    }
    MEM_ReleasePointer(handle);
    return count >= 0;
}

// Error-stack data of a short INITIAL folder: how many libraries the pass
// found, and per game-state file type (in file-type order) the libraries it
// looked for in vain, bit n for library n.
struct MissingLibraries {
    uint16_t found;
    uint16_t file_type;
    uint16_t missing;
};
static_assert(sizeof(MissingLibraries) == 6);

const char kModuleName[] = "Velmor";

// "XLDLIBS\INITIAL holds 15 of the 16 game-state libraries; not there:
// MERCHDT4.XLD ..." for one file type.
void print_missing(char* out, const uint8_t* data, uint32_t space) {
    MissingLibraries m;
    std::memcpy(&m, data, sizeof m);
    int n = std::snprintf(out, space, "XLDLIBS\\INITIAL holds %u of the %u game-state libraries; not there:",
                          unsigned(m.found), unsigned(INITIAL_LIBRARY_COUNT));
    const char* name = m.file_type < FILE_TYPE_COUNT ? File_type_names[m.file_type] : "";
    const size_t digit = std::strlen(name) >= 5 ? std::strlen(name) - 5 : 0;
    for (int library = 0; library <= XLD_MAX_LIBRARY && n > 0 && uint32_t(n) < space; library++) {
        if (!(m.missing & (1u << library)) || !name[0]) continue;
        char file[FILE_TYPE_NAME_SIZE];
        std::snprintf(file, sizeof file, "%s", name);
        file[digit] = char('0' + library);
        n += std::snprintf(out + n, space - uint32_t(n), " %s", file);
    }
}

}  // namespace

uint16_t Scan_initial_game_files() {
    Current_state_directory = STATE_DIRECTORY_INITIAL;
    Change_data_directory(0);
    Initial_library_count = 0;
    bool failed = false;
    uint16_t missing_of[FILE_TYPE_COUNT] = {};
    uint16_t found = 0;
    for (uint16_t type = 0; type < FILE_TYPE_COUNT && !failed; type++) {
        if (!is_state_type(type)) continue;
        for (uint16_t n = 0; n <= XLD_MAX_LIBRARY && !failed; n++) {
            bool missing = false;
            const uint32_t handle = load_library(type, n, &missing);
            if (missing) {
                missing_of[type] |= uint16_t(1u << n);
                continue;
            }
            found++;
            if (!handle) {
                failed = true;
                break;
            }
            if (!record_library(type, n, handle)) failed = true;
            MEM_KillMemory(handle);
        }
    }
    Current_state_directory = STATE_DIRECTORY_CURRENT;
    if (failed) return 0;
    if (Initial_library_count == INITIAL_LIBRARY_COUNT) return 1;
    // Too few: which of the possible libraries were looked for in vain goes
    // on the error stack, one entry per file type (the game cannot know which
    // of them the folder should hold).
    for (uint16_t type = 0; type < FILE_TYPE_COUNT; type++) {
        if (!missing_of[type]) continue;
        const MissingLibraries m{found, type, missing_of[type]};
        ERROR_PushError(&print_missing, kModuleName, sizeof m, &m);
    }
    return 0;
}

uint16_t Copy_initial_game_files() {
    // The previous game's list is freed once the new one exists.
    if (!Replace_modification_list(PERMANENT_MODIFICATIONS, Game_ToGame(&kEmptyPackedList), 2)) return 0;
    const uint32_t old_log = Dialogue_log;
    Install_dialogue_log(Game_ToGame(&kEmptyPackedList));
    if (!Dialogue_log || Dialogue_log == old_log) return 0;
    Change_data_directory(0);
    bool failed = false;
    for (uint16_t type = 0; type < FILE_TYPE_COUNT && !failed; type++) {
        if (!is_state_type(type)) continue;
        for (uint16_t n = 0; n <= XLD_MAX_LIBRARY && !failed; n++) {
            Current_state_directory = STATE_DIRECTORY_INITIAL;
            bool missing = false;
            const uint32_t handle = load_library(type, n, &missing);
            if (missing) continue;
            if (!handle) {
                failed = true;
                break;
            }
            Current_state_directory = STATE_DIRECTORY_CURRENT;
            failed = XLD_SaveFile(handle, Get_file_type_record(type), n) == 0;
            MEM_KillMemory(handle);
        }
    }
    Current_state_directory = STATE_DIRECTORY_CURRENT;
    Saved_game_version = GAME_VERSION;
    return !failed;
}

uint16_t Check_saved_library(uint16_t file_type, uint16_t library, uint32_t handle) {
    const InitialLibraryHeader* entry = nullptr;
    if (handle == 0) return 1;
    for (int i = 0; i < Initial_library_count && !entry; i++)
        if (Initial_library_headers[i].file_type == file_type && Initial_library_headers[i].library == library)
            entry = &Initial_library_headers[i];
    if (!entry) return 1;
    const uint32_t size = MEM_GetBlockSize(handle);
    const uint32_t address = MEM_ClaimPointer(handle);
    if (!address) return 1;
    auto* data = Game_ToHostAs<uint8_t>(address);
    const int count = checked_count(data, size, Get_file_type_record(file_type));
    const int n = count < entry->subfile_count ? count : entry->subfile_count;
    for (int j = 0; j < n; j++)
        if (Game_ReadU32(data + kHeaderSize + 4 * j) != entry->lengths[j])
            std::memcpy(data + kHeaderSize + 4 * j, &entry->lengths[j], 4);
    MEM_ReleasePointer(handle);
    return count >= 0 ? 0 : 1;
}
