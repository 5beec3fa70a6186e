// Create transport and Remove party member events; see party_events.h.
#include "src/events/party_events.h"

#include "src/data_loaders.h"
#include "src/event_chains.h"
#include "src/game_errors.h"
#include "src/game_state.h"
#include "src/loot.h"
#include "src/party.h"
#include "src/party_logic.h"
#include "src/party_members.h"
#include "src/prtlogic_record.h"
#include "src/xftypes.h"
#include "zk/mem.h"

namespace {

const char kSource[] = "src\\events";

}  // namespace

void Create_transport_event() {
    const EventContext* ctx = Top_event_context();
    if (!ctx) return;
    const EventBlock& b = ctx->block;
    uint8_t x = b.byte1, y = b.byte2;
    // Only both coordinates at 0 stand for the party's square; x 0 with y 5 is taken as written.
    if (x == 0 && y == 0) {
        x = uint8_t(GameState.x);
        y = uint8_t(GameState.y);
    }
    const uint16_t map = b.word6 ? b.word6 : GameState.map;
    for (TransportRecord& t : GameState.transports) {
        // Kind 0 marks a free entry, so a block whose byte 3 is 0 leaves the entry free for the
        // next transport.
        if (t.kind != 0) continue;
        t.kind = b.byte3;
        t.x = x;
        t.y = y;
        t.map = map;
        return;
    }
}

void Remove_party_member_event() {
    const EventContext* ctx = Top_event_context();
    if (!ctx) return;
    const EventBlock b = ctx->block;
    const uint16_t member = Find_party_member(b.byte1);
    if (member == NO_MEMBER) return;
    {
        // The flag is changed while the party slot still belongs to the character, and the inner
        // block ends the record's lifetime before Remove_party_member runs.
        ClaimedCharacter record(Member_character_data(member));
        if (record) {
            if (b.byte2 <= 1 && b.word6 != NO_NPC_OFF_FLAG) record->npc_off_flag = b.word6;
            else if (b.byte2 == 2 || b.byte2 == 3) record->npc_off_flag = NO_NPC_OFF_FLAG;
        }
    }
    Remove_party_member(member);
    if (b.byte2 != 0 && b.byte2 != 2) return;
    // The slot no longer leads to the character after the removal, so the record is loaded by
    // character number.
    const uint32_t character = Load_subfile(FT_PARTY_CHAR_DATA, b.byte1);
    if (!character) {
        Push_game_error(GAME_ERR_FILE_ACCESS, 2063, kSource);
        return;
    }
    Collect_leaving_member_goods(character);
    // The record is saved only after its goods were collected, so the stored character matches
    // what was handed over, and its memory is freed last.
    Save_subfile(character, FT_PARTY_CHAR_DATA, b.byte1);
    MEM_KillMemory(character);
}
