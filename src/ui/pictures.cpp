// Pictures and wipes.
#include "pictures.h"

#include <cstring>

#include "platform/gamemem.h"
#include "src/data_loaders.h"
#include "src/game_errors.h"
#include "src/memory_setup.h"
#include "src/ui/colours.h"
#include "src/ui/ui_services.h"
#include "zk/dsa.h"
#include "zk/mem.h"

namespace {

// Loads a numbered picture file into one shared pixel map and its colours into the current
// palette, copies that map centred into an area, and copies the back buffer to the screen in
// bands. Load_picture reads the size first, allocates and makes the map, then has
// Decode_ILBM_picture fill it and read the palette. The file block is claimed before its bytes are
// read and released afterwards. Picture_handle ties the calls together: while it is 0 there is no
// picture, and Show_picture and Free_picture do nothing.
const char kSource[] = "src\\ui\\userface";
constexpr uint16_t kOutOfMemory = 1;
constexpr uint16_t kStrangeLbm = 24;

// The file's bytes as the host sees them, with the end of its data.
struct Bytes {
    const uint8_t* begin = nullptr;
    const uint8_t* end = nullptr;
    uint32_t base = 0;  // game address of begin
    // The sum is done in 64 bits so that an offset near the top of the 32-bit range plus n cannot
    // wrap round and pass the test.
    bool has(uint32_t address, uint32_t n) const {
        return begin && address >= base && uint64_t(address) - base + n <= uint64_t(end - begin);
    }
    // No range check here or in be16: the caller must have asked has() or otherwise know that the
    // address lies within the data.
    const uint8_t* at(uint32_t address) const { return begin + (address - base); }
    uint16_t be16(uint32_t address) const {
        const uint8_t* p = at(address);
        return uint16_t(p[0] << 8 | p[1]);
    }
};

// A size of 0 or an address that cannot be reached gives an empty Bytes, whose begin is null and
// whose has() is false for any request.
Bytes bytes_of(uint32_t data, uint32_t size) {
    Bytes b;
    if (const auto* p = static_cast<const uint8_t*>(Game_ToHostChecked(data, size)); p && size) {
        b.begin = p;
        b.end = p + size;
        b.base = data;
    }
    return b;
}

uint32_t tag_address(const char* tag) { return Game_ToGame(tag); }

const char kBMHD[] = "BMHD";
const char kBODY[] = "BODY";
const char kCMAP[] = "CMAP";

}  // namespace

uint32_t Picture_handle;
OPM Picture_OPM;

// Compares four bytes at each offset and wants at least one more byte after the tag: with size 12
// the last offset tried is 7. No alignment or chunk order is assumed.
uint32_t Find_IFF_chunk(uint32_t data, uint32_t size, uint32_t tag) {
    const Bytes b = bytes_of(data, size);
    const auto* t = static_cast<const uint8_t*>(Game_ToHostChecked(tag, 4));
    if (!b.begin || !t || size < 5) return 0;
    for (uint32_t p = 0; p + 5 <= size; p++)
        if (std::memcmp(b.begin + p, t, 4) == 0) return data + p;
    return 0;
}

void Get_ILBM_size(uint32_t handle, uint32_t width_address, uint32_t height_address) {
    const uint32_t size = MEM_GetBlockSize(handle);
    const uint32_t data = MEM_ClaimPointer(handle);
    // Both stay 0 if the header is absent or cut, and they are still written out below, so
    // Load_picture can take a zero size as the sign of failure.
    uint16_t width = 0, height = 0;
    const Bytes b = bytes_of(data, size);
    const uint32_t chunk = data ? Find_IFF_chunk(data, size, tag_address(kBMHD)) : 0;
    if (chunk && b.has(chunk + 8, 4)) {
        width = b.be16(chunk + 8);
        height = b.be16(chunk + 10);
    } else {
        Push_game_error(kStrangeLbm, 76, kSource);
    }
    if (data) MEM_ReleasePointer(handle);
    if (auto* w = static_cast<uint16_t*>(Game_ToHostChecked(width_address, 2))) *w = width;
    if (auto* h = static_cast<uint16_t*>(Game_ToHostChecked(height_address, 2))) *h = height;
}

// One claim covers both passes over the file. The palette is read even if the body could not be
// decoded, and a failed claim passes size 0, so both passes report an error.
void Decode_ILBM_picture(uint32_t target, int16_t x, int16_t y, uint32_t handle) {
    const uint32_t size = MEM_GetBlockSize(handle);
    const uint32_t data = MEM_ClaimPointer(handle);
    Decode_ILBM_body(target, x, y, data, data ? size : 0);
    Read_ILBM_palette(data, data ? size : 0);
    if (data) MEM_ReleasePointer(handle);
}

void Decode_ILBM_body(uint32_t target, int16_t x, int16_t y, uint32_t data, uint32_t size) {
    const Bytes b = bytes_of(data, size);
    const uint32_t header = Find_IFF_chunk(data, size, tag_address(kBMHD));
    // The header must hold everything up to the compression byte.
    if (!header || !b.has(header, 19)) {
        Push_game_error(kStrangeLbm, 96, kSource);
        return;
    }
    const uint32_t body = Find_IFF_chunk(data, size, tag_address(kBODY));
    if (!body) {
        Push_game_error(kStrangeLbm, 101, kSource);
        return;
    }
    const int32_t width = b.be16(header + 8), height = b.be16(header + 10);
    const bool packed = *b.at(header + 18) != 0;
    // Body bytes from body + 8 up to the end of the data; a short body stops there.
    const uint8_t* p = b.at(body) + 8 <= b.end ? b.at(body) + 8 : b.end;
    const uint8_t* const end = b.end;
    if (!packed) {
        for (int32_t r = 0; r < height; r++)
            for (int32_t c = 0; c < width; c++) {
                if (p >= end) return;
                OPM_SetPixel(target, x + c, y + r, *p++);
            }
        return;
    }
    // r and c are the row and column of the next pixel, relative to x and y. The loop ends when
    // the rows are full or the data runs out, whichever comes first.
    int32_t r = 0, c = 0;
    while (r < height && p < end) {
        const int8_t n = int8_t(*p++);
        // A control byte of 0 or more is followed by n + 1 literal pixels: 2 copies three bytes.
        if (n >= 0) {
            for (int i = 0; i <= n && p < end; i++) OPM_SetPixel(target, x + c++, y + r, *p++);
        } else if (n != -128) {
            if (p >= end) return;
            const uint8_t v = *p++;
            // A negative control byte repeats the next byte 1 - n times: 0xFD is -3 and gives four
            // pixels. The value -128 draws nothing and takes no further byte.
            for (int i = 0; i <= -n; i++) OPM_SetPixel(target, x + c++, y + r, v);
        }
        // A run never carries over into the next row.
        if (c >= width) {
            c = 0;
            r++;
        }
    }
}

// Without a colour map the current palette and Palette_number stay as they were.
void Read_ILBM_palette(uint32_t data, uint32_t size) {
    const Bytes b = bytes_of(data, size);
    const uint32_t chunk = Find_IFF_chunk(data, size, tag_address(kCMAP));
    if (!chunk) {
        Push_game_error(kStrangeLbm, 139, kSource);
        return;
    }
    // Each triplet is checked before it is copied, so if the data ends early the remaining colours
    // keep their former values.
    for (uint32_t i = 0; i < 192 && b.has(chunk + 8 + 3 * i, 3); i++)
        std::memcpy(Current_palette.colours[i], b.at(chunk + 8 + 3 * i), 3);
    Palette_number = 0;
    Set_colour_flags();
    Update_palette();
}

void Free_picture() {
    if (!Picture_handle) return;
    // The map is deleted while its pixel memory still exists; the handle is cleared last, which
    // makes a second call harmless.
    OPM_Del(Game_ToGame(&Picture_OPM));
    MEM_FreeMemory(Picture_handle);
    Picture_handle = 0;
}

// The old picture goes first, so a load that fails leaves no picture rather than the previous one.
// Each way out after the load frees the file block if there is one.
void Load_picture(uint16_t number) {
    if (Picture_handle) Free_picture();
    const uint32_t file = Load_subfile(PICTURE_FILE_TYPE, number);
    uint16_t size[2] = {0, 0};
    Get_ILBM_size(file, Game_ToGame(&size[0]), Game_ToGame(&size[1]));
    // A picture without pixels (no header, or a zero size) is no picture,
    // but its colour map still applies.
    if (size[0] == 0 || size[1] == 0) {
        if (file) {
            const uint32_t data = MEM_ClaimPointer(file);
            Read_ILBM_palette(data, data ? MEM_GetBlockSize(file) : 0);
            if (data) MEM_ReleasePointer(file);
            MEM_FreeMemory(file);
        }
        return;
    }
    Init_game_file_types();
    // The cast keeps the product of two 16-bit sizes out of signed int, which 65535 * 65535 would
    // overflow.
    Picture_handle = MEM_Allocate(uint32_t(size[0]) * size[1], Game_ToGame(&Picture_OPM),
                                  Game_ToGame(&Relocatable_OPM_type));
    if (!Picture_handle) {
        Push_game_error(kOutOfMemory, 170, kSource);
        if (file) MEM_FreeMemory(file);
        return;
    }
    const uint32_t pixels = MEM_ClaimPointer(Picture_handle);
    const int made = OPM_New(size[0], size[1], 1, Game_ToGame(&Picture_OPM), pixels);
    MEM_ReleasePointer(Picture_handle);
    // Picture_handle must go back to 0 here, or Show_picture would copy from a map that was not
    // made.
    if (!made) {
        MEM_FreeMemory(Picture_handle);
        Picture_handle = 0;
        if (file) MEM_FreeMemory(file);
        return;
    }
    Decode_ILBM_picture(Game_ToGame(&Picture_OPM), 0, 0, file);
    if (file) MEM_FreeMemory(file);
}

void Show_picture(uint32_t target, int16_t x, int16_t y, uint16_t width, uint16_t height) {
    if (!Picture_handle) return;
    int32_t dx = (int32_t(width) - Picture_OPM.width) / 2;
    int32_t dy = (int32_t(height) - Picture_OPM.height) / 2;
    // A picture larger than the area would give a negative offset; it starts at the area's corner
    // instead. A 200-wide picture in a 320-wide area is moved right by 60.
    if (dx < 0) dx = 0;
    if (dy < 0) dy = 0;
    OPM_CopyOPMOPM(Game_ToGame(&Picture_OPM), target, 0, 0, Picture_OPM.width, Picture_OPM.height, x + dx, y + dy);
}

void Wipe_display(int16_t x, int16_t y, uint16_t width, uint16_t height) {
    const uint32_t source = Game_ToGame(&Back_buffer_OPM);
    const auto band = [&](int32_t top, int32_t rows) {
        if (rows > 0) OPM_CopyOPMOPM(source, DSA_Screen.map, x, y + top, width, rows, x, y + top);
    };
    band(0, height < 8 ? height : 8);
    int32_t offset = 8;
    // One band fewer than would fit is drawn in the loop, leaving it to the last call. Height 100
    // gives 92 / 16 - 1 = 4 bands, which end at row 72, and 28 rows remain.
    const int32_t n = (int32_t(height) - 8) / 16 - 1;
    for (int32_t i = 0; i < n; i++) {
        band(offset, 16);
        offset += 16;
        Refresh_display();
    }
    // For heights up to 8 the remainder is zero or negative, and band() skips it.
    band(offset, int32_t(height) - offset);
}
