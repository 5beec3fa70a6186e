// Sound effects and voices: the 8 effect channels, the per-frame pass and the
// hand-out of the 12 voices to the most important records.
//
// A record playing on a voice (state 2) has its sample claimed and locked;
// one waiting or finished has it loaded only. Voices whose sample handle
// could not be allocated are never given out.
#include <algorithm>
#include <cstdint>

#include "platform/clib_rand.h"
#include "platform/gamemem.h"
#include "src/data_loaders.h"
#include "src/gfx_put.h"
#include "src/saveload.h"
#include "src/sound.h"
#include "src/xld.h"
#include "zk/basemem.h"
#include "zk/error.h"
#include "zk/mem.h"

namespace {

// The library's sample status for a sound that has ended; Update_sound_effects uses it to find
// voices to give back, and Release_voice to skip a needless end_sample.
constexpr int32_t kSampleDone = 2;
// Room for each channel and each slot at once, so Assign_voices can append without a bounds check.
constexpr int kMaxListed = SOUND_EFFECT_CHANNELS + SOUND_SLOTS;

// The records asking for a voice, by game address; sorted in place.
uint32_t g_voice_list[kMaxListed];

bool has(uint8_t bits) { return (SoundState.flags & bits) == bits; }

SoundRecordHead* head_of(uint32_t record) { return Game_ToHostAs<SoundRecordHead>(record); }

// The index of the voice held by the record, or -1 when it holds none.
int voice_of(uint32_t record) {
    for (int i = 0; i < SOUND_VOICES; i++)
        if (SoundState.voices[i].in_use && SoundState.voices[i].owner == record) return i;
    return -1;
}

uint32_t listed(int32_t i, uint32_t list) { return Game_ReadU32(Game_ToHost(list + uint32_t(i) * 4)); }

int32_t clamp(int32_t v, int32_t low, int32_t high) { return std::min(std::max(v, low), high); }

}  // namespace

// Called ahead of the checks in Play_sound_effect, so it also sees requests that are then dropped.
void (*Sound_effect_trace)(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t) = nullptr;

// Starts nothing itself: it loads the sample into a free channel and marks it waiting, and a later
// Assign_voices gives it a voice if its priority suffices. A volume of 0 means 100 and a rate of 0
// means 11000.
void Play_sound_effect(uint16_t sample, uint16_t priority, uint16_t volume, uint16_t variation, uint16_t rate) {
    if (Sound_effect_trace) Sound_effect_trace(sample, priority, volume, variation, rate);
    if (!has(SOUND_INITIALISED | SOUND_DIGITAL_DRIVER | SOUND_EFFECTS_ON)) return;
    EffectChannel* channel = nullptr;
    for (EffectChannel& c : SoundState.channels)
        if (c.head.state == SOUND_FREE) {
            channel = &c;
            break;
        }
    // With all channels taken the request is dropped before anything is loaded.
    if (!channel) return;

    // Loaded before the channel is written, so a failed load leaves the channel free.
    const uint32_t handle = Load_subfile(SOUND_FILE_SAMPLES, sample);
    if (!handle) {
        // Lack of memory is the memory manager's to report.
        if (XLD_FailureKind == XLD_FAIL_NO_MEMORY) ERROR_PopError();
        else Push_sound_error(SOUND_ERR_FILE);
        return;
    }
    const uint32_t length = MEM_GetBlockSize(handle);
    int32_t v = volume ? volume : 100;
    int32_t r = rate ? rate : 11000;
    // Variation 10 gives a span of 1000: a non-negative draw modulo 1000, less 500, runs from -500
    // to 499, and division by 100 makes that -5 to 4. A volume of 100 thus ends between 95 and
    // 104. Variation 0 must skip this, as the span would be a zero divisor.
    if (variation) {
        const int32_t span = int32_t(variation) * 100;
        // Two draws, so that volume and rate vary independently.
        const int32_t r1 = Game_rand("Play_sound_effect");
        const int32_t r2 = Game_rand("Play_sound_effect");
        v = clamp(v + (r1 % span - int16_t(variation * 50)) / 100, 0, 127);
        r = clamp(r + (r2 % span - int32_t(variation) * 50) / 100, 1000, 44100);
    }
    SoundRecordHead& h = channel->head;
    h.priority = priority;
    h.flags = 0;
    h.sample_number = sample;
    h.volume = uint16_t(v);
    h.rate = uint16_t(r);
    h.pan = 64;
    h.sample_handle = handle;
    h.sample_length = length;
    h.state = SOUND_WAITING;
}

// The order matters: ended voices are released first, which marks their records finished; finished
// channels are then freed, and only then are voices handed out, so a voice that ended can be
// reused in the same pass.
void Update_sound_effects() {
    if (!has(SOUND_INITIALISED | SOUND_EFFECTS_ON | SOUND_DIGITAL_DRIVER)) return;
    // Until the loaded game's map is entered nothing is freed, moved or started.
    if (restoring_saved_game) return;
    for (uint16_t i = 0; i < SOUND_VOICES; i++)
        if (SoundState.voices[i].in_use && Sound_library->sample_status(SoundState.voices[i].sample) == kSampleDone)
            Release_voice(i);
    // Only the effect channels are freed here; finished positional slots are left as they are.
    for (EffectChannel& c : SoundState.channels)
        if (c.head.state == SOUND_FINISHED) Release_sound_slot(Game_ToGame(&c));
    // Comes before Assign_voices so that changes to the records reach the voices in this pass.
    if (has(SOUND_AMBIENT_ON)) Update_positional_sounds();
    Assign_voices();
}

// Nonzero when entry a ranks below entry b. On equal priority a playing b wins whatever a is
// doing, so a waiting sound does not push out one of the same importance.
int16_t Compare_voice_priority(int32_t a, int32_t b, uint32_t list) {
    const SoundRecordHead* ha = head_of(listed(a, list));
    const SoundRecordHead* hb = head_of(listed(b, list));
    return ha->priority < hb->priority || (ha->priority == hb->priority && hb->state == SOUND_PLAYING);
}

void Swap_voice_entries(int32_t a, int32_t b, uint32_t list) {
    uint8_t* pa = static_cast<uint8_t*>(Game_ToHost(list + uint32_t(a) * 4));
    uint8_t* pb = static_cast<uint8_t*>(Game_ToHost(list + uint32_t(b) * 4));
    const uint32_t va = Game_ReadU32(pa);
    Game_WriteU32(pa, Game_ReadU32(pb));
    Game_WriteU32(pb, va);
}

// Lists the waiting and playing records, sorts the most important to the front, and lets the first
// SOUND_VOICES of them have the voices.
void Assign_voices() {
    int count = 0;
    auto list = [&count](SoundRecordHead& h) {
        if (h.state == SOUND_WAITING || h.state == SOUND_PLAYING) g_voice_list[count++] = Game_ToGame(&h);
    };
    for (EffectChannel& c : SoundState.channels) list(c.head);
    // Without the ambient flag the positional slots do not compete for voices.
    if (has(SOUND_AMBIENT_ON))
        for (SoundSlot& s : SoundState.slots) list(s.head);
    GFX_InsertionSort(&Swap_voice_entries, &Compare_voice_priority, count, Game_ToGame(g_voice_list));
    // Must run before the starts below, as it frees the voices they need. With 14 records listed,
    // entries 12 and 13 lose theirs if they were playing.
    for (int i = SOUND_VOICES; i < count; i++)
        if (head_of(g_voice_list[i])->state == SOUND_PLAYING) Stop_sound_slot(g_voice_list[i]);
    // A waiting record beyond this range stays waiting and is considered again in the next pass.
    for (int i = 0; i < std::min(count, SOUND_VOICES); i++) {
        const uint8_t state = head_of(g_voice_list[i])->state;
        if (state == SOUND_WAITING) Start_voice(g_voice_list[i]);
        else if (state == SOUND_PLAYING) Update_voice(g_voice_list[i]);
    }
}

void Start_voice(uint32_t record) {
    if (voice_of(record) >= 0) return;
    SoundVoice* voice = nullptr;
    for (SoundVoice& v : SoundState.voices)
        if (!v.in_use && v.sample) {
            voice = &v;
            break;
        }
    // With no usable voice the record stays waiting and its sample unclaimed.
    if (!voice) return;
    SoundRecordHead* e = head_of(record);
    voice->in_use = 1;
    voice->owner = record;
    e->state = SOUND_PLAYING;
    // The claim yields the address that the lock needs; Release_voice undoes the two in reverse
    // order.
    const uint32_t data = MEM_ClaimPointer(e->sample_handle);
    BASEMEM_LockRegion(data, MEM_GetBlockSize(e->sample_handle));

    const SoundLibrary& ail = *Sound_library;
    const uint32_t s = voice->sample;
    // Resets the sample to the library's defaults, so it has to precede the settings below.
    ail.init_sample(s);
    ail.set_sample_address(s, data, e->sample_length);
    ail.set_sample_volume(s, e->volume);
    ail.set_sample_playback_rate(s, e->rate);
    ail.set_sample_pan(s, e->pan);
    if (e->flags & SOUND_LOOP_FLAG) ail.set_sample_loop_count(s, SOUND_SAMPLE_LOOP_FOREVER);
    ail.start_sample(s);
}

// Passes on volume, rate and pan only; address and loop count stay as Start_voice set them.
void Update_voice(uint32_t record) {
    const int n = voice_of(record);
    if (n < 0) return;
    const SoundRecordHead* e = head_of(record);
    const SoundLibrary& ail = *Sound_library;
    const uint32_t s = SoundState.voices[n].sample;
    ail.set_sample_volume(s, e->volume);
    ail.set_sample_playback_rate(s, e->rate);
    ail.set_sample_pan(s, e->pan);
}

// An index out of range or an idle voice is ignored, which lets Stop_all_voices call this for
// every index.
void Release_voice(uint16_t n) {
    if (n >= SOUND_VOICES || !SoundState.voices[n].in_use) return;
    SoundVoice& voice = SoundState.voices[n];
    // The data stays locked until the library has let go of it.
    if (Sound_library->sample_status(voice.sample) != kSampleDone) Sound_library->end_sample(voice.sample);
    voice.in_use = 0;
    SoundRecordHead* owner = head_of(voice.owner);
    // The sample stays loaded after this; Release_sound_slot frees it.
    owner->state = SOUND_FINISHED;
    const uint32_t handle = owner->sample_handle;
    BASEMEM_UnlockRegion(MEM_GetPointer(handle), MEM_GetBlockSize(handle));
    MEM_ReleasePointer(handle);
    voice.owner = 0;
}

void Stop_all_voices() {
    for (uint16_t i = 0; i < SOUND_VOICES; i++) Release_voice(i);
}

// Ends a record without freeing its sample. A waiting record has no voice to release and simply
// becomes finished.
void Stop_sound_slot(uint32_t record) {
    SoundRecordHead* e = head_of(record);
    if (!e || e->state == SOUND_FREE) return;
    if (e->state == SOUND_PLAYING) {
        const int n = voice_of(record);
        if (n >= 0) Release_voice(uint16_t(n));
    }
    e->state = SOUND_FINISHED;
}

void Release_sound_slot(uint32_t record) {
    SoundRecordHead* e = head_of(record);
    if (!e || e->state == SOUND_FREE) return;
    // Stopping first unlocks and releases the sample, which must happen before its memory is
    // freed.
    if (e->state == SOUND_PLAYING) Stop_sound_slot(record);
    Free_sound_data(e->sample_handle);
    e->state = SOUND_FREE;
}
