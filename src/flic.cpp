// FLIC player: frame selection, the stream and memory reads, and the
// sub-chunk decoders.
#include "src/flic.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/gamemem.h"
#include "zk/dos.h"
#include "zk/error.h"
#include "zk/gfx_rows.h"
#include "zk/opm.h"

uint16_t FLC_playing = 0;
uint32_t FLC_current = 0;

namespace {

const char kModuleName[] = "FLC";
constexpr uint32_t kPrintLimit = 200;

const char* const kMessages[] = {
    "Illegal error code.",
    "File error.",
    "Already playing a flic.",
    "This is not a flic.",
    "Illegal frame chunk in flic.",
    "Illegal sub-chunk in flic.",
    "Frame too big for input buffer.",
};
constexpr uint16_t kMessageCount = sizeof kMessages / sizeof kMessages[0];
static_assert(kMessageCount == FLC_ERR_FRAME_TOO_BIG + 1);

// The data of the entry being pushed (static, so it has a game address).
uint16_t g_error_code;
// The temporary map of an uncompressed frame (static data has a game address).
OPM g_copy_map;

// A bounded little-endian reader over one sub-chunk's data. Reading past the
// end sets the failed flag and yields 0, so a decoder stops at its next check.
struct Reader {
    const uint8_t* p;
    const uint8_t* end;
    bool failed = false;

    bool has(size_t n) const { return !failed && size_t(end - p) >= n; }
    uint8_t u8() {
        if (!has(1)) return fail();
        return *p++;
    }
    int8_t s8() { return int8_t(u8()); }
    uint16_t u16() {
        if (!has(2)) return fail();
        uint16_t v = uint16_t(p[0] | p[1] << 8);
        p += 2;
        return v;
    }
    const uint8_t* take(size_t n) {
        if (!has(n)) {
            fail();
            return nullptr;
        }
        const uint8_t* q = p;
        p += n;
        return q;
    }
    uint8_t fail() {
        failed = true;
        p = end;
        return 0;
    }
};

// Everything a decoder needs of the record.
struct Frame {
    FlicPlayer* rec;
    uint32_t target;
    int32_t x, y;
    int32_t width, height;
    uint16_t key;
};

// One pixel of a pixel-level decoder: clipped by OPM_SetPixel; the key colour
// leaves the target as it was.
inline void put(const Frame& f, int32_t column, int32_t line, uint8_t colour) {
    if (colour == f.key) return;
    OPM_SetPixel(f.target, f.x + column, f.y + line, colour);
}

void decode_colours(const Frame& f, Reader r, int multiplier) {
    FlicPlayer* rec = f.rec;
    if (!rec->palette) return;
    uint8_t* palette = static_cast<uint8_t*>(Game_ToHostChecked(rec->palette, 4 + 256 * 4));
    if (!palette) return;
    const uint32_t first = rec->first_colour;
    const uint32_t last = first + rec->colour_count;  // exclusive
    uint16_t packets = r.u16();
    uint32_t index = 0;
    while (packets-- && !r.failed) {
        index += r.u8();
        uint32_t count = r.u8();
        if (count == 0) count = 256;
        for (; count && r.has(3); --count, ++index) {
            const uint8_t* rgb = r.take(3);
            if (index < first || index >= last || index > 255) continue;
            uint8_t* e = palette + 4 + index * 4;
            e[0] = uint8_t(rgb[0] * multiplier);
            e[1] = uint8_t(rgb[1] * multiplier);
            e[2] = uint8_t(rgb[2] * multiplier);
            e[3] = 0;
            rec->palette_changed = 1;
        }
        if (count) break;  // the triples ran past the chunk
    }
}

void decode_delta_fli(const Frame& f, Reader r) {
    int32_t line = r.u16();
    uint16_t lines = r.u16();
    for (; lines && !r.failed; --lines, ++line) {
        uint8_t packets = r.u8();
        int32_t column = 0;
        while (packets-- && !r.failed) {
            column += r.u8();
            int8_t count = r.s8();
            if (count > 0) {
                const uint8_t* pixels = r.take(size_t(count));
                if (!pixels) return;
                for (int i = 0; i < count; ++i) put(f, column++, line, pixels[i]);
            } else if (count < 0) {
                uint8_t colour = r.u8();
                if (r.failed) return;
                for (int i = 0; i < -count; ++i) put(f, column++, line, colour);
            }
        }
    }
}

void decode_delta_flc(const Frame& f, Reader r) {
    uint16_t coded = r.u16();
    int32_t line = 0;
    for (; coded && !r.failed; --coded, ++line) {
        uint16_t word = r.u16();
        // Skip words come before the packet count; a last-column word is
        // followed by the packet count itself.
        while (!r.failed && (word & 0xC000) == 0xC000) {
            line -= int16_t(word);
            if (line > 0xFFFF) return;  // no frame has such a line: damaged
            word = r.u16();
        }
        if (!r.failed && (word & 0xC000) == 0x8000) {
            put(f, f.width - 1, line, uint8_t(word));
            word = r.u16();
        } else if (word & 0x4000) {
            return;  // top bits 01 are no valid coding
        }
        if (r.failed) return;
        int32_t column = 0;
        for (uint16_t packets = word; packets && !r.failed; --packets) {
            column += r.u8();
            int8_t count = r.s8();
            if (count > 0) {
                const uint8_t* pixels = r.take(size_t(count) * 2);
                if (!pixels) return;
                for (int i = 0; i < count * 2; ++i) put(f, column++, line, pixels[i]);
            } else if (count < 0) {
                const uint8_t* pair = r.take(2);
                if (!pair) return;
                for (int i = 0; i < -count; ++i) {
                    put(f, column++, line, pair[0]);
                    put(f, column++, line, pair[1]);
                }
            }
        }
    }
}

void decode_byte_run(const Frame& f, Reader r) {
    for (int32_t line = 0; line < f.height && !r.failed; ++line) {
        r.u8();  // the packet count is not needed: the line ends at the width
        int32_t column = 0;
        while (column < f.width && !r.failed) {
            int8_t count = r.s8();
            if (count > 0) {
                uint8_t colour = r.u8();
                if (r.failed) return;
                for (int i = 0; i < count; ++i) put(f, column++, line, colour);
            } else if (count < 0) {
                const uint8_t* pixels = r.take(size_t(-count));
                if (!pixels) return;
                for (int i = 0; i < -count; ++i) put(f, column++, line, pixels[i]);
            }
        }
    }
}

void decode_black(const Frame& f) {
    if (f.rec->fill_colour == f.key) return;
    OPM_FillBox(f.target, f.x, f.y, f.width, f.height, f.rec->fill_colour);
}

// Uncompressed frame: the rows present in the chunk (a short chunk gives
// fewer rows, never a read past it).
void decode_copy(const Frame& f, Reader r) {
    if (f.width < 1 || f.height < 1) return;
    const int32_t rows = int32_t(std::min<size_t>(size_t(f.height), size_t(r.end - r.p) / size_t(f.width)));
    if (rows < 1) return;
    const uint8_t* pixels = r.p;
    if (f.key == 0) {
        // Opaque, colour 0 included, clipped by the pixel-map copy.
        if (!OPM_New(f.width, rows, 1, Game_ToGame(&g_copy_map), Game_ToGame(pixels))) return;
        OPM_CopyOPMOPM(Game_ToGame(&g_copy_map), f.target, 0, 0, f.width, rows, f.x, f.y);
        OPM_Del(Game_ToGame(&g_copy_map));
        return;
    }
    // Keyed: row copies straight into the target's memory, cut to its clip
    // rectangle so that a frame that does not fit never writes outside it.
    OPM* map = OPM_Record(f.target);
    if (!map || !(map->flags & OPM_FLAG_VALID)) return;
    int32_t X = f.x + map->x_offset, Y = f.y + map->y_offset;
    int32_t sx = 0, sy = 0, w = f.width, h = rows;
    if (X < map->clip_x) {
        sx = map->clip_x - X;
        X = map->clip_x;
    }
    if (Y < map->clip_y) {
        sy = map->clip_y - Y;
        Y = map->clip_y;
    }
    w = std::min(f.width - sx, map->clip_x + map->clip_width - X);
    h = std::min(rows - sy, map->clip_y + map->clip_height - Y);
    if (w < 1 || h < 1) return;
    uint8_t* dest = OPM_PixelBlock(map, X, Y, w, h);
    if (!dest) return;
    const uint8_t* src = pixels + size_t(sy) * size_t(f.width) + size_t(sx);
    if (f.key > 0xFF) {
        // A key no pixel can have: every pixel is copied.
        GFX_CopyRowsRaw(src, dest, w, h, f.width - w, map->bytes_per_line - w);
    } else {
        GFX_CopyRowsMaskedRaw(src, dest, w, h, f.width - w, map->bytes_per_line - w, uint8_t(f.key));
    }
    map->flags |= OPM_FLAG_CHANGED;
}

// The sub-chunks of one frame, in order. The frame is size bytes at data.
void decode_frame(FlicPlayer* rec, const uint8_t* data, uint32_t size) {
    const Frame f{rec,        rec->target, rec->x, rec->y, rec->width,
                  rec->height, rec->key_colour};
    uint16_t chunks = uint16_t(data[6] | data[7] << 8);
    uint32_t pos = FLC_FRAME_HEAD_SIZE;
    for (; chunks; --chunks) {
        if (size - pos < FLC_CHUNK_HEAD_SIZE) break;
        const uint8_t* head = data + pos;
        const uint32_t chunk_size = Game_ReadU32(head);
        const uint16_t type = Game_ReadU16(head + 4);
        // A sub-chunk that cannot lie inside its frame ends the frame's decoding.
        if (chunk_size < FLC_CHUNK_HEAD_SIZE || chunk_size > size - pos) {
            FLC_Error(FLC_ERR_SUB_CHUNK);
            break;
        }
        Reader r{head + FLC_CHUNK_HEAD_SIZE, head + chunk_size};
        switch (type) {
            case FLC_CHUNK_COLOR_256: decode_colours(f, r, 1); break;
            case FLC_CHUNK_COLOR_64: decode_colours(f, r, 4); break;
            case FLC_CHUNK_DELTA_FLC: decode_delta_flc(f, r); break;
            case FLC_CHUNK_DELTA_FLI: decode_delta_fli(f, r); break;
            case FLC_CHUNK_BLACK: decode_black(f); break;
            case FLC_CHUNK_BYTE_RUN: decode_byte_run(f, r); break;
            case FLC_CHUNK_FLI_COPY: decode_copy(f, r); break;
            case FLC_CHUNK_PSTAMP: break;
            default: FLC_Error(FLC_ERR_SUB_CHUNK); break;
        }
        pos += chunk_size;
    }
}

// Stream mode: the frame at the offset into the frame buffer. Null after the
// error entry (1 or 6); *size receives the frame's size.
const uint8_t* read_frame(FlicPlayer* rec, uint32_t offset, uint32_t* size) {
    const int16_t fh = rec->file_handle;
    const uint64_t at = uint64_t(rec->start_offset) + offset;
    if (at > 0x7FFFFFFF) {
        FLC_Error(FLC_ERR_FILE);
        return nullptr;
    }
    const int32_t position = DOS_GetSeekPosition(fh);
    if (position < 0 || uint64_t(position) != at) {
        if (!DOS_Seek(fh, DOS_SEEK_START, int32_t(at))) {
            FLC_Error(FLC_ERR_FILE);
            return nullptr;
        }
    }
    // The head itself must fit the buffer before anything is read into it.
    uint8_t* buffer = static_cast<uint8_t*>(Game_ToHostChecked(rec->buffer, rec->buffer_size));
    if (!buffer || rec->buffer_size < FLC_FRAME_HEAD_SIZE) {
        FLC_Error(FLC_ERR_FRAME_TOO_BIG);
        return nullptr;
    }
    if (DOS_Read(fh, rec->buffer, FLC_FRAME_HEAD_SIZE) != int32_t(FLC_FRAME_HEAD_SIZE)) {
        FLC_Error(FLC_ERR_FILE);
        return nullptr;
    }
    const uint32_t frame_size = Game_ReadU32(buffer);
    if (frame_size > rec->buffer_size) {
        FLC_Error(FLC_ERR_FRAME_TOO_BIG);
        return nullptr;
    }
    // A frame shorter than its own head cannot be read or followed.
    if (frame_size < FLC_FRAME_HEAD_SIZE) {
        FLC_Error(FLC_ERR_FILE);
        return nullptr;
    }
    const uint32_t rest = frame_size - FLC_FRAME_HEAD_SIZE;
    if (rest && DOS_Read(fh, rec->buffer + FLC_FRAME_HEAD_SIZE, rest) != int32_t(rest)) {
        FLC_Error(FLC_ERR_FILE);
        return nullptr;
    }
    *size = frame_size;
    return buffer;
}

// Memory mode: the animation's length is the file size in its header, cut
// to the heap block that holds it (the caller hands over an address alone);
// 0 when the address lies in no block.
uint32_t memory_length(const FlicPlayer* rec, const uint8_t** base) {
    *base = static_cast<const uint8_t*>(Game_ToHostChecked(rec->buffer, 1));
    const uint64_t extent = *base ? x86_block_extent(*base) : 0;
    return uint32_t(std::min<uint64_t>(Game_ReadU32(rec->header), extent));
}

// Memory mode: the frame in place, or null after error 1 when its head or
// body would reach past the animation.
const uint8_t* memory_frame(FlicPlayer* rec, uint32_t offset, uint32_t* size) {
    const uint8_t* base = nullptr;
    const uint32_t length = memory_length(rec, &base);
    if (!base || offset > length || length - offset < FLC_FRAME_HEAD_SIZE) {
        FLC_Error(FLC_ERR_FILE);
        return nullptr;
    }
    const uint32_t frame_size = Game_ReadU32(base + offset);
    if (frame_size < FLC_FRAME_HEAD_SIZE || frame_size > length - offset) {
        FLC_Error(FLC_ERR_FILE);
        return nullptr;
    }
    *size = frame_size;
    return base + offset;
}

}  // namespace

int FLC_Open(uint32_t player) {
    if (FLC_playing) {
        FLC_Error(FLC_ERR_ALREADY_PLAYING);
        return 0;
    }
    FlicPlayer* rec = static_cast<FlicPlayer*>(Game_ToHostChecked(player, sizeof(FlicPlayer)));
    if (!rec) {
        FLC_Error(FLC_ERR_FILE);
        return 0;
    }
    FLC_current = player;
    if (rec->flags & FLC_FLAG_STREAM) {
        if (rec->start_offset > 0x7FFFFFFF ||
            !DOS_Seek(rec->file_handle, DOS_SEEK_START, int32_t(rec->start_offset))) {
            FLC_Error(FLC_ERR_FILE);
            return 0;
        }
        if (DOS_Read(rec->file_handle, Game_ToGame(rec->header), FLC_HEADER_SIZE) !=
            int32_t(FLC_HEADER_SIZE)) {
            FLC_Error(FLC_ERR_FILE);
            return 0;
        }
    } else {
        // The animation's length bounds every read in memory mode.
        const void* data = Game_ToHostChecked(rec->buffer, FLC_HEADER_SIZE);
        if (!data || x86_block_extent(data) < FLC_HEADER_SIZE) {
            FLC_Error(FLC_ERR_FILE);
            return 0;
        }
        std::memcpy(rec->header, data, FLC_HEADER_SIZE);
    }
    const uint16_t magic = Game_ReadU16(rec->header + FLC_HDR_MAGIC);
    if (magic != FLC_MAGIC_FLC && magic != FLC_MAGIC_FLI) {
        FLC_Error(FLC_ERR_NOT_A_FLIC);
        return 0;
    }
    const uint8_t* base = nullptr;
    if (!(rec->flags & FLC_FLAG_STREAM) && memory_length(rec, &base) < FLC_HEADER_SIZE) {
        FLC_Error(FLC_ERR_FILE);  // an animation shorter than its own header
        return 0;
    }
    rec->width = Game_ReadU16(rec->header + FLC_HDR_WIDTH);
    rec->height = Game_ReadU16(rec->header + FLC_HDR_HEIGHT);
    rec->frame_count = Game_ReadU16(rec->header + FLC_HDR_FRAMES);
    FLC_playing = 1;
    return 1;
}

int FLC_PlayFrame() {
    if (!FLC_playing) return 1;
    FlicPlayer* rec = static_cast<FlicPlayer*>(Game_ToHostChecked(FLC_current, sizeof(FlicPlayer)));
    if (!rec) {
        FLC_Stop();
        return 1;
    }
    rec->palette_changed = 0;

    uint32_t offset;
    if (rec->frame_counter == 0)
        offset = rec->next_frame_offset ? rec->next_frame_offset
                                        : Game_ReadU32(rec->header + FLC_HDR_FIRST_FRAME);
    else if (rec->frame_counter == 1)
        offset = Game_ReadU32(rec->header + FLC_HDR_SECOND_FRAME);
    else
        offset = rec->next_frame_offset;

    uint32_t size = 0;
    const uint8_t* frame = (rec->flags & FLC_FLAG_STREAM) ? read_frame(rec, offset, &size)
                                                          : memory_frame(rec, offset, &size);
    if (!frame) {
        FLC_Stop();
        return 0;
    }
    rec->next_frame_offset = offset + size;
    if (Game_ReadU16(frame + 4) != FLC_FRAME_TYPE) {
        FLC_Error(FLC_ERR_FRAME_CHUNK);
        return 0;
    }
    decode_frame(rec, frame, size);
    rec->frame_counter = uint16_t(rec->frame_counter + 1);
    if (rec->frame_counter >= rec->frame_count) rec->frame_counter = 0;
    return 1;
}

int FLC_Stop() {
    FLC_playing = 0;
    return 1;
}

void FLC_Error(uint16_t code) {
    g_error_code = code;
    ERROR_PushErrorDOS(&FLC_PrintError, Game_ToGame(kModuleName), sizeof g_error_code,
                       Game_ToGame(&g_error_code));
}

void FLC_PrintError(uint32_t out, uint32_t data, uint32_t space) {
    char* text = static_cast<char*>(Game_ToHost(out));
    if (!text || space == 0) return;
    const uint8_t* entry = static_cast<const uint8_t*>(Game_ToHostChecked(data, 2));
    uint16_t code = entry ? Game_ReadU16(entry) : FLC_ERR_ILLEGAL_CODE;
    if (code >= kMessageCount) code = FLC_ERR_ILLEGAL_CODE;
    std::snprintf(text, std::min(space, kPrintLimit), "%s", kMessages[code]);
}
