// Battlefield services: masks as pictures of the 6 x 5 field, move ranges,
// the monsters' animation stepper, messages, damage and death, square
// effects.
#include <gtest/gtest.h>

#include "combat_fixture.h"
#include "platform/routines.h"

namespace {

using namespace combat_test;

// Does nothing; SquareEffects needs just its routine id, so that a square has a nonzero routine to
// hold.
void no_effect(uint32_t, uint16_t, uint32_t) {}

// Adds nothing to CombatTest. Without the trailing underscore the class name would hide the
// Battlefield array inside the tests.
class Battlefield_ : public CombatTest {};

// Each case places one participant, puts the listed squares in enemy hands and compares the
// reachable mask, drawn as text, with a picture.
TEST_F(Battlefield_, ReachableSquares) {
    struct Case {
        const char* name;
        bool monster;
        uint16_t speed, column, row;
        std::vector<int> others;  // squares held by the other side
        const char* picture;
    };
    // Pictures run from row 0 down, six columns a row. The participant's own square stays unmarked
    // and diagonal steps count: from column 2, row 3 with range 1, a member gets columns 1 and 3
    // of its row and 1 to 3 of row 4, but nothing in row 2. In the third case speed 60 gives range
    // 2, so row 2 is reached across the held row 1: occupied squares do not block the way.
    const Case cases[] = {
        {"a member on row 3 with range 1", false, 40, 2, 3, {},
         "......\n"
         "......\n"
         "......\n"
         ".#.#..\n"
         ".###..\n"},
        {"a monster on row 0 with range 3 reaches row 3, never row 4", true, 95, 2, 0, {},
         "##.###\n"
         "######\n"
         "######\n"
         "######\n"
         "......\n"},
        {"occupied squares are passed over", true, 60, 0, 0, {6, 7, 8},
         ".##...\n"
         "......\n"
         "###...\n"
         "......\n"
         "......\n"},
        {"a monster outside its rows reaches nothing", true, 95, 3, 4, {}, "......\n......\n......\n......\n......\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_combat();
        std::memset(Battlefield, 0, sizeof Battlefield);
        const CombatParticipant& p = c.monster ? monster_at(1, monster(40, c.speed), c.column, c.row)
                                               : party_at(1, fighter(50, c.speed), c.column, c.row);
        uint16_t n = 1;
        // The holders join the opposite side, so their numbers cannot clash with the subject's 1.
        // A square splits into column and row: 8 gives column 8 % 6 = 2 and row 8 / 6 = 1.
        for (int s : c.others) {
            if (c.monster) party_at(uint16_t(1 + n++), fighter(), uint16_t(s % 6), uint16_t(s / 6));
            else monster_at(n++, monster(), uint16_t(s % 6), uint16_t(s / 6));
        }
        EXPECT_EQ(picture(Get_reachable_squares(at(p))), c.picture);
    }
    // Off the field: nothing.
    CombatParticipant& p = Party_participants[0];
    // With both coordinates at OFF_FIELD the queries must answer an empty mask rather than work
    // out a square from them.
    p.column = p.row = OFF_FIELD;
    EXPECT_EQ(Get_reachable_squares(at(p)), 0u);
    EXPECT_EQ(Get_adjacent_enemy_squares(at(p)), 0u);
}

TEST_F(Battlefield_, MoveRanges) {
    // The range changes at 60 and 90 and stays at 3 beyond that, so 120 does not give 4. Speed
    // 0x8000 gives 1, as it would when read as the signed value -32768.
    const std::pair<uint16_t, uint16_t> cases[] = {{0, 1}, {59, 1}, {60, 2}, {89, 2}, {90, 3}, {120, 3}, {0x8000, 1}};
    for (const auto& [speed, range] : cases) {
        reset_combat();
        const CombatParticipant& p = party_at(1, fighter(50, speed), 0, 3);
        EXPECT_EQ(Get_move_range(at(p)), range) << speed;
    }
}

TEST_F(Battlefield_, EnemiesTargetsAndCounts) {
    // A square's bit is row * 6 + column: a stands on 20, b on 21, the third member on 24, m1 on
    // 14 and m2 on 5.
    CombatParticipant& a = party_at(1, fighter(), 2, 3);
    CombatParticipant& b = party_at(2, fighter(), 3, 3);
    // This member's condition leaves it in the square masks but out of the able count, which is
    // therefore 2 of 3.
    party_at(3, fighter(50, 40, 1u << CONDITION_RANDOM), 0, 4);
    CombatParticipant& m1 = monster_at(1, monster(), 2, 2);
    CombatParticipant& m2 = monster_at(2, monster(), 5, 0);
    const uint32_t monsters = (1u << 14) | (1u << 5);
    EXPECT_EQ(Get_adjacent_enemy_squares(at(a)), 1u << 14);
    EXPECT_EQ(Get_enemy_squares(at(a)), monsters);
    EXPECT_EQ(Get_enemy_squares(at(m1)), (1u << 20) | (1u << 21) | (1u << 24));
    // Side 3 counts both sides as enemies.
    a.side = SIDE_EVERYONE;
    // Square 14 is straight above a and 21 right beside it; 24 is two columns away and so not
    // adjacent. The next check leaves out a's own square 20, although its side now counts as an
    // enemy.
    EXPECT_EQ(Get_adjacent_enemy_squares(at(a)), (1u << 14) | (1u << 21));
    EXPECT_EQ(Get_enemy_squares(at(a)), monsters | (1u << 21) | (1u << 24));
    a.side = SIDE_PARTY;
    EXPECT_EQ(Get_party_squares(), (1u << 20) | (1u << 21) | (1u << 24));
    EXPECT_EQ(Get_monster_squares(), monsters);
    EXPECT_EQ(Count_monsters_on_field(), 2);
    EXPECT_EQ(Count_able_party_on_field(), 2);
    EXPECT_EQ(Count_fled_party_members(), 0);
    // Reserved destinations: a side-mate's, never its own nor the monsters'.
    const uint16_t path_b[3] = {2, 27, 28};
    // A path is a step count followed by that many squares, and just the last one is reserved: b's
    // {2, 27, 28} reserves 28, not the 27 it passes through.
    const uint16_t path_a[2] = {1, 26};
    const uint16_t path_m[2] = {1, 15};
    b.action = a.action = m2.action = COMBAT_ACTION_MOVE;
    std::memcpy(b.parameters, path_b, sizeof path_b);
    std::memcpy(a.parameters, path_a, sizeof path_a);
    std::memcpy(m2.parameters, path_m, sizeof path_m);
    EXPECT_EQ(Get_move_target_squares(at(a)), 1u << 28);
    EXPECT_EQ(Get_move_target_squares(at(b)), 1u << 26);
}

TEST_F(Battlefield_, AnimationStepper) {
    struct Case {
        const char* name;
        Animation animation;
        uint16_t length;
        std::vector<uint16_t> frames;  // COMOB frames shown, the first frame (9) last
    };
    // The COMOB frame is twice the animation's frame number. Each call steps on before it shows,
    // so step 0 (frame 10) is missing from the lists: four steps back and forth show 11, 12, 13,
    // 12, 11 as 22, 24, 26, 24, 22, and the sixth call ends the run on first frame 9, shown as 18.
    const Case cases[] = {
        {"back and forth with 4 steps", {2, {10, 11, 12, 13}, true}, 6, {22, 24, 26, 24, 22, 18}},
        {"back and forth with 2 steps runs forward", {2, {10, 11}, true}, 2, {22, 18}},
        {"forward", {2, {10, 11, 12}, false}, 3, {22, 24, 18}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_combat();
        COMOB& comob = *COMOB_at(Add_COMOB());
        CombatParticipant& m = monster_at(1, monster(40, 40, {c.animation}), 1, 1);
        m.comob = Game_ToGame(&comob);
        m.first_frame = 9;
        EXPECT_EQ(Get_animation_length(at(m), 2), c.length);
        EXPECT_EQ(Participant_has_animation(at(m), 2), 1);
        EXPECT_EQ(Participant_has_animation(at(m), 3), 0);
        Start_participant_animation(at(m), 2);
        std::vector<uint16_t> shown;
        // The limit of 20 turns an animation that fails to end into a wrong list instead of a
        // hang. The frame is noted after the call, so the closing first frame is included.
        for (int i = 0; i < 20 && m.animation != NO_ANIMATION; i++) {
            Animate_monsters();
            shown.push_back(comob.Frame);
        }
        EXPECT_EQ(shown, c.frames);
        EXPECT_EQ(+m.animation_step, 0);
        Wait_for_participant_animation(at(m));  // idle: returns at once
    }
    // A party member: nothing to start, length 1.
    reset_combat();
    CombatParticipant& p = party_at(1, fighter(), 0, 3);
    p.animation = NO_ANIMATION;
    // A marker: starting an animation sets the step to 0, so a 5 that survives proves the call
    // left the member alone.
    p.animation_step = 5;
    Start_participant_animation(at(p), 0);
    EXPECT_EQ(+p.animation_step, 5);
    EXPECT_EQ(Get_animation_length(at(p), 0), 1);
    // A missing animation restarts the running one.
    CombatParticipant& m = monster_at(1, monster(40, 40, {{0, {1, 2, 3}}}), 1, 1);
    Start_participant_animation(at(m), 0);
    // Moves off step 0, and the backward flag is then set by hand, so that a restart shows in both
    // the step and the flag.
    Animate_monsters();
    m.flags |= PARTICIPANT_BACKWARD;
    Start_participant_animation(at(m), 5);
    EXPECT_EQ(+m.animation, 0);
    EXPECT_EQ(+m.animation_step, 0);
    EXPECT_FALSE(m.flags & PARTICIPANT_BACKWARD);
    // A monster that a show event animates is left alone.
    m.flags |= PARTICIPANT_VIEW_ANIMATES;
    Animate_monsters();
    EXPECT_EQ(+m.animation_step, 0);
}

TEST_F(Battlefield_, StepCountsAbove32CountAs32) {
    Record r = monster(40, 40, {{1, std::vector<uint8_t>(32, 7)}});
    // Overwrites the count of animation 1 after the record is built: 32 steps are stored but 200
    // are claimed. Length and playback must both stop at 32, or they would read past the stored
    // steps.
    r.u8(MONSTER_STEP_COUNTS + 1, 200);
    CombatParticipant& m = monster_at(1, r, 1, 1);
    EXPECT_EQ(Get_animation_length(at(m), 1), 32);
    Start_participant_animation(at(m), 1);
    int steps = 0;
    // The limit of 100 ends the loop even if the claimed 200 were believed; the count would then
    // be 100, not 32.
    while (m.animation != NO_ANIMATION && steps < 100) {
        Advance_participant_animation(at(m));
        steps++;
    }
    EXPECT_EQ(steps, 32);
}

TEST_F(Battlefield_, MessagesSetTheirVariables) {
    set_text(736, "%s %s %d");
    CombatParticipant& a = party_at(1, fighter(), 0, 3);
    CombatParticipant& m = monster_at(1, monster(), 0, 0);
    // The actor's message_value is what the message takes over as its item.
    a.message_value = 77;
    Show_combat_message(at(a), at(m), 12, 450);
    EXPECT_EQ(Acting_participant, at(a));
    EXPECT_EQ(Combat_message_target, at(m));
    EXPECT_EQ(Combat_message_value, 12);
    EXPECT_EQ(Combat_message_item, 77);
    // With no actor there is no item to take, so the 77 of the call before must give way to 0.
    Show_combat_message(0, at(m), 3, 450);
    EXPECT_EQ(Combat_message_item, 0);
    EXPECT_EQ(Combat_messages.numbers, (std::vector<uint16_t>{450, 450}));
    // A format that asks for more than the name gets zeros.
    Show_participant_message(at(a), 736);
    EXPECT_EQ(Combat_messages.texts, std::vector<std::string>{"Ann (null) 0"});
}

TEST_F(Battlefield_, DamageOnMembersAndMonsters) {
    struct Case {
        const char* name;
        bool monster;
        uint16_t life, conditions, damage;
        uint16_t life_after, type;
        bool paralysis_kept, killed;
    };
    // Damage 0 leaves paralysis in place, while a real hit lifts it. The last case guards the
    // arithmetic: 40000 read as a signed word is -25536, and subtracting that would raise the life
    // points instead of ending at 0.
    const Case cases[] = {
        {"member, damage 0", false, 30, 1u << CONDITION_PARALYSED, 0, 30, ACTION_TYPE_HIT, true, false},
        {"member hit", false, 30, 1u << CONDITION_PARALYSED, 7, 23, ACTION_TYPE_HIT, false, false},
        {"member killed", false, 30, 0, 30, 0, ACTION_TYPE_KILLED, false, true},
        {"monster survives with 1", true, 10, 1u << CONDITION_PARALYSED, 9, 1, ACTION_TYPE_HIT, false, false},
        {"monster dies", true, 10, 0, 10, 0, ACTION_TYPE_KILLED, false, true},
        {"monster, damage past 32767", true, 10, 0, 40000, 0, ACTION_TYPE_KILLED, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_combat();
        std::memset(PartyMemberHandles, 0, sizeof PartyMemberHandles);
        party_at(2, fighter(), 5, 4);  // someone left standing
        CombatParticipant* p;
        if (c.monster) {
            // The words at 24, 26 and 32 return after a kill as 35 gold, 4 food and 60 experience.
            Record r = monster(c.life).u16(kConditions, c.conditions).u16(24, 35).u16(26, 4).u16(32, 60);
            party_test::put_packet(r, party_test::slot_at(3), 1, 5);
            party_test::put_packet(r, party_test::slot_at(12), 2, 6);
            p = &monster_at(3, r, 1, 1);
        } else {
            p = &party_at(1, fighter(c.life, 40, c.conditions), 1, 3);
        }
        Damage_participant(at(*p), c.damage);
        EXPECT_EQ(character_word(p->character_data, kLife), c.life_after);
        EXPECT_EQ(bool(character_word(p->character_data, kConditions) & (1u << CONDITION_PARALYSED)),
                  c.paralysis_kept);
        // The damage is shown in full, not cut to the life points left: 40000 against 10 life
        // still shows 40000.
        EXPECT_EQ(+p->shown_damage, c.damage);
        EXPECT_EQ(+p->damage_time, 20);
        ASSERT_GE(show_test::Recorded_shows.count, 1u);
        // The hit show comes first even when the blow kills; a monster's death show follows as the
        // second event.
        EXPECT_EQ(show_test::Recorded_shows.events[0].event, SHOW_HIT);
        EXPECT_EQ(show_test::Recorded_shows.events[0].value, c.damage);
        EXPECT_EQ(Combat_messages.numbers.front(), TEXT_DAMAGE);
        EXPECT_EQ(Combat_message_value, c.damage);
        EXPECT_EQ(Combat_message_target, at(*p));
        EXPECT_EQ(+Damage_action.actor_kind, c.monster ? 2 : 1);
        EXPECT_EQ(+Damage_action.actor_member, +p->member);
        EXPECT_EQ(+Damage_action.action_type, c.type);
        EXPECT_EQ(Attacks_stopped, c.killed);
        if (c.monster && c.killed) {
            EXPECT_EQ(show_test::Recorded_shows.count, 2u);
            EXPECT_EQ(show_test::Recorded_shows.events[1].event, SHOW_DEATH);
            ASSERT_EQ(Loot_item_count, 2u);
            const uint8_t* loot = Game_ToHostAs<uint8_t>(MEM_ClaimPointer(Loot_list_handle));
            // Loot packets are 6 bytes long with the item number at offset 4, so the second one's
            // is at 6 + 4. Slot 3's item comes before slot 12's.
            EXPECT_EQ(loot[4], 5);
            EXPECT_EQ(loot[6 + 4], 6);
            MEM_ReleasePointer(Loot_list_handle);
            EXPECT_EQ(Loot_gold, 35u);
            EXPECT_EQ(Loot_food, 4u);
            EXPECT_EQ(Combat_experience, 60u);
            EXPECT_TRUE(p->flags & PARTICIPANT_OFF_FIELD);
            // Column 1, row 1 is square 7; the dead monster must have left it free.
            EXPECT_EQ(+Battlefield[7].participant, 0u);
        } else if (!c.monster) {
            // A member at 0 life points stays until the round's state update.
            EXPECT_EQ(show_test::Recorded_shows.count, 1u);
            EXPECT_EQ(+Battlefield[19].participant, at(*p));
        }
    }
}

TEST_F(Battlefield_, SquareEffects) {
    const uint32_t routine = Game_RoutineId(&no_effect);
    const uint32_t comobs[2] = {Add_COMOB(), Add_COMOB()};
    // One past the last column, then one past the last row. Unchecked, (6, 0) would land on square
    // 6, which is column 0 of row 1, and (0, 5) on 30, just behind the 30 squares; hence the sweep
    // over the whole field.
    Set_square_effect(6, 0, routine, 1, comobs[0]);
    Set_square_effect(0, 5, routine, 1, comobs[0]);
    for (const BattleSquare& q : Battlefield) EXPECT_EQ(+q.effect_routine, 0u);
    EXPECT_EQ(Has_square_effect(0, 5), 0);
    EXPECT_EQ(Has_square_effect(6, 0), 0);
    Set_square_effect(2, 1, routine, 9, comobs[0]);
    EXPECT_EQ(Has_square_effect(2, 1), 1);
    EXPECT_EQ(+Battlefield[8].effect_word, 9);
    // An effect set over another takes the old one's COMOB away.
    Set_square_effect(2, 1, routine, 4, comobs[1]);
    EXPECT_FALSE(comob_test::In_use(comobs[0]));
    EXPECT_TRUE(comob_test::In_use(comobs[1]));
    // Clearing gives up the COMOB as well as the routine, and zeroes the square's reference to it.
    Clear_square_effect(2, 1);
    EXPECT_FALSE(comob_test::In_use(comobs[1]));
    EXPECT_EQ(Has_square_effect(2, 1), 0);
    EXPECT_EQ(+Battlefield[8].effect_comob, 0u);
    // Clearing a square without an effect, or one off the field, must simply return; there is no
    // result to compare.
    Clear_square_effect(2, 1);
    Clear_square_effect(9, 9);
}

}  // namespace
