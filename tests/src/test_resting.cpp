// Resting in the open and at an inn: the hours slept, the rations, the
// points recovered, exhaustion, the hours without rest, the rest action
// taken over by an Action chain, and the sleep module's single frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "place_fixture.h"
#include "src/game_screens.h"
#include "src/map/game_clock.h"
#include "src/map/map.h"
#include "src/statarea.h"
#include "src/ui/layers.h"
#include "src/ui/ui_services.h"
#include "src/ui/userface.h"
#include "support/action_chains.h"
#include "support/leaked_inks.h"
#include "zk/opm.h"

namespace {

using namespace place_test;
using Strings = std::vector<std::string>;

class Resting : public Places {
protected:
    void SetUp() override {
        Places::SetUp();
        MapInfo = MapInfoRecord{};
        Resting_flag = 0;
        refreshes = 0;
        UI_refresh_hook = [] { refreshes++; };
    }
    void TearDown() override {
        UI_refresh_hook = nullptr;
        Resting_flag = 0;
        MapInfo = MapInfoRecord{};
        Places::TearDown();
    }
    // A member at `life` of `maximum` life points with attribute 4 (and 7) at `attribute`.
    static Record sleeper(uint16_t life, uint16_t maximum, uint16_t attribute = 0, uint16_t conditions = 0) {
        return member().u16(LIFE, life).u16(MAX_LIFE, maximum).u16(attribute_at(4), attribute).u16(attribute_at(7),
                                                                                                    attribute)
            .u16(CONDITIONS, conditions);
    }
    void at_hour(uint16_t hour) {
        GameState.hour = hour;
        GameState.minute = 0;
        Time_step_of_day = uint16_t(hour * TIME_STEPS_PER_HOUR);
    }
    static inline uint32_t refreshes = 0;
};

TEST_F(Resting, TheHourChoosesHowLongThePartySleeps) {
    struct Case {
        uint16_t hour, map_kind, hours;
        const char* text;
    } cases[] = {
        {2, 0, 5, "T604"},  {3, 0, 4, "T604"},  {4, 0, 8, "T605"},   {12, 0, 8, "T605"}, {18, 0, 8, "T605"},
        {19, 0, 12, "T604"}, {23, 0, 8, "T604"}, {2, 1, 8, "T605"},  {23, 1, 8, "T605"},
    };
    join_member(1, 0, 100, sleeper(30, 30));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hour) + " on kind " + std::to_string(c.map_kind));
        EXPECT_EQ(Rest_hours(c.hour, c.map_kind), c.hours);
        MapInfo.environment = c.map_kind;
        at_hour(c.hour);
        Standin_text_windows.clear();
        Start_rest(REST_IN_OPEN);
        EXPECT_EQ(GameState.hour, (c.hour + c.hours) % 24);
        ASSERT_FALSE(windows().empty());
        EXPECT_EQ(windows()[0], c.text);
    }
    // A saved hour past the day is taken modulo the day, never a wrap to 65527 hours.
    const Case past_the_day[] = {{32, 0, 8, "T605"}, {26, 0, 5, "T604"}, {47, 0, 8, "T604"}, {65535, 0, 8, "T605"}};
    for (const Case& c : past_the_day) {
        SCOPED_TRACE("saved hour " + std::to_string(c.hour));
        EXPECT_EQ(Rest_hours(c.hour, c.map_kind), c.hours);
        MapInfo.environment = c.map_kind;
        GameState.hour = c.hour;
        Standin_text_windows.clear();
        Start_rest(REST_IN_OPEN);
        ASSERT_FALSE(windows().empty());
        EXPECT_EQ(windows()[0], c.text);
    }
}

TEST_F(Resting, InTheOpenTwoRationsAMemberAndTheHungryRecoverNothing) {
    join_member(1, 0, 5, sleeper(10, 30));
    join_member(2, 0, 0, sleeper(10, 30));
    join_member(4, 0, 0, sleeper(10, 30));
    at_hour(12);
    GameState.hours_without_rest = 30;
    Start_rest(REST_IN_OPEN);
    EXPECT_EQ(Get_party_food(), 1);
    EXPECT_EQ(std::vector<uint16_t>({word(1, LIFE), word(2, LIFE), word(4, LIFE)}),
              std::vector<uint16_t>({25, 25, 10}));
    EXPECT_EQ(windows(), (Strings{"T605", "T606"}));
    EXPECT_EQ(Text_subject, handle(4));
    EXPECT_EQ(GameState.hours_without_rest, 0);
    EXPECT_EQ(Resting_flag, 0);
    EXPECT_EQ(GameState.hour, 20);
}

// The rest's texts print in ink 1 whatever was drawn before them: the
// day's or night's sleep and a member's hunger.
TEST_F(Resting, ItsTextsPrintInInk1AfterEveryDrawingThatLeavesAnother) {
    for (const leaked_inks::Leak& leak : leaked_inks::kLeaks) {
        SCOPED_TRACE(leak.drawing);
        std::memset(PartyList, 0, sizeof(uint16_t) * 7);
        join_member(1, 0, 2, sleeper(10, 30));
        join_member(2, 0, 0, sleeper(10, 30));
        at_hour(12);
        Standin_text_windows.clear();
        Standin_text_window_inks.clear();
        ASSERT_TRUE(leak.leave()) << "the drawing left no ink of its own";
        Start_rest(REST_IN_OPEN);
        EXPECT_EQ(windows(), (Strings{"T605", "T606"}));
        EXPECT_EQ(Standin_text_window_inks, (std::vector<uint16_t>{1, 1}));
    }
}

TEST_F(Resting, AtAnInnTheParameterRecoversAndNoFoodIsUsed) {
    join_member(1, 0, 1, sleeper(0, 40, 0, 1u << CONDITION_DEAD));
    join_member(2, 0, 0, sleeper(5, 40));
    at_hour(20);
    PlaceParameters.parameter = 100;
    Start_rest(REST_AT_INN);
    EXPECT_EQ(word(1, LIFE), 40) << "revived from 0";
    EXPECT_EQ(word(1, CONDITIONS) & (1u << CONDITION_DEAD), 0);
    EXPECT_EQ(word(2, LIFE), 40);
    EXPECT_EQ(Get_party_food(), 1);
    EXPECT_EQ(windows(), Strings{"T604"}) << "nobody goes hungry at an inn";
}

TEST_F(Resting, RecoveryIsAShareOfTheMaximumPlusAnAttributesFifteenth) {
    struct Case {
        const char* name;
        uint16_t life, maximum, attribute, pct;
        uint8_t spell_classes;
        uint16_t spell_points, max_spell_points;
        uint16_t life_after, spell_points_after;
    } cases[] = {
        {"30 at 50 %", 0, 30, 31, 50, 0, 3, 20, 17, 3},
        {"1 at 50 %: the product is below 100", 0, 1, 0, 50, 0, 0, 0, 1, 0},
        {"an inn's 0 %", 0, 30, 0, 0, 0, 0, 0, 1, 0},
        {"spell points with a class", 5, 30, 16, 50, 0x01, 2, 20, 21, 13},
        {"spell points held to the maximum", 5, 30, 0, 100, 0x01, 19, 20, 30, 20},
        {"a gain beyond 16 bits still heals", 5, 30000, 0, 255, 0, 0, 0, 30000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(PartyList, 0, sizeof(uint16_t) * 7);
        join_member(3, 0, 0,
                    sleeper(c.life, c.maximum, c.attribute, c.life ? 0 : 1u << CONDITION_DEAD)
                        .u8(CLASS_MASK, c.spell_classes)
                        .u16(SPELL_POINTS, c.spell_points)
                        .u16(MAX_SPELL_POINTS, c.max_spell_points));
        Recover_party_points(3, c.pct);
        EXPECT_EQ(word(3, LIFE), c.life_after);
        EXPECT_EQ(word(3, SPELL_POINTS), c.spell_points_after);
    }
}

TEST_F(Resting, ExhaustionEndsBeforeTheHoursPass) {
    // Exhausted: attribute 0 at 30 of 40 before it began.
    join_member(1, 0, 10,
                sleeper(30, 30, 0, 1u << CONDITION_EXHAUSTED).u16(attribute_at(0), 30).u16(attribute_at(0) + 6, 40));
    at_hour(10);
    GameState.hours_without_rest = 60;
    Start_rest(REST_IN_OPEN);
    EXPECT_EQ(word(1, CONDITIONS) & (1u << CONDITION_EXHAUSTED), 0);
    EXPECT_EQ(word(1, attribute_at(0)), 40);
    EXPECT_EQ(GameState.hours_without_rest, 0);
}

TEST_F(Resting, AChainTakingAction61KeepsThePartyAwake) {
    join_member(1, 0, 10, sleeper(10, 30));
    at_hour(12);
    Start_action_watch(REST_ACTION, ActionAnswer::refuse);
    const uint16_t depth = Module_depth;
    Start_rest(REST_IN_OPEN);
    EXPECT_EQ(Action_watch.count, 1u);
    EXPECT_EQ(Action_watch.last.action_type, REST_ACTION);
    EXPECT_EQ(GameState.hour, 12);
    EXPECT_EQ(Get_party_food(), 10);
    EXPECT_EQ(word(1, LIFE), 10);
    EXPECT_TRUE(windows().empty());
    EXPECT_EQ(refreshes, 0u) << "no picture";
    EXPECT_EQ(Module_depth, depth);
}

// The sleep picture stands centred in the screen's 240 rows, its top at row
// (240 - h) / 2: the demo's 96 rows begin at row 72, clear of the one-line
// text window above them, whose lower frame lies on rows 57-59. A picture
// taller than the map area's 144 middle rows reaches into the status band;
// while the party sleeps the back buffer goes back over the map area only
// (a member strip that has not changed is not drawn again), and once it
// wakes nothing of the picture is left anywhere: the band shows the status
// area as it was before the night.
std::vector<uint8_t> g_first_refresh;
TEST_F(Resting, TheSleepPictureStandsCentredAndLeavesNothingOnTheStatusBand) {
    constexpr int kWidth = 160, kLeft = (360 - kWidth) / 2;
    constexpr uint8_t kPicture = 9, kBack = 77, kPortrait = 0x31;
    join_member(1, 0, 0, sleeper(10, 30));  // no food: a hungry member, whose strip does not change
    make_active(1);
    ASSERT_FALSE(Screen_OPM.flags & OPM_FLAG_VALID);
    ASSERT_EQ(OPM_New(360, 240, 1, Game_ToGame(&Screen_OPM), 0), 1);
    ASSERT_EQ(OPM_New(360, 240, 1, Game_ToGame(&Back_buffer_OPM), 0), 1);
    auto* screen = Game_ToHostAs<uint8_t>(Screen_OPM.data);
    std::memset(Game_ToHost(Back_buffer_OPM.data), kBack, 360 * 240);
    const std::vector<uint8_t> portrait(size_t(PORTRAIT_WIDTH) * PORTRAIT_HEIGHT, kPortrait);
    uint32_t& small_portrait = PartyMemberHandles[0].small_portrait;
    small_portrait = MEM_Allocate(uint32_t(portrait.size()), 0, Game_ToGame(&MEM_DefaultFileType));
    std::memcpy(Game_ToHost(MEM_ClaimPointer(small_portrait)), portrait.data(), portrait.size());
    MEM_ReleasePointer(small_portrait);
    Init_status_area();
    Create_status_member_row();
    ASSERT_NE(Status_member_row_handle, 0);

    for (const int height : {96, 151, 200, 240}) {
        SCOPED_TRACE("a picture " + std::to_string(height) + " rows high");
        std::vector<Bytes> pictures(31);
        pictures[30] = ilbm::encode(kWidth, height, Bytes(size_t(kWidth) * height, kPicture), Bytes(192 * 3, 0), true);
        put_library("XLDLIBS/PICTURE0.XLD", pictures);
        MEM_ClearPersistentMemory();  // no picture left over from the height before
        // The screen as the game leaves it: the back buffer, the status area
        // drawn over its band, and an update that finds the row up to date.
        std::memcpy(screen, Game_ToHost(Back_buffer_OPM.data), 360 * 240);
        Execute_method(Status_area_handle, UI_DRAW, 0);
        Execute_method_in_tree(Status_area_handle, UI_UPDATE, 0);
        const std::vector<uint8_t> band(screen + 360 * 192, screen + 360 * 240);
        ASSERT_GT(std::count(band.begin(), band.end(), kPortrait), PORTRAIT_WIDTH * PORTRAIT_HEIGHT / 2)
            << "the member's portrait in the band";

        g_first_refresh.clear();
        refreshes = 0;
        UI_refresh_hook = [] {
            if (refreshes++ == 0) {
                const auto* s = Game_ToHostAs<uint8_t>(Screen_OPM.data);
                g_first_refresh.assign(s, s + 360 * 240);
            }
        };
        at_hour(12);
        Standin_text_windows.clear();
        Start_rest(REST_IN_OPEN);
        EXPECT_EQ(windows(), (Strings{"T605", "T606"}));
        ASSERT_EQ(g_first_refresh.size(), size_t(360 * 240)) << "the picture shown";

        // Each row with the picture: its 160 columns, and the back buffer
        // beside them above the band.
        const int top = (240 - height) / 2;
        for (int y = 0; y < 240; y++) {
            const uint8_t* row = g_first_refresh.data() + 360 * y;
            const bool pictured = y >= top && y < top + height;
            ASSERT_EQ(std::count(row + kLeft, row + kLeft + kWidth, kPicture), pictured ? kWidth : 0) << "row " << y;
            if (y < 192) {
                EXPECT_EQ(std::count(row, row + 360, kBack), 360 - (pictured ? kWidth : 0)) << "row " << y;
            }
        }
        if (top + height <= 192) {
            EXPECT_TRUE(std::equal(band.begin(), band.end(), g_first_refresh.begin() + 360 * 192))
                << "the status band untouched under the picture";
        }

        EXPECT_EQ(std::count(screen, screen + 360 * 240, kPicture), 0) << "nothing of the picture after the night";
        EXPECT_EQ(std::count(screen, screen + 360 * 192, kBack), 360 * 192) << "the back buffer above the band";
        EXPECT_TRUE(std::equal(band.begin(), band.end(), screen + 360 * 192)) << "the status band as before the night";
    }
    Remove_display_OPM(Game_ToGame(&Status_area_OPM));
    Delete_object(Status_area_handle);
    Status_area_handle = Status_line_handle = Status_message_window_handle = Status_member_row_handle = 0;
    for (uint16_t& h : Status_member_handles) h = 0;
    MEM_FreeMemory(small_portrait);
    small_portrait = 0;
    OPM_Del(Game_ToGame(&Back_buffer_OPM));
    OPM_Del(Game_ToGame(&Screen_OPM));
}

TEST_F(Resting, TheSleepModulePopsItselfWithoutALoopFrame) {
    join_member(1, 0, 10, sleeper(10, 30));
    at_hour(12);
    const uint16_t depth = Module_depth, modal = Modal_count;
    Start_rest(REST_IN_OPEN);
    EXPECT_EQ(GameState.hour, 20);
    EXPECT_EQ(refreshes, 2u) << "the picture and the screen after it, no frame of a module loop";
    EXPECT_EQ(Module_depth, depth);
    EXPECT_EQ(Modal_count, modal);
}

}  // namespace
