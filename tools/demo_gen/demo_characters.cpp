// The demo's characters, monsters and combat backgrounds.
#include "demo_parts.h"

namespace demo_data {

// ---- Characters --------------------------------------------------------------

Bytes Packet(int item, int quantity) {
    const Item& it = kItems[item - 1];
    Bytes p(6, 0);
    p[0] = uint8_t(quantity);
    p[1] = it.charges;
    p[3] = it.packet_flags;
    Put16(p, 4, uint16_t(item));
    return p;
}

namespace {
// Attribute a (0-8) of every demo character.
int attribute(int a) { return 30 + 3 * a; }
}  // namespace

Bytes Character(const CharacterTraits& s) {
    Bytes r(kCharacterSize, 0);
    r[0] = s.type;
    r[1] = s.sex;
    r[2] = s.race;
    r[3] = s.cls;
    r[4] = s.spell_classes;
    r[5] = s.level;
    r[8] = s.languages;
    r[9] = s.figure;
    r[10] = s.portrait;
    r[17] = 1;  // attacks per round
    Put16(r, 18, s.event_set0);
    Put16(r, 20, s.event_set1);
    Put16(r, 24, s.gold);
    Put16(r, 26, s.food);
    Put16(r, 28, 0xFFFF);  // no NPC-off flag
    for (int a = 0; a < 9; a++) {
        Put16(r, 42 + 8 * a, uint16_t(attribute(a)));
        Put16(r, 44 + 8 * a, 100);
    }
    for (int k = 0; k < 4; k++) {
        Put16(r, 122 + 8 * k, uint16_t(k ? 20 + 5 * k : s.close_skill));
        Put16(r, 124 + 8 * k, 100);
    }
    Put16(r, 202, s.life);
    Put16(r, 204, s.life);
    Put16(r, 208, s.spell_points);
    Put16(r, 210, s.spell_points);
    Put16(r, 214, 2);   // protection
    Put16(r, 218, s.damage);
    // A level-up sets the maximum life points to level x life points per
    // level, and the maximum spell points to level x (spell points per level
    // + attribute 1 / 30): the values per level are the stored maxima's
    // share of the stored level, so that the record agrees with itself and
    // a rise never lowers a maximum.
    const int level = s.level ? s.level : 1;
    const int spell_rate = s.spell_points / level - attribute(1) / 30;
    Put16(r, 226, 10);  // levels per attack
    Put16(r, 228, uint16_t(s.life / level));
    Put16(r, 230, uint16_t(spell_rate > 0 ? spell_rate : 0));
    Put16(r, 234, 3);   // training points per level
    for (int c = 0; c < 7; c++) Put32(r, 242 + 4 * c, s.known[c]);
    for (int l = 0; l < 3; l++) {
        const char* n = s.names[l];
        memcpy(&r[274 + 16 * l], n, strlen(n) < 16 ? strlen(n) : 16);
    }
    for (int c = 0; c < 7; c++)
        for (int sp = 1; sp <= 30; sp++)
            if (s.known[c] & (1u << sp)) Put16(r, 320 + 60 * c + 2 * sp, s.strength[c]);
    for (const auto& [slot, packet] : s.slots) memcpy(&r[736 + 6 * slot], packet.data(), 6);
    return r;
}

// ---- Combat ------------------------------------------------------------------

// Combat background b's palette: a map palette shifted by the background's
// number, and the night backgrounds (13, 17-19) darkened as the map's night.
Bytes CombatPalette(int b) {
    const Bytes day = MapPalette(2 + b % 9);
    return b == 13 || b >= 17 ? NightPalette(day) : day;
}

// The stone vault (background kDungeonCombatBackground): a wall of hewn
// blocks in mortar, darker toward the vault's top, over a floor of flags
// whose joints widen toward the viewer.
Bytes StoneVault() {
    Bytes out(size_t(kCombatBackgroundW) * kCombatBackgroundH, 0);
    constexpr int kFloor = 88, kCourse = 14;
    for (int y = 0; y < kCombatBackgroundH; y++)
        for (int x = 0; x < kCombatBackgroundW; x++) {
            uint8_t c;
            if (y < kFloor) {
                const int course = y / kCourse, shift = course % 2 ? 17 : 0;
                const bool mortar = y % kCourse == 0 || (x + shift) % 34 == 0;
                const int grain = int((uint32_t(x / 34 + 7 * course) * 2654435761u) >> 29);
                c = mortar ? Ramp(kStone, 2) : Ramp(kStone, 5 + y / 8 + grain);
            } else {
                // Rows of flags ever deeper toward the viewer; their side
                // joints run to a point above the middle of the wall.
                const int d = y - kFloor, row = d * d / 160;
                const int across = 180 * 40 + (x - 180) * 40 * 40 / (40 + d);
                const bool joint = row != (d - 1) * (d - 1) / 160 || across % (30 * 40) < 40;
                c = joint ? Ramp(kStone, 4) : Ramp(kStone, 8 + (row + across / 1200) % 5 + d / 12);
            }
            out[size_t(y) * kCombatBackgroundW + x] = c;
        }
    return out;
}

// Combat background b (360 x 192): a sky fading down to the horizon, hills
// whose outline depends on the number, and the ground in bands that widen
// toward the viewer, all in the map palette's ramps; the stone vault for
// the 3D map.
Bytes CombatBackground(int b) {
    if (b == kDungeonCombatBackground) return StoneVault();
    Bytes out(size_t(kCombatBackgroundW) * kCombatBackgroundH, 0);
    const int horizon = 70 + (b * 7) % 30;
    const int ground = b % 3 == 0 ? kStone : b % 3 == 1 ? kGreen : kBrown;
    for (int y = 0; y < kCombatBackgroundH; y++)
        for (int x = 0; x < kCombatBackgroundW; x++) {
            const int hill = horizon - 12 - int(10 * std::sin((x + b * 37) / (23.0 + b)));
            uint8_t c;
            if (y < hill) c = Ramp(kWater, 31 - y * 20 / (hill > 0 ? hill : 1));
            else if (y < horizon) c = Ramp(ground, 6 + (x / 9 + b) % 5);
            else c = Ramp(ground, 10 + ((y - horizon) * (y - horizon) / 90 + x / 40) % 14);
            out[size_t(y) * kCombatBackgroundW + x] = c;
        }
    return out;
}

// A monster group: 18 words, the monster character of each square 0-17.
Bytes MonsterGroup(std::initializer_list<std::pair<int, uint16_t>> squares) {
    Bytes g(36, 0);
    for (const auto& [square, character] : squares) Put16(g, size_t(2 * square), character);
    return g;
}

// A monster character: the record, then what the combat view shows of it
// (kMonsterDisplays[monster - 1]).
Bytes MonsterCharacter(const CharacterTraits& traits, int monster, uint8_t strategy, uint8_t courage, uint16_t speed,
                       uint16_t experience) {
    const DemoMonsterDisplay& d = kMonsterDisplays[monster - 1];
    Bytes r = Character(traits);
    r[12] = strategy;
    r[13] = d.display_kind;
    r[14] = d.flags;
    r[15] = courage;
    Put16(r, 32, experience);
    Put16(r, 42 + 8 * 3, speed);
    r.resize(kMonsterSize, 0);
    r[940] = d.graphics;
    r[941] = d.ping_pong;
    for (size_t a = 0; a < 8; a++) {
        for (size_t k = 0; k < 4; k++) r[944 + 32 * a + k] = d.lists[a][k];
        r[1200 + a] = d.lengths[a];
    }
    Put16(r, 1208, uint16_t(d.y_level));
    Put16(r, 1210, d.size_x);
    Put16(r, 1212, d.size_y);
    return r;
}

// A tactical icon: the 32 x 48 pixels alone (the tactical window draws the
// block as it is), a figure in the person's colours from row kFigureTop
// down: hair on top of the head, the face, the body in the clothes.
Bytes TacticalIcon(const PersonColours& person) {
    Bytes out;
    for (int y = 0; y < kTacticalIconH; y++)
        for (int x = 0; x < kTacticalIconW; x++) {
            const int dx = x - kTacticalIconW / 2, dy = y - (kFigureTop + 5);
            const bool head = dx * dx + dy * dy <= 25;
            const bool body = y > kFigureTop + 10 && y < 46 && dx > -7 && dx < 7;
            out.push_back(head ? (dy < -1 ? person.hair : kSkin) : body ? person.cloth : 0);
        }
    return out;
}

}  // namespace demo_data
