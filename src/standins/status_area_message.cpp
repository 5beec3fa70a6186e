// STAND-IN; see shell_standin_i41.h.
#include "src/shell_standin_i41.h"

#include <cstring>

#include "platform/gamemem.h"

StandinShellCalls Standin_shell_calls;

void Show_message(uint32_t text) {
    Standin_shell_calls.messages++;
    const char* s = text ? static_cast<const char*>(Game_ToHostChecked(text, 1)) : nullptr;
    std::strncpy(Standin_shell_calls.last_message, s ? s : "", sizeof Standin_shell_calls.last_message - 1);
}

void Start_combat(uint16_t monster_group, uint16_t background, uint16_t third) {
    Standin_shell_calls.combats++;
    Standin_shell_calls.combat_arguments[0] = monster_group;
    Standin_shell_calls.combat_arguments[1] = background;
    Standin_shell_calls.combat_arguments[2] = third;
}
