// Seeded mutation fuzzer of the game-directory check (tools/demo_gen).
//
//   prog_demo_check_fuzz [SECONDS [SEED]]   (defaults: 10 seconds, seed from the clock)
//
// Each round takes the demo tree, damages one file (bit flips, bytes set to
// edge values, truncation, growth, spliced ranges; inside a library most
// often one sub-file, so the format checks behind the library parse are
// reached) and runs the whole check on it, with and without the demo's
// conventions. The check must not read outside any buffer (run it in the
// sanitizer build), must give the same findings twice, must accept the tree
// whenever the damage left it unchanged, must begin every finding with
// "ERROR: " or "WARNING: ", and must find with the conventions exactly what
// it finds without them plus errors that say they are the demo's (and fail
// when there is one).
// One round in eight damages the saved game SAVE.099 (at times only who is
// in its party or a flag of the NPCs it keeps off their maps, most often
// Corwen's), one the system texts of a language (most often by copying
// texts' wordings over others'), one the numbers that maps, characters and
// event sets name (NPC records, event blocks, portraits and event sets set
// to numbers near and past what the libraries hold, and the actor roles of
// event sets' blocks), one relinks map 300's
// event chains and trigger masks (and now and then draws another icon over
// a square of an event).
// Every 500 rounds the damaged tree also goes through a directory on disk
// (inside a temporary directory that is removed again). A violation prints
// the seed and round and exits with 1.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "demo_data.h"
#include "src/game_state.h"
#include "src/party_members.h"
#include "src/xld_writer.h"
#include "support/fuzz_crash_report.h"

namespace {

using demo_data::Bytes;
using demo_data::Tree;

std::mt19937_64 g_rng;
uint32_t Rnd(uint32_t n) { return n ? uint32_t(g_rng() % n) : 0; }

void Mutate(Bytes& b) {
    const int steps = 1 + int(Rnd(4));
    for (int s = 0; s < steps; s++) {
        switch (Rnd(7)) {
            case 0:
                if (!b.empty()) b[Rnd(uint32_t(b.size()))] ^= uint8_t(1u << Rnd(8));
                break;
            case 1:
                if (!b.empty()) {
                    static const uint8_t kEdges[] = {0, 1, 0x7F, 0x80, 0xFE, 0xFF, '[', ']', '%', 4, 14};
                    b[Rnd(uint32_t(b.size()))] = kEdges[Rnd(sizeof kEdges)];
                }
                break;
            case 2:
                if (b.size() >= 2) {
                    const size_t at = Rnd(uint32_t(b.size() - 1));
                    const uint16_t v = Rnd(2) ? 0xFFFF : uint16_t(Rnd(0x10000));
                    b[at] = uint8_t(v);
                    b[at + 1] = uint8_t(v >> 8);
                }
                break;
            case 3: b.resize(Rnd(uint32_t(b.size() + 1))); break;
            case 4: b.insert(b.begin() + Rnd(uint32_t(b.size() + 1)), Rnd(64) + 1, uint8_t(Rnd(256))); break;
            case 5:
                if (b.size() > 8) {
                    const size_t from = Rnd(uint32_t(b.size())), to = Rnd(uint32_t(b.size()));
                    const size_t n = std::min<size_t>(Rnd(32) + 1, std::min(b.size() - from, b.size() - to));
                    std::copy(b.begin() + long(from), b.begin() + long(from + n), b.begin() + long(to));
                }
                break;
            default:
                if (!b.empty()) b.erase(b.begin(), b.begin() + long(Rnd(uint32_t(std::min<size_t>(b.size(), 16)) + 1)));
                break;
        }
    }
}

// Copies the wording of one system text over another's: labels that read
// alike, directives lost, gained or of another kind.
void RewordSystemText(Bytes& b) {
    std::vector<size_t> starts;
    for (size_t i = 0; i + 6 <= b.size(); i++)
        if (b[i] == '[' && b[i + 5] == ':') starts.push_back(i + 6);
    if (starts.size() < 2) return Mutate(b);
    const auto body = [&](size_t at) {
        size_t end = at;
        while (end < b.size() && b[end] != ']') end++;
        return Bytes(b.begin() + long(at), b.begin() + long(end));
    };
    // Half the time onto the next text: neighbours often share a screen.
    const size_t k = Rnd(uint32_t(starts.size() - 1));
    const size_t from = starts[k], to = Rnd(2) ? starts[k + 1] : starts[Rnd(uint32_t(starts.size()))];
    const Bytes words = body(from), old = body(to);
    b.erase(b.begin() + long(to), b.begin() + long(to + old.size()));
    b.insert(b.begin() + long(to), words.begin(), words.end());
}

// Sets a byte or word of a sub-file that names numbers to a number near or
// past what the libraries hold: in a map most often in its NPC records or
// its event blocks, in a character its portrait or event sets; in an
// event set now and then a block's byte 2, the actor roles an Action event
// answers for (a member's chain for any partner is an error).
void Renumber(Bytes& b, bool map, bool character, bool event_set) {
    static const uint16_t kNumbers[] = {0, 1, 2, 3, 5, 7, 9, 13, 14, 40, 99, 255, 299, 300, 303, 0xFFFF};
    if (b.size() < 12) return Mutate(b);
    const size_t table_end = 4 + 2 * size_t(b[0] | b[1] << 8);
    if (event_set && Rnd(2) && table_end + 12 <= b.size()) {
        static const uint8_t kRoles[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0xFF};
        b[table_end + 12 * Rnd(uint32_t((b.size() - table_end) / 12)) + 2] = kRoles[Rnd(sizeof kRoles)];
        return;
    }
    size_t at = Rnd(uint32_t(b.size() - 1));
    if (map && b.size() > 330 && Rnd(2)) at = 10 + Rnd(320);                    // an NPC record
    else if (map && Rnd(2)) at = b.size() - 1 - Rnd(uint32_t(std::min<size_t>(b.size() - 1, 6000)));  // blocks' end
    else if (character && b.size() > 21) at = Rnd(2) ? 10 : 18 + 2 * Rnd(2);  // portrait, event sets
    const uint16_t v = kNumbers[Rnd(sizeof kNumbers / sizeof kNumbers[0])];
    b[at] = uint8_t(v);
    if (Rnd(2) && at + 1 < b.size()) b[at + 1] = uint8_t(v >> 8);
}

// Changes who is in a saved party or which NPCs it keeps off their maps:
// a party slot set to one of the demo's character numbers or none, or a bit
// of bit array 3 flipped, most often Corwen's (map 300, NPC 5).
void RecastSavedParty(Bytes& f) {
    const size_t state = f.size() >= 4 ? 4 + size_t(f[0] | f[1] << 8) + 8 : f.size();
    if (f.size() < state + sizeof(GameStateBlock)) return Mutate(f);
    if (Rnd(2)) {
        const size_t slot = state + offsetof(GameStateBlock, party_list) + 2 * (1 + Rnd(6));
        f[slot] = uint8_t(Rnd(5));
        f[slot + 1] = 0;
        return;
    }
    constexpr uint16_t kCorwensFlag = Npc_off_flag_number(demo_data::kFirstMap, demo_data::kCorwenSlot);
    const uint32_t bit = Rnd(4) ? kCorwensFlag : Rnd(8 * sizeof GameStateBlock::npc_off_flags);
    f[state + offsetof(GameStateBlock, npc_off_flags) + bit / 8] ^= uint8_t(1u << (bit & 7));
}

// Relinks the event blocks of map 300 (a 2D map of 32 NPC records): nexts
// and words 8 set to other blocks, to the block itself or to none, trigger
// masks given Normal, so the check's walk of the chains of squares stood
// on meets branches, loops and windows; now and then the square of an
// event gets another icon over it (or none), one of the demo's.
void RelinkEvents(Bytes& m) {
    if (m.size() < 10 + 320) return Mutate(m);
    const size_t squares = 10 + 320;
    size_t at = squares + size_t(m[4]) * m[5] * 3;
    std::vector<size_t> entries;
    std::vector<std::pair<int, int>> entry_squares;
    for (int y = 0; y <= m[5]; y++) {
        if (at + 2 > m.size()) return Mutate(m);
        const size_t n = size_t(m[at] | m[at + 1] << 8);
        for (size_t e = 0; e < n && at + 2 + 6 * e + 6 <= m.size(); e++) {
            entries.push_back(at + 2 + 6 * e);
            entry_squares.push_back({m[at + 2 + 6 * e], y});
        }
        at += 2 + 6 * n;
    }
    if (!entry_squares.empty() && Rnd(3) == 0) {
        const auto [x, y] = entry_squares[Rnd(uint32_t(entry_squares.size()))];
        if (x >= 1 && y >= 1 && x <= m[4] && y <= m[5]) {
            const size_t q = squares + 3 * (size_t(y - 1) * m[4] + size_t(x - 1));
            const unsigned icon = Rnd(30);
            m[q] = uint8_t(icon >> 4);
            m[q + 1] = uint8_t((icon & 15) << 4 | (m[q + 1] & 15));
        }
    }
    if (at + 2 > m.size()) return Mutate(m);
    const size_t blocks = size_t(m[at] | m[at + 1] << 8), first = at + 2;
    if (!blocks || first + 12 * blocks > m.size()) return Mutate(m);
    for (int k = 1 + int(Rnd(6)); k > 0; k--) {
        const size_t b = Rnd(uint32_t(blocks)), field = first + 12 * b + (Rnd(2) ? 10 : 8);
        const uint16_t v = Rnd(4) == 0 ? 0xFFFF : Rnd(4) == 0 ? uint16_t(b) : uint16_t(Rnd(uint32_t(blocks)));
        m[field] = uint8_t(v), m[field + 1] = uint8_t(v >> 8);
        if (Rnd(3) == 0) m[first + 12 * b] = uint8_t(Rnd(30));  // another type (0 and 30 illegal)
        if (!entries.empty() && Rnd(3) == 0) m[entries[Rnd(uint32_t(entries.size()))] + 2] |= 1;
    }
}

// Damages one file of the tree (now and then also drops a folder); true
// when the tree changed.
bool Damage(Tree& t) {
    const size_t dirs = t.dirs.size();
    auto it = t.files.begin();
    std::advance(it, Rnd(uint32_t(t.files.size())));
    // The saved game gets a share of its own, most often behind its fixed
    // blocks, where its lists and library records are; so do the system
    // texts, whose formats and labels are checked text by text.
    const uint32_t share = Rnd(8);
    const bool saved_game = share == 0, system_texts = share == 1, numbers = share == 2, events = share == 3;
    static const char* const kNamers[] = {"XLDLIBS/MAPDATA3.XLD", "XLDLIBS/INITIAL/NPCCHAR0.XLD",
                                          "XLDLIBS/INITIAL/PRTCHAR0.XLD", "XLDLIBS/EVNTSET0.XLD"};
    const uint32_t namer = Rnd(4);
    if (numbers) it = t.files.find(kNamers[namer]);
    if (events) it = t.files.find("XLDLIBS/MAPDATA3.XLD");
    if (saved_game) it = t.files.find(demo_data::kClearingSavedGamePath);
    static const char* const kSystemTexts[] = {"XLDLIBS/GERMAN/SYSTEXTS", "XLDLIBS/ENGLISH/SYSTEXTS",
                                               "XLDLIBS/FRENCH/SYSTEXTS"};
    if (system_texts) it = t.files.find(kSystemTexts[Rnd(3)]);
    Bytes& f = it->second;
    const Bytes before = f;
    xld_writer::Library lib;
    const size_t name = f.size() >= 4 ? size_t(f[0] | f[1] << 8) : 0;  // the name is short
    const size_t fixed = 4 + name + 8 + 23480 + demo_data::kSavedNpcSlotsSize + demo_data::kSavedSoundSlotsSize;
    if (numbers && Rnd(8) != 0 && xld_writer::Parse(f.data(), f.size(), &lib) && !lib.subfiles.empty()) {
        for (int k = 1 + int(Rnd(2)); k > 0; k--)
            Renumber(lib.subfiles[Rnd(uint32_t(lib.subfiles.size()))], namer == 0, namer == 1 || namer == 2,
                     namer == 3);
        Bytes rebuilt = xld_writer::Build(lib.subfiles, lib.type);
        if (!rebuilt.empty()) f = rebuilt;
    } else if (events && xld_writer::Parse(f.data(), f.size(), &lib) && !lib.subfiles.empty()) {
        RelinkEvents(lib.subfiles[0]);
        Bytes rebuilt = xld_writer::Build(lib.subfiles, lib.type);
        if (!rebuilt.empty()) f = rebuilt;
    } else if (system_texts && Rnd(4) != 0) {
        for (int k = 1 + int(Rnd(3)); k > 0; k--) RewordSystemText(f);
    } else if (saved_game && Rnd(3) == 0) {
        RecastSavedParty(f);
    } else if (saved_game && Rnd(4) != 0 && f.size() > fixed) {
        Bytes tail(f.begin() + long(fixed), f.end());
        Mutate(tail);
        f.resize(fixed);
        f.insert(f.end(), tail.begin(), tail.end());
    } else if (!saved_game && Rnd(4) != 0 && xld_writer::Parse(f.data(), f.size(), &lib) && !lib.subfiles.empty()) {
        Mutate(lib.subfiles[Rnd(uint32_t(lib.subfiles.size()))]);
        Bytes rebuilt = xld_writer::Build(lib.subfiles, lib.type);
        if (!rebuilt.empty()) f = rebuilt;
    } else {
        Mutate(f);
    }
    if (Rnd(50) == 0) t.dirs.erase(t.dirs.begin());
    return f != before || t.dirs.size() != dirs;
}

[[noreturn]] void Fail(uint64_t seed, uint64_t round, const char* what) {
    fprintf(stderr, "prog_demo_check_fuzz: %s (seed %llu, round %llu)\n", what, (unsigned long long)seed,
            (unsigned long long)round);
    exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? atof(argv[1]) : 10;
    static const uint64_t seed = argc > 2 ? strtoull(argv[2], nullptr, 10)
                                          : uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    g_rng.seed(seed);
    Tree good;
    demo_data::Build_demo_tree(&good);
    std::vector<std::string> problems;
    if (!demo_data::Check_tree(good, &problems) || !problems.empty()) Fail(seed, 0, "the demo tree fails its check");

    char tmpl[] = "/tmp/kx_demo_fuzz_XXXXXX";
    if (!mkdtemp(tmpl)) Fail(seed, 0, "no temporary directory");
    const std::string dir = tmpl;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    static uint64_t round = 0;
    fuzz_report_crashes("demo_check", &seed, &round);
    uint64_t refused = 0, disk = 0, formats = 0, labels = 0, dangling = 0, stood = 0, warned = 0,
             conventions = 0, members = 0, plain = 0;
    static const std::string kConvention = " (the demo's convention)";
    while (std::chrono::steady_clock::now() < end) {
        round++;
        Tree t = good;
        const bool changed = Damage(t);
        std::vector<std::string> first, second, strict;
        const bool ok = demo_data::Check_tree(t, &first);
        demo_data::Check_tree(t, &second);
        const bool strict_ok = demo_data::Check_tree(t, &strict, true);
        if (first != second) Fail(seed, round, "two checks of one tree disagree");
        if (!changed && !ok) Fail(seed, round, "an unchanged tree was refused");
        const demo_data::FindingCounts counts = demo_data::Count_findings(first);
        if (counts.errors + counts.warnings != first.size()) Fail(seed, round, "a finding of no class");
        if (ok != (counts.errors == 0)) Fail(seed, round, "the result disagrees with the errors found");
        // The strict findings are the plain ones with the conventions' among them.
        std::vector<std::string> plain_of_strict;
        bool convention = false;
        for (const std::string& f : strict) {
            const bool is = f.size() > kConvention.size() && f.rfind("ERROR: ", 0) == 0 &&
                            f.compare(f.size() - kConvention.size(), kConvention.size(), kConvention) == 0;
            convention = convention || is;
            conventions += is;
            if (!is) plain_of_strict.push_back(f);
        }
        if (plain_of_strict != first) Fail(seed, round, "the strict check finds other than the plain one's");
        if (strict_ok != (ok && !convention)) Fail(seed, round, "the strict result disagrees with its findings");
        refused += !ok;
        warned += counts.warnings;
        for (const std::string& finding : strict) {
            formats += finding.find("as its directives") != std::string::npos ||
                       finding.find("as its one directive") != std::string::npos ||
                       finding.find("needs the directives") != std::string::npos;
            labels += finding.find("read alike") != std::string::npos;
            dangling += finding.find(" does not hold") != std::string::npos;
            stood += finding.find("opens a window again") != std::string::npos;
            members += finding.find("of the party also stands on map") != std::string::npos;
            plain += finding.find("on a square drawn as plain ground") != std::string::npos;
        }
        if (round % 500 == 0) {
            const std::string target = dir + "/game";
            std::string error;
            if (!demo_data::Write_tree_atomic(target, t, &error)) Fail(seed, round, error.c_str());
            std::vector<std::string> on_disk;
            demo_data::Check_directory(target, &on_disk);
            if (on_disk != first) Fail(seed, round, "the directory check differs from the tree check");
            if (std::system(("rm -rf '" + target + "'").c_str()) != 0) Fail(seed, round, "cannot clean up");
            disk++;
        }
    }
    rmdir(dir.c_str());
    printf("prog_demo_check_fuzz: seed %llu, %llu rounds in %.0f s, %llu refused (%llu texts' directives, %llu "
           "labels alike, %llu numbers dangling, %llu windows back on a square stood on, %llu members of a party "
           "on a map), %llu warnings, %llu of the demo's conventions (%llu exits within a map on plain ground), "
           "%llu on disk, no findings\n",
           (unsigned long long)seed, (unsigned long long)round, seconds, (unsigned long long)refused,
           (unsigned long long)formats, (unsigned long long)labels, (unsigned long long)dangling,
           (unsigned long long)stood, (unsigned long long)members, (unsigned long long)warned,
           (unsigned long long)conventions, (unsigned long long)plain, (unsigned long long)disk);
    return 0;
}
