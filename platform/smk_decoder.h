// Decoder of the videos' file format (version 2 "SMK2"): the four 16-bit
// Huffman trees with their escape leaves and three-value cache, palette
// change records, the four 4 x 4 block types, and the sound of one chosen
// track (compressed by byte trees and deltas, or raw).
//
// Reads a host FILE stream (not owned) frame by frame; nothing is held
// whole in memory. Every call sets the code that SmackError reports:
//    0 no error            -2 no file given           -3 read or seek failure
//   -4 another version     -5 not such a file, bad flags, zero sizes, file
//                              shorter than its frames, or a malformed frame
//   -6 ring frame or interlaced flag      -7 memory exhausted
//   -8 the requested sound track does not exist
// Every count read from the file is checked before it is used: tree nodes
// against the tree's capacity, tree depth against SMK_MAX_CODE_LENGTH,
// palette runs against the 256 entries, and every bit read against the
// bytes of its chunk or frame. Single-threaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The file's header as stored (little-endian, 104 bytes).
//   OFFSET SIZE MEANING
//   0      4    signature "SMK2"
//   4      4    width          8   4  height        12  4  frame count
//   16     4    frame rate (signed: > 0 ms, < 0 units of 10 us, 0 = 100 ms)
//   20     4    flags (bit 0 ring frame, bit 1 interlaced, bit 2 line-doubled)
//   24     28   sizes of the 7 sound tracks (largest sound of one frame)
//   52     4    size of the tree data
//   56     16   sizes of the MMap, MClr, Full and Type trees
//   72     28   rate words of the 7 sound tracks
//   100    4    reserved
#pragma pack(push, 1)
struct SmackHeader {
    char signature[4];
    uint32_t width, height, frames;
    int32_t frame_rate;
    uint32_t flags;
    uint32_t audio_size[7];
    uint32_t trees_size;
    uint32_t tree_size[4];  // MMap, MClr, Full, Type
    uint32_t audio_rate[7];
    uint32_t reserved;
};
#pragma pack(pop)
static_assert(sizeof(SmackHeader) == 104);
static_assert(offsetof(SmackHeader, frame_rate) == 16 && offsetof(SmackHeader, audio_size) == 24);
static_assert(offsetof(SmackHeader, trees_size) == 52 && offsetof(SmackHeader, audio_rate) == 72);

// Rate-word bits of a sound track.
constexpr uint32_t SMK_AUDIO_RATE_MASK = 0x00FFFFFF;
constexpr uint32_t SMK_AUDIO_OTHER1 = 1u << 26;      // other compressions: not decoded
constexpr uint32_t SMK_AUDIO_OTHER2 = 1u << 27;
constexpr uint32_t SMK_AUDIO_STEREO = 1u << 28;
constexpr uint32_t SMK_AUDIO_16BIT = 1u << 29;
constexpr uint32_t SMK_AUDIO_PRESENT = 1u << 30;
constexpr uint32_t SMK_AUDIO_COMPRESSED = 1u << 31;

constexpr uint32_t SMK_FLAG_RING = 1, SMK_FLAG_INTERLACED = 2, SMK_FLAG_DOUBLED = 4;

// Longest Huffman code the decoder accepts (deeper trees are malformed).
constexpr int SMK_MAX_CODE_LENGTH = 32;

// A 16-bit Huffman tree: node k is a leaf (its value) or, with bit 31 set,
// an inner node whose 0 branch is node k + 1 and whose 1 branch is the node
// in its low 31 bits. Allocated with the header's tree size + 16 bytes.
struct SmackTree {
    int32_t escape[3];  // node index of escape leaf 0..2, -1 when none
    int32_t count;      // nodes used
    int32_t last[3];    // the three most recent values
    int32_t capacity;   // nodes that fit
    int32_t nodes[1];
};

struct _SmackStruct_ {
    SmackHeader header;
    FILE* file;
    uint32_t width, height;  // rounded up to multiples of 4
    uint32_t current_frame;
    uint32_t* frame_sizes;   // low two bits cleared
    uint8_t* frame_types;    // bit 0 palette, bits 1-7 sound of track 0-6
    uint64_t* frame_offsets;
    SmackTree* trees[4];     // MMap, MClr, Full, Type; null: empty tree (always 0)
};

struct _SmackFrame_ {
    uint8_t* palette;        // 256 x (R, G, B, unused)
    uint8_t* sound;
    uint8_t* picture;        // width x height indices (rounded sizes)
    uint32_t palette_size;   // 1024
    uint32_t sound_size;
    uint32_t picture_size;
    uint32_t sound_length;   // sound bytes of the last decoded frame
    uint8_t with_sound;
    uint8_t owns_palette, owns_sound, owns_picture;
    void* extra;
};

_SmackStruct_* SmackOpen(FILE* file);
void SmackClose(_SmackStruct_* video);
// With buffer, the buffers whose flag is set are placed in it in the order
// palette, picture, sound when they fit; the others are allocated.
_SmackFrame_* SmackAllocateFrame(_SmackStruct_* video, void* buffer, uint32_t buffer_size, uint32_t extra_size,
                                 int with_sound, int sound_in_buffer, int picture_in_buffer,
                                 int palette_in_buffer);
void SmackDeallocateFrame(_SmackFrame_* frame);
// Decodes the current frame into target (source gives the previous palette
// and the unchanged blocks; it may be target). track < 0: no sound.
void SmackDecodeFrame(_SmackStruct_* video, _SmackFrame_* source, _SmackFrame_* target, int track);
// 1 when a further frame follows; 0 after the last one (current frame 0).
int SmackNextFrame(_SmackStruct_* video);
int SmackError();

// The 64 steps of a 6-bit colour component.
extern const uint8_t SMK_PaletteTable[64];
