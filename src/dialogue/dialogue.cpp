// The conversation module; see dialogue.h.
#include "src/dialogue/dialogue.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/actions.h"
#include "src/bit_arrays.h"
#include "src/data_loaders.h"
#include "src/dialogue/dialogue_log.h"
#include "src/dialogue/dialogue_menu.h"
#include "src/dialogue_state.h"
#include "src/game.h"
#include "src/game_screens.h"
#include "src/gametext.h"
#include "src/game_state.h"
#include "src/map/2d_view.h"
#include "src/map/map.h"
#include "src/memory_setup.h"
#include "src/party.h"
#include "src/party_logic.h"
#include "src/prtlogic.h"
#include "src/prtlogic_record.h"
#include "src/ui/pointers.h"
#include "src/ui/text_display.h"
#include "src/ui/ui_services.h"
#include "src/xftypes.h"
#include "zk/error.h"
#include "zk/mem.h"
#include "zk/text.h"

ModuleRecord Dialogue_module{};

namespace {

constexpr char kModuleName[] = "Dialogue";
constexpr uint16_t kMessageSize = 200;
constexpr uint16_t kNoMember = 0xFFFF;

const char* const kMessages[] = {
    "Illegal error code.",
    "Illegal default multiple-choice entry index.",
    "Illegal FAQ multiple-choice entry index.",
    "File loading error.",
    "Illegal character type.",
};

// The handles the conversation holds a load of: bit k for handle slot k
// (character, portrait, set 0, set 1, texts 0, texts 1). Only those are
// given back at the end. The slots are fields of the packed state record,
// read and written by value.
uint8_t g_taken = 0;

uint32_t slot(int k) {
    switch (k) {
    case 0: return Dialogue.partner_character;
    case 1: return Dialogue.partner_portrait;
    case 2: return Dialogue.partner_event_sets[0];
    case 3: return Dialogue.partner_event_sets[1];
    case 4: return Dialogue.partner_event_texts[0];
    default: return Dialogue.partner_event_texts[1];
    }
}
void set_slot(int k, uint32_t handle) {
    switch (k) {
    case 0: Dialogue.partner_character = handle; break;
    case 1: Dialogue.partner_portrait = handle; break;
    case 2: Dialogue.partner_event_sets[0] = handle; break;
    case 3: Dialogue.partner_event_sets[1] = handle; break;
    case 4: Dialogue.partner_event_texts[0] = handle; break;
    default: Dialogue.partner_event_texts[1] = handle; break;
    }
}
constexpr int kHandleCount = 6;
constexpr int kSetSlot = 2, kTextsSlot = 4;

// Slot k := handle, which the conversation holds a load of (0: nothing).
void keep(int k, uint32_t handle) {
    set_slot(k, handle);
    if (handle) g_taken = uint8_t(g_taken | (1u << k));
    else g_taken = uint8_t(g_taken & ~(1u << k));
}

// Gives back the load held in slot k; the slot becomes 0.
void give_back(int k) {
    const uint32_t h = slot(k);
    if (h && (g_taken & (1u << k))) {
        // The character data of a partner outside the party are dropped at
        // once, so that a later conversation reads them from the file again;
        // a party member's data stay with the party.
        if (k == 0 && !Dialogue.partner_in_party) MEM_KillMemory(h);
        else MEM_FreeMemory(h);
    }
    keep(k, 0);
}

// One more load of a handle that someone else holds: the loader shares a
// loaded sub-file by its number and file type, which the handle records.
// 0 when it cannot be had as the same handle.
uint32_t take_load(uint32_t handle) {
    const auto* h = static_cast<const MemoryHandle*>(Game_ToHostChecked(handle, sizeof(MemoryHandle)));
    if (!h) return 0;
    const uint32_t again = MEM_FindLoadedHandle(h->user_value, h->file_type);
    if (again == handle) return handle;
    if (again) MEM_FreeMemory(again);
    return 0;
}

// Borrows a party member's handle: with a load of its own when one can be
// had, else as it is (and then it is not given back).
void borrow(int k, uint32_t handle) {
    const uint32_t taken = handle ? take_load(handle) : 0;
    keep(k, taken);
    if (!taken) set_slot(k, handle);
}

void error_exit(uint16_t code) {
    Report_dialogue_error(code);
    Request_game_exit();
}

uint16_t partner_file_type(uint16_t type) {
    switch (type) {
    case PARTNER_PARTY_CHARACTER: return FT_PARTY_CHAR_DATA;
    case PARTNER_NPC: return FT_NPC_CHAR_DATA;
    case PARTNER_MONSTER: return FT_MONSTER_CHAR_DATA;
    default: return 0;
    }
}

// Loads event set n and its texts into slots k; 0 after error 3.
uint16_t load_set(int k, uint16_t n) {
    if (n == 0) {
        keep(kSetSlot + k, 0);
        keep(kTextsSlot + k, 0);
        return 1;
    }
    keep(kSetSlot + k, Load_subfile(FT_EVENT_SET, n));
    if (!slot(kSetSlot + k)) return 0;
    keep(kTextsSlot + k, Load_subfile(FT_EVENT_TEXTS, n));
    return slot(kTextsSlot + k) ? 1 : 0;
}

// A text reference that names a freed text block would be shown or built
// from later: the references to it are dropped.
void forget_texts(uint32_t block) {
    if (!block) return;
    if (Dialogue.next_text.block == block) Dialogue.next_text.block = 0;
    if (Dialogue.topic_text.block == block) Dialogue.topic_text.block = 0;
    if (Dialogue.label_text_block == block) Dialogue.label_text_block = 0;
}

void end_conversation() {
    Remove_module_screen();
    Pop_module();
}

}  // namespace

// ---- Errors ------------------------------------------------------------------------------------

void Report_dialogue_error(uint16_t code) {
    static uint16_t data;
    data = code;
    ERROR_PushErrorDOS(Format_dialogue_error, Game_ToGame(kModuleName), sizeof data, Game_ToGame(&data));
}

void Format_dialogue_error(uint32_t out, uint32_t data, uint32_t space) {
    if (space == 0) return;
    char* dest = static_cast<char*>(Game_ToHostChecked(out, space));
    if (!dest) return;
    uint16_t code = 0;
    if (const void* d = Game_ToHostChecked(data, sizeof code)) std::memcpy(&code, d, sizeof code);
    if (code > DIALOGUE_ERR_CHARACTER_TYPE) code = DIALOGUE_ERR_ILLEGAL_CODE;
    std::snprintf(dest, space < kMessageSize ? space : kMessageSize, "%s", kMessages[code]);
}

// ---- Start ---------------------------------------------------------------------------------------

void Start_dialogue(uint16_t kind, uint16_t type, uint16_t number, uint16_t slot) {
    if (!Dialogue_module.step) {
        Dialogue_module.flags = MODULE_MODAL;
        Dialogue_module.kind = DIALOGUE_MODULE_KIND;
        Dialogue_module.step = Game_RoutineId(&Dialogue_step);
        Dialogue_module.init = Game_RoutineId(&Init_dialogue);
        Dialogue_module.exit = Game_RoutineId(&Exit_dialogue);
        Dialogue_module.build_screen = Game_RoutineId(&Build_dialogue_screen);
        Dialogue_module.remove_screen = Game_RoutineId(&Remove_dialogue_screen);
    }
    if (Movement_module_flag) {
        Pop_module();
        Movement_module_flag = 0;
    }
    Dialogue.kind = kind;
    Dialogue.partner_type = type;
    Dialogue.partner_number = number;
    Dialogue.partner_npc_slot = slot;
    Remove_module_screen();
    Push_module(Game_ToGame(&Dialogue_module));
    Build_module_screen();
}

// ---- Init and Exit -------------------------------------------------------------------------------

void Init_dialogue(uint32_t) {
    Dialogue.partner_member = kNoMember;
    Dialogue.drawn_active_member = PartyList[0];
    Dialogue.partner_in_party = 0;
    Dialogue.end_requested = 0;
    Dialogue.next_text = DialogueTextRef{};
    Dialogue.topic_text = DialogueTextRef{};
    Dialogue.label_text_block = 0;
    Dialogue.label_text_number = 0;
    if (Dialogue.partner_type == PARTNER_PARTY_CHARACTER) {
        Dialogue.partner_member = Find_party_member(Dialogue.partner_number);
        if (Dialogue.partner_member != kNoMember) Dialogue.partner_in_party = 1;
    }

    Dialogue.word_flags = MEM_AllocDefault(DIALOGUE_WORD_FLAG_BLOCK);
    Dialogue_word_flag_block = MEM_ClaimPointer(Dialogue.word_flags);
    for (uint16_t type : {5, 6, 8}) Clear_bit_array(type);

    if (!Load_dialogue_partner()) {
        Pop_module();
        return;
    }

    const uint16_t h = uint16_t(Status_area_top - 39);
    Dialogue.text_area = PrintArea{59, 29, 242, h};
    TEXT_PushPA(Game_ToGame(&Dialogue.text_area));
    TEXT_PushStyle(Game_ToGame(&TEXT_DefaultStyle));
    Push_mouse_pointer(Mouse_pointer_address(0));
    Dialogue.active = 1;
    Build_module_screen();

    Init_game_file_types();
    Dialogue.text_area_buffer = MEM_Allocate(uint32_t(242) * h, 0, Game_ToGame(&Background_buffer_type));
    // The claim is held until Exit: a block that moved would leave the
    // background's pixel map pointing at whatever lies there then.
    const uint32_t pixels = MEM_ClaimPointer(Dialogue.text_area_buffer);
    const uint32_t background = Game_ToGame(&Dialogue.text_area_background);
    if (pixels) {
        OPM_New(242, h, 1, background, pixels);
        OPM_CopyOPMOPM(Game_ToGame(&Screen_OPM), background, 59, 29, 242, h, 0, 0);
    }

    ActionRecord greeting{};
    greeting.actor_kind = ACTOR_MEMBER;
    greeting.actor_member = PartyList[0];
    greeting.action_type = DIALOGUE_ACTION_GREETING;
    if (Perform_dialogue_action(Game_ToGame(&greeting))) {
        Add_dialogue_log_entry(DIALOGUE_ACTION_GREETING, 0);
        if (Dialogue.end_requested) end_conversation();
        return;
    }
    TEXT_SetDefaultInk(2);
    Clear_dialogue_text_area();
    const uint16_t text = Dialogue.partner_in_party ? SYSTEXT_NO_GREETING_MEMBER : SYSTEXT_NO_GREETING;
    if (SystemTextTable[text])
        TEXT_DisplayProcessedText(Game_ToGame(&Screen_OPM), SystemTextTable[text],
                                  TEXT_DISPLAY_WAIT | TEXT_DISPLAY_PAUSE);
}

void Exit_dialogue(uint32_t) {
    Dialogue.end_requested = 0;
    if (Dialogue.active) {
        Pop_mouse_pointer();
        TEXT_PopStyle();
        TEXT_PopPA();
        if (Dialogue.text_area_buffer) {
            OPM_Del(Game_ToGame(&Dialogue.text_area_background));
            MEM_ReleasePointer(Dialogue.text_area_buffer);
        }
        MEM_FreeMemory(Dialogue.text_area_buffer);
        Dialogue.text_area_buffer = 0;
    }
    Dialogue.active = 0;
    MEM_ReleasePointer(Dialogue.word_flags);
    MEM_FreeMemory(Dialogue.word_flags);
    Dialogue.word_flags = 0;
    Dialogue_word_flag_block = 0;
    Free_dialogue_partner();
    if (Get_module_kind(0) == 1) {
        Refresh_2D_map_display();
        Refresh_display();
    }
}

// ---- The partner's data --------------------------------------------------------------------------

uint16_t Load_dialogue_partner() {
    g_taken = 0;
    for (int k = 0; k < kHandleCount; k++) set_slot(k, 0);
    if (Dialogue.partner_in_party) {
        const PartyMemberHandleSet& m = PartyMemberHandles[Dialogue.partner_member - 1];
        borrow(0, m.character_data);
        borrow(1, m.small_portrait);
        for (int k = 0; k < 2; k++) {
            borrow(kSetSlot + k, m.event_sets[k]);
            borrow(kTextsSlot + k, m.event_texts[k]);
        }
    } else {
        const uint16_t file_type = partner_file_type(Dialogue.partner_type);
        if (!file_type) {
            error_exit(DIALOGUE_ERR_CHARACTER_TYPE);
            return 0;
        }
        keep(0, Load_subfile(file_type, Dialogue.partner_number));
        // A record cut short cannot be read: as good as not loaded.
        const ClaimedCharacter character(Dialogue.partner_character);
        if (!character) {
            error_exit(DIALOGUE_ERR_FILE_LOADING);
            return 0;
        }
        keep(1, Load_subfile(FT_SMALL_PORTRAIT, character->small_portrait));
        bool ok = Dialogue.partner_portrait != 0;
        for (uint16_t k = 0; ok && k < 2; k++) ok = load_set(k, character->event_sets[k]);
        if (!ok) {
            error_exit(DIALOGUE_ERR_FILE_LOADING);
            return 0;
        }
    }
    for (uint16_t k = 0; k < 2; k++)
        Dialogue.partner_set_numbers[k] = Get_character_event_set(Dialogue.partner_character, k);
    return 1;
}

void Free_dialogue_partner() {
    // Exactly what was taken goes back, whether or not the partner joined or
    // left the party meanwhile.
    for (int k = kHandleCount - 1; k >= 0; k--) give_back(k);
    g_taken = 0;
}

// ---- The step ------------------------------------------------------------------------------------

void Dialogue_step(uint32_t) {
    Redraw_dialogue_screen_for_active_member();
    Dialogue_exchange();
    Update_partner_event_sets();
}

void Update_partner_event_sets() {
    if (!Dialogue.active) return;
    if (Dialogue.end_requested) {
        end_conversation();
        return;
    }
    // A member partner's party handles follow the reload: the party keeps
    // the new set instead of the one given back here.
    const uint16_t member =
        Dialogue.partner_type == PARTNER_PARTY_CHARACTER ? Find_party_member(Dialogue.partner_number) : kNoMember;
    for (uint16_t k = 0; k < 2; k++) {
        const uint16_t n = Get_character_event_set(Dialogue.partner_character, k);
        if (n == Dialogue.partner_set_numbers[k]) continue;
        const uint32_t old_set = slot(kSetSlot + k), old_texts = slot(kTextsSlot + k);
        forget_texts(old_texts);
        give_back(kSetSlot + k);
        give_back(kTextsSlot + k);
        const uint16_t ok = load_set(k, n);
        if (member >= 1 && member <= 6) {
            PartyMemberHandleSet& m = PartyMemberHandles[member - 1];
            if (m.event_sets[k] == old_set) {
                MEM_FreeMemory(m.event_sets[k]);
                m.event_sets[k] = take_load(Dialogue.partner_event_sets[k]);
            }
            if (m.event_texts[k] == old_texts) {
                MEM_FreeMemory(m.event_texts[k]);
                m.event_texts[k] = take_load(Dialogue.partner_event_texts[k]);
            }
        }
        if (!ok) {
            error_exit(DIALOGUE_ERR_FILE_LOADING);
            return;
        }
        Dialogue.partner_set_numbers[k] = n;
    }
}
