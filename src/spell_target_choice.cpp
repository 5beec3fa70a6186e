// The choice of a spell's targets before it is cast; see magic_targets.h.
#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/combat/combat.h"
#include "src/combat/tactical_window.h"
#include "src/magic.h"
#include "src/magic_targets.h"
#include "src/party.h"
#include "src/ui/itemsel.h"
#include "src/ui/membrsel.h"
#include "src/ui/popup.h"

namespace {

// Marks a missing choice for squares, members and item slots alike. 0 cannot serve for squares, as
// square 0 is a real one with bit 0 in the masks.
constexpr uint16_t kNone = 0xFFFF;
// Six bits, one per square of a row, so this fits only while COMBAT_COLUMNS is 6.
constexpr uint32_t kRowMask = 0x3F;

// The integer division rounds the square down to the first one of its row: with 6 columns, square
// 14 gives 12, and the mask covers bits 12-17.
uint32_t row_mask_of(uint16_t square) { return kRowMask << (square / COMBAT_COLUMNS * COMBAT_COLUMNS); }

// The marking function travels as a routine id, not as a host pointer. Callers must test the
// answer for kNone before they shift by it.
uint16_t choose_square(uint16_t prompt, void (*marks)(), uint32_t selectable) {
    return Select_combat_square(prompt, Game_RoutineId(marks), selectable, 0);
}

// The member's square in combat; kNone when the member has none.
uint16_t member_square(uint16_t member) {
    // Squares count row by row, so with 6 columns row 3, column 2 is square 20. A participant who
    // fails On_field is passed over even when side and member match.
    for (const CombatParticipant& p : Party_participants)
        if (p.side == SIDE_PARTY && p.member == member && On_field(p)) return uint16_t(p.row * COMBAT_COLUMNS + p.column);
    return kNone;
}

// Turns the game address a selector receives into a host pointer, checked for the size of the
// whole record; callers write only when it is not null.
SpellRequestRecord* request_at(uint32_t request) {
    return static_cast<SpellRequestRecord*>(Game_ToHostChecked(request, sizeof(SpellRequestRecord)));
}

// These have static storage because g_table hands out their game addresses, which must stay valid
// after SpellTargetSelectorTable returns.
SpellTargetSelectorEntry g_in_combat[9];
SpellTargetSelectorEntry g_outside[1];
SpellTargetSelectorTableRecord g_table;

// Runs the selector of the list's entry for (class, number); 0 when the list
// has none or the player cancelled.
uint32_t run_selector(uint32_t list, uint16_t spell_class, uint16_t spell) {
    // Only an entry with the end mark in both fields stops the search, and a list that does not
    // convert to a host pointer is taken as empty.
    for (const auto* e = Game_ToHostAs<const SpellTargetSelectorEntry>(list);
         e && !(e->spell_class == SELECTOR_LIST_END && e->spell == SELECTOR_LIST_END); e++) {
        if (e->spell_class != spell_class || e->spell != spell) continue;
        auto* selector = Game_RoutinePtr<SpellTargetSelector>(e->selector);
        // The selector gets the request's game address so that it can set the target kind itself;
        // what it returns is the mask of squares, where 0 stands for no choice.
        return selector ? selector(spell_class, spell, Game_ToGame(&SpellRequest)) : 0;
    }
    return 0;
}

// One member and one of his items (types 64): the member's number and the
// slot, or 0 when either choice was not made.
bool choose_member_item(uint16_t& member, uint16_t& slot) {
    // The owner comes first, since the item is then picked from that member's things. Both 0 and
    // kNone count as no member, while slot 0 is a valid slot.
    member = Select_party_member(System_text_address(TEXT_CHOOSE_ITEM_OWNER), 0, 0);
    if (member == 0 || member == kNone) return false;
    slot = Select_member_item(member, System_text_address(TEXT_CHOOSE_ITEM), 0);
    return slot != kNone;
}

}  // namespace

// Builds the lists on the first call, as the routine ids and game addresses are obtained at run
// time; a non-zero in_combat shows that this is done.
const SpellTargetSelectorTableRecord& SpellTargetSelectorTable() {
    if (!g_table.in_combat) {
        const uint32_t square = Game_RoutineId(&Select_spell_square), row = Game_RoutineId(&Select_spell_row),
                       relocation = Game_RoutineId(&Select_spell_relocation);
        // Each entry is class, spell number and selector id, and the last one ends the list.
        const SpellTargetSelectorEntry in_combat[] = {
            {0, 14, square}, {0, 15, square}, {1, 4, relocation}, {3, 7, square},
            {3, 8, row},     {3, 9, square},  {3, 10, row},       {3, 15, square},
            {SELECTOR_LIST_END, SELECTOR_LIST_END, 0},
        };
        // A further spell here needs g_in_combat enlarged by one as well, or the build stops.
        static_assert(sizeof in_combat == sizeof g_in_combat);
        std::memcpy(g_in_combat, in_combat, sizeof in_combat);
        // Outside combat the list is empty, so a spell with its own selector ends there with
        // result 0.
        g_outside[0] = {SELECTOR_LIST_END, SELECTOR_LIST_END, 0};
        g_table = {Game_ToGame(g_in_combat), Game_ToGame(g_outside)};
    }
    return g_table;
}

// Needs Class and Number set in SpellRequest. Combat choices end up as a mask of squares, the
// others as a mask of members; the result is 1 unless a needed choice was not made.
uint16_t Select_spell_target() {
    SpellRequestRecord& r = SpellRequest;
    const uint16_t type = Get_spell_targets(r.Class, r.Number);
    // Cleared before any choice, so that a slot from an earlier request cannot remain when this
    // spell takes no item or the player cancels.
    r.Target_slot = kNone;
    uint16_t result = 1, members = 0;
    uint32_t squares = 0;
    uint16_t member = 0, slot = kNone;
    if (In_combat) {
        switch (type) {
        case SPELL_TARGET_PARTY_MEMBER:
        case SPELL_TARGET_MONSTER: {
            const bool party = type == SPELL_TARGET_PARTY_MEMBER;
            // With no square to offer, the prompt is skipped and the case ends like a cancelled
            // choice.
            const uint32_t allowed = party ? Get_party_squares() : Get_monster_squares();
            const uint16_t square =
                allowed ? choose_square(party ? TEXT_CHOOSE_MEMBER : TEXT_CHOOSE_MONSTER, &Mark_selectable_squares, allowed)
                        : kNone;
            if (square == kNone) {
                result = 0;
                break;
            }
            squares = 1u << square;
            r.Target_kind = party ? TARGET_KIND_CASTER_SIDE : TARGET_KIND_OTHER_SIDE;
            break;
        }
        case SPELL_TARGET_PARTY_ROW:
        case SPELL_TARGET_MONSTER_ROW: {
            const bool party = type == SPELL_TARGET_PARTY_ROW;
            // Any square of the row will do as the click; the whole row is then targeted, empty
            // squares included.
            const uint16_t square = choose_square(TEXT_CHOOSE_ROW, &Mark_selectable_squares_alt,
                                                  party ? PARTY_ROWS_MASK : MONSTER_ROWS_MASK);
            if (square == kNone) {
                result = 0;
                break;
            }
            squares = row_mask_of(square);
            r.Target_kind = party ? TARGET_KIND_CASTER_SIDE : TARGET_KIND_OTHER_SIDE;
            break;
        }
        // The whole side needs no prompt, and its mask also covers squares where nobody stands.
        case SPELL_TARGET_PARTY:
            squares = PARTY_ROWS_MASK;
            r.Target_kind = TARGET_KIND_CASTER_SIDE;
            break;
        case SPELL_TARGET_MONSTERS:
            squares = MONSTER_ROWS_MASK;
            r.Target_kind = TARGET_KIND_OTHER_SIDE;
            break;
        case SPELL_TARGET_ITEM: {
            // A member without a square on the field cannot be the target.
            const uint16_t square = choose_member_item(member, slot) ? member_square(member) : kNone;
            if (square == kNone) {
                result = 0;
                break;
            }
            squares = 1u << square;
            r.Target_kind = TARGET_KIND_CASTER_SIDE;
            // Stored only after the owner's square is found, so a failed choice leaves kNone in
            // the request.
            r.Target_slot = slot;
            break;
        }
        case SPELL_TARGET_OWN_SELECTOR:
            squares = run_selector(SpellTargetSelectorTable().in_combat, r.Class, r.Number);
            result = squares != 0;
            break;
        // Other types need no choice: the result stays 1 with both masks 0.
        default: break;
        }
    } else {
        switch (type) {
        case SPELL_TARGET_PARTY_MEMBER:
            member = Select_party_member(System_text_address(TEXT_CHOOSE_MEMBER), 0, 0);
            // Member 3 gives 0x0008; bit 0 is never set here, because member 0 means no choice.
            if (member == 0 || member == kNone) result = 0;
            else members = uint16_t(1u << member);
            break;
        case SPELL_TARGET_PARTY: members = ALL_MEMBERS_MASK; break;
        case SPELL_TARGET_ITEM:
            if (!choose_member_item(member, slot)) {
                result = 0;
                break;
            }
            members = uint16_t(1u << member);
            r.Target_slot = slot;
            break;
        case SPELL_TARGET_OWN_SELECTOR:
            squares = run_selector(SpellTargetSelectorTable().outside, r.Class, r.Number);
            result = squares != 0;
            break;
        default: break;
        }
    }
    // Written after a cancelled choice too, when both masks are still 0, so no earlier targets
    // survive.
    r.Target_members = members;
    r.Target_squares = squares;
    return result;
}

// Reached through the selector table by its routine id. The target kind is written only after a
// choice, so cancelling leaves it as it was.
uint32_t Select_spell_square(uint16_t, uint16_t, uint32_t request) {
    const uint16_t square = choose_square(TEXT_CHOOSE_SQUARE, &Mark_selectable_squares, MONSTER_ROWS_MASK);
    if (square == kNone) return 0;
    if (SpellRequestRecord* r = request_at(request)) r->Target_kind = TARGET_KIND_EVERY_SQUARE;
    return 1u << square;
}

// Like Select_spell_square, but the clicked square is widened to its row: square 8 gives bits 6-11
// with 6 columns.
uint32_t Select_spell_row(uint16_t, uint16_t, uint32_t request) {
    const uint16_t square = choose_square(TEXT_CHOOSE_ROW, &Mark_selectable_squares_alt, MONSTER_ROWS_MASK);
    if (square == kNone) return 0;
    if (SpellRequestRecord* r = request_at(request)) r->Target_kind = TARGET_KIND_EVERY_SQUARE;
    return row_mask_of(square);
}

// Takes two choices, who is moved and where to. The returned mask holds the first square, while
// the second travels in the request's Destination_square.
uint32_t Select_spell_relocation(uint16_t, uint16_t, uint32_t request) {
    const uint16_t first = choose_square(TEXT_CHOOSE_MOVED, &Mark_selectable_squares, WHOLE_FIELD_MASK);
    // The range test must come before the square is used as an index into Battlefield.
    if (first == kNone || first >= COMBAT_SQUARES) return 0;
    const uint32_t p = Battlefield[first].participant;
    // An empty square has nobody to move.
    if (!p) return 0;
    // Squares held by either side are ruled out, and each side stays within its own rows. For a
    // party member the squares from Get_move_target_squares are excluded as well.
    const uint32_t taken = Get_monster_squares() | Get_party_squares();
    const uint32_t free = Participant_at(p)->side == SIDE_MONSTER
                              ? MONSTER_ROWS_MASK & ~taken
                              : PARTY_ROWS_MASK & ~(taken | Get_move_target_squares(p));
    const uint16_t second = choose_square(TEXT_CHOOSE_DESTINATION, &Mark_selectable_squares, free);
    // Cancelling here drops the first choice too; the request is still untouched, since both
    // fields are written below.
    if (second == kNone) return 0;
    if (SpellRequestRecord* r = request_at(request)) {
        r->Target_kind = TARGET_KIND_OCCUPIED;
        r->Destination_square = second;
    }
    return 1u << first;
}
