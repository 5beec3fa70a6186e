// NPC sounds on the sound module with the recording sound library.
#include <gtest/gtest.h>

#include <cstring>

#include "src/sound_fixture.h"
#include "src/map/map.h"
#include "src/map/npc_slots.h"
#include "src/map/npc_sounds.h"

namespace {

// A field of a packed record by value (gtest binds its arguments by reference).
template <typename T>
T v(T x) {
    return x;
}

class NpcSounds : public sound_test::SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        put_library("XLDLIBS/SAMPLES1.XLD", sound_test::sample_library(61));  // samples 100-160
        mount();
        start_all();
        std::memset(NpcSlots, 0, sizeof NpcSlots);
        for (NpcSlot& s : NpcSlots) std::memset(s.sound_slots, 0xFF, sizeof s.sound_slots);
        MapInfo = MapInfoRecord{};
        MapInfo.width = MapInfo.height = 20;
    }
    void TearDown() override {
        Stop_NPC_sounds();
        Exit_sound();
        std::memset(NpcSlots, 0, sizeof NpcSlots);
        MapInfo = MapInfoRecord{};
        SoundTest::TearDown();
    }
    static NpcSlot& npc(uint16_t n, uint16_t set, uint16_t x, uint16_t y) {
        NpcSlot& s = NpcSlots[n];
        s.character = 1;
        s.present = 1;
        s.sound_set = set;
        s.movement_type = NPC_MOVE_RANDOM;
        s.x = x;
        s.y = y;
        return s;
    }
    static const SoundSlot& sound(uint16_t index) { return SoundState.slots[index]; }
};

TEST_F(NpcSounds, ConstantSoundWhilePresentAtTheSquare) {
    NpcSlot& s = npc(0, 4, 10, 4);
    Update_NPC_sounds();
    const uint16_t k = s.sound_slots[NPC_SOUND_CONSTANT];
    ASSERT_LT(k, SOUND_SLOTS);
    EXPECT_EQ(v(sound(k).head.sample_number), 151);
    EXPECT_EQ(v(sound(k).base_priority), 100);
    EXPECT_EQ(v(sound(k).base_volume), 50);
    EXPECT_EQ(v(sound(k).repeat_chance), 100);
    EXPECT_EQ(v(sound(k).head.rate), 20000);
    EXPECT_EQ(v(sound(k).x), 160);
    EXPECT_EQ(v(sound(k).y), 64);
    s.x = 11;
    Update_NPC_sounds();
    EXPECT_EQ(v(s.sound_slots[NPC_SOUND_CONSTANT]), k) << "kept while present";
    EXPECT_EQ(v(sound(k).x), 176) << "moved along";

    // 3D: X and height x the square size that the 3D module's Init set - Z.
    MapInfo.is_3d = 1;
    MapInfo.sound_square_size = 512;
    s.pixel_x = 1000;
    s.pixel_y = 3000;
    int32_t x, y;
    Get_NPC_sound_position(0, &x, &y);
    EXPECT_EQ(x, 1000);
    EXPECT_EQ(y, 20 * 512 - 3000);
    MapInfo.sound_square_size = 16;
    MapInfo.is_3d = 0;

    // Switched off: stopped at once and released.
    Stop_sounds_of_NPC(0);
    EXPECT_EQ(v(s.sound_slots[NPC_SOUND_CONSTANT]), NPC_SOUND_NONE);
    EXPECT_EQ(v(sound(k).head.state), SOUND_FREE);
}

TEST_F(NpcSounds, MovementSoundFollowsTheWalk) {
    NpcSlot& s = npc(3, 1, 2, 2);
    s.flags = NPC_FLAG_MOVING;
    Update_NPC_sounds();
    const uint16_t first = s.sound_slots[NPC_SOUND_MOVEMENT];
    ASSERT_LT(first, SOUND_SLOTS);
    EXPECT_EQ(v(sound(first).head.sample_number), 151);
    s.flags = 0;
    Update_NPC_sounds();
    EXPECT_EQ(v(s.sound_slots[NPC_SOUND_MOVEMENT]), NPC_SOUND_NONE);
    EXPECT_EQ(v(sound(first).head.state), SOUND_FREE) << "released";
    npc(2, 4, 1, 1);  // an earlier slot takes the freed sound slot
    s.flags = NPC_FLAG_KEEP_ANIMATING;
    Update_NPC_sounds();
    const uint16_t again = s.sound_slots[NPC_SOUND_MOVEMENT];
    ASSERT_LT(again, SOUND_SLOTS);
    EXPECT_NE(again, first) << "a new slot";

    // The alert is a one-shot: started each time, never kept.
    Start_NPC_sound(3, NPC_SOUND_ALERT);
    EXPECT_EQ(v(s.sound_slots[NPC_SOUND_ALERT]), NPC_SOUND_NONE);

    // The chase sound of a chaser runs outside states 0 and 2.
    s.movement_type = NPC_MOVE_CHASER;
    s.sound_set = 3;
    s.chaser_state = 1;
    Update_NPC_sounds();
    EXPECT_EQ(v(s.sound_slots[NPC_SOUND_CHASE]), NPC_SOUND_NONE) << "set 3 has no chase sample";
}

TEST_F(NpcSounds, SilentSetsAndStaleIndices) {
    NpcSlot& s = npc(0, 13, 5, 5);
    s.flags = NPC_FLAG_MOVING;
    Update_NPC_sounds();
    for (uint16_t k = 0; k < 4; k++) EXPECT_EQ(v(s.sound_slots[k]), NPC_SOUND_NONE);
    for (const SoundSlot& r : SoundState.slots) EXPECT_EQ(v(r.head.state), SOUND_FREE);

    // Indices of 64 and more, or of a slot already freed: only forgotten.
    npc(1, 4, 6, 6);
    Update_NPC_sounds();
    const uint16_t other = NpcSlots[1].sound_slots[0];
    ASSERT_LT(other, SOUND_SLOTS);
    s.sound_slots[0] = 200;
    s.sound_slots[1] = uint16_t(other == 5 ? 6 : 5);
    Set_NPC_sound_positions(0, 1, 1);
    Stop_NPC_sounds();
    for (uint16_t k = 0; k < 4; k++) EXPECT_EQ(v(s.sound_slots[k]), NPC_SOUND_NONE);
    EXPECT_EQ(v(NpcSlots[1].sound_slots[0]), NPC_SOUND_NONE);
    EXPECT_EQ(v(sound(other).head.state), SOUND_FREE);
}

}  // namespace

namespace {

// Slots past a map's NPC count are all zero, sound indices included: stopping
// the NPC sounds must leave sound slot 0 to its owner.
TEST_F(NpcSounds, EmptySlotsLeaveSoundSlotZeroAlone) {
    NpcSlot& s = npc(0, 4, 5, 5);
    Update_NPC_sounds();
    ASSERT_EQ(v(s.sound_slots[0]), 0) << "the first sound started takes slot 0";
    for (uint16_t n = 1; n < NPC_SLOT_COUNT; n++) std::memset(&NpcSlots[n], 0, sizeof(NpcSlot));
    s.sound_slots[0] = NPC_SOUND_NONE;  // handed over elsewhere: slot 0 keeps playing
    Stop_NPC_sounds();
    EXPECT_NE(v(sound(0).head.state), SOUND_FREE);
}

}  // namespace
