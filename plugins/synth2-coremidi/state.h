// Module-level state of synth2-coremidi (one instance per process) and the
// functions its files share.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "backend.h"
#include "midi_plugin2.h"

// ---- clients and destination ----
extern MidiObjectRef midi_client;  // 0 = not initialised
extern MidiObjectRef midi_port;
extern std::atomic<MidiObjectRef> midi_endpoint;  // 0 while the destination is missing
extern int32_t midi_unique_id;                    // updated under notification_mutex

struct TimebaseInfo {
    uint32_t numer, denom;
};
extern TimebaseInfo tb_info;

extern pthread_mutex_t midi_mutex;          // recursive: song, midi_buf, all sending
extern pthread_mutex_t notification_mutex;  // notification_events, midi_unique_id
extern int32_t notification_events;         // bits 1 removed, 2 (re)appeared, 4 id changed

extern pthread_t midi_thread;
extern std::atomic<int32_t> midi_quit;

extern int32_t midi_type;
extern int32_t mt32_delay;
extern uint8_t* initial_sysex_events;     // own copy, or NULL
extern uint8_t* reset_controller_events;  // own copy of the pairs after B0 (with the FF), or NULL

extern uint64_t midi_last_time;  // ns, last event scheduled; 0 when none
// ns: deadline of the last paced system-exclusive message. Nothing sent later
// is stamped before it, and the port is not closed before it has passed.
extern uint64_t midi_paced_until;

enum { MIDI_BUF_BYTES = 65536 };
extern uint8_t midi_buf[MIDI_BUF_BYTES];

// ---- songs: the timed event list (playing.cpp) ----
// One event of a song. Record 0 of a list is its header: `words` holds the
// number of events, which are records 1 to that number in playing order.
struct MidiEvent {
    uint32_t tick;
    uint32_t words;     // 0 marker (sends nothing), 1 channel message, 2+ SysEx packet words
    uint32_t* packets;  // the SysEx packet words (owned), NULL otherwise
    uint32_t message;   // the channel message as a packet word when words is 1
    uint64_t time;      // ns from the start of the song
};

// Read position in one track chunk of a standard MIDI file.
struct TrackCursor {
    const uint8_t* data;
    uint32_t remaining;
    int32_t delta;  // ticks until the next event, relative to the current tick
    uint8_t running_status;
    int32_t ended;
};

typedef int (*SongVisit)(void* context, unsigned status, unsigned data1, unsigned data2);

// Timing state while a file is parsed. Times of ticks are computed from the
// last tempo change, so they carry no rounding error from earlier changes.
struct SongParse {
    uint32_t division;  // ticks per `tempo` microseconds
    uint32_t tick;
    uint32_t tempo;     // microseconds per quarter note
    uint32_t tempo_tick;
    uint64_t tempo_time;
    uint64_t time;        // of `tick`
    uint64_t busy_until;  // MT-32 pacing: earliest time of the next SysEx message
    int smpte;            // frame-based division: tempo events do not apply
    uint32_t capacity, count;
    MidiEvent* events;
    SongVisit visit;  // set: a scan that hands channel messages here and records nothing
    void* visit_context;
};
enum {
    SONG_ADD_NO_MEMORY = 12,  // no block for a SysEx event's packets
    SONG_ADD_LIST_FULL = 13,  // the list could not grow
    SONG_SYSEX_PAYLOAD_LIMIT = 49134,  // the largest payload whose packets fit one event list
};
// Later times are held at this one (36 years), so sums and differences with
// the uptime clock never wrap.
constexpr uint64_t SONG_TIME_LIMIT = uint64_t(1) << 60;

// Appends a channel message (status below F0) or SysEx data (F0/F7 and the
// `length` bytes after it) at the current tick; 0 or SONG_ADD_*.
int add_midi_event(SongParse* song, unsigned status, unsigned data1, unsigned data2, const uint8_t* data,
                   uint32_t length);

// ---- song state of the playing thread (playing.cpp; midi_mutex) ----
extern std::atomic<int32_t> midi_loaded;
extern std::atomic<int32_t> midi_playing;  // 1 playing, 0 paused
extern int32_t midi_eof;                   // ended, will not loop
extern MidiEvent* midi_events;
extern uint32_t midi_current_event;        // next to send; 1 = first
extern uint64_t midi_base_time;            // clock time of the song's time 0
extern uint64_t midi_pause_time;
extern int32_t midi_loop_count;            // passes still to come; -1 endless
extern std::atomic<int32_t> midi_new_volume;
extern int32_t midi_current_volume;
extern int32_t channel_volume[16];
extern int32_t channel_notes[16][128];

// ---- MT-32 display ----
extern int32_t state_mt32_display;  // 0 none, 1 prepared, 4/5 shown, 2 normal
extern uint8_t sysex_mt32_display[32];
extern const uint8_t sysex_mt32_reset_display[12];

// ---- time ----
// Injectable clock: CLOCK_MONOTONIC nanoseconds and a sleep by default.
struct Synth2Clock {
    uint64_t (*now)(void* context);
    void (*sleep)(void* context, uint64_t ns);
    void* context;
};
void synth2_use_clock(const Synth2Clock* clock);  // nullptr = the real clock
uint64_t clock_now();
void clock_sleep(uint64_t ns);
void host_timebase(TimebaseInfo* info);
uint64_t host_ticks(uint64_t ns);  // with tb_info
void wait_until(uint64_t ns);      // sleeps until the clock has reached ns

// ---- fault injection for tests: the next creation of this kind fails ----
struct Synth2Faults {
    int fail_mutex;   // which of the two mutexes (1 or 2) fails; 0 none
    int fail_thread;  // the playing thread fails to start
};
extern Synth2Faults synth2_faults;

// ---- sending ----
struct MidiLock {
    MidiLock() { pthread_mutex_lock(&midi_mutex); }
    ~MidiLock() { pthread_mutex_unlock(&midi_mutex); }
    MidiLock(const MidiLock&) = delete;
    MidiLock& operator=(const MidiLock&) = delete;
};
// Sends a finished event list to the destination when there is one, held
// behind any paced system-exclusive data still on its way. Needs midi_mutex.
void send_event_list(const uint8_t* list, size_t bytes);

// ---- lists (sysex.cpp) ----
// Size of a SysEx list including its end byte; 1 when it does not start with
// F0; 0 when its end does not lie within MIDI_PLUGIN2_LIST_LIMIT bytes.
size_t sysex_list_size(const uint8_t* list);
struct SysexMessage {
    size_t start;   // offset of the F0
    size_t length;  // F0 to F7 inclusive
    unsigned pause_ms;
    size_t next;    // offset after the pause
};
// The message at `at` of a list that sysex_list_size accepted.
SysexMessage sysex_message_at(const uint8_t* list, size_t at);
// Offset of the FF that ends the pairs of a controller-reset list (the bytes
// after B0); 0 when there is no pair; SIZE_MAX when there is no end in the limit.
size_t reset_list_end(const uint8_t* pairs);

unsigned convert_sysex_to_ump(uint32_t* words, unsigned status, const uint8_t* data, unsigned n);
size_t send_initial_sysex_events(const uint8_t* list);
void reset_playing();

// ---- destination (destination.cpp) ----
MidiObjectRef choose_destination(const char* midi_device);
void notify_procedure(const MidiNotification* notification);

// ---- MT-32 (mt32.cpp, mt32_timbres.cpp) ----
void mt32_prepare_display(const char* text);
// The General MIDI set-up (channels, reverb, rhythm keys) as one list; empties
// the timbre slots. Returns the list size.
size_t mt32_initialize_gm();
void mt32_send_restore();
// With midi_type 2, at the start of every song: the channel state afresh,
// then the song's timbres, from a pass over copies of the cursors before the
// real parse. And the same timbres again when the destination comes back.
void mt32_prepare_song_timbres(const TrackCursor* tracks, unsigned count);
void mt32_upload_song_timbres_again();
// With midi_type 2 every channel message of a song passes through here.
int mt32_add_short_event(SongParse* song, unsigned status, unsigned data1, unsigned data2);

// The timbre of a program (0-127) or rhythm key (128 + key) in the MT-32's
// timbre format, or NULL when there is none; `length` gets its size.
enum { MT32_COMMON_BYTES = 14, MT32_PARTIAL_BYTES = 58, MT32_TIMBRE_MAX_BYTES = 14 + 4 * 58 };
const uint8_t* mt32_timbre(unsigned index, size_t* length);

// The MT-32's 64 timbre memory slots and who holds them (midi_mutex).
struct Mt32Slot {
    uint32_t stamp;       // song counter when last used
    uint8_t owner_kind;   // 0 melodic program, 127 rhythm key
    uint8_t owner_number;
    uint8_t loaded;       // bit 7: loaded since the MT-32 was prepared
};
enum { MT32_SLOTS = 64 };
extern Mt32Slot mt32_timb_data[MT32_SLOTS];
extern int8_t mt32_timbre_index[256];       // slot of each program / 128 + key; -1 none
extern int8_t mt32_song_timbre_index[256];  // the same for the current song's timbres
extern uint32_t mt32_timbre_event;          // the song counter
// Writes the two upload messages of a timbre into `out` and records the slot
// as its owner's; returns the bytes written.
size_t mt32_prepare_timbre_in_slot(uint8_t* out, unsigned kind, unsigned number, unsigned slot);

// Walks the channel messages of a song in playing order (the merge of the
// parse) on copies of the cursors; a non-zero result of `visit` stops it.
void scan_song_channel_messages(const TrackCursor* tracks, unsigned count, SongVisit visit, void* context);

// ---- song and playing thread (playing.cpp) ----
int play(const void* midi, int64_t size, int loop_count);
int pause_0();
int resume();
void free_song();  // needs midi_mutex
void* midi_thread_proc(void*);
