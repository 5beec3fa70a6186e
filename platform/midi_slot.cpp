// Slots, feeder steps, music hook and XMI slot shared by the MIDI plug-in
// hosts (see midi_slot.h).
#include "platform/midi_slot.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ail_sequence_record.h"
#include "platform/audio.h"
#include "platform/gamemem.h"
#include "platform/plugin_folder.h"
#include "platform/xmi_player.h"

// Carries PCM from a feeder thread to SDL_mixer's audio thread for both plug-in hosts. Each slot
// is a ring of two buffers: the feeder, holding the slot's semaphore, fills one through
// MidiSlot_Serve and publishes it, while the hook consumes it without a lock, using only the
// atomic indices, state and flush flag. Calls from the game change the state under the same
// semaphore. A stop asks the hook to drop old data, and nothing is filled until it has done so.
const char* MidiPlugin_Directory = nullptr;

// format takes the prefix and then text. "%s: OK\n" uses only the prefix; C ignores the surplus
// argument.
void MidiHost_Print(const MidiHostCore& h, const char* format, const char* text) {
    std::fprintf(stderr, format, h.prefix, text);
}

// Returns 0, or the start-up codes 2 (not loaded) and 3 (no entry). On failure no library stays
// open, so callers need not close it.
int MidiHost_Load(MidiHostCore& h, const char* file, const char* entry, void** found) {
    const std::string path = Platform_PluginFolder(MidiPlugin_Directory) + file;
    MidiHost_Print(h, "%s: loading shared object: %s\n", path.c_str());
    h.library = dlopen(path.c_str(), RTLD_LAZY);
    if (!h.library) {
        const char* err = dlerror();
        MidiHost_Print(h, "%s: load error: %s\n", err ? err : path.c_str());
        return 2;
    }
    *found = dlsym(h.library, entry);
    if (!*found) {
        MidiHost_Print(h, "%s: error: %s\n", "initialization function not available in plugin");
        MidiHost_CloseLibrary(h);
        return 3;
    }
    return 0;
}

// May be called again, as the handle is cleared.
void MidiHost_CloseLibrary(MidiHostCore& h) {
    if (h.library) dlclose(h.library);
    h.library = nullptr;
}

namespace {

// Overwrites the semaphore without destroying it, so the slots must be new or have gone through
// MidiHost_FreeSlots.
void clear_slot(_midi_slot_* s) {
    s->fill[0] = s->fill[1] = 0;
    s->read_offset = 0;
    s->read_index = 0;
    s->write_index = 0;
    s->state = 0;
    s->ended = 0;
    s->flush = 0;
    s->volume = 0;
    s->loop_count = 0;
    s->xmi = 0;
    s->song = nullptr;
    s->sequence = nullptr;
    s->semaphore = nullptr;
}

// Bytes of 16-bit stereo per byte of the device stream.
int stream_factor(int format, int channels) {
    // 16-bit stereo gives 1, 8-bit stereo or 16-bit mono 2, and 8-bit mono 4. Holds only for 8 or
    // 16 bits and 1 or 2 channels: a larger format would give 0, and MidiHost_Mix divides by it.
    const int bits = int(SDL_AUDIO_BITSIZE(format));
    return (16 / bits) * (2 / channels);
}

}  // namespace

bool MidiHost_MakeSlots(MidiHostCore& h) {
    for (int i = 0; i < MIDI_SLOTS; i++) clear_slot(&h.slots[i]);
    h.factor = stream_factor(Game_AudioFormat, Game_AudioChannels);
    h.staging = nullptr;
    // One staged frame per device frame; the hook mixes longer streams in
    // chunks of this size, so the device's buffer size never overruns it.
    h.staging_frames = Game_AudioBufferSize > 256 ? Game_AudioBufferSize : 256;
    // 16-bit stereo is mixed straight into the stream and needs no staging buffer; other formats
    // are mixed there, 4 bytes a frame, and converted.
    if (h.factor != 1) {
        h.staging = static_cast<int16_t*>(std::malloc(size_t(h.staging_frames) * 4));
        if (!h.staging) return false;
    }
    for (int i = 0; i < MIDI_SLOTS; i++) {
        // Count 1 means free; the semaphore serves as the slot's lock.
        h.slots[i].semaphore = SDL_CreateSemaphore(1);
        if (!h.slots[i].semaphore) {
            MidiHost_FreeSlots(h);
            return false;
        }
    }
    return true;
}

// Works on partly made slots and may be repeated. Feeder and hook must be gone.
void MidiHost_FreeSlots(MidiHostCore& h) {
    for (int i = 0; i < MIDI_SLOTS; i++) {
        if (h.slots[i].semaphore) SDL_DestroySemaphore(h.slots[i].semaphore);
        h.slots[i].semaphore = nullptr;
    }
    std::free(h.staging);
    h.staging = nullptr;
}

bool MidiHost_StartThread(MidiHostCore& h, int (*feeder)(void*)) {
    // Cleared before the thread exists, because an earlier stop leaves it at 1 and the feeder
    // would end at once.
    h.exit = 0;
    h.thread = SDL_CreateThread(feeder, "midi", &h);
    return h.thread != nullptr;
}

// The order matters: the hook goes first so that the slots are no longer read, then exit is set,
// and only then do the posts wake a feeder waiting for a slot. The posts leave each semaphore one
// too high, so the slots have to be freed and not used again as they are.
void MidiHost_StopThread(MidiHostCore& h) {
    Mix_PauseMusic();
    Mix_HookMusic(nullptr, nullptr);
    h.exit = 1;
    for (int i = 0; i < MIDI_SLOTS; i++) SDL_SemPost(h.slots[i].semaphore);
    SDL_WaitThread(h.thread, nullptr);
    h.thread = nullptr;
}

// Does nothing for a slot whose semaphore is gone, as after a shutdown. It is not recursive:
// locking the same slot twice on one thread waits for ever.
MidiSlotLock::MidiSlotLock(_midi_slot_* s) : slot(s) {
    if (slot && slot->semaphore) SDL_SemWait(slot->semaphore);
}
MidiSlotLock::~MidiSlotLock() {
    if (slot && slot->semaphore) SDL_SemPost(slot->semaphore);
}

// Gives S the first free slot. The order of allocation therefore decides the role: with slot 0
// taken, the next handle becomes the XMI sequence. When all are taken, the host is not running or
// Music is off, S->slot stays untouched.
_midi_slot_* MidiHost_Allocate(MidiHostCore& h, _AIL_sequence* S) {
    if (!h.running || !Game_Music) return nullptr;
    for (int i = 0; i < MIDI_SLOTS; i++) {
        _midi_slot_* s = &h.slots[i];
        MidiSlotLock lock(s);
        if (s->sequence) continue;
        // Asks for a flush, so that nothing left by the previous owner is heard.
        MidiSlot_Stop(s);
        s->ended = 0;
        s->song = nullptr;
        s->xmi = i == MIDI_XMI_SLOT;
        s->sequence = S;
        S->slot = s;
        return s;
    }
    return nullptr;
}

// ---- Slot states ---------------------------------------------------------------------

void MidiSlot_Stop(_midi_slot_* s) {
    s->state = 0;
    s->flush.store(1, std::memory_order_release);
}

// Only a request: the feeder renders the first buffer and then sets playing, so that the hook
// finds data at once.
void MidiSlot_Start(_midi_slot_* s) { s->state = AIL_SEQ_START_REQUESTED; }

void MidiSlot_Pause(_midi_slot_* s) {
    if (s->state == AIL_SEQ_PLAYING) s->state = AIL_SEQ_PAUSED;
    else if (s->state == AIL_SEQ_START_REQUESTED) MidiSlot_Stop(s);
}

// A stopped slot is started; a playing or requested one is left alone.
void MidiSlot_Resume(_midi_slot_* s) {
    if (s->state == AIL_SEQ_STOPPED) s->state = AIL_SEQ_START_REQUESTED;
    else if (s->state == AIL_SEQ_PAUSED) s->state = AIL_SEQ_PLAYING;
}

int MidiSlot_Filled(const _midi_slot_* s) {
    // The indices run from 0 to 3 although there are two buffers, so that empty (difference 0) and
    // full (difference 2) can be told apart. Write 1 and read 3 give (1 - 3) & 3 = 2, full.
    return (s->write_index.load(std::memory_order_acquire) - s->read_index.load(std::memory_order_acquire)) & 3;
}

// The low bit of the index picks the buffer. Free for writing only while fewer than two are
// filled.
int16_t* MidiSlot_WriteBuffer(_midi_slot_* s) { return s->buffers[s->write_index.load() & 1]; }

// Hands the written buffer to the hook. The byte count is stored before the index is released, so
// a hook that sees the new index sees the count as well. fill must fit 16 bits and be a multiple
// of 4.
void MidiSlot_Publish(_midi_slot_* s, int fill) {
    const uint8_t w = s->write_index.load();
    s->fill[w & 1].store(uint16_t(fill), std::memory_order_relaxed);
    if (s->read_index.load(std::memory_order_acquire) == w) s->read_offset = 0;
    s->write_index.store(uint8_t((w + 1) & 3), std::memory_order_release);
}

// One step of the feeder for one slot, with its lock held: renders at most one buffer. A paused or
// stopped slot is left as it is.
void MidiSlot_Serve(MidiHostCore& h, _midi_slot_* s, MidiSlotFiller fill) {
    if (!s->sequence || (!s->xmi && !s->song)) return;
    // The hook has not dropped the data of before the last stop yet.
    if (s->flush.load(std::memory_order_acquire)) return;
    const uint8_t state = s->state;
    if (state == AIL_SEQ_PLAYING) {
        if (s->ended) {
            // The song has ended, but its last buffers are still to be heard; the slot counts as
            // stopped only when the hook has emptied them.
            if (MidiSlot_Filled(s) == 0) s->state = AIL_SEQ_STOPPED;
        } else if (MidiSlot_Filled(s) < 2) {
            MidiSlot_Publish(s, fill(h, s, true));
        }
    } else if (state == AIL_SEQ_START_REQUESTED) {
        // Set to playing after the first buffer is published. A hook that met a playing slot
        // without data would leave it out for the rest of its call.
        s->ended = 0;
        if (MidiSlot_Filled(s) < 2) MidiSlot_Publish(s, fill(h, s, false));
        s->state = AIL_SEQ_PLAYING;
    }
}

// Renders the XMI slot with the sound master volume, not the music one. The buffer always counts
// as full; the end shows in ended once the player no longer plays.
int MidiSlot_FillXmi(MidiHostCore& h, _midi_slot_* s, bool) {
    const int32_t volume = Game_MixerVolume(s->volume, Game_SoundMasterVolume);
    if (volume != h.last_xmi_volume) {
        xmi_player_set_volume(h.player, volume);
        h.last_xmi_volume = volume;
    }
    xmi_player_get_data(h.player, MidiSlot_WriteBuffer(s), MIDI_BUFFER_BYTES);
    if (!xmi_player_is_playing(h.player)) s->ended = 1;
    return MIDI_BUFFER_BYTES;
}

// ---- The music hook ---------------------------------------------------------------------

namespace {

// Sums of up to three slots fit 32 bits; 30000 + 10000 becomes 32767 instead of wrapping to a
// negative sample.
int16_t saturate(int32_t v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// Empties the ring from the reading side by moving the read index up to the write index; the
// feeder never moves the read index.
void drop_buffers(_midi_slot_* s) {
    s->read_offset = 0;
    s->read_index.store(s->write_index.load(std::memory_order_acquire), std::memory_order_release);
}

}  // namespace

// Mixes in runs, each as long as all playing slots have data, and returns the frames mixed before
// falling silent. inactive is kept by the caller: a slot that runs dry or is not playing stays out
// until the end of the hook's call.
int MidiHost_MixFrames(MidiHostCore& h, bool inactive[MIDI_SLOTS], int16_t* out, int frames) {
    int pos = 0;
    while (pos < frames) {
        _midi_slot_* active[MIDI_SLOTS];
        uint8_t reads[MIDI_SLOTS];
        int n = 0;
        for (int i = 0; i < MIDI_SLOTS; i++) {
            if (inactive[i]) continue;
            _midi_slot_* s = &h.slots[i];
            if (s->flush.load(std::memory_order_acquire)) {
                drop_buffers(s);
                // Cleared only after the drop; the other way round the feeder could publish new
                // data just before it is thrown away.
                s->flush.store(0, std::memory_order_release);
            }
            const uint8_t r = s->read_index.load(std::memory_order_acquire);
            if (s->state.load() == AIL_SEQ_PLAYING && r != s->write_index.load(std::memory_order_acquire)) {
                active[n] = s;
                reads[n++] = r;
            } else {
                inactive[i] = true;
            }
        }
        if (n == 0) {
            std::memset(out + 2 * pos, 0, size_t(frames - pos) * 4);
            break;
        }
        // The run is the smallest of the space left and each slot's rest. With 400 frames (1600
        // bytes) wanted and rests of 1000 and 4096 bytes, 1000 bytes are mixed; the first slot
        // moves to its next buffer and the second keeps 3096.
        uint32_t count = uint32_t(frames - pos) * 4;
        for (int k = 0; k < n; k++) {
            const uint32_t f = active[k]->fill[reads[k] & 1].load(std::memory_order_relaxed);
            if (f < count) count = f;
        }
        count &= ~3u;
        const int samples = int(count / 2);
        int16_t* dst = out + 2 * pos;
        const int16_t* src[MIDI_SLOTS];
        for (int k = 0; k < n; k++)
            src[k] = active[k]->buffers[reads[k] & 1] + active[k]->read_offset.load(std::memory_order_relaxed) / 2;
        if (n == 1) {
            std::memcpy(dst, src[0], count);
        } else {
            for (int j = 0; j < samples; j++) {
                int32_t sum = 0;
                for (int k = 0; k < n; k++) sum += src[k][j];
                dst[j] = saturate(sum);
            }
        }
        for (int k = 0; k < n; k++) {
            _midi_slot_* s = active[k];
            const uint32_t f = s->fill[reads[k] & 1].load(std::memory_order_relaxed);
            // Buffer used up. A buffer published with 0 bytes also ends here and is passed over
            // without output.
            if (count == f) {
                s->read_offset = 0;
                s->fill[reads[k] & 1].store(0, std::memory_order_relaxed);
                // Last, because it gives the buffer back to the feeder: a fill of 0 stored
                // afterwards could wipe out the count of newly published data.
                s->read_index.store(uint8_t((reads[k] + 1) & 3), std::memory_order_release);
            } else {
                s->read_offset = uint16_t(s->read_offset + count);
                s->fill[reads[k] & 1].store(uint16_t(f - count), std::memory_order_relaxed);
            }
        }
        pos += samples / 2;
    }
    return pos;
}

void MidiHost_Convert(const int16_t* staged, uint8_t* stream, int frames, int format, int channels) {
    const bool unsigned_ = format == AUDIO_U8 || format == AUDIO_U16LSB;
    // The samples already lie in the stream, so staged may be null. Flipping the top bit of each
    // high byte makes them unsigned: 0 becomes 0x8000.
    if (channels == 2 && SDL_AUDIO_BITSIZE(format) == 16) {
        if (unsigned_)
            for (int i = 0; i < frames * 2; i++) stream[2 * i + 1] ^= 0x80;
        return;
    }
    if (channels == 2) {
        const uint8_t flip = unsigned_ ? 0x80 : 0;
        // Keeps the high byte: -256 (0xFF00) gives 0xFF signed, or 0x7F unsigned.
        for (int i = 0; i < frames * 2; i++) stream[i] = uint8_t(uint16_t(staged[i]) >> 8) ^ flip;
        return;
    }
    for (int k = 0; k < frames; k++) {
        // Averages left and right; 65536 is the unsigned midpoint before halving. 1000 and 3000
        // give 69536, which is 34768 (32768 + 2000) in 16 bits and 135 in 8 bits.
        const int32_t sum = int32_t(staged[2 * k]) + staged[2 * k + 1] + (unsigned_ ? 65536 : 0);
        if (SDL_AUDIO_BITSIZE(format) == 16) {
            const uint16_t v = uint16_t(sum >> 1);
            stream[2 * k] = uint8_t(v);
            stream[2 * k + 1] = uint8_t(v >> 8);
        } else {
            stream[k] = uint8_t(sum >> 9);
        }
    }
}

// The body of both music hooks, on the audio thread. It takes no slot lock, so it never waits for
// a render.
void MidiHost_Mix(MidiHostCore& h, uint8_t* stream, int len) {
    if (len <= 0) return;
    bool inactive[MIDI_SLOTS] = {};
    const int format = Game_AudioFormat, channels = Game_AudioChannels;
    if (h.factor == 1) {
        // 16-bit stereo: the mix goes straight into the stream.
        const int frames = len / 4;
        MidiHost_MixFrames(h, inactive, reinterpret_cast<int16_t*>(stream), frames);
        // The 0 to 3 bytes that make no whole frame are silenced.
        std::memset(stream + frames * 4, 0, size_t(len - frames * 4));
        MidiHost_Convert(nullptr, stream, frames, format, channels);
        return;
    }
    // Device bytes per frame, so 16-bit mono has 2. A stream of 4096 bytes is then 2048 frames,
    // done in two chunks if the staging buffer holds 1024.
    const int frame_bytes = 4 / h.factor;
    const int frames = len / frame_bytes;
    for (int done = 0; done < frames;) {
        const int chunk = frames - done < h.staging_frames ? frames - done : h.staging_frames;
        MidiHost_MixFrames(h, inactive, h.staging, chunk);
        MidiHost_Convert(h.staging, stream + done * frame_bytes, chunk, format, channels);
        done += chunk;
    }
}

// ---- The XMI slot -------------------------------------------------------------------------

void MidiXmi_Release(MidiHostCore& h, _midi_slot_* s) { xmi_player_close(h.player); }

// With null data the player is left closed. The caller holds the slot's lock, as the feeder
// renders from this player.
void MidiXmi_Init(MidiHostCore& h, _midi_slot_* s, const uint8_t* data, uint64_t extent, int32_t number) {
    xmi_player_close(h.player);
    if (data) xmi_player_open(h.player, data, extent, uint32_t(number));
}

void MidiXmi_SetLoopCount(MidiHostCore& h, _midi_slot_* s, int32_t count) {
    // The player takes the repeats after the first pass: 1 gives 0, and 0 (endless) gives -1.
    xmi_player_set_loop_count(h.player, count - 1);
}

// Makes the host's one player, or returns the existing one, whose wave library then stays in use.
// The host owns it.
_xmi_player* MidiXmi_Create(MidiHostCore& h, const void* wave_library) {
    // Without a running host nothing would render the player.
    if (!h.running) return nullptr;
    _midi_slot_* s = &h.slots[MIDI_XMI_SLOT];
    MidiSlotLock lock(s);
    // Makes the next fill send the volume, which a new player has not been given yet.
    h.last_xmi_volume = -1;
    if (!h.player) {
        MidiSlot_Stop(s);
        s->ended = 1;
        h.player = xmi_player_create(uint32_t(Game_AudioRate), static_cast<const uint8_t*>(wave_library),
                                     MidiHost_Extent(wave_library));
    }
    return h.player;
}

// The lock keeps the feeder out while the player goes, and the stopped state keeps it from
// rendering afterwards. Once the host is shut down there is nothing left to do here.
void MidiXmi_Destroy(MidiHostCore& h) {
    if (!h.running) return;
    _midi_slot_* s = &h.slots[MIDI_XMI_SLOT];
    MidiSlotLock lock(s);
    h.last_xmi_volume = -1;
    MidiSlot_Stop(s);
    s->ended = 1;
    xmi_player_destroy(h.player);
    h.player = nullptr;
}

// ---- Handles without a slot ----------------------------------------------------------------

void MidiSlotless_Stop(_AIL_sequence* S) { S->status = AIL_SEQ_STOPPED; }
void MidiSlotless_Play(_AIL_sequence* S) { S->status = AIL_SEQ_PLAYING; }
// Pauses only what plays, like MidiSlot_Pause, so a stopped handle stays stopped.
void MidiSlotless_Pause(_AIL_sequence* S) {
    if (S->status == AIL_SEQ_PLAYING) S->status = AIL_SEQ_PAUSED;
}

int32_t MidiSequence_Status(const _AIL_sequence* S) {
    // With a slot its live state counts and S->status is not looked at; without one, S->status is
    // all there is.
    return AIL_SequenceStatusCode(S->slot ? int32_t(S->slot->state.load()) : S->status);
}

uint64_t MidiHost_Extent(const void* p) { return p ? x86_block_extent(p) : 0; }

void MidiHost_Bind(_AIL_sequence* S, const void* data, int32_t number) {
    uint32_t address = 0;
    // Data that has no game address is recorded as 0.
    S->data = Game_TryToGame(data, &address) ? address : 0;
    S->sequence_number = uint32_t(number);
    S->volume = 0;
    S->loop_count = 0;
    const uint64_t extent = MidiHost_Extent(data);
    // Capped, not cut off: an extent of 0x100000000 would otherwise become 0.
    S->data_extent = uint32_t(extent > 0xFFFFFFFFu ? 0xFFFFFFFFu : extent);
}
