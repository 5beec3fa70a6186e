// The ten step routines of the action search programs: each looks in one
// place for an Action chain that answers the current action and runs it at
// once as a nested chain. See actions.h.
#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/actions.h"
#include "src/dialogue_state.h"
#include "src/event_chains.h"
#include "src/event_triggers.h"
#include "src/game_state.h"
#include "src/itmlogic.h"
#include "src/map/map.h"
#include "src/map/npc_slots.h"
#include "src/party.h"
#include "src/party_logic.h"
#include "src/prtlogic.h"
#include "src/magic.h"
#include "zk/mem.h"

namespace {

constexpr uint16_t DIALOGUE_KIND_NO_CHECK = 2;
constexpr uint16_t PARTY_CHARACTER = 0;

ActionRecord& action() {
    return *Current_action();
}

// The bit a character-set search asks: none for an action without an actor.
uint16_t asked(uint16_t bit) {
    return action().actor_kind == ACTOR_NONE ? ACTION_NO_BIT : bit;
}

bool member_can_act(uint16_t member) {
    return member >= 1 && member <= PARTY_SLOTS && Party_member_present(member) &&
           Character_can_act(Member_character_data(member));
}

// Pushes a context for chain `chain` of the set and runs it with these set
// fields; nothing runs without a free context.
void run_set_chain(uint32_t set, uint32_t texts, uint16_t chain, uint32_t check, uint16_t character_type,
                   uint16_t character_index, uint16_t set_index, uint16_t event_set) {
    EventContext* c = Push_event_context();
    if (!c) return;
    if (!Init_set_context(set, chain, c, check)) {
        c->current_block = EVENT_NONE;  // pops it unrun
    } else {
        c->text_handle = texts;
        c->set = {character_type, character_index, set_index, event_set, 0};
    }
    Run_event_chain();
}

void global_set(uint16_t g, uint32_t set, uint32_t texts) {
    const uint16_t chain = Find_action_chain(set, ACTION_NO_BIT);
    if (chain != EVENT_NONE) run_set_chain(set, texts, chain, 0, 0xFFFF, 0, 0, g);
}

// The member's two sets in turn, the first that answers runs.
void Search_member_sets(uint16_t member, uint16_t bit) {
    bit = asked(bit);
    const PartyMemberHandleSet& h = PartyMemberHandles[member - 1];
    for (uint16_t i = 0; i < 2; i++) {
        const uint16_t chain = Find_action_chain(h.event_sets[i], bit);
        if (chain == EVENT_NONE) continue;
        run_set_chain(h.event_sets[i], h.event_texts[i], chain, Game_RoutineId(&Check_character_context),
                      PARTY_CHARACTER, PartyList[member], i, Get_character_event_set(h.character_data, i));
        return;
    }
}

void step_global_1(uint16_t) {
    if (action().flags & ACTION_FLAG_CHAIN_STARTED) return;
    global_set(1, Default_event_set, Default_event_texts);
}

void step_global_2(uint16_t) {
    global_set(2, Item_event_set_handle, Item_event_texts_handle);
}

void step_global_3(uint16_t) {
    global_set(3, Magic_event_set_handle, Magic_event_texts_handle);
}

void step_partner(uint16_t) {
    if (Dialogue.kind != DIALOGUE_KIND_NO_CHECK && !Character_can_act(Dialogue.partner_character)) return;
    for (uint16_t i = 0; i < 2; i++) {
        const uint32_t set = Dialogue.partner_event_sets[i];
        const uint16_t chain = Find_action_chain(set, asked(ACTION_BIT_ACTOR));
        if (chain == EVENT_NONE) continue;
        Partner_matched = 1;
        run_set_chain(set, Dialogue.partner_event_texts[i], chain, Game_RoutineId(&Check_partner_context),
                      Dialogue.partner_type, Dialogue.partner_number, i,
                      Get_character_event_set(Dialogue.partner_character, i));
        return;
    }
}

void step_acting_member(uint16_t) {
    if (action().actor_kind == ACTOR_MEMBER && member_can_act(action().actor_member))
        Search_member_sets(action().actor_member, ACTION_BIT_ACTOR);
}

void step_member(uint16_t n) {
    if (n < 1 || n > PARTY_SLOTS || !Party_member_present(n)) return;
    if (action().actor_kind == ACTOR_MEMBER && action().actor_member == n) return;
    if (Dialogue.active && Dialogue.partner_type == PARTY_CHARACTER && Dialogue.partner_number == PartyList[n]) return;
    if (member_can_act(n)) Search_member_sets(n, ACTION_BIT_OWN_SIDE);
}

// Monsters' event sets are never searched: the combat steps only ever reach
// party members.
void step_combat_actor(uint16_t) {
    if (action().actor_kind == ACTOR_MEMBER && member_can_act(action().actor_member))
        Search_member_sets(action().actor_member, ACTION_BIT_ACTOR);
}

void step_own_side(uint16_t n) {
    if (action().actor_kind == ACTOR_MEMBER && n != action().actor_member && member_can_act(n))
        Search_member_sets(n, ACTION_BIT_OWN_SIDE);
}

void step_opposing_side(uint16_t n) {
    if (action().actor_kind == ACTOR_MONSTER && member_can_act(n)) Search_member_sets(n, ACTION_BIT_OPPOSING);
}

// ---- The map step ----------------------------------------------------------

struct MapSearch {
    uint16_t block = EVENT_NONE;
    bool is_double = false;
    bool exact = false;
};

// Folds the Action block that begins a considered chain into the search.
void consider(MapSearch& s, uint16_t block) {
    EventBlock b;
    if (!Read_map_event_block(block, &b)) return;
    s.exact = Take_action_match(Match_action_block(b, action(), ACTION_NO_BIT), block, &s.block, &s.is_double);
}

// Row list `row` of the map's event section, entry by entry, until the
// search has an exact match.
template <class F>
void walk_entries(uint16_t row, MapSearch& s, F consider_entry) {
    if (s.exact) return;
    Walk_event_row(row, [&](const MapEventEntry& e) {
        if (consider_entry(e) && Block_chain_is_active(e.first_block)) consider(s, e.first_block);
        return s.exact;
    });
}

bool answers_action(uint16_t modes, uint16_t first_block) {
    return (modes >> TRIGGER_ACTION & 1) && first_block != EVENT_NONE;
}

void step_map(uint16_t) {
    if (!MapInfo.loaded) return;
    if (Action_search_trace) Action_search_trace(MapInfo.data_handle, ACTION_NO_BIT);
    uint16_t x = 0, y = 0;
    for (uint16_t level = Event_context_depth; level-- > 0;) {
        const EventContext& c = Event_context_stack[level];
        if (c.source == EVENT_SOURCE_MAP) {
            x = c.map.x;
            y = c.map.y;
            break;
        }
    }
    MapSearch s;
    // Only NPCs on a square of the map: outside any chain the search has
    // (0, 0), where NPCs whose route has left the map are parked.
    const bool on_map = x >= 1 && x <= MapInfo.width && y >= 1 && y <= MapInfo.height;
    for (uint16_t i = 0; on_map && i < NPC_SLOT_COUNT && !s.exact; i++) {
        const NpcSlot& n = NpcSlots[i];
        if (n.present && n.x == x && n.y == y && answers_action(n.trigger_mask, n.first_block) &&
            n.kind != NPC_KIND_MONSTER && Block_chain_is_active(n.first_block))
            consider(s, n.first_block);
    }
    bool at_square = !s.exact;
    if (s.block == EVENT_NONE && y <= MapInfo.height)
        walk_entries(y, s, [&](const MapEventEntry& e) { return e.x == x && answers_action(e.trigger_modes, e.first_block); });
    if (s.block == EVENT_NONE) {
        walk_entries(0, s, [&](const MapEventEntry& e) { return answers_action(e.trigger_modes, e.first_block); });
        if (s.exact) at_square = false;
    }
    if (s.block == EVENT_NONE) return;
    EventContext* c = Push_event_context();
    if (!c) return;
    action().flags |= ACTION_FLAG_CHAIN_STARTED;
    c->source = EVENT_SOURCE_MAP;
    c->data_handle = MapInfo.data_handle;
    c->text_handle = MapInfo.text_handle;
    c->chain = Find_chain_of_block(s.block);
    c->first_block = c->current_block = s.block;
    c->block_count = MapInfo.event_block_count;
    c->block_offset = MapInfo.event_blocks_offset;
    c->check = Game_RoutineId(&Check_map_context);
    c->map = {GameState.map, TRIGGER_ACTION, 0, uint16_t(at_square ? x : 0), uint16_t(at_square ? y : 0)};
    Run_event_chain();
}

}  // namespace

ActionStepRoutine* const Action_search_steps[ACTION_STEP_COUNT] = {
    &step_global_1,      // 0: global set 1, only before any chain started
    &step_map,           // 1: the map
    &step_global_2,      // 2: global set 2
    &step_global_3,      // 3: global set 3
    &step_partner,       // 4: the conversation partner's sets
    &step_acting_member, // 5: the acting party member's sets
    &step_member,        // 6: party member n
    &step_combat_actor,  // 7: the acting combat participant
    &step_own_side,      // 8: participant n of the actor's side
    &step_opposing_side, // 9: participant n of the opposing side
};
