// Animation playback; see animation.h.
#include "src/animation.h"

#include <algorithm>
#include <cstring>

#include "platform/gamemem.h"
#include "platform/timer.h"
#include "src/data_loaders.h"
#include "src/game.h"
#include "src/game_errors.h"
#include "src/map/2d_view.h"
#include "src/map/map.h"
#include "src/overlay.h"
#include "src/map/map3d.h"
#include "src/map/map3d_move.h"
#include "src/ui/colours.h"
#include "src/ui/ui_services.h"
#include "src/ui/userface.h"
#include "zk/blev.h"
#include "zk/dsa.h"
#include "zk/mem.h"
#include "zk/opm.h"

AnimationState Animation{};

namespace {

const char kSource[] = "src\\script";

// The stream buffer's type: no mover, no name, the block gone once freed.
FileType stream_buffer_type = {0, 0xFF, 0, MEM_FILETYPE_KILL_AT_FREE, 0};

constexpr uint16_t kModule2DMap = 1;

// The open library file of a streamed animation.
bool streamed() { return Animation.player.flags & FLC_FLAG_STREAM; }

uint16_t fail(uint16_t line) {
    Push_game_error(GAME_ERR_FILE_ACCESS, line, kSource);
    Request_game_exit();
    return ANIMATION_FAILED;
}

bool map_2d_on_top() { return Get_module_kind(0) == kModule2DMap; }

// The clip rectangle of the three cases, all values signed.
void set_clip(int16_t x, int16_t y, uint16_t mode) {
    const int32_t w = Animation.player.width, h = Animation.player.height;
    int32_t left, top, width, height;
    if (mode == ANIMATION_MODE_SCREEN) {
        left = std::max<int32_t>(x, 0);
        top = std::max<int32_t>(y, 0);
        width = std::min<int32_t>(w, int32_t(Screen_width) - x);
        height = std::min<int32_t>(h, int32_t(Screen_height) - y);
    } else if (MapInfo.is_3d) {
        const View3DWindow& v = View_3D_window;
        const int32_t mx = x + v.x, my = y + v.y;
        left = std::max<int32_t>(mx, v.x);
        top = std::max<int32_t>(my, v.y);
        width = std::min<int32_t>(w, int32_t(v.x) + v.width - mx);
        height = std::min<int32_t>(h, int32_t(v.y) + v.height - my);
    } else {
        left = std::max<int32_t>(x, 0);
        top = std::max<int32_t>(y, 0);
        width = std::min<int32_t>(w, int32_t(VIEW_WIDTH) - x);
        height = std::min<int32_t>(h, int32_t(VIEW_HEIGHT) - y);
    }
    Animation.clip_x = int16_t(left);
    Animation.clip_y = int16_t(top);
    Animation.clip_width = int16_t(width);
    Animation.clip_height = int16_t(height);
}

// Waits until `delay` ticks have passed since the frame's start. The tick
// counter advances only while ticks are handled, so the wait goes through the
// platform's tick wait; it also ends once as many ticks were handled since
// the start, should the game's timer callback not be counting.
void wait_for_frame_end(uint32_t start, uint32_t handled_start, uint32_t delay) {
    while (uint32_t(timer_value - start) < delay && uint32_t(Game_VSyncTick.load() - handled_start) < delay &&
           !Quit_flag)
        Game_WaitTimerTicks(1);
}

}  // namespace

uint32_t Animation_frame_delay(uint32_t speed) {
    const uint32_t product = speed * 6u;
    return product < 100 ? 1 : product / 100;
}

uint16_t Start_animation(uint16_t animation, int16_t x, int16_t y, uint16_t mode) {
    if (Animation.running) Stop_animation();
    Animation.number = animation;
    std::memset(&Animation.player, 0, sizeof Animation.player);

    const int32_t length = Get_subfile_length(ANIMATION_FILE_TYPE, animation);
    if (length == -1) return fail(3020);
    uint32_t handle;
    if (length > ANIMATION_STREAM_LIMIT) {
        uint16_t file = 0;
        uint32_t offset = 0;
        if (!Open_subfile(ANIMATION_FILE_TYPE, animation, &file, &offset)) return fail(3039);
        const uint32_t size = uint32_t(Screen_width) * Screen_height * 5 / 4;
        handle = MEM_Allocate(size, 0, Game_ToGame(&stream_buffer_type));
        // A buffer that cannot be had fails the start like the open: the
        // player would otherwise read frames into nothing.
        if (!handle) {
            Close_subfile(int16_t(file));
            return fail(3039);
        }
        Animation.player.flags = FLC_FLAG_STREAM;
        Animation.player.buffer_size = size;
        Animation.player.file_handle = int16_t(file);
        Animation.player.start_offset = offset;
    } else {
        handle = Load_subfile(ANIMATION_FILE_TYPE, animation);
        if (!handle) return fail(3068);
    }
    Animation.data_handle = handle;
    Animation.running = 1;
    Animation.mode = uint16_t(mode & ~ANIMATION_KEEP_PALETTE);

    FlicPlayer& p = Animation.player;
    p.target = DSA_Screen.map;
    p.x = x;
    p.y = y;
    p.buffer = MEM_ClaimPointer(handle);
    p.fill_colour = ANIMATION_FILL_COLOUR;
    p.key_colour = ANIMATION_KEY_COLOUR;
    if (!(mode & ANIMATION_KEEP_PALETTE)) {
        p.palette = Game_ToGame(&Current_palette);
        p.first_colour = 0;
        p.colour_count = ANIMATION_PALETTE_COLOURS;
    }
    // A sub-file that is no FLIC is the player's error: nothing is shown,
    // but the frames are still timed and the clean-up is the same.
    FLC_Open(Game_ToGame(&p));
    Animation.frame_delay = Animation_frame_delay(Game_ReadU32(p.header + FLC_HDR_SPEED));
    set_clip(x, y, Animation.mode);

    const bool map_on_top = map_2d_on_top();
    if (map_on_top) {
        if (Animation.mode == ANIMATION_MODE_SCROLL) {
            view_redraw_all = 0;
            Set_2D_scroll_position();
        }
        view_direct_opm = DSA_Screen.map;
        Refresh_2D_map_display();
        view_direct_opm = 0;
    }
    GFX_HideOverlays();
    // The map's display pixel maps still hold copies due from its last
    // frame; shown now (the same picture), they cannot cover the first
    // frame of the animation at its refresh.
    if (map_on_top) Refresh_display();
    return p.frame_count;
}

void Play_animation_frames(uint16_t frames) {
    if (!Animation.running) return;
    GFX_HideOverlays();
    OPM* screen = OPM_Record(DSA_Screen.map);
    int16_t saved[4] = {0, 0, 0, 0};
    if (screen) {
        saved[0] = screen->clip_x, saved[1] = screen->clip_y;
        saved[2] = screen->clip_width, saved[3] = screen->clip_height;
        // The animation's rectangle, kept inside the screen's own: a frame
        // wider than the screen would otherwise wrap into the next rows.
        const int32_t left = std::max<int32_t>(Animation.clip_x, saved[0]);
        const int32_t top = std::max<int32_t>(Animation.clip_y, saved[1]);
        const int32_t right = std::min<int32_t>(Animation.clip_x + Animation.clip_width, saved[0] + saved[2]);
        const int32_t bottom = std::min<int32_t>(Animation.clip_y + Animation.clip_height, saved[1] + saved[3]);
        screen->clip_x = int16_t(left);
        screen->clip_y = int16_t(top);
        screen->clip_width = int16_t(std::max<int32_t>(right - left, 0));
        screen->clip_height = int16_t(std::max<int32_t>(bottom - top, 0));
    }
    for (uint16_t i = 0; i < frames && !Quit_flag; i++) {
        const uint32_t start = timer_value;
        const uint32_t handled = Game_VSyncTick.load();
        FLC_PlayFrame();
        if (Animation.mode == ANIMATION_MODE_REDRAW_SQUARES && map_2d_on_top()) Redraw_2D_view_squares();
        if (Animation.player.palette_changed) {
            Palette_number = 0;
            Set_colour_flags();
            Update_palette();
        }
        Refresh_display();
        wait_for_frame_end(start, handled, Animation.frame_delay);
        if (Animation.number == ANIMATION_GAME_OVER && Check_for_key_or_click()) break;
    }
    if (screen) {
        screen->clip_x = saved[0], screen->clip_y = saved[1];
        screen->clip_width = saved[2], screen->clip_height = saved[3];
    }
    GFX_ShowOverlays();
}

void Stop_animation() {
    if (!Animation.running) return;
    FLC_Stop();
    GFX_ShowOverlays();
    if (streamed()) Close_subfile(Animation.player.file_handle);
    MEM_ReleasePointer(Animation.data_handle);
    MEM_FreeMemory(Animation.data_handle);
    Animation.data_handle = 0;
    Animation.running = 0;
}

void Play_animation(uint16_t animation, int16_t x, int16_t y, uint16_t repeats, uint16_t mode) {
    if (repeats == 0) return;
    const uint16_t frames = Start_animation(animation, x, y, mode);
    if (frames == ANIMATION_FAILED) return;
    Play_animation_frames(uint16_t(frames * repeats));
    Stop_animation();
}
