// Video playback: see smk_player.h.
#include "platform/smk_player.h"

#include <SDL_mixer.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/audio.h"
#include "platform/clib_file.h"
#include "platform/config.h"
#include "platform/display.h"
#include "platform/gamemem.h"
#include "platform/input.h"
#include "platform/main.h"
#include "platform/midi_host.h"
#include "platform/scaler_host.h"
#include "platform/smk_decoder.h"
#include "platform/timer.h"

std::atomic<uint32_t> SMK_FramesPresented{0};
int SMK_MenuShown = 0;

namespace {

constexpr int FRAME_W = 320, FRAME_H = 200;

// Player state: one video at a time.
struct Player {
    // Set by play() for the length of one video; the main-thread functions reach the same state
    // through P.
    _SmackStruct_* video = nullptr;
    _SmackFrame_* frame = nullptr;
    // Index of the audio track in use; -1 plays the video silently.
    int track = -1;
    SmkSoundRing sound;
    uint32_t* frame_buffer = nullptr;  // FRAME_W x FRAME_H, or doubled
    // Kept between frames, because a frame without a new palette is drawn with the previous one.
    uint32_t palette[256] = {};
    int factor = 1;                    // texture factor
    int doubled = 0;
    void (*convert)(const uint8_t*, int, int, const uint32_t*, uint32_t*) = nullptr;
    void (*convert_doubled_y)(const uint8_t*, int, int, const uint32_t*, uint32_t*) = nullptr;
    SDL_Texture* textures[3] = {};
    SDL_Texture* targets[3] = {};
    int target_w = 0, target_h = 0;
    uint32_t* scaled = nullptr;        // with CPU scaling: factor^2 x 64000 pixels
    int next_texture = 0;
    // Starts at 0 and is posted by SMK_CreateTextures and SMK_DestroyTextures, the two requests
    // play() waits for.
    SDL_sem* sem = nullptr;
    int textures_ok = 0;
};
Player P;

// Runs fn on the main thread and waits for its semaphore post.
void call_main_and_wait(void (*fn)()) {
    // A request that could not be queued would never post the semaphore, so the wait is skipped in
    // that case.
    if (Game_PushUserEvent(GAME_EVENT_CALL, reinterpret_cast<void*>(fn))) SDL_SemWait(P.sem);
}

// Opens the first candidate path that exists; 0 when none does.
uint32_t find_file(const char* name) {
    static char path[260];  // static data lies in the game memory
    static const char mode[] = "rb";
    // All four formats take two strings. The last two put Velmor_CDPath directly before what
    // follows, so it must bring its own trailing separator: "GAME\" gives C:\GAME\INTRO.SMK, then
    // C:\GAME\VIDEO\INTRO.SMK.
    const char* const formats[4] = {"C:\\%s%s", "C:\\VIDEO\\%s%s", "C:\\%s%s", "C:\\%sVIDEO\\%s"};
    for (int i = 0; i < 4; i++) {
        const char* a = i < 2 ? "" : Velmor_CDPath;
        const int n = i < 2 ? std::snprintf(path, sizeof path, formats[i], name, "")
                            : std::snprintf(path, sizeof path, formats[i], a, name);
        // 259 characters plus the terminator fill the buffer; a longer path was cut short by
        // snprintf and would name another file, so it is passed over.
        if (n < 0 || n > 259) continue;
        const uint32_t f = Game_fopen(Game_ToGame(path), Game_ToGame(const_cast<char*>(mode)));
        if (f) return f;
    }
    return 0;
}

// Turns the decoded picture into pixels, scales them if the CPU does the scaling, and queues the
// present without waiting for it. It looks up the type of current_frame, so it has to run before
// SmackNextFrame moves on.
void show_frame() {
    _SmackFrame_* fr = P.frame;
    if (P.video->frame_types[P.video->current_frame] & 1) {
        for (int i = 0; i < 256; i++) {
            const uint8_t* c = fr->palette + 4 * i;
            // Entries are four bytes apart and the fourth is ignored: 255, 128, 0 becomes
            // 0x00FF8000.
            P.palette[i] = (c[0] << 16) | (c[1] << 8) | c[2];
        }
    }
    // A video with the doubled flag holds half the rows it shows, so its converter draws each row
    // twice as high.
    auto conv = (P.video->header.flags & SMK_FLAG_DOUBLED) ? P.convert_doubled_y : P.convert;
    conv(fr->picture, static_cast<int>(P.video->width), static_cast<int>(P.video->height), P.palette,
         P.frame_buffer);
    if (Scaler_ScaleTextureData && P.scaled)
        ScalerPlugin_scale(P.factor, P.frame_buffer, P.scaled, FRAME_W, FRAME_H, 1);
    if (!Thread_Exit) Game_PushUserEvent(GAME_EVENT_CALL, reinterpret_cast<void*>(&SMK_PresentFrame));
}

// The event at the read index of the (non-empty) key ring: a key release of
// Tab, Escape or F15 ends the video and stays queued; any other event is
// dropped. True when the video must end.
bool key_ends_video() {
    const uint32_t read = Game_KQueueRead.load();
    const SDL_Event& ev = Game_EventKQueue[read];
    if (ev.type == SDL_KEYUP &&
        (ev.key.keysym.sym == 9 || ev.key.keysym.sym == 27 || ev.key.keysym.sym == 0x4000006A))
        return true;
    // The ring has 256 entries, so index 255 is followed by 0.
    Game_KQueueRead.store((read + 1) & 255);
    return false;
}

void remove_hook() {
    // Passing null gives the music channel back to SDL_mixer's own player. This must come before
    // SMK_RingClose, since the hook reads the ring from the audio thread.
    Mix_HookMusic(nullptr, nullptr);
    if (Game_Music && Game_MidiSubsystem != 0) {
        if (Game_MidiSubsystem > 10) MidiPlugin2_Restore();
        else MidiPlugin_Restore();
    }
}

// The decoded frame's sound into the ring.
void put_sound() {
    SMK_RingPut(&P.sound, P.frame->sound, P.frame->sound_length);
}

// Plays one video from opening to cleanup. Each nested level goes on only if the step before it
// worked, and the code after each block releases what was acquired there, so a failure at any
// depth falls through to the right cleanup.
void play(const char* name) {
    const uint32_t file = find_file(name);
    if (!file) return;
    FILE* host = static_cast<FILE*>(Game_FileStream(file));
    P.video = SmackOpen(host);
    _SmackStruct_* v = P.video;
    // Heights up to 240 shown rows are accepted although the page has 200; a doubled video reaches
    // 240 with 120 stored rows. The converters centre the picture and clip the excess, here 20
    // rows at the top and 20 at the bottom.
    const bool fits = v && v->width >= 1 && v->width <= 320 && v->height >= 1 &&
                      v->height <= ((v->header.flags & SMK_FLAG_DOUBLED) ? 120u : 240u) && v->header.frames;
    if (fits) {
        // Sound: the first present track, when sound or music is on.
        P.track = -1;
        if (Game_Sound || Game_Music) {
            for (int k = 0; k < 7; k++) {
                if (v->header.audio_size[k] && (v->header.audio_rate[k] & SMK_AUDIO_PRESENT)) {
                    // The search ends at the first present track even when its ring cannot be
                    // opened; the video then plays without sound.
                    if (SMK_RingOpen(&P.sound, v->header.audio_rate[k], v->header.audio_size[k])) P.track = k;
                    break;
                }
            }
        }
        P.frame = SmackAllocateFrame(v, nullptr, 0, 0, P.track >= 0, 0, 0, 0);
        if (P.frame) {
            const int frame_time = SMK_FrameTime(v->header.frame_rate);
            Game_TimerClock.delay(static_cast<uint32_t>(frame_time));
            // With advanced scaling the factor may be 0, which SMK_CreateTextures replaces with
            // one that suits the picture size. Otherwise the page is doubled only where 640 x 400
            // fits: a 640 x 480 display gets factor 2, a 320 x 240 one factor 1.
            if (Game_AdvancedScaling) {
                P.factor = Game_ScaleFactor;
                P.doubled = 0;
            } else {
                P.doubled = Display_Width >= 640 && Display_Height >= 400;
                P.factor = P.doubled ? 2 : 1;
            }
            P.convert = P.doubled ? SMK_ConvertFrame2x : SMK_ConvertFrame1x;
            P.convert_doubled_y = P.doubled ? SMK_ConvertFrame2xDoubledY : SMK_ConvertFrame1xDoubledY;
            P.sem = SDL_CreateSemaphore(0);
            const size_t pixels = static_cast<size_t>(FRAME_W) * FRAME_H * (P.doubled ? 4 : 1);
            // The zeroed buffer supplies the black border of a video smaller than the page, as the
            // converters write nothing outside the picture.
            P.frame_buffer = static_cast<uint32_t*>(std::calloc(pixels, 4));
            if (P.sem && P.frame_buffer && !Thread_Exit) {
                // The renderer belongs to the main thread, so the textures are made there; the
                // wait is needed because textures_ok is read next.
                call_main_and_wait(&SMK_CreateTextures);
                if (P.textures_ok) {
                    // The first frame is decoded, shown and its sound stored before the hook is
                    // installed, so the audio thread finds sound in the ring from its first call.
                    SmackDecodeFrame(v, P.frame, P.frame, P.track);
                    const bool first_ok = SmackError() == 0;
                    if (first_ok) {
                        show_frame();
                        if (P.track >= 0) {
                            P.sound.write = 0;
                            put_sound();
                        }
                        SmackNextFrame(v);
                        if (P.track >= 0) Mix_HookMusic(SMK_MixAudio, &P.sound);
                    }
                    if (first_ok && !Thread_Exit) {
                        // Milliseconds left until the next frame is due. It starts at 0, so the
                        // second frame is decoded at once. Lateness carries over: with 100 ms
                        // frames, a pass that comes 103 ms later brings the budget to -3, and
                        // adding 100 leaves 97 for the following frame.
                        int budget = 0;
                        uint32_t ref = Game_TimerClock.ticks();
                        for (;;) {
                            // Waiting key events go first, one per pass and without sleeping;
                            // frames continue once the ring is empty.
                            if (Game_KQueueRead.load() != Game_KQueueWrite.load()) {
                                if (key_ends_video()) break;
                            } else {
                                const uint32_t now = Game_TimerClock.ticks();
                                budget -= static_cast<int>(now - ref);
                                ref = now;
                                if (budget < 1) {
                                    // SmackNextFrame has come round to frame 0, so the video is
                                    // over. The test is made only when another frame is due, which
                                    // leaves the last frame on screen for its full time.
                                    if (v->current_frame == 0) break;
                                    SmackDecodeFrame(v, P.frame, P.frame, P.track);
                                    if (SmackError() != 0) break;
                                    if (P.track >= 0) put_sound();
                                    budget += frame_time;
                                    show_frame();
                                    SmackNextFrame(v);
                                } else {
                                    // Short sleeps keep the keys and Thread_Exit polled between
                                    // frames.
                                    Game_TimerClock.delay(1);
                                }
                            }
                            if (Thread_Exit) break;
                        }
                    }
                    if (P.track >= 0) remove_hook();
                    // The textures must be gone before the pixels and the semaphore are released
                    // below; a present that runs later finds no texture and returns. When
                    // quitting, the game thread does not wait for the main thread.
                    if (!Thread_Exit) call_main_and_wait(&SMK_DestroyTextures);
                }
            }
            std::free(P.frame_buffer);
            P.frame_buffer = nullptr;
            if (P.sem) SDL_DestroySemaphore(P.sem);
            P.sem = nullptr;
        }
        SMK_RingClose(&P.sound);
        SmackDeallocateFrame(P.frame);
        P.frame = nullptr;
    }
    // The decoder is closed before the file whose stream it was opened on.
    SmackClose(P.video);
    P.video = nullptr;
    Game_fclose(file);
}

}  // namespace

int SMK_FrameTime(int32_t rate_field) {
    if (rate_field > 0) return rate_field;
    // Negative values count hundredths of a millisecond: -6667 gives 66 ms. Widening to 64 bits
    // first keeps the negation of the smallest int32_t from overflowing.
    if (rate_field < 0) return static_cast<int>(-static_cast<int64_t>(rate_field) / 100);
    return 100;
}

void SMK_ConvertFrame(const uint8_t* src, int w, int h, const uint32_t* palette, uint32_t* dst, int dst_w,
                      int dst_h, int sx, int sy, int x0, int y0) {
    for (int y = 0; y < h; y++) {
        const uint8_t* row = src + static_cast<size_t>(y) * w;
        for (int r = 0; r < sy; r++) {
            const int ty = y0 + y * sy + r;
            // A picture of 240 rows with y0 = -20 loses source rows 0 to 19 and 220 to 239 here.
            if (ty < 0 || ty >= dst_h) continue;
            uint32_t* out = dst + static_cast<size_t>(ty) * dst_w;
            for (int x = 0; x < w; x++) {
                const uint32_t c = palette[row[x]];
                for (int k = 0; k < sx; k++) {
                    const int tx = x0 + x * sx + k;
                    if (tx >= 0 && tx < dst_w) out[tx] = c;
                }
            }
        }
    }
}

void SMK_ConvertFrame1x(const uint8_t* src, int w, int h, const uint32_t* palette, uint32_t* dst) {
    SMK_ConvertFrame(src, w, h, palette, dst, FRAME_W, FRAME_H, 1, 1, (FRAME_W - w) / 2, (FRAME_H - h) / 2);
}
void SMK_ConvertFrame1xDoubledY(const uint8_t* src, int w, int h, const uint32_t* palette, uint32_t* dst) {
    // 100 - h is half of 200 - 2h, the space left by the doubled rows: 100 rows start at 0, 120
    // rows at -20.
    SMK_ConvertFrame(src, w, h, palette, dst, FRAME_W, FRAME_H, 1, 2, (FRAME_W - w) / 2, 100 - h);
}
void SMK_ConvertFrame2x(const uint8_t* src, int w, int h, const uint32_t* palette, uint32_t* dst) {
    // The margins are (640 - 2w) / 2 and (400 - 2h) / 2, shortened: a 320 x 140 picture starts at
    // (0, 60).
    SMK_ConvertFrame(src, w, h, palette, dst, 2 * FRAME_W, 2 * FRAME_H, 2, 2, FRAME_W - w, FRAME_H - h);
}
void SMK_ConvertFrame2xDoubledY(const uint8_t* src, int w, int h, const uint32_t* palette, uint32_t* dst) {
    // Rows are four pixels high, twice for the doubled flag and twice for the larger page, so the
    // top margin is (400 - 4h) / 2.
    SMK_ConvertFrame(src, w, h, palette, dst, 2 * FRAME_W, 2 * FRAME_H, 2, 4, FRAME_W - w, FRAME_H - 2 * h);
}

bool SMK_RingOpen(SmkSoundRing* r, uint32_t rate_word, uint32_t track_size) {
    // Frees the buffers of an earlier open, so the ring can be opened again without leaking them.
    SMK_RingClose(r);
    const SDL_AudioFormat format = (rate_word & SMK_AUDIO_16BIT) ? AUDIO_S16LSB : AUDIO_U8;
    const Uint8 channels = (rate_word & SMK_AUDIO_STEREO) ? 2 : 1;
    const int rate = static_cast<int>(rate_word & SMK_AUDIO_RATE_MASK);
    if (SDL_BuildAudioCVT(&r->cvt, format, channels, rate, static_cast<SDL_AudioFormat>(Game_AudioFormat),
                          static_cast<Uint8>(Game_AudioChannels), Game_AudioRate) < 0)
        return false;
    // The conversion can run inside the ring only if it neither changes the length nor needs extra
    // room while working.
    r->in_place = r->cvt.len_ratio == 1.0 && r->cvt.len_mult == 1;
    // Three frames of converted sound. From 8-bit mono at 22050 Hz to 16-bit stereo at 44100 Hz
    // the ratio is 8, so a track size of 1000 gives 24000 bytes.
    const double ring = static_cast<double>(track_size) * 3 * r->cvt.len_ratio;
    // The limit also keeps the cast to 32 bits below in range.
    if (ring > 256.0 * 1024 * 1024) return false;
    r->size = (static_cast<uint32_t>(ring) + 3) & ~3u;
    // A frame may carry up to the sound buffer's rounding more than the track's size.
    r->max_frame = (track_size + 3) & ~3u;
    r->ring = r->size ? static_cast<uint8_t*>(std::calloc(1, r->size)) : nullptr;
    if (!r->in_place) {
        // SDL converts within the source buffer and needs len_mult times the input length.
        // track_size + 4 is at least max_frame: 1001 gives 1005 against 1004.
        r->staging_size = static_cast<uint32_t>(r->cvt.len_mult) * (track_size + 4);
        r->staging = static_cast<uint8_t*>(std::malloc(r->staging_size));
    }
    // A track so small that the ring size comes out as 0 also ends here, since ring is then null.
    if (!r->ring || (!r->in_place && !r->staging)) {
        SMK_RingClose(r);
        return false;
    }
    r->write = 0;
    r->read = 0;
    return true;
}

// May be called on a ring that is already closed, as the pointers are null then. The audio hook
// must have been removed first.
void SMK_RingClose(SmkSoundRing* r) {
    std::free(r->ring);
    std::free(r->staging);
    r->ring = r->staging = nullptr;
    r->size = r->staging_size = r->write = r->max_frame = 0;
    r->read = 0;
}

namespace {
// Copies n bytes into the ring at the write position in up to two stretches;
// converts each stretch where it lies when asked.
void ring_copy(SmkSoundRing* r, const uint8_t* data, uint32_t n, bool convert) {
    // n must not exceed the ring size, which both branches of SMK_RingPut ensure. With size 24000,
    // write 20000 and n 8000, 4000 bytes go to 20000, 4000 to the start, and write ends at 4000.
    const uint32_t first = n < r->size - r->write ? n : r->size - r->write;
    const uint32_t stretch[2] = {first, n - first};
    const uint32_t at[2] = {r->write, 0};
    for (int i = 0; i < 2; i++) {
        if (!stretch[i]) continue;
        std::memcpy(r->ring + at[i], data + (i ? first : 0), stretch[i]);
        if (convert) {
            r->cvt.buf = r->ring + at[i];
            r->cvt.len = static_cast<int>(stretch[i]);
            SDL_ConvertAudio(&r->cvt);
        }
    }
    r->write = (r->write + n) % r->size;
}
}  // namespace

void SMK_RingPut(SmkSoundRing* r, const uint8_t* data, uint32_t len) {
    if (!r->ring || !data || len == 0) return;
    // A frame's sound longer than its track declares is cut to that size, so
    // the staging buffer and the ring are never overrun.
    if (len > r->max_frame) len = r->max_frame;
    if (r->in_place) {
        if (len > r->size) len = r->size;
        ring_copy(r, data, len, true);
        return;
    }
    std::memcpy(r->staging, data, len);
    r->cvt.buf = r->staging;
    r->cvt.len = static_cast<int>(len);
    if (SDL_ConvertAudio(&r->cvt) != 0) return;
    // SDL_ConvertAudio leaves the converted length in len_cvt; it differs from len whenever rate,
    // width or channels change.
    uint32_t n = static_cast<uint32_t>(r->cvt.len_cvt);
    if (n > r->size) n = r->size;
    ring_copy(r, r->staging, n, false);
}

// Overwrites the stream rather than adding to it. The read position is not compared with the write
// position, so a reader that gets ahead plays what the ring still holds.
void SMK_RingMix(SmkSoundRing* r, uint8_t* stream, int len) {
    if (!r->ring || len <= 0) return;
    uint32_t read = r->read.load();
    uint32_t left = static_cast<uint32_t>(len);
    // A request may wrap, and one longer than the ring goes round it more than once.
    while (left) {
        const uint32_t n = left < r->size - read ? left : r->size - read;
        std::memcpy(stream, r->ring + read, n);
        stream += n;
        left -= n;
        read = (read + n) % r->size;
    }
    r->read.store(read);
}

void SMK_MixAudio(void* udata, Uint8* stream, int len) {
    SMK_RingMix(static_cast<SmkSoundRing*>(udata), stream, len);
}

namespace {
void free_textures() {
    std::free(P.scaled);
    P.scaled = nullptr;
    // Handles a partly created set, and the nulls tell a present still in the queue that there is
    // nothing to draw on.
    for (auto* set : {P.textures, P.targets})
        for (int i = 0; i < 3; i++) {
            if (set[i]) SDL_DestroyTexture(set[i]);
            set[i] = nullptr;
        }
}
}  // namespace

void SMK_CreateTextures() {
    // SDL applies this hint when a texture is created, so the order matters: the target textures
    // get the configured quality, and the streaming ones made after the second hint get "nearest".
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, Game_ScalingQuality ? "linear" : "nearest");
    SDL_RendererInfo info{};
    const bool limits = SDL_GetRendererInfo(Game_Renderer, &info) == 0 && info.max_texture_width > 0 &&
                        info.max_texture_height > 0;
    bool ok = true;
    if (Scaler_ScaleTexture) {
        int n = P.factor, m = P.factor;
        // Factor 0 selects whole multiples per axis, from 2 to 6: a 1920 x 1080 picture gives 6
        // and 5, a target of 1920 x 1000. The renderer's limit then lowers them, if the picture
        // itself is below that limit.
        if (P.factor == 0) {
            n = SDL_min(6, SDL_max(2, Picture_Width / FRAME_W));
            m = SDL_min(6, SDL_max(2, Picture_Height / FRAME_H));
            if (limits && Picture_Width < info.max_texture_width)
                while (n > 1 && n * FRAME_W > info.max_texture_width) n--;
            if (limits && Picture_Height < info.max_texture_height)
                while (m > 1 && m * FRAME_H > info.max_texture_height) m--;
            // No longer 0, so the automatic choice for CPU scaling below is not made as well.
            P.factor = 1;
        }
        P.target_w = n * FRAME_W;
        P.target_h = m * FRAME_H;
        for (auto& t : P.targets) {
            t = SDL_CreateTexture(Game_Renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, P.target_w,
                                  P.target_h);
            if (!t) ok = false;
        }
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    }
    if (!Scaler_ScaleTextureData) {
        // Without CPU scaling the frame buffer is uploaded as it is, so the texture must have its
        // size, 320 x 200 or 640 x 400.
        P.factor = P.doubled ? 2 : 1;
    } else if (P.factor == 0) {
        int k = 2;
        while ((Picture_Width >= (k + 1) * FRAME_W || Picture_Height >= (k + 1) * FRAME_H) && k < 16) k++;
        const int most = ScalerPlugin_get_maximum_scale_factor();
        if (most >= 2 && k > most) k = most;
        if (limits && Picture_Width < info.max_texture_width)
            while (k > 1 && k * FRAME_W > info.max_texture_width) k--;
        if (limits && Picture_Height < info.max_texture_height)
            while (k > 1 && k * FRAME_H > info.max_texture_height) k--;
        P.factor = k;
    }
    if (P.factor < 1) P.factor = 1;
    for (auto& t : P.textures) {
        t = SDL_CreateTexture(Game_Renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                              P.factor * FRAME_W, P.factor * FRAME_H);
        if (!t) ok = false;
    }
    if (Scaler_ScaleTextureData) {
        P.scaled = static_cast<uint32_t*>(
            std::calloc(static_cast<size_t>(P.factor) * P.factor * FRAME_W * FRAME_H, sizeof(uint32_t)));
        if (!P.scaled) ok = false;
    }
    P.next_texture = 0;
    // The result is stored before the post, so the waiting game thread reads the final value. The
    // post is made on failure too, or play() would wait forever; it then requests no destroy, as
    // everything has been freed here.
    P.textures_ok = ok;
    if (!ok) free_textures();
    SDL_SemPost(P.sem);
}

void SMK_DestroyTextures() {
    free_textures();
    SDL_SemPost(P.sem);
}

void SMK_PresentFrame() {
    // Once the process stops, the game thread frees the frame's pixels
    // without waiting for this thread: a present still queued then shows
    // nothing (the stop sets Thread_Exit on this thread, before any such
    // present runs).
    if (Thread_Exit) return;
    // A present queued by a video that has ended meanwhile finds no textures.
    SDL_Texture* tex = P.textures[P.next_texture];
    if (!tex || !P.frame_buffer) return;
    const bool scaled = Scaler_ScaleTextureData && P.scaled;
    const int f = scaled ? P.factor : (P.doubled ? 2 : 1);
    // The last argument is the row length in bytes, four per pixel: 2560 for a doubled page.
    SDL_UpdateTexture(tex, nullptr, scaled ? P.scaled : P.frame_buffer, f * FRAME_W * 4);
    SDL_RenderClear(Game_Renderer);
    // Two steps: the texture is enlarged into the target by a whole multiple, then the target is
    // fitted to the window with its own filter.
    if (Scaler_ScaleTexture && P.targets[P.next_texture]) {
        SDL_SetRenderTarget(Game_Renderer, P.targets[P.next_texture]);
        SDL_RenderCopy(Game_Renderer, tex, nullptr, nullptr);
        SDL_SetRenderTarget(Game_Renderer, nullptr);
        SDL_RenderCopy(Game_Renderer, P.targets[P.next_texture], nullptr, nullptr);
    } else {
        SDL_RenderCopy(Game_Renderer, tex, nullptr, nullptr);
    }
    SDL_RenderPresent(Game_Renderer);
    Display_RepaintNeeded = 1;  // the game's picture is no longer the one shown
    // Taking the three textures in turn keeps the next upload off the one just drawn.
    P.next_texture = (P.next_texture + 1) % 3;
    SMK_FramesPresented++;
}

void SMK_PlayFile(const char* name) {
    if (!Game_Window) return;
    // While this is 1, Game_CountTick counts no ticks and handles no controller input.
    SMK_Playing = 1;
    VK_Visible = 0;
    play(name);
    SMK_Playing = 0;
    // Stopping is left until play() has returned, so the video's files and buffers have been
    // released by then.
    if (Thread_Exit) Game_StopMain();
}

void SMK_ShowMenu() {
    if (SMK_MenuShown) return;
    // Set even when Game_PlayIntro is off, so switching it on later in the run does not make this
    // function play the intro.
    SMK_MenuShown = 1;
    if (Game_PlayIntro) SMK_PlayFile("INTRO.SMK");
}

// Plays whatever Game_PlayIntro says and leaves SMK_MenuShown alone.
void SMK_PlayIntro() { SMK_PlayFile("INTRO.SMK"); }
void SMK_PlayCredits() { SMK_PlayFile("CREDITS.SMK"); }
