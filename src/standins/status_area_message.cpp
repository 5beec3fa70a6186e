// STAND-IN; see status_area_message.h.
#include "src/standins/status_area_message.h"

#include <cstring>

#include "platform/gamemem.h"

// Counts the messages and keeps a shortened copy of the latest.
StandinShellCalls Standin_shell_calls;

void Show_message(uint32_t text) {
    Standin_shell_calls.messages++;
    const char* s = text ? static_cast<const char*>(Game_ToHostChecked(text, 1)) : nullptr;
    // At most 299 bytes are written, so the zero from static storage still ends the text.
    std::strncpy(Standin_shell_calls.last_message, s ? s : "", sizeof Standin_shell_calls.last_message - 1);
}
