// Place actions with scripted requesters and a fake running context: the
// parameters, paying and the success flag, the inn, the food seller, the
// trainers and healers, the spell teacher and the item services; gold,
// packets and members' values before and after.
#include <gtest/gtest.h>

#include "place_fixture.h"
#include "support/merchant_doubles.h"
#include "support/action_chains.h"
#include "support/leaked_inks.h"

namespace {

using namespace place_test;

using Strings = std::vector<std::string>;

// ---- Do_place_action and paying ----------------------------------------------------------

TEST_F(Places, TheBlockFillsTheParametersWithTheActiveMemberServed) {
    // Two members join so that slot order can't pass for the active member: the assertions below
    // expect 3 although 1 comes first.
    join_member(1, 100);
    join_member(3, 100);
    make_active(3);
    // The recorder and the text subject are cleared first, so what the checks find must have been
    // set by this run.
    Merchant_screen_calls = {};
    Text_subject = 0;
    place_texts({"x"});
    run(9, 0x1234, 24, 21, 22, 23, 0x5678);
    const PlaceParameterRecord& p = PlaceParameters;
    // The ten fields are compared in one go. The call's arguments come as kind, price, parameter,
    // prompt, question, done text and merchant. Distinct values in each make a swap of two fields
    // show, for example price 0x1234 landing in the merchant's field.
    EXPECT_EQ(std::vector<uint32_t>({p.kind, p.prompt_text, p.question_text, p.done_text, p.parameter, p.price,
                                     p.merchant, p.texts, p.character, p.member}),
              std::vector<uint32_t>({9, 21, 22, 23, 24, 0x1234, 0x5678, texts_handle, handle(3), 3}));
    EXPECT_EQ(Text_subject, handle(3));
    EXPECT_EQ(Merchant_screen_calls.count, 1u) << "kinds 7 and 9 open the merchant";
    EXPECT_EQ(Merchant_screen_calls.merchant, 0x5678);
}

// Kind 10 lies inside the range and still has no effect, 13 is the first number above 12, and 255
// is the highest a byte can hold.
TEST_F(Places, KindsAbove12AndKind10DoNothingAndLeaveTheFlagClear) {
    join_member(1, 500);
    make_active(1);
    for (uint8_t kind : {10, 13, 200, 255}) {
        SCOPED_TRACE(int(kind));
        EXPECT_EQ(run(kind, 0) & EVENT_FLAG_RESULT, 0);
        EXPECT_EQ(Get_party_gold(), 500);
        EXPECT_TRUE(script.asked.questions.empty() && script.asked.numbers.empty() && windows().empty());
    }
}

TEST_F(Places, PayingAsksTakesTheGoldAndSetsTheSuccessFlag) {
    // Text 0 splits into a question and two button labels, text 1 lacks sub-block 1 and text 2 has
    // no sub-block. Without both sub-blocks the whole text is the question, its {BLOK000} marker
    // included, and no labels are passed.
    place_texts({"Both{BLOK000}Pay up{BLOK001}Leave it", "Only one{BLOK000}Yes please", "Plain question"});
    // Gold is counted in tenths, so a price of 125 is asked as 12.5. A question number of 255
    // gives system text 557 with the price; other numbers here pick one of the place's own texts.
    struct Case {
        const char* name;
        uint8_t question;
        uint32_t price;
        uint16_t answer;
        uint16_t result;
        int32_t gold_after;
        Strings questions, labels, windows;
    } cases[] = {
        {"price 0: no check, no question", 255, 0, 0, 1, 200, {}, {}, {}},
        {"above the gold", 255, 201, 1, 0, 200, {}, {}, {"T555"}},
        {"exactly the gold", 255, 200, 1, 1, 0, {"T557 20.0"}, {}, {}},
        {"system text 557 with 12.5", 255, 125, 1, 1, 75, {"T557 12.5"}, {}, {}},
        {"answered no", 255, 125, 0, 0, 200, {"T557 12.5"}, {}, {}},
        {"both sub-blocks", 0, 10, 1, 1, 190, {"Both"}, {"Pay up|Leave it"}, {}},
        {"only sub-block 0", 1, 10, 1, 1, 190, {"Only one{BLOK000}Yes please"}, {}, {}},
        {"no sub-block", 2, 10, 0, 0, 200, {"Plain question"}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The party is emptied before members join, so that each case starts with the same 120 +
        // 80 = 200 gold. The price of 200 is more than either member holds, so paying it has to
        // draw on both.
        std::memset(PartyList, 0, sizeof(uint16_t) * 7);
        join_member(1, 120);
        join_member(2, 80);
        make_active(1);
        script = Script{};
        script.answers = {c.answer};
        Standin_text_windows.clear();
        // Pay_place_price is called directly here, not through run, so the test supplies what it
        // reads: a running event context to take the success flag, the texts handle and the
        // question number.
        EventContext* ctx = Push_event_context();
        ctx->text_handle = texts_handle;
        PlaceParameters.texts = texts_handle;
        PlaceParameters.question_text = c.question;
        // With 201 against 200 gold the scripted yes is not used: text 555 comes up in place of
        // the question. Price 0 succeeds without asking, although the scripted answer is no.
        EXPECT_EQ(Pay_place_price(c.price), c.result);
        // The context's result flag has to agree with the returned value, for refusals as well as
        // for payments.
        EXPECT_EQ(ctx->flags & EVENT_FLAG_RESULT, c.result ? EVENT_FLAG_RESULT : 0);
        // Drops the pushed context so that contexts don't pile up from case to case. The flags
        // must be read before this.
        Event_context_depth = 0;
        EXPECT_EQ(Get_party_gold(), c.gold_after);
        EXPECT_EQ(script.asked.questions, c.questions);
        EXPECT_EQ(script.asked.labels, c.labels);
        EXPECT_EQ(windows(), c.windows);
    }
}

// A place's texts print in ink 1 whatever was drawn before them: the
// refusal of a price, the default done text and the place's own.
TEST_F(Places, TheirTextsPrintInInk1AfterEveryDrawingThatLeavesAnother) {
    place_texts({"Sleep well"});
    // With 50 gold and a single living member, a price of 60 is refused before any question, while
    // 20 is paid and leads on to the done text: 255 gives the default text 602, 0 the place's
    // first text.
    struct Case {
        const char* text;
        uint16_t price;
        uint8_t done;
        const char* shown;
    } cases[] = {
        {"the price refused", 60, 255, "T555"},
        {"the default done text", 20, 255, "T602"},
        {"the place's done text", 20, 0, "Sleep well"},
    };
    // The inn starts its rest as an action once it is paid. The watch answers that action, so the
    // test can look at the texts alone.
    Start_action_watch(REST_ACTION, ActionAnswer::refuse);
    for (const leaked_inks::Leak& leak : leaked_inks::kLeaks)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(leak.drawing) + ", then " + c.text);
            std::memset(PartyList, 0, sizeof(uint16_t) * 7);
            join_member(1, 50);
            make_active(1);
            script = Script{};
            script.answers = {1};
            Standin_text_windows.clear();
            Standin_text_window_inks.clear();
            // The drawing has to leave an ink other than the expected one, or the check for ink 1
            // would pass without showing anything. It runs right before the place action so that
            // nothing comes between them.
            ASSERT_TRUE(leak.leave()) << "the drawing left no ink of its own";
            run(PLACE_INN, c.price, 80, 255, 255, c.done);
            EXPECT_EQ(windows(), Strings{c.shown});
            EXPECT_EQ(Standin_text_window_inks, std::vector<uint16_t>{1});
        }
}

// ---- Inn and food seller ------------------------------------------------------------------

TEST_F(Places, TheInnChargesEachLivingMemberThenRestsThere) {
    join_member(1, 100);
    // The dead member isn't charged for a bed, but his 100 gold still counts for the party: 300 -
    // 2 x 20 = 260.
    join_member(2, 100, 0, member(0, 1u << CONDITION_DEAD));
    join_member(3, 100);
    make_active(1);
    Start_action_watch(REST_ACTION, ActionAnswer::refuse);
    script.answers = {1};
    EXPECT_EQ(run(PLACE_INN, 20, 80) & EVENT_FLAG_RESULT, EVENT_FLAG_RESULT);
    EXPECT_EQ(script.asked.questions, Strings{"T557 4.0"}) << "two living members at 2.0";
    EXPECT_EQ(Get_party_gold(), 260);
    EXPECT_EQ(windows(), Strings{"T602"});
    EXPECT_EQ(Action_watch.count, 1u) << "the rest, as action 61";
    EXPECT_EQ(Rest_kind, REST_AT_INN);

    // Answered no: nothing; nobody living: not even a question.
    script = Script{};
    // The action watch is not restarted here, so a count that stays at 1 means that no second rest
    // was started.
    Standin_text_windows.clear();
    EXPECT_EQ(run(PLACE_INN, 20, 80) & EVENT_FLAG_RESULT, 0);
    EXPECT_EQ(Get_party_gold(), 260);
    EXPECT_TRUE(windows().empty());
    EXPECT_EQ(Action_watch.count, 1u);
    // Member 2 is dead already, so this leaves nobody to charge. The inn must then end before the
    // price is handled, since a total of 0 would otherwise count as paid.
    for (uint16_t m : {1, 3}) set_word(m, CONDITIONS, 1u << CONDITION_DEAD);
    script = Script{};
    run(PLACE_INN, 20, 80);
    EXPECT_TRUE(script.asked.questions.empty() && windows().empty());
    EXPECT_EQ(Action_watch.count, 1u);
}

TEST_F(Places, TheFoodSellerOffersWhatThePartyCanPayForAndCarry) {
    place_texts({"How many loaves"});
    // The offer is the smallest of what the gold buys, what the members can still carry up to
    // 32767 each, and what the count can hold. 23 gold at 5 buys 4 rations. Three members with
    // 32767 gold and no food could buy and carry 98301, which is cut to 65535. At price 0 the
    // limit is 32767, although two empty members could carry 65534.
    struct Case {
        const char* name;
        std::vector<std::pair<uint16_t, uint16_t>> members;  // gold, food
        uint16_t price;
        int32_t maximum;  // 0: system text 555, no request
    } cases[] = {
        {"gold / price", {{23, 0}}, 5, 4},
        {"not one ration", {{4, 0}}, 5, 0},
        {"price 0", {{0, 0}, {0, 0}}, 0, 32767},
        {"what the members can still carry", {{500, 32760}, {0, 32767}}, 1, 7},
        {"a 16-bit count", {{32767, 0}, {32767, 0}, {32767, 0}}, 1, 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(PartyList, 0, sizeof(uint16_t) * 7);
        for (uint16_t m = 1; m <= c.members.size(); m++) join_member(m, c.members[m - 1].first, c.members[m - 1].second);
        make_active(1);
        script = Script{};
        Standin_text_windows.clear();
        // Prompt number 0 picks the place's own text. The purchase further down leaves the prompt
        // out and gets system text 588.
        run(PLACE_FOOD_SELLER, c.price, 0, 0);
        if (c.maximum == 0) {
            EXPECT_TRUE(script.asked.numbers.empty());
            EXPECT_EQ(windows(), Strings{"T555"});
        } else {
            ASSERT_EQ(script.asked.numbers.size(), 1u);
            EXPECT_EQ(script.asked.numbers[0], std::make_pair(c.maximum, std::string("How many loaves")));
        }
    }

    // Buying the most the members can carry: every ration placed, the price paid.
    std::memset(PartyList, 0, sizeof(uint16_t) * 7);
    // Only 7 rations fit, all with member 1, since member 2 is full. At 3 each they cost 21, so
    // 500 gold becomes 479, and both members end with 32767 rations.
    join_member(1, 500, 32760);
    join_member(2, 0, 32767);
    make_active(1);
    script = Script{};
    script.numbers = {7};
    script.answers = {1};
    Standin_text_windows.clear();
    EXPECT_EQ(run(PLACE_FOOD_SELLER, 3) & EVENT_FLAG_RESULT, EVENT_FLAG_RESULT);
    EXPECT_EQ(script.asked.numbers[0], std::make_pair(7, std::string("T588")));
    EXPECT_EQ(Get_party_food(), 2 * 32767);
    EXPECT_EQ(Get_party_gold(), 479);
    EXPECT_EQ(windows(), Strings{"T589"});

    // A free purchase asks no question; 0 ends silently.
    script = Script{};
    script.numbers = {0};
    Standin_text_windows.clear();
    // Member 1's food is emptied to make room again; with both members full there would be nothing
    // to offer.
    set_word(1, FOOD, 0);
    EXPECT_EQ(run(PLACE_FOOD_SELLER, 0) & EVENT_FLAG_RESULT, 0);
    EXPECT_TRUE(windows().empty());
    script.numbers = {5};
    // The success flag is set for a free purchase too, while a count of 0 leaves it clear.
    EXPECT_EQ(run(PLACE_FOOD_SELLER, 0) & EVENT_FLAG_RESULT, EVENT_FLAG_RESULT);
    EXPECT_TRUE(script.asked.questions.empty());
    EXPECT_EQ(Get_party_food(), 32767 + 5);
    EXPECT_EQ(Get_party_gold(), 479);
}

// ---- Trainers and healers -----------------------------------------------------------------

TEST_F(Places, TheSkillTrainerTrainsTheActiveMemberWithinGapPointsAndGold) {
    place_texts({"Lessons today"});
    // The lessons offered are the smallest of the training points, the gap between skill and
    // maximum, and the gold divided by the price. With 3 points, a gap of 50 - 40 = 10 and 25 gold
    // at 10 each, that is 2. At price 0 the gold sets no limit.
    struct Case {
        const char* name;
        uint16_t training, base, maximum, gold, price;
        uint8_t parameter;
        Strings windows;
        int32_t offered;  // 0: no request
    } cases[] = {
        {"3 points, gap 10, 25 gold at 10", 3, 40, 50, 25, 10, 0, {}, 2},
        {"price 0: the smaller of gap and points", 3, 40, 50, 0, 0, 1, {}, 3},
        {"the gap is smaller", 9, 48, 50, 100, 1, 2, {}, 2},
        {"no training points", 0, 40, 50, 100, 1, 0, {"T553"}, 0},
        {"at the maximum", 3, 50, 50, 100, 1, 0, {"T554"}, 0},
        {"above the maximum", 3, 60, 50, 100, 1, 0, {"T554"}, 0},
        {"cannot afford one", 3, 40, 50, 9, 10, 0, {"T555"}, 0},
        {"a parameter naming no skill", 3, 40, 50, 100, 1, 4, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(PartyList, 0, sizeof(uint16_t) * 7);
        // Parameter 4 names no skill, so skill 0 stands in for it when the records are built and
        // checked; the trainer itself still gets the 4.
        const uint8_t skill = c.parameter < 4 ? c.parameter : 0;
        // Member 1 is not active and has plenty of room to learn. His skill must stay at 5, which
        // shows that the active member is the one trained. He brings no gold, so the party's gold
        // is the case's own.
        join_member(1, 0, 0, member().u16(skill_at(skill), 5).u16(skill_at(skill) + 2, 99));
        join_member(2, c.gold, 0,
                    member().u16(TRAINING, c.training).u16(skill_at(skill), c.base).u16(skill_at(skill) + 2, c.maximum));
        make_active(2);
        script = Script{};
        Standin_text_windows.clear();
        run(PLACE_SKILL_TRAINER, c.price, c.parameter, 0);
        EXPECT_EQ(windows(), c.windows);
        if (c.offered) {
            ASSERT_EQ(script.asked.numbers.size(), 1u);
            EXPECT_EQ(script.asked.numbers[0], std::make_pair(c.offered, std::string("Lessons today")));
        } else {
            EXPECT_TRUE(script.asked.numbers.empty());
        }
        // The script holds no number here, so the request is recorded with its maximum but nothing
        // is bought.
        EXPECT_EQ(word(2, skill_at(skill)), c.base) << "nothing trained without an answer";
        EXPECT_EQ(word(1, skill_at(skill)), 5);
    }

    // Two lessons bought: skill + 2, points - 2, 2 x 10 paid, text 558.
    std::memset(PartyList, 0, sizeof(uint16_t) * 7);
    join_member(1, 25, 0, member().u16(TRAINING, 3).u16(skill_at(1), 40).u16(skill_at(1) + 2, 50));
    make_active(1);
    script = Script{};
    script.numbers = {2};
    script.answers = {1};
    Standin_text_windows.clear();
    run(PLACE_SKILL_TRAINER, 10, 1);
    EXPECT_EQ(script.asked.numbers[0].second, "T556");
    EXPECT_EQ(word(1, skill_at(1)), 42);
    EXPECT_EQ(word(1, TRAINING), 1);
    EXPECT_EQ(Get_party_gold(), 5);
    EXPECT_EQ(windows(), Strings{"T558"});
}

TEST_F(Places, TheHealerRefusesTheHealthyAndRaisesTheFallen) {
    place_texts({"unused", "Who is hurt"});
    // The requester's table has one word per party slot: 0 for a member who can be chosen, a
    // system text number for the refusal, and 0xFFFF for an empty slot. Member 1 is unhurt and
    // refused with 559.
    join_member(1, 300, 0, member(50));
    join_member(2, 0, 0, member(50).u16(LIFE, 0).u16(CONDITIONS, 1u << CONDITION_DEAD));
    make_active(1);
    script.numbers = {20};
    script.answers = {1};
    // Parameter 1 is the text shown as the title, although the prompt number passed is 0. The 300
    // gold buys 30 points, fewer than the 50 missing. Healing 20 costs 200 and leaves 100.
    EXPECT_EQ(run(PLACE_HEALER, 10, 1, 0) & EVENT_FLAG_RESULT, EVENT_FLAG_RESULT);
    EXPECT_EQ(script.asked.member_titles, Strings{"Who is hurt"}) << "the parameter names the prompt";
    EXPECT_EQ(script.asked.member_tables[0], (std::vector<uint16_t>{559, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}));
    EXPECT_EQ(script.asked.numbers[0], std::make_pair(30, std::string("T560"))) << "300 gold at 10 a point";
    EXPECT_EQ(word(2, LIFE), 20);
    EXPECT_EQ(word(2, CONDITIONS) & (1u << CONDITION_DEAD), 0);
    EXPECT_EQ(Get_party_gold(), 100);
    // The member served changes from the active one to the patient, and the text subject follows,
    // so that the closing text can speak of the patient.
    EXPECT_EQ(PlaceParameters.member, 2);
    EXPECT_EQ(Text_subject, handle(2));
    EXPECT_EQ(windows(), Strings{"T561"});

    // Everyone healthy: 626; the requester closed: silence.
    set_word(2, LIFE, 50);
    script = Script{};
    Standin_text_windows.clear();
    run(PLACE_HEALER, 10);
    EXPECT_EQ(script.asked.member_titles, Strings{"T563"});
    EXPECT_EQ(windows(), Strings{"T626"});
    set_word(2, LIFE, 10);
    script = Script{};
    script.members = {0xFFFF};
    Standin_text_windows.clear();
    run(PLACE_HEALER, 10);
    EXPECT_TRUE(windows().empty() && script.asked.numbers.empty());
    // Too poor for one point.
    script = Script{};
    // The party has 100 gold left from the first healing, one less than a single point costs here.
    run(PLACE_HEALER, 101);
    EXPECT_EQ(windows(), Strings{"T555"});
}

TEST_F(Places, TheConditionHealerListsCurableConditionsAndScalesThePrice) {
    // Member 1 has a curable condition on either side of exhaustion, condition 3. Member 2 has
    // exhaustion alone, which is enough to be chosen but leaves nothing on the list. The active
    // member 3 is healthy and refused.
    join_member(1, 1000, 0, member().u16(CONDITIONS, (1u << 2) | (1u << 3) | (1u << 6)));
    join_member(2, 0, 0, member().u16(CONDITIONS, 1u << 3));
    join_member(3, 0, 0, member());
    make_active(3);
    script.members = {1};
    script.answers = {1};
    EXPECT_EQ(run(PLACE_CONDITION_HEALER, 200) & EVENT_FLAG_RESULT, EVENT_FLAG_RESULT);
    EXPECT_EQ(script.asked.member_tables[0], (std::vector<uint16_t>{0, 0, 559, 0xFFFF, 0xFFFF, 0xFFFF}));
    EXPECT_EQ(script.asked.list_titles, Strings{"T608"});
    // List entries pair a condition number with its refusal text, 0 meaning that it can be cured.
    // Condition 2 is the one treated: 200 x 150 % = 300 is paid and condition 6 stays.
    EXPECT_EQ(script.asked.lists[0], (std::vector<std::pair<uint16_t, uint16_t>>{{2, 0}, {6, 0}}))
        << "exhaustion has factor 0";
    EXPECT_EQ(script.asked.questions, Strings{"T557 30.0"}) << "200 x 150 %";
    EXPECT_EQ(word(1, CONDITIONS), (1u << 3) | (1u << 6));
    EXPECT_EQ(Get_party_gold(), 700);
    EXPECT_EQ(windows(), Strings{"T625"});

    // Only exhaustion: chosen, but the list is empty and the kind ends silently.
    script = Script{};
    script.members = {2};
    Standin_text_windows.clear();
    EXPECT_EQ(run(PLACE_CONDITION_HEALER, 200) & EVENT_FLAG_RESULT, 0);
    // The list request is made even with no entries, which is why there is a list to look at here.
    EXPECT_TRUE(script.asked.lists[0].empty());
    EXPECT_TRUE(windows().empty() && script.asked.questions.empty());
}

TEST_F(Places, TheCurseRemoverChargesOncePerMemberForEveryCursedItem) {
    // Slots 1 and 2 are worn on the body and slot 10 is in the backpack. The price of 300 is taken
    // once for both body items, so 500 gold becomes 200.
    Record cursed = member();
    put_packet(cursed, slot_at(1), 1, PLAIN, PACKET_FLAG_CURSED);
    put_packet(cursed, slot_at(2), 1, PLAIN, PACKET_FLAG_CURSED);
    put_packet(cursed, slot_at(10), 1, PLAIN, PACKET_FLAG_CURSED);
    join_member(1, 500);
    join_member(2, 0, 0, cursed);
    make_active(1);
    script.answers = {1};
    run(PLACE_CURSE_REMOVER, 300, 0, 0);
    EXPECT_EQ(script.asked.member_titles, Strings{"T745"}) << "never a place text";
    EXPECT_EQ(script.asked.member_tables[0][0], 718);
    EXPECT_EQ(script.asked.questions, Strings{"T557 30.0"});
    EXPECT_EQ(Get_party_gold(), 200);
    EXPECT_EQ(word(2, slot_at(1) + 4) | word(2, slot_at(2) + 4), 0) << "the cursed body items are gone";
    EXPECT_EQ(word(2, slot_at(10) + 4), PLAIN) << "the backpack keeps its own";
    EXPECT_EQ(windows(), Strings{"T562"});
    script = Script{};
    Standin_text_windows.clear();
    // The cursed item left in the backpack doesn't make the member a customer again, so the second
    // visit finds nobody to treat and shows 744.
    run(PLACE_CURSE_REMOVER, 300);
    EXPECT_EQ(windows(), Strings{"T744"});
}

TEST_F(Places, TheSpellTeacherTeachesTheHighestSlotOfTheClass) {
    // Spell data: class c's spells need level c + 1; names are system texts.
    const auto mage = [](uint8_t classes, uint8_t level, uint32_t known) {
        // The class mask has one bit per class, 0x02 being class 1, and each class has its own
        // 32-bit word of known spells, here the one for class 1.
        return member().u8(CLASS_MASK, classes).u8(LEVEL, level).u32(KNOWN + 4 * 1, known);
    };
    join_member(1, 500, 0, mage(0x02, 1, 0));
    // Member 2 has classes 0 and 1 and level 2, just enough for class 1. Bit 2 marks spell number
    // 2 as known. Member 3 stands in a higher slot with a better level but is dead, so he is
    // passed over.
    join_member(2, 0, 0, mage(0x03, 2, 1u << 2));
    join_member(3, 0, 0, mage(0x02, 9, 0).u16(CONDITIONS, 1u << CONDITION_DEAD));
    make_active(1);
    std::vector<std::pair<uint16_t, uint16_t>> expected;
    // The list counts spells from 0 while their numbers start at 1, so entry 1 is the known spell
    // 2 and is refused with 188. Spells without an implementation are left out.
    for (uint16_t i = 0; i < SpellClassCounts[1]; i++)
        if (Is_spell_implemented(1, uint16_t(i + 1))) expected.push_back({i, uint16_t(i == 1 ? 188 : 0)});
    uint16_t chosen = 0xFFFF;
    for (const auto& [i, r] : expected)
        if (r == 0) chosen = i;
    // Guards the rest of the test: without a spell free to learn, chosen + 1 would wrap round to
    // 0.
    ASSERT_NE(chosen, 0xFFFF);
    script.entries = {chosen};
    script.answers = {1};
    run(PLACE_SPELL_TEACHER, 10, 1);
    EXPECT_EQ(PlaceParameters.member, 2) << "the living member of the class in the highest slot";
    EXPECT_EQ(script.asked.list_titles, Strings{"T631"});
    EXPECT_EQ(script.asked.lists[0], expected);
    EXPECT_EQ(script.asked.questions, Strings{"T557 2.0"}) << "learn level 2 x 10";
    EXPECT_EQ(Character_knows_spell(handle(2), 1, uint16_t(chosen + 1)), 1);
    EXPECT_EQ(Get_party_gold(), 480);
    EXPECT_EQ(windows(), Strings{"T190"});

    // A level below the requirement is refused with 189; no pupil: 628.
    set_word(2, LEVEL, 1);
    script = Script{};
    run(PLACE_SPELL_TEACHER, 10, 1);
    for (const auto& [i, r] : script.asked.lists[0]) EXPECT_TRUE(r == 188 || r == 189) << i;
    Standin_text_windows.clear();
    script = Script{};
    // Nobody's class mask has the bit of class 4, so there is no pupil.
    run(PLACE_SPELL_TEACHER, 10, 4);
    EXPECT_EQ(windows(), Strings{"T628"});
}

// ---- Item services ------------------------------------------------------------------------

TEST_F(Places, ItemServicesWorkOnTheActiveMembersSlotsByTheItemPrice) {
    place_texts({"unused", "Show me"});
    Record r = member();
    // The last arguments are the flags, the charges and the times recharged. Slot 16 has been
    // recharged twice and is refused although it holds only 2 of 10 charges.
    put_packet(r, slot_at(2), 1, PLAIN, PACKET_FLAG_BROKEN);      // body
    put_packet(r, slot_at(12), 1, PLAIN, PACKET_FLAG_IDENTIFIED);  // backpack
    put_packet(r, slot_at(15), 1, WAND, 0, 3, 0);
    put_packet(r, slot_at(16), 1, WAND, 0, 2, 2);
    put_packet(r, slot_at(17), 1, ROD, 0, 1, 0);
    put_packet(r, slot_at(18), 1, WAND, 0, 10, 0);
    join_member(1, 200, 0, r);
    Record other = member();
    // The same broken item in the same slot of the other member would show a service that worked
    // on the wrong record.
    put_packet(other, slot_at(2), 1, PLAIN, PACKET_FLAG_BROKEN);
    join_member(2, 0, 0, other);
    make_active(1);

    // Identifier: 40 % of 250 is 100; the identified item refused with 565.
    script.items = {2};
    script.answers = {1};
    run(PLACE_IDENTIFIER, 40, 1, 0);
    EXPECT_EQ(script.asked.item_titles, Strings{"Show me"});
    const std::vector<std::pair<uint16_t, uint16_t>> identify = {{2, 0}, {12, 565}, {15, 0}, {16, 0}, {17, 0}, {18, 0}};
    EXPECT_EQ(script.asked.item_tables[0], identify);
    EXPECT_EQ(script.asked.questions, Strings{"T557 10.0"});
    // Identifying adds its flag and leaves the broken one, which the repairer needs afterwards.
    EXPECT_EQ(byte(1, slot_at(2) + 3), PACKET_FLAG_BROKEN | PACKET_FLAG_IDENTIFIED);
    EXPECT_EQ(Get_party_gold(), 100);
    EXPECT_EQ(windows(), Strings{"T566"});

    // Repairer: only the broken item; the other member's stays broken.
    script = Script{};
    script.items = {2};
    script.answers = {1};
    Standin_text_windows.clear();
    // Parameter 0 doesn't bring up the place's text 0; the title is system text 591. The price is
    // 20 % of 250, so 100 gold becomes 50.
    run(PLACE_REPAIRER, 20, 0);
    EXPECT_EQ(script.asked.item_titles, Strings{"T591"});
    const std::vector<std::pair<uint16_t, uint16_t>> repair = {{2, 0}, {12, 590}, {15, 590}, {16, 590}, {17, 590}, {18, 590}};
    EXPECT_EQ(script.asked.item_tables[0], repair);
    EXPECT_EQ(byte(1, slot_at(2) + 3), PACKET_FLAG_IDENTIFIED);
    EXPECT_EQ(byte(2, slot_at(2) + 3), PACKET_FLAG_BROKEN);
    EXPECT_EQ(Get_party_gold(), 50);
    EXPECT_EQ(windows(), Strings{"T592"});

    // Recharger: 93 without a spell, 567 full, 568 recharged too often (even
    // with few charges); 3 of 10 charges at 5 a charge with 20 gold: 4 offered.
    set_word(1, GOLD, 20);
    script = Script{};
    script.items = {15};
    script.numbers = {4};
    script.answers = {1};
    Standin_text_windows.clear();
    run(PLACE_RECHARGER, 5);
    const std::vector<std::pair<uint16_t, uint16_t>> recharge = {{2, 93}, {12, 93}, {15, 0}, {16, 568}, {17, 93}, {18, 567}};
    EXPECT_EQ(script.asked.item_tables[0], recharge);
    EXPECT_EQ(script.asked.numbers[0], std::make_pair(4, std::string("T570")));
    EXPECT_EQ(byte(1, slot_at(15) + 1), 7);
    // The recharge count goes up by one for the purchase, not by one for each of the 4 charges.
    EXPECT_EQ(byte(1, slot_at(15) + 2), 1);
    EXPECT_EQ(Get_party_gold(), 0);
    EXPECT_EQ(windows(), Strings{"T571"});
    // Now too poor for one charge.
    script = Script{};
    // Recharged once, the wand can still be chosen, so it is the empty purse that ends this visit
    // with 555.
    script.items = {15};
    Standin_text_windows.clear();
    run(PLACE_RECHARGER, 5);
    EXPECT_EQ(windows(), Strings{"T555"});
    EXPECT_TRUE(script.asked.numbers.empty());
}

TEST_F(Places, NothingChangesUnlessThePriceIsPaid) {
    Record r = member();
    put_packet(r, slot_at(12), 1, PLAIN, 0);
    join_member(1, 1000, 0, r);
    make_active(1);
    script.items = {12};
    // The price is 40 % of 250 = 100 and the party has 1000, so only the answer no stands in the
    // way.
    script.answers = {0};
    EXPECT_EQ(run(PLACE_IDENTIFIER, 40) & EVENT_FLAG_RESULT, 0);
    EXPECT_EQ(byte(1, slot_at(12) + 3), 0);
    EXPECT_EQ(Get_party_gold(), 1000);
    EXPECT_TRUE(windows().empty());
    // The item request closed: no question.
    script = Script{};
    run(PLACE_REPAIRER, 40);
    EXPECT_TRUE(script.asked.questions.empty());
}

}  // namespace
