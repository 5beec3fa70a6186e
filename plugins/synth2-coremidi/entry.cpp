// The plug-in's one export and the slot functions that start, stop and tune it.
#include <cstdlib>
#include <cstring>

#include "state.h"

// Nonzero while the plug-in is started; halt, set_volume, set_loop_count and shutdown_plugin test
// it first.
MidiObjectRef midi_client;
MidiObjectRef midi_port;
// Atomic because the notification callback compares it while other code sets it without
// notification_mutex.
std::atomic<MidiObjectRef> midi_endpoint{0};
int32_t midi_unique_id;
TimebaseInfo tb_info{1, 1};
pthread_mutex_t midi_mutex;
pthread_mutex_t notification_mutex;
int32_t notification_events;
pthread_t midi_thread;
std::atomic<int32_t> midi_quit{0};
int32_t midi_type;
int32_t mt32_delay;
// This and reset_controller_events are owned heap copies, null when there is none; release_rest
// frees them.
uint8_t* initial_sysex_events;
uint8_t* reset_controller_events;
uint64_t midi_last_time;
uint64_t midi_paced_until;
uint8_t midi_buf[MIDI_BUF_BYTES];
Synth2Faults synth2_faults;

namespace {

MidiBackend* chosen_backend;
// Keeps release_rest from destroying mutexes that were never created or are already gone.
bool mutexes_created;

int halt() {
    if (midi_client == 0) return MIDI_PLUGIN2_NOT_STARTED;
    if (!midi_loaded) return 0;
    MidiLock lock;
    // Playing is reset while the song still exists, and both steps share one lock so that no other
    // holder sees the state between them.
    reset_playing();
    free_song();
    return 0;
}

int set_volume(unsigned volume) {
    if (midi_client == 0) return MIDI_PLUGIN2_NOT_STARTED;
    // Stores the wanted volume without taking midi_mutex; 200 becomes 127.
    midi_new_volume = volume > 127 ? 127 : int32_t(volume);
    return 0;
}

int set_loop_count(int loop_count) {
    if (midi_client == 0) return MIDI_PLUGIN2_NOT_STARTED;
    if (!midi_loaded) return MIDI_PLUGIN2_NO_SONG;
    MidiLock lock;
    // Every negative count is stored as -1.
    midi_loop_count = loop_count < 0 ? -1 : loop_count;
    return 0;
}

// midi_mutex is recursive, so a thread that holds it may enter code that locks it again. A failure
// leaves neither mutex behind.
bool create_mutexes() {
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0) return false;
    bool ok = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0 && synth2_faults.fail_mutex != 1 &&
              pthread_mutex_init(&midi_mutex, &attr) == 0;
    pthread_mutexattr_destroy(&attr);
    if (!ok) return false;
    if (synth2_faults.fail_mutex == 2 || pthread_mutex_init(&notification_mutex, nullptr) != 0) {
        pthread_mutex_destroy(&midi_mutex);
        return false;
    }
    mutexes_created = true;
    return true;
}

// What shutdown_plugin releases whether or not a client exists.
void release_rest() {
    notification_events = 0;
    if (mutexes_created) {
        // No thread may hold or want the mutexes by now, so the thread is joined and the client
        // disposed of first.
        pthread_mutex_destroy(&midi_mutex);
        pthread_mutex_destroy(&notification_mutex);
        mutexes_created = false;
    }
    std::free(initial_sysex_events);
    std::free(reset_controller_events);
    initial_sysex_events = nullptr;
    reset_controller_events = nullptr;
}

// Closes the port and the client once paced data has gone out: closing the
// port drops what it still has queued.
void close_client() {
    wait_until(midi_paced_until);
    synth2_backend()->port_dispose(midi_port);
    synth2_backend()->client_dispose(midi_client);
    midi_port = 0;
    midi_client = 0;
    midi_endpoint = 0;
    midi_unique_id = 0;
    midi_paced_until = 0;
}

void shutdown_plugin() {
    if (midi_client != 0) {
        {
            // The lock ends with this block: were it held during pthread_join, a thread waiting
            // for it could never finish.
            MidiLock lock;
            reset_playing();
            if (midi_loaded) free_song();
        }
        midi_quit = 1;
        pthread_join(midi_thread, nullptr);
        midi_quit = 0;
        // These messages need the port, so they go out before close_client. The restore list for
        // type 2 begins with a display reset of its own; the other types send one only if a text
        // was shown (state 4 or 5).
        if (midi_type == 2) {
            mt32_send_restore();
        } else if (midi_type != 0 && state_mt32_display >= 4) {
            state_mt32_display = 2;
            send_initial_sysex_events(sysex_mt32_reset_display);
        }
        close_client();
    }
    release_rest();
}

uint8_t* copy_bytes(const uint8_t* bytes, size_t n) {
    // Without memory the result is null, which later reads as no list given.
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(n));
    if (copy) std::memcpy(copy, bytes, n);
    return copy;
}

}  // namespace

MidiBackend* synth2_backend() { return chosen_backend ? chosen_backend : synth2_alsa_backend(); }
void synth2_use_backend(MidiBackend* backend) { chosen_backend = backend; }

// Fills the function table before anything can fail, then acquires mutexes, client, destination,
// port and thread in that order. Each failure releases what was acquired before it and returns
// with midi_client at 0, so a shutdown_plugin call afterwards finds no client to close.
extern "C" __attribute__((visibility("default"))) int initialize_midi_plugin2(
    const midi_plugin2_parameters* parameters, midi_plugin2_functions* functions) {
    // 1-2
    if (functions == nullptr) return MIDI_PLUGIN2_NULL_TABLE;
    midi_type = parameters ? parameters->midi_type : 0;
    functions->play = play;
    functions->pause_0 = pause_0;
    functions->resume = resume;
    functions->halt = halt;
    functions->set_volume = set_volume;
    functions->set_loop_count = set_loop_count;
    functions->shutdown_plugin = shutdown_plugin;
    mt32_delay = 0;
    state_mt32_display = 0;

    // 3
    const char* midi_device = nullptr;
    const uint8_t* sysex_list = nullptr;
    const uint8_t* reset_list = nullptr;
    if (parameters) {
        midi_device = parameters->midi_device;
        // Type 2 ignores the caller's two lists; its set-up comes from mt32_initialize_gm instead.
        if (midi_type != 2) {
            sysex_list = parameters->initial_sysex_events;
            reset_list = parameters->reset_controller_events;
        }
        if (midi_type != 0) {
            mt32_delay = parameters->mt32_delay;
            if (parameters->mt32_display_text) {
                mt32_prepare_display(parameters->mt32_display_text);
                state_mt32_display = 1;
            }
        }
    }

    // 4-7
    if (!create_mutexes()) return MIDI_PLUGIN2_START_FAILED;
    MidiBackend* backend = synth2_backend();
    // The callback can run from here on, so notification_mutex has to exist already.
    midi_client = backend->client_create("synth2-coremidi", notify_procedure);
    if (midi_client == 0) {
        release_rest();
        return MIDI_PLUGIN2_CLIENT_FAILED;
    }
    // May also store midi_unique_id, which is why the failure paths below clear it.
    midi_endpoint = choose_destination(midi_device);
    if (midi_endpoint == 0) {
        backend->client_dispose(midi_client);
        midi_client = 0;
        midi_unique_id = 0;
        release_rest();
        return MIDI_PLUGIN2_NO_DESTINATION;
    }
    midi_port = backend->output_port_create(midi_client, "synth2-coremidi");
    if (midi_port == 0) {
        backend->client_dispose(midi_client);
        midi_client = 0;
        midi_endpoint = 0;
        midi_unique_id = 0;
        release_rest();
        return MIDI_PLUGIN2_PORT_FAILED;
    }

    // 8-9
    host_timebase(&tb_info);
    midi_last_time = 0;
    midi_new_volume = 127;  // every start is at full volume
    midi_current_volume = 127;
    midi_paced_until = 0;
    if (midi_type == 2) {
        mt32_initialize_gm();
    } else if (midi_type != 0 && state_mt32_display == 1) {
        state_mt32_display = mt32_delay ? 4 : 5;
        send_initial_sysex_events(sysex_mt32_display);
    }

    // 10-11
    if (sysex_list && sysex_list[0] == 0xF0) {
        const size_t size = send_initial_sysex_events(sysex_list);
        // The list is sent first, and the size that call returns is the length to keep.
        if (size >= 2) initial_sysex_events = copy_bytes(sysex_list, size);
    }
    if (reset_list && reset_list[0] == 0xB0) {
        const size_t end = reset_list_end(reset_list + 1);
        // The copy leaves out the leading B0 and includes the byte at `end`: with end 6 it holds
        // the 7 bytes reset_list[1] to reset_list[7].
        if (end != 0 && end != SIZE_MAX) reset_controller_events = copy_bytes(reset_list + 1, end + 1);
    }

    // 12-13
    reset_playing();
    // Cleared before the thread exists, so that it cannot start with an old request to quit.
    midi_quit = 0;
    if (synth2_faults.fail_thread || pthread_create(&midi_thread, nullptr, midi_thread_proc, nullptr) != 0) {
        // The set-up has already been sent, so it is undone while the port is still open.
        if (midi_type == 2) mt32_send_restore();
        close_client();
        release_rest();
        return MIDI_PLUGIN2_START_FAILED;
    }
    return 0;
}
