// The check of a game directory (see demo_data.h). It reads every file the
// way the game does and reports what the game would refuse or misread.
#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "demo_data.h"
#include "src/game_state.h"
#include "src/map/map.h"
#include "src/map/map_display.h"
#include "src/map/map_palette.h"
#include "src/party_members.h"
#include "src/prtlogic.h"
#include "src/saveload.h"
#include "lab_writer.h"
#include "xld_writer.h"

namespace demo_data {
namespace {

using Problems = std::vector<std::string>;

uint16_t Get16(const Bytes& b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }
uint32_t Get32(const Bytes& b, size_t at) { return uint32_t(Get16(b, at)) | (uint32_t(Get16(b, at + 2)) << 16); }
uint32_t GetBE32(const Bytes& b, size_t at) {
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}
uint16_t GetBE16(const Bytes& b, size_t at) { return uint16_t((b[at] << 8) | b[at + 1]); }

// The class of a finding: what the game fails on or would lose data by
// (kError), what it does without (kWarning), the demo's own conventions
// (kStrict), or no finding at all (kQuiet, for a file that may be absent).
enum Class { kError, kWarning, kStrict, kQuiet };
constexpr const char* kPrefix[3] = {"ERROR: ", "WARNING: ", "STRICT: "};

void Add(Problems* p, Class c, const std::string& name, const char* fmt, va_list ap) {
    if (c == kQuiet) return;
    char buf[1024];
    vsnprintf(buf, sizeof buf, fmt, ap);
    p->push_back(kPrefix[c] + name + ": " + buf);
}
#define KX_FINDING(fn, cls)                                                                       \
    void fn(Problems* p, const std::string& name, const char* fmt, ...) __attribute__((format(printf, 3, 4))); \
    void fn(Problems* p, const std::string& name, const char* fmt, ...) {                         \
        va_list ap;                                                                               \
        va_start(ap, fmt);                                                                        \
        Add(p, cls, name, fmt, ap);                                                               \
        va_end(ap);                                                                               \
    }
KX_FINDING(Report, kError)
KX_FINDING(Warn, kWarning)
KX_FINDING(Strict, kStrict)
#undef KX_FINDING
void Classed(Problems* p, Class c, const std::string& name, const char* fmt, ...) __attribute__((format(printf, 4, 5)));
void Classed(Problems* p, Class c, const std::string& name, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    Add(p, c, name, fmt, ap);
    va_end(ap);
}
// The findings of `from` moved to *p as the demo's conventions (used for
// the languages the directory does not play in).
void AsStrict(Problems&& from, Problems* p) {
    for (std::string& f : from) {
        const size_t colon = f.find(": ");
        p->push_back(kPrefix[kStrict] + f.substr(colon + 2));
    }
}

std::string Upper(std::string s) {
    for (char& c : s) c = char(toupper(static_cast<unsigned char>(c)));
    return s;
}

// Case-insensitive view of a tree, as the game's file-name cache sees it.
struct Index {
    std::map<std::string, const Bytes*> files;
    std::set<std::string> dirs;
    explicit Index(const Tree& t) {
        for (const auto& [path, bytes] : t.files) files.emplace(Upper(path), &bytes);
        for (const std::string& d : t.dirs) dirs.insert(Upper(d));
    }
    const Bytes* File(const std::string& path) const {
        auto it = files.find(Upper(path));
        return it == files.end() ? nullptr : it->second;
    }
    bool Dir(const std::string& path) const { return dirs.count(Upper(path)) != 0; }
    // The language the game plays the directory in (SETUP.INI), and its
    // folder: "XLDLIBS/ENGLISH/" and so on.
    mutable int language = 1;
    std::string Lang() const;
    // Each library parsed once for the whole check: the checks ask the
    // same libraries (the samples, the combat graphics) for many sub-files.
    struct Parsed {
        bool ok = false;
        std::string error;
        xld_writer::Library library;
    };
    mutable std::map<std::string, Parsed> parsed;
};

// Sub-file n of the library family whose file 0 is lib0 (".../NAME0.XLD").
// Null (and a finding of class `cls`) when the file, its parse or the
// sub-file is missing or empty; a library that does not parse is always an
// error (reported by the check of every library). `use`, when given, is
// what the game loads the sub-file for: the finding names it.
const Bytes* Subfile(const Index& ix, const std::string& lib0, uint16_t n, Problems* p, Class cls = kError,
                     const char* use = nullptr) {
    const int lib = xld_writer::SubfileLibrary(n), index = xld_writer::SubfileIndex(n);
    const std::string path = xld_writer::LibraryPath(lib0, lib < 0 ? 0 : lib);
    const Bytes* file = ix.File(path);
    if (lib < 0 || !file) {
        if (use) Classed(p, cls, path, "missing (sub-file %u: %s)", unsigned(n), use);
        else Classed(p, cls, path, "missing (sub-file %u)", unsigned(n));
        return nullptr;
    }
    auto [it, first] = ix.parsed.try_emplace(path);
    Index::Parsed& lib_parsed = it->second;
    if (first) lib_parsed.ok = xld_writer::Parse(file->data(), file->size(), &lib_parsed.library, &lib_parsed.error);
    if (!lib_parsed.ok) {
        Classed(p, cls, path, "%s", lib_parsed.error.c_str());
        return nullptr;
    }
    const std::vector<Bytes>& subfiles = lib_parsed.library.subfiles;
    if (size_t(index) >= subfiles.size() || subfiles[size_t(index)].empty()) {
        if (use) Classed(p, cls, path, "sub-file %u missing or empty (%s)", unsigned(n), use);
        else Classed(p, cls, path, "sub-file %u missing or empty", unsigned(n));
        return nullptr;
    }
    return &subfiles[size_t(index)];
}

// The conversions of a printf format, in order ("s", "d", ...).
std::string Conversions(const std::string& fmt) {
    std::string out;
    for (size_t i = 0; i < fmt.size(); i++) {
        if (fmt[i] != '%') continue;
        if (++i < fmt.size() && fmt[i] == '%') continue;
        while (i < fmt.size() && strchr("-+ #0", fmt[i])) i++;
        while (i < fmt.size() && (isdigit(static_cast<unsigned char>(fmt[i])) || fmt[i] == '*' || fmt[i] == '.')) i++;
        while (i < fmt.size() && strchr("hlLqjzt", fmt[i])) i++;
        out += i < fmt.size() ? fmt[i] : '?';
    }
    return out;
}

// The kinds of a format's conversions: 's' a text, 'i' an integer, '?' any other.
std::string ArgumentKinds(const std::string& conv) {
    std::string out;
    for (char c : conv) out += c == 's' ? 's' : strchr("diuxX", c) ? 'i' : '?';
    return out;
}

// Text n of a SYSTEXTS file as the game finds it (its first entry), empty
// when it has none.
std::string SystemTextOf(const Bytes& data, int n) {
    char head[8];
    snprintf(head, sizeof head, "[%04d:", n);
    const auto at = std::search(data.begin(), data.end(), head, head + 6);
    if (at == data.end()) return std::string();
    return std::string(at + 6, std::find(at + 6, data.end(), ']'));
}

// The texts that the game formats, with the kinds of the arguments it passes.
struct FormattedText {
    int n;
    const char* args;
};
constexpr FormattedText kFormattedTexts[] = {
    {0, "sii"},    {22, "s"},     {48, "ii"},    {49, "i"},      {69, "ss"},     {92, "ss"},    {134, "sss"},
    {418, "s"},    {419, "s"},    {422, "s"},    {424, "i"},     {427, "ii"},    {517, "s"},    {518, "ss"},
    {552, "i"},    {557, "ii"},   {577, "sii"},  {579, "sii"},   {584, "ii"},    {586, "ii"},   {593, "ss"},
    {594, "s"},    {595, "s"},    {627, "s"},    {629, "s"},     {630, "s"},     {632, "ii"},   {673, "ii"},
    {674, "s"},    {677, "i"},    {678, "i"},    {679, "i"},     {680, "ii"},    {684, "i"},    {731, "s"},
    {736, "s"},    {737, "s"},    {738, "s"},    {739, "s"},     {740, "s"},     {748, "siiiii"}, {749, "siiii"},
    {750, "s"},    {752, "s"},    {774, "s"},
};

// The labels that one screen shows together (each list ends with 0).
struct ScreenLabels {
    const char* name;
    int texts[14];
};
constexpr ScreenLabels kScreenLabels[] = {
    {"the map's pop-up menu", {14, 6, 7, 8, 9, 74, 11, 130, 12, 723, 696, 0}},
    {"the member menu", {70, 10, 4, 5, 701, 0}},
    // 20 and 607 both use an item, the one offered for type 8, the other for the rest.
    {"the item menu", {15, 17, 16, 18, 19, 20, 131, 574, 0}},
    {"the item menu", {15, 17, 16, 18, 19, 607, 131, 574, 0}},
    {"the participant menu", {746, 1, 2, 3, 199, 198, 200, 488, 696, 546, 0}},
    {"the main menu", {700, 702, 703, 704, 705, 706, 707, 708, 709, 0}},
    {"the options window", {741, 742, 743, 415, 416, 64, 0}},
    {"the inventory's display buttons", {54, 55, 56, 0}},
    {"the attribute display", {649, 650, 651, 652, 653, 654, 655, 656, 657, 658, 659, 660, 0}},
    {"the character display", {633, 634, 667, 668, 0}},
    {"the condition display", {661, 662, 669, 670, 671, 672, 13, 0}},
    {"the examine window", {676, 675, 681, 682, 128, 683, 64, 0}},
    {"the details window", {685, 686, 688, 689, 690, 691, 692, 693, 0}},
    {"the conversation's entries", {500, 491, 492, 493, 494, 495, 0}},
    {"the condition names", {609, 610, 611, 612, 613, 614, 615, 616, 617, 618, 619, 620, 0}},
};

const char* const kLanguages[3] = {"GERMAN", "ENGLISH", "FRENCH"};
std::string Index::Lang() const { return std::string("XLDLIBS/") + kLanguages[language] + "/"; }
const char* const kStateNames[5] = {"PRTCHAR", "AUTOMAP", "CHESTDT", "MERCHDT", "NPCCHAR"};

// These palettes cycle their colours in the 3D view's shading tables: a 2D
// map that uses one reports an error at every animation step.
bool PaletteCycles3D(unsigned p) {
    for (unsigned c : {3u, 55u, 14u, 25u, 49u, 51u, 15u})
        if (p == c) return true;
    return false;
}


// SETUP.INI as the game's start-up and Read_setup_value read it. Without
// the file every read reports error 29 and Write_setup_value keeps nothing
// the options window sets; a missing key is no error, its reader takes its
// default (English, no demo, the options' own values). The result is the
// language the game plays in (0 German, 1 English, 2 French): LANGUAGE's
// first character, 1 to 3.
int CheckSetup(const Index& ix, Problems* p) {
    const Bytes* ini = ix.File("SETUP.INI");
    if (!ini) {
        Report(p, "SETUP.INI", "missing: every read of it is an error and the options are never kept");
        return 1;
    }
    std::string section;
    std::map<std::string, std::string> values;
    size_t i = 0;
    while (i < ini->size()) {
        size_t e = i;
        while (e < ini->size() && (*ini)[e] != '\n') e++;
        std::string line(ini->begin() + long(i), ini->begin() + long(e));
        i = e + 1;
        size_t s = line.find_first_not_of(" \t\r");
        if (s == std::string::npos) continue;
        line = line.substr(s);
        line = line.substr(0, line.find_first_of(" \t\r"));
        if (line.size() > 1 && line.front() == '[' && line.back() == ']') {
            section = Upper(line.substr(1, line.size() - 2));
            continue;
        }
        const size_t eq = line.find('=');
        if (eq != std::string::npos) values.emplace(section + "/" + Upper(line.substr(0, eq)), line.substr(eq + 1));
    }
    auto want = [&](const char* key, const char* instead) -> const std::string* {
        auto it = values.find(key);
        if (it == values.end()) {
            Warn(p, "SETUP.INI", "no %s: the game takes %s", key, instead);
            return nullptr;
        }
        return &it->second;
    };
    int language = 1;
    if (const std::string* lang = want("SYSTEM/LANGUAGE", "English")) {
        const int n = atoi(lang->substr(0, 1).c_str());
        if (n < 1 || n > 3) Warn(p, "SETUP.INI", "LANGUAGE=%s is not 1, 2 or 3: the game takes English", lang->c_str());
        else language = n - 1;
    }
    want("SYSTEM/DEMO", "no demo");
    for (const char* k : {"VELMOR/3D_WINDOW_SIZE", "VELMOR/COMBAT_DETAIL_LEVEL", "VELMOR/COMBAT_MESSAGE_SPEED",
                          "VELMOR/MIDI_VOLUME", "VELMOR/DIGI_VOLUME"})
        want(k, "its default");
    return language;
}

// A figure graphic: 6-byte header (width, height, ...), 16 frames.
void CheckFigure(const std::string& name, const Bytes& g, int w, int h, Problems* p) {
    if (g.size() < 6) return Report(p, name, "figure shorter than its header");
    if (Get16(g, 0) != w || Get16(g, 2) != h)
        Report(p, name, "figure frames %ux%u, expected %dx%d", Get16(g, 0), Get16(g, 2), w, h);
    else if (g.size() < 6 + size_t(16) * w * h)
        Report(p, name, "figure holds fewer than 16 frames");
}

// The character's full-body picture of the inventory: a 6-byte header
// (width, height, ...) and all its pixels, no larger than the body list.
void CheckFullBodyPicture(const Index& ix, uint16_t n, Problems* p) {
    const Bytes* g = Subfile(ix, "XLDLIBS/FBODPIX0.XLD", n, p);
    if (!g) return;
    const std::string name = "full-body picture " + std::to_string(n);
    if (g->size() < 6) return Report(p, name, "shorter than its header");
    const uint16_t w = Get16(*g, 0), h = Get16(*g, 2);
    if (!w || !h || w > 128 || h > 168) Report(p, name, "size %ux%u outside 128 x 168", w, h);
    else if (g->size() < 6 + size_t(w) * h) Report(p, name, "holds fewer than %ux%u pixels", w, h);
}

void CheckCharacter(const Index& ix, const std::string& name, const Bytes& c, uint32_t items, Problems* p) {
    if (c.size() != size_t(kCharacterSize)) return Report(p, name, "record of %zu bytes, not 940", c.size());
    if (c[10]) {
        if (const Bytes* port = Subfile(ix, "XLDLIBS/SMLPORT0.XLD", c[10], p))
            if (port->size() < size_t(kPortraitSize)) Report(p, name, "portrait %u shorter than 34 x 37", c[10]);
    }
    for (int k = 0; k < 2; k++) {
        const uint16_t set = Get16(c, 18 + 2 * k);
        if (!set) continue;
        const Bytes* texts = Subfile(ix, ix.Lang() + "EVNTTXT0.XLD", set, p);
        uint16_t count = 0xFFFF;
        if (texts) Check_text_block(name + " event texts", *texts, p, &count);
        if (const Bytes* s = Subfile(ix, "XLDLIBS/EVNTSET0.XLD", set, p))
            Check_event_set(name + " event set", *s, count, p);
    }
    // Known spells: each one exists and its class is the character's, and a
    // caster has the spell points for two casts of the dearest.
    int dearest = 0;
    for (int k = 0; k < 7; k++)
        for (int n = 1; n <= 30; n++) {
            if (!(Get32(c, 242 + 4 * size_t(k)) >> n & 1)) continue;
            const DemoSpell* spell = FindDemoSpell(k, n);
            if (!spell) Strict(p, name, "knows spell %d:%d, which the demo does not have", k, n);
            else dearest = std::max(dearest, int(spell->cost));
            if (!(c[4] >> k & 1)) Strict(p, name, "knows spell %d:%d without spell class %d", k, n, k);
        }
    if (Get16(c, 208) < 2 * dearest)
        Strict(p, name, "%u spell points, fewer than two casts of its dearest spell (%d)", Get16(c, 208), dearest);
    for (int slot = 1; slot <= 33; slot++) {
        const size_t at = 736 + 6 * size_t(slot);
        const uint16_t item = Get16(c, at + 4);
        if (item && c[at] && item > items) Report(p, name, "slot %d holds item %u beyond the item list", slot, item);
    }
}

// The blocks of a 2D block list as (width, height); false when they do not
// fill the sub-file.
bool BlockSizes(const Bytes& b, std::vector<std::pair<int, int>>* blocks) {
    size_t at = 0;
    while (at + 2 <= b.size()) {
        if (blocks) blocks->push_back({b[at], b[at + 1]});
        at += 2 + size_t(b[at]) * b[at + 1] * 3;
    }
    return at == b.size();
}

// The maps a saved game names, and its changes against them: each map must
// exist and walk whole, the party's square lie on its map, and every change
// do something there (the game ignores the rest without a word).
void CheckSavedGameMaps(const Index& ix, const std::string& name, const SavedGameContents& c, Problems* p) {
    std::set<uint16_t> maps = {c.map};
    for (const SavedChange& e : c.changes) maps.insert(e.map);
    for (const uint16_t n : maps) {
        const Bytes* m = Subfile(ix, "XLDLIBS/MAPDATA0.XLD", n, p);
        if (!m) continue;
        const std::string map_name = name + " map " + std::to_string(n);
        if (m->size() < 10) {
            Check_map(map_name, *m, {}, p);
            continue;
        }
        const bool is3d = (*m)[2] == 1;
        const int w = (*m)[4], h = (*m)[5], npcs = (Get16(*m, 0) & 0x4000) ? 96 : 32;
        MapContext ctx;
        std::vector<std::pair<int, int>> blocks;
        if (!is3d) {
            const uint8_t tiles = (*m)[6];
            ctx.icon_data = Subfile(ix, "XLDLIBS/ICONDAT0.XLD", tiles, p);
            if (const Bytes* g = Subfile(ix, "XLDLIBS/ICONGFX0.XLD", tiles, p)) {
                ctx.icon_graphics = uint32_t(g->size() / 256);
                ctx.icon_pixels = g;
            }
            if (const Bytes* b = Subfile(ix, "XLDLIBS/BLKLIST0.XLD", tiles, p))
                if (!BlockSizes(*b, &blocks)) Report(p, "XLDLIBS/BLKLIST0.XLD", "blocks do not fill sub-file %u", tiles);
        }
        if (const Bytes* t = Subfile(ix, ix.Lang() + "MAPTEXT0.XLD", n, p)) {
            uint16_t count = 0;
            Check_text_block(map_name + " texts", *t, p, &count);
            ctx.map_text_count = count;
        }
        const size_t before = p->size();
        Check_map(map_name, *m, ctx, p);
        if (p->size() != before) continue;  // the sections do not walk: nothing more to read
        auto inside = [&](int x, int y) { return x >= 1 && y >= 1 && x <= w && y <= h; };
        if (n == c.map && !inside(c.x, c.y)) Report(p, name, "the party's square (%u, %u) lies outside map %u", c.x, c.y, n);
        const size_t rows = 10 + 10 * size_t(npcs) + size_t(w) * h * 3;
        for (const SavedChange& e : c.changes) {
            if (e.map != n) continue;
            const char* refusal = nullptr;
            if (e.kind > 10) refusal = "is of no kind";
            else if (!is3d && e.kind >= 2 && e.kind <= 4) refusal = "is for 3D maps";
            else if (is3d && (e.kind <= 1 || e.kind == 8 || e.kind == 9)) refusal = "is for 2D maps";
            else if (e.kind == 5 || e.kind == 6) {
                if (e.x >= 96) refusal = "names an NPC slot above 95";
            } else if (!inside(e.x, e.y)) refusal = "lies outside the map";
            else if ((e.kind == 8 || e.kind == 9) && e.value >= blocks.size()) refusal = "stamps a block beyond the block list";
            else if (e.kind == 7 || e.kind == 10) {
                size_t r = rows;
                for (int y = 0; y < e.y; y++) r += 2 + 6 * size_t(Get16(*m, r));
                bool found = false;
                for (uint16_t k = 0; k < Get16(*m, r) && !found; k++) found = Get16(*m, r + 2 + 6 * size_t(k)) == e.x;
                if (!found) refusal = "finds no event entry";
            }
            if (refusal)
                Warn(p, name, "change of kind %u at (%u, %u) of map %u %s: it changes nothing", e.kind, e.x, e.y, n, refusal);
        }
    }
}

// A party character's figure on a map (an NPC record of kind 0): the map,
// the NPC slot and the character number.
struct PartyFigure {
    uint16_t map, slot, character;
};
std::vector<PartyFigure> PartyFigures(const Index& ix) {
    std::vector<PartyFigure> out;
    for (int lib = 0; lib <= 9; lib++) {
        const Bytes* file = ix.File(xld_writer::LibraryPath("XLDLIBS/MAPDATA0.XLD", lib));
        xld_writer::Library maps;
        if (!file || !xld_writer::Parse(file->data(), file->size(), &maps)) continue;
        for (uint16_t n = 1; n <= 999; n++) {
            const size_t index = size_t(xld_writer::SubfileIndex(n));
            if (xld_writer::SubfileLibrary(n) != lib || index >= maps.subfiles.size()) continue;
            const Bytes& m = maps.subfiles[index];
            if (m.size() < 10) continue;
            const int npcs = (Get16(m, 0) & 0x4000) ? 96 : 32;
            const uint8_t kind = (Get16(m, 0) & 0x2000) ? 7 : 3;
            for (int i = 0; i < npcs && 20 + 10 * size_t(i) <= m.size(); i++) {
                const size_t r = 10 + 10 * size_t(i);
                if (m[r] && (m[r + 6] & kind) == 0) out.push_back({n, uint16_t(i), m[r]});
            }
        }
    }
    return out;
}

// A member of the party whose figure still stands on a map: the party
// meets him there too, in its way and ready to talk as someone else. A
// join from the map keeps the figure off it (its NPC-off flag of bit array
// 3, npc_off; the array's 49152 bits hold flags for maps 1 to 512 only).
void CheckMembersOffTheirMaps(const std::vector<PartyFigure>& figures, const std::string& name,
                              const std::vector<uint16_t>& party, const Bytes& npc_off, Problems* p) {
    for (const PartyFigure& f : figures) {
        if (std::find(party.begin(), party.end(), f.character) == party.end()) continue;
        constexpr uint32_t kMapsWithFlags = sizeof GameStateBlock::npc_off_flags * 8 / NPC_SLOTS_PER_MAP;
        if (f.map > kMapsWithFlags) {
            Report(p, name, "character %u of the party also stands on map %u (NPC %u): no NPC-off flag keeps it off",
                   f.character, f.map, f.slot);
            continue;
        }
        const uint16_t bit = Npc_off_flag_number(f.map, f.slot);
        if (bit / 8u < npc_off.size() && (npc_off[bit / 8u] >> (bit & 7) & 1)) continue;
        Report(p, name, "character %u of the party also stands on map %u (NPC %u): its NPC-off flag %u is not set",
               f.character, f.map, f.slot, unsigned(bit));
    }
}

}  // namespace

void Check_system_texts(const std::string& name, const Bytes& data, Problems* p) {
    if (data.empty()) return Report(p, name, "empty");
    // The loader (Parse_system_texts) zeroes the file's last byte: only a
    // text that runs to the end of the file, without its ']', loses a
    // character to it. Bytes after the last ']' (a line break) are ignored.
    Bytes t = data;
    t.back() = 0;
    std::vector<long> start(kSystemTextCount, -1);
    size_t pos = 0;
    while (true) {
        while (pos < t.size() && t[pos] != '[') pos++;
        if (pos >= t.size() || !t[pos]) break;
        char num[5] = {0, 0, 0, 0, 0};
        for (int i = 0; i < 4 && pos + 1 + i < t.size(); i++) num[i] = char(t[pos + 1 + size_t(i)]);
        const uint16_t n = uint16_t(strtol(num, nullptr, 10));
        const size_t text = pos + 6;
        if (n >= kSystemTextCount) Report(p, name, "text number %s out of range", num);
        else if (start[n] >= 0) Report(p, name, "text %u defined twice", unsigned(n));
        else start[n] = long(text);
        pos = text;
        while (pos < t.size() && t[pos] != ']') pos++;
        if (pos >= t.size()) {
            if (text < t.size() && data.back() != ']')
                Report(p, name, "text %s has no closing ']': the loader zeroes its last character", num);
            break;
        }
        t[pos++] = 0;
    }
    int missing = 0;
    for (int n = 0; n < kSystemTextCount; n++)
        if (start[n] < 0 || size_t(start[n]) > t.size()) missing++;
    if (missing) Warn(p, name, "%d of the texts 0 to 799 not defined: the game shows \"NOT DEFINED\" for them", missing);
    auto text = [&](int n) {
        if (start[n] < 0 || size_t(start[n]) >= t.size()) return std::string();
        return std::string(reinterpret_cast<const char*>(&t[size_t(start[n])]));
    };
    // What the game passes to each text that it formats, in order: 's' a
    // name, 'i' a number. A text asking for fewer loses what the player
    // should read; one asking for more, or another kind, prints what was not
    // passed. (596-598 are formatted with a member's name on the portraits
    // but shown as they are by the 3D view's pointer, so they are left out.)
    for (const FormattedText& f : kFormattedTexts) {
        const std::string t = text(f.n);
        if (ArgumentKinds(Conversions(t)) == f.args) continue;
        if (f.args[0] == 's' && strspn(f.args + 1, "i") == strlen(f.args + 1) && f.args[1])
            Warn(p, name, "text %d needs a name and %zu numbers as its directives", f.n, strlen(f.args) - 1);
        else if (f.args[0] == 's' && !f.args[1])
            Warn(p, name, "text %d needs a name as its one directive", f.n);
        else if (strspn(f.args, "i") == strlen(f.args))
            Warn(p, name, "text %d needs %zu number%s as its directives", f.n, strlen(f.args),
                   strlen(f.args) == 1 ? "" : "s");
        else
            Warn(p, name, "text %d needs the directives %s (s a name, i a number)", f.n, f.args);
    }
    // Entries of the member and participant menus are labels: one ending in
    // a full stop was worded as a message for another use of its number.
    for (int n : {1, 2, 3, 4, 5, 10, 70})
        if (!text(n).empty() && text(n).back() == '.') Strict(p, name, "menu label %d reads as a sentence", n);
    // The inventory's display buttons are 14 x 13: a label wider than their
    // inside runs over the fields beside them.
    for (int n : {57, 58, 59})
        if (Text_width(text(n)) > 12) Strict(p, name, "label %d is wider than its 14-pixel button", n);
    // Labels shown side by side on one screen: two that read alike leave the
    // player unable to tell their entries apart.
    for (const ScreenLabels& screen : kScreenLabels)
        for (size_t i = 0; screen.texts[i]; i++)
            for (size_t j = i + 1; screen.texts[j]; j++)
                if (!text(screen.texts[i]).empty() && Upper(text(screen.texts[i])) == Upper(text(screen.texts[j])))
                    Strict(p, name, "texts %d and %d read alike on %s", screen.texts[i], screen.texts[j], screen.name);
}

void Check_picture(const std::string& name, const Bytes& d, Problems* p) {
    auto find = [&](const char* tag) -> long {
        for (size_t i = 0; i + 5 <= d.size(); i++)
            if (!memcmp(&d[i], tag, 4)) return long(i);
        return -1;
    };
    const long bmhd = find("BMHD"), cmap = find("CMAP"), body = find("BODY");
    if (bmhd < 0 || size_t(bmhd) + 8 + 20 > d.size()) return Report(p, name, "no bitmap header");
    if (cmap < 0 || size_t(cmap) + 8 + 576 > d.size() || GetBE32(d, size_t(cmap) + 4) < 576)
        return Report(p, name, "no colour map of 192 colours");
    if (body < 0 || body < cmap + 8 + 576) return Report(p, name, "no body behind the colour map");
    const int w = GetBE16(d, size_t(bmhd) + 8), h = GetBE16(d, size_t(bmhd) + 10);
    if (!w || !h) return Report(p, name, "size %dx%d", w, h);
    size_t at = size_t(body) + 8;
    if (d[size_t(bmhd) + 18] == 0) {
        if (at + size_t(w) * h > d.size()) Report(p, name, "body shorter than %dx%d", w, h);
        return;
    }
    for (int r = 0; r < h; r++) {
        int c = 0;
        while (c < w) {
            if (at >= d.size()) return Report(p, name, "body ends in row %d", r);
            const int n = int8_t(d[at++]);
            int count = 0;
            if (n >= 0) {
                count = n + 1;
                if (at + size_t(count) > d.size()) return Report(p, name, "body ends in row %d", r);
                at += size_t(count);
            } else if (n != -128) {
                count = -n + 1;
                if (at >= d.size()) return Report(p, name, "body ends in row %d", r);
                at++;
            }
            c += count;
        }
        if (c != w) return Report(p, name, "row %d runs %d pixels past its end", r, c - w);
    }
}

void Check_text_block(const std::string& name, const Bytes& d, Problems* p, uint16_t* count_out) {
    if (count_out) *count_out = 0;
    if (d.size() < 2) return Report(p, name, "text block shorter than its count");
    const uint16_t n = Get16(d, 0);
    if (2 + 2 * size_t(n) > d.size()) return Report(p, name, "length table of %u texts does not fit", n);
    size_t at = 2 + 2 * size_t(n);
    for (uint16_t k = 0; k < n; k++) {
        const uint16_t len = Get16(d, 2 + 2 * size_t(k));
        if (at + len > d.size()) return Report(p, name, "text %u runs past the block", k);
        if (!len || !memchr(&d[at], 0, len)) return Report(p, name, "text %u has no terminating zero", k);
        at += len;
    }
    if (count_out) *count_out = n;
}

namespace {
// Text k of a block that Check_text_block accepts, up to its zero.
std::string BlockText(const Bytes& d, uint16_t k) {
    size_t at = 2 + 2 * size_t(Get16(d, 0));
    for (uint16_t i = 0; i < k; i++) at += Get16(d, 2 + 2 * size_t(i));
    return std::string(reinterpret_cast<const char*>(&d[at]));
}

// What the player reads of a text from offset `from`: up to the next
// sub-block mark, without its text commands ({WORD...} and the like print
// nothing of their own).
std::string ReadPart(const std::string& text, size_t from) {
    std::string out;
    for (size_t i = from; i < text.size(); i++) {
        if (text[i] != '{') {
            out += text[i];
            continue;
        }
        if (text.compare(i, 5, "{BLOK") == 0) break;
        const size_t close = text.find('}', i);
        if (close == std::string::npos) break;
        i = close;
    }
    return out;
}

// The demo's house style: a text the player reads as words ends as a
// sentence, with a stop, a question mark or an exclamation mark (maybe
// inside a closing quote). A part without a letter (a list's labels only
// follow it) is no sentence.
void CheckSentence(Problems* p, const std::string& name, const std::string& part) {
    if (std::none_of(part.begin(), part.end(), [](char c) { return isalpha(static_cast<unsigned char>(c)); }))
        return;
    std::string t = part;
    while (!t.empty() && isspace(static_cast<unsigned char>(t.back()))) t.pop_back();
    if (!t.empty() && (t.back() == '"' || t.back() == '\'')) t.pop_back();
    if (!t.empty() && strchr(".?!", t.back())) return;
    const std::string end = part.size() > 32 ? "..." + part.substr(part.size() - 32) : part;
    Strict(p, name, "does not end as a sentence: \"%s\"", end.c_str());
}

// Every text of a text block as the player reads it printed whole: up to
// its first sub-block mark (the labels of its answers or topics follow).
void CheckTextSentences(const std::string& name, const Bytes& block, Problems* p) {
    Problems quiet;
    uint16_t count = 0;
    Check_text_block(name, block, &quiet, &count);
    for (uint16_t k = 0; k < count; k++)
        CheckSentence(p, name + " text " + std::to_string(k), ReadPart(BlockText(block, k), 0));
}
}  // namespace

// A combat spell's handler works only in a battle: its record may allow
// location 5 and no other.
void Check_spell_locations(const Bytes& d, Problems* p) {
    for (const DemoSpell& s : kDemoSpells) {
        if (!s.combat) continue;
        const uint8_t locations = d[size_t(s.cls * 30 + s.number - 1) * 5];
        if (locations != kCombatSpellLocations)
            Strict(p, "XLDLIBS/SPELLDAT.DAT", "combat spell %u:%u castable at locations 0x%02X, not in combat alone",
                   s.cls, s.number, locations);
    }
}

namespace {
// Whether a Text event reads the text its byte 5 names: kinds above 13 do
// nothing, kind 5 shows nothing, and in kinds 11-13 the number 255 clears
// the conversation's text instead (Text_event).
bool ShowsText(const uint8_t* b) { return b[1] <= 13 && b[1] != 5 && (b[1] < 11 || b[5] != 255); }
}  // namespace

void Check_event_set(const std::string& name, const Bytes& d, uint32_t text_count, Problems* p) {
    if (d.size() < 4) return Report(p, name, "event set shorter than its header");
    const uint16_t chains = Get16(d, 0);
    const size_t blocks_at = 4 + 2 * size_t(chains);
    if (blocks_at > d.size() || (d.size() - blocks_at) % 12)
        return Report(p, name, "%u chains and the blocks do not fill the sub-file", chains);
    const size_t blocks = (d.size() - blocks_at) / 12;
    for (uint16_t c = 0; c < chains; c++) {
        const uint16_t first = Get16(d, 4 + 2 * size_t(c));
        if (first != 0xFFFF && first >= blocks) Report(p, name, "chain %u starts at missing block %u", c, first);
    }
    for (size_t b = 0; b < blocks; b++) {
        const size_t at = blocks_at + 12 * b;
        const uint16_t next = Get16(d, at + 10);
        if (d[at] < 1 || d[at] > 29) Report(p, name, "block %zu has event type %u", b, d[at]);
        if (next != 0xFFFF && (next >= blocks || next == b)) Report(p, name, "block %zu continues at %u", b, next);
        if (d[at] == 4 && ShowsText(&d[at]) && text_count != 0xFFFF && d[at + 5] >= text_count)
            Report(p, name, "block %zu shows missing text %u", b, d[at + 5]);
    }
}

// Where a 2D map's sections lie, for the checks of its events.
struct MapLayout {
    int w, h;
    size_t squares, rows, blocks_at, chain_table;
    uint16_t blocks;
};

// The clock runs the chain of the party's square (Normal) again at every
// time step while the party stands there: a chain on a square the party can
// stand on that opens a window must, on every way through it that opens
// one, move the party off (a Map exit elsewhere, a script scene) or switch
// itself off (a Modify of its own chain's bit, or a Change icon that gives
// its own square trigger modes without Normal); else its window comes back
// while the party stands still. The walk follows next and, for the types
// that branch (Door, Chest, Query), word 8.
void CheckSquaresStoodOn(const std::string& name, const Bytes& m, const MapLayout& l, const Bytes& icons,
                         Problems* p) {
    const auto blocked = [&](unsigned icon) {
        return icon >= 2 && size_t(icon - 2) * 8 + 8 <= icons.size() && (Get32(icons, size_t(icon - 2) * 8) & (1u << 11));
    };
    const auto chain_of = [&](uint16_t block) -> int {
        for (int c = 0; c < 250; c++)
            if (Get16(m, l.chain_table + 2 * size_t(c)) == block) return c;
        return -1;
    };
    enum : uint8_t { kWindow = 1, kOff = 2 };
    size_t r = l.rows;
    for (int y = 0; y <= l.h; y++) {
        const uint16_t n = Get16(m, r);
        for (uint16_t e = 0; e < n; e++) {
            const size_t at = r + 2 + 6 * size_t(e);
            const uint16_t x = Get16(m, at), modes = Get16(m, at + 2), first = Get16(m, at + 4);
            if (!(modes & 1) || x < 1 || y < 1 || x > l.w || first >= l.blocks) continue;
            const uint8_t* q = &m[l.squares + 3 * (size_t(y - 1) * l.w + x - 1)];
            if (blocked((q[0] << 4) | (q[1] >> 4)) || blocked(((q[1] & 15) << 8) | q[2])) continue;
            const int chain = chain_of(first);
            if (chain < 0) continue;  // begins no chain: never runs
            // Depth-first over (block, what the way did so far).
            std::set<std::pair<uint16_t, uint8_t>> seen;
            std::vector<std::pair<uint16_t, uint8_t>> todo = {{first, 0}};
            bool faulty = false;
            while (!todo.empty() && !faulty) {
                auto [b, state] = todo.back();
                todo.pop_back();
                if (b >= l.blocks || !seen.insert({b, state}).second) continue;
                const size_t k = l.blocks_at + 12 * size_t(b);
                const uint8_t type = m[k], b1 = m[k + 1], b2 = m[k + 2], b3 = m[k + 3], b4 = m[k + 4];
                const uint16_t word6 = Get16(m, k + 6), word8 = Get16(m, k + 8), next = Get16(m, k + 10);
                const bool window = (type == 4 && (b1 <= 3 || b1 == 7 || b1 == 8 || b1 == 10)) ||
                                    (type == 12 && (b1 == 31 || b1 == 43)) || type == 2 || type == 3 || type == 10 ||
                                    type == 11 || type == 18 || type == 24;
                const bool moves = (type == 1 && (word6 != 0 || b1 != x || b2 != y)) || type == 29;
                const bool own_square = (b3 & 1) ? b1 == 0 && b2 == 0 : b1 == x && b2 == y;
                const bool switches = (type == 13 && b1 == 1 && b2 == 1 && word6 == 0 && b3 == chain) ||
                                      (type == 9 && b4 == 10 && own_square && word8 == 0 && !(word6 & 1));
                if (window) state |= kWindow;
                if (moves || switches) state |= kOff;
                if (state & kOff) continue;  // this way leaves the square or stays quiet
                const bool branches = type == 2 || type == 3 || type == 12;
                const bool ends = next == 0xFFFF || (branches && word8 == 0xFFFF);
                if (ends && (state & kWindow)) faulty = true;
                if (next != 0xFFFF) todo.push_back({next, state});
                if (branches && word8 != 0xFFFF) todo.push_back({word8, state});
            }
            if (faulty)
                Strict(p, name, "square (%u, %d): chain %d opens a window again at every time step the party stands there",
                       x, y, chain);
        }
        r += 2 + 6 * size_t(n);
    }
}

// Whether a 2D square shows its ground alone: no overlay, one that is not
// drawn (icon flag 21), or a decoration that looks like ground, a sprinkle
// (a few flowers) that in none of its frames covers an eighth of the
// square in colours other than those of the underlay's pixels under it.
// Icons without their record or graphics count as drawn.
bool LooksLikeGround(unsigned overlay, unsigned underlay, const Bytes& icons, const Bytes* graphics) {
    constexpr int kMarked = 256 / 8;
    constexpr uint32_t kNotDrawn = 1u << 21;
    if (overlay < 2) return true;
    const auto record = [&](unsigned icon) { return size_t(icon - 2) * 8 + 8 <= icons.size() ? size_t(icon - 2) * 8 : SIZE_MAX; };
    const size_t o = record(overlay);
    if (o == SIZE_MAX) return false;
    if (Get32(icons, o) & kNotDrawn) return true;
    if (!graphics) return false;
    const auto pixels = [&](size_t r, int frame) -> const uint8_t* {
        const size_t g = size_t(Get16(icons, r + 4)) + size_t(frame);
        return g * 256 + 256 <= graphics->size() ? &(*graphics)[g * 256] : nullptr;
    };
    const size_t u = underlay >= 2 ? record(underlay) : SIZE_MAX;
    const uint8_t* ground = u == SIZE_MAX || (Get32(icons, u) & kNotDrawn) ? nullptr : pixels(u, 0);
    for (int f = 0; f < std::max(1, int(icons[o + 6])); f++) {
        const uint8_t* px = pixels(o, f);
        if (!px) return false;
        int marked = 0;
        for (int i = 0; i < 256; i++) marked += px[i] != 0 && px[i] != (ground ? ground[i] : 0);
        if (marked >= kMarked) return false;
    }
    return true;
}

// An exit within the map (a Map exit to map 0, of a kind that moves the
// party) on a square stepped on (Normal) moves the party with no walk
// between, the screen repainted first. The demo draws such a square as what
// it is, with an icon over its ground (an overlay) that does not look like
// ground (LooksLikeGround), and sets the party down where no straight walk
// on, in any of the eight directions over squares it can stand on, leads
// back onto that square: else a key held through it walks the party round
// in a loop. The walk follows next and, for the types that branch (Door,
// Chest, Query), word 8.
void CheckExitsWithinTheMap(const std::string& name, const Bytes& m, const MapLayout& l, const Bytes& icons,
                            const Bytes* graphics, Problems* p) {
    constexpr uint8_t kMapExit = 1, kToMainMenu = 4, kNowhere = 7, kOffsetX = 8, kOffsetY = 9, kOffsetXY = 10;
    const auto overlay = [&](int x, int y) {
        const uint8_t* q = &m[l.squares + 3 * (size_t(y - 1) * l.w + x - 1)];
        return unsigned(q[0] << 4 | q[1] >> 4);
    };
    const auto plain = [&](int x, int y) {
        const uint8_t* q = &m[l.squares + 3 * (size_t(y - 1) * l.w + x - 1)];
        return LooksLikeGround(overlay(x, y), unsigned((q[1] & 15) << 8 | q[2]), icons, graphics);
    };
    const auto blocked = [&](int x, int y) {
        const uint8_t* q = &m[l.squares + 3 * (size_t(y - 1) * l.w + x - 1)];
        for (const unsigned icon : {overlay(x, y), unsigned((q[1] & 15) << 8 | q[2])})
            if (icon >= 2 && size_t(icon - 2) * 8 + 8 <= icons.size() && (Get32(icons, size_t(icon - 2) * 8) & (1u << 11)))
                return true;
        return false;
    };
    size_t r = l.rows;
    for (int y = 0; y <= l.h; y++) {
        const uint16_t n = Get16(m, r);
        for (uint16_t e = 0; e < n; e++) {
            const size_t at = r + 2 + 6 * size_t(e);
            const int x = Get16(m, at);
            if (!(Get16(m, at + 2) & 1) || x < 1 || y < 1 || x > l.w) continue;
            std::set<uint16_t> seen;
            std::vector<uint16_t> todo = {Get16(m, at + 4)};
            while (!todo.empty()) {
                const uint16_t b = todo.back();
                todo.pop_back();
                if (b >= l.blocks || !seen.insert(b).second) continue;
                const size_t k = l.blocks_at + 12 * size_t(b);
                const uint8_t type = m[k], kind = m[k + 5];
                if (type == 2 || type == 3 || type == 12) todo.push_back(Get16(m, k + 8));
                todo.push_back(Get16(m, k + 10));
                if (type != kMapExit || Get16(m, k + 6) != 0 || kind == kToMainMenu || kind == kNowhere || kind > kOffsetXY)
                    continue;
                const auto to = [&](uint8_t v, bool offset, int own) { return offset ? own + int8_t(v) : v ? v : own; };
                const int tx = to(m[k + 1], kind == kOffsetX || kind == kOffsetXY, x);
                const int ty = to(m[k + 2], kind == kOffsetY || kind == kOffsetXY, y);
                if (tx == x && ty == y) continue;
                if (plain(x, y))
                    Strict(p, name, "square (%d, %d): an exit within the map on a square drawn as plain ground", x, y);
                for (int dy = -1; dy <= 1; dy++)
                    for (int dx = -1; dx <= 1; dx++) {
                        if (!dx && !dy) continue;
                        int cx = tx + dx, cy = ty + dy;
                        while (cx >= 1 && cy >= 1 && cx <= l.w && cy <= l.h && !blocked(cx, cy) && (cx != x || cy != y))
                            cx += dx, cy += dy;
                        if (cx == x && cy == y)
                            Strict(p, name,
                                   "square (%d, %d): an exit within the map to (%d, %d), from where a straight walk "
                                   "(%+d, %+d) leads back onto it",
                                   x, y, tx, ty, dx, dy);
                    }
            }
        }
        r += 2 + 6 * size_t(n);
    }
}

void Check_map(const std::string& name, const Bytes& m, const MapContext& ctx, Problems* p,
               uint32_t* chain_table_offset) {
    if (chain_table_offset) *chain_table_offset = 0;
    if (m.size() < 10) return Report(p, name, "shorter than the map header");
    const uint16_t flags = Get16(m, 0);
    const bool is3d = m[2] == 1, new_variant = flags & 0x2000;
    const int npcs = (flags & 0x4000) ? 96 : 32, w = m[4], h = m[5];
    if (!w || !h) return Report(p, name, "size %dx%d", w, h);
    size_t o = 10 + 10 * size_t(npcs);
    const size_t squares = o;
    o += size_t(w) * h * 3;
    const size_t rows = o;
    auto fits = [&](size_t n) { return o <= m.size() && n <= m.size() - o; };
    if (!fits(0)) return Report(p, name, "squares run past the end");
    for (int r = 0; r <= h; r++) {
        if (!fits(2)) return Report(p, name, "event row %d runs past the end", r);
        const size_t n = Get16(m, o);
        if (!fits(2 + 6 * n)) return Report(p, name, "event row %d runs past the end", r);
        o += 2 + 6 * n;
    }
    if (!fits(2)) return Report(p, name, "no event block count");
    const uint16_t blocks = Get16(m, o);
    o += 2;
    const size_t blocks_at = o;
    if (!fits(12 * size_t(blocks))) return Report(p, name, "event blocks run past the end");
    o += 12 * size_t(blocks);
    for (int i = 0; i < npcs; i++) {
        const size_t r = 10 + 10 * size_t(i);
        if (!m[r]) continue;
        const bool route = new_variant ? (m[r + 7] == 0 || m[r + 7] == 4) : ((m[r + 6] >> 2) & 3) == 0;
        o += route ? 2304 : 2;
        const uint16_t block = Get16(m, r + 2);
        if (block != 0xFFFF && block >= blocks) Report(p, name, "NPC %d starts at missing block %u", i, block);
    }
    if (!fits(0)) return Report(p, name, "NPC positions run past the end");
    if (is3d) {
        if (!fits(2)) return Report(p, name, "no automap location count");
        o += 2 + 19 * size_t(Get16(m, o));
        o += 64;
    }
    const size_t chains = is3d ? 64 : 250;
    if (!fits(2 * chains)) return Report(p, name, "chain table runs past the end");
    if (o + 2 * chains != m.size()) Report(p, name, "%zu bytes after the chain table", m.size() - o - 2 * chains);
    for (size_t c = 0; c < chains; c++) {
        const uint16_t first = Get16(m, o + 2 * c);
        if (first != 0xFFFF && first >= blocks) Report(p, name, "chain %zu starts at missing block %u", c, first);
    }
    if (chain_table_offset) *chain_table_offset = uint32_t(o);
    for (size_t b = 0; b < blocks; b++) {
        const size_t at = blocks_at + 12 * b;
        const uint16_t next = Get16(m, at + 10);
        if (m[at] < 1 || m[at] > 29) Report(p, name, "block %zu has event type %u", b, m[at]);
        if (next != 0xFFFF && (next >= blocks || next == b)) Report(p, name, "block %zu continues at %u", b, next);
        if (m[at] == 4 && ShowsText(&m[at]) && ctx.map_text_count != 0xFFFF && m[at + 5] >= ctx.map_text_count)
            Report(p, name, "block %zu shows missing map text %u", b, m[at + 5]);
    }
    size_t r = rows;
    for (int y = 0; y <= h; y++) {
        const uint16_t n = Get16(m, r);
        for (uint16_t e = 0; e < n; e++) {
            const size_t at = r + 2 + 6 * size_t(e);
            const uint16_t block = Get16(m, at + 4);
            if (Get16(m, at) > w) Report(p, name, "event row %d has x %u", y, Get16(m, at));
            if (block != 0xFFFF && block >= blocks) Report(p, name, "event row %d starts at missing block %u", y, block);
        }
        r += 2 + 6 * size_t(n);
    }
    if (is3d || !ctx.icon_data) return;
    const size_t records = ctx.icon_data->size() / 8;
    for (size_t i = 0; i < records; i++) {
        const uint32_t last = Get16(*ctx.icon_data, 8 * i + 4) + uint32_t((*ctx.icon_data)[8 * i + 6] ? (*ctx.icon_data)[8 * i + 6] : 1);
        if (last > ctx.icon_graphics) Report(p, name, "icon %zu shows missing graphics", i + 2);
    }
    for (size_t s = 0; s < size_t(w) * h; s++) {
        const uint8_t* q = &m[squares + 3 * s];
        const unsigned ov = (q[0] << 4) | (q[1] >> 4), ul = ((q[1] & 15) << 8) | q[2];
        for (unsigned icon : {ov, ul})
            if (icon >= 2 && icon - 2 >= records) {
                Report(p, name, "square (%zu, %zu) shows icon %u beyond the icon data", s % w + 1, s / w + 1, icon);
                return;
            }
    }
    CheckSquaresStoodOn(name, m, MapLayout{w, h, squares, rows, blocks_at, o, blocks}, *ctx.icon_data, p);
    CheckExitsWithinTheMap(name, m, MapLayout{w, h, squares, rows, blocks_at, o, blocks}, *ctx.icon_data,
                           ctx.icon_pixels, p);
}

void Check_saved_game(const std::string& name, const Bytes& d, Problems* p, SavedGameContents* contents) {
    if (contents) *contents = SavedGameContents{};
    size_t at = 0;
    // Takes n bytes; false when fewer are left.
    auto take = [&](size_t n) {
        if (n > d.size() - at) return false;
        at += n;
        return true;
    };
    if (!take(4) || !take(Get32(d, 0))) return Report(p, name, "the name runs past the end");
    if (!take(8)) return Report(p, name, "ends inside its header");
    if (Get32(d, at - 8) != SAVED_GAME_MAGIC) return Report(p, name, "wrong magic");
    if (Get32(d, at - 4) < OLDEST_SAVED_GAME_VERSION) return Report(p, name, "version %u is too old", Get32(d, at - 4));
    const size_t state = at;
    if (!take(GAME_STATE_SIZE + kSavedNpcSlotsSize + kSavedSoundSlotsSize))
        return Report(p, name, "ends inside its game state or slots");
    SavedGameContents c;
    c.map = Get16(d, state + offsetof(GameStateBlock, map));
    c.x = Get16(d, state + offsetof(GameStateBlock, x));
    c.y = Get16(d, state + offsetof(GameStateBlock, y));
    for (int m = 1; m <= int(PARTY_SLOTS); m++)
        if (const uint16_t n = Get16(d, state + offsetof(GameStateBlock, party_list) + 2 * size_t(m))) c.party.push_back(n);
    const auto* flags = &d[state + offsetof(GameStateBlock, npc_off_flags)];
    c.npc_off_flags.assign(flags, flags + sizeof GameStateBlock::npc_off_flags);
    static const char* const kBlocks[3] = {"permanent modification list", "modification list of the visit",
                                           "dialogue log"};
    for (int b = 0; b < 3; b++) {
        if (!take(4)) return Report(p, name, "ends before its %s", kBlocks[b]);
        const uint32_t size = Get32(d, at - 4);
        const size_t block = at;
        if (!size || !take(size)) return Report(p, name, "%s of %u bytes does not fit", kBlocks[b], size);
        const uint32_t entry = b < 2 ? 8 : 6;
        if (size < 2 || 2 + uint64_t(entry) * Get16(d, block) > size)
            return Report(p, name, "%s: %u entries do not fit its %u bytes", kBlocks[b], size < 2 ? 0u : Get16(d, block), size);
        if (b == 2) continue;
        for (uint16_t i = 0; i < Get16(d, block); i++) {
            const size_t e = block + 2 + 8 * size_t(i);
            c.changes.push_back({d[e], d[e + 1], d[e + 2], d[e + 3], Get16(d, e + 4), Get16(d, e + 6)});
        }
    }
    for (;;) {
        if (!take(4)) return Report(p, name, "ends before its end marker");
        const uint32_t size = Get32(d, at - 4);
        if (!size) break;
        const size_t header = at;
        if (!take(4) || !take(size)) return Report(p, name, "library record of %u bytes does not fit", size);
        const uint16_t type = Get16(d, header), library = Get16(d, header + 2);
        if ((type != 17 && type != 27 && type != 33 && type != 34 && type != 35) || library > 9)
            Report(p, name, "library record of file type %u, library %u, is no game-state library", type, library);
        std::string error;
        xld_writer::Library lib;
        if (!xld_writer::Parse(&d[header + 4], size, &lib, &error))
            Report(p, name, "library record of file type %u, library %u: %s", type, library, error.c_str());
    }
    if (contents) *contents = std::move(c);
}

// Every map of every map data library walks to its chain table, which ends
// the sub-file (the first map has its own, fuller check).
// A 3D map's automap needs its graphics (AUTOGFX0 sub-file 2 on maps
// without fatigue, else 1) and its palette (46 or 21) whole.
void CheckAutomapFiles(const Index& ix, const std::string& name, const Bytes& m, Problems* p) {
    if (m.size() < 10 || m[2] != 1) return;
    const bool no_fatigue = Get16(m, 0) & MAP_FLAG_NO_FATIGUE;
    // A missing one is told with the fixed loads.
    if (const Bytes* g = Subfile(ix, "XLDLIBS/AUTOGFX0.XLD", no_fatigue ? 2 : 1, p, kQuiet))
        if (g->size() < 0xC800) Report(p, name, "automap graphics shorter than 0xC800 bytes");
    if (const Bytes* pal = Subfile(ix, "XLDLIBS/PALETTE0.XLD", no_fatigue ? 46 : 21, p, kQuiet))
        if (pal->size() < 576) Report(p, name, "automap palette has fewer than 192 colours");
}

void CheckEveryMap(const Index& ix, Problems* p) {
    for (int lib = 0; lib <= 9; lib++) {
        const std::string path = xld_writer::LibraryPath("XLDLIBS/MAPDATA0.XLD", lib);
        const Bytes* file = ix.File(path);
        xld_writer::Library maps;
        if (!file || !xld_writer::Parse(file->data(), file->size(), &maps)) continue;
        for (uint16_t n = 1; n <= 999; n++) {
            if (xld_writer::SubfileLibrary(n) != lib) continue;
            const size_t index = size_t(xld_writer::SubfileIndex(n));
            if (index >= maps.subfiles.size() || maps.subfiles[index].empty()) continue;
            if (n != kFirstMap) Check_map("map " + std::to_string(n), maps.subfiles[index], MapContext{}, p);
            CheckAutomapFiles(ix, "map " + std::to_string(n), maps.subfiles[index], p);
        }
    }
}

// Every lab keeps the game's limits, and the 3D graphics it names are there
// and hold the bytes their records need.
void CheckLabs(const Index& ix, Problems* p) {
    const Bytes* file = ix.File("XLDLIBS/LABDATA0.XLD");
    xld_writer::Library labs;
    if (!file || !xld_writer::Parse(file->data(), file->size(), &labs)) return;
    for (size_t n = 0; n < labs.subfiles.size(); n++) {
        const Bytes& lab = labs.subfiles[n];
        if (lab.empty()) continue;
        std::string error;
        if (!lab_writer::Check(lab, &error)) {
            Report(p, "XLDLIBS/LABDATA0.XLD", "lab %u: %s", unsigned(n + 1), error.c_str());
            continue;
        }
        auto need = [&](const char* lib, uint16_t graphic, size_t bytes, const char* what) {
            if (!graphic) return;
            const Bytes* g = Subfile(ix, lib, graphic, p);
            if (g && g->size() < bytes)
                Report(p, lib, "lab %u: %s graphic %u is shorter than its frames", unsigned(n + 1), what, graphic);
        };
        size_t at = 40 + 66 * size_t(lab_writer::get16(lab, 38));
        const size_t floors = lab_writer::get16(lab, at);
        at += 2;
        for (size_t f = 0; f < floors; f++, at += 10)
            need("XLDLIBS/3DFLOOR0.XLD", lab_writer::get16(lab, at + 6), 4096u * lab[at + 4], "floor");
        const size_t objects = lab_writer::get16(lab, at);
        at += 2;
        for (size_t o = 0; o < objects; o++, at += 16)
            need("XLDLIBS/3DOBJEC0.XLD", lab_writer::get16(lab, at + 4),
                 size_t(lab[at + 6]) * lab_writer::get16(lab, at + 8) * lab_writer::get16(lab, at + 10), "object");
        const size_t walls = lab_writer::get16(lab, at);
        at += 2;
        for (size_t w = 0; w < walls; w++) {
            const size_t frames = lab[at + 6] ? lab[at + 6] : 1;
            need("XLDLIBS/3DWALLS0.XLD", lab_writer::get16(lab, at + 4),
                 frames * lab_writer::get16(lab, at + 10) * lab_writer::get16(lab, at + 12), "wall");
            const size_t overlays = lab_writer::get16(lab, at + 14);
            for (size_t j = 0; j < overlays; j++) {
                const size_t o = at + 16 + 12 * j;
                need("XLDLIBS/3DOVERL0.XLD", lab_writer::get16(lab, o), size_t(lab[o + 2] ? lab[o + 2] : 1) *
                     lab_writer::get16(lab, o + 8) * lab_writer::get16(lab, o + 10), "overlay");
            }
            at += 16 + 12 * overlays;
        }
        if (const uint16_t background = lab_writer::get16(lab, 6))
            if (const Bytes* g = Subfile(ix, "XLDLIBS/3DBCKGR0.XLD", background, p))
                if (g->size() < 6 || g->size() < 6 + size_t(lab_writer::get16(*g, 0)) * lab_writer::get16(*g, 2))
                    Report(p, "XLDLIBS/3DBCKGR0.XLD", "lab %u: background %u is cut", unsigned(n + 1), background);
    }
}

// A graphics block's frames, each within the block and not empty; its
// frame count (0 after a finding).
size_t CheckGraphicsBlock(const std::string& name, const Bytes& g, Problems* p) {
    const unsigned frames = g.size() >= 6 ? g[5] : 0;
    if (!frames) Report(p, name, "holds no frame");
    size_t at = 0;
    for (unsigned f = 0; f < frames; f++) {
        if (at + 6 > g.size() || at + 6 + size_t(Get16(g, at)) * Get16(g, at + 2) > g.size()) {
            Report(p, name, "frame %u runs past the block", f);
            return 0;
        }
        if (!Get16(g, at) || !Get16(g, at + 2)) Report(p, name, "frame %u is empty", f);
        at += 6 + size_t(Get16(g, at)) * Get16(g, at + 2);
    }
    return frames;
}

// Graphics that are blended with the screen hold only colours of the
// combat palette's own (0-191): the demo's blend tables are made for no
// others (the game's tables are 256 x 256 and take any colour).
void CheckMapColours(const std::string& name, const Bytes& g, Problems* p) {
    std::vector<Picture> frames;
    if (!Read_graphics_block(g, &frames)) return;
    for (size_t f = 0; f < frames.size(); f++)
        for (const uint8_t c : frames[f].px)
            if (c >= 192) {
                Strict(p, name, "frame %zu holds colour %u, beyond the combat palette", f, c);
                return;
            }
}

// One tactical icon: one 32 x 48 frame (the tactical window draws the
// pixels as they are; a missing one is a file access error that ends the
// game, in the combat display).
void CheckTacticalIcon(const Index& ix, uint16_t n, Problems* p, Class need = kError) {
    if (const Bytes* icon = Subfile(ix, "XLDLIBS/TACTICO0.XLD", n, p, need)) {
        const std::string name = "XLDLIBS/TACTICO0.XLD " + std::to_string(n);
        if (icon->size() != size_t(kTacticalIconW) * kTacticalIconH)
            Report(p, name, "not %d x %d pixels", kTacticalIconW, kTacticalIconH);
    }
}

// What the combat view reads of a monster (the bytes after the 940 of its
// record): its graphics in MONGFX0 as pairs of picture and shadow, enough
// pictures for every entry of its frame lists in use, a length of at most
// 32 each (the lists' size), and its icon in TACTICO0 at graphics number +
// 12. A Y level and sizes that keep it well in the view are the demo's.
void CheckMonsterDisplay(const Index& ix, const std::string& name, const Bytes& m, Problems* p) {
    const uint8_t graphics = m[940];
    for (int a = 0; a < 8; a++)
        if (m[1200 + size_t(a)] > 32) Report(p, name, "animation %d has more than 32 steps", a);
    const int16_t y_level = int16_t(Get16(m, 1208));
    if (y_level < -60 || y_level > 20) Strict(p, name, "Y level %d outside -60 to 20", y_level);
    for (const size_t at : {size_t(1210), size_t(1212)})
        if (Get16(m, at) < 10 || Get16(m, at) > 400) Strict(p, name, "size %u%% outside 10-400", Get16(m, at));
    if (!graphics) {
        Report(p, name, "names no monster graphics");
        return;
    }
    CheckTacticalIcon(ix, uint16_t(graphics + kMonsterIconOffset), p);
    const Bytes* g = Subfile(ix, "XLDLIBS/MONGFX0.XLD", graphics, p);
    if (!g) return;
    const std::string gname = "XLDLIBS/MONGFX0.XLD " + std::to_string(graphics);
    const size_t frames = CheckGraphicsBlock(gname, *g, p);
    if (!frames) return;
    if (frames % 2) Report(p, gname, "%zu frames, not pairs of picture and shadow", frames);
    CheckMapColours(gname, *g, p);
    for (int a = 0; a < 8; a++)
        for (size_t k = 0; k < std::min<size_t>(m[1200 + size_t(a)], 32); k++)
            if (2u * m[944 + 32 * size_t(a) + k] + 1 >= frames)
                Report(p, name, "animation %d entry %zu shows picture %u of %zu", a, k, m[944 + 32 * size_t(a) + k],
                       frames / 2);
}

// The combat files: every group that MONGRP0 holds has a monster and names
// only monsters that MONCHAR0 holds; every monster a group names, and the
// demo's own, is a whole 1214-byte monster record with life points, a
// display kind of 1-4 and what the combat view shows of it; the party's
// characters 1-3 have a tactical icon of one 32 x 48 frame. The demo's
// groups and monsters (the debug keys' battle among them) need be there
// only by its convention; `need` is the class of a missing icon.
void CheckCombat(const Index& ix, Problems* p, Class need) {
    std::set<uint16_t> monsters;
    for (uint16_t n = 1; n <= kMonsterCharacters; n++) monsters.insert(n);
    for (uint16_t g = 1; g <= 255; g++) {
        // The debug keys' group is told with the fixed loads.
        const Bytes* group = Subfile(ix, "XLDLIBS/MONGRP0.XLD", g, p,
                                     g <= kMonsterGroups && g != kDebugBattleGroup ? kStrict : kQuiet);
        if (!group) continue;
        const std::string name = "XLDLIBS/MONGRP0.XLD " + std::to_string(g);
        if (group->size() < 36) {
            Report(p, name, "shorter than 18 words");
            continue;
        }
        int count = 0;
        for (size_t i = 0; i < 18; i++)
            if (const uint16_t c = Get16(*group, 2 * i)) {
                count++;
                if (!Subfile(ix, "XLDLIBS/MONCHAR0.XLD", c, p, kQuiet))
                    Report(p, name, "square %zu names monster %u, which XLDLIBS/MONCHAR0.XLD does not hold", i, c);
                else monsters.insert(c);
            }
        if (!count) Report(p, name, "holds no monster");
    }
    for (const uint16_t n : monsters) {
        const Bytes* m = Subfile(ix, "XLDLIBS/MONCHAR0.XLD", n, p, kStrict);
        if (!m) continue;
        const std::string name = "XLDLIBS/MONCHAR0.XLD " + std::to_string(n);
        if (m->size() != size_t(kMonsterSize)) {
            Report(p, name, "%zu bytes, a monster has %d", m->size(), kMonsterSize);
            continue;
        }
        if ((*m)[0] != 2 || Get16(*m, 202) == 0) Report(p, name, "not a living monster");
        if ((*m)[13] < 1 || (*m)[13] > 4) Report(p, name, "display kind %u outside 1-4", (*m)[13]);
        CheckMonsterDisplay(ix, name, *m, p);
    }
    for (uint16_t n = 1; n <= kTacticalIcons; n++) CheckTacticalIcon(ix, n, p, need);
}

// The trap spells' graphics (the striker with its frame count); whether
// they and their sounds are there is told with the fixed loads. The
// striker's path table has 22 steps: a striker of more frames reads past
// it; fewer is the game's way, the demo's has all.
void CheckTrapSpellFiles(const Index& ix, Problems* p) {
    for (const uint16_t n : kTrapSpellGraphics) {
        const Bytes* g = Subfile(ix, "XLDLIBS/COMGFX0.XLD", n, p, kQuiet);
        if (!g) continue;
        const std::string name = "XLDLIBS/COMGFX0.XLD " + std::to_string(n);
        const size_t frames = CheckGraphicsBlock(name, *g, p);
        if (n == kTrapStrikerGraphics && frames > size_t(kTrapStrikerFrames))
            Report(p, name, "%zu frames, the striker's path has %d", frames, kTrapStrikerFrames);
        else if (n == kTrapStrikerGraphics && frames && frames < size_t(kTrapStrikerFrames))
            Strict(p, name, "%zu frames, the striker's path has %d", frames, kTrapStrikerFrames);
    }
}

// A spell group's COMGFX0 graphics, each a whole graphics block.
void CheckSpellFiles(const Index& ix, Problems* p, std::span<const uint16_t> graphics) {
    for (const uint16_t n : graphics)
        if (const Bytes* g = Subfile(ix, "XLDLIBS/COMGFX0.XLD", n, p, kQuiet))
            CheckGraphicsBlock("XLDLIBS/COMGFX0.XLD " + std::to_string(n), *g, p);
}

// The combat view's files: every COMGFX0 sub-file the view and the shows
// load (kCombatGraphicsFiles) is a graphics block whose frames all lie
// within it; the dissolving body has at most one frame per rise step
// (DissolveRise has 15); TRANSTB0 holds, for each combat background whose
// palette PALETTE0 holds, at least the three blend tables that draw modes
// 4, 7 and 8 read. The blend of the demo's palette in them, a body of all
// 15 frames and the blended show graphics in the combat palette are the
// demo's. `need` is the class of a missing blend table (the graphics'
// absence is told with the fixed loads).
void CheckCombatView(const Index& ix, Problems* p, Class need) {
    for (const uint16_t n : kCombatGraphicsFiles) {
        const Bytes* g = Subfile(ix, "XLDLIBS/COMGFX0.XLD", n, p, kQuiet);
        if (!g) continue;
        const std::string name = "XLDLIBS/COMGFX0.XLD " + std::to_string(n);
        const size_t frames = CheckGraphicsBlock(name, *g, p);
        if (n == kDissolveGraphics && frames > size_t(kDissolveFrames))
            Report(p, name, "%zu frames, the dissolving body rises in %d steps", frames, kDissolveFrames);
        else if (n == kDissolveGraphics && frames && frames < size_t(kDissolveFrames))
            Strict(p, name, "%zu frames, the dissolving body rises in %d steps", frames, kDissolveFrames);
        if (frames && (n == kSpellMissileGraphics || n == kResistanceGraphics || n == kDissolveGraphics))
            CheckMapColours(name, *g, p);
    }
    for (const uint16_t n : kCoverPillarSpellGraphics)
        if (const Bytes* g = Subfile(ix, "XLDLIBS/COMGFX0.XLD", n, p, kQuiet))
            CheckGraphicsBlock("XLDLIBS/COMGFX0.XLD " + std::to_string(n), *g, p);
    // Every battle plays its song (its absence is told with the fixed loads).
    if (const Bytes* s = Subfile(ix, "XLDLIBS/SONGS0.XLD", kCombatSong, p, kQuiet))
        if (s->size() < 12 || std::memcmp(s->data(), "FORM", 4) != 0) Warn(p, "XLDLIBS/SONGS0.XLD", "song %u is no XMIDI file", kCombatSong);
    // The lifting beam's, halo's, chained bolt's and circling orbs' graphics.
    for (const uint16_t n : kBeamHaloOrbGraphics)
        if (const Bytes* g = Subfile(ix, "XLDLIBS/COMGFX0.XLD", n, p, kQuiet))
            CheckGraphicsBlock("XLDLIBS/COMGFX0.XLD " + std::to_string(n), *g, p);
    for (int b = 1; b <= kCombatBackgrounds; b++) {
        const Bytes* palette = Subfile(ix, "XLDLIBS/PALETTE0.XLD", kCombatPalettes[b - 1], p, kQuiet);
        if (!palette) continue;
        const Bytes* tables = Subfile(ix, "XLDLIBS/TRANSTB0.XLD", uint16_t(b), p, need);
        if (!tables) continue;
        const std::string name = "XLDLIBS/TRANSTB0.XLD " + std::to_string(b);
        if (tables->size() < 3 * 65536) {
            Report(p, name, "%zu bytes, fewer than three blend tables", tables->size());
            continue;
        }
        for (int k = 0; k < 3; k++)
            for (int t = 0; t < 256; t += 15)
                for (int s = 0; s < 256; s += 15)
                    if ((*tables)[size_t(k * 65536 + t * 256 + s)] != Blend_entry(*palette, k, uint8_t(t), uint8_t(s))) {
                        Strict(p, name, "table %d entry %d, %d is not palette %u's blend", k, t, s, kCombatPalettes[b - 1]);
                        t = s = 256;
                    }
    }
}

// ---- What maps and events name, resolved in their libraries ----------------------------------

namespace {

// The numbers that maps and event blocks name must each find their sub-file
// in the library the game loads them from; the game ends (or shows nothing,
// or a person vanishes) at the first that does not. Every reference the
// checks below follow goes through here: it reports the one that dangles
// with where it was named.
struct References {
    const Index& ix;
    Problems* p;
    uint32_t items = 0;
    std::set<uint16_t> maps;  // map numbers that the map data libraries hold
    std::set<std::string> checked_sets;
    bool battles = false;  // a monster group is named
    bool life_loss = false;  // a Trap or Datachange event by which a member may die outside a battle
    bool doors = false, chests = false;  // a Door, a Chest event
    std::set<std::string> checked_blocks;  // text blocks of other languages compared once
    std::map<std::string, xld_writer::Library> parsed;  // each library file parsed once

    // Sub-file n of the family lib0, null when it is not there or empty.
    const Bytes* Get(const std::string& lib0, uint16_t n) {
        const int lib = xld_writer::SubfileLibrary(n), index = xld_writer::SubfileIndex(n);
        if (!n || lib < 0) return nullptr;
        const std::string path = xld_writer::LibraryPath(lib0, lib);
        auto it = parsed.find(path);
        if (it == parsed.end()) {
            xld_writer::Library l;
            const Bytes* file = ix.File(path);
            if (!file || !xld_writer::Parse(file->data(), file->size(), &l)) l.subfiles.clear();
            it = parsed.emplace(path, std::move(l)).first;
        }
        const auto& subfiles = it->second.subfiles;
        return size_t(index) < subfiles.size() && !subfiles[size_t(index)].empty() ? &subfiles[size_t(index)] : nullptr;
    }
    bool Has(const std::string& lib0, uint16_t n) { return Get(lib0, n) != nullptr; }
    void Need(const std::string& where, const char* what, const std::string& lib0, uint16_t n, Class cls = kError) {
        if (!Has(lib0, n))
            Classed(p, cls, where, "names %s %u, which %s does not hold", what, unsigned(n),
                   xld_writer::LibraryPath(lib0, std::max(0, xld_writer::SubfileLibrary(n))).c_str());
    }
    void NeedMap(const std::string& where, uint16_t n) {
        if (!maps.count(n)) Report(p, where, "names map %u, which XLDLIBS/MAPDATA0.XLD does not hold", unsigned(n));
    }
    void NeedItem(const std::string& where, uint16_t n) {
        if (!n || n > items)
            Report(p, where, "names item %u, which XLDLIBS/ITEMLIST.DAT (%u items) does not hold", unsigned(n), items);
    }
};

// The texts of a text block in the game's language (0xFFFF when that
// language lacks the block: its absence is reported elsewhere); *block gets
// its file. Another language holding fewer texts, or lacking the block, is
// against the demo's convention that every language holds the same texts.
uint32_t LanguageTexts(References& r, const char* lib, uint16_t n, std::string* block) {
    auto count = [&](int language, std::string* file) -> uint32_t {
        const std::string lib0 = std::string("XLDLIBS/") + kLanguages[language] + "/" + lib;
        if (file) *file = xld_writer::LibraryPath(lib0, std::max(0, xld_writer::SubfileLibrary(n)));
        Problems quiet;
        const Bytes* t = r.Get(lib0, n);
        uint16_t texts = 0;
        if (t) Check_text_block(lib0, *t, &quiet, &texts);
        return t ? texts : 0xFFFF;
    };
    const uint32_t own = count(r.ix.language, block);
    for (int language = 0; language < 3; language++) {
        std::string file;
        const uint32_t other = language == r.ix.language ? own : count(language, &file);
        if (own != 0xFFFF && (other == 0xFFFF || other < own) && r.checked_blocks.insert(file).second)
            Strict(r.p, file, "sub-file %u holds %s texts than the game's language (%u)", unsigned(n),
                   other == 0xFFFF ? "no" : "fewer", unsigned(own));
    }
    return own;
}

// A character's dialogue data: its portrait and both event sets with their
// texts, all of which a conversation with it loads.
void NeedDialogueData(References& r, const std::string& where, const Bytes& c) {
    if (c.size() != size_t(kCharacterSize)) return;
    r.Need(where, "portrait", "XLDLIBS/SMLPORT0.XLD", c[10]);
    for (int k = 0; k < 2; k++)
        if (const uint16_t set = Get16(c, 18 + 2 * size_t(k))) {
            r.Need(where, "event set", "XLDLIBS/EVNTSET0.XLD", set);
            for (int language = 0; language < 3; language++)
                r.Need(where, "event texts", std::string("XLDLIBS/") + kLanguages[language] + "/EVNTTXT0.XLD", set,
                       language == r.ix.language ? kError : kStrict);
        }
}

// The character record of type kind (0 party, 1 NPC, 2 monster) and number n,
// null when it is not there.
const Bytes* CharacterRecord(References& r, int kind, uint16_t n) {
    static const char* const kLibs[3] = {"XLDLIBS/INITIAL/PRTCHAR0.XLD", "XLDLIBS/INITIAL/NPCCHAR0.XLD",
                                         "XLDLIBS/MONCHAR0.XLD"};
    return kind >= 0 && kind <= 2 ? r.Get(kLibs[kind], n) : nullptr;
}

// What one event block names. `where` names the block, `texts` the number
// of texts of its chain's text block (0xFFFF unknown) and `text_block` that
// block's file.
void CheckBlockReferences(References& r, const std::string& where, const uint8_t* b, uint32_t texts,
                          const std::string& text_block) {
    const uint16_t w6 = uint16_t(b[6] | b[7] << 8), w8 = uint16_t(b[8] | b[9] << 8);
    auto text = [&](uint16_t n) {
        if (texts != 0xFFFF && n >= texts)
            Report(r.p, where, "names text %u, which %s (%u texts) does not hold", unsigned(n), text_block.c_str(),
                   unsigned(texts));
    };
    auto character = [&](int kind, uint16_t n, bool speaks) {
        static const char* const kWhat[3] = {"party character", "NPC character", "monster character"};
        const Bytes* c = CharacterRecord(r, kind, n);
        if (!c) {
            static const char* const kLibs[3] = {"XLDLIBS/INITIAL/PRTCHAR0.XLD", "XLDLIBS/INITIAL/NPCCHAR0.XLD",
                                                 "XLDLIBS/MONCHAR0.XLD"};
            r.Need(where, kWhat[kind], kLibs[kind], n);
            return;
        }
        if (speaks && c->size() == size_t(kCharacterSize)) r.Need(where, "portrait", "XLDLIBS/SMLPORT0.XLD", (*c)[10]);
        else if (!speaks) NeedDialogueData(r, where, *c);
    };
    switch (b[0]) {
    case 1: if (w6) r.NeedMap(where, w6); break;                 // Map exit
    case 2:                                                      // Door: its lock text
        r.doors = true;
        if (b[4] != 255) text(b[4]);
        break;
    case 3:                                                      // Chest
        r.chests = true;
        if (b[4] != 255) text(b[4]);
        r.Need(where, "chest", "XLDLIBS/INITIAL/CHESTDT0.XLD", w6);
        break;
    case 4:                                                      // Text
        if (!ShowsText(b)) break;
        text(b[5]);
        if (b[1] == 2) character(0, b[4], false);
        if (b[1] == 3) character(1, b[4], true);
        break;
    case 6: r.life_loss = true; break;                           // Trap
    case 7: if (w6) r.NeedItem(where, w6); break;                // Change used item
    case 8:                                                      // Datachange
        // Life points or their maximum set, zeroed or lowered, or a
        // condition set or toggled (death, poison, one that keeps a member
        // from leading).
        if (((b[1] == 2 || b[1] == 17) && (b[2] == 0 || b[2] == 3 || b[2] == 5 || b[2] == 7)) ||
            (b[1] == 5 && b[2] != 0))
            r.life_loss = true;
        break;
    case 9: if (w8) r.NeedMap(where, w8); break;                 // Change icon
    case 10:                                                     // Encounter
        r.battles = true;
        r.Need(where, "monster group", "XLDLIBS/MONGRP0.XLD", w6);
        break;
    case 11:                                                     // Place action
        if (b[3] != 255) text(b[3]);
        if (b[4] != 255) text(b[4]);
        if (b[1] == 7 || b[1] == 9) r.Need(where, "merchant", "XLDLIBS/INITIAL/MERCHDT0.XLD", w8);
        break;
    case 12:                                                     // Query
        if (b[1] == 31) text(w6);
        if (b[1] == 6 || b[1] == 7) r.NeedItem(where, w6);
        break;
    case 17:                                                     // Sound
        if ((b[1] == 0 || b[1] == 3) && b[2]) r.Need(where, "song", "XLDLIBS/SONGS0.XLD", b[2], kWarning);
        if ((b[1] == 1 || b[1] == 4) && b[2]) r.Need(where, "sample", "XLDLIBS/SAMPLES0.XLD", b[2], kWarning);
        break;
    case 18: if (b[1] <= 2) character(b[1], w6, false); break;   // Start dialogue
    case 19: if (w6) r.NeedMap(where, w6); break;                // Create transport
    case 21: character(0, b[1], false); break;                   // Remove party member
    case 24:                                                     // Play animation
        // The animation file of the game's language, or XLDLIBS' own
        // (Check_localised_file_type); the other languages' by convention.
        if (!r.Has(r.ix.Lang() + "FLICS0.XLD", b[1]) && !r.Has("XLDLIBS/FLICS0.XLD", b[1]))
            r.Need(where, "animation", r.ix.Lang() + "FLICS0.XLD", b[1]);
        for (int language = 0; language < 3; language++)
            if (language != r.ix.language)
                r.Need(where, "animation", std::string("XLDLIBS/") + kLanguages[language] + "/FLICS0.XLD", b[1], kStrict);
        break;
    case 27: if (b[1] == 0) r.NeedItem(where, w6); break;        // Simple chest
    case 29: r.Need(where, "script", "XLDLIBS/SCRIPT0.XLD", w6); break;  // Do script
    default: break;
    }
}

// A chain that takes a conversation word (Action event, action 0) or a
// topic (action 8) answers it: the dialogue takes the word as answered and
// so shows no "no answer" text either. The demo's convention is that every
// such chain shows a text on some way through it: a Text event of a kind
// that shows its text, now or as the conversation's next or topic text
// (0-4, 6-11; kinds 12 and 13 only give entries and labels). The walk
// follows next and, for Door, Chest and Query, word 8.
void CheckChainsAnswer(References& r, const std::string& name, const Bytes& s) {
    const uint16_t chains = Get16(s, 0);
    const size_t at = 4 + 2 * size_t(chains);
    if (at > s.size()) return;
    const size_t blocks = (s.size() - at) / 12;
    auto block = [&](size_t b) { return s.data() + at + 12 * b; };
    for (uint16_t c = 0; c < chains; c++) {
        const uint16_t first = Get16(s, 4 + 2 * size_t(c));
        if (first >= blocks) continue;
        const uint8_t* head = block(first);
        if (head[0] != 14 || (head[1] != 0 && head[1] != 8)) continue;
        std::set<uint16_t> seen;
        std::vector<uint16_t> todo = {first};
        bool answers = false;
        while (!todo.empty() && !answers) {
            const uint16_t b = todo.back();
            todo.pop_back();
            if (b >= blocks || !seen.insert(b).second) continue;
            const uint8_t* k = block(b);
            answers = k[0] == 4 && (k[1] <= 4 || (k[1] >= 6 && k[1] <= 10) || (k[1] == 11 && k[5] != 255));
            todo.push_back(uint16_t(k[10] | k[11] << 8));
            if (k[0] == 2 || k[0] == 3 || k[0] == 12) todo.push_back(uint16_t(k[8] | k[9] << 8));
        }
        if (!answers)
            Strict(r.p, name, "chain %u takes %s %u but shows no text: the player's word gets no answer", unsigned(c),
                   head[1] == 0 ? "word" : "topic", unsigned(head[6] | head[7] << 8));
    }
}

// Event set n and what its blocks name, against its texts; each set once.
void CheckSetReferences(References& r, uint16_t n) {
    const std::string name = "XLDLIBS/EVNTSET0.XLD " + std::to_string(n);
    if (!r.checked_sets.insert(name).second) return;
    const Bytes* s = r.Get("XLDLIBS/EVNTSET0.XLD", n);
    if (!s || s->size() < 4) return;
    const size_t at = 4 + 2 * size_t(Get16(*s, 0));
    if (at > s->size()) return;
    std::string text_block;
    const uint32_t texts = LanguageTexts(r, "EVNTTXT0.XLD", n, &text_block);
    for (size_t b = 0; at + 12 * b + 12 <= s->size(); b++)
        CheckBlockReferences(r, name + " block " + std::to_string(b), s->data() + at + 12 * b, texts, text_block);
    CheckChainsAnswer(r, name, *s);
}

// A party character's event set n: a conversation searches the sets of
// every member but the partner with actor-role bit 1 (another member of the
// actor's side), so a member's chain that takes a conversation's action
// (word, item, join, leave, greeting, end, topic: action types 0-2 and 4-9)
// with that bit in its byte 2 answers every talk of the party, with anybody,
// while its character walks with it. Such a chain answers as the partner
// with bit 0 alone.
void CheckMemberAnswers(References& r, uint16_t character, uint16_t n) {
    const Bytes* s = r.Get("XLDLIBS/EVNTSET0.XLD", n);
    if (!s || s->size() < 4) return;
    const uint16_t chains = Get16(*s, 0);
    const size_t at = 4 + 2 * size_t(chains);
    if (at > s->size()) return;
    const size_t blocks = (s->size() - at) / 12;
    for (uint16_t c = 0; c < chains; c++) {
        const uint16_t first = Get16(*s, 4 + 2 * size_t(c));
        if (first >= blocks) continue;
        const uint8_t* head = s->data() + at + 12 * size_t(first);
        if (head[0] != 14 || head[1] > 9 || head[1] == 3 || !(head[2] & 0x02)) continue;
        Report(r.p, "XLDLIBS/EVNTSET0.XLD " + std::to_string(n),
               "chain %u of party character %u takes conversation action %u of any partner (byte 2 0x%02X): while "
               "that character is a member it answers every talk of the party",
               unsigned(c), unsigned(character), unsigned(head[1]), unsigned(head[2]));
    }
}

// Map n: its NPC records by kind (the character or monster group, the
// person's dialogue data or map text, the figure, a chain that exists) and
// what its event blocks name.
void CheckMapReferences(References& r, uint16_t n, const Bytes& m) {
    const std::string name = "map " + std::to_string(n);
    Problems quiet;
    uint32_t chain_table = 0;
    Check_map(name, m, MapContext{}, &quiet, &chain_table);
    if (!chain_table) return;  // it does not walk: reported by the map checks
    const uint16_t flags = Get16(m, 0);
    const bool is3d = m[2] == 1, new_variant = flags & 0x2000;
    const int npcs = (flags & 0x4000) ? 96 : 32, w = m[4], h = m[5];
    std::string text_block;
    const uint32_t texts = LanguageTexts(r, "MAPTEXT0.XLD", n, &text_block);
    // The blocks.
    size_t o = 10 + 10 * size_t(npcs) + size_t(w) * h * 3;
    for (int y = 0; y <= h; y++) o += 2 + 6 * size_t(Get16(m, o));
    const uint16_t blocks = Get16(m, o);
    for (uint16_t b = 0; b < blocks; b++)
        CheckBlockReferences(r, name + " block " + std::to_string(b), &m[o + 2 + 12 * size_t(b)], texts, text_block);
    // The NPC records.
    static const uint8_t kBigFigures[12] = {0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1};
    const bool big = !is3d && m[6] <= 11 && kBigFigures[m[6]];
    uint16_t object_groups = 0;
    if (is3d) {
        const Bytes* lab = r.Get("XLDLIBS/LABDATA0.XLD", m[6]);
        if (lab && lab->size() >= 40) object_groups = Get16(*lab, 38);
    }
    const size_t chains = is3d ? 64 : 250;
    for (int i = 0; i < npcs; i++) {
        const size_t rec = 10 + 10 * size_t(i);
        const uint16_t number = m[rec];
        if (!number) continue;
        const std::string where = name + " NPC record " + std::to_string(i);
        const int kind = new_variant ? (m[rec + 6] & 7) : (m[rec + 6] & 3);
        const bool text_person = m[rec + 6] & 0x10;
        const uint16_t first = Get16(m, rec + 2), graphics = Get16(m, rec + 4);
        if (kind > 3) {
            Report(r.p, where, "is of kind %d, neither a character nor a monster group", kind);
            continue;
        }
        if (first != 0xFFFF) {
            bool starts = false;
            for (size_t c = 0; c < chains && !starts; c++) starts = Get16(m, chain_table + 2 * c) == first;
            if (!starts) Report(r.p, where, "starts at block %u, which begins no chain of the map", first);
        }
        if (kind >= 2) {
            r.battles = true;
            r.Need(where, "monster group", "XLDLIBS/MONGRP0.XLD", number);
        } else if (text_person && first == 0xFFFF) {
            if (texts != 0xFFFF && number >= texts)
                Report(r.p, where, "says map text %u, which %s (%u texts) does not hold", number, text_block.c_str(),
                       unsigned(texts));
        } else {
            const Bytes* c = CharacterRecord(r, kind, number);
            if (!c) r.Need(where, kind ? "NPC character" : "party character",
                           kind ? "XLDLIBS/INITIAL/NPCCHAR0.XLD" : "XLDLIBS/INITIAL/PRTCHAR0.XLD", number);
            else if (first == 0xFFFF) NeedDialogueData(r, where, *c);
        }
        if (is3d) {
            if (!graphics || graphics > object_groups)
                Report(r.p, where, "shows object group %u, which lab %u (%u groups) does not hold", graphics, m[6],
                       object_groups);
        } else {
            const char* lib = kind == 0 ? (big ? "XLDLIBS/PARTGR0.XLD" : "XLDLIBS/PARTKL0.XLD")
                                        : (big ? "XLDLIBS/NPCGR0.XLD" : "XLDLIBS/NPCKL0.XLD");
            r.Need(where, "figure", lib, graphics);
        }
    }
}

// What some path of the directory reaches, as far as a look at its maps,
// event sets and characters tells (for the loads of fixed numbers).
struct Reached {
    bool battles = false;    // a monster group of an NPC record or an Encounter event
    bool game_over = false;  // some way for the party to be lost
    bool doors = false, chests = false;
    bool automap_fatigue = false, automap_no_fatigue = false;  // a 3D map of each kind
};

// Checks what maps and events name; returns what the directory reaches.
Reached CheckReferences(const Index& ix, Problems* p) {
    References r{ix, p, 0, {}, {}, false, false, false, false, {}, {}};
    if (const Bytes* list = ix.File("XLDLIBS/ITEMLIST.DAT")) r.items = uint32_t(list->size() / 40);
    std::vector<std::pair<uint16_t, Bytes>> maps;
    for (int lib = 0; lib <= 9; lib++) {
        const Bytes* file = ix.File(xld_writer::LibraryPath("XLDLIBS/MAPDATA0.XLD", lib));
        xld_writer::Library parsed;
        if (!file || !xld_writer::Parse(file->data(), file->size(), &parsed)) continue;
        for (uint16_t n = 1; n <= 999; n++) {
            if (xld_writer::SubfileLibrary(n) != lib) continue;
            const size_t index = size_t(xld_writer::SubfileIndex(n));
            if (index >= parsed.subfiles.size() || parsed.subfiles[index].empty()) continue;
            r.maps.insert(n);
            maps.emplace_back(n, std::move(parsed.subfiles[index]));
        }
    }
    Reached reached;
    for (const auto& [n, m] : maps) {
        CheckMapReferences(r, n, m);
        if (m.size() >= 10 && m[2] == 1) {
            if (Get16(m, 0) & MAP_FLAG_NO_FATIGUE) reached.automap_no_fatigue = true;
            else reached.automap_fatigue = true;
        }
    }
    // The global event sets and every character's.
    for (uint16_t s = 1; s <= 3; s++) CheckSetReferences(r, s);
    for (int kind = 0; kind <= 1; kind++)
        for (uint16_t n = 1; n <= 255; n++) {
            const Bytes* c = CharacterRecord(r, kind, n);
            if (!c || c->size() != size_t(kCharacterSize)) continue;
            for (int k = 0; k < 2; k++)
                if (const uint16_t set = Get16(*c, 18 + 2 * size_t(k))) {
                    CheckSetReferences(r, set);
                    if (kind == 0) CheckMemberAnswers(r, n, set);
                }
            // The FAQ answer of a conversation with it: sub-block 0 of text
            // 0 of its first set's texts.
            const std::string lib = r.ix.Lang() + "EVNTTXT0.XLD";
            const uint16_t first = Get16(*c, 18);
            const Bytes* t = first ? r.Get(lib, first) : nullptr;
            uint16_t count = 0;
            Problems quiet;
            if (t) Check_text_block(lib, *t, &quiet, &count);
            if (count) {
                const std::string text = BlockText(*t, 0);
                const size_t mark = text.find("{BLOK000}");
                if (mark != std::string::npos)
                    CheckSentence(r.p, xld_writer::LibraryPath(lib, xld_writer::SubfileLibrary(first)) + " sub-file " +
                                           std::to_string(first) + " text 0 (the FAQ answer)",
                                  ReadPart(text, mark + 9));
            }
        }
    // Outside a battle a member dies by a trap or a data change, by poison
    // (a character that starts poisoned, or any saved party, whose records
    // this does not read), or by a cast paid in life points (any character
    // with a spell class: spells are learnt in play); the party is lost when
    // no member is left to lead (Choose_new_active_member).
    bool casters = false, poisoned = false;
    for (const auto& [path, bytes] : ix.files) poisoned = poisoned || path.rfind("SAVES/SAVE.", 0) == 0;
    for (uint16_t n = 1; n <= 255; n++) {
        const Bytes* c = CharacterRecord(r, 0, n);
        if (!c || c->size() != size_t(kCharacterSize)) continue;
        casters = casters || (*c)[4] != 0;
        poisoned = poisoned || (Get16(*c, kConditionsOffset) & (1u << CONDITION_POISONED));
    }
    reached.battles = r.battles;
    reached.game_over = r.battles || r.life_loss || casters || poisoned;
    reached.doors = r.doors;
    reached.chests = r.chests;
    return reached;
}

// ---- What the game loads by a fixed number -----------------------------------------------------

// Where some path of the game loads a fixed sub-file (bits of FixedLoad::reach).
enum Reach : uint16_t {
    kAtStart = 1,           // start-up, a new game, the screens every directory has (inventory, rest)
    kInBattle = 2,          // a battle the directory names
    kPartyLost = 4,         // game over (Reached::game_over)
    kAtDoor = 8,            // a Door event
    kAtChest = 16,          // a Chest event
    kAutomapFatigue = 32,   // the automap of a 3D map with fatigue
    kAutomapNoFatigue = 64, // ... of one without
    kDebugKeys = 128,       // the debug keys' test battle (Start_test_combat: group 2, background 2),
                            // whose loads nothing else reaches are the demo's convention
};

// Which folder a library lies in: XLDLIBS, the game language's folder, or
// the language's folder when it holds the file and else XLDLIBS (the
// animations: Check_localised_file_type).
enum Folder : uint8_t { kLibs, kLanguage, kLanguageOrLibs };

// One load of the game by a fixed sub-file number: the library, the numbers
// (`numbers`, or the list `more`), what loads them, the class of a missing
// one (kError: the game ends or cannot go on; kWarning: it does without),
// and where some path reaches it. A row reached only through kDebugKeys is
// the demo's convention (--strict). Whole files loaded by name (SETUP.INI,
// SLAB, PALETTE.000, SYSTEXTS, ITEMLIST.DAT, ITEMNAME.DAT, ITEMGFX,
// SPELLDAT.DAT, the game-state libraries) and the first map are checked
// with their contents in Check_tree; sub-files that data names (a map's
// song, a character's portrait) by the checks of that data.
struct FixedLoad {
    const char* file;
    Folder folder;
    uint16_t numbers[8];  // ends at the first 0
    std::span<const uint16_t> more;
    Class cls;
    uint16_t reach;
    const char* use;
};

constexpr uint16_t kBattle = kInBattle | kDebugKeys;
constexpr FixedLoad kFixedLoads[] = {
    // Start-up (Init_fonts, Init_system_texts' dictionary, the global event
    // sets of the game state, the items and the magic) and the main menu.
    {"FONTS0.XLD", kLibs, {1, 2}, {}, kError, kAtStart,
     "a font of the interface, loaded at start-up: without it no text is printed"},
    {"WORDLIS0.XLD", kLanguage, {1, 2, 3}, {}, kError, kAtStart,
     "a word list of the dictionary, loaded at start-up: without them the game has no words"},
    {"EVNTSET0.XLD", kLibs, {1}, {}, kError, kAtStart, "the default event set, loaded at start-up"},
    {"EVNTTXT0.XLD", kLanguage, {1}, {}, kError, kAtStart, "the default event set's texts, loaded at start-up"},
    {"EVNTSET0.XLD", kLibs, {2}, {}, kError, kAtStart, "the items' event set, loaded at start-up"},
    {"EVNTTXT0.XLD", kLanguage, {2}, {}, kError, kAtStart, "the items' event texts, loaded at start-up"},
    {"EVNTSET0.XLD", kLibs, {3}, {}, kError, kAtStart, "the magic's event set, loaded at start-up"},
    {"EVNTTXT0.XLD", kLanguage, {3}, {}, kError, kAtStart, "the magic's event texts, loaded at start-up"},
    // The main menu and the screens of every game: without them the game
    // goes on (no picture, other colours, silence).
    {"PICTURE0.XLD", kLibs, {20, 21, 22, 23, 24, 25, 26, 27}, {}, kWarning, kAtStart,
     "a picture of the main menu, one of eight at random"},
    {"PALETTE0.XLD", kLibs, {19}, {}, kWarning, kAtStart,
     "the inventory's palette: without it the inventory shows in the map's colours"},
    {"PICTURE0.XLD", kLibs, {31}, {}, kWarning, kAtStart, "the picture of a night's sleep, shown at a rest"},
    {"SAMPLES0.XLD", kLibs, {38}, {}, kWarning, kAtStart, "the sound of a party spell"},
    // Game over (Show_game_over): the animation's load failing ends the game.
    {"FLICS0.XLD", kLanguageOrLibs, {11}, {}, kError, kPartyLost | kDebugKeys,
     "the game-over animation, played when the party is lost: without it the game ends with \"File access "
     "error\""},
    {"SONGS0.XLD", kLibs, {43}, {}, kWarning, kPartyLost | kDebugKeys, "the game-over song"},
    // Doors and chests, their lock screens and the loot after a battle won.
    {"PICTURE0.XLD", kLibs, {18}, {}, kWarning, kAtDoor, "the picture of a locked door's screen"},
    {"PICTURE0.XLD", kLibs, {11}, {}, kWarning, kAtChest, "the picture of an empty chest"},
    {"PICTURE0.XLD", kLibs, {12}, {}, kWarning, kAtChest, "the picture of a filled chest"},
    {"PICTURE0.XLD", kLibs, {13}, {}, kWarning, kAtChest, "the picture of a locked chest's screen"},
    {"PICTURE0.XLD", kLibs, {14}, {}, kWarning, kAtChest | kBattle,
     "the picture of the loot after a battle won and of a chest that opens at once"},
    {"SAMPLES0.XLD", kLibs, {104}, {}, kWarning, kAtDoor | kAtChest, "the sound of an item dropped on a lock"},
    {"SAMPLES0.XLD", kLibs, {108}, {}, kWarning, kAtDoor | kAtChest, "the sound of a lock's trap sprung"},
    // The automap (Tab on a 3D map): missing or short graphics or palette
    // end the game.
    {"AUTOGFX0.XLD", kLibs, {1}, {}, kError, kAutomapFatigue,
     "the automap's graphics on 3D maps with fatigue: opening the automap there ends the game"},
    {"AUTOGFX0.XLD", kLibs, {2}, {}, kError, kAutomapNoFatigue,
     "the automap's graphics on 3D maps without fatigue: opening the automap there ends the game"},
    {"PALETTE0.XLD", kLibs, {21}, {}, kError, kAutomapFatigue,
     "the automap's palette on 3D maps with fatigue: opening the automap there ends the game"},
    {"PALETTE0.XLD", kLibs, {46}, {}, kError, kAutomapNoFatigue,
     "the automap's palette on 3D maps without fatigue: opening the automap there ends the game"},
    // Battles: the combat view, the shows and the spells.
    {"COMGFX0.XLD", kLibs, {}, kCombatGraphicsFiles, kError, kBattle, "graphics of the combat view"},
    {"COMGFX0.XLD", kLibs, {}, kCoverPillarSpellGraphics, kError, kBattle,
     "graphics of the covering sprites, the glitter column or the widening pillar"},
    {"COMGFX0.XLD", kLibs, {}, kBeamHaloOrbGraphics, kError, kBattle,
     "graphics of the lifting beam, the halo or the circling orbs"},
    {"COMGFX0.XLD", kLibs, {}, kTrapSpellGraphics, kError, kBattle, "graphics of a trap spell"},
    {"COMGFX0.XLD", kLibs, {}, kSparksOrbsSpellGraphics, kError, kBattle,
     "graphics of the spiralling sparks, a gathered orb or a condition missile"},
    {"COMGFX0.XLD", kLibs, {}, kStormSpellGraphics, kError, kBattle, "graphics of the bouncing storm"},
    {"COMGFX0.XLD", kLibs, {}, kColumnKillSpellGraphics, kError, kBattle,
     "graphics of the travelling column, the whirling columns or the disintegrating kill"},
    {"SONGS0.XLD", kLibs, {kCombatSong}, {}, kWarning, kBattle, "the battle song"},
    {"SAMPLES0.XLD", kLibs, {kHitSample}, {}, kWarning, kBattle, "the sound of a hit in battle"},
    {"SAMPLES0.XLD", kLibs, {kSpellEffectSample}, {}, kWarning, kAtStart, "the sound of a spell's missile"},
    {"SAMPLES0.XLD", kLibs, {}, kSpellSamples103, kWarning, kAtStart,
     "a sound of the glowing spells, the move or the vortex"},
    {"SAMPLES0.XLD", kLibs, {}, kBeamHaloOrbSamples, kWarning, kAtStart,
     "a sound of the lifting beam, the halo, the chained bolt or the circling orbs"},
    {"SAMPLES0.XLD", kLibs, {}, kCoverPillarSpellSamples, kWarning, kAtStart,
     "a sound of the covering sprites, the revealing wall, the glitter column or the widening pillar"},
    {"SAMPLES0.XLD", kLibs, {}, kTrapSpellSamples, kWarning, kAtStart,
     "a sound of a trap spell, the drains or the removal of a trap"},
    {"SAMPLES0.XLD", kLibs, {}, kSparksOrbsSpellSamples, kWarning, kAtStart,
     "a sound of the spiralling sparks or a gathered orb"},
    {"SAMPLES0.XLD", kLibs, {}, kStormSpellSamples, kWarning, kAtStart, "a sound of the bouncing storm"},
    {"SAMPLES0.XLD", kLibs, {}, kColumnKillSpellSamples, kWarning, kAtStart,
     "a sound of the travelling column or the disintegrating kill"},
    // The debug keys' test battle alone.
    {"MONGRP0.XLD", kLibs, {2}, {}, kWarning, kDebugKeys, "the monster group of the debug keys' test battle"},
    {"COMBACK0.XLD", kLibs, {2}, {}, kWarning, kDebugKeys, "the background of the debug keys' test battle"},
};

// Every fixed load that some path of the directory reaches is there: a
// missing one is reported once, with all its uses, in the gravest class of
// its rows (a row's own, or the demo's convention when only the debug keys
// reach it).
void CheckFixedLoads(const Index& ix, const Reached& r, Problems* p) {
    uint16_t reached = kAtStart | kDebugKeys;
    if (r.battles) reached |= kInBattle;
    if (r.game_over) reached |= kPartyLost;
    if (r.doors) reached |= kAtDoor;
    if (r.chests) reached |= kAtChest;
    if (r.automap_fatigue) reached |= kAutomapFatigue;
    if (r.automap_no_fatigue) reached |= kAutomapNoFatigue;
    struct Need {
        std::string lib0;
        uint16_t n;
        Class cls;
        std::string uses;
    };
    std::vector<Need> needs;  // in the table's order
    auto need = [&](const std::string& lib0, uint16_t n, Class cls, const char* use) {
        for (Need& e : needs)
            if (e.lib0 == lib0 && e.n == n) {
                e.cls = std::min(e.cls, cls);
                if (e.uses.find(use) == std::string::npos) e.uses += std::string("; ") + use;
                return;
            }
        needs.push_back({lib0, n, cls, use});
    };
    for (const FixedLoad& f : kFixedLoads) {
        if (!(f.reach & reached)) continue;
        const Class cls = f.reach & reached & ~kDebugKeys ? f.cls : kStrict;
        std::string lib0 = "XLDLIBS/" + std::string(f.file);
        if (f.folder == kLanguage || (f.folder == kLanguageOrLibs && ix.File(ix.Lang() + f.file)))
            lib0 = ix.Lang() + f.file;
        for (const uint16_t n : f.numbers)
            if (n) need(lib0, n, cls, f.use);
            else break;
        for (const uint16_t n : f.more) need(lib0, n, cls, f.use);
    }
    for (const Need& e : needs) Subfile(ix, e.lib0, e.n, p, e.cls, e.uses.c_str());
}

// The main menu's videos, found by name in the directory or its VIDEO
// folder (the source path's are the other places searched): without one its
// menu entry plays nothing.
void CheckVideos(const Index& ix, Problems* p) {
    for (const auto& [name, use] : {std::pair{"INTRO.SMK", "the main menu's Intro, and the intro at start-up, play nothing"},
                                    std::pair{"CREDITS.SMK", "the main menu's Credits plays nothing"}})
        if (!ix.File(name) && !ix.File(std::string("VIDEO/") + name))
            Warn(p, std::string("VIDEO/") + name, "missing: %s", use);
}

}  // namespace

bool Check_tree(const Tree& tree, Problems* out, bool strict) {
    Problems found;
    Problems* const p = &found;
    const Index ix(tree);
    if (!ix.File("VELMOR.EXE")) Report(p, "VELMOR.EXE", "missing");
    ix.language = CheckSetup(ix, p);
    // The folders the game opens: SAVES for the saved games, DRIVERS for the
    // sound drivers' settings (Init_sound reports an error without it), the
    // libraries and the two game states.
    for (const char* d : {"SAVES", "DRIVERS", "XLDLIBS", "XLDLIBS/INITIAL", "XLDLIBS/CURRENT"})
        if (!ix.Dir(d)) Report(p, d, "folder missing");

    // Every library parses.
    for (const auto& [path, bytes] : tree.files) {
        const std::string u = Upper(path);
        if (u.rfind("XLDLIBS/", 0) != 0 || u.size() < 4 || u.compare(u.size() - 4, 4, ".XLD")) continue;
        // The game opens only its own language's folder.
        bool other_language = false;
        for (int language = 0; language < 3; language++)
            other_language = other_language || (language != ix.language &&
                                                 u.rfind(std::string("XLDLIBS/") + kLanguages[language] + "/", 0) == 0);
        std::string error;
        xld_writer::Library lib;
        if (!xld_writer::Parse(bytes.data(), bytes.size(), &lib, &error))
            Classed(p, other_language ? kStrict : kError, path, "%s", error.c_str());
    }

    CheckLabs(ix, p);

    // Screens, palettes, fonts, pictures.
    const Bytes* slab = ix.File("XLDLIBS/SLAB");
    if (!slab || slab->size() < size_t(kSlabSize)) Report(p, "XLDLIBS/SLAB", "missing or shorter than 360 x 240");
    const Bytes* base = ix.File("XLDLIBS/PALETTE.000");
    if (!base || base->size() < 192) Report(p, "XLDLIBS/PALETTE.000", "missing or fewer than 64 colours");
    for (uint16_t f = 1; f <= 2; f++)
        if (const Bytes* g = Subfile(ix, "XLDLIBS/FONTS0.XLD", f, p, kQuiet)) {
            if (g->size() < 111 * 64) {
                Report(p, "XLDLIBS/FONTS0.XLD", "font %u has fewer than 111 glyphs", f);
                continue;
            }
            // The font loader (Init_fonts) reads 111 glyphs of 64 bytes; the
            // renderers expect shades 0 to 7 (a larger byte draws as it
            // happens to). Ink only within the glyph's advance, so that
            // printed text never overlaps, is the demo's own rule: the width
            // tables give some glyphs (111) no advance at all.
            bool shade = false, ink = false;
            for (int glyph = 1; glyph <= 111; glyph++)
                for (int i = 0; i < 64; i++) {
                    const uint8_t b = (*g)[size_t(glyph - 1) * 64 + size_t(i)];
                    if (b > 7 && !shade) {
                        shade = true;
                        Warn(p, "XLDLIBS/FONTS0.XLD", "font %u glyph %d: shade above 7", f, glyph);
                    }
                    if (b && i % 8 >= Font_width(f - 1, glyph) && !ink) {
                        ink = true;
                        Strict(p, "XLDLIBS/FONTS0.XLD", "font %u glyph %d: ink beyond its advance", f, glyph);
                    }
                }
        }
    for (uint16_t n = 20; n <= 27; n++)
        if (const Bytes* pic = Subfile(ix, "XLDLIBS/PICTURE0.XLD", n, p, kQuiet))
            Check_picture("XLDLIBS/PICTURE0.XLD picture " + std::to_string(n), *pic, p);
    // The demo's script square's scene: its script and its picture (a
    // script that an event names is an error when missing, below).
    if (const Bytes* pic = Subfile(ix, "XLDLIBS/PICTURE0.XLD", kScriptPicture, p, kStrict))
        Check_picture("XLDLIBS/PICTURE0.XLD picture " + std::to_string(kScriptPicture), *pic, p);
    Subfile(ix, "XLDLIBS/SCRIPT0.XLD", kScript, p, kStrict);

    // The texts of the game's language: the system texts (Init_system_texts
    // ends the start-up without them), the three word lists of the
    // dictionary (Merge_word_list), the global event sets' texts and the
    // first map's. Every other language's are the demo's convention.
    std::map<uint16_t, uint16_t> event_text_counts;
    for (int language = 0; language < 3; language++) {
        const std::string l = std::string("XLDLIBS/") + kLanguages[language] + "/";
        Problems texts;
        // The game language's fixed sub-files are told by their use (kFixedLoads).
        const Class fixed = language == ix.language ? kQuiet : kError;
        if (const Bytes* s = ix.File(l + "SYSTEXTS")) Check_system_texts(l + "SYSTEXTS", *s, &texts);
        else Report(&texts, l + "SYSTEXTS", "missing");
        for (uint16_t i = 1; i <= 3; i++)
            if (const Bytes* w = Subfile(ix, l + "WORDLIS0.XLD", i, &texts, fixed))
                if (w->size() < size_t(500) * i * 21)
                    Warn(&texts, l + "WORDLIS0.XLD", "word list %u shorter than %u entries: the words past its end are empty",
                         i, 500u * i);
        for (uint16_t s = 1; s <= 3; s++)
            if (const Bytes* t = Subfile(ix, l + "EVNTTXT0.XLD", s, &texts, fixed)) {
                uint16_t count = 0;
                Check_text_block(l + "EVNTTXT0.XLD " + std::to_string(s), *t, &texts, &count);
                if (language == ix.language) event_text_counts[s] = count;
            }
        if (const Bytes* t = Subfile(ix, l + "MAPTEXT0.XLD", kFirstMap, &texts))
            Check_text_block(l + "MAPTEXT3.XLD", *t, &texts);
        if (language == ix.language) p->insert(p->end(), texts.begin(), texts.end());
        else AsStrict(std::move(texts), p);
    }
    // Every map and event text of the game's language reads as sentences.
    for (const char* family : {"MAPTEXT", "EVNTTXT"})
        for (int lib = 0; lib <= 9; lib++) {
            const std::string path = ix.Lang() + family + std::to_string(lib) + ".XLD";
            const Bytes* file = ix.File(path);
            xld_writer::Library parsed;
            if (!file || !xld_writer::Parse(file->data(), file->size(), &parsed)) continue;
            for (size_t i = 0; i < parsed.subfiles.size(); i++)
                if (!parsed.subfiles[i].empty())
                    CheckTextSentences(path + " sub-file " + std::to_string(100 * lib + int(i) + (lib ? 0 : 1)),
                                       parsed.subfiles[i], p);
        }
    for (uint16_t s = 1; s <= 3; s++)
        if (const Bytes* e = Subfile(ix, "XLDLIBS/EVNTSET0.XLD", s, p, kQuiet))
            Check_event_set("XLDLIBS/EVNTSET0.XLD " + std::to_string(s), *e,
                            event_text_counts.count(s) ? event_text_counts[s] : 0xFFFF, p);

    // Items and spells.
    uint32_t items = 0;
    const Bytes* list = ix.File("XLDLIBS/ITEMLIST.DAT");
    if (!list || list->empty() || list->size() % 40) Report(p, "XLDLIBS/ITEMLIST.DAT", "missing or not whole 40-byte records");
    else items = uint32_t(list->size() / 40);
    const Bytes* names = ix.File("XLDLIBS/ITEMNAME.DAT");
    if (!names || names->size() < size_t(items) * 60) Report(p, "XLDLIBS/ITEMNAME.DAT", "missing or fewer than three names per item");
    const Bytes* gfx = ix.File("XLDLIBS/ITEMGFX");
    if (!gfx || gfx->size() % 256) Report(p, "XLDLIBS/ITEMGFX", "missing or not whole 16 x 16 pictures");
    else
        for (uint32_t i = 0; i < items; i++) {
            const uint32_t last = Get16(*list, 40 * i + 34) + uint32_t((*list)[40 * i + 29] ? (*list)[40 * i + 29] : 1);
            if (last > gfx->size() / 256) Report(p, "XLDLIBS/ITEMGFX", "item %u shows missing pictures", i + 1);
        }
    // What flies from a long-range weapon: a projectile type of the
    // missile table, and ammunition of a class.
    for (uint32_t i = 0; i < items; i++) {
        const uint8_t* r = list->data() + 40 * i;
        if (r[20] >= kProjectileTypes)
            Report(p, "XLDLIBS/ITEMLIST.DAT", "item %u flies projectile type %u, beyond %d", i + 1, r[20],
                   kProjectileTypes - 1);
        if (r[1] == 7 && !r[14]) Warn(p, "XLDLIBS/ITEMLIST.DAT", "item %u is ammunition of no class: no weapon takes it", i + 1);
    }
    // The examine window names type t with text 22 + t, and text 22 is also
    // the item slots' format of an item's name: an item of type 0 would show
    // that format as its type.
    if (const Bytes* texts = ix.File(ix.Lang() + "SYSTEXTS"); texts && !Conversions(SystemTextOf(*texts, 22)).empty())
        for (uint32_t i = 0; i < items; i++)
            if ((*list)[40 * i + 1] == 0)
                Warn(p, "XLDLIBS/ITEMLIST.DAT", "item %u is of type 0, named by the format text 22", i + 1);
    const Bytes* spells = ix.File("XLDLIBS/SPELLDAT.DAT");
    if (!spells || spells->size() < size_t(kSpellDataSize)) Report(p, "XLDLIBS/SPELLDAT.DAT", "missing or shorter than 1,050 bytes");
    else Check_spell_locations(*spells, p);

    // The game-state libraries of a new game.
    int state = 0;
    for (const auto& [path, bytes] : tree.files) {
        const std::string u = Upper(path);
        if (u.rfind("XLDLIBS/INITIAL/", 0) != 0) continue;
        const std::string f = u.substr(16);
        for (const char* s : kStateNames)
            if (f.size() == 12 && f.rfind(s, 0) == 0 && isdigit(static_cast<unsigned char>(f[7])) && f.substr(8) == ".XLD")
                state++;
    }
    if (state != kGameStateLibraries)
        Report(p, "XLDLIBS/INITIAL", "%d game-state libraries, the game needs exactly 16", state);
    // Character 1 (a new game's party) and every member of a saved party:
    // the record, what it names, and its small and big figures.
    auto check_party_character = [&](uint16_t n) {
        const Bytes* c = Subfile(ix, "XLDLIBS/INITIAL/PRTCHAR0.XLD", n, p);
        if (!c) return;
        const Bytes character = *c;
        CheckCharacter(ix, "character " + std::to_string(n), character, items, p);
        if (character.size() != size_t(kCharacterSize)) return;
        if (const Bytes* g = Subfile(ix, "XLDLIBS/PARTKL0.XLD", character[9], p))
            CheckFigure("XLDLIBS/PARTKL0.XLD", *g, 16, 32, p);
        if (const Bytes* g = Subfile(ix, "XLDLIBS/PARTGR0.XLD", character[9], p))
            CheckFigure("XLDLIBS/PARTGR0.XLD", *g, 32, 48, p);
        CheckFullBodyPicture(ix, n, p);
    };
    check_party_character(1);
    // The combat files are needed when the directory names a battle; else
    // only the debug keys' battle (the demo's) would load them. The fixed
    // sub-files are there wherever some path reaches them; the checks below
    // read their contents.
    const Reached reached = CheckReferences(ix, p);
    const Class combat = reached.battles ? kError : kStrict;
    CheckFixedLoads(ix, reached, p);
    CheckVideos(ix, p);
    CheckCombat(ix, p, combat);
    CheckCombatView(ix, p, combat);
    CheckTrapSpellFiles(ix, p);
    // The spiralling sparks, gathered orbs and condition missiles; the
    // bouncing storm; the travelling column, whirling columns and
    // disintegrating kill.
    CheckSpellFiles(ix, p, kSparksOrbsSpellGraphics);
    CheckSpellFiles(ix, p, kStormSpellGraphics);
    CheckSpellFiles(ix, p, kColumnKillSpellGraphics);

    CheckEveryMap(ix, p);

    // The first map.
    if (const Bytes* m = Subfile(ix, "XLDLIBS/MAPDATA0.XLD", kFirstMap, p)) {
        const std::string name = "map " + std::to_string(kFirstMap);
        MapContext ctx;
        const uint8_t tiles = m->size() >= 10 ? (*m)[6] : 0;
        if (m->size() >= 10) {
            static const uint8_t kBigFigures[12] = {0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1};
            if ((*m)[2] == 1) Strict(p, name, "is a 3D map");
            if (!tiles || tiles > 11) Report(p, name, "tile set %u", tiles);
            // The palette, and in daylight (light mode 2) its night palette.
            const uint16_t palette = (*m)[8];
            const uint16_t night = (Get16(*m, 0) & 3) == MAP_LIGHT_MODE_DAYLIGHT ? Night_palette_of(palette) : 0;
            if (palette == 0 || PaletteCycles3D(palette)) Report(p, name, "palette %u cycles 3D colours or does not exist", palette);
            for (const uint16_t n : {palette, night})
                if (n)
                    if (const Bytes* pal = Subfile(ix, "XLDLIBS/PALETTE0.XLD", n, p))
                        if (pal->size() < 576) Report(p, name, "palette %u has fewer than 192 colours", n);
            // The music: its song must be there; ambient tracks the demo lacks.
            const uint16_t music = (*m)[3];
            if (music > MUSIC_NUMBERS) Report(p, name, "music %u does not exist", music);
            else if (music) {
                if (SongTable[1][music - 1]) Strict(p, name, "music %u needs ambient track %u, which the demo does not hold", music, SongTable[1][music - 1]);
                if (const uint16_t song = SongTable[0][music - 1])
                    if (const Bytes* s = Subfile(ix, "XLDLIBS/SONGS0.XLD", song, p, kWarning))
                        if (s->size() < 12 || std::memcmp(s->data(), "FORM", 4) != 0) Warn(p, name, "song %u is no XMIDI file", song);
            }
            if (tiles) {
                ctx.icon_data = Subfile(ix, "XLDLIBS/ICONDAT0.XLD", tiles, p);
                if (const Bytes* g = Subfile(ix, "XLDLIBS/ICONGFX0.XLD", tiles, p)) {
                    ctx.icon_graphics = uint32_t(g->size() / 256);
                    ctx.icon_pixels = g;
                }
                if (const Bytes* b = Subfile(ix, "XLDLIBS/BLKLIST0.XLD", tiles, p))
                    if (!BlockSizes(*b, nullptr)) Report(p, "XLDLIBS/BLKLIST0.XLD", "blocks do not fill sub-file %u", tiles);
            }
            if (const Bytes* t = Subfile(ix, ix.Lang() + "MAPTEXT0.XLD", kFirstMap, p)) {
                uint16_t count = 0;
                Check_text_block(name + " texts", *t, p, &count);
                ctx.map_text_count = count;
            }
            const bool big = tiles <= 11 && kBigFigures[tiles];
            const int npcs = (Get16(*m, 0) & 0x4000) ? 96 : 32;
            for (int i = 0; i < npcs && 10 + 10 * size_t(i) + 10 <= m->size(); i++) {
                const size_t r = 10 + 10 * size_t(i);
                if (!(*m)[r]) continue;
                const bool party = ((*m)[r + 6] & ((Get16(*m, 0) & 0x2000) ? 7 : 3)) == 0;
                const std::string lib = std::string("XLDLIBS/") + (party ? (big ? "PARTGR0.XLD" : "PARTKL0.XLD") : (big ? "NPCGR0.XLD" : "NPCKL0.XLD"));
                if (const Bytes* g = Subfile(ix, lib, Get16(*m, r + 4), p))
                    CheckFigure(lib, *g, big ? 32 : 16, big ? 48 : 32, p);
            }
        }
        Check_map(name, *m, ctx, p);
        if (m->size() >= 10) {
            const int w = (*m)[4], h = (*m)[5];
            // A new game starts at (kFirstMapX, kFirstMapY) of this map.
            if (w < kFirstMapX || h < kFirstMapY)
                Report(p, name, "is %dx%d: the start square (%d, %d) lies outside it", w, h, kFirstMapX, kFirstMapY);
            else if (w < 40 || h < 80) Strict(p, name, "is %dx%d, smaller than 40 x 80", w, h);
            const size_t sq = 10 + 10 * size_t((Get16(*m, 0) & 0x4000) ? 96 : 32) + (size_t(kFirstMapY - 1) * w + (kFirstMapX - 1)) * 3;
            if (w >= kFirstMapX && h >= kFirstMapY && sq + 3 <= m->size() && ctx.icon_data) {
                const uint8_t* q = &(*m)[sq];
                const unsigned ov = (q[0] << 4) | (q[1] >> 4), ul = ((q[1] & 15) << 8) | q[2];
                auto blocks = [&](unsigned icon) {
                    return icon >= 2 && size_t(icon - 2) * 8 + 8 <= ctx.icon_data->size() &&
                           (Get32(*ctx.icon_data, size_t(icon - 2) * 8) & (1u << 11));
                };
                if (blocks(ov) || blocks(ul)) Report(p, name, "the start square (%d, %d) is not walkable", kFirstMapX, kFirstMapY);
            }
        }
    }

    // A new game's party (character 1, every flag clear) and every saved
    // party stand on no map.
    const std::vector<PartyFigure> figures = PartyFigures(ix);
    CheckMembersOffTheirMaps(figures, "a new game", {1}, {}, p);
    // Saved games, and the maps and changes they name.
    for (const auto& [path, bytes] : tree.files) {
        const std::string u = Upper(path);
        if (u.size() != 14 || u.rfind("SAVES/SAVE.", 0) != 0 || !isdigit(static_cast<unsigned char>(u[11])) ||
            !isdigit(static_cast<unsigned char>(u[12])) || !isdigit(static_cast<unsigned char>(u[13])))
            continue;
        SavedGameContents contents;
        const size_t found = p->size();
        Check_saved_game(path, bytes, p, &contents);
        if (p->size() != found) continue;
        CheckSavedGameMaps(ix, path, contents, p);
        if (contents.party.empty()) Report(p, path, "the party has no member");
        for (const uint16_t n : contents.party)
            if (n != 1) check_party_character(n);
        CheckMembersOffTheirMaps(figures, path, contents.party, contents.npc_off_flags, p);
    }

    // The demo's conventions: dropped, or errors that say so. A file that
    // several checks need (a sample two spells play) is told once.
    bool ok = true;
    std::set<std::string> told;
    for (std::string& f : found) {
        if (!told.insert(f).second) continue;
        if (f.rfind(kPrefix[kStrict], 0) == 0) {
            if (!strict) continue;
            f = kPrefix[kError] + f.substr(strlen(kPrefix[kStrict])) + " (the demo's convention)";
        }
        ok = ok && f.rfind(kPrefix[kError], 0) != 0;
        out->push_back(std::move(f));
    }
    return ok;
}

bool Check_directory(const std::string& dir, Problems* p, bool strict) {
    Tree tree;
    std::string error;
    if (!Read_tree(dir, &tree, &error)) {
        p->push_back(kPrefix[kError] + error);
        return false;
    }
    return Check_tree(tree, p, strict);
}

FindingCounts Count_findings(const Problems& problems) {
    FindingCounts c;
    for (const std::string& f : problems) {
        c.errors += f.rfind(kPrefix[kError], 0) == 0;
        c.warnings += f.rfind(kPrefix[kWarning], 0) == 0;
    }
    return c;
}

}  // namespace demo_data
