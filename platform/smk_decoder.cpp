// Video decoder: see smk_decoder.h for the contract and the error codes.
#include "platform/smk_decoder.h"

#include <cstdlib>
#include <cstring>

namespace {

// Decodes a palettised video frame by frame from a seekable stream into frames the caller holds.
// SmackOpen checks the header, loads the frame tables, builds four Huffman trees and leaves the
// stream at frame 0. SmackDecodeFrame works through one frame in stored order (palette, sound
// chunks, picture blocks) and takes what did not change from the source frame. It reads from the
// current stream position, so a further decode must follow SmackNextFrame, which seeks. Results
// are reported through g_error, which the other public calls overwrite on entry, so SmackError
// must be read before the next of them.
int g_error = 0;

// Helpers return these codes directly; because success is zero, "if (int e = call()) return e"
// hands a failure up unchanged.
enum : int {
    SMK_OK = 0,
    SMK_ERR_NOFILE = -2,
    SMK_ERR_IO = -3,
    SMK_ERR_VERSION = -4,
    SMK_ERR_FORMAT = -5,
    SMK_ERR_UNSUPPORTED = -6,
    SMK_ERR_MEMORY = -7,
    SMK_ERR_TRACK = -8,
};

// Buffers above this are refused as memory exhaustion rather than asked of
// the allocator: sizes come straight from the file.
constexpr uint64_t MAX_BUFFER = 256u << 20;

// Indexed by a 6-bit field of the block type word: indices 0 to 58 give runs of 1 to 59 blocks, 59
// to 63 give 128 to 2048.
const uint16_t kRunLengths[64] = {
    1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,  18,  19,  20,  21,   22,
    23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39,  40,  41,  42,  43,   44,
    45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 128, 256, 512, 1024, 2048};

// The top byte is widened to unsigned before the shift, since a value of 80h or more would not fit
// a signed int.
uint32_t le32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Bits of a bounded stretch of the file, lowest bit of each byte first,
// read through a buffer of N bytes. A read beyond the stretch sets
// SMK_ERR_FORMAT, a failing read SMK_ERR_IO; both stick and give 0 bits.
template <size_t N>
class BitReader {
public:
    BitReader(FILE* f, uint64_t length) : file_(f), left_(length) {}

    int error() const { return error_; }
    // Bytes of the stretch not yet taken from the file.
    uint64_t unread() const { return left_; }

    // After an error this keeps returning 0 without touching the buffer, so decoding loops may run
    // on for a while but must check error() before trusting what they read.
    uint32_t bit() {
        if (bits_ == 0) {
            if (pos_ == len_ && !refill()) return 0;
            cur_ = buf_[pos_++];
            bits_ = 8;
        }
        const uint32_t b = cur_ & 1;
        cur_ >>= 1;
        bits_--;
        return b;
    }
    // The first bit read becomes bit 0: the sequence 1, 0, 1 gives 5.
    uint32_t bits(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; i++) v |= bit() << i;
        return v;
    }

private:
    bool refill() {
        if (error_) return false;
        if (left_ == 0) {
            error_ = SMK_ERR_FORMAT;
            return false;
        }
        // The file is read in whole buffers, so its position runs ahead of the bits used, but
        // stops at the end of the stretch. Whoever needs the exact end of the stretch afterwards
        // must skip unread() bytes or seek.
        const size_t want = left_ < N ? static_cast<size_t>(left_) : N;
        if (std::fread(buf_, 1, want, file_) != want) {
            error_ = SMK_ERR_IO;
            return false;
        }
        left_ -= want;
        len_ = want;
        pos_ = 0;
        return true;
    }

    FILE* file_;
    uint64_t left_;
    uint8_t buf_[N];
    size_t pos_ = 0, len_ = 0;
    uint32_t cur_ = 0;
    int bits_ = 0;
    int error_ = 0;
};

// An 8-bit Huffman tree: inner nodes hold 0x8000 | index of the 1 branch.
struct ByteTree {
    // A full binary tree with 256 leaves has 255 inner nodes, hence 511. Leaves hold at most FFh,
    // so bit 15 is free to mark inner nodes.
    uint16_t nodes[511];
    int count = 0;  // 0: empty tree, every value is 0 and costs no bits

    // The 0 branch needs no stored index because it directly follows its parent. With nodes
    // {8002h, A, B}, bit 0 steps to node 1 and gives A, bit 1 jumps to node 2 and gives B.
    template <class R>
    uint8_t decode(R& r) const {
        if (count == 0) return 0;
        int i = 0;
        while (nodes[i] & 0x8000) i = r.bit() ? (nodes[i] & 0x7FFF) : i + 1;
        return static_cast<uint8_t>(nodes[i]);
    }
};

// Reads the node structure of an 8-bit tree (its presence bit already taken).
template <class R>
int read_byte_tree(R& r, ByteTree& t, int depth) {
    // Depth bounds the recursion and the count bounds the array, so a malformed tree ends in an
    // error. Running out of data also ends it, because the 0 bits then returned read as leaves.
    if (depth > SMK_MAX_CODE_LENGTH || t.count >= 511) return SMK_ERR_FORMAT;
    // The slot is reserved before the children are read, which puts the 0 branch at at + 1. Once
    // that branch is complete, count is the index where the 1 branch will start, and only then can
    // the parent be filled in.
    const int at = t.count++;
    if (r.bit()) {
        if (int e = read_byte_tree(r, t, depth + 1)) return e;
        t.nodes[at] = static_cast<uint16_t>(0x8000 | t.count);
        return read_byte_tree(r, t, depth + 1);
    }
    t.nodes[at] = static_cast<uint16_t>(r.bits(8));
    return r.error();
}

// A subtree of the video header's trees: presence bit, nodes, closing bit.
template <class R>
int read_header_byte_tree(R& r, ByteTree& t) {
    // An absent tree consists of its presence bit alone; the closing bit is read just for a
    // present one. The sound trees in decode_sound differ here.
    t.count = 0;
    if (!r.bit()) return r.error();
    if (int e = read_byte_tree(r, t, 0)) return e;
    r.bit();
    return r.error();
}

// What stays the same through the recursion of read_big_tree: the tree being filled, the two byte
// trees that code the halves of each leaf, and the three leaf values that mark escapes.
struct BigTreeReader {
    SmackTree* t;
    const ByteTree* low;
    const ByteTree* high;
    uint32_t escapes[3];
};

// Same node order as read_byte_tree, but a leaf is not stored plainly: its low byte is coded with
// one byte tree and its high byte with the other, in that order.
template <class R>
int read_big_tree(R& r, BigTreeReader& b, int depth) {
    SmackTree* t = b.t;
    if (depth > SMK_MAX_CODE_LENGTH || t->count >= t->capacity) return SMK_ERR_FORMAT;
    const int at = t->count++;
    if (r.bit()) {
        if (int e = read_big_tree(r, b, depth + 1)) return e;
        t->nodes[at] = static_cast<int32_t>(0x80000000u | static_cast<uint32_t>(t->count));
        return read_big_tree(r, b, depth + 1);
    }
    const uint32_t lo = b.low->decode(r);
    const uint32_t v = lo | (static_cast<uint32_t>(b.high->decode(r)) << 8);
    t->nodes[at] = static_cast<int32_t>(v);
    // A leaf whose value equals an escape marker is remembered by node index, so tree_decode
    // recognises it by position and not by value. If two markers are equal, the first one takes
    // the leaf; if several leaves carry the same marker value, the last one read counts.
    for (int k = 0; k < 3; k++) {
        if (v == b.escapes[k]) {
            t->escape[k] = at;
            break;
        }
    }
    return r.error();
}

// Clears the cache but keeps the nodes. An empty tree is a null pointer, hence the test.
void reset_tree(SmackTree* t) {
    if (t) t->last[0] = t->last[1] = t->last[2] = 0;
}

// Decodes one value; an escape leaf stands for the cached value it names.
template <class R>
uint32_t tree_decode(SmackTree* t, R& r) {
    if (!t) return 0;
    int i = 0;
    while (t->nodes[i] < 0) i = r.bit() ? (t->nodes[i] & 0x7FFFFFFF) : i + 1;
    int32_t v = t->nodes[i];
    // An escape leaf yields the cached value and not the marker stored in its node. Escapes that
    // no leaf claimed are -1 and match no index.
    for (int k = 0; k < 3; k++) {
        if (t->escape[k] == i) {
            v = t->last[k];
            break;
        }
    }
    // The cache shifts when the value differs from the newest one. From {5, 3, 9}, decoding 7
    // gives {7, 5, 3}; decoding escape 1 instead yields 3 and gives {3, 5, 3}, so duplicates can
    // occur.
    if (t->last[0] != v) {
        t->last[2] = t->last[1];
        t->last[1] = t->last[0];
        t->last[0] = v;
    }
    return static_cast<uint32_t>(v);
}

// One of the four video trees from the tree data; null for an empty tree.
template <class R>
int read_video_tree(R& r, uint32_t size, uint64_t bits_available, SmackTree** out) {
    *out = nullptr;
    // An empty tree is a single 0 bit with no closing bit; the caller then keeps a null pointer,
    // which tree_decode treats as a constant 0.
    if (!r.bit()) return r.error();
    ByteTree low, high;
    if (int e = read_header_byte_tree(r, low)) return e;
    if (int e = read_header_byte_tree(r, high)) return e;
    // Braced initialisers are evaluated left to right, which the three reads rely on to take the
    // markers in stored order.
    BigTreeReader b{nullptr, &low, &high, {r.bits(16), r.bits(16), r.bits(16)}};
    if (r.error()) return r.error();
    // Every node costs at least one bit of the tree data, so that bounds the
    // allocation whatever the header claims.
    uint64_t cap = size >= 12 ? (static_cast<uint64_t>(size) - 12) / 4 : 0;
    // Example: a size of 4108 gives (4108 - 12) / 4 = 1024 nodes, but tree data of 50 bytes lowers
    // that to 401.
    if (cap > bits_available + 1) cap = bits_available + 1;
    if (cap == 0) return SMK_ERR_FORMAT;
    auto* t = static_cast<SmackTree*>(std::calloc(1, sizeof(SmackTree) + cap * sizeof(int32_t)));
    if (!t) return SMK_ERR_MEMORY;
    // Zero from calloc would name the root as an escape leaf, so the indices must start at -1.
    t->escape[0] = t->escape[1] = t->escape[2] = -1;
    t->capacity = static_cast<int32_t>(cap);
    b.t = t;
    *out = t;
    // The tree was already handed to the caller, so a failure here leaves a partly read tree that
    // fail_open releases along with the video.
    if (int e = read_big_tree(r, b, 0)) return e;
    r.bit();
    return r.error();
}

// Works on a partly opened video too, because the structure starts zeroed and free accepts null.
// The stream is left open.
void free_video(_SmackStruct_* v) {
    if (!v) return;
    std::free(v->frame_sizes);
    std::free(v->frame_types);
    std::free(v->frame_offsets);
    for (SmackTree* t : v->trees) std::free(t);
    std::free(v);
}

// The common failure exit of SmackOpen: releases whatever exists so far, which may be nothing, and
// records the code.
_SmackStruct_* fail_open(_SmackStruct_* v, int code) {
    free_video(v);
    g_error = code;
    return nullptr;
}

// Reads exactly n bytes of a frame whose unread byte count is *left.
int frame_read(FILE* f, void* dst, uint64_t n, uint64_t* left) {
    if (n > *left) return SMK_ERR_FORMAT;
    if (std::fread(dst, 1, n, f) != n) return SMK_ERR_IO;
    *left -= n;
    return SMK_OK;
}

// Takes the skipped bytes off the frame's budget just like a read, so stream position and *left
// stay in step.
int frame_skip(FILE* f, uint64_t n, uint64_t* left) {
    if (n > *left) return SMK_ERR_FORMAT;
    if (n && std::fseek(f, static_cast<long>(n), SEEK_CUR) != 0) return SMK_ERR_IO;
    *left -= n;
    return SMK_OK;
}

// Builds the target palette from the old one plus a record of runs. Entries that the record does
// not reach keep their old colours.
int decode_palette(FILE* f, uint64_t* left, const uint8_t* old_palette, uint8_t* palette) {
    uint8_t chunk[1024];
    if (int e = frame_read(f, chunk, 1, left)) return e;
    // The first byte gives the record's length in units of 4 bytes and counts itself. The largest,
    // 255 * 4 = 1020, fits the buffer.
    const uint32_t length = chunk[0] * 4u;
    if (length < 1) return SMK_ERR_FORMAT;
    if (int e = frame_read(f, chunk + 1, length - 1, left)) return e;
    uint8_t old[1024];
    std::memcpy(old, old_palette, sizeof old);  // source and target may be one
    std::memcpy(palette, old, sizeof old);
    uint32_t pos = 0, i = 1;
    // Example: 82h keeps 3 entries; 41h 10h then copies old entries 16 and 17 to entries 3 and 4;
    // 3Fh 00h 00h sets entry 5 to (255, 0, 0). The loop ends at 256 entries or at the end of the
    // record, and bytes left over are ignored.
    while (pos < 256 && i < length) {
        const uint8_t b = chunk[i++];
        if (b & 0x80) {  // keep a run of entries
            const uint32_t n = (b & 0x7F) + 1u;
            if (pos + n > 256) return SMK_ERR_FORMAT;
            pos += n;
        } else if (b & 0x40) {  // copy a run from another index
            const uint32_t n = (b & 0x3F) + 1u;
            if (i >= length) return SMK_ERR_FORMAT;
            const uint32_t from = chunk[i++];
            if (pos + n > 256 || from + n > 256) return SMK_ERR_FORMAT;
            // Copies from the saved palette, so a run gets the previous frame's colours even where
            // this record has already replaced them.
            std::memcpy(palette + pos * 4, old + from * 4, n * 4);
            pos += n;
        } else {  // a new colour
            if (i + 2 > length) return SMK_ERR_FORMAT;
            uint8_t* e = palette + pos * 4;
            e[0] = SMK_PaletteTable[b & 0x3F];
            e[1] = SMK_PaletteTable[chunk[i++] & 0x3F];
            e[2] = SMK_PaletteTable[chunk[i++] & 0x3F];
            pos++;
        }
    }
    return SMK_OK;
}

// Must use up exactly chunk bytes on success, because decode_frame subtracts the whole chunk from
// its own count and expects the stream at the next one.
int decode_sound(FILE* f, uint64_t chunk, uint32_t rate, _SmackFrame_* target) {
    uint64_t left = chunk;
    if (!(rate & SMK_AUDIO_COMPRESSED)) {
        if (chunk > target->sound_size) return SMK_ERR_FORMAT;
        if (int e = frame_read(f, target->sound, chunk, &left)) return e;
        target->sound_length = static_cast<uint32_t>(chunk);
        return SMK_OK;
    }
    // Sound in the other compressions, or too short to hold the size word and any data, is passed
    // over without an error; sound_length stays 0.
    if ((rate & (SMK_AUDIO_OTHER1 | SMK_AUDIO_OTHER2)) || chunk < 5) return frame_skip(f, chunk, &left);
    uint8_t w[4];
    if (int e = frame_read(f, w, 4, &left)) return e;
    const uint32_t unpacked = le32(w);
    if (unpacked > target->sound_size) return SMK_ERR_FORMAT;
    BitReader<1024> r(f, left);
    uint32_t flags = 0;
    if (r.bit()) {
        flags = SMK_AUDIO_PRESENT;
        if (r.bit()) flags |= SMK_AUDIO_STEREO;
        if (r.bit()) flags |= SMK_AUDIO_16BIT;
    }
    if (r.error()) return r.error();
    // The chunk repeats the track's format in its first bits. It must agree with the rate word in
    // the header, as the layout of trees and samples below depends on it.
    if (flags != (rate & (SMK_AUDIO_PRESENT | SMK_AUDIO_STEREO | SMK_AUDIO_16BIT))) return SMK_ERR_FORMAT;
    const int stereo = (flags & SMK_AUDIO_STEREO) ? 1 : 0;
    const int wide = (flags & SMK_AUDIO_16BIT) ? 1 : 0;
    ByteTree trees[4];
    // One tree per byte of a sample group: one for 8-bit mono, two for 8-bit stereo or 16-bit
    // mono, four for 16-bit stereo (left low, left high, right low, right high).
    for (int k = 0; k < (1 << (stereo + wide)); k++) {
        trees[k].count = 0;
        if (r.bit()) {
            if (int e = read_byte_tree(r, trees[k], 0)) return e;
        }
        // The closing bit is read here even when the tree is absent, unlike in
        // read_header_byte_tree; leaving it out would shift everything that follows by one bit.
        r.bit();
        if (r.error()) return r.error();
    }
    const uint32_t channels = stereo + 1u;
    const uint32_t sample_bytes = wide + 1u;
    if (unpacked < channels * sample_bytes) return SMK_ERR_FORMAT;
    uint8_t* out = target->sound;
    uint32_t value[2] = {0, 0};
    // Starting values are stored with the right channel first and, for 16 bits, the high byte
    // first, although the samples themselves go out left first and low byte first.
    for (int c = stereo; c >= 0; c--) {
        if (wide) {
            const uint32_t hi = r.bits(8);
            value[c] = (hi << 8) | r.bits(8);
        } else {
            value[c] = r.bits(8);
        }
    }
    const uint32_t count = unpacked / sample_bytes;
    for (uint32_t i = 0; i < count; i++) {
        // stereo is 0 or 1, so this alternates between channels 0 and 1 for stereo and stays at 0
        // for mono.
        const uint32_t c = i & stereo;
        // The first sample of each channel is the starting value itself; later ones add a decoded
        // delta that wraps. In 8 bits, 250 plus a delta of 10 gives 4, which is how downward steps
        // are coded.
        if (i >= channels) {
            if (wide) {
                const uint32_t lo = trees[c * 2].decode(r);
                const uint32_t hi = trees[c * 2 + 1].decode(r);
                value[c] = (value[c] + (lo | (hi << 8))) & 0xFFFF;
            } else {
                value[c] = (value[c] + trees[c].decode(r)) & 0xFF;
            }
            if (r.error()) return r.error();
        }
        if (wide) {
            out[i * 2] = static_cast<uint8_t>(value[c]);
            out[i * 2 + 1] = static_cast<uint8_t>(value[c] >> 8);
        } else {
            out[i] = static_cast<uint8_t>(value[c]);
        }
    }
    if (r.error()) return r.error();
    // With 16-bit samples an odd size leaves one byte over, which is set to zero.
    std::memset(out + count * sample_bytes, 0, unpacked - count * sample_bytes);
    target->sound_length = unpacked;
    // The bit reader may have stopped short of the chunk's end, so the rest is skipped to bring
    // the stream to the next chunk.
    return frame_skip(f, r.unread(), &left);
}

// Fills the picture block by block, left to right and top to bottom, from the frame's remaining
// bytes.
int decode_picture(_SmackStruct_* v, FILE* f, uint64_t left, const uint8_t* src, uint8_t* dst) {
    // The caches start at zero for every frame; carrying values over would make escape leaves name
    // the wrong values.
    for (SmackTree* t : v->trees) reset_tree(t);
    const uint32_t stride = v->width;
    if (static_cast<uint64_t>(v->width) * v->height < 16) return SMK_OK;
    BitReader<8192> r(f, left);
    const uint32_t bw = v->width / 4;
    const uint64_t blocks = static_cast<uint64_t>(bw) * (v->height / 4);
    SmackTree* const mmap = v->trees[0];
    SmackTree* const mclr = v->trees[1];
    SmackTree* const full = v->trees[2];
    SmackTree* const type = v->trees[3];
    uint64_t blk = 0;
    while (blk < blocks) {
        // The type word holds the block kind in bits 0-1, the run index in bits 2-7 and a colour
        // in bits 8-15. 2A07h means kind 3 (solid), index 1 (a run of 2 blocks) and colour 2Ah.
        const uint32_t t = tree_decode(type, r);
        if (r.error()) return r.error();
        uint32_t run = kRunLengths[(t >> 2) & 0x3F];
        const uint8_t colour = static_cast<uint8_t>(t >> 8);
        // A run may continue onto the next row of blocks and is cut off at the end of the picture.
        for (; run > 0 && blk < blocks; run--, blk++) {
            // Offset of the block's top left pixel. With a width of 320 there are 80 blocks per
            // row, so block 81 is at row 1, column 1: 4 * 320 + 4 = 1284.
            const size_t at = (blk / bw) * 4 * static_cast<size_t>(stride) + (blk % bw) * 4;
            uint8_t* out = dst + at;
            switch (t & 3) {
                case 0: {  // two colours chosen by a 16-bit map
                    // The colour pair is read before the map. The map's lowest bit belongs to the
                    // top left pixel, and a 1 bit picks the high byte of the pair.
                    const uint32_t clr = tree_decode(mclr, r);
                    uint32_t map = tree_decode(mmap, r);
                    const uint8_t hi = static_cast<uint8_t>(clr >> 8), lo = static_cast<uint8_t>(clr);
                    for (int y = 0; y < 4; y++, out += stride)
                        for (int x = 0; x < 4; x++, map >>= 1) out[x] = (map & 1) ? hi : lo;
                    break;
                }
                case 1:  // full: two values per row, right pair first
                    for (int y = 0; y < 4; y++, out += stride) {
                        const uint32_t right = tree_decode(full, r);
                        const uint32_t left_pair = tree_decode(full, r);
                        out[2] = static_cast<uint8_t>(right);
                        out[3] = static_cast<uint8_t>(right >> 8);
                        out[0] = static_cast<uint8_t>(left_pair);
                        out[1] = static_cast<uint8_t>(left_pair >> 8);
                    }
                    break;
                case 2:  // unchanged
                    // When source and target are one frame, the old pixels are already in place.
                    if (src != dst) {
                        for (int y = 0; y < 4; y++) std::memcpy(out + y * stride, src + at + y * stride, 4);
                    }
                    break;
                default:  // solid
                    for (int y = 0; y < 4; y++, out += stride) std::memset(out, colour, 4);
                    break;
            }
            if (r.error()) return r.error();
        }
    }
    return SMK_OK;
}

// Reads the parts in stored order, charging each against the frame's size. An error part way
// leaves the target partly updated.
int decode_frame(_SmackStruct_* v, _SmackFrame_* source, _SmackFrame_* target, int track) {
    // A negative track asks for no sound; any other must exist, and this is checked before the
    // stream is touched.
    if (track >= 0 && (track >= 7 || v->header.audio_size[track] == 0 ||
                       !(v->header.audio_rate[track] & SMK_AUDIO_PRESENT)))
        return SMK_ERR_TRACK;
    const uint32_t n = v->current_frame;
    uint64_t left = v->frame_sizes[n];
    if (left == 0) return SMK_ERR_FORMAT;
    FILE* const f = v->file;
    const uint8_t type = v->frame_types[n];
    if (type & 1) {
        if (int e = decode_palette(f, &left, source->palette, target->palette)) return e;
    } else if (source->palette != target->palette) {
        std::memcpy(target->palette, source->palette, 1024);
    }
    target->sound_length = 0;
    // Bit k + 1 of the frame type announces a chunk for track k. Chunks of tracks not asked for
    // still have to be skipped to reach the picture.
    for (int k = 0; k < 7; k++) {
        if (!(type & (2 << k))) continue;
        uint8_t w[4];
        if (int e = frame_read(f, w, 4, &left)) return e;
        const uint32_t length = le32(w);
        // The length word counts its own 4 bytes: 104 means 100 bytes of sound follow.
        if (length < 4 || length - 4u > left) return SMK_ERR_FORMAT;
        uint64_t chunk = length - 4u;
        if (k == track && target->sound) {
            if (int e = decode_sound(f, chunk, v->header.audio_rate[k], target)) return e;
            // decode_sound kept its own count of the chunk, so the frame's count is reduced here;
            // frame_skip does this itself.
            left -= chunk;
        } else if (int e = frame_skip(f, chunk, &left)) {
            return e;
        }
    }
    if (left == 0) return SMK_ERR_FORMAT;
    return decode_picture(v, f, left, source->picture, target->picture);
}

}  // namespace

// Entry v equals v * 4 + v / 16, which stretches 0..63 to the full 0..255: 16 gives 65 and 63
// gives 255.
const uint8_t SMK_PaletteTable[64] = {
    0x00, 0x04, 0x08, 0x0C, 0x10, 0x14, 0x18, 0x1C, 0x20, 0x24, 0x28, 0x2C, 0x30, 0x34, 0x38, 0x3C,
    0x41, 0x45, 0x49, 0x4D, 0x51, 0x55, 0x59, 0x5D, 0x61, 0x65, 0x69, 0x6D, 0x71, 0x75, 0x79, 0x7D,
    0x82, 0x86, 0x8A, 0x8E, 0x92, 0x96, 0x9A, 0x9E, 0xA2, 0xA6, 0xAA, 0xAE, 0xB2, 0xB6, 0xBA, 0xBE,
    0xC3, 0xC7, 0xCB, 0xCF, 0xD3, 0xD7, 0xDB, 0xDF, 0xE3, 0xE7, 0xEB, 0xEF, 0xF3, 0xF7, 0xFB, 0xFF};

int SmackError() { return g_error; }

// The stream must be at its start, since the header is read from the current position while all
// later seeks count from byte 0. The stream has to stay open as long as the video is used.
_SmackStruct_* SmackOpen(FILE* file) {
    g_error = SMK_OK;
    if (!file) return fail_open(nullptr, SMK_ERR_NOFILE);
    SmackHeader h;
    if (std::fread(&h, 1, sizeof h, file) != sizeof h) return fail_open(nullptr, SMK_ERR_IO);
    if (std::memcmp(h.signature, "SMK", 3) != 0) return fail_open(nullptr, SMK_ERR_FORMAT);
    if (h.signature[3] != '2') return fail_open(nullptr, SMK_ERR_VERSION);
    // Line doubling and interlacing exclude each other. Line doubling is accepted, but the picture
    // is decoded at its stored height.
    if (h.flags > 7 || (h.flags & 6) == 6) return fail_open(nullptr, SMK_ERR_FORMAT);
    if (h.flags != 0 && h.flags != SMK_FLAG_DOUBLED) return fail_open(nullptr, SMK_ERR_UNSUPPORTED);
    // Sizes beyond this cannot be rounded up and never fit any picture.
    if (h.frames == 0 || h.width == 0 || h.height == 0 || h.width > 0x7FFFFFF0 || h.height > 0x7FFFFFF0)
        return fail_open(nullptr, SMK_ERR_FORMAT);

    // The tables must lie inside the file before they are allocated.
    if (std::fseek(file, 0, SEEK_END) != 0) return fail_open(nullptr, SMK_ERR_IO);
    const long end = std::ftell(file);
    if (end < 0) return fail_open(nullptr, SMK_ERR_IO);
    const uint64_t file_length = static_cast<uint64_t>(end);
    // Offset of frame 0: header, then 4 size bytes and 1 type byte per frame, then the tree data.
    // The 64-bit factor keeps a large frame count from wrapping.
    const uint64_t first = sizeof h + 5ull * h.frames + h.trees_size;
    if (first > file_length) return fail_open(nullptr, SMK_ERR_FORMAT);
    if (std::fseek(file, sizeof h, SEEK_SET) != 0) return fail_open(nullptr, SMK_ERR_IO);

    auto* v = static_cast<_SmackStruct_*>(std::calloc(1, sizeof(_SmackStruct_)));
    if (!v) return fail_open(nullptr, SMK_ERR_MEMORY);
    v->header = h;
    v->file = file;
    v->width = (h.width + 3) & ~3u;
    v->height = (h.height + 3) & ~3u;
    v->frame_sizes = static_cast<uint32_t*>(std::malloc(h.frames * sizeof(uint32_t)));
    v->frame_types = static_cast<uint8_t*>(std::malloc(h.frames));
    v->frame_offsets = static_cast<uint64_t*>(std::malloc(h.frames * sizeof(uint64_t)));
    if (!v->frame_sizes || !v->frame_types || !v->frame_offsets) return fail_open(v, SMK_ERR_MEMORY);
    if (std::fread(v->frame_sizes, 4, h.frames, file) != h.frames ||
        std::fread(v->frame_types, 1, h.frames, file) != h.frames)
        return fail_open(v, SMK_ERR_IO);
    uint64_t offset = first;
    for (uint32_t i = 0; i < h.frames; i++) {
        // Frame offsets are not stored in the file but summed up from the sizes, so the low two
        // bits must be cleared before adding.
        v->frame_sizes[i] = le32(reinterpret_cast<uint8_t*>(&v->frame_sizes[i])) & ~3u;
        v->frame_offsets[i] = offset;
        offset += v->frame_sizes[i];
    }
    if (offset > file_length) return fail_open(v, SMK_ERR_FORMAT);

    // One reader serves all four trees because they follow each other bit by bit, without
    // alignment. The stream is at the tree data after the table reads.
    BitReader<1024> r(file, h.trees_size);
    for (int k = 0; k < 4; k++) {
        if (int e = read_video_tree(r, h.tree_size[k], h.trees_size * 8ull, &v->trees[k])) return fail_open(v, e);
    }
    // The reader may have stopped before the end of the tree data, so the position of frame 0 is
    // set explicitly.
    if (std::fseek(file, static_cast<long>(first), SEEK_SET) != 0) return fail_open(v, SMK_ERR_IO);
    return v;
}

void SmackClose(_SmackStruct_* video) {
    g_error = SMK_OK;
    free_video(video);
}

// A sound buffer is sized for the largest present track, so any track can be chosen later. Without
// sound the pointer stays null and decoding skips the sound chunks.
_SmackFrame_* SmackAllocateFrame(_SmackStruct_* video, void* buffer, uint32_t buffer_size, uint32_t extra_size,
                                 int with_sound, int sound_in_buffer, int picture_in_buffer,
                                 int palette_in_buffer) {
    g_error = SMK_OK;
    if (!video) {
        g_error = SMK_ERR_NOFILE;
        return nullptr;
    }
    const uint64_t picture = static_cast<uint64_t>(video->width) * video->height;
    uint64_t sound = 0;
    if (with_sound) {
        for (int k = 0; k < 7; k++) {
            if ((video->header.audio_rate[k] & SMK_AUDIO_PRESENT) && video->header.audio_size[k] > sound)
                sound = video->header.audio_size[k];
        }
        sound = (sound + 3) & ~3ull;
    }
    if (picture > MAX_BUFFER || sound > MAX_BUFFER || extra_size > MAX_BUFFER) {
        g_error = SMK_ERR_MEMORY;
        return nullptr;
    }
    // The extra bytes share the frame's allocation and are released with it. Zeroing also clears
    // the ownership flags, which the cleanup below depends on.
    auto* fr = static_cast<_SmackFrame_*>(std::calloc(1, sizeof(_SmackFrame_) + extra_size));
    if (!fr) {
        g_error = SMK_ERR_MEMORY;
        return nullptr;
    }
    fr->palette_size = 1024;
    fr->picture_size = static_cast<uint32_t>(picture);
    fr->sound_size = static_cast<uint32_t>(sound);
    fr->with_sound = with_sound ? 1 : 0;
    fr->extra = extra_size ? reinterpret_cast<uint8_t*>(fr) + sizeof(_SmackFrame_) : nullptr;

    uint8_t* place = static_cast<uint8_t*>(buffer);
    uint64_t room = buffer ? buffer_size : 0;
    // Places a buffer in the caller's memory or allocates it, and marks ownership in the second
    // case. One that does not fit leaves the room to later ones: of 2000 bytes the palette takes
    // 1024, a 64000-byte picture is allocated, and 900 bytes of sound still go in at offset 1024.
    auto take = [&](bool wanted, uint64_t size, uint8_t** out, uint8_t* owns) {
        if (size == 0) return true;
        if (wanted && size <= room) {
            *out = place;
            std::memset(place, 0, size);
            place += size;
            room -= size;
            return true;
        }
        *out = static_cast<uint8_t*>(std::calloc(1, size));
        *owns = 1;
        return *out != nullptr;
    };
    if (!take(palette_in_buffer, 1024, &fr->palette, &fr->owns_palette) ||
        !take(picture_in_buffer, picture, &fr->picture, &fr->owns_picture) ||
        !take(sound_in_buffer, sound, &fr->sound, &fr->owns_sound)) {
        // SmackDeallocateFrame resets the error code, so the code has to be set after this call.
        SmackDeallocateFrame(fr);
        g_error = SMK_ERR_MEMORY;
        return nullptr;
    }
    return fr;
}

// Buffers placed in the caller's memory are not owned and stay untouched.
void SmackDeallocateFrame(_SmackFrame_* frame) {
    g_error = SMK_OK;
    if (!frame) return;
    if (frame->owns_palette) std::free(frame->palette);
    if (frame->owns_sound) std::free(frame->sound);
    if (frame->owns_picture) std::free(frame->picture);
    std::free(frame);
}

void SmackDecodeFrame(_SmackStruct_* video, _SmackFrame_* source, _SmackFrame_* target, int track) {
    g_error = SMK_OK;
    if (!video || !source || !target) {
        g_error = SMK_ERR_NOFILE;
        return;
    }
    const uint64_t picture = static_cast<uint64_t>(video->width) * video->height;
    // Both pictures must match the video's rounded size, because decode_picture computes its
    // offsets from the video alone.
    if (source->picture_size != picture || target->picture_size != picture) {
        g_error = SMK_ERR_FORMAT;
        return;
    }
    g_error = decode_frame(video, source, target, track);
}

// Moves on without needing the current frame to be decoded, and wraps to frame 0 after the last.
// The result comes from the frame index alone; a failed seek shows in SmackError.
int SmackNextFrame(_SmackStruct_* video) {
    g_error = SMK_OK;
    if (!video) {
        g_error = SMK_ERR_NOFILE;
        return 0;
    }
    video->current_frame++;
    if (video->current_frame >= video->header.frames) video->current_frame = 0;
    if (std::fseek(video->file, static_cast<long>(video->frame_offsets[video->current_frame]), SEEK_SET) != 0)
        g_error = SMK_ERR_IO;
    return video->current_frame != 0;
}
