// What the two MIDI plug-in hosts share: the sequence slots with their double
// buffers, the "midi" feeder's slot state machine, the lock-free music hook
// that mixes the slots into SDL_mixer's music stream, the XMI slot (slot 1,
// the wave-synthesizer sequence rendered by the XMI player), the plug-in
// loading with its messages, and the handles without a slot.
//
// _midi_slot_ (host memory, three per host):
//   fill          2 x u16   bytes not yet mixed in buffer 0 and buffer 1
//   read offset   u16       bytes of the buffer being mixed already mixed
//   read index    u8        buffer being mixed, modulo 4 (buffer = index & 1)
//   write index   u8        buffer to be filled next, modulo 4
//   state         u8        0 stopped, 1 playing, 2 paused, 3 start requested
//   ended         u8        the source has delivered its last data
//   flush         u8        buffered data must be dropped before the slot plays
//   volume        i32       sequence volume 0-127
//   loop count    i32       0 endless, n play n times
//   xmi           i32       1 for slot 1: rendered by the XMI player
//   song, sequence, semaphore, buffers (2 x 0x7000 bytes of 16-bit stereo)
// write index - read index (modulo 4) is the number of filled buffers.
//
// Threads: the game thread and the feeder change a slot only while holding
// its semaphore. The hook takes no lock: it alone advances the read index and
// the read offset of a filled buffer; the feeder writes a buffer only while
// it is free and publishes it by advancing the write index. Every field the
// hook reads is atomic.
#pragma once

#include <atomic>
#include <cstdint>

struct SDL_semaphore;
struct SDL_Thread;
struct _AIL_sequence;
struct _xmi_player;

constexpr int MIDI_SLOTS = 3;
constexpr int MIDI_XMI_SLOT = 1;
constexpr int MIDI_BUFFER_BYTES = 0x7000;

struct _midi_slot_ {
    std::atomic<uint16_t> fill[2];
    std::atomic<uint16_t> read_offset;
    std::atomic<uint8_t> read_index;
    std::atomic<uint8_t> write_index;
    std::atomic<uint8_t> state;
    uint8_t ended;
    // Set by the game thread whenever it stops the slot (state 0): the hook
    // drops what is buffered and clears it, and the feeder fills nothing
    // meanwhile, so a song started right after an end never plays the tail of
    // the old one.
    std::atomic<uint8_t> flush;
    int32_t volume;
    int32_t loop_count;
    int32_t xmi;
    void* song;
    _AIL_sequence* sequence;
    SDL_semaphore* semaphore;
    int16_t buffers[2][MIDI_BUFFER_BYTES / 2];
};

// The state a host shares with its feeder and its hook.
struct MidiHostCore {
    const char* prefix = "";  // "midi" or "midi2": the messages' prefix
    void* library = nullptr;
    SDL_Thread* thread = nullptr;
    std::atomic<int> exit{0};
    bool running = false;     // started and not shut down
    int factor = 1;           // bytes of 16-bit stereo per byte of the device stream
    int16_t* staging = nullptr;  // host heap, or null when the device is 16-bit stereo
    int staging_frames = 0;
    _xmi_player* player = nullptr;
    int32_t last_xmi_volume = -1;
    _midi_slot_ slots[MIDI_SLOTS] = {};
};

// Messages on the standard error stream: format with the prefix and text.
void MidiHost_Print(const MidiHostCore& h, const char* format, const char* text);
// Folder of the MIDI plug-ins; null (the default) is the program's own folder.
// Tests point it at a folder of their own.
extern const char* MidiPlugin_Directory;
// Opens `file` of the plug-in folder and finds `entry`: 0 and the entry, or
// 2 (load error) or 3 (no entry, library closed) after the messages.
int MidiHost_Load(MidiHostCore& h, const char* file, const char* entry, void** found);
// Slots cleared with one semaphore each, the staging buffer for the device's
// obtained format; false when either cannot be made (nothing kept).
bool MidiHost_MakeSlots(MidiHostCore& h);
void MidiHost_FreeSlots(MidiHostCore& h);
// Starts the thread "midi"; false (and nothing running) when it cannot.
bool MidiHost_StartThread(MidiHostCore& h, int (*feeder)(void*));
// Music paused and the hook removed, the thread told to end and awaited.
void MidiHost_StopThread(MidiHostCore& h);
void MidiHost_CloseLibrary(MidiHostCore& h);

// Slot `i` for a new handle when the host runs: cleared, given to S. Null for
// a fourth handle or when the host does not run.
_midi_slot_* MidiHost_Allocate(MidiHostCore& h, _AIL_sequence* S);

// Semaphore guard of one slot (nothing for no slot).
struct MidiSlotLock {
    explicit MidiSlotLock(_midi_slot_* s);
    ~MidiSlotLock();
    MidiSlotLock(const MidiSlotLock&) = delete;
    MidiSlotLock& operator=(const MidiSlotLock&) = delete;
    _midi_slot_* slot;
};

// The game thread stops a slot: state 0, buffered data to be dropped.
void MidiSlot_Stop(_midi_slot_* s);
// Filled buffers (0 to 2).
int MidiSlot_Filled(const _midi_slot_* s);
// Fills buffer (write index & 1) with `fill` bytes already written into it and
// publishes it.
void MidiSlot_Publish(_midi_slot_* s, int fill);
// Buffer (write index & 1), for the feeder to write into.
int16_t* MidiSlot_WriteBuffer(_midi_slot_* s);

// One feeder visit of a slot (semaphore held). `fill` writes the next buffer
// and returns its byte count; `at_end` says whether the song's end is handled
// (not on the first buffer after a start).
typedef int (*MidiSlotFiller)(MidiHostCore& h, _midi_slot_* s, bool at_end);
void MidiSlot_Serve(MidiHostCore& h, _midi_slot_* s, MidiSlotFiller fill);
// The XMI slot's filler: the XMI player renders one whole buffer.
int MidiSlot_FillXmi(MidiHostCore& h, _midi_slot_* s, bool at_end);

// The music hook body for `h`: mixes the slots into `stream` of `len` bytes in
// the device format (Game_AudioFormat, Game_AudioChannels).
void MidiHost_Mix(MidiHostCore& h, uint8_t* stream, int len);
// Mixes 16-bit stereo frames of the playing slots into out[0, frames) (the
// slots' `inactive` flags persist over the chunks of one hook call). Returns
// the frames taken from slots; the rest of out is zero.
int MidiHost_MixFrames(MidiHostCore& h, bool inactive[MIDI_SLOTS], int16_t* out, int frames);
// Writes `frames` staged 16-bit stereo frames into the stream in the device
// format (factor 2 or 4), or converts the stream in place (factor 1).
void MidiHost_Convert(const int16_t* staged, uint8_t* stream, int frames, int format, int channels);

// ---- The XMI slot's sequence calls (both hosts) ----------------------------------
void MidiXmi_Release(MidiHostCore& h, _midi_slot_* s);
void MidiXmi_Init(MidiHostCore& h, _midi_slot_* s, const uint8_t* data, uint64_t extent, int32_t number);
void MidiXmi_SetLoopCount(MidiHostCore& h, _midi_slot_* s, int32_t count);
_xmi_player* MidiXmi_Create(MidiHostCore& h, const void* wave_library);
void MidiXmi_Destroy(MidiHostCore& h);
// Start, stop, resume of a slot whose data the feeder renders (0 to 3, 1 to 2,
// 3 to 0, 2 to 1).
void MidiSlot_Start(_midi_slot_* s);
void MidiSlot_Pause(_midi_slot_* s);
void MidiSlot_Resume(_midi_slot_* s);

// ---- Handles without a slot: only their own status -----------------------------
void MidiSlotless_Stop(_AIL_sequence* S);        // 0 (init, end, release)
void MidiSlotless_Play(_AIL_sequence* S);        // 1 (start, resume)
void MidiSlotless_Pause(_AIL_sequence* S);       // 1 becomes 2
int32_t MidiSequence_Status(const _AIL_sequence* S);

// Bytes of the game-memory block from p on (0 outside it): the read bound of
// the data the game hands over by address.
uint64_t MidiHost_Extent(const void* p);
// Stores the init call's arguments in the handle's record.
void MidiHost_Bind(_AIL_sequence* S, const void* data, int32_t number);
