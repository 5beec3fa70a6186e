// The monsters' display objects: their creation on the battlefield with a
// shadow (and the swaying of some kinds), the rise, the two ways of dying and
// the freeing of their graphics.
#include <algorithm>
#include <cstring>

#include "platform/clib_rand.h"
#include "platform/routines.h"
#include "src/combat/behaviours.h"
#include "src/combat/combat.h"
#include "src/combat/combat_view.h"
#include "src/combat/comobs.h"
#include "src/combat/comshow.h"
#include "src/data_loaders.h"
#include "src/game.h"
#include "src/game_errors.h"
#include "src/gfx_put.h"
#include "src/prtlogic.h"
#include "src/ui/ui_services.h"
#include "src/xftypes.h"
#include "zk/mem.h"

// Creates the monsters' display COMOBs, swaps or removes them, and plays rising and dying.
// Creation loads the pictures and the tactical icon into the participant, then stands a COMOB with
// a shadow on its square; the swaying kinds add oscillations to that. Later shows reach the COMOB
// through the participant's comob field, which is 0 when there is none, and take picture numbers
// from a copy of the monster's combat data. The participant keeps the graphics handles, so a COMOB
// can be deleted or replaced while its pictures stay loaded until Free_monster_graphics.
const uint16_t DissolveRise[DISSOLVE_RISE_COUNT] = {32, 28, 28, 0, 21, 33, 34, 39, 42, 47, 58, 61, 64, 67, 69};

namespace {

// Bits 2 and 6 of the character flags; either one is enough to make the body dissolve.
constexpr uint8_t DISSOLVING_FLAGS = 0x44;
constexpr uint16_t OSCILLATE_X = 0, OSCILLATE_Y = 1;
constexpr uint16_t ANIMATION_WALK = 0, ANIMATION_DEATH = 5, ANIMATION_RISE = 6;
constexpr uint16_t FALL_PULL = 16;
constexpr uint16_t DRAW_MODE_HOVERING = 8, DRAW_MODE_DISSOLVING = 7;
constexpr uint16_t HOTSPOT_MIDDLE = 50, HOTSPOT_FEET = 100;
constexpr uint32_t LINE_DEATH = 940, LINE_FALL = 958, LINE_RISE = 905;

// Caps a stored length at the room of a list, so 40 counts as 32, and answers 0 for an animation
// number out of range, which callers treat as an empty list.
int list_length(const MonsterCombatData& d, uint16_t animation) {
    return animation < MONSTER_ANIMATIONS ? std::min<int>(d.Animation_lengths[animation], MONSTER_ANIMATION_STEPS)
                                          : 0;
}

// The display COMOB when the monster has one; a bad address is reported.
COMOB* display_of(const CombatParticipant& p, uint32_t line) {
    if (!p.comob || !Check_COMOB(p.comob, line, Comshow_source_name)) return nullptr;
    return COMOB_at(p.comob);
}

// One oscillation of the display in X or Y: its three numbers are drawn
// whether or not a behaviour entry is free.
void add_oscillation(uint32_t comob, uint16_t property) {
    // Period 60 to 99, starting step 0 to period - 1, amplitude 400 to 599. The period has to be
    // drawn first because it limits the step, and the random starting step keeps monsters from
    // swaying in time with each other.
    const int32_t period = Game_rand("Monster_oscillation") % 40 + 60;
    const int32_t step = Game_rand("Monster_oscillation") % period;
    const int32_t amplitude = Game_rand("Monster_oscillation") % 200 + 400;
    if (comob) Attach_oscillation(comob, property, uint16_t(period), uint16_t(step), amplitude);
}

// Builds on the plain display: a draw_mode of 0 keeps the mode set there, and Y always oscillates
// while X is optional. Y takes its random numbers before X, so swapping the two calls would change
// both movements.
void swaying_display(uint32_t participant, uint16_t draw_mode, bool sways_in_x) {
    Create_monster_display(participant, 0);
    const uint32_t comob = Participant_at(participant)->comob;
    if (comob && draw_mode) COMOB_at(comob)->Draw_mode = draw_mode;
    add_oscillation(comob, OSCILLATE_Y);
    if (sways_in_x) add_oscillation(comob, OSCILLATE_X);
}

// The body rises as it dissolves, two display updates a frame, then goes.
void dissolve(CombatParticipant& p, COMOB& display) {
    const uint32_t graphics = Load_subfile(FT_COMBAT_GFX, DISSOLVE_GRAPHICS);
    uint32_t body = 0;
    if (graphics) {
        body = Add_COMOB();
        // With no COMOB free the function leaves before the removal below, so the monster's own
        // display stays. When the graphic cannot be loaded, the display is removed without a
        // dissolve.
        if (!body) {
            MEM_FreeMemory(graphics);
            return;
        }
        COMOB& d = *COMOB_at(body);
        // Position and size have to be taken over before Remove_monster_COMOB, after which display
        // refers to a deleted record.
        d.X = display.X, d.Y = display.Y, d.Z = display.Z;
        d.Size_X = uint16_t(2 * display.Size_X);
        d.Size_Y = uint16_t(2 * display.Size_Y);
        d.Draw_mode = DRAW_MODE_DISSOLVING;
        d.Hotspot_X = HOTSPOT_MIDDLE, d.Hotspot_Y = HOTSPOT_FEET;
        d.Graphics = graphics;
    }
    // No display update runs between the creation of the body and this removal, so the two are
    // never drawn together.
    Remove_monster_COMOB(Participant_address(p));
    if (!body) return;
    COMOB& d = *COMOB_at(body);
    const uint32_t frames = GFX_GetFrameCount(graphics);
    const int32_t y0 = d.Y;
    for (uint32_t i = 0; i < frames; i++) {
        // A graphic with more frames than the table rests at its last height.
        const int32_t rise = DissolveRise[std::min<uint32_t>(i, DISSOLVE_RISE_COUNT - 1)];
        // The rise counts from the starting height, not from the previous frame, and grows with
        // the body's size: at Size_Y 200 the first entry, 32, gives 32 x 200 x 100 / 86 = 7441
        // units.
        d.Y = Scene_add(y0, rise * int32_t(d.Size_Y) * 100 / 86);
        d.Frame = uint16_t(i);
        Update_display();
        Update_display();
    }
    // The COMOB was not marked as owner of the graphic, so the block is freed separately, once
    // nothing shows it.
    Delete_COMOB(body);
    MEM_FreeMemory(graphics);
}

}  // namespace

bool Read_monster_combat_data(uint32_t participant, MonsterCombatData* data) {
    // Cleared before any test, so that a caller ignoring the result still gets defined values:
    // empty animation lists and zero sizes.
    std::memset(data, 0, sizeof *data);
    const uint32_t handle = Participant_at(participant)->character_data;
    if (!handle || MEM_GetBlockSize(handle) < MONSTER_DATA_SIZE) return false;
    const uint8_t* bytes = Game_ToHostAs<uint8_t>(MEM_ClaimPointer(handle));
    // Reads bytes 940 to 1213 of the block, which the size test above has to cover. Working on a
    // copy lets the claim end here while callers go on using the data through long shows.
    std::memcpy(data, bytes + MONSTER_COMBAT_DATA_OFFSET, sizeof *data);
    MEM_ReleasePointer(handle);
    return true;
}

uint8_t Monster_list_entry(const MonsterCombatData& data, uint16_t animation, int index) {
    if (animation >= MONSTER_ANIMATIONS) return 0;
    // The index is held to the 32 entries of the array, not to the length in use: -1 reads entry 0
    // and 40 reads entry 31. Callers that want the last used picture go by list_length.
    return data.Frame_lists[animation][std::clamp(index, 0, MONSTER_ANIMATION_STEPS - 1)];
}

uint16_t Last_monster_picture(const MonsterCombatData& data, uint16_t animation, uint16_t otherwise) {
    const int length = list_length(data, animation);
    return length ? Monster_list_entry(data, animation, length - 1) : otherwise;
}

void Create_monster_display(uint32_t participant, uint32_t) {
    CombatParticipant& p = *Participant_at(participant);
    MonsterCombatData data;
    Read_monster_combat_data(participant, &data);
    p.monster_graphics = Load_subfile(FT_MONSTER_GFX, data.Graphics_number);
    if (!p.monster_graphics) {
        Push_game_error(GAME_ERR_FILE_ACCESS, COMSHOW_LINE_MONSTER_GRAPHICS, Comshow_source_name);
        Request_game_exit();
        return;
    }
    // Unlike missing pictures, a missing icon does not end the creation: the error is pushed and
    // the exit requested, but the display is still built.
    p.tactical_icon = Load_subfile(FT_TACTICAL_ICON, uint16_t(data.Graphics_number + TACTICAL_ICON_OFFSET));
    if (!p.tactical_icon) {
        Push_game_error(GAME_ERR_FILE_ACCESS, COMSHOW_LINE_TACTICAL_ICON, Comshow_source_name);
        Request_game_exit();
    }
    // A monster with a rise animation first appears in that animation's opening picture, ready for
    // Show_monster_rise; others start in the first walking picture.
    const uint16_t start = list_length(data, ANIMATION_RISE) ? Monster_list_entry(data, ANIMATION_RISE, 0)
                                                             : Monster_list_entry(data, ANIMATION_WALK, 0);
    p.first_frame = start;
    p.comob = Add_COMOB();
    // The pictures and the icon stay with the participant even when no COMOB is free, and
    // Free_monster_graphics releases them.
    if (!p.comob) return;
    COMOB& c = *COMOB_at(p.comob);
    int32_t x = 0, z = 0;
    Get_square_position(int16_t(p.column), int16_t(p.row), &x, &z);
    c.X = x, c.Z = z;
    c.Y = -100 * int32_t(data.Y_level);
    c.Size_X = data.Size_X_percent;
    c.Size_Y = data.Size_Y_percent;
    // first_frame counts pictures, Frame counts frames: picture 3 is frame 6, and its shadow is
    // frame 7.
    c.Frame = uint16_t(2 * start);
    // The hotspot is the middle of the bottom edge, so the picture stands on its point and scaling
    // does not shift its feet.
    c.Hotspot_X = HOTSPOT_MIDDLE, c.Hotspot_Y = HOTSPOT_FEET;
    c.Draw_mode = 0;
    c.Graphics = p.monster_graphics;
    // Comes last, when the position, size, frame and graphics of the display are already set.
    Add_shadow_COMOB(p.comob);
}

void Create_hovering_display(uint32_t participant, uint32_t) { swaying_display(participant, DRAW_MODE_HOVERING, true); }
void Create_bobbing_display(uint32_t participant, uint32_t) { swaying_display(participant, 0, false); }
void Create_swaying_display(uint32_t participant, uint32_t) { swaying_display(participant, 0, true); }

void Free_monster_graphics(uint32_t participant, uint32_t) {
    // The icon first; the handles are zeroed so that nothing frees them twice.
    CombatParticipant& p = *Participant_at(participant);
    if (p.tactical_icon) MEM_FreeMemory(p.tactical_icon);
    if (p.monster_graphics) MEM_FreeMemory(p.monster_graphics);
    p.tactical_icon = p.monster_graphics = 0;
}

void Remove_monster_COMOB(uint32_t participant) {
    if (!participant) return;
    CombatParticipant& p = *Participant_at(participant);
    const uint32_t comob = p.comob;
    // Cleared before the deletion, so the participant does not refer to a COMOB that is being
    // deleted.
    p.comob = 0;
    Delete_COMOB(comob);
}

void Show_monster_rise(uint32_t participant, uint32_t) {
    CombatParticipant& p = *Participant_at(participant);
    MonsterCombatData data;
    Read_monster_combat_data(participant, &data);
    if (!list_length(data, ANIMATION_RISE)) return;
    COMOB* c = display_of(p, LINE_RISE);
    if (c) {
        Start_participant_animation(participant, ANIMATION_RISE);
        Wait_for_participant_animation(participant);
    }
    // Done even without a display, because the dying shows fall back on first_frame when there is
    // no death list; it must no longer name the opening picture of the rise.
    p.first_frame = Monster_list_entry(data, ANIMATION_WALK, 0);
    // Looked up again because the wait above ran display frames, in which the COMOB may have
    // changed.
    if ((c = display_of(p, LINE_RISE))) c->Frame = uint16_t(2 * p.first_frame);
}

void Show_monster_death(uint32_t participant, uint32_t) {
    CombatParticipant& p = *Participant_at(participant);
    if (!display_of(p, LINE_DEATH)) return;
    // Moved back before the animation starts, so the death already plays at the depth where the
    // body will lie.
    COMOB_at(p.comob)->Z = Scene_add(COMOB_at(p.comob)->Z, DEAD_DEPTH);
    if (Participant_has_animation(participant, ANIMATION_DEATH)) {
        Start_participant_animation(participant, ANIMATION_DEATH);
        Wait_for_participant_animation(participant);
    }
    if (Get_character_flags(p.character_data) & DISSOLVING_FLAGS) {
        // dissolve can delete the display and zero p.comob, so nothing after it may use the COMOB;
        // hence the return.
        dissolve(p, *COMOB_at(p.comob));
        return;
    }
    MonsterCombatData data;
    Read_monster_combat_data(participant, &data);
    COMOB& c = *COMOB_at(p.comob);
    // Holds the body in the last death picture. A monster without a death list keeps first_frame
    // as its body.
    c.Frame = uint16_t(2 * Last_monster_picture(data, ANIMATION_DEATH, p.first_frame));
}

void Show_monster_fall(uint32_t participant, uint32_t) {
    CombatParticipant& p = *Participant_at(participant);
    if (!display_of(p, LINE_FALL)) return;
    MonsterCombatData data;
    Read_monster_combat_data(participant, &data);
    // A copy has no behaviours, so no oscillation works against the fall. The old display is
    // deleted only once the copy exists, so the participant keeps a display when the pool is full.
    const uint32_t copy = Duplicate_COMOB(p.comob);
    if (copy) {
        // The copy carries no oscillations; the old display takes its own
        // shadow and behaviours with it.
        Add_shadow_COMOB(copy);
        Delete_COMOB(p.comob);
        p.comob = copy;
    }
    // Bound only now, because p.comob may name the copy since the exchange above.
    COMOB& c = *COMOB_at(p.comob);
    const uint16_t last = uint16_t(2 * Last_monster_picture(data, ANIMATION_DEATH, p.first_frame));
    c.Z = Scene_add(c.Z, DEAD_DEPTH);
    Start_participant_animation(participant, ANIMATION_DEATH);
    // Without a copy the old display keeps its place and sways on.
    while (copy && c.Y > FALLEN_Y) {
        // The fall gets faster by 16 units per update: from rest, the steps taken here are 16, 32,
        // 48 and so on.
        c.dY = Scene_sub(c.dY, FALL_PULL);
        c.Y = Scene_add(c.Y, c.dY);
        // The death animation can end before the body lands; the last picture is then held for the
        // rest of the fall.
        if (p.animation == NO_ANIMATION) c.Frame = last;
        Update_display();
    }
    if (copy) {
        // The last step can carry the body past FALLEN_Y, so the height is set exactly, and the
        // velocity is cleared so that it does not sink further.
        c.dY = 0;
        c.Y = FALLEN_Y;
    }
    // Covers the other case, an animation longer than the fall, or one played in place when there
    // was no copy. Only then is the final picture fixed.
    Wait_for_participant_animation(participant);
    c.Frame = last;
}
