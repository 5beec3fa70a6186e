// The playing thread, pause and resume. The thread wakes every 10 ms and
// sends what falls due within the next 100 ms, each packet stamped with the
// time at which the destination is to play it, so the wake-up jitter never
// reaches the music. It also loops songs, applies volume changes and reacts
// to the destination going and coming back.
#include <algorithm>
#include <cstring>

#include "event_list.h"
#include "state.h"

namespace {

const uint64_t ms = 1000000;
const int64_t look_ahead = 100 * int64_t(ms);
const uint64_t shortest_pass = ms;

// Adds a SysEx message of a list (F0 ... F7) as a packet of its own.
void add_sysex_packet(EventListWriter* w, const uint8_t* message, size_t length, uint64_t stamp) {
    uint32_t words[16];
    const unsigned n = convert_sysex_to_ump(words, 0xF0, message + 1, unsigned(length - 1));
    w->open_packet(stamp);
    for (unsigned i = 0; i < n; i += 2) w->add(words + i, 2);
}

const size_t display_length = 30, reset_display_length = 11;

// Song time of the clock: negative while a restart has put the song's start ahead.
int64_t song_time() { return int64_t(clock_now() - midi_base_time); }

void count_note(unsigned channel, unsigned key, int change) {
    if (key >= 128) return;
    int32_t& n = channel_notes[channel][key];
    n = change > 0 ? n + 1 : std::max(n - 1, 0);
}

// Builds and sends the events due within the look-ahead from the current one
// on (step 9 of the loop). Needs midi_mutex.
void send_due_events(int64_t now) {
    EventListWriter w(midi_buf, sizeof midi_buf, send_event_list);
    const uint32_t count = midi_events[0].words;
    uint32_t i = midi_current_event;
    bool open = false;  // a packet for this time holds channel messages
    for (;;) {
        MidiEvent& e = midi_events[i];
        const uint64_t stamp = host_ticks(midi_base_time + e.time);
        if (e.words >= 2) {
            // SysEx data in a packet of its own, whole in one list.
            if (!w.fits(e.words)) w.finish();
            w.open_packet(stamp);
            for (uint32_t k = 0; k + 1 < e.words; k += 2) w.add(e.packets + k, 2);
            open = false;
        } else if (e.words == 1) {
            uint32_t word = e.message;
            const unsigned status = (word >> 16) & 0xFF, data1 = (word >> 8) & 0xFF, data2 = word & 0xFF;
            const unsigned channel = status & 0x0F;
            switch (status & 0xF0) {
            case 0x80: count_note(channel, data1, -1); break;
            case 0x90: count_note(channel, data1, data2 ? 1 : -1); break;
            case 0xB0:
                if (data1 == 7) {
                    channel_volume[channel] = int32_t(data2);
                    word = ump_channel_word(status, 7, data2 * unsigned(midi_current_volume) / 127);
                }
                break;
            default: break;
            }
            if (!open) w.open_packet(stamp);
            open = true;
            w.add_word(word);
        }
        midi_last_time = midi_base_time + e.time;
        i++;
        if (i > count) break;
        const uint64_t next = midi_events[i].time;
        if (next == e.time) continue;  // joins the open packet
        open = false;
        if (int64_t(next) - now >= look_ahead) break;
    }
    w.finish();
    midi_current_event = i;
}

// Volume and the MT-32 display (step 7). Needs midi_mutex.
void send_volume_and_display(uint64_t thread_start) {
    EventListWriter w(midi_buf, sizeof midi_buf, send_event_list);
    const uint64_t stamp = host_ticks(midi_last_time);
    const int32_t wanted = midi_new_volume;
    if (wanted != midi_current_volume) {
        midi_current_volume = wanted;
        w.open_packet(stamp);
        for (unsigned c = 0; c < 16; c++)
            w.add_word(ump_channel_word(0xB0 | c, 7, unsigned(channel_volume[c] * midi_current_volume / 127)));
    }
    if (state_mt32_display == 5 && clock_now() - thread_start >= 5000 * ms) {
        state_mt32_display = 2;
        add_sysex_packet(&w, sysex_mt32_reset_display, reset_display_length, stamp);
    }
    w.finish();
}

// Reacts to the notification bits (step 3).
void handle_notifications(bool* present) {
    pthread_mutex_lock(&notification_mutex);
    const int32_t bits = notification_events;
    notification_events = 0;
    pthread_mutex_unlock(&notification_mutex);
    if (bits == 0) return;
    MidiBackend* backend = synth2_backend();
    if ((bits & 4) && *present) {
        pthread_mutex_lock(&notification_mutex);
        int32_t id;
        if (backend->unique_id(midi_endpoint, &id)) midi_unique_id = id;
        pthread_mutex_unlock(&notification_mutex);
    }
    if ((bits & 1) && *present) {
        midi_endpoint = 0;
        MidiLock lock;
        if (midi_loaded && midi_loop_count == 0) midi_eof = 1;
        *present = false;
    }
    if ((bits & 2) && !*present) {
        pthread_mutex_lock(&notification_mutex);
        const int32_t id = midi_unique_id;
        pthread_mutex_unlock(&notification_mutex);
        MidiObjectRef found = 0;
        int type = 0;
        if (!backend->find_by_unique_id(id, &found, &type) || type != MIDI_OBJECT_DESTINATION) return;
        *present = true;
        MidiLock lock;
        const bool paused_here = midi_loaded && midi_playing;
        if (paused_here) pause_0();
        midi_endpoint = found;
        if (midi_type == 2) mt32_initialize_gm();
        if (initial_sysex_events) send_initial_sysex_events(initial_sysex_events);
        reset_playing();
        if (midi_loaded && !midi_eof) {
            if (midi_type == 2) mt32_upload_song_timbres_again();
            for (int32_t& v : channel_volume) v = 100;
            midi_current_volume = -1;
            std::memset(channel_notes, 0, sizeof channel_notes);
            if (midi_current_event > 1) {
                // Back to the start, which lies where the song had got to.
                const uint32_t at = std::min(midi_current_event, midi_events[0].words);
                midi_base_time += midi_events[at].time;
                midi_current_event = 1;
            }
            // The set-up and the timbres sent above go in before the song goes on.
            midi_base_time = std::max(midi_base_time, midi_paced_until);
        }
        if (paused_here) resume();
    }
}

}  // namespace

int pause_0() {
    if (midi_client == 0) return MIDI_PLUGIN2_NOT_STARTED;
    if (!midi_loaded) return MIDI_PLUGIN2_NO_SONG;
    MidiLock lock;
    if (!midi_loaded) return MIDI_PLUGIN2_NO_SONG;
    if (!midi_playing) return 0;
    EventListWriter w(midi_buf, sizeof midi_buf, send_event_list);
    const uint64_t stamp = host_ticks(midi_last_time);
    if (state_mt32_display == 2 && !mt32_delay) {
        add_sysex_packet(&w, sysex_mt32_display, display_length, stamp);
        state_mt32_display = 4;
    }
    // Every sounding note off, as often as it was struck; what does not fit
    // one list goes out in the next.
    w.open_packet(stamp);
    for (unsigned c = 0; c < 16; c++)
        for (unsigned key = 0; key < 128; key++)
            for (int32_t n = channel_notes[c][key]; n > 0; n--) w.add_word(ump_channel_word(0x80 | c, key, 0));
    w.finish();
    midi_playing = 0;
    midi_pause_time = clock_now();
    return 0;
}

int resume() {
    if (midi_client == 0) return MIDI_PLUGIN2_NOT_STARTED;
    if (!midi_loaded) return MIDI_PLUGIN2_NO_SONG;
    MidiLock lock;
    if (!midi_loaded) return MIDI_PLUGIN2_NO_SONG;
    if (midi_playing) return 0;
    if (state_mt32_display == 4) {
        state_mt32_display = 2;
        EventListWriter w(midi_buf, sizeof midi_buf, send_event_list);
        add_sysex_packet(&w, sysex_mt32_reset_display, reset_display_length, host_ticks(midi_last_time));
        w.finish();
    }
    midi_playing = 1;
    midi_base_time += clock_now() - midi_pause_time;
    return 0;
}

void* midi_thread_proc(void*) {
    const uint64_t thread_start = clock_now();
    bool present = true;
    bool sent = false;
    for (;;) {
        if (!sent) clock_sleep(10 * ms);
        sent = false;
        if (midi_quit) return nullptr;
        handle_notifications(&present);
        if (!midi_loaded || !midi_playing) continue;

        MidiLock lock;
        if (!midi_loaded || !midi_playing || midi_eof) continue;
        if (!present && midi_loop_count == 0) {
            midi_eof = 1;
            continue;
        }
        const uint32_t count = midi_events[0].words;
        if (midi_current_event > count) {
            // A song whose last event lies at time 0 would loop on the spot
            // for ever holding midi_mutex: it plays once.
            const uint64_t length = midi_events[count].time;
            if (midi_loop_count == 0 || length == 0) {
                midi_eof = 1;
                continue;
            }
            if (midi_loop_count > 0) midi_loop_count--;
            // The next pass begins when the last event was due; a pass of
            // less than 1 ms would otherwise repeat millions of times within
            // the look-ahead without the thread ever sleeping.
            midi_base_time += std::max(length, shortest_pass);
            midi_current_event = 1;
        }
        if (present) send_volume_and_display(thread_start);
        const int64_t now = song_time();
        if (int64_t(midi_events[midi_current_event].time) - now >= look_ahead) continue;
        send_due_events(now);
        sent = true;
    }
}
