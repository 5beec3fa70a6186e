// STAND-IN; see magic_names.h.
#include "src/standins/magic_names.h"

#include "platform/gamemem.h"

// Answers every name request with the same shared buffer, after noting the request and ending the
// buffer with a zero byte in case it was filled completely.
char Standin_spell_name[32] = "";
StandinSpellNameRequests Standin_spell_name_requests = {};

uint32_t Get_spell_name(uint16_t spell_class, uint16_t spell) {
    Standin_spell_name_requests = {Standin_spell_name_requests.count + 1, spell_class, spell};
    Standin_spell_name[sizeof Standin_spell_name - 1] = 0;
    return Game_ToGame(Standin_spell_name);
}
