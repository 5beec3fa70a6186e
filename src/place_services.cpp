// The places that serve a party member: skill trainer (kind 0), healer (1),
// condition healer (2), curse remover (3) and spell teacher (11); see places.h.
#include <cstdint>

#include <cstring>

#include "platform/clib_printf.h"
#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/backpack.h"
#include "src/magic.h"
#include "src/party.h"
#include "src/party_logic.h"
#include "src/places.h"
#include "src/prtlogic.h"
#include "src/ui/control.h"
#include "src/ui/membrsel.h"
#include "src/ui/selwin.h"
#include "zk/text.h"

// Trains, heals, cures, frees from curses and teaches one party member for gold. Each handler
// settles who is served and what can be sold, takes payment, and only then changes the character
// and shows the done text, so an early return leaves the character as it was. PlaceParameters is
// the shared state: it supplies the price and parameter, and Serve_member stores the chosen member
// there. The Check_, Get_ and Draw_ functions are callbacks handed to the requesters as routine
// ids.
const uint16_t Cure_price_factor[12] = {0, 75, 150, 0, 0, 0, 40, 100, 0, 0, 120, 0};

namespace {

constexpr uint16_t kSkills = 4;
constexpr uint16_t kNoTrainingPoints = 553, kSkillAtMaximum = 554, kTrainerPrompt = 556, kTrainerDone = 558;
constexpr uint16_t kLifePointsFull = 559, kHealerNumberPrompt = 560, kHealerDone = 561;
constexpr uint16_t kHealerPrompt = 563, kNobodyToHeal = 626;
constexpr uint16_t kCureTitle = 608, kCureEntryFirst = 609, kCureDone = 625;
constexpr uint16_t kCurseDone = 562, kNoCursedItem = 718, kNobodyCursed = 744, kCursePrompt = 745;
constexpr uint16_t kSpellKnown = 188, kLevelTooLow = 189, kSpellDone = 190;
constexpr uint16_t kNobodyToTeach = 628, kSpellTitle = 631;
constexpr uint16_t kConditions = 12;
constexpr uint16_t kNone = 0xFFFF;
constexpr uint16_t kListWidth = 120, kListLineHeight = 12;
constexpr uint16_t kInkRefused = 6, kInkOffered = 1;

uint32_t served() { return PlaceParameters.character; }

// The member request: 0 shows the kind's text, 0xFFFF ends silently, a
// choice becomes the served member. True when a member was chosen.
bool request_member(uint32_t prompt, MemberTest* test, uint16_t nobody_text) {
    const uint16_t m = Place_requesters.select_party_member(prompt, Game_RoutineId(test), 0);
    if (m == 0) {
        place::Show_system_text(nobody_text);
        return false;
    }
    if (m < 1 || m > 6) return false;
    // This replaces the character that served() and list_request read, so it has to come before
    // any step that works on the chosen member.
    place::Serve_member(m);
    return true;
}

// The last argument is the address of the character field, not the handle in it. The Get_
// callbacks take such an address as character_field and fetch the handle through character_at.
uint16_t list_request(uint16_t title, ListTest* test, ListDraw* draw, uint16_t count) {
    return Place_requesters.select_from_list(place::System_text(title), Game_RoutineId(test), Game_RoutineId(draw),
                                             count, kListWidth, kListLineHeight,
                                             Game_ToGame(&PlaceParameters.character));
}

uint32_t character_at(uint32_t character_field) {
    // The field lies in a packed record: read it bytewise.
    const void* c = Game_ToHostChecked(character_field, sizeof(uint32_t));
    uint32_t v = 0;
    // An address that cannot be resolved leaves the result at 0.
    if (c) std::memcpy(&v, c, sizeof v);
    return v;
}

void print_entry(uint32_t map, uint32_t entry, uint32_t text, uint16_t refused) {
    const auto* o = static_cast<const UiObject*>(Game_ToHostChecked(entry, sizeof(UiObject)));
    if (!o) return;
    // Any nonzero refusal code selects the refused ink; the entry is still printed.
    TEXT_SetDefaultInk(refused ? kInkRefused : kInkOffered);
    TEXT_Print(map, int16_t(o->window_x + 2), int16_t(o->window_y + 1), text);
}

}  // namespace

// ---- Member tests and list functions -------------------------------------------------------

uint16_t Check_healing_target(uint32_t character) {
    // As in the other member tests, 0 accepts and any other value is the refusal. With a maximum
    // of 30, a member at 29 is accepted and one at 30 is refused.
    return int16_t(Get_life_points(character)) >= int16_t(Get_max_life_points(character)) ? kLifePointsFull : 0;
}

// Any set condition bit is enough here; Get_cure_entry later decides by price factor which of them
// can be bought.
uint16_t Check_cure_target(uint32_t character) { return Get_conditions(character) == 0 ? kLifePointsFull : 0; }

uint16_t Check_curse_target(uint32_t character) { return Has_cursed_equipment(character) ? 0 : kNoCursedItem; }

uint16_t Get_cure_entry(uint16_t index, uint32_t character_field) {
    // The index is at once list position, condition bit and position in Cure_price_factor, and
    // must be range-checked before the table is read. A factor of 0 means the condition is not
    // sold: index 3 gives kNone even when its bit is set, while index 6 gives 0 when bit 6 is set.
    if (index >= kConditions || Cure_price_factor[index] == 0) return kNone;
    return (Get_conditions(character_at(character_field)) >> index) & 1 ? 0 : kNone;
}

// The entry texts run parallel to the condition numbers: condition 7 prints text 609 + 7 = 616.
void Draw_cure_entry(uint32_t map, uint32_t entry, uint16_t index, uint32_t, uint16_t refused) {
    print_entry(map, entry, place::System_text(uint16_t(kCureEntryFirst + index)), refused);
}

// List positions start at 0 and spell numbers at 1, so index 0 is spell 1. The order of the tests
// decides the answer: a spell that is not implemented is no entry at all, and a known spell is
// reported as known whatever the character's level.
uint16_t Get_spell_entry(uint16_t index, uint32_t character_field) {
    const uint16_t spell_class = PlaceParameters.parameter, spell = uint16_t(index + 1);
    if (!Is_spell_implemented(spell_class, spell)) return kNone;
    const uint32_t c = character_at(character_field);
    if (Character_knows_spell(c, spell_class, spell)) return kSpellKnown;
    if (int16_t(Get_character_level(c)) < int16_t(Get_spell_learn_requirement(spell_class, spell))) return kLevelTooLow;
    return 0;
}

void Draw_spell_entry(uint32_t map, uint32_t entry, uint16_t index, uint32_t, uint16_t refused) {
    const uint16_t spell_class = PlaceParameters.parameter, spell = uint16_t(index + 1);
    // The number printed in brackets is the learning requirement, which Do_spell_teaching also
    // multiplies by the price word. A name address of 0 prints as an empty name.
    const uint32_t name = Get_spell_name(spell_class, spell);
    char text[100];
    Game_snprintf(Game_ToGame(text), sizeof text, "%s (%u)", name ? Game_ToHostAs<const char>(name) : "",
                  unsigned(Get_spell_learn_requirement(spell_class, spell)));
    print_entry(map, entry, Game_ToGame(text), refused);
}

// ---- The kinds --------------------------------------------------------------------------------

// The active member trains the skill the parameter names; a parameter that
// names no skill (above 3) ends the kind before any accessor sees it.
void Do_skill_training() {
    const uint16_t skill = PlaceParameters.parameter;
    if (skill >= kSkills) return;
    const uint32_t c = served();
    const uint16_t t = Get_training_points(c);
    if (t == 0) {
        place::Show_system_text(kNoTrainingPoints);
        return;
    }
    // The difference is signed, so a base above the maximum gives a negative gap and is refused
    // like an equal one.
    const int16_t gap = int16_t(Get_skill_maximum(c, skill) - Get_skill_base(c, skill));
    if (gap <= 0) {
        place::Show_system_text(kSkillAtMaximum);
        return;
    }
    int32_t k;
    {
        // The prompt may hold a claim on the place's text block. The braces end that claim as soon
        // as the number has been entered, before the done text is shown.
        place::OwnPrompt prompt(kTrainerPrompt);
        // One training point buys one skill point, so the smaller value is the limit: a gap of 15
        // with 10 points offers at most 10, and Buy_units lowers that further if the gold does not
        // reach.
        k = place::Buy_units(gap < int32_t(t) ? gap : int32_t(t), prompt.address());
    }
    if (!k) return;
    // Buy_units has already taken the gold, so base and points must both move by the same k: base
    // 45 and 10 points with k = 4 become 49 and 6.
    Set_skill_base(c, skill, int16_t(Get_skill_base(c, skill) + k));
    Set_training_points(c, int16_t(t - k));
    place::Show_done_text(kTrainerDone);
}

void Do_healing() {
    {
        place::ParameterPrompt prompt(kHealerPrompt);
        if (!request_member(prompt.address(), &Check_healing_target, kNobodyToHeal)) return;
    }
    const uint32_t c = served();
    // Each missing life point is one unit for sale: 12 of 30 lets the player buy up to 18.
    const int32_t missing = int16_t(Get_max_life_points(c) - Get_life_points(c));
    const int32_t k = place::Buy_units(missing, place::System_text(kHealerNumberPrompt));
    if (!k) return;
    Heal_party_member(PlaceParameters.member, int16_t(k));
    place::Show_done_text(kHealerDone);
}

void Do_condition_cure() {
    {
        place::ParameterPrompt prompt(kHealerPrompt);
        if (!request_member(prompt.address(), &Check_cure_target, kNobodyToHeal)) return;
    }
    const uint16_t condition = list_request(kCureTitle, &Get_cure_entry, &Draw_cure_entry, kConditions);
    // Anything outside 0-11, kNone included, counts as no choice and ends the visit before
    // payment.
    if (condition >= kConditions) return;
    // The factor is a percentage of the price word, rounded down: price 50 for condition 2 costs
    // 50 x 150 / 100 = 75, and price 5 for condition 1 costs 3.
    if (!Pay_place_price(uint32_t(PlaceParameters.price) * Cure_price_factor[condition] / 100)) return;
    Clear_condition(served(), condition);
    place::Show_done_text(kCureDone);
}

void Do_curse_removal() {
    if (!request_member(place::System_text(kCursePrompt), &Check_curse_target, kNobodyCursed)) return;
    // The price word is charged as it stands, with no unit count or factor.
    if (!Pay_place_price(PlaceParameters.price)) return;
    Destroy_cursed_equipment(served());
    place::Show_done_text(kCurseDone);
}

// No member request: the living member of the class in the highest slot is
// the pupil.
void Do_spell_teaching() {
    const uint16_t spell_class = PlaceParameters.parameter;
    uint16_t pupil = 0;
    for (uint16_t m = 1; m <= 6; m++) {
        if (!Party_member_present(m)) continue;
        const uint32_t c = Member_character_data(m);
        if (Character_is_alive(c) && Character_has_spell_class(c, spell_class)) pupil = m;
    }
    if (!pupil) {
        place::Show_system_text(kNobodyToTeach);
        return;
    }
    // Until now the served member is the one Do_place_action stored. The switch must precede the
    // list request, whose callback checks known spells and level through
    // PlaceParameters.character.
    place::Serve_member(pupil);
    // A class outside the table gets a count of 0; every answer then satisfies s >= count below,
    // so nothing can be bought.
    const uint16_t count = spell_class < SPELL_CLASSES ? SpellClassCounts[spell_class] : 0;
    const uint16_t s = list_request(kSpellTitle, &Get_spell_entry, &Draw_spell_entry, count);
    if (s >= count) return;
    const uint16_t spell = uint16_t(s + 1);
    // The cost grows with the requirement: a spell that requires 8 at a price word of 20 costs
    // 160.
    if (!Pay_place_price(uint32_t(Get_spell_learn_requirement(spell_class, spell)) * PlaceParameters.price)) return;
    Learn_spell(served(), spell_class, spell);
    place::Show_done_text(kSpellDone);
}
