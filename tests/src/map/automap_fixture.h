// A 3D fixture map for the automap: squares are walls (wall 0, which blocks
// the view) or floors, drawn as rows of '#' and '.'; the automap of the map
// lies in CURRENT's AUTOMAP0.XLD as the map's sub-file.
#pragma once

#include <string>
#include <vector>

#include "src/map/automap_data.h"
#include "src/map/map_fixture.h"
#include "src/map/map_squares.h"

namespace map_test {

class AutomapMap : public MapDir {
protected:
    static constexpr uint16_t kMap = 1;

    void SetUp() override {
        MapDir::SetUp();
        Automap_handle = Automap_length = Automap_changed = 0;
    }
    void TearDown() override {
        if (Automap_handle) MEM_FreeMemory(Automap_handle);
        Automap_handle = Automap_length = Automap_changed = 0;
        MapDir::TearDown();
    }

    // Rows of the map, '#' a view-blocking wall, anything else a floor.
    static Bytes map_of(const std::vector<std::string>& rows) {
        std::vector<std::array<uint8_t, 3>> squares;
        for (const std::string& row : rows)
            for (char c : row) squares.push_back(c == '#' ? std::array<uint8_t, 3>{101, 0, 0} : std::array<uint8_t, 3>{0, 0, 0});
        return map_data(uint8_t(rows[0].size()), uint8_t(rows.size()), squares, true);
    }

    static Bytes open_map(int width, int height) {
        return map_of(std::vector<std::string>(size_t(height), std::string(size_t(width), '.')));
    }

    // Installs the map with its lab data and an automap of `automap_bytes`
    // zero bytes (none when negative), and loads the automap.
    uint16_t install_3d(const Bytes& map, int automap_bytes) {
        if (automap_bytes >= 0) put_library("XLDLIBS/CURRENT/AUTOMAP0.XLD", {Bytes(size_t(automap_bytes), 0)});
        install(map, {}, {}, lab_data(0, {0}, 0, {{SQUARE_FLAG_BLOCKS_VIEW, 0}}));
        GameState.map = kMap;
        return Load_automap();
    }

    std::string automap_file() { return read("XLDLIBS/CURRENT/AUTOMAP0.XLD"); }

    std::string automap_bytes() { return handle_bytes(Automap_handle); }
};

}  // namespace map_test
