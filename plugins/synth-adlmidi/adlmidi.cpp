/*
 * Plays a MIDI song on an OPL chip by stepping through events already timed in output samples.
 * adl_play alternates between applying the events that are due and having the chip generate audio
 * up to the next one. Changing the chip, bank or song ends in Restart, which reconnects the synth
 * and goes back to sample 0, so a bank or emulator switched mid-song starts the song again.
 */
#include "adlmidi.h"

#include <cstdio>
#include <new>
#include <vector>

#include "genmidi.h"
#include "midi_song.h"
#include "opl_player_internal.h"
#include "opl_synth.h"

struct ADL_MIDIPlayer {
    uint32_t rate = 0;
    int emulator = OPL_EMULATOR_NUKED;
    std::unique_ptr<OplChip> chip;
    OplSynth synth;
    OplInstrument bank[GENMIDI_INSTRUMENTS]{};
    bool bank_loaded = false;
    MidiSong song;
    bool song_loaded = false;
    size_t next_event = 0;
    // Stereo frames rendered since the start, in the same unit as the events' sample times and
    // end_sample.
    uint64_t position = 0;
};

namespace {

// Where the freedoom package puts its WAD files, in the order they are tried.
const char* const kWadPaths[] = {
    "/usr/share/games/doom/freedoom2.wad",
    "/usr/share/games/doom/freedoom1.wad",
};

// Keeps the song and bank. The synth gets raw pointers to members of the player, and a null bank
// until one has been loaded.
void Restart(ADL_MIDIPlayer* p) {
    p->synth.Attach(p->chip.get(), p->bank_loaded ? p->bank : nullptr);
    p->synth.Reset();
    p->next_event = 0;
    p->position = 0;
}

// System exclusive bytes lie in the song's shared sysex block, so e must come from the song now
// loaded.
void Apply(ADL_MIDIPlayer* p, const MidiEvent& e) {
    if (e.status == 0xF0)
        p->synth.SystemExclusive(p->song.sysex.data() + e.data_offset, e.length);
    else
        p->synth.ShortMessage(e.status, e.data1, e.data2);
}

}  // namespace

const char* adl_linkedLibraryVersion() {
    return "1.0.0 OPL3 over libadplug";
}

ADL_MIDIPlayer* adl_init(long sample_rate) {
    if (sample_rate < 1 || sample_rate > 0x7FFFFFFF) return nullptr;
    auto* p = new (std::nothrow) ADL_MIDIPlayer;
    if (p == nullptr) return nullptr;
    p->rate = (uint32_t)sample_rate;
    p->chip = Opl_CreateChip(p->emulator, (int)p->rate);
    if (p->chip == nullptr) {
        delete p;
        return nullptr;
    }
    Restart(p);
    return p;
}

void adl_close(ADL_MIDIPlayer* player) {
    delete player;
}

int adl_setNumChips(ADL_MIDIPlayer* player, int chips) {
    return player != nullptr && chips == 1 ? 0 : -1;
}

int adl_setVolumeRangeModel(ADL_MIDIPlayer* player, int model) {
    return player != nullptr && (model == 0 || model == 1) ? 0 : -1;
}

int adl_switchEmulator(ADL_MIDIPlayer* player, int emulator) {
    if (player == nullptr) return -1;
    // Created before the old chip is given up, so a refused emulator leaves the player as it was.
    std::unique_ptr<OplChip> chip = Opl_CreateChip(emulator, (int)player->rate);
    if (chip == nullptr) return -1;
    player->emulator = emulator;
    Opl_ReplaceChip(player, std::move(chip));
    return 0;
}

int adl_setBank(ADL_MIDIPlayer* player, int bank) {
    if (player == nullptr || bank != 0) return -1;
    std::vector<uint8_t> lump;
    for (const char* path : kWadPaths)
        if (Genmidi_ReadWad(path, &lump)) return Opl_SetBankLump(player, lump.data(), lump.size());
    return -1;
}

int Opl_SetBankLump(ADL_MIDIPlayer* player, const uint8_t* lump, size_t size) {
    if (player == nullptr) return -1;
    // Parsed into a local copy first: a bad lump leaves the current bank and playback untouched.
    OplInstrument bank[GENMIDI_INSTRUMENTS];
    if (!Genmidi_Parse(lump, size, bank)) return -1;
    std::copy(bank, bank + GENMIDI_INSTRUMENTS, player->bank);
    player->bank_loaded = true;
    Restart(player);
    return 0;
}

// The assignment destroys the old chip, so Restart must follow at once to hand the synth the new
// pointer.
void Opl_ReplaceChip(ADL_MIDIPlayer* player, std::unique_ptr<OplChip> chip) {
    player->chip = std::move(chip);
    Restart(player);
}

void adl_reset(ADL_MIDIPlayer* player) {
    if (player != nullptr) Restart(player);
}

// Only "off" is accepted, since adl_play stops at end_sample; to repeat a song the caller rewinds.
int adl_setLoopEnabled(ADL_MIDIPlayer* player, int enabled) {
    return player != nullptr && enabled == 0 ? 0 : -1;
}

int adl_rt_systemExclusive(ADL_MIDIPlayer* player, const uint8_t* message, size_t size) {
    if (player == nullptr || message == nullptr || size < 2 || message[0] != 0xF0) return -1;
    player->synth.SystemExclusive(message, size);
    return 0;
}

int adl_openData(ADL_MIDIPlayer* player, const void* data, unsigned long size) {
    if (player == nullptr || data == nullptr) return -1;
    MidiSong song;
    // The rate is needed here because event times are stored in samples.
    if (!Midi_ParseSong(static_cast<const uint8_t*>(data), size, player->rate, &song)) return -1;
    player->song = std::move(song);
    player->song_loaded = true;
    Restart(player);
    return 0;
}

int adl_openFile(ADL_MIDIPlayer* player, const char* path) {
    if (player == nullptr || path == nullptr) return -1;
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return -1;
    std::vector<uint8_t> data;
    uint8_t chunk[65536];
    size_t n;
    bool too_big = false;
    while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0) {
        // Tested before the insert, so data never grows beyond the limit.
        if (data.size() + n > MIDI_MAX_FILE_SIZE) {
            too_big = true;
            break;
        }
        data.insert(data.end(), chunk, chunk + n);
    }
    std::fclose(f);
    if (too_big) return -1;
    return adl_openData(player, data.data(), data.size());
}

void adl_positionRewind(ADL_MIDIPlayer* player) {
    if (player != nullptr) Restart(player);
}

// sample_count counts single 16-bit values, two per frame: 5 renders 2 frames and returns 4. A
// result below the even count asked for means the song ended.
int adl_play(ADL_MIDIPlayer* player, int sample_count, short* out) {
    if (player == nullptr || sample_count < 0 || (out == nullptr && sample_count > 1)) return -1;
    if (!player->song_loaded) return 0;
    const std::vector<MidiEvent>& events = player->song.events;
    const int64_t frames = sample_count / 2;
    int64_t done = 0;
    while (done < frames) {
        // Every event due at this sample acts before the sample is rendered.
        while (player->next_event < events.size() &&
               events[player->next_event].sample <= player->position)
            Apply(player, events[player->next_event++]);
        // Checked after the events, so those due exactly at end_sample still act.
        if (player->position >= player->song.end_sample) break;
        uint64_t until = player->song.end_sample;
        if (player->next_event < events.size() && events[player->next_event].sample < until)
            until = events[player->next_event].sample;
        int64_t n = frames - done;
        // Here until is greater than position, so the subtraction cannot wrap and n is at least 1.
        // With position 1000, the next event at 1300 and 512 frames wanted, this pass renders 300
        // and the next at most 212.
        if ((uint64_t)n > until - player->position) n = (int64_t)(until - player->position);
        player->chip->Generate(out + 2 * done, n);
        done += n;
        player->position += (uint64_t)n;
    }
    return (int)(done * 2);
}
