// FLIC player ("FLC" in error entries): decodes FLI and FLC animations frame
// by frame into a pixel map, from a copy of the whole animation in memory or
// streamed from an open file (a sub-file that XLD_OpenSubfile handed out).
//
// The player knows nothing of time: the caller calls FLC_PlayFrame at its own
// pace, reads the palette-changed flag after every frame and shows the pixel
// map. One animation plays at a time. The player opens, closes and allocates
// nothing (the temporary map of an uncompressed frame lies over its bytes).
//
// Every offset, size and run read from the animation is bounded: a frame must
// lie inside the animation (memory mode) or the frame buffer (stream mode), a
// sub-chunk inside its frame, and a decoder never reads past its sub-chunk
// nor writes outside the target's clip rectangle.
//
// FlicPlayer (178 bytes), owned by the caller, cleared to 0 and filled from
// target to colour count before FLC_Open:
//   OFFSET SIZE MEANING
//   0      4    target: game address of the OPM the frames are drawn into
//   4      2    flags: bit 0 stream from an open file, clear: animation in memory
//   6      2    x (s16) of the animation's top-left corner in the target
//   8      2    y (s16)
//   10     4    buffer: memory mode the whole animation (header first);
//               stream mode the frame buffer
//   14     4    buffer size in bytes: stream mode the frame buffer's size
//               (memory mode reads the file size in the header, cut to the
//               heap block that holds the animation)
//   18     2    file handle (s16, DOS library) in stream mode
//   20     4    start offset: stream mode, file offset of the animation's first byte
//   24     4    palette record to update (4-byte head, 256 x RGB0), 0: colour chunks ignored
//   28     2    palette changed: 0 at every frame, 1 when a colour chunk stored a colour
//   30     2    fill colour of BLACK chunks
//   32     2    key colour: pixels of this colour are not drawn
//   34     2    first colour a colour chunk may change
//   36     2    colour count
//   38     128  copy of the file's header (filled by FLC_Open)
//   166    2    width, from the header
//   168    2    height
//   170    2    frame counter: the next frame to play, 0 to frame count - 1
//   172    2    frame count (without the ring frame)
//   174    4    next frame offset, from the animation's first byte; 0 at start
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint16_t FLC_FLAG_STREAM = 1;

constexpr uint16_t FLC_MAGIC_FLI = 0xAF11;
constexpr uint16_t FLC_MAGIC_FLC = 0xAF12;
constexpr uint16_t FLC_FRAME_TYPE = 0xF1FA;
constexpr uint32_t FLC_HEADER_SIZE = 128;
constexpr uint32_t FLC_FRAME_HEAD_SIZE = 16;
constexpr uint32_t FLC_CHUNK_HEAD_SIZE = 6;

// Header fields the player reads.
constexpr uint32_t FLC_HDR_MAGIC = 4;
constexpr uint32_t FLC_HDR_FRAMES = 6;
constexpr uint32_t FLC_HDR_WIDTH = 8;
constexpr uint32_t FLC_HDR_HEIGHT = 10;
constexpr uint32_t FLC_HDR_SPEED = 16;
constexpr uint32_t FLC_HDR_FIRST_FRAME = 80;
constexpr uint32_t FLC_HDR_SECOND_FRAME = 84;

// Sub-chunk types.
constexpr uint16_t FLC_CHUNK_COLOR_256 = 4;
constexpr uint16_t FLC_CHUNK_DELTA_FLC = 7;
constexpr uint16_t FLC_CHUNK_COLOR_64 = 11;
constexpr uint16_t FLC_CHUNK_DELTA_FLI = 12;
constexpr uint16_t FLC_CHUNK_BLACK = 13;
constexpr uint16_t FLC_CHUNK_BYTE_RUN = 15;
constexpr uint16_t FLC_CHUNK_FLI_COPY = 16;
constexpr uint16_t FLC_CHUNK_PSTAMP = 18;

// Error codes of "FLC" entries.
constexpr uint16_t FLC_ERR_ILLEGAL_CODE = 0;
constexpr uint16_t FLC_ERR_FILE = 1;
constexpr uint16_t FLC_ERR_ALREADY_PLAYING = 2;
constexpr uint16_t FLC_ERR_NOT_A_FLIC = 3;
constexpr uint16_t FLC_ERR_FRAME_CHUNK = 4;
constexpr uint16_t FLC_ERR_SUB_CHUNK = 5;
constexpr uint16_t FLC_ERR_FRAME_TOO_BIG = 6;

#pragma pack(push, 1)
struct FlicPlayer {
    uint32_t target;
    uint16_t flags;
    int16_t x;
    int16_t y;
    uint32_t buffer;
    uint32_t buffer_size;
    int16_t file_handle;
    uint32_t start_offset;
    uint32_t palette;
    uint16_t palette_changed;
    uint16_t fill_colour;
    uint16_t key_colour;
    uint16_t first_colour;
    uint16_t colour_count;
    uint8_t header[FLC_HEADER_SIZE];
    uint16_t width;
    uint16_t height;
    uint16_t frame_counter;
    uint16_t frame_count;
    uint32_t next_frame_offset;
};
#pragma pack(pop)
static_assert(sizeof(FlicPlayer) == 178);
static_assert(offsetof(FlicPlayer, flags) == 4);
static_assert(offsetof(FlicPlayer, buffer) == 10);
static_assert(offsetof(FlicPlayer, buffer_size) == 14);
static_assert(offsetof(FlicPlayer, file_handle) == 18);
static_assert(offsetof(FlicPlayer, start_offset) == 20);
static_assert(offsetof(FlicPlayer, palette) == 24);
static_assert(offsetof(FlicPlayer, palette_changed) == 28);
static_assert(offsetof(FlicPlayer, fill_colour) == 30);
static_assert(offsetof(FlicPlayer, key_colour) == 32);
static_assert(offsetof(FlicPlayer, colour_count) == 36);
static_assert(offsetof(FlicPlayer, header) == 38);
static_assert(offsetof(FlicPlayer, width) == 166);
static_assert(offsetof(FlicPlayer, frame_counter) == 170);
static_assert(offsetof(FlicPlayer, frame_count) == 172);
static_assert(offsetof(FlicPlayer, next_frame_offset) == 174);

// Module state: the playing flag and the game address of the current record.
extern uint16_t FLC_playing;
extern uint32_t FLC_current;

// Starts the animation of the record (a game address): 1, or 0 after an
// error entry (2 while another plays, 1 for a failed seek or read or an
// animation shorter than its header, 3 for a wrong magic). In memory mode the
// animation must lie in a heap block (x86_malloc, or a memory area).
int FLC_Open(uint32_t player);
// Decodes the next frame into the target: 1 (also when nothing plays), or 0
// after an error entry. Errors 1 and 6 stop playback; error 4 leaves it playing.
int FLC_PlayFrame();
// Clears the playing flag; 1.
int FLC_Stop();
// Pushes an "FLC" entry with the code.
void FLC_Error(uint16_t code);
// Printer of "FLC" entries (game addresses of the output and the 2-byte data).
void FLC_PrintError(uint32_t out, uint32_t data, uint32_t space);
