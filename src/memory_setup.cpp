// The game's memory types and the memory manager's hooks of the game run.
#include "memory_setup.h"

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/main_program.h"
#include "src/ui/pointers.h"
#include "src/ui/ui_services.h"
#include "zk/opm.h"

// Sets up two memory types for OPM data and connects the memory manager to the game's fatal error
// and busy pointer routines. The records start with no name, and the relocatable one has no mover
// until Init_game_file_types fills them in, so that call comes before such blocks are used.
FileType OPM_file_type = {0, 0xFF, 0, MEM_FILETYPE_KILL_AT_FREE, 0};
FileType Relocatable_OPM_type = {0, 0xFF, 0, MEM_FILETYPE_KILL_AT_FREE, 0};

namespace {

const char kOpmName[] = "OPM";
const char kRelocatableName[] = "Relocatable OPM";

}  // namespace

void Init_game_file_types() {
    OPM_file_type.name = Game_ToGame(kOpmName);
    TEXT_InitBackgroundBufferType();
    Relocatable_OPM_type.mover = Game_RoutineId(&Move_relocatable_OPM);
    Relocatable_OPM_type.name = Game_ToGame(kRelocatableName);
}

// The bytes are moved first, then the OPM named by the block's user value is pointed at the new
// address. Without that step it would keep drawing from the old place. If either address fails its
// check, the block has still been moved.
void Move_relocatable_OPM(uint32_t handle, uint32_t old_address, uint32_t new_address, uint32_t size) {
    MEM_DefaultMover(handle, old_address, new_address, size);
    const auto* h = static_cast<const MemoryHandle*>(Game_ToHostChecked(handle, sizeof(MemoryHandle)));
    if (!h) return;
    if (auto* map = static_cast<OPM*>(Game_ToHostChecked(h->user_value, sizeof(OPM)))) map->data = new_address;
}

void Install_memory_hooks() {
    MEM_ErrorHook = Game_RoutineId(&Fatal_memory_error);
    MEM_BeginBusyHook = Game_RoutineId(&Show_busy_pointer);
    MEM_EndBusyHook = Game_RoutineId(&Hide_busy_pointer);
}

void Show_busy_pointer() { Push_mouse_pointer(Mouse_pointer_address(POINTER_MEMORY)); }

void Hide_busy_pointer() { Pop_mouse_pointer(); }
