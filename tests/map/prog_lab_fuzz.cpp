// Fuzz program of the lab data loader (tests/support/fuzz_driver.h): the
// input is six chunks {u16 length, bytes}: a LABDATA0 sub-file and one
// graphic each for 3DWALLS0, 3DOBJEC0, 3DOVERL0, 3DFLOOR0 and 3DBCKGR0 (sub-
// files 1 to 4 of each library hold it). Each round loads the lab; an
// accepted one has every lookup, the animated walls, the shading rebuild and
// the colour cycling run over it, and the 3D map's entry, sight and
// collision tests over a small map; then the lab is freed. After each round no
// claim is left, no block of the 3D memory types remains and the memory
// manager is sound.
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "map/lab_blocks.h"
#include "platform/clib_file.h"
#include "platform/gamemem.h"
#include "platform/vfs.h"
#include "src/animphase.h"
#include "src/lab_writer.h"
#include "src/map/lab_data.h"
#include "src/map/lab_prep.h"
#include "src/map/map3d_move.h"
#include "src/map/npc_slots.h"
#include "src/map/map.h"
#include "src/ui/ui_services.h"
#include "src/xftypes.h"
#include "src/xld.h"
#include "src/xld_writer.h"
#include "zk/basemem.h"
#include "zk/dos.h"
#include "zk/error.h"
#include "zk/mem.h"

#include "support/fuzz_driver.h"

const char kFuzzName[] = "lab";

namespace {

using fuzz::check;
using Bytes = std::vector<uint8_t>;

std::string g_dir;
const char* const kLibraries[6] = {"LABDATA0", "3DWALLS0", "3DOBJEC0", "3DOVERL0", "3DFLOOR0", "3DBCKGR0"};

void write_host(const std::string& rel, const Bytes& bytes) {
    const std::string path = g_dir + "/" + rel;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    check(fd >= 0, "cannot write a library");
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        check(n > 0, "cannot write a library");
        done += size_t(n);
    }
    ::close(fd);
}

int claimed() {
    int n = 0;
    for (const MemoryHandle& h : MEM_Handles) n += h.block != 0 && h.claims != 0;
    return n;
}

std::string chunks(const std::vector<Bytes>& parts) {
    std::string s;
    for (const Bytes& p : parts) {
        s.push_back(char(p.size() & 255));
        s.push_back(char(p.size() >> 8));
        s.append(p.begin(), p.end());
    }
    return s;
}

}  // namespace

void fuzz_setup() {
    char cwd[PATH_MAX];
    char tmpl[] = "/tmp/kx_labfuzz_XXXXXX";
    check(getcwd(cwd, sizeof cwd) && mkdtemp(tmpl), "no temporary directory");
    g_dir = tmpl;
    mkdir((g_dir + "/XLDLIBS").c_str(), 0755);
    for (const char* name : kLibraries) write_host(std::string("XLDLIBS/") + name + ".XLD", xld_writer::Build({}));
    check(chdir(g_dir.c_str()) == 0 && vfs_init(0) == 0 && chdir(cwd) == 0, "cache not built");
    vfs_set_current_dir("C:\\");
    Game_InitErrnoTable();
    check(DOS_Init() == 1, "DOS_Init failed");
    MemoryAreaRequest request{0xFF, BASEMEM_KIND_EXTENDED, 0, 4 * 1024 * 1024, 0};
    check(MEM_Init(1, Game_ToGame(&request)) == 1, "MEM_Init failed");
    ERROR_Init(nullptr);
    UI_ResetServiceCounters();
    Reset_file_types();
    Add_game_directory();
    Init_animation_phases();
}

// The 3D map's entry, sight and collision tests over the accepted lab on a
// 4 x 4 map whose squares come from the input's last bytes, with two NPCs
// whose object-group words come from it too: every wall, floor, group and
// object number, in range or not, is read only inside the lab's tables.
void move_over_the_lab(const uint8_t* data, size_t size) {
    constexpr uint32_t kSquares = 4 * 4 * 3;
    const uint32_t map = MEM_AllocDefault(10 + kSquares);
    check(map != 0, "allocation of the squares");
    auto* bytes = Game_ToHostAs<uint8_t>(MEM_GetPointer(map));
    for (uint32_t i = 0; i < kSquares; i++) bytes[10 + i] = size > i ? data[size - 1 - i] : 0;
    const MapInfoRecord saved = MapInfo;
    MapInfo.data_handle = map;
    MapInfo.loaded = 1;
    MapInfo.width = MapInfo.height = 4;
    MapInfo.squares_offset = 10;
    const uint16_t e = Lab_records.header.scale_exponent;
    square_size_3d = e >= 7 && e <= 10 ? uint16_t(1u << e) : 512;
    std::memset(NpcSlots, 0, sizeof NpcSlots);
    for (uint16_t k = 0; k < 2; k++) {
        NpcSlot& s = NpcSlots[k];
        s.present = 1;
        s.graphics = size > k ? uint16_t(data[k] % (Lab_object_group_count + 3)) : 1;
        s.pixel_x = int32_t(square_size_3d) * (k + 1) + 100;
        s.pixel_y = int32_t(square_size_3d) * 2 - 50;
    }
    for (uint16_t travel = 0; travel < 3; travel++)
        for (uint16_t y = 0; y <= 5; y++)
            for (uint16_t x = 0; x <= 5; x++) {
                Can_enter_3D_square(x, y, MOVER_NONE_3D, travel);
                Check_3D_line_of_sight(1, 1, x, y, MOVER_NONE_3D, travel);
                int32_t px, pz;
                Convert_square_to_3D(int16_t(x), int16_t(y), &px, &pz);
                for (uint16_t mover : {MOVER_PARTY_3D, uint16_t(0)}) {
                    MoveRequest3D r{px, pz, int32_t(square_size_3d) / 2, -int32_t(square_size_3d) / 3, travel, mover};
                    Check_3D_movement(&r);
                }
            }
    std::memset(NpcSlots, 0, sizeof NpcSlots);
    MapInfo = saved;
    square_size_3d = 0;
    MEM_KillMemory(map);
}

void fuzz_one(const uint8_t* data, size_t size) {
    // Six chunks; a missing one is empty.
    size_t at = 0;
    for (const char* name : kLibraries) {
        Bytes part;
        if (at + 2 <= size) {
            const size_t length = std::min<size_t>(size_t(data[at] | data[at + 1] << 8), size - at - 2);
            part.assign(data + at + 2, data + at + 2 + length);
            at += 2 + length;
        }
        write_host(std::string("XLDLIBS/") + name + ".XLD", xld_writer::Build({part, part, part, part}));
    }
    MEM_ClearPersistentMemory();
    const uint8_t header[10] = {0, 0, 1, 0, 4, 4, 1, 0, 1, 5};
    const uint32_t map = MEM_AllocDefault(sizeof header);
    check(map != 0, "allocation of the map data");
    std::memcpy(Game_ToHost(MEM_GetPointer(map)), header, sizeof header);
    MapInfo = MapInfoRecord{};
    MapInfo.data_handle = map;
    MapInfo.is_3d = 1;
    MapInfo.environment = uint16_t(size & 3);
    if (Load_lab_data()) {
        // A kept background picture holds all the rows its header promises;
        // a shorter one is left out without failing the load.
        if (Lab_background_handle) {
            const uint32_t length = MEM_GetBlockSize(Lab_background_handle);
            const auto* picture = Game_ToHostAs<const uint8_t>(MEM_GetPointer(Lab_background_handle));
            check(length >= 6 && length - 6 >= uint32_t(picture[0] | picture[1] << 8) * (picture[2] | picture[3] << 8),
                  "a short background picture kept");
        }
        for (uint16_t phase = 0; phase < 3; phase++) {
            for (uint16_t n = 0; n <= Lab_wall_count + 1; n++) {
                Get_3D_wall_graphic(n, phase);
                Get_3D_wall_colour_table(n);
            }
            for (uint16_t n = 0; n <= Lab_object_count + 1; n++) {
                Get_3D_object_graphic(0xFFFF, n, phase);
                Get_3D_object_graphic(uint16_t(1 + phase), n, phase);
            }
            for (uint16_t n = 0; n <= Lab_floor_count + 1; n++) Get_3D_floor_graphic(n, phase);
            Update_animated_walls();
            Update_animation_phases();
        }
        Update_3D_shade_after_light(uint16_t(size & 255), 7, 300);
        Update_3D_shade_tables(uint16_t(size & 255), 9);
        move_over_the_lab(data, size);
    }
    check(claimed() == 0, "no claim left after the load");
    Free_lab_data();
    MEM_KillMemory(map);
    MapInfo = MapInfoRecord{};
    check(claimed() == 0, "no claim left");
    check(lab_test::blocks_of_3d_types() == 0, "no 3D graphics block left");
    check(MEM_CheckMemory() == 1, "memory manager sound");
    ERROR_ClearStack();
}

void fuzz_teardown() {
    Free_lab_data();
    MEM_Exit();
    DOS_Exit();
    std::string cmd = "rm -rf '" + g_dir + "'";
    if (std::system(cmd.c_str()) != 0) std::perror("rm");
}

std::vector<std::string> fuzz_seeds() {
    namespace lw = lab_writer;
    lw::Lab lab;
    lab.header.background = 1;
    lab.header.scale_exponent = 8;
    lab.header.shading_step = 4;
    lw::Group group;
    group.entries[0] = {-3, 5, 0, 1};
    lab.groups = {group};
    lab.floors = {{0x09, 2, 1, 0}};
    lab.objects = {{0x01, 2, 2, 8, 8, 64, 64}, {0, 1, 1, 16, 4, 32, 32}};
    lab.walls = {{0x40, 1, 1, 300, 8, 16, {{1, 2, 1, 2, 2, 4, 4}}},
                 {0x01, 3, 2, 0, 8, 16, {{2, 1, 0, 6, 12, 4, 8}}},
                 {0x20, 0, 0, 0, 4, 4, {}}};
    Bytes graphic(64 * 64 * 2);
    for (size_t i = 0; i < graphic.size(); i++) graphic[i] = uint8_t(i * 7 + 1);
    const Bytes background = lw::Background(8, 8, Bytes(64, 3));
    Bytes small(graphic.begin(), graphic.begin() + 300);
    lw::Lab plain;
    plain.floors = {{0, 1, 1, 0}};
    return {chunks({lw::Build(lab), graphic, graphic, graphic, graphic, background}),
            chunks({lw::Build(lab), small, small, small, small, background}),
            chunks({lw::Build(lab), graphic, graphic, graphic, graphic, Bytes(background.begin(), background.end() - 9)}),
            chunks({lw::Build(plain), {}, {}, {}, graphic, {}})};
}

std::vector<std::string> fuzz_dictionary() {
    return {std::string("\x00\x01", 2), std::string("\xFF\xFF", 2), std::string("\x08", 1),
            std::string("\x2C\x01", 2), std::string("\x40\x00\x00\x00", 4), std::string("\x00\x01\x00\x00", 4)};
}
