// Saving and loading games; see saveload.h.
#include "src/saveload.h"

#include "src/map/lab_data.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/clib_file.h"
#include "platform/gamemem.h"
#include "platform/timer.h"
#include "src/data_loaders.h"
#include "src/dialogue_state.h"
#include "src/dialogue/dialogue_log.h"
#include "src/game_errors.h"
#include "src/game_state.h"
#include "src/game_state_files.h"
#include "src/gametext.h"
#include "src/map/automap_data.h"
#include "src/map/map.h"
#include "src/map/game_clock.h"
#include "src/map/map_data.h"
#include "src/map/modlist.h"
#include "src/map/npc_slots.h"
#include "src/party.h"
#include "src/party_members.h"
#include "src/setup_ini.h"
#include "src/sound.h"
#include "src/ui/text_window.h"
#include "src/xftypes.h"
#include "src/xld.h"
#include "zk/error.h"
#include "zk/mem.h"

uint16_t Saved_game_version = GAME_VERSION;
uint16_t restoring_saved_game = 0;
char Saved_game_path[20];
const char Saved_game_temporary_path[] = "SAVES\\SAVE.TMP";
int32_t (*Saved_game_writer)(int16_t, uint32_t, uint32_t) = DOS_Write;
void (*Saved_game_sync)() = Game_Sync;

namespace {

const char kSource[] = "src\\saveload";
constexpr uint16_t kCharacterFileType = 17;
constexpr uint16_t kAutomapFileType = 27;
constexpr uint32_t kFixedBlocks = GAME_STATE_SIZE + sizeof NpcSlots + SOUND_SLOTS_SIZE;
constexpr uint32_t kXldHeader = 8;

bool is_state_type(uint16_t file_type) {
    return file_type < FILE_TYPE_COUNT && (Data_file_types[file_type].location & FT_LOCATION_STATE) != 0;
}

// Records `number` in SETUP.INI for Continue at the next start. When the
// file does not take it and does not name that game already, the player is
// told: Continue would start the older game, and the game just saved or
// loaded is reached only by its slot (game 100 by none).
void remember_saved_game(uint16_t number) {
    char text[6];
    std::snprintf(text, sizeof text, "%u", unsigned(number));
    Change_data_directory(0);
    if (Write_setup_value("VELMOR", "SAVED_GAME_NR", text)) return;
    // Read as Continue reads it.
    static char held[10];
    if (Read_setup_value("VELMOR", "SAVED_GAME_NR", held, sizeof held) && std::strtol(held, nullptr, 10) == number)
        return;
    Show_setup_ini_failure(SYSTEM_TEXT_NUMBER_NOT_RECORDED);
}

// ---- Saving ----------------------------------------------------------------

struct Writer {
    int16_t file;
    bool failed = false;
    bool disk_full = false;

    // Writes count bytes at a game address; false (and the save failed) when
    // they could not all go out. A short write is followed by one for the
    // rest: a full disk first takes what fits without a reason and tells it
    // (error 12) only when asked for more.
    bool put(uint32_t data, uint32_t count) {
        if (failed) return false;
        for (uint32_t done = 0;;) {
            errno_val = 0;
            const int32_t n = Saved_game_writer(file, data + done, count - done);
            if (n == int32_t(count - done)) return true;
            if (n <= 0 || uint32_t(n) > count - done) break;
            done += uint32_t(n);
        }
        failed = true;
        disk_full = errno_val == GAME_ERRNO_DISK_FULL;
        if (!disk_full) Push_game_error(SAVELOAD_ERR_ACCESS, 1040, kSource);
        return false;
    }
    bool put_u32(uint32_t value) {
        static uint32_t word;
        word = value;
        return put(Game_ToGame(&word), 4);
    }
    bool put_u16(uint16_t value) {
        static uint16_t word;
        word = value;
        return put(Game_ToGame(&word), 2);
    }
    // A u32 size and the whole block; the block is freed either way. A block
    // that could not be made fails the save without a report of its own.
    bool put_block(uint32_t handle) {
        if (!handle) {
            failed = true;
            return false;
        }
        const uint32_t size = MEM_GetBlockSize(handle);
        bool ok = put_u32(size);
        if (ok) {
            const uint32_t data = MEM_ClaimPointer(handle);
            ok = put(data, size);
            MEM_ReleasePointer(handle);
        }
        MEM_FreeMemory(handle);
        return ok;
    }
};

void write_members_back() {
    for (uint16_t m = 1; m <= PARTY_SLOTS; m++)
        if (Party_member_present(m)) Save_subfile(PartyMemberHandles[m - 1].character_data, kCharacterFileType, PartyList[m]);
}

void refresh_game_state() {
    if (MapInfo.is_3d) {
        Save_automap();
        std::memcpy(&GameState.view_3d_position, &camera_3d, sizeof camera_3d);
    }
    GameState.npc_time_step = GameClock.npc_grace_steps;
    GameState.light_mode = MapInfo.light_mode;
    GameState.song = MapInfo.song;
    GameState.time_step = Time_step_of_day;
    GameState.time_substep = uint16_t(Time_substep_accumulator);
}

// Every game-state library of CURRENT as a record. A library that exists but
// cannot be loaded fails the save: a saved game never lacks one silently.
void write_library_records(Writer& w) {
    for (uint16_t type = 0; type < FILE_TYPE_COUNT && !w.failed; type++) {
        if (!is_state_type(type)) continue;
        for (uint16_t n = 0; n <= XLD_MAX_LIBRARY && !w.failed; n++) {
            const uint16_t errors = ERROR_num_errors;
            const uint32_t handle = XLD_LoadLibraryFile(Get_file_type_record(type), n);
            if (!handle) {
                if (XLD_FailureKind == XLD_FAIL_MISSING) {
                    while (ERROR_num_errors > errors) ERROR_PopError();
                    continue;
                }
                Push_game_error(SAVELOAD_ERR_ACCESS, 1086, kSource);
                w.failed = true;
                break;
            }
            const uint32_t size = MEM_GetBlockSize(handle);
            if (w.put_u32(size) && w.put_u16(type) && w.put_u16(n)) {
                w.put(MEM_ClaimPointer(handle), size);
                MEM_ReleasePointer(handle);
            }
            MEM_KillMemory(handle);
        }
    }
}

}  // namespace

void Make_saved_game_name(uint16_t number) {
    std::snprintf(Saved_game_path, sizeof Saved_game_path, "SAVES\\SAVE.%03u", unsigned(number));
}

uint16_t Save_game(uint16_t number, uint32_t name) {
    write_members_back();
    refresh_game_state();
    Current_state_directory = STATE_DIRECTORY_CURRENT;
    Make_saved_game_name(number);
    Change_data_directory(0);
    const uint32_t temporary = Game_ToGame(Saved_game_temporary_path);
    const int file = DOS_Open(temporary, DOS_MODE_WRITE);
    if (file < 0) {
        Push_game_error(SAVELOAD_ERR_ACCESS, 1035, kSource);
        Saved_game_sync();
        return 0;
    }
    Writer w{int16_t(file)};
    const uint32_t length = name ? uint32_t(std::strlen(Game_ToHostAs<const char>(name))) : 0;
    w.put_u32(length);
    w.put(name, length);
    w.put_u32(SAVED_GAME_MAGIC);
    w.put_u32(GAME_VERSION);
    w.put(Game_ToGame(&GameState), GAME_STATE_SIZE);
    // The NPCs' figure graphics are memory handles of this run, which a
    // restore drops (Init_map_NPCs): the file holds 0 in their place, so the
    // same game saves to the same bytes in every run.
    static NpcSlot saved_npcs[NPC_SLOT_COUNT];
    std::memcpy(saved_npcs, NpcSlots, sizeof saved_npcs);
    for (NpcSlot& s : saved_npcs) s.figure.graphics = 0;
    w.put(Game_ToGame(saved_npcs), sizeof saved_npcs);
    w.put(Game_ToGame(SoundState.slots), SOUND_SLOTS_SIZE);
    if (!w.failed) w.put_block(Pack_modification_list(Permanent_modification_list, Permanent_modification_count));
    if (!w.failed) w.put_block(Pack_modification_list(Visit_modification_list, Visit_modification_count));
    if (!w.failed) w.put_block(Store_dialogue_log());
    if (!w.failed) write_library_records(w);
    w.put_u32(0);
    DOS_Close(int16_t(file));

    bool saved = !w.failed;
    if (saved) {
        // The finished file reaches the disk before it takes the old one's place.
        Saved_game_sync();
        if (Game_rename(temporary, Game_ToGame(Saved_game_path)) != 0) {
            Push_game_error(SAVELOAD_ERR_ACCESS, 1061, kSource);
            saved = false;
        }
    }
    if (saved) {
        remember_saved_game(number);
    } else {
        Game_unlink(temporary);
        if (w.disk_full) Show_narration_window(SystemTextTable[SYSTEM_TEXT_DISK_FULL]);
    }
    Saved_game_sync();
    return saved;
}

// ---- Loading ---------------------------------------------------------------

namespace {

// Where the parts of a checked file lie, as offsets into its bytes.
struct CheckedFile {
    uint32_t version;
    uint32_t fixed;                 // GameState, then the NPC and sound slots
    uint32_t blocks[3];             // the packed lists and the log
    uint32_t records;               // the first library record
    bool short_automap;             // a record to be replaced by INITIAL's
    bool wrong_magic;
};

struct Reader {
    const uint8_t* data;
    uint32_t size;
    uint32_t at = 0;

    bool take(uint32_t count) {
        if (count > size - at) return false;
        at += count;
        return true;
    }
    bool u32(uint32_t* value) {
        if (!take(4)) return false;
        std::memcpy(value, data + at - 4, 4);
        return true;
    }
    uint16_t u16_at(uint32_t offset) const { return uint16_t(data[offset] | data[offset + 1] << 8); }
};

// The error code that refuses the file (0 when it is sound) and, for a
// sound one, where its parts lie.
uint16_t check_file(const uint8_t* data, uint32_t size, uint16_t stop_flag, CheckedFile* out) {
    Reader r{data, size};
    uint32_t value = 0;
    if (!r.u32(&value) || !r.take(value) || !r.u32(&value)) return SAVELOAD_ERR_ACCESS;
    out->wrong_magic = value != SAVED_GAME_MAGIC;
    if (out->wrong_magic) return SAVELOAD_ERR_ILLEGAL_FILE;
    if (!r.u32(&out->version)) return SAVELOAD_ERR_ACCESS;
    if (out->version < OLDEST_SAVED_GAME_VERSION) return SAVELOAD_ERR_ILLEGAL_VERSION;
    out->fixed = r.at;
    if (!r.take(kFixedBlocks)) return SAVELOAD_ERR_ACCESS;
    static const uint32_t kEntrySizes[3] = {8, 8, 6};
    for (int b = 0; b < 3; b++) {
        if (!r.u32(&value)) return SAVELOAD_ERR_ACCESS;
        if (value == 0) return SAVELOAD_ERR_ILLEGAL_FILE;
        out->blocks[b] = r.at;
        if (!r.take(value)) return SAVELOAD_ERR_ACCESS;
        // The block's own count must fit inside the block.
        if (value < 2 || 2 + uint64_t(kEntrySizes[b]) * r.u16_at(out->blocks[b]) > value)
            return SAVELOAD_ERR_ILLEGAL_FILE;
    }
    out->records = r.at;
    out->short_automap = false;
    if (stop_flag) return 0;
    for (;;) {
        if (!r.u32(&value)) return SAVELOAD_ERR_ACCESS;
        if (value == 0) return 0;
        const uint32_t start = r.at;
        if (!r.take(4) || !r.take(value)) return SAVELOAD_ERR_ACCESS;
        const uint16_t type = r.u16_at(start), library = r.u16_at(start + 2);
        const uint8_t* xld = data + start + 4;
        if (value < kXldHeader) return SAVELOAD_ERR_ILLEGAL_FILE;
        const uint32_t count = uint32_t(xld[6] | xld[7] << 8);
        if (count > XLD_MAX_SUBFILES || kXldHeader + 4 * count > value) return SAVELOAD_ERR_ILLEGAL_FILE;
        if (type == kAutomapFileType && library == 1 && value <= SHORT_AUTOMAP_SIZE) out->short_automap = true;
    }
}

// A character number names sub-file n of a PRTCHAR library that INITIAL
// holds (the table of the start-up pass): a saved library of another number
// is dropped by the load, so only these can hold a member.
bool character_exists(uint16_t character) {
    if (character == 0 || character > XLD_MAX_SUBFILE_NUMBER) return false;
    const uint16_t library = uint16_t(character / 100);
    const uint16_t index = library ? uint16_t(character % 100) : uint16_t(character - 1);
    for (int i = 0; i < Initial_library_count; i++) {
        const InitialLibraryHeader& e = Initial_library_headers[i];
        if (e.file_type == kCharacterFileType && e.library == library)
            return index < e.subfile_count && e.lengths[index] > 0;
    }
    return false;
}

bool map_exists(uint16_t map) {
    return map != 0 && map <= XLD_MAX_SUBFILE_NUMBER && Get_subfile_length(FT_MAP_DATA, map) > 0;
}

// The fields of a well-framed file that name something of its world: the
// map (which must be there and hold the party's square and the restored NPC
// slots), the transports' maps, the party's characters, the clock's step and
// the formation. The line of the first that points outside it, or 0.
uint16_t check_world(const uint8_t* fixed, uint32_t version) {
    static GameStateBlock state;
    static NpcSlot slots[NPC_SLOT_COUNT];
    std::memcpy(&state, fixed, GAME_STATE_SIZE);
    std::memcpy(slots, fixed + GAME_STATE_SIZE, sizeof slots);
    for (uint16_t m = 1; m <= PARTY_SLOTS; m++)
        if (state.party_list[m] && !character_exists(state.party_list[m])) return 1106;
    for (uint8_t position : state.formation_positions)
        if (position >= FORMATION_POSITIONS) return 1107;
    if (version > OLDEST_SAVED_GAME_VERSION && state.time_step >= NPC_ROUTE_STEPS) return 1107;
    for (const TransportRecord& t : state.transports)
        if (t.kind && !map_exists(t.map)) return 1105;
    const uint32_t map = state.map && state.map <= XLD_MAX_SUBFILE_NUMBER ? Load_subfile(FT_MAP_DATA, state.map) : 0;
    if (!map) return 1101;
    const uint32_t size = MEM_GetBlockSize(map);
    const auto* data = static_cast<const uint8_t*>(Game_ToHostChecked(MEM_ClaimPointer(map), size));
    uint16_t line = 0;
    MapSections sections;
    if (!data || !Walk_map_sections(data, size, &sections)) line = 1102;
    else if (state.x < 1 || state.x > sections.width || state.y < 1 || state.y > sections.height) line = 1103;
    else if (!Saved_NPC_slots_fit(data, size, slots)) line = 1104;
    MEM_ReleasePointer(map);
    MEM_FreeMemory(map);
    return line;
}

// Library 1 of the automap from INITIAL, or 0.
uint32_t load_initial_automap() {
    Current_state_directory = STATE_DIRECTORY_INITIAL;
    const uint32_t handle = XLD_LoadLibraryFile(Get_file_type_record(kAutomapFileType), 1);
    Current_state_directory = STATE_DIRECTORY_CURRENT;
    return handle;
}

// Reads the whole file into a new block; 0 after an error entry.
uint32_t read_file(uint32_t path, uint32_t* size) {
    const int32_t length = DOS_GetFileLength(path);
    const int file = length < 0 ? -1 : DOS_Open(path, DOS_MODE_READ);
    if (file < 0) {
        Push_game_error(SAVELOAD_ERR_ACCESS, 1039, kSource);
        return 0;
    }
    if (length == 0) {
        DOS_Close(int16_t(file));
        Push_game_error(SAVELOAD_ERR_ACCESS, 1043, kSource);
        return 0;
    }
    const uint32_t handle = MEM_AllocDefault(uint32_t(length));
    if (!handle) {
        DOS_Close(int16_t(file));
        Push_game_error(SAVELOAD_ERR_OUT_OF_MEMORY, 1041, kSource);
        return 0;
    }
    const uint32_t data = MEM_ClaimPointer(handle);
    const bool read = DOS_Read(int16_t(file), data, uint32_t(length)) == length;
    MEM_ReleasePointer(handle);
    DOS_Close(int16_t(file));
    *size = uint32_t(length);
    if (!read) {
        MEM_FreeMemory(handle);
        Push_game_error(SAVELOAD_ERR_ACCESS, 1043, kSource);
        return 0;
    }
    return handle;
}

// Writes every library record into CURRENT; false after an error entry.
bool apply_library_records(uint32_t file_data, uint32_t at, uint32_t initial_automap) {
    for (;;) {
        const uint32_t size = Game_ReadU32(Game_ToHost(file_data + at));
        if (size == 0) return true;
        const uint16_t type = Game_ReadU16(Game_ToHost(file_data + at + 4));
        const uint16_t library = Game_ReadU16(Game_ToHost(file_data + at + 6));
        const uint32_t bytes = file_data + at + 8;
        at += 8 + size;
        uint32_t handle = 0;
        if (type == kAutomapFileType && library == 1 && size <= SHORT_AUTOMAP_SIZE) {
            handle = initial_automap;
        } else {
            handle = MEM_AllocDefault(size);
            if (!handle) {
                Push_game_error(SAVELOAD_ERR_OUT_OF_MEMORY, 1079, kSource);
                return false;
            }
            std::memcpy(Game_ToHost(MEM_ClaimPointer(handle)), Game_ToHost(bytes), size);
            MEM_ReleasePointer(handle);
        }
        bool written = true;
        if (Check_saved_library(type, library, handle) == 0)
            written = XLD_SaveFile(handle, Get_file_type_record(type), library) != 0;
        if (handle != initial_automap) MEM_KillMemory(handle);
        if (!written) {
            Push_game_error(SAVELOAD_ERR_ACCESS, 1084, kSource);
            return false;
        }
    }
}

}  // namespace

namespace {

// A saved game read whole and checked: its claimed bytes and where its parts
// lie, and the INITIAL automap that stands in for a short saved one.
struct CheckedGame {
    uint32_t file = 0;
    uint32_t data = 0;
    CheckedFile parts{};
    uint32_t initial_automap = 0;

    void release() {
        if (initial_automap) MEM_KillMemory(initial_automap);
        if (file) {
            MEM_ReleasePointer(file);
            MEM_FreeMemory(file);
        }
        *this = CheckedGame{};
    }
};

// Reads saved game `number` and checks all of it, its world included; true
// with the file held, or false after an error entry with nothing held.
// *wrong_magic tells a file that is no saved game at all.
bool read_and_check(uint16_t number, uint16_t stop_flag, CheckedGame* game, bool* wrong_magic) {
    *wrong_magic = false;
    Current_state_directory = STATE_DIRECTORY_CURRENT;
    Make_saved_game_name(number);
    Change_data_directory(0);
    const uint32_t path = Game_ToGame(Saved_game_path);
    if (!DOS_exists(path)) {
        Push_game_error(SAVELOAD_ERR_ACCESS, 1037, kSource);
        return false;
    }
    uint32_t size = 0;
    game->file = read_file(path, &size);
    if (!game->file) return false;
    game->data = MEM_ClaimPointer(game->file);
    const auto* bytes = Game_ToHostAs<const uint8_t>(game->data);
    uint16_t failure = check_file(bytes, size, stop_flag, &game->parts);
    uint16_t line = failure == SAVELOAD_ERR_ILLEGAL_FILE ? 1046 : failure == SAVELOAD_ERR_ILLEGAL_VERSION ? 1049 : 1044;
    *wrong_magic = game->parts.wrong_magic;
    if (!failure && (line = check_world(bytes + game->parts.fixed, game->parts.version)) != 0)
        failure = SAVELOAD_ERR_ILLEGAL_FILE;
    if (!failure && game->parts.short_automap) {
        game->initial_automap = load_initial_automap();
        if (!game->initial_automap) failure = SAVELOAD_ERR_ACCESS, line = 1044;
    }
    if (!failure) return true;
    game->release();
    Push_game_error(failure, line, kSource);
    return false;
}

}  // namespace

uint16_t Check_saved_game(uint16_t number) {
    CheckedGame game;
    bool wrong_magic = false;
    if (!read_and_check(number, 0, &game, &wrong_magic)) return 0;
    game.release();
    return 1;
}

uint16_t Load_saved_game(uint16_t number, uint16_t stop_flag) {
    CheckedGame game;
    bool wrong_magic = false;
    if (!read_and_check(number, stop_flag, &game, &wrong_magic)) {
        // A wrong magic leaves the flag as it was.
        if (!wrong_magic) restoring_saved_game = 0;
        return 0;
    }

    // The file is sound: only now does anything change.
    const uint32_t data = game.data;
    const CheckedFile& parts = game.parts;
    Saved_game_version = uint16_t(parts.version);
    std::memcpy(&GameState, Game_ToHost(data + parts.fixed), GAME_STATE_SIZE);
    std::memcpy(NpcSlots, Game_ToHost(data + parts.fixed + GAME_STATE_SIZE), sizeof NpcSlots);
    Restore_sound_slots(data + parts.fixed + GAME_STATE_SIZE + sizeof NpcSlots);
    // Each list replaces the one before it once it exists (its block's size
    // is the u32 in front of it).
    bool loaded = true;
    for (int b = 0; b < 2; b++) {
        const uint32_t block_size = Game_ReadU32(Game_ToHost(data + parts.blocks[b] - 4));
        loaded &= Replace_modification_list(b ? TEMPORARY_MODIFICATIONS : PERMANENT_MODIFICATIONS,
                                            data + parts.blocks[b], block_size) != 0;
    }
    // The log replaces the one before it only once it exists.
    const uint32_t old_log = Dialogue_log;
    Install_dialogue_log(data + parts.blocks[2]);
    loaded &= Dialogue_log != 0 && Dialogue_log != old_log;
    loaded = loaded && (stop_flag || apply_library_records(data, parts.records, game.initial_automap));
    game.release();
    if (!loaded) {
        restoring_saved_game = 0;
        return 0;
    }
    remember_saved_game(number);
    restoring_saved_game = 1;
    return 1;
}
