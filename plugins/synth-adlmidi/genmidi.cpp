/*
 * Finds the GENMIDI lump in a WAD file and decodes it into instruments. Genmidi_ReadWad walks the
 * lump directory and copies out the raw bytes; Genmidi_Parse turns such bytes into OplInstrument
 * records. Neither keeps state between calls, and multi-byte numbers are put together byte by
 * byte, so the host's byte order does not matter.
 */
#include "genmidi.h"

#include <cstdio>
#include <cstring>

namespace {

OplOperator ReadOperator(const uint8_t* p) {
    return OplOperator{p[0], p[1], p[2], p[3], p[4], p[5]};
}

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Closes the file on each of the early returns of Genmidi_ReadWad.
struct File {
    FILE* f;
    ~File() {
        if (f) std::fclose(f);
    }
};

bool ReadAt(FILE* f, uint64_t offset, void* out, size_t size) {
    if (offset > 0x7FFFFFFF || fseeko(f, (off_t)offset, SEEK_SET) != 0) return false;
    return std::fread(out, 1, size, f) == size;
}

}  // namespace

// `instruments` must have room for 175 entries; it stays untouched on failure.
bool Genmidi_Parse(const uint8_t* data, size_t size, OplInstrument* instruments) {
    if (data == nullptr || size != GENMIDI_LUMP_SIZE || std::memcmp(data, "#OPL_II#", 8) != 0)
        return false;
    for (int i = 0; i < GENMIDI_INSTRUMENTS; i++) {
        const uint8_t* p = data + 8 + 36 * i;
        OplInstrument& ins = instruments[i];
        ins.flags = uint16_t(p[0] | p[1] << 8);
        ins.fine_tune = p[2];
        ins.fixed_note = p[3];
        for (int v = 0; v < 2; v++) {
            const uint8_t* q = p + 4 + 16 * v;
            ins.voice[v].modulator = ReadOperator(q);
            ins.voice[v].feedback = q[6];
            ins.voice[v].carrier = ReadOperator(q + 7);
            // Going through 16 bits keeps the sign: bytes F4 FF give 0xFFF4, which is -12.
            ins.voice[v].note_offset = int16_t(uint16_t(q[14] | q[15] << 8));
        }
    }
    return true;
}

bool Genmidi_ReadWad(const char* path, std::vector<uint8_t>* lump) {
    File file{std::fopen(path, "rb")};
    if (file.f == nullptr) return false;
    if (fseeko(file.f, 0, SEEK_END) != 0) return false;
    off_t end = ftello(file.f);
    if (end < 12) return false;
    const uint64_t file_size = (uint64_t)end;
    uint8_t header[12];
    if (!ReadAt(file.f, 0, header, 12)) return false;
    if (std::memcmp(header, "IWAD", 4) != 0 && std::memcmp(header, "PWAD", 4) != 0) return false;
    const uint64_t count = Le32(header + 4), table = Le32(header + 8);
    // With the table at 900 of a 1000-byte file, at most 6 entries of 16 bytes fit.
    if (table > file_size || count > (file_size - table) / 16) return false;
    uint8_t entry[16];
    // Reading 0 bytes only moves to the directory; the loop then reads entry after entry from
    // there, so it must not seek before it returns.
    if (count > 0 && !ReadAt(file.f, table, entry, 0)) return false;
    for (uint64_t i = 0; i < count; i++) {
        if (std::fread(entry, 1, 16, file.f) != 16) return false;
        if (std::memcmp(entry + 8, "GENMIDI\0", 8) != 0) continue;
        const uint64_t pos = Le32(entry), size = Le32(entry + 4);
        if (size != GENMIDI_LUMP_SIZE || pos > file_size || size > file_size - pos) return false;
        lump->resize((size_t)size);
        return ReadAt(file.f, pos, lump->data(), size);
    }
    return false;
}
