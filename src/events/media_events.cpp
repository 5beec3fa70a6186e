// Sound, Wipe, Play animation and Do script events; see media_events.h.
#include "src/events/media_events.h"

#include "platform/gamemem.h"
#include "src/animation.h"
#include "src/event_chains.h"
#include "src/game_state.h"
#include "src/map/2d_map.h"
#include "src/map/map.h"
#include "src/map/map_display.h"
#include "src/sound.h"
#include "src/script.h"
#include "src/transitions.h"

namespace {

// Music available and switched on.
bool music_is_up() {
    constexpr uint8_t kMusicUp = SOUND_INITIALISED | SOUND_MUSIC_DRIVER;
    // The masked value is compared with the whole mask, since a plain non-zero test would already
    // pass with one of the two bits set.
    return (SoundState.flags & kMusicUp) == kMusicUp;
}

}  // namespace

void Sound_event() {
    const EventContext* ctx = Top_event_context();
    if (!ctx) return;
    const EventBlock& b = ctx->block;
    switch (b.byte1) {
        case SOUND_EVENT_SONG:
            Play_song(b.byte2);
            // The song of kind 3 plays without being stored here, so it leaves the map's own song
            // number as it was.
            MapInfo.song = b.byte2;
            break;
        case SOUND_EVENT_EFFECT:
            Play_sound_effect(b.byte2, b.byte3, b.byte4, b.byte5, b.word6);
            break;
        case SOUND_EVENT_SONG_ONCE:
            if (!music_is_up()) break;
            // A once song that is still playing is stopped before the next one starts.
            if (SoundState.once_track.state == TRACK_PLAYING) Stop_song(Game_ToGame(&SoundState.once_track));
            Play_song_once(b.byte2);
            break;
        case SOUND_EVENT_SQUARE: {
            // The sound is placed by the square in ctx->map, which is used only when a map square
            // started the chain.
            if (ctx->source != EVENT_SOURCE_MAP) break;
            // In 32 bits: a 3D square size times a square number passes 65535.
            const int32_t u = MapInfo.sound_square_size;
            // The position is the middle of the square: with a square size of 512, square 3 gives
            // 512 x 3 + 256 = 1792. Start and stop must work it out alike, because a sound is
            // stopped by its position alone.
            const int32_t x = u * ctx->map.x + u / 2;
            const int32_t y = u * ctx->map.y + u / 2;
            if (b.byte2) Start_ambient_sound(b.byte2, b.byte3, b.byte4, b.byte5, b.word6, x, y);
            else Stop_ambient_sound_at(x, y);
            break;
        }
        default:
            break;
    }
}

void Wipe_event() {
    const EventContext* ctx = Top_event_context();
    if (!ctx) return;
    Show_screen_transition(ctx->block.byte1);
}

void Play_animation_event() {
    const EventContext* ctx = Top_event_context();
    if (!ctx) return;
    const EventBlock b = ctx->block;
    int16_t x = int16_t(b.word6), y = int16_t(b.word8);
    if ((b.byte3 & PLAY_ANIMATION_AT_SQUARE) && !MapInfo.is_3d) {
        const bool own = ctx->source == EVENT_SOURCE_MAP;
        int16_t px = 0, py = 0;
        // A map chain places the animation at its own square, an event-set chain at the party's.
        Convert_square_to_view_pixels(own ? ctx->map.x : GameState.x, own ? ctx->map.y : GameState.y, &px, &py);
        // Words 6 and 8 count as signed here: 0xFFF8 is -8, so with a square at pixel 64 the
        // animation lands at 56.
        x = int16_t(x + px);
        y = int16_t(y + py);
    }
    Play_animation(b.byte1, x, y, b.byte2, b.byte4);
}

void Do_script_event() {
    if (!Top_event_context()) return;
    const uint16_t map = GameState.map;
    Run_script(Top_event_context()->block.word6);
    // The script may have pushed contexts of its own: the chain's is the top
    // one again once it has returned.
    EventContext* ctx = Top_event_context();
    // The chain's source is not looked at, so an event-set chain stops here too, unlike in the Map
    // exit event.
    if (ctx && GameState.map != map) ctx->flags |= EVENT_FLAG_STOP;
}
