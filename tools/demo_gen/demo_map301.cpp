// Map 301, the clearing, and the games saved there.
#include "demo_parts.h"

#include <cstddef>

#include "src/party_members.h"
#include "src/prtlogic.h"

namespace demo_data {

// ---- The clearing (map 301) and a game saved there --------------------------

// Map 301: a small 2D clearing on tile set 3 (tile set 1's icons with a
// block list of its own; big figures) under daylight on palette 1,
// environment 0, no music: a tree border, two paths crossing at the party's
// square, a bench and a stool to pose on (with rails in front). It has no
// NPCs; its events are a Map init text (chain 0) when the party arrives
// (a restored game has none) and the way back at the path row's west end
// (chain 1); what else makes it worth a visit are the changes the saved
// game SAVE.099 holds for it.
Bytes ClearingMap() {
    constexpr int w = kClearingWidth, h = kClearingHeight;
    Bytes m(10 + 32 * 10, 0);
    Put16(m, 0, 0x2000 | 2);  // new NPC record variant, 32 records, environment 0, light mode 2
    m[2] = 0;                 // 2D map
    m[3] = 0;                 // no music
    m[4] = w;
    m[5] = h;
    m[6] = kClearingTileSet;
    m[7] = 1;
    m[8] = kFirstMapPalette;
    m[9] = 8;
    for (int y = 1; y <= h; y++)
        for (int x = 1; x <= w; x++) {
            const bool gap = x == kClearingBackX && y == kClearingBackY;
            const bool border = !gap && (x == 1 || y == 1 || x == w || y == h);
            const bool path = x == kClearingX || y == kClearingY;
            int overlay = border ? kIconTree : 0;
            if (y == kClearingBenchY && (x == kClearingBenchX || x == kClearingBenchX + 1))
                overlay = x == kClearingBenchX ? kIconBenchLeft : kIconBenchRight;
            if (x == kClearingStoolX && y == kClearingStoolY) overlay = kIconStool;
            const Bytes s = Square(overlay, border || !path ? kIconGrass : kIconPath);
            m.insert(m.end(), s.begin(), s.end());
        }
    static_assert(kClearingBackY != kClearingInitY);
    for (int y = 0; y <= h; y++) {
        if (y == kClearingInitY) {
            Add16(m, 1);
            Add16(m, kClearingInitX), Add16(m, 1u << 5), Add16(m, 0);  // Map init, block 0
        } else if (y == kClearingBackY) {
            Add16(m, 1);
            Add16(m, kClearingBackX), Add16(m, 1u << 0), Add16(m, 1);  // Normal, block 1
        } else {
            Add16(m, 0);
        }
    }
    Add16(m, 2);
    const Bytes init = EventBlock(kTextEvent, 1, uint8_t(kClearingInitText), 0xFFFF);
    m.insert(m.end(), init.begin(), init.end());
    Bytes back = EventBlock(kMapExitEvent, uint8_t(kClearingReturnX), 0, 0xFFFF);
    back[2] = uint8_t(kClearingReturnY), back[3] = 3;  // facing west
    Put16(back, 6, kFirstMap);
    Put16(back, 8, 0);
    m.insert(m.end(), back.begin(), back.end());
    for (int c = 0; c < 250; c++) Add16(m, c < 2 ? uint16_t(c) : 0xFFFF);
    return m;
}

// The block list of tile set 3: block 0 a 2 x 2 of path (as tile set 1's),
// block 1 a 3 x 3 pond: water in the middle without an overlay, ringed by
// path under flowers.
Bytes ClearingBlockList() {
    Bytes out = BlockList();
    out.insert(out.end(), {3, 3});
    for (int i = 0; i < 9; i++) {
        const Bytes s = i == 4 ? Square(0, kIconWater) : Square(kIconFlowers, kIconPath);
        out.insert(out.end(), s.begin(), s.end());
    }
    return out;
}

void Add32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; i++) b.push_back(uint8_t(v >> (8 * i)));
}

// A size-prefixed packed modification list {u16 n, n entries of 8 bytes}.
void AddPackedList(Bytes& out, const std::vector<ClearingChange>& entries) {
    Add32(out, uint32_t(2 + 8 * entries.size()));
    Add16(out, uint16_t(entries.size()));
    for (const ClearingChange& e : entries) {
        out.insert(out.end(), {e.x, e.y, e.kind, e.mode});
        Add16(out, e.value);
        Add16(out, kClearingMap);
    }
}

// What Corwen's join from his hedge gap on map 300 leaves, as
// Add_party_member leaves it when he joins there with his NPC slot: his
// record's NPC-off flag number (kept when it names one already) and that
// bit of bit array 3 set, which keeps his figure off the map while he
// walks with the party.
void JoinFromMap(GameStateBlock& gs, Bytes& record, uint16_t map, uint16_t npc_slot) {
    constexpr size_t kFlagAt = offsetof(CharacterData, npc_off_flag);
    uint16_t flag = uint16_t(record[kFlagAt] | record[kFlagAt + 1] << 8);
    if (flag == NO_NPC_OFF_FLAG) {
        flag = Npc_off_flag_number(map, npc_slot);
        Put16(record, kFlagAt, flag);
    }
    gs.npc_off_flags[flag / 8] = uint8_t(gs.npc_off_flags[flag / 8] | 1u << (flag & 7));
}

// SAVES/SAVE.099, "Party of three": Tamsin leading Corwen and Ilsa (the
// formation positions joining gives them) at 8 in the morning on the
// clearing, whose permanent changes put a sign up and stamp the pond in;
// Corwen joined from his hedge gap on map 300 (Ilsa stands on no map), no
// changes of the visit, an empty dialogue log, no NPCs or sounds, and the
// game-state libraries as a new game has them (those of INITIAL) but for
// the party's records, `party`, as the join leaves Corwen's.
Bytes ClearingSavedGame(const Tree& t, std::vector<Bytes> party, const char* name,
                        const uint8_t (&formation)[3]) {
    GameStateBlock gs;
    memset(&gs, 0, sizeof gs);
    gs.hour = 8;
    gs.map = kClearingMap;
    gs.x = kClearingX;
    gs.y = kClearingY;
    gs.view_direction = NEW_GAME_DIRECTION;
    gs.new_game_mark = 1;
    gs.light_mode = 2;
    gs.time_step = 8 * 48;
    gs.party_list[0] = 1;
    for (size_t m = 0; m < std::size(kSavedParty); m++) gs.party_list[1 + m] = kSavedParty[m];
    for (int m = 0; m < 3; m++) gs.formation_positions[m] = formation[m];
    static_assert(kSavedParty[1] == kCorwenCharacter);
    JoinFromMap(gs, party.at(kCorwenCharacter - 1u), kFirstMap, kCorwenSlot);
    const Bytes records = Library(party);

    Bytes out;
    Add32(out, uint32_t(strlen(name)));
    AddText(out, name);
    Add32(out, SAVED_GAME_MAGIC);
    Add32(out, GAME_VERSION);
    const auto* state = reinterpret_cast<const uint8_t*>(&gs);
    out.insert(out.end(), state, state + sizeof gs);
    out.resize(out.size() + kSavedNpcSlotsSize + kSavedSoundSlotsSize, 0);
    AddPackedList(out, std::vector<ClearingChange>(std::begin(kClearingChanges), std::end(kClearingChanges)));
    AddPackedList(out, {});
    Add32(out, 2);  // the dialogue log: no entries
    Add16(out, 0);
    static const std::pair<uint16_t, const char*> kStateTypes[] = {
        {17, "PRTCHAR"}, {27, "AUTOMAP"}, {33, "CHESTDT"}, {34, "MERCHDT"}, {35, "NPCCHAR"}};
    for (const auto& [type, prefix] : kStateTypes)
        for (uint16_t lib = 0; lib <= 9; lib++) {
            const auto it = t.files.find("XLDLIBS/INITIAL/" + std::string(prefix) + std::to_string(lib) + ".XLD");
            if (it == t.files.end()) continue;
            const Bytes& library = type == 17 && lib == 0 ? records : it->second;
            Add32(out, uint32_t(library.size()));
            Add16(out, type);
            Add16(out, lib);
            out.insert(out.end(), library.begin(), library.end());
        }
    Add32(out, 0);
    return out;
}

// SAVES/SAVE.098, "Wounded party": SAVE.099's three on the clearing, with
// Corwen (no spell class) poisoned and Ilsa at 0 life points, so the status
// band shows the condition marker, a silhouette and both kinds of bar frame.
void AddStatusBandSavedGame(Tree& t, std::vector<Bytes> party) {
    Put16(party[1], kConditionsOffset, 1u << 1);
    Put16(party[2], kLifePointsOffset, 0);
    Put16(party[2], kConditionsOffset, 1u << 0);
    t.files[kStatusBandSavedGamePath] = ClearingSavedGame(t, std::move(party), "Wounded party");
}

}  // namespace demo_data
