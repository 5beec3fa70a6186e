// The demo's items and spells.
#include "demo_parts.h"

namespace demo_data {

// ---- Items -----------------------------------------------------------------

static_assert(kItemCount >= kWoeRingItem && kItems[kWoeRingItem - 1].packet_flags == 0x05);
static_assert(kItemCount >= kLetterItem && kItems[kLetterItem - 1].item_flags == 0x02);
static_assert(kItemCount == kDemoItemCount && kItems[kLockPickItem - 1].type == 21 && kItems[kCharmItem - 1].type == 16);
static_assert(kItemCount >= kWolfPeltItem && kItems[kWolfPeltItem - 1].price == 25);
static_assert(kItems[kMendingWandItem - 1].spell_class == 2 && kItems[kMendingWandItem - 1].spell_number == 7 &&
              kItems[kLightScrollItem - 1].item_flags == 0x04 && kItems[kLightScrollItem - 1].spell_number == 21);
static_assert(kItems[kBowItem - 1].ammunition_kind == kItems[kArrowsItem - 1].ammunition_kind &&
              kItems[kSlingItem - 1].type == 6 && kItems[kSlingItem - 1].ammunition_kind == kStoneKind);

// ---- Animated items (dragging shows every picture) ----
// The glimmer stone's three pictures follow the one picture of every item.
constexpr int kAnimatedItem = 5, kAnimatedPictures = 3;

void SetAnimatedItems(Bytes& list) {
    const size_t r = size_t(kAnimatedItem - 1) * 40;
    list[r + 29] = kAnimatedPictures;
    Put16(list, r + 34, uint16_t(kItemCount));
}

Bytes AnimatedItemPictures() {
    Bytes out;
    for (int f = 0; f < kAnimatedPictures; f++) {
        Canvas c(16, 16);
        GlimmerStone(c, f);
        ShadeUnderAmount(c);
        out.insert(out.end(), c.px.begin(), c.px.end());
    }
    return out;
}

Bytes ItemList() {
    Bytes out(size_t(kItemCount) * 40, 0);
    for (int i = 0; i < kItemCount; i++) {
        const Item& it = kItems[i];
        const size_t r = size_t(i) * 40;
        out[r + 1] = it.type;
        out[r + 2] = it.body_place;
        out[r + 4] = it.sex_mask;
        out[r + 5] = it.hands;
        out[r + 6] = it.lp_bonus;
        out[r + 8] = it.attribute;
        out[r + 9] = it.attribute_bonus;
        out[r + 15] = it.penalty_skill;
        out[r + 17] = it.penalty_amount;
        out[r + 12] = it.protection;
        out[r + 13] = it.damage;
        out[r + 14] = it.ammunition_kind;
        out[r + 20] = it.projectile_type;
        out[r + 19] = it.light;
        out[r + 21] = it.spell_class;
        out[r + 22] = it.spell_number;
        out[r + 23] = it.charges;
        out[r + 25] = it.max_recharges;
        out[r + 26] = it.max_charges;
        out[r + 27] = it.item_flags;
        out[r + 28] = it.packet_flags;
        out[r + 29] = 1;  // one still picture
        Put16(out, r + 30, it.weight);
        Put16(out, r + 32, it.price);
        Put16(out, r + 34, uint16_t(i));  // first picture
        Put32(out, r + 36, 0x3FF);         // every class
    }
    SetAnimatedItems(out);
    return out;
}

Bytes ItemNames() {
    Bytes out(size_t(kItemCount) * 60, 0);
    for (int i = 0; i < kItemCount; i++)
        for (int l = 0; l < 3; l++) {
            const char* s = kItems[i].names[l];
            memcpy(&out[size_t(i * 3 + l) * 20], s, strlen(s) < 20 ? strlen(s) : 20);
        }
    return out;
}

Bytes ItemGraphics() {
    Bytes out;
    for (int i = 1; i <= kItemCount; i++) {
        const Bytes p = ItemPicture(i);
        out.insert(out.end(), p.begin(), p.end());
    }
    const Bytes animated = AnimatedItemPictures();
    out.insert(out.end(), animated.begin(), animated.end());
    return out;
}

// ---- Magic -----------------------------------------------------------------

// The spells that exist (the spell handler table's non-null slots) with
// their records: the combat spells may be cast only in a battle (location
// bit 5); the spells that act on the party outside combat on maps of
// environment 0 and 1 (maps 300-302 have 1, 0 and 0). Target types: 1 one
// member, 2 a party row, 4 the party, 8 one monster, 16 a monster row, 32
// all monsters, 128 the spell's own selector, 0 none.
const DemoSpell kDemoSpells[kDemoSpellCount] = {
    // class 0
    {0, 1, true, 3, 1, 8},     {0, 4, true, 4, 1, 1},     {0, 5, true, 6, 2, 32},   {0, 6, true, 5, 2, 8},
    {0, 7, true, 9, 4, 16},    {0, 8, true, 14, 6, 32},   {0, 9, false, 4, 1, 1},   {0, 10, true, 7, 3, 8},
    {0, 11, true, 12, 5, 16},  {0, 12, true, 18, 8, 32},  {0, 13, true, 8, 4, 4},   {0, 14, true, 10, 5, 128},
    {0, 15, true, 10, 5, 128}, {0, 17, false, 5, 2, 1},   {0, 18, false, 6, 3, 1},  {0, 19, false, 7, 3, 1},
    {0, 20, true, 11, 6, 8},   {0, 21, false, 5, 1, 0},  // Light: the spell teacher's for a level-1 caster
    // class 1
    {1, 1, false, 12, 4, 1},   {1, 2, false, 8, 3, 0},    {1, 3, false, 16, 6, 1},  {1, 4, true, 9, 4, 128},
    {1, 5, false, 10, 4, 1},   {1, 6, true, 15, 5, 0},    {1, 9, true, 14, 6, 16},  {1, 10, true, 8, 3, 8},
    {1, 11, false, 20, 8, 4},
    // class 2
    {2, 1, true, 4, 1, 8},     {2, 2, true, 6, 2, 8},     {2, 3, true, 10, 4, 16},  {2, 4, true, 16, 7, 32},
    {2, 5, true, 8, 3, 8},     {2, 6, true, 5, 2, 1},     {2, 7, false, 8, 3, 4},   {2, 8, true, 6, 2, 1},
    {2, 9, true, 10, 4, 2},    {2, 10, true, 16, 7, 4},
    // class 3
    {3, 1, true, 5, 1, 8},     {3, 2, true, 8, 3, 16},    {3, 3, true, 12, 5, 32},  {3, 4, true, 10, 4, 16},
    {3, 5, true, 18, 8, 32},   {3, 6, true, 15, 7, 32},   {3, 7, true, 9, 4, 128},  {3, 8, true, 14, 6, 128},
    {3, 9, true, 9, 4, 128},   {3, 10, true, 14, 6, 128}, {3, 11, true, 12, 5, 8},  {3, 12, true, 10, 5, 8},
    {3, 13, true, 6, 2, 0},    {3, 14, true, 25, 10, 8},  {3, 15, true, 8, 3, 128},
    // class 5
    {5, 1, true, 4, 1, 8},     {5, 2, true, 5, 2, 8},     {5, 3, true, 6, 3, 8},    {5, 4, true, 7, 3, 8},
};

const DemoSpell* FindDemoSpell(int cls, int number) {
    for (const DemoSpell& s : kDemoSpells)
        if (s.cls == cls && s.number == number) return &s;
    return nullptr;
}

// SPELLDAT.DAT: 7 x 30 records of 5 bytes (castable locations, cost, learn
// level, target type, reserved); the places of missing spells stay 0.
Bytes SpellData() {
    Bytes out(kSpellDataSize, 0);
    for (const DemoSpell& s : kDemoSpells) {
        const size_t r = size_t(s.cls * 30 + s.number - 1) * 5;
        out[r + 0] = s.combat ? kCombatSpellLocations : kPartySpellLocations;
        out[r + 1] = s.cost;
        out[r + 2] = s.learn_level;
        out[r + 3] = s.target;
    }
    return out;
}

}  // namespace demo_data
