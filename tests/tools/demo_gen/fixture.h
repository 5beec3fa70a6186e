// What the demo_gen test program's files share (tests/tools/test_demo_gen.cpp
// and the subject files beside this header): the headers they include, the
// demo's tree, running demo_gen, a temporary folder, the check's findings and
// the edits of a copy of the demo's files.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "src/map/map_data.h"
#include "src/map/automap_drawing.h"
#include "src/map/automap_travel.h"
#include "src/map/automap_window.h"
#include "src/event_data.h"
#include "src/gametext.h"
#include "src/invento.h"
#include "support/build_paths.h"
#include "support/child_process.h"
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "demo_data.h"
#include "src/data_fixture.h"
#include "platform/smk_decoder.h"
#include "platform/xmi_convert.h"
#include "src/data_loaders.h"
#include "src/xftypes.h"
#include "src/map/map_display.h"
#include "src/map/map_palette.h"
#include "src/setup_ini.h"
#include "src/game_state.h"
#include "src/magic.h"
#include "src/magic_casting.h"
#include "src/events/text_event.h"
#include "src/itmlogic.h"
#include "src/dialogue/dialogue_log.h"
#include "src/prtlogic.h"
#include "src/party_logic.h"
#include "src/party_members.h"
#include "src/ui/text_window.h"
#include "src/resting.h"
#include "src/game_state_files.h"
#include "src/map/2d_path.h"
#include "src/map/2d_view.h"
#include "src/map/icon_data.h"
#include "src/map/map.h"
#include "src/map/modlist.h"
#include "src/map/npc_sounds.h"
#include "src/party.h"
#include "src/saveload.h"
#include "src/sound.h"
#include "src/statarea.h"
#include "src/combat/tactical_window.h"
#include "src/ui/userface.h"
#include "zk/text.h"
#include "tests/support/status_area_doubles.h"

namespace demo_gen_test {

using demo_data::Bytes;
using demo_data::Tree;

struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/kx_demo_XXXXXX";
        path = mkdtemp(tmpl) ? tmpl : "";
    }
    ~TempDir() {
        if (!path.empty()) {
            EXPECT_EQ(std::system(("rm -rf '" + path + "'").c_str()), 0);
        }
    }
};

// The class a finding is expected in: an error of the game's rules, a
// warning, or the demo's convention (found only with --strict, as an error).
enum Expect : char { kError = 'E', kWarning = 'W', kStrict = 'S' };

// Map 300's event entries: the event position rows of a (changed) map.
struct MapEvents {
    Bytes* m;
    MapSections sections;
    explicit MapEvents(Bytes& map) : m(&map) {
        EXPECT_TRUE(Walk_map_sections(map.data(), uint32_t(map.size()), &sections));
    }
    uint16_t u16(size_t at) const { return uint16_t((*m)[at] | (*m)[at + 1] << 8); }
    // Offset of square (x, y)'s first event entry (0 when it has none).
    size_t Entry(int x, int y) const {
        size_t r = sections.event_rows_offset;
        for (int row = 0; row < y; row++) r += 2 + 6 * size_t(u16(r));
        for (uint16_t e = 0; e < u16(r); e++)
            if (u16(r + 2 + 6 * size_t(e)) == x) return r + 2 + 6 * size_t(e);
        return 0;
    }
    size_t Block(uint16_t b) const { return sections.event_blocks_offset + 12 * size_t(b); }
    // The map's Text block of map text n.
    size_t TextBlock(uint16_t n) const {
        for (uint16_t b = 0; b < sections.event_block_count; b++)
            if ((*m)[Block(b)] == 4 && (*m)[Block(b) + 5] == n) return Block(b);
        return 0;
    }
};

// Defined in test_demo_gen.cpp.
int RunDemoGen(const std::vector<std::string>& args);
Tree Read(const std::string& dir);
size_t SquareAt(int x, int y);
Bytes& OnlySubfile(Tree& t, const std::string& path, std::vector<Bytes>* all);
void Rebuild(Tree& t, const std::string& path, const std::vector<Bytes>& all);
Bytes& SubfileOf(Tree& t, const std::string& path, size_t n, std::vector<Bytes>* all);
std::string Lines(const std::vector<std::string>& findings);
void ExpectFinding(const Tree& t, Expect cls, const std::string& finding, const std::string& what);
void ExpectFindingsWith(const Tree& t, const std::string& part, size_t count, const std::string& what);
void Set16(Bytes& b, size_t at, uint16_t v);
uint16_t At16(const Bytes& b, size_t at);
// Text n of a map text block (a MAPTEXT sub-file: the count, the lengths,
// then the texts, each ending in a 0); "" past its texts.
std::string MapText(const Bytes& block, size_t n);

// Defined in demo_gen/minimal_directory.cpp.
Tree MinimalTree();

// Defined in demo_gen/items.cpp.
Bytes DrawnItemPicture(const Tree& t, int item);

}  // namespace demo_gen_test
