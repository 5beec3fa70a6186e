// Seeded mutation fuzzer of the sound module's saved-game input: the stored
// block of 64 sound slots (Restore_sound_slots), followed by a script of
// module calls (effects, positional sounds, listener moves, switches, map
// starts, music) on a recording sound library whose samples end at random.
//
//   prog_sound_fuzz [SECONDS [SEED]]     (defaults: 10 seconds, seed from the clock)
//
// After every call: a voice is in use exactly when its owner is a record of
// SoundState in state 2, each playing record owns one voice, every loaded
// sound block is held by as many records and tracks as it has loads, claimed
// once per playing record or active track, and the region locks match the
// claims. After every round Exit_sound leaves no sound block allocated,
// claimed or locked, and the memory manager is sound.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/clib_file.h"
#include "platform/clib_rand.h"
#include "platform/gamemem.h"
#include "platform/vfs.h"
#include "src/saveload.h"
#include "src/sound.h"
#include "src/main_program.h"
#include "src/ui/ui_services.h"
#include "src/xftypes.h"
#include "src/xld_writer.h"
#include "zk/basemem.h"
#include "zk/dos.h"
#include "zk/error.h"
#include "zk/mem.h"
#include "support/fuzz_driver.h"
#include "support/fuzz_game_dir.h"

namespace {

using fuzz::check;

constexpr uint32_t kSampleBase = 0x71000000;
// Scripts pick sample numbers 0 to 7, so 0 and 7 ask for samples that the library built in
// fuzz_setup does not have.
constexpr int kSamples = 6;

std::string g_dir;
// Status by sample handle: 4 from its start, 2 once it is stopped or has ended at random. It is
// cleared for each round.
std::map<uint32_t, int32_t> g_sample_status;
uint64_t g_calls = 0, g_restored = 0, g_started = 0;

// ---- The recording library: only what the invariants need --------------------

int32_t ok_result(uint32_t) { return 0; }
void nothing(uint32_t) { g_calls++; }
// Hands out 64 values in turn, none of them 0, and then begins again with the first.
uint32_t next_handle(uint32_t) {
    static uint32_t n = 0;
    return 0x70000001 + (n++ % 64);
}

// The entries are matched to the fields of SoundLibrary by position alone. Many share a signature,
// so two swapped entries would still compile.
const SoundLibrary kLibrary = {
    [](uint32_t) { g_calls++; },
    &ok_result,
    &ok_result,
    &nothing,
    &nothing,
    [](uint32_t, int32_t) { return int32_t(0); },
    [](uint32_t, int32_t) { g_calls++; },
    &next_handle,
    &nothing,
    [](uint32_t, uint32_t data, int32_t) {
        check(data != 0, "sequence given no song");
        // Now and then the answer is 0 instead of 1, so that the module also meets the other
        // result.
        return int32_t(fuzz::rnd(8) ? 1 : 0);
    },
    &nothing,
    &nothing,
    &nothing,
    &nothing,
    [](uint32_t, int32_t, int32_t) { g_calls++; },
    [](uint32_t, int32_t) { g_calls++; },
    [](uint32_t) { return int32_t(fuzz::rnd(4) ? 4 : 2); },
    [](uint32_t, uint32_t, uint32_t library, int32_t) {
        check(library != 0, "synthesizer given no library");
        return fuzz::rnd(8) ? 0x72000001u : 0u;
    },
    &nothing,
    [](uint32_t) {
        static uint32_t n = 0;
        // Twelve handles go round: the thirteenth request gets the first one again.
        return kSampleBase + (n++ % 12);
    },
    &nothing,
    &nothing,
    [](uint32_t s, uint32_t data, uint32_t length) {
        check(s != 0, "sample handle 0 used");
        (void)data;
        (void)length;
        g_calls++;
    },
    [](uint32_t, int32_t) { g_calls++; },
    [](uint32_t, uint32_t) { g_calls++; },
    [](uint32_t, int32_t pan) { check(pan >= 0 && pan <= 127, "pan out of range"); },
    [](uint32_t, int32_t) { g_calls++; },
    [](uint32_t s) {
        g_sample_status[s] = 4;
        g_started++;
    },
    [](uint32_t s) { g_sample_status[s] = 2; },
    [](uint32_t s) {
        auto it = g_sample_status.find(s);
        // A handle never started in this round reads as ended.
        return it == g_sample_status.end() ? int32_t(2) : it->second;
    },
};

// ---- Invariants ---------------------------------------------------------------

std::vector<SoundRecordHead*> records() {
    std::vector<SoundRecordHead*> out;
    for (EffectChannel& c : SoundState.channels) out.push_back(&c.head);
    for (SoundSlot& s : SoundState.slots) out.push_back(&s.head);
    return out;
}

int32_t g_locks_before = 0;

// Counts by game address who owns each voice, holds each block and claims each block, going by the
// records and tracks alone. These counts are then compared with the voices, the memory handles and
// the number of locked regions.
void invariants() {
    std::map<uint32_t, int> owned;
    for (const SoundVoice& v : SoundState.voices) {
        if (!v.in_use) {
            check(v.owner == 0, "free voice with an owner");
            continue;
        }
        owned[uint32_t(v.owner)]++;
    }
    std::map<uint32_t, int> holders, claims;
    int locks = 0;
    for (SoundRecordHead* h : records()) {
        const uint32_t a = Game_ToGame(h);
        check(h->state <= 3, "record state out of range");
        if (h->state == SOUND_PLAYING) {
            // The lookup adds a count of 0 for a record without a voice, so that case fails here
            // too.
            check(owned[a] == 1, "playing record without exactly one voice");
            claims[uint32_t(h->sample_handle)]++;
            locks++;
        } else {
            check(owned.count(a) == 0, "voice owned by a record that does not play");
        }
        // A record that is neither free nor playing may still hold its sample: it counts as a
        // load, but not as a claim or a lock.
        if (h->state != SOUND_FREE && h->sample_handle) holders[uint32_t(h->sample_handle)]++;
    }
    for (auto [owner, n] : owned) check(n == 1 || owner == 0, "record on two voices");
    for (const MusicTrack* t : {&SoundState.main_track, &SoundState.ambient_track, &SoundState.once_track}) {
        if (t->state == TRACK_IDLE) {
            check(t->song_handle == 0, "idle track holds a song");
            continue;
        }
        holders[uint32_t(t->song_handle)]++;
        claims[uint32_t(t->song_handle)]++;
        locks++;
        // A synthesizer track keeps two blocks in use, its song and its wave library, and so
        // accounts for two locks.
        if (t->flags & TRACK_SYNTHESIZER_FLAG) {
            holders[uint32_t(t->wave_library)]++;
            claims[uint32_t(t->wave_library)]++;
            locks++;
        }
    }
    for (const MemoryHandle& h : MEM_Handles) {
        if (!h.block || !(h.flags & MEM_HANDLE_ALLOCATED)) continue;
        const uint32_t a = Game_ToGame(&h);
        // A block that nobody holds looks up as 0, so a load that was never given back fails here.
        check(h.loads == holders[a], "loads and holders differ");
        check(h.claims == claims[a], "claims and players differ");
    }
    // Only locks added since the round began are compared. Three playing records and one
    // synthesizer track make 5.
    check(BASEMEM_LockedRegions - g_locks_before == locks, "locks and claims differ");
}

// Reads four bytes, lowest first, and moves p past them. Bytes missing at the end count as 0, so a
// script may stop in the middle of an argument.
int32_t s32(const uint8_t*& p, const uint8_t* end) {
    int32_t v = 0;
    for (int i = 0; i < 4 && p < end; i++) v |= int32_t(*p++) << (8 * i);
    return v;
}

// Uses up four bytes of the script as s32 does, though only the low 16 bits are kept.
uint16_t u16(const uint8_t*& p, const uint8_t* end) { return uint16_t(s32(p, end) & 0xFFFF); }

// Small coordinates mostly, so that sounds are heard; now and then any value.
int32_t coordinate(const uint8_t*& p, const uint8_t* end) {
    const int32_t v = s32(p, end);
    // Bit 8 decides: 320 (0x140) has it and is kept, while 700 (0x2BC) lacks it and becomes 100. A
    // negative value keeps its sign, so the reduced range is -599 to 599.
    return (v & 0x100) ? v : (v % 600);
}

// The remainder by 14 picks the call, and bits 0x10 and 0x20 of the same byte pick its variant: 9
// disables the ambient sounds, while 23 (0x17) also gives 9 but enables them.
void one_call(uint8_t op, const uint8_t*& p, const uint8_t* end, uint32_t stored) {
    switch (op % 14) {
    case 0:
    case 1:
        // Samples end at random, then the frame's update.
        for (auto& [s, st] : g_sample_status)
            if (fuzz::rnd(3) == 0) st = 2;
        Update_sound();
        break;
    case 2: Set_listener_position(coordinate(p, end), coordinate(p, end), u16(p, end)); break;
    case 3: {
        const uint16_t sample = u16(p, end) % (kSamples + 2), priority = u16(p, end), volume = u16(p, end);
        const uint16_t repeat = u16(p, end) % 160;
        Start_ambient_sound(sample, priority, volume, repeat, u16(p, end), coordinate(p, end), coordinate(p, end));
        break;
    }
    case 4: {
        const uint16_t sample = u16(p, end) % (kSamples + 2), priority = u16(p, end), volume = u16(p, end);
        Play_sound_effect(sample, priority, volume, u16(p, end) % 800, u16(p, end));
        break;
    }
    // Goes past the 64 slots on purpose: 64 to 69 name no slot.
    case 5: Release_ambient_sound(u16(p, end) % 70); break;
    case 6: Stop_ambient_sound_at(coordinate(p, end), coordinate(p, end)); break;
    // The flag stays flipped for the calls that follow, until another flip or the end of the
    // round.
    case 7: restoring_saved_game = uint16_t(!restoring_saved_game); break;
    case 8: Restore_ambient_sounds(coordinate(p, end)); break;
    case 9: (op & 0x10) ? Enable_ambient_sounds() : Disable_ambient_sounds(); break;
    case 10: (op & 0x10) ? Enable_sound_effects() : Disable_sound_effects(); break;
    case 11: (op & 0x10) ? Pause_sound() : Resume_sound(); break;
    case 12: {
        // Songs 1 to 3 exist in SONGS0; 0 does not.
        const uint16_t n = u16(p, end) % 4;
        if (op & 0x10) Start_song(n);
        else if (op & 0x20) Play_ambient(n);
        else Play_song_once(n);
        break;
    }
    default:
        // Here the block is restored in the middle of a script, over slots that may be playing.
        Restore_sound_slots(stored);
        g_restored++;
        break;
    }
    ERROR_ClearStack();
    invariants();
}

}  // namespace

const char kFuzzName[] = "sound";

void fuzz_setup() {
    std::vector<xld_writer::Bytes> samples, songs;
    // Sample n is n * 300 bytes of the value n, so sample 2 is 600 bytes of 2.
    for (int n = 1; n <= kSamples; n++) samples.push_back(xld_writer::Bytes(size_t(n) * 300, uint8_t(n)));
    for (int n = 1; n <= 3; n++) songs.push_back(xld_writer::Bytes(size_t(n) * 50, uint8_t(n)));
    g_dir = fuzz::Start_game_directory(
        "kx_soundfuzz",
        {{"XLDLIBS/SAMPLES0.XLD", xld_writer::Build(samples)},
         {"XLDLIBS/SONGS0.XLD", xld_writer::Build(songs)},
         {"XLDLIBS/WAVELIB0.XLD", xld_writer::Build({xld_writer::Bytes(80, 7), xld_writer::Bytes(90, 8)})}},
        256 * 1024, {"DRIVERS"});
    // Must be in place before the first Init_sound; fuzz_teardown puts the real table back.
    Sound_library = &kLibrary;
    Nosound_flag = 0;
}

void fuzz_one(const uint8_t* data, size_t size) {
    // The stored block lies in game memory, as the saved-game reader has it.
    static uint8_t stored[SOUND_SLOTS_SIZE];
    // An input shorter than the block leaves the rest of the slots zero, not filled from the round
    // before.
    std::memset(stored, 0, sizeof stored);
    std::memcpy(stored, data, size < sizeof stored ? size : sizeof stored);
    // For such a short input p equals end and there is no script.
    const uint8_t* p = data + (size < sizeof stored ? size : sizeof stored);
    const uint8_t* end = data + size;

    g_locks_before = BASEMEM_LockedRegions;
    g_sample_status.clear();
    // Seeds the game's generator from the input's length, so the same input starts it from the
    // same seed.
    Game_srand(size);
    restoring_saved_game = 0;
    check(Init_sound() == 1, "Init_sound failed");
    Set_effects_volume(127);
    // An earlier script may have paused the sound or switched the ambient sounds off, so both are
    // turned on again for this round.
    Resume_sound();
    Enable_ambient_sounds();
    // A loaded game: the slots come back at its map start.
    restoring_saved_game = 1;
    Restore_sound_slots(Game_ToGame(stored));
    Restore_ambient_sounds(p < end ? coordinate(p, end) : 320);
    restoring_saved_game = 0;
    ERROR_ClearStack();
    invariants();
    // p is passed by reference and already stands behind the call byte when one_call reads its
    // arguments. The limit of 200 bounds the time a long input takes.
    for (int calls = 0; p < end && calls < 200; calls++) one_call(*p++, p, end, Game_ToGame(stored));
    // Call 0 reads nothing from the script and does not use the stored block, so 0 can stand for
    // its address.
    for (int frames = 0; frames < 3; frames++) one_call(0, p, end, 0);

    Exit_sound();
    restoring_saved_game = 0;
    ERROR_ClearStack();
    // A block may stay in memory after Exit_sound if it is neither marked allocated nor claimed.
    for (const MemoryHandle& h : MEM_Handles)
        check(!h.block || (!(h.flags & MEM_HANDLE_ALLOCATED) && h.claims == 0), "sound block left after Exit_sound");
    check(BASEMEM_LockedRegions == g_locks_before, "region left locked after Exit_sound");
    check(MEM_CheckMemory() == 1, "memory manager damaged");
    // Drops the blocks still kept, so that the next round does not find this round's samples in
    // memory.
    MEM_ClearPersistentMemory();
}

void fuzz_teardown() {
    std::printf("library calls %llu, voices started %llu, slot blocks restored %llu\n",
                static_cast<unsigned long long>(g_calls), static_cast<unsigned long long>(g_started),
                static_cast<unsigned long long>(g_restored));
    Sound_library = &Sound_library_AIL;
    fuzz::Stop_game_directory(g_dir);
}

std::vector<std::string> fuzz_seeds() {
    // A block with a few live slots (sample numbers 1-6, positions near the
    // listener, the four kinds of repeat chance), then a script.
    std::string block(SOUND_SLOTS_SIZE, '\0');
    for (int i = 0; i < 6; i++) {
        SoundSlot s{};
        // Gives the states 1, 2, 3, 1, 2, 3, so that each state other than free occurs twice.
        s.head.state = uint8_t(1 + i % 3);
        s.head.sample_number = uint16_t(1 + i);
        s.head.sample_handle = 0x12345678;
        s.base_priority = uint16_t(10 * i);
        s.base_volume = 100;
        s.repeat_chance = uint16_t(i * 40);
        s.x = i * 50;
        s.y = -i * 30;
        // Every seventh slot is filled, 0 to 35, with free slots in between.
        std::memcpy(&block[size_t(i * 7) * sizeof s], &s, sizeof s);
    }
    const std::string script = std::string("\x40\x01\x00\x00", 4) + "\x00\x00\x03\x02\x00\x00\x00\x10\x00\x00\x00" +
                               std::string(12, '\0') + "\x04\x03\x00\x20\x00\x00\x00\x00\x00" + "\x1c\x01\x00" +
                               "\x0c\x01\x00\x00\x01\x0b\x1b\x00\x0d\x00\x01";
    // The last seed is shorter than the slot block, so its bytes land in the slots and no calls
    // follow.
    return {block + script, std::string(SOUND_SLOTS_SIZE, '\0') + script, block, script};
}

std::vector<std::string> fuzz_dictionary() {
    // The four-byte entries are lowest byte first: 320, the largest int32_t, 65536 and the
    // smallest int32_t. As coordinates the first two have bit 8 set and are kept, while the others
    // become 136 and -248.
    return {std::string("\x01", 1), std::string("\x02", 1), std::string("\x03", 1), std::string("\x64\x00", 2),
            std::string("\x40\x01\x00\x00", 4), std::string("\xff\xff\xff\x7f", 4), std::string("\x00\x00\x01\x00", 4),
            std::string("\x00\x00\x00\x80", 4)};
}
