// The demo's texts: every number the game shows is worded for what it does there.
#include "fixture.h"

namespace demo_gen_test {

namespace {

// Every system text number that the game shows has a wording of its own:
// these read "(unused)" before, among them the combat actions' messages,
// the formation button's description and the refusals of the member and
// item requesters.
TEST(DemoTexts, EveryNumberTheGameShowsIsWorded) {
    for (int n : {129, 195, 196, 443, 444, 445, 446, 449, 451, 452, 453, 454, 455, 541, 544, 567, 568, 627, 666, 718})
        EXPECT_NE(demo_data::System_text(n), "(unused)") << n;
}

// Every use of the system texts whose numbers serve more than one place, or
// whose wording tells what the game does, beside its number: where the game
// shows it and what is true there. A wording that fits one use and misleads
// in another (a refusal worded as a success, an effect the code does not
// have) fails on the use it misleads. Words are matched without case. The
// status line prints a text as it is, without the game's text commands, in
// 176 pixels.
bool Says(const std::string& text, const std::string& word) {
    std::string t = text, w = word;
    for (char& c : t) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : w) c = char(std::tolower(static_cast<unsigned char>(c)));
    return t.find(w) != std::string::npos;
}

struct TextUse {
    int number;
    const char* use;
    bool status_line;
    std::vector<std::string> says, never;
};

TEST(DemoTexts, EachUseOfANumberIsWordedForWhatTheGameDoesThere) {
    const TextUse kUses[] = {
        // Temporary effects (combat/temporary_effects.cpp): slot 0 doubles
        // the attacks per round, slot 3 takes a quarter of the life points
        // and raises strength and the combat skills by half.
        {419, "slot 0 starts: the participant's attacks per round double", false, {"%s", "twice"}, {"protect", "ward"}},
        {737, "slot 0 ends: single attacks again", false, {"%s", "usual"}, {"protect", "ward"}},
        {422, "slot 3 starts: strength raised for a quarter of the life points", false, {"%s", "strength"}, {"heal"}},
        {738, "slot 3 ends: the strength goes back", false, {"%s", "strength"}, {}},
        {739, "slot 1 starts: condition 4, no action but a magic item", false, {"%s", "paralysed"}, {}},
        {740, "slot 1 ends", false, {"%s", "move"}, {}},
        {627, "slot 2 starts: condition 7 halves the combat skills", false, {"%s", "blind"}, {}},
        {629, "slot 2 ends", false, {"%s", "see"}, {}},
        // Special items put into use (invitems_menu.cpp, 753 + n): bit 0 the
        // direction window, bit 1 the sighting window, bit 3 (the demo's
        // pocket clock) the clock; bit 2 turns on no window.
        {753, "special item 0 turns the direction window on", false, {"way"}, {}},
        {754, "special item 1 turns the sighting window on", false, {"sees"}, {"time"}},
        {755, "special item 2 put into use: no window", false, {"done", "once"}, {"shows", "advanced"}},
        {756, "special item 3 turns the clock window on", false, {"time"}, {"lens"}},
        // ... and 755 the participant menu's Advance refused once the party
        // has advanced this round (combat/participant_menu.cpp).
        {755, "Advance refused: the party advanced this round", true, {"done", "once"}, {"shows", "now", "case"}},
        // The 3D view's pointer (map/map3d_pick.cpp): too far to examine,
        // talk to, touch; a member's portrait while a drag is over it
        // (statarea_members.cpp): the backpack, purse or food is full.
        {596, "3D pointer: too far to examine", true, {"too far"}, {"%"}},
        {596, "portrait under a dragged item: the backpack is full", true, {"room"}, {"give"}},
        {597, "3D pointer: too far to talk to", true, {"too far"}, {"%"}},
        {597, "portrait under dragged gold: the member's purse is full", true, {"gold"}, {"give"}},
        // ... and 597 the refusal of a sale whose gold the purses cannot hold
        // (invitems_menu.cpp, a text window).
        {597, "sale refused: the purses hold no more gold", false, {"gold"}, {"sold", "thank", "done"}},
        {598, "3D pointer: too far to touch", true, {"too far"}, {"%"}},
        {598, "portrait under dragged food: the member's food is full", true, {"food"}, {"give"}},
        // What a conversation partner without an answer says
        // (dialogue/dialogue_entries.cpp): to a word outside and inside the
        // party (497, 498) and to a word not in the dictionary (509, 510),
        // never an item's refusal; the end (503, 504), after which the
        // conversation ends all the same.
        {497, "a word not answered, partner outside the party", false, {"that"}, {"use", "want", "keep"}},
        {498, "a word not answered, partner in the party", false, {"that"}, {"use", "want", "keep"}},
        {499, "an offered item not answered", false, {"want"}, {}},
        {509, "a word not in the dictionary, partner outside the party", false, {"word"}, {"use", "want", "keep"}},
        {510, "a word not in the dictionary, partner in the party", false, {"word"}, {"use", "want", "keep"}},
        {503, "the end not answered: the conversation ends", false, {}, {"not now", "nothing to say"}},
        {504, "the end not answered, partner in the party: it ends", false, {}, {"not now", "nothing to say"}},
        // The item details window's second spell line: the packet's
        // recharges and the item's most (examitem.cpp); the charges stand
        // beside the spell's name.
        {693, "examine details: recharges so far / at most", false, {"recharge"}, {}},
        // 184: the item menu's refusal of an item without charges; the
        // location kind 18 that would share it marks no demo location.
        {184, "item menu: no charges left", true, {"charges"}, {}},
        // The rest spell (party_spells.cpp) refused before 9 hours without rest.
        {413, "rest spell refused: nobody is tired yet", false, {"yet"}, {"rested", "feels"}},
        // The inventory of a member of condition 5 (fled) refused: the member
        // menu's disabled entry (statarea_members.cpp) and the inventory key
        // (party.cpp).
        {757, "inventory refused on the member menu: the member fled", true, {"fled"}, {"{"}},
        {757, "inventory key refused: the member fled", false, {"fled"}, {}},
        // A member's timed spell effects on the condition display
        // (invento_displays.cpp, 670 + slot): damage, protection, resistance.
        {670, "timed effect slot 0: a damage bonus", false, {"damage"}, {"protection"}},
        {671, "timed effect slot 1: a protection bonus", false, {"protection"}, {"strength"}},
        {672, "timed effect slot 2: a magic-resistance bonus", false, {"resist"}, {"light"}},
        // A dead member refused during a battle (party_logic.cpp, the member
        // requester's status line).
        {759, "member requester in a battle: the member is dead", true, {"dead", "not on"}, {}},
        // Condition names (609 + bit) and their announcements (762 + bit),
        // after what each bit does in the game logic.
        {613, "condition 4: cannot act", true, {"paralys"}, {}},
        {766, "condition 4 set", false, {"paralys"}, {}},
        {614, "condition 5: set by fleeing", true, {"fled"}, {"asleep"}},
        {767, "condition 5 set", false, {"fled"}, {"asleep"}},
        {615, "condition 6: no effect", true, {}, {"fright", "fear", "panic"}},
        {616, "condition 7: close and ranged combat halved", true, {"blind"}, {}},
        {617, "condition 8: retreats, neither attacks nor casts", true, {"panic"}, {"drunk"}},
        {770, "condition 8 set", false, {"panic"}, {"drunk"}},
        {618, "condition 9: no action until hurt", true, {"asleep"}, {}},
        {771, "condition 9 set", false, {"asleep"}, {}},
        {619, "condition 10: acts at random, against either side", true, {"confused"}, {"lost"}},
        {772, "condition 10 set", false, {"confused"}, {"lost"}},
        {620, "condition 11: casts no spells", true, {"silenced"}, {"curse"}},
        {773, "condition 11 set", false, {"silenced"}, {"curse"}},
        // Quit's question after the temporary save failed (mainmenu.cpp):
        // yes ends the game without it, no goes back to the menu.
        {778, "Quit after a failed temporary save: yes leaves the game unsaved", false,
         {"not saved", "lost", "quit", "?"}, {"%", "{", "saved."}},
        // SETUP.INI not written: the saved or loaded game's number (saveload.cpp),
        // the options window's settings (options_window.cpp).
        {779, "the number of a game saved or loaded not recorded: Continue starts the older one", false,
         {"SETUP.INI", "Continue", "older", "not this"}, {"%", "{"}},
        {780, "the options not written: in effect until the game ends", false,
         {"SETUP.INI", "settings", "until the game ends", "old"}, {"%", "{"}},
    };
    for (const TextUse& u : kUses) {
        SCOPED_TRACE(testing::Message() << u.number << ", " << u.use);
        const std::string text = demo_data::System_text(u.number);
        for (const std::string& w : u.says) EXPECT_TRUE(Says(text, w)) << "\"" << text << "\" lacks " << w;
        for (const std::string& w : u.never) EXPECT_FALSE(Says(text, w)) << "\"" << text << "\" says " << w;
        if (u.status_line) {
            EXPECT_EQ(text.find('{'), std::string::npos) << text;
            EXPECT_LE(demo_data::Text_width(text), 176) << text << ": wider than the status line";
        }
    }
}

// Each spell's name (202 + 30 x class + number) says what its handler does,
// and only the spells that heal or cure are named so.
TEST(DemoTexts, SpellNamesSayWhatTheirHandlersDo) {
    struct Named {
        int cls, number;
        const char* handler;
        const char* says;
    };
    const Named kSpells[] = {
        {0, 1, "two sprites cover the target, condition 4", "bind"},
        {0, 4, "temporary effect slot 0: twice the attacks", "swift"},
        {0, 9, "heals 25 % of the maximum", "heal"},
        {0, 13, "condition 9: no action until hurt", "slumber"},
        {0, 17, "clears condition 6 (drunk)", "sobr"},
        {0, 18, "clears condition 7 (blinded)", "sight"},
        {0, 19, "clears condition 1 (poisoned)", "poison"},
        {0, 21, "the party light", "light"},
        {1, 1, "clears most conditions and heals", "restore"},
        {1, 2, "shows the automap", "map"},
        {1, 5, "heals 60 % of the maximum", "heal"},
        {1, 10, "condition 11: no spells", "silence"},
        {1, 11, "rest: ends exhaustion, restores the points", "rest"},
        {2, 1, "slot 3: a quarter of the life points for strength", "berserk"},
        {2, 6, "protection and spell resistance of the members", "shield"},
        {2, 7, "heals 40 % of the maximum", "heal"},
        {3, 7, "lays a trap on squares", "trap"},
        {3, 8, "lays a trap on squares", "trap"},
        {3, 13, "protection and spell resistance of the caster", "shield"},
        {3, 15, "removes square effects", "dispel"},
        {5, 1, "condition 8: retreat", "panic"},
        {5, 2, "condition 1: poisoned", "poison"},
        {5, 3, "condition 11: no spells", "silence"},
        {5, 4, "condition 2: diseased", "plague"},
    };
    for (const Named& s : kSpells)
        EXPECT_TRUE(Says(demo_data::System_text(202 + 30 * s.cls + s.number), s.says))
            << s.cls << ":" << s.number << " (" << s.handler << ") is called "
            << demo_data::System_text(202 + 30 * s.cls + s.number);
    const std::set<int> healing = {202 + 9, 202 + 17, 202 + 18, 202 + 19, 202 + 30 + 1, 202 + 30 + 3, 202 + 30 + 5,
                                   202 + 60 + 7};
    for (int n = 203; n <= 412; n++) {
        if (healing.count(n)) continue;
        const std::string name = demo_data::System_text(n);
        for (const char* w : {"heal", "cure", "mend", "protect", "ward"})
            EXPECT_FALSE(Says(name, w)) << n << " " << name;
    }
}

// Every yes/no question a map asks (a Query event of kind 31, its map text
// in word 6) ends its question, before the labels of its answers
// ({BLOK...}), with a question mark: the riddle's keeper asked "What rises
// every morning and never tires" as if it were said.
TEST(DemoTexts, EveryQuestionAMapAsksEndsWithItsQuestionMark) {
    Tree t;
    demo_data::Build_demo_tree(&t);
    std::vector<Bytes> maps;
    OnlySubfile(t, "XLDLIBS/MAPDATA3.XLD", &maps);
    xld_writer::Library texts;
    const Bytes& file = t.files["XLDLIBS/ENGLISH/MAPTEXT3.XLD"];
    ASSERT_TRUE(xld_writer::Parse(file.data(), file.size(), &texts));
    int questions = 0;
    for (const uint16_t n : {demo_data::kFirstMap, demo_data::kClearingMap, demo_data::kDungeonMap}) {
        SCOPED_TRACE(n);
        const size_t i = size_t(xld_writer::SubfileIndex(n));
        ASSERT_LT(i, maps.size());
        MapEvents ev(maps[i]);
        const Bytes& block = texts.subfiles.at(i);
        for (uint16_t b = 0; b < ev.sections.event_block_count; b++) {
            const size_t at = ev.Block(b);
            if ((*ev.m)[at] != 12 || (*ev.m)[at + 1] != 31) continue;
            const std::string text = MapText(block, ev.u16(at + 6));
            const std::string question = text.substr(0, text.find("{BLOK"));
            ASSERT_FALSE(question.empty()) << "block " << b;
            EXPECT_EQ(question.back(), '?') << text;
            questions++;
        }
    }
    EXPECT_GE(questions, 1) << "the riddle's keeper asks one";
}

}  // namespace
}  // namespace demo_gen_test
