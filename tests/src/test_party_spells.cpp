// The spells that act on the party: healing amounts, restoring, resting,
// light and revealing, through the handler table as Execute_spell calls
// them, with the sound and the automap recorded.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "game_state_fixture.h"
#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/combat/combat.h"
#include "src/debug.h"
#include "src/game_state.h"
#include "src/magic.h"
#include "src/map/map.h"
#include "src/party.h"
#include "src/party_spells.h"
#include "src/prtlogic.h"
#include "src/ui/text_window.h"
#include "support/leaked_inks.h"
#include "support/requester_doubles.h"
#include "tests/support/status_area_doubles.h"

namespace {

using Sound = std::tuple<uint16_t, uint16_t, uint16_t, uint16_t, uint16_t>;
std::vector<Sound> sounds;
std::vector<uint16_t> automaps;

}  // namespace

extern "C" {
void __wrap__Z17Play_sound_effectttttt(uint16_t s, uint16_t p, uint16_t v, uint16_t x, uint16_t r) {
    sounds.emplace_back(s, p, v, x, r);
}
void __wrap__Z12Show_automapt(uint16_t flags) {
    automaps.push_back(flags);
}
}

namespace {

using namespace party_test;

const Sound kSpellSound{38, 80, 100, 50, 0};

class PartySpells : public GameDir {
protected:
    void SetUp() override {
        GameDir::SetUp();
        put_game_files();
        mount();
        ASSERT_EQ(Init_items(), 1);
        DebugSwitch = 0;
        In_combat = 0;
        MapInfo.is_3d = 0;
        Make_status_area_objects();
        sounds.clear();
        automaps.clear();
        Standin_text_windows.clear();
        Show_text_window_hook = &Standin_record_text_window;
        std::memset(PartyList, 0, sizeof PartyList);
        PartyList[0] = 1;
        SpellRequest = SpellRequestRecord{};
    }
    void TearDown() override {
        for (uint32_t h : handles) MEM_KillMemory(h);
        std::memset(PartyList, 0, sizeof PartyList);
        std::memset(PartyMemberHandles, 0, sizeof PartyMemberHandles);
        Show_text_window_hook = nullptr;
        MapInfo = MapInfoRecord{};
        SpellRequest = SpellRequestRecord{};
        GameDir::TearDown();
    }

    // Member m with life of maximum, the conditions, attribute 4 = 0 (no
    // bonus at a rest) and no spell class.
    uint32_t member(uint16_t m, uint16_t life, uint16_t maximum, uint16_t conditions = 0) {
        Record r = character_record();
        r.u16(202, life).u16(204, maximum).u16(30, conditions);
        handles.push_back(handle_with(std::string(r.bytes.begin(), r.bytes.end())));
        PartyList[m] = uint16_t(m);
        PartyMemberHandles[m - 1].character_data = handles.back();
        return handles.back();
    }
    static SpellHandler* handler(uint16_t spell_class, uint16_t spell) {
        return Game_RoutinePtr<SpellHandler>(Get_spell_handler(spell_class, spell));
    }
    // The spell as Execute_spell calls it, on the members of the mask.
    static void cast(uint16_t spell_class, uint16_t spell, uint16_t strength, uint16_t members) {
        SpellRequest.Class = spell_class;
        SpellRequest.Number = spell;
        SpellRequest.Target_members = members;
        SpellHandler* h = handler(spell_class, spell);
        ASSERT_NE(h, nullptr);
        h(strength);
    }

    std::vector<uint32_t> handles;
};

// The table's slots of the spells outside combat hold their handlers.
TEST_F(PartySpells, TheHandlerTableHoldsThem) {
    const std::tuple<uint16_t, uint16_t, SpellHandler*> table[] = {
        {0, 9, &Spell_heal_small},       {0, 17, &Spell_cure_condition_6}, {0, 18, &Spell_cure_condition_7},
        {0, 19, &Spell_cure_condition_1}, {0, 21, &Spell_light},           {1, 1, &Spell_restore},
        {1, 2, &Spell_reveal_map},        {1, 3, &Spell_restore},          {1, 5, &Spell_heal_large},
        {1, 11, &Spell_rest},             {2, 7, &Spell_heal_medium},
    };
    for (const auto& [c, n, h] : table) EXPECT_EQ(handler(c, n), h) << c << ":" << n;
}

// Maximum x strength x factor / 10000, at least 1, up to the maximum; only
// the target members; one sound per cast.
TEST_F(PartySpells, HealingAmounts) {
    struct Case {
        const char* what;
        uint16_t spell_class, spell, strength, life, maximum;
        uint16_t life_after;
    } cases[] = {
        {"factor 25, max 30, strength 10: at least 1", 0, 9, 10, 5, 30, 6},
        {"factor 60, max 200, strength 50 (an item)", 1, 5, 50, 10, 200, 70},
        {"factor 40, max 200, strength 100", 2, 7, 100, 10, 200, 90},
        {"up to the maximum", 1, 5, 100, 190, 200, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sounds.clear();
        const uint32_t target = member(1, c.life, c.maximum);
        const uint32_t other = member(2, c.life, c.maximum);
        cast(c.spell_class, c.spell, c.strength, 1u << 1);
        EXPECT_EQ(Get_life_points(target), c.life_after);
        EXPECT_EQ(Get_life_points(other), c.life);
        EXPECT_EQ(sounds, std::vector<Sound>{kSpellSound});
    }
}

// Restoring clears conditions 1, 2, 4 and 6-11, keeps 3 (exhausted) and 5,
// and heals maximum x strength / 100, which brings the dead back; the
// condition spells clear their one condition.
TEST_F(PartySpells, RestoringAndCuring) {
    const uint32_t h = member(1, 0, 50, 0x0FFF);
    cast(1, 1, 100, 1u << 1);
    EXPECT_EQ(Get_life_points(h), 50);
    EXPECT_EQ(Get_conditions(h), (1u << 3) | (1u << 5)) << "healed above 0 clears condition 0 too";

    const uint32_t weak = member(2, 1, 300, 1u << 2);
    cast(1, 3, 1, 1u << 2);
    EXPECT_EQ(Get_life_points(weak), 4) << "300 x 1 / 100";
    EXPECT_EQ(Get_conditions(weak), 0u);

    const std::pair<uint16_t, uint16_t> cures[] = {{17, 6}, {18, 7}, {19, 1}};
    for (const auto& [spell, condition] : cures) {
        const uint32_t c = member(3, 10, 20, 0x0FFE);
        cast(0, spell, 100, 1u << 3);
        EXPECT_EQ(Get_conditions(c), 0x0FFEu & ~(1u << condition)) << spell;
        EXPECT_EQ(Get_life_points(c), 10);
    }
}

// The rest spell works after more than 8 hours without rest: exhaustion
// cured, the points of a full rest, the hours back to 0; at 8 it shows
// text 413 and does nothing else.
TEST_F(PartySpells, RestAfterEightAndNineHours) {
    for (uint16_t hours : {8, 9}) {
        SCOPED_TRACE(hours);
        sounds.clear();
        Standin_text_windows.clear();
        Record r = character_record();
        r.u16(202, 10).u16(204, 60).u16(30, 1u << 3).u16(42, 15).u16(42 + 6, 40);
        handles.push_back(handle_with(std::string(r.bytes.begin(), r.bytes.end())));
        PartyList[1] = 1;
        PartyMemberHandles[0].character_data = handles.back();
        const uint32_t h = handles.back();
        static char kNotTired[] = "not tired";
        SystemTextTable[413] = Game_ToGame(kNotTired);
        GameState.hours_without_rest = hours;

        cast(1, 11, 30, 1u << 1);
        const bool rests = hours > 8;
        EXPECT_EQ(GameState.hours_without_rest, rests ? 0 : 8);
        EXPECT_EQ(Get_conditions(h), rests ? 0u : 1u << 3);
        EXPECT_EQ(Get_attribute(h, 0), rests ? 40 : 15) << "the exhaustion's loss given back";
        EXPECT_EQ(Get_life_points(h), rests ? 60 : 10);
        EXPECT_EQ(sounds.size(), rests ? 1u : 0u);
        EXPECT_EQ(Standin_text_windows, rests ? std::vector<std::string>{} : std::vector<std::string>{"not tired"});
        SystemTextTable[413] = 0;
    }
}

// Light twice: the hours add up, the brighter level stays.
TEST_F(PartySpells, LightTwice) {
    cast(0, 21, 30, 0);
    EXPECT_EQ(GameState.light_duration, 30);
    EXPECT_EQ(GameState.light_strength, 30);
    cast(0, 21, 20, 0);
    EXPECT_EQ(GameState.light_duration, 50);
    EXPECT_EQ(GameState.light_strength, 30);
    EXPECT_EQ(sounds, (std::vector<Sound>{kSpellSound, kSpellSound}));
}

// Revealing: in a 3D map the sound and the automap with every flag; in a
// 2D map text 600 and no sound.
TEST_F(PartySpells, RevealingTheMap) {
    static char kNotHere[] = "not here";
    SystemTextTable[600] = Game_ToGame(kNotHere);
    cast(1, 2, 50, 0);
    EXPECT_TRUE(sounds.empty());
    EXPECT_TRUE(automaps.empty());
    EXPECT_EQ(Standin_text_windows, std::vector<std::string>{"not here"});

    MapInfo.is_3d = 1;
    Standin_text_windows.clear();
    cast(1, 2, 50, 0);
    EXPECT_EQ(sounds, std::vector<Sound>{kSpellSound});
    EXPECT_EQ(automaps, std::vector<uint16_t>{15});
    EXPECT_TRUE(Standin_text_windows.empty());
    SystemTextTable[600] = 0;
}

// A spell's refusal prints in ink 1 whatever was drawn before it.
TEST_F(PartySpells, ARefusalPrintsInInk1AfterEveryDrawingThatLeavesAnother) {
    static char kNotHere[] = "not here";
    SystemTextTable[600] = Game_ToGame(kNotHere);
    for (const leaked_inks::Leak& leak : leaked_inks::kLeaks) {
        SCOPED_TRACE(leak.drawing);
        Standin_text_windows.clear();
        Standin_text_window_inks.clear();
        ASSERT_TRUE(leak.leave()) << "the drawing left no ink of its own";
        cast(1, 2, 50, 0);
        EXPECT_EQ(Standin_text_windows, std::vector<std::string>{"not here"});
        EXPECT_EQ(Standin_text_window_inks, std::vector<uint16_t>{1});
    }
    SystemTextTable[600] = 0;
}

// No target member: the sound plays and nothing changes; an absent member
// named in the mask is passed over.
TEST_F(PartySpells, NoTargets) {
    const uint32_t h = member(1, 5, 30);
    cast(0, 9, 100, 0);
    cast(0, 9, 100, 1u << 4);
    EXPECT_EQ(Get_life_points(h), 5);
    EXPECT_EQ(sounds.size(), 2u);
}

}  // namespace
