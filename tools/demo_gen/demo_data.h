// The demo game directory: a small, complete set of original game data made
// from the file formats alone, and the check that validates a game directory.
//
// The generator is deterministic: the same bytes on every run and machine
// (fixed order, integer arithmetic only, no clock, no host randomness). The
// tree is built in memory first; Write_tree_atomic writes it into a fresh
// temporary directory beside the target and renames that into place, so an
// interrupted run never leaves a half-written game directory behind.
//
// Host-side code: host files and host memory only, no game service.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace demo_data {

using Bytes = std::vector<uint8_t>;

// A directory tree: files and (possibly empty) folders by relative path,
// '/' as separator. Ordered maps keep every walk in a fixed order.
struct Tree {
    std::map<std::string, Bytes> files;
    std::set<std::string> dirs;
};

// Numbers the demo data uses; the check holds a directory to them.
inline constexpr uint16_t kFirstMap = 300;
inline constexpr int kFirstMapX = 31, kFirstMapY = 76;
// Map 300's palette (daylight, with night palette 47) and its music number,
// which plays song 43 and no ambient track.
inline constexpr uint16_t kFirstMapPalette = 1, kFirstMapNightPalette = 47;
// The 3D dungeon: 12 x 12 squares, lab data 1, its automap in AUTOMAP3.XLD.
inline constexpr uint16_t kDungeonMap = 302;
inline constexpr int kDungeonW = 12, kDungeonH = 12;
// Map 302's events: the sign west of the arrival row (Examine) and the
// barred door north of the arrival square (Touch), both walls.
inline constexpr uint16_t kDungeonSignX = 7, kDungeonSignY = 10;
inline constexpr uint16_t kDungeonDoorX = 10, kDungeonDoorY = 9;
// Map 300's way down to map 302: a Map exit square inside the walking
// course, three squares north-west of the start square, so that Up and Left
// held together from there walk onto it (no other walk crosses it); it puts
// the party on the 3D map's arrival square facing west.
inline constexpr int kDungeonExitX = 28, kDungeonExitY = 73;
inline constexpr uint16_t kDungeonArrivalX = 10, kDungeonArrivalY = 10;
// Map 302's way back up: a flight of steps (floor 4) in the nook south-east
// of the arrival square, one step sideways from the square behind it; a
// Map exit square (Normal) that puts the party on map 300 east of the way
// down, beside it and not on it, facing east.
inline constexpr uint16_t kDungeonStepsX = 11, kDungeonStepsY = 11;
inline constexpr int kDungeonReturnX = kDungeonExitX + 1, kDungeonReturnY = kDungeonExitY;
// Map 302's watcher: a person standing still (NPC slot 5) in the corridor
// south of the arrival row, which runs west to the foot of the western
// corridor, in view of the arrival square facing west (through the
// corridor's opening) and west of where the walks along these rows turn
// back.
// His figure (object group 3) stands kDungeonWatcherFigureZ units from his
// square's southern edge, in the middle across, so that all of it shows
// past the corner of the wall west of the opening.
inline constexpr uint16_t kDungeonWatcherX = 5, kDungeonWatcherY = 11, kDungeonWatcherSlot = 5;
inline constexpr int16_t kDungeonWatcherFigureZ = 128;
inline constexpr uint16_t kFirstMapMusic = 56, kFirstMapSong = 43;
// Map 300's walking course around the start square: plain floor free of
// NPCs and routes (the square three north-west of the start,
// kDungeonExit*, leads down to map 302), ended in the east by a hedge
// column whose class bits refuse every movement class; the sign stands
// west of the course.
inline constexpr int kCourseLeft = 28, kCourseTop = 70, kCourseRight = 33, kCourseBottom = 80;
inline constexpr int kHedgeX = 34, kHedgeTop = 60, kHedgeBottom = 82;
inline constexpr int kSignX = 27, kSignY = 77;
// Two hedged pens in the north, each with a gate in its southern side that
// refuses movement class 1 alone: Tobin (record 3, a chasing person) and a
// wolf pack (record 2, a wandering monster group) are of class 1, the party
// on foot of class 0.
struct Pen {
    int left, top, right, bottom, gate_x;
};
inline constexpr Pen kPens[] = {{8, 16, 16, 24, 12}, {36, 18, 44, 26, 40}};
inline constexpr int kChaserStartX = 12, kChaserStartY = 20, kWolfStartX = 40, kWolfStartY = 22;
// Brannock (record 0) stands at (30, 50); Ostra (record 1) walks x = 20
// between rows 40 and 52 by the hour; Hesk (record 4) paces row 46.
inline constexpr int kBrannockX = 30, kBrannockY = 50, kLaneY = 46;
// Corwen (party character 2, in no new game's party; record 5, a person of
// kind 0 without a chain) stands east of the path beside Brannock, facing
// south, in the gap of a hedge two squares long, north of the hedge's end
// of the walking course: held north from there, the party stops in front
// of him. His event sets 6 and 7 talk: set 6 greets with text 1 of texts 6
// and sets text 2 as the topic text (topics 10-12), and its text 0 holds
// the FAQ answer; set 7 answers the topics (action 8, value 2, sub-values
// 10-12) with its texts 0-2, the last one then ending the conversation,
// and in chains 3-7 the standard entries: the word "pond" (answered with
// text 6 before his entries), the torch
// offered (taken), the join and the leave (each carried out only when it
// can be, and said) and the end; chain 8 the word "path" (answered with
// text 7), chain 9 the word "ford" and chains 10-29 the twenty topics
// "path" brings.
// kCorwenTexts: [0] texts 6 without their marks (the FAQ answer, the
// greeting, the topic text's first part), [1] texts 7.
inline constexpr int kCorwenX = 33, kCorwenY = 50;
inline constexpr uint16_t kCorwenCharacter = 2, kCorwenSlot = 5, kCorwenFigure = 10, kCorwenPortrait = 2;
inline constexpr uint16_t kCorwenSets[2] = {6, 7};
inline constexpr uint16_t kCorwenGreetingText = 1, kCorwenTopicText = 2;
// He answers the word number of "pond" and the offer of the torch (item 1).
inline constexpr uint16_t kCorwenWord = 6, kCorwenItem = 1;
// Text 3 of texts 7: the labels of the standard entries he offers after
// "pond" (sub-blocks 0-4), set as the topic text with its own entries.
inline constexpr uint16_t kCorwenEntryLabelText = 3;
inline constexpr const char* kCorwenEntryLabels =
    "Anything else?{BLOK000}Ask about a word{BLOK001}Offer an item{BLOK002}Join us{BLOK003}Leave us{BLOK004}Goodbye";
// Text 4 of texts 7: his twenty topics (sub-blocks 10-29, kCorwenManyTopics
// in order), set as the topic text when he is asked about "path" (word
// number kCorwenManyTopicsWord): a list taller than the screen. They begin
// with his own first two topics and end with his farewell, answered with
// texts 0-2 as in his first list (the farewell then ending the
// conversation); the others he answers with kCorwenTopicAnswers, texts 5
// and 8 onwards (Corwen_topic_answer_text).
inline constexpr uint16_t kCorwenManyTopicsWord = 9, kCorwenManyTopicsText = 4;
inline constexpr const char* kCorwenManyTopicsLead = "Ask away.";
inline constexpr int kCorwenManyTopicCount = 20;
inline constexpr const char* kCorwenManyTopics[kCorwenManyTopicCount] = {
    "The road north", "The weather",   "The inn",        "The shops",      "The traders",
    "The locked door", "The iron chest", "The wolves",    "Tobin",          "Brannock",
    "Ostra",          "Hesk",          "The Cold Steps", "Maren",          "Dell",
    "The clearing",   "The riddle",    "The number lock", "The spring",    "Goodbye for now",
};
inline constexpr int kCorwenTopicAnswerCount = kCorwenManyTopicCount - 3;
inline constexpr const char* kCorwenTopicAnswers[kCorwenTopicAnswerCount] = {
    "Walk west along the main row until the inn stops you. A room costs two gold a head.",
    "Beside the inn the row has a food seller, a healer, a trainer and more. Touch a door to go in.",
    "Two traders keep stalls beyond the hedge east of the crossing. One sells herbs and torches, the other "
    "buys even broken things.",
    "The door in the eastern hedge north of the crossing is locked. Tamsin carries its key.",
    "Beside that door stands an iron chest with a rusty lock. Mind the needle in it.",
    "A wolf pack is penned far to the north. Go through its gate only if you want a fight.",
    "Tobin is penned up far to the north west. He runs at anyone who comes near.",
    "Brannock hums on the green beside me all day. He means no harm.",
    "Ostra walks the west lane by the hour. You could set a clock by her.",
    "Hesk paces the lane north of us and hardly stops for a word.",
    "Just north west of the crossing a way leads down to the Cold Steps.",
    "Maren keeps watch at the end of a corridor in the Cold Steps.",
    "Dell taps the stones of the Cold Steps with his hammer.",
    "Follow the lanes west and you come out at a quiet clearing with a bench to rest on.",
    "South west of the crossing a keeper asks a riddle. The right answer earns gold.",
    "The post beside the riddle keeper has a riddle carved on it. Click the arrows of its number to count out "
    "the answer.",
    "A spring on the row south of the crossing eases your pain. Mind the snare beside it.",
};
// The text of texts 7 that answers topic k (0-19) of his twenty.
constexpr uint16_t Corwen_topic_answer_text(int k) {
    return k < 2 ? uint16_t(k) : k == kCorwenManyTopicCount - 1 ? 2 : k == 2 ? 5 : uint16_t(5 + k);
}
// Texts 6 and 7 of texts 7: what he says in the text area when asked about
// "pond" and about "path", before his entries or topics follow.
inline constexpr uint16_t kCorwenPondAnswerText = 6, kCorwenPathAnswerText = 7;
inline constexpr const char* kCorwenPondAnswer = "The pond is deep and cold.";
inline constexpr const char* kCorwenPathAnswer = "The path has a story at every bend.";
// Texts 24-28 of texts 7, after his topics' answers: his answer to "ford"
// (word number kCorwenFordWord,
// which text 0 marks as known when he speaks of the ford), and what he
// says to the join and the leave: joined, already one of the party, not
// one of the party (he stays where he is), leaving (then he leaves).
inline constexpr uint16_t kCorwenFordWord = 10;
inline constexpr uint16_t kCorwenFordAnswerText = 24, kCorwenJoinedText = 25, kCorwenAlreadyJoinedText = 26,
                          kCorwenNotJoinedText = 27, kCorwenLeavingText = 28;
inline constexpr const char* kCorwenWordTexts[] = {
    "The ford is shallow in summer but not after rain.", "Then I walk with you for a while.",
    "I am one of you already.", "I am not one of you yet.", "Then I go back to my post.",
};
inline constexpr const char* kCorwenTexts[2][3] = {
    {"I keep watch over the road for our town.", "Corwen looks up from his map.", "What do you want to know?"},
    {"The road north is open up to the ford.", "Rain comes before evening.", "Safe travels then."},
};
// West of the course on the path of row 76, away from every scenario's
// route: a square whose entry runs a two-block chain when the party steps
// on it (chain 3: a Signal nobody answers, then an Ask surrender, which no
// handler has), and one whose entry answers every pop-up mode but begins
// no chain (first block none), so it offers and runs nothing.
inline constexpr int kChainSquareX = 25, kChainSquareY = 76;
inline constexpr int kDeadSquareX = 27, kDeadSquareY = 76;
inline constexpr uint16_t kChainSquareChain = 3;
// Map 300's event tour west of the path, off every other scenario's route:
// north along the path to the Normal square (31, 60) and west of it onto a
// narration square (Text kind 1, map text 3); south along x = 27 to row 66
// and west over Tamsin speaking with her portrait (kind 2, map text 4) (the
// Normal square's, the narration's and Tamsin's texts are told once a
// visit: each square then answers Examine instead until the map is left), a
// square that plants a tree on the square south of it for good (Change
// icon, relative +1: row 65 north of the tour is the way to the clearing,
// which a tree would block) and, at the row's west end, a lone stone arch
// (drawn as one, on a patch of path) that is an exit within the map to
// (22, 62); from there west onto the exit to the clearing, whose Map init
// chain shows clearing text 1. The arch stands off the ways a player walks
// (row 65 to the pond, column 22), and no straight walk from (22, 62) leads
// back onto it, so a key held through it never walks the party round in a
// loop. An "Every hour" chain (kind 6, map text 5) puts its text on the
// status line, with no window.
inline constexpr int kTourY = 66;
inline constexpr int kNarrationX = 28, kNarrationY = 60;
inline constexpr int kSpeechX = 26, kChangeX = 24, kChangedY = kTourY + 1, kInnerExitX = 20;
inline constexpr int kInnerExitToX = 22, kInnerExitToY = 62;
inline constexpr int kClearingExitX = 20, kClearingExitY = 62;
inline constexpr int kHourlyX = 27, kHourlyY = 62;
inline constexpr uint16_t kNarrationText = 3, kSpeechText = 4, kHourlyText = 5;
inline constexpr uint16_t kSpeaker = 1, kSpeakerPortrait = 1;
inline constexpr uint16_t kChangedIcon = 6;  // a tree, as an overlay
inline constexpr uint16_t kClearingInitText = 1;
inline constexpr int kClearingInitX = 3, kClearingInitY = 3;  // the Map init entry's square

// Map 300's riddle and number lock, south-west of the walking course on row
// 79, off every other scenario's route (south along x = 31 inside the course
// to row 79, then west): stepping on the riddle square asks map text
// kRiddleText with its own two labels (sub-blocks 0 and 1); the first pays
// kRiddleGold gold and sets quest bit kRiddleQuestBit, after which the
// square only says it was solved; the second gets a head shaken. Once asked,
// the square answers Touch instead of Normal until the map is left (a
// change of the temporary modification list), so standing on it asks
// nothing more and the pop-up menu asks again. The lock's post west of it,
// a wall square touched from the riddle square, shows its riddle carved on it (map text
// kLockRiddleText) and asks for a number (0-9999): kLockCode, the riddle's answer, a
// few clicks on the requester's arrows, opens it, any other keeps it shut. Corwen's
// greeting chain answers a second greeting
// (one the dialogue log holds already) with text kCorwenWelcomeBackText of
// texts 6 instead of his first greeting.
inline constexpr int kRiddleX = 24, kRiddleY = 79, kLockX = 23, kLockY = 79;
// A short hedge across rows 81-83 west of the riddle's column: held west
// along row 82 (from the script square's neighbour north of it), the party
// stops at x = 24 and, held north from there, walks onto the riddle square.
inline constexpr int kRiddleHedgeX = 23, kRiddleHedgeTop = 81, kRiddleHedgeBottom = 83;
inline constexpr uint16_t kRiddleText = 7, kRiddlePaidText = 8, kRiddleSolvedText = 9, kRiddleWrongText = 10;
inline constexpr uint16_t kLockShutText = 11, kLockOpenText = 12;
inline constexpr uint16_t kRiddleGold = 100, kRiddleQuestBit = 12, kLockCode = 7;
inline constexpr const char* kRiddleTexts[] = {
    "What rises every morning and never tires?{BLOK000}The sun{BLOK001}A cockerel",
    "The keeper grins and pays you.",
    "The keeper waves you on.",
    "The keeper shakes his head.",
    "The lock stays shut.",
    "The lock clicks open.",
};
// Map 300's squares of the party's goods on row 78, west of the walking
// course, off every other scenario's route (south along x = 31 inside the
// course to row 78, then west), each drawn as what it is: the snare (the
// party's attribute 5 made 0 so nobody avoids it, a trap on everybody of
// kTrapDamage, attribute 5 back to kTrapAttribute, map text kTrapText;
// once), the spring (life points filled, map text kSpringText), the hollow
// stump (map text kStumpText names its gold, kSimpleChestGold tenths of a
// coin as every amount of gold, in whole coins; the simple chest then flies
// it from the stump to the leader's portrait; once),
// the gate (door kDoorNumber, unlocked; kDoorOpenText when the party got
// through, else kDoorShutText) and the box (chest kChestNumber, empty, open
// at once and not kept, so its screen closes at once; kChestOpenText, else
// kChestShutText) (the spring, the gate and the box answer nothing more
// until the map is left), and the square whose Use item chain turns the
// torch (item 1) into a healing herb (item 2) with kHerbText, any other
// item with kNothingText.
inline constexpr int kGoodsY = 78;
inline constexpr int kTrapX = 26, kSpringX = 24, kSimpleChestX = 22, kDoorX = 20, kChestX = 18, kUseSquareX = 16;
inline constexpr uint16_t kTrapDamage = 10, kTrapAttribute = 45, kSimpleChestGold = 150;
inline constexpr uint16_t kDoorNumber = 7, kChestNumber = 3, kTorchItem = 1, kHerbItem = 2;
inline constexpr uint16_t kTrapText = 17, kSpringText = 18, kDoorOpenText = 19, kDoorShutText = 20,
                          kChestOpenText = 21, kChestShutText = 22, kNothingText = 23, kHerbText = 24;
inline constexpr const char* kGoodsTexts[] = {
    "A snare bites your feet.", "A spring eases your pain.", "The gate swings open.", "The gate stays shut.",
    "The box is empty.",        "The box stays shut.",       "Nothing happens.",      "The torch turns into a herb.",
};
// After the places' texts (kPlaceNameTexts): the stump's text, whose number
// is the simple chest's gold in whole coins (kSimpleChestGold / 10), and the
// riddle carved on the number lock's post, whose answer is kLockCode.
inline constexpr uint16_t kStumpText = 56, kLockRiddleText = 57;
inline constexpr const char* kStumpWords = "A hollow stump hides 15 gold.";
inline constexpr const char* kLockRiddle =
    "Carved on the post: I am an odd number. Take away one letter and I become even.";
inline constexpr uint16_t kCorwenWelcomeBackText = 3;
// Map 300's leave square: the hedge square west of Corwen, whose Touch (from
// the pop-up menu while the party stands in front of him) runs a chain in
// which Corwen joins (Modify, kind 5) and at once leaves again (Remove party
// member, mode 0): the loot screen shows his goods, the greatsword, the
// glimmer stone and the sealed letter (item kLetterItem, item flag 0x02,
// which keeps the screen open until it is taken), with his gold and food.
// PICTURE0 kLootPicture is the loot window's background.
inline constexpr int kLeaveSquareX = kCorwenX - 1, kLeaveSquareY = kCorwenY;
inline constexpr uint16_t kLetterItem = 13, kLootPicture = 14;
inline constexpr uint16_t kCorwenGold = 15, kCorwenFood = 6;
inline constexpr const char* kCorwenWelcomeBack = "Back again I see.";

// Map 300's places by the western part of the path row kPlaceY (the start
// square's): the inn's front, three wall squares across the row, ends it at
// kInnX with its door on the row (a party held west stops in front of it
// instead of sliding past), the others' doors stand
// beside the row east of it (Place_x, Place_y), north and south of it in
// turn. Each door is a wall square with a wooden door drawn on it (the
// inn's between two plain ones), which the party cannot step on; a place
// is entered by Touch from the pop-up menu while the party stands beside
// its door (a square stepped on would ask again at every time step of the
// clock while the party stands there). Held west from the start the party
// stops in front of the inn's door, beside the food seller's; each is
// its own chain of one Place action event: the inn (kInnPrice a living member, full recovery,
// asked with map text kInnQuestionText and its own two labels, done text
// kInnDoneText), the food seller (kFoodPrice a ration, asked with system
// text 557), the healer, the skill trainer, the condition healer, the curse
// remover, the spell teacher (class 0), the identifier, the recharger and
// the repairer. Every other scenario turns off the row well east of them.
// Each place names itself in its own texts (kPlaceTexts, then the map texts
// from kPlaceNameFirstText on, kPlaceNameTexts): the prompts, the done texts
// and, where the kind may stop on a system text before any of its own (the
// trainer without training points, the healers and the curse remover with
// nobody to serve, the spell teacher without a pupil), the sign over the
// door, a Text event (map text `sign`) that the Touch shows first.
struct DemoPlace {
    uint8_t kind, prompt, question, done, parameter;
    uint16_t price;
    uint8_t sign = 255;  // 255: no sign
};
inline constexpr int kPlaceY = 76, kInnX = 11;
constexpr int Place_x(int index) { return kInnX + index; }
constexpr int Place_y(int index) { return index == 0 ? kPlaceY : index % 2 ? kPlaceY - 1 : kPlaceY + 1; }
inline constexpr uint16_t kInnQuestionText = 25, kInnDoneText = 26, kFoodPromptText = 27, kFoodDoneText = 28;
inline constexpr uint16_t kHealerPromptText = 29, kTrainerPromptText = 30;
inline constexpr uint16_t kInnPrice = 20, kFoodPrice = 5;
// The place texts after the merchant's greeting (kMerchantGreetingText + 1).
inline constexpr uint8_t kPlaceNameFirstText = 38;
enum : uint8_t {
    kHealerSign = kPlaceNameFirstText, kHealerDone, kTrainerSign, kTrainerDone, kCureSign, kCurePrompt, kCureDone,
    kCurseSign, kCurseDone, kTeacherSign, kTeacherDone, kIdentifyPrompt, kIdentifyDone, kRechargePrompt,
    kRechargeDone, kRepairPrompt, kRepairDone, kBuyerGreetingText,
};
inline constexpr DemoPlace kPlaces[] = {
    {6, 255, uint8_t(kInnQuestionText), uint8_t(kInnDoneText), 100, kInnPrice},
    {8, uint8_t(kFoodPromptText), 255, uint8_t(kFoodDoneText), 0, kFoodPrice},
    {1, 0, 255, kHealerDone, uint8_t(kHealerPromptText), 10, kHealerSign},
    {0, uint8_t(kTrainerPromptText), 255, kTrainerDone, 0, 50, kTrainerSign},
    {2, 0, 255, kCureDone, kCurePrompt, 200, kCureSign},
    {3, 255, 255, kCurseDone, 0, 300, kCurseSign},
    {11, 255, 255, kTeacherDone, 0, 10, kTeacherSign},
    {4, 0, 255, kIdentifyDone, kIdentifyPrompt, 40},
    {5, 0, 255, kRechargeDone, kRechargePrompt, 5},
    {12, 0, 255, kRepairDone, kRepairPrompt, 50},
};
// The places' names, each in every text of its place (and the README's).
inline constexpr const char* kPlaceNames[std::size(kPlaces)] = {
    "Wayside Inn", "Hollin's Provisions", "Wenna's Herb Room", "Garrick's Sword School", "House of Mercy",
    "Mother Ambra", "Lantern School", "Pim's Appraisals", "The Wandwright", "Dunstan's Forge",
};
inline constexpr const char* kPlaceTexts[] = {
    "The Wayside Inn has a warm bed for the night.{BLOK000}Take a room{BLOK001}Walk on",
    "Sleep well under the roof of the Wayside Inn.",
    "Hollin's Provisions: how many rations do you want?",
    "Hollin's Provisions wishes you fresh bread for the road.",
    "Wenna's Herb Room: who needs my herbs?",
    "Garrick's Sword School: how many lessons?",
};
inline constexpr const char* kPlaceNameTexts[] = {
    "Wenna's Herb Room. Wounds are tended here.",
    "Wenna's Herb Room: the herbs have done their work.",
    "Garrick's Sword School. Lessons for those with training points to spend.",
    "Garrick's Sword School: that swing will serve you well.",
    "The House of Mercy. Poison and sickness are cured here.",
    "The House of Mercy: whom shall we cure?",
    "The House of Mercy has cured the ailment.",
    "Mother Ambra breaks the curses of the things you wear.",
    "Mother Ambra has burnt the cursed things away.",
    "The Lantern School teaches spells to those who can cast them.",
    "The Lantern School: the spell is yours.",
    "Pim's Appraisals: which item shall I look at?",
    "Pim's Appraisals: now you know what it is.",
    "The Wandwright: which item shall I charge?",
    "The Wandwright has charged it.",
    "Dunstan's Forge: which item needs mending?",
    "Dunstan's Forge: as good as new.",
    "Gethin's Cart. I buy anything, even broken things.",
};
static_assert(std::size(kPlaceNameTexts) == kBuyerGreetingText + 1 - kPlaceNameFirstText);
// PICTURE0 kSleepPicture: the night over the inn, shown while the party
// rests (kSleepPictureW x kSleepPictureH colours of map palette 1).
inline constexpr uint16_t kSleepPicture = 31;

// Map 300's merchants beyond the hedge east of the walking course, behind
// the crate and the square north of it (Touch from the map's pop-up menu
// while the party stands against the hedge on the path row), off every
// walk: merchant kMerchantNumber (place kind 7, price percentage 100, the
// greeting map text kMerchantGreetingText) at (kMerchantX, kMerchantY), and
// merchant kBuyingMerchantNumber (kind 9, which also buys kept and broken
// items; greeting kBuyerGreetingText) at (kMerchantX, kBuyingMerchantY).
// Each greeting names its stall.
// MERCHDT0 of INITIAL: merchant 1 has an unlimited stack of healing herbs
// in slot 1 and kMerchantTorches torches in slot 2; merchant 2 one wolf pelt.
inline constexpr int kMerchantX = 35, kMerchantY = 76, kBuyingMerchantY = 75;
inline constexpr uint16_t kMerchantNumber = 1, kBuyingMerchantNumber = 2;
inline constexpr uint16_t kMerchantPercentage = 100, kMerchantTorches = 3;
inline constexpr uint16_t kMerchantGreetingText = 37;
inline constexpr const char* kMerchantGreeting = "Orla's Stall. Fine wares for the road.";
inline constexpr const char* kMerchantNames[] = {"Orla's Stall", "Gethin's Cart"};  // kinds 7 and 9
// Merchant n's 24 stock packets (the MERCHDT0 sub-file, 144 bytes).
std::vector<uint8_t> Merchant_stock(uint16_t n);

// Map 300's locks on the hedge east of the walking course (Touch from the
// map's pop-up menu): north of the start, the party standing at
// (kLockStandX, kLockStandY), a locked door (lock value kLockDoorValue,
// door kLockDoorNumber, key kKeyItem; map texts kLockDoorText on its lock
// screen and kLockDoorOpenText once opened), a locked chest with a trap
// (chest 1 of CHESTDT0, lock value kLockChestValue, key kKeyItem, lock text
// kLockChestText, open text kLockChestOpenText; the trap's chain shows
// kLockTrapText); east of the start, where the hedge stops a walk east
// along the path row, an open-at-once chest (chest 2 holding one herb, open
// text kCrateText), which closes itself once the herb is taken. Tamsin carries the key (item kKeyItem, backpack slot
// kKeyBackpackSlot); the lock pick (kLockPickItem, type 21) and the bone
// charm (kCharmItem, type 16) lie in chest 1, with kChestGold gold.
// PICTURE0 11-13 (chest empty, filled, locked) and 18 (the door's lock)
// are the screens' pictures; 14, the loot's, serves the open-at-once chest.
// Once opened, the door's hedge square becomes an archway (icon
// kOpenDoorIcon as its overlay, on the permanent list): the party steps
// through it from (kLockDoorX - 1, kLockDoorY) onto the grass east of the
// hedge, by the walled house.
inline constexpr int kLockDoorX = 34, kLockDoorY = 70, kLockChestX = 34, kLockChestY = 71, kCrateX = 34,
                     kCrateY = 76, kLockStandX = 33, kLockStandY = 71;
inline constexpr uint16_t kKeyItem = 14, kLockPickItem = 15, kCharmItem = 16, kDemoItemCount = 22;
inline constexpr uint16_t kKeyBackpackSlot = 17;
inline constexpr uint16_t kLockDoorNumber = 8, kLockDoorValue = 60, kLockChestValue = 30;
inline constexpr uint16_t kLockChest = 1, kCrate = 2, kChestGold = 55;
inline constexpr uint16_t kLockDoorText = 31, kLockDoorOpenText = 32, kLockChestText = 33, kLockChestOpenText = 34,
                          kLockTrapText = 35, kCrateText = 36;
inline constexpr const char* kLockTexts[] = {
    "A heavy lock bars the door.", "The door swings open.",   "An iron chest with a rusty lock.",
    "The lid creaks open.",        "A needle springs out.",   "An old crate with a loose lid.",
};
inline constexpr uint16_t kOpenDoorIcon = 14;  // the arch, as an overlay
inline constexpr uint16_t kChestPictureEmpty = 11, kChestPictureFilled = 12, kChestPictureLock = 13,
                          kDoorPicture = 18;
inline constexpr int kSleepPictureW = 160, kSleepPictureH = 96;

// Actions answered by the global event sets: set 1 answers a new game
// (action 55) with the welcome, set 2 the Signal of the signal square. East
// of the walking course, on the hedge (x = 34) beside the course's end, the
// square whose Speak runs an Offset to the text square two columns east,
// which answers the forwarded Speak with map text kForwardedText, and the
// square whose Examine raises Signal kSignalNumber.
inline constexpr const char* kWelcomeText = "Greetings and good fortune!";
inline constexpr const char* kSignalAnswerText = "Something stirs beyond the hedge.";
// Global set 2 also answers the use (action 46) of the healing draught
// (item kDraughtItem, drunk by the member whose inventory is open), of
// the soothing salve (kSalveItem, used on a member) and of the healing herb
// (kHerbItem, of a type the item menu offers Use for only where such a
// chain exists; eaten like the draught): each adds its life points to that
// member, capped at the maximum, shows event text kDraughtText, kSalveText
// or kHerbUseText of texts 2 in a message window, and is used up.
// The event blocks have no test of life points, so at full health they are
// used up as well, with the same words.
inline constexpr uint16_t kDraughtItem = 7, kSalveItem = 9;
inline constexpr uint16_t kDraughtLifePoints = 20, kSalveLifePoints = 10, kHerbLifePoints = 5;
inline constexpr uint16_t kDraughtText = 2, kSalveText = 3, kHerbUseText = 4;
inline constexpr const char* kRemedyTexts[3] = {"The draught warms you and mends what wounds there are.",
                                                "The salve soothes what wounds there are.",
                                                "The herb eases your wounds a little."};
inline constexpr uint8_t kSignalNumber = 9;
inline constexpr int kOffsetSquareX = 34, kOffsetSquareY = 75;
inline constexpr int kTextSquareX = 36, kTextSquareY = 75;
inline constexpr int kSignalSquareX = 34, kSignalSquareY = 77;
inline constexpr uint16_t kForwardedText = 6;
inline constexpr const char* kForwardedTextWords = "A voice answers from beyond the hedge.";
// Map 300's animation square beside the hedge south of the walking course,
// off every other scenario's route: east along row 76 until the hedge stops
// the party at x = 33, then south. Stepping on it plays FLICS0 animation 1
// twice over the square (the map view's clip, the map palette kept), fades
// the screen out and in, plays sample 11 and song 43 once and places a
// transport (kind 1) on the square south of it, where the pop-up menu then
// offers Transport; then the square answers nothing more until the map is
// left.
inline constexpr int kAnimSquareX = 33, kAnimSquareY = 81;
inline constexpr int kTransportX = 33, kTransportY = 82;
inline constexpr uint8_t kTransportKind = 1;
inline constexpr uint16_t kAnimSample = 11, kAnimSong = 43;
// FLICS0 (every language): 1 the square's animation, 2 one above the
// streaming limit of 100000 bytes, 11 the game-over animation.
inline constexpr uint16_t kSquareAnimation = 1, kBigAnimation = 2, kGameOverAnimation = 11;
inline constexpr int kSquareAnimationW = 120, kSquareAnimationH = 80;
inline constexpr uint8_t kSquareAnimationRepeats = 2, kSquareAnimationMode = 0x81;
// The animation's top left relative to the square's pixels in the view.
inline constexpr int kSquareAnimationX = -52, kSquareAnimationY = -72;
// Width, height and images of FLICS0 animation n, as the encoder got them
// (width x height palette indices each); n without an animation: none.
struct AnimationImages {
    int width = 0, height = 0;
    std::vector<Bytes> images;
};
AnimationImages Animation_images(uint16_t n);
// Map 300's script square at the southern end of the path x = 31, against
// the tree border, off every other scenario's route: held south from the
// start square, the party walks onto it. Stepping on it runs script kScript
// of SCRIPT0 (a Do script event), a short scene: the party steps north off
// the square (so that the clock's time steps do not start it again), the 2D map
// shows under the script, Brannock (NPC slot 0, far north) is locked and
// steps north while the map runs kScriptUpdates frames, the camera looks
// kScriptCameraRise pixels north and back, the narrator, Brannock (with his
// portrait, SMLPORT0 kBrannockPortrait) and Tamsin speak map texts
// kScriptTexts, the screen fades out, PICTURE0 kScriptPicture shows at
// (kScriptPictureX, kScriptPictureY), fades in and out again, the map area
// is filled with colour 0, the screen fades in, FLICS0 animation 1 plays
// once over the whole screen at (kScriptAnimX, kScriptAnimY), the map
// shows again, music kFirstMapMusic and sample kAnimSample play, and do_event_chain runs
// chain kScriptChain of the map: a narration of map text kScriptChainText.
inline constexpr int kScriptSquareX = 31, kScriptSquareY = 83;
inline constexpr uint16_t kScript = 1, kScriptPicture = 28, kBrannockPortrait = 4;
inline constexpr uint16_t kScriptTexts[3] = {13, 14, 15};
inline constexpr uint16_t kScriptChain = 17, kScriptChainText = 16;
inline constexpr uint16_t kBrannockSlot = 0, kBrannockCharacter = 1;
inline constexpr int kScriptUpdates = 24, kScriptCameraRise = 96;
inline constexpr int kScriptPictureX = 100, kScriptPictureY = 48;
inline constexpr int kScriptPictureW = 160, kScriptPictureH = 96;
inline constexpr int kScriptAnimX = 120, kScriptAnimY = 56;
// The scene's texts (letters, blanks and the stop, and no "l", after which the
// tests' text reference places the next letter otherwise than the game):
// the narrator, Brannock, Tamsin, the chain's narration.
inline constexpr const char* kScriptWords[4] = {"Evening comes over the green.", "Mind the deep pond by the path.",
                                                "We rest here for the night.", "A horn sounds from the town."};
// The script's text (SCRIPT0 sub-file kScript) and the picture's pixels
// (kScriptPictureW x kScriptPictureH colours of map palette 1).
std::string Script_scene();
Bytes Script_picture_pixels();
Bytes Sleep_picture_pixels();
// Map 301, the clearing: a small 2D map on tile set 3 with the party's square
// (8, 6), and the saved game on it whose permanent modification list changes
// it (SAVES/SAVE.099).
inline constexpr uint16_t kClearingMap = 301;
inline constexpr int kClearingWidth = 16, kClearingHeight = 12;
inline constexpr uint8_t kClearingTileSet = 3;
inline constexpr int kClearingX = 8, kClearingY = 6;
// The way back: the path row's west end runs through a gap in the trees
// onto a Map exit square (Normal) that puts the party on map 300 beside
// the way in, west of it (not on it), facing west.
inline constexpr int kClearingBackX = 1, kClearingBackY = kClearingY;
inline constexpr int kClearingReturnX = kClearingExitX - 1, kClearingReturnY = kClearingExitY;
// Squares a jump to the map without a square of its own lands on (the debug
// map jump), and the seats: a bench of pose kinds 1 and 2, a stool of 3.
inline constexpr int kClearingJumpX = 10, kClearingJumpY = 10;
inline constexpr int kClearingBenchX = 4, kClearingBenchY = 9, kClearingStoolX = 13, kClearingStoolY = 3;
inline constexpr uint16_t kClearingSavedGame = 99;
// The party of the saved game, in party slots 1 to 3 (character numbers of
// PRTCHAR0; a new game has character 1 alone).
inline constexpr uint16_t kSavedParty[] = {1, 2, 3};
inline constexpr const char* kClearingSavedGamePath = "SAVES/SAVE.099";
// SAVE.098: the same party with Corwen (member 2) poisoned and Ilsa
// (member 3) at 0 life points, for the status band.
inline constexpr const char* kStatusBandSavedGamePath = "SAVES/SAVE.098";
// SAVE.097, "Back row": SAVE.099's three on the clearing with Tamsin on
// formation tile 7 instead of 1, so the whole party stands on the
// battlefield's back row (row 4), from where it can flee; a new game's
// member 1 (tile 1) stands on row 3.
inline constexpr uint16_t kBackRowSavedGame = 97;
inline constexpr const char* kBackRowSavedGamePath = "SAVES/SAVE.097";
inline constexpr uint8_t kBackRowFormation[] = {7, 11, 10};
inline constexpr size_t kConditionsOffset = 30, kLifePointsOffset = 202;
// For the examine window: Tamsin's backpack slot 2 holds the greatsword
// (item 3, no packet flags), slot 15 the wand (item 11, flag 0x01: the
// details show its spell) and slot 16 the ring of woe (item 12, packet flags
// 0x05: cursed, the curse known).
inline constexpr int kExaminePlainBackpackSlot = 2, kWandBackpackSlot = 15, kWoeRingBackpackSlot = 16;
// For the repairer (place kind 12): Tamsin's backpack slot 18 holds a
// broken bow (item kBowItem, packet flag 0x02), the one item of hers it
// mends. The spell teacher (class 0) offers her Light (0:21, level 1)
// besides the scroll's Lesser heal.
inline constexpr int kBrokenBowBackpackSlot = 18;
inline constexpr uint8_t kBrokenPacketFlag = 0x02;
// The scroll (backpack slot 12) teaches Lesser heal, which a new game's
// Tamsin has not learned and may learn at her level (or casts it once).
// The wand (slot 15) casts Greater heal, a spell of the party outside a
// battle, from its kWandCharges charges (at most as many bought back,
// kWandMaxRecharges times). Global event set 3 carries a cast of either
// spell out and then says what it did (kHealingSpellText, text 2 of event
// texts 3).
inline constexpr uint8_t kScrollSpellClass = 0, kScrollSpellNumber = 9;
inline constexpr uint8_t kWandSpellClass = 1, kWandSpellNumber = 5, kWandCharges = 5, kWandMaxRecharges = 3;
inline constexpr const char* kHealingSpellText = "A warm light mends what wounds there are.";
inline constexpr uint16_t kWoeRingItem = 12;
// The ring of woe's stone: the copper 211, a dull red that stands apart
// from the red a refused slot is tinted in (the dark red 241) and from a
// plain slot's brown.
inline constexpr uint8_t kWoeRingStone = 211;
// A change of the clearing's permanent list (a ModificationEntry of map 301).
struct ClearingChange {
    uint8_t x, y, kind, mode;
    uint16_t value;
};
// A sign (icon 8) as the overlay of (4, 4); block 1 of tile set 3's block
// list, a 3 x 3 pond, stamped with its underlays and overlays at (11, 8).
inline constexpr ClearingChange kClearingChanges[] = {{4, 4, 1, 0, 8}, {11, 8, 8, 3, 1}};
// Sizes of the saved game's blocks of NPC slots and sound slots.
inline constexpr uint32_t kSavedNpcSlotsSize = 96 * 128, kSavedSoundSlotsSize = 64 * 35;
inline constexpr int kSlabSize = 360 * 240;
inline constexpr int kCharacterSize = 940;
// Combat: MONGRP0 groups 1-3 (group 2 the debug key's battle, group 3 the
// wolf pack of map 300), MONCHAR0 monsters 1 (wolf), 2 (bandit), 3-5 of
// 1214 bytes with their combat display (kMonsterDisplays), TACTICO0 icons
// (32 x 48) of the party's characters 1-3 and of the monsters.
inline constexpr int kMonsterGroups = 3, kDebugBattleGroup = 2, kWolfGroup = 3;
// Map 300's pack: two wolves, on squares 3 and 9 (one behind the other).
inline constexpr int kWolfPackSize = 2;
inline constexpr int kMonsterCharacters = 5, kMonsterSize = 1214, kTacticalIcons = 3;
inline constexpr int kTacticalIconW = 32, kTacticalIconH = 48;
// The figures stand in an icon's rows kFigureTop to 47 (transparent above):
// the tactical window draws an icon from 24 rows above its square, so a
// figure reaches only 8 rows into the square behind it, whose figure shows.
inline constexpr int kFigureTop = 16;
// What the combat view shows of each monster: the bytes after the 940 of
// its character record (graphics number, ping-pong mask, frame lists 0-7 of
// 32 pictures, their lengths, Y level, sizes in percent), its display kind
// (byte 13: 1 plain, 2 hovering, 3 bobbing, 4 swaying) and its character
// flags (byte 14; 0x04: the body dissolves at death; 0x01: a creature of
// flesh, which no rule tests alone, so that the many spells that take only
// monsters with some flag take it). MONGFX0 sub-file
// `graphics` holds kMonsterPictures pictures, frame 2k picture k and frame
// 2k + 1 its shadow; TACTICO0 sub-file graphics + kMonsterIconOffset its
// icon (sub-files 1-3 are the party characters' icons). Pictures: 0 the
// stance, 1 and 2 the steps, 3 and 4 the swing and the blow, 5 the shot, 6
// the cast, 7 the flinch, 8 the collapse, 9 the body on the ground.
struct DemoMonsterDisplay {
    uint8_t graphics, display_kind, flags, ping_pong;
    int16_t y_level;
    uint16_t size_x, size_y;
    uint8_t lengths[8];
    uint8_t lists[8][4];  // the first entries of each list, the rest 0
};
inline constexpr int kMonsterPictures = 10, kMonsterIconOffset = 12;
inline constexpr uint8_t kDissolvingFlag = 0x04, kFleshFlag = 0x01;
// The walk 0, 1, 0, 2; the blow 0, 3, 4 back and forth; the shot 0, 3, 5;
// the cast 0, 6, 6; the flinch 0, 7; the death 7, 8, 9 (the body last);
// the rise 9, 8, 0 from the ground. The wolf walks back and forth (0, 1,
// 2); the shaman, who hovers, dissolves and has neither death nor rise,
// floats above the ground; the bandit stands plain, the poacher bobs and
// the viper sways, so that the debug battle shows all four kinds. The wolf
// and the bandit are of flesh; the poacher and the viper have no flag, so
// that the debug battle holds monsters that those spells pass over.
inline constexpr DemoMonsterDisplay kMonsterDisplays[kMonsterCharacters] = {
    // graphics, display kind, flags, ping-pong mask, Y level, sizes, lengths, lists
    {1, 1, kFleshFlag, 0x03, 0, 110, 90, {3, 3, 3, 3, 2, 3, 3, 0},
     {{0, 1, 2}, {0, 3, 4}, {0, 3, 5}, {0, 6, 6}, {0, 7}, {7, 8, 9}, {9, 8, 0}}},
    {2, 1, kFleshFlag, 0x02, 0, 100, 105, {4, 3, 3, 3, 2, 3, 3, 0},
     {{0, 1, 0, 2}, {0, 3, 4}, {0, 3, 5}, {0, 6, 6}, {0, 7}, {7, 8, 9}, {9, 8, 0}}},
    {3, 2, kDissolvingFlag, 0x02, -20, 95, 120, {4, 3, 3, 3, 2, 0, 0, 0},
     {{0, 1, 0, 2}, {0, 3, 4}, {0, 3, 5}, {0, 6, 6}, {0, 7}}},
    {4, 3, 0, 0x02, 0, 100, 100, {4, 3, 3, 3, 2, 3, 3, 0},
     {{0, 1, 0, 2}, {0, 3, 4}, {0, 3, 5}, {0, 6, 6}, {0, 7}, {7, 8, 9}, {9, 8, 0}}},
    {5, 4, 0, 0x02, 0, 120, 85, {4, 3, 3, 3, 2, 3, 3, 0},
     {{0, 1, 0, 2}, {0, 3, 4}, {0, 3, 5}, {0, 6, 6}, {0, 7}, {7, 8, 9}, {9, 8, 0}}},
};
// A graphics block (COMGFX0, MONGFX0): frames one after another, each u16
// width, u16 height, a byte, a byte (the first frame's: the number of
// frames), then width x height palette indices, 0 transparent.
struct Picture {
    int w = 0, h = 0;
    Bytes px;
};
Bytes Graphics_block(const std::vector<Picture>& frames);
// Its frames, or false when a header or pixels run past the block or it
// holds none.
bool Read_graphics_block(const Bytes& block, std::vector<Picture>* frames);
// MONGFX0 sub-file g and TACTICO0 sub-file g + kMonsterIconOffset of the
// monster whose graphics number is g (1-5).
Bytes Monster_graphics(int g);
Bytes Monster_icon(int g);
inline constexpr int kPortraitSize = 34 * 37;
// The inventory: full-body pictures of characters 1-3 (FBODPIX0) and the
// palette every inventory screen shows (19).
inline constexpr int kFullBodyWidth = 96, kFullBodyHeight = 160;
inline constexpr uint16_t kInventoryPalette = 19;
// COMBACK0 sub-files 1-19 (360 x 192 pixels) and the palettes they are shown
// in, background b in kCombatPalettes[b - 1]; what map 300's wolves carry.
inline constexpr int kCombatBackgrounds = 19, kCombatBackgroundW = 360, kCombatBackgroundH = 192;
// Background 3 is a stone vault, the 3D map's (its map header's default);
// the others are sky and hills.
inline constexpr int kDungeonCombatBackground = 3;
// The grey of interface colour 194, every shade of ink 7 and the text
// cursor's colour: a light grey, so that it reads on the dark grounds it is
// drawn on (a window's sunken field, the damage star, the band of a main
// menu picture under the version line, the middles of the status band's
// healing and damage splashes).
inline constexpr uint8_t kInk7Grey = 215;
// The grey of interface colour 198, a slider knob's face, under the knob's
// value in ink 1's white.
inline constexpr uint8_t kKnobGrey = 128;
// Interface colours that stand out of their ramps: the spell-point bar's
// full part (a bright blue among the dark blues), the fill of the
// inventory's attribute and skill bars (a light blue, above the slab's dark
// blues that the bars' empty part darkens), the healing splash's dark blue
// and the status band's condition marker's green among the light tones and
// the two reds among the earth tones that a refusal's red tint finds.
inline constexpr uint8_t kSpellBarFull = 225, kValueBarFill = 228, kHealSplashBlue = 223, kMarkerGreen = 217,
                         kRefusalDarkRed = 241, kRefusalRed = 255;
// Colour c of the light tones 216-223 and the blue ramp 224-239 as art
// shades along them: 216 for 217, 222 for 223, 224 for 225, 227 for 228.
uint8_t InArtRamp(uint8_t c);
inline constexpr uint16_t kCombatPalettes[kCombatBackgrounds] = {23, 24, 27, 32, 33, 34, 35, 36, 37, 38,
                                                                 39, 40, 41, 42, 43, 44, 52, 53, 54};
inline constexpr uint16_t kWolfPeltItem = 17;
// The monsters' missile weapons: a bow firing arrows (ammunition kind 1,
// projectile 1) and a sling firing stones (kind 2, projectile 2), of which
// the demo has none.
inline constexpr uint16_t kBowItem = 18, kArrowsItem = 19, kSlingItem = 20;
inline constexpr uint8_t kArrowKind = 1, kStoneKind = 2;
// The debug battle's monsters (MONCHAR0 3-5 beside the wolf, 1, and the
// bandit, 2): the shaman (strategy 9, class 0 spells 1 and 5), the poacher
// (strategy 7, a sling without stones in the pack) and the viper
// (strategy 4); the bandit takes strategy 3 and a bow with arrows from his
// pack, the wolves strategy 1.
inline constexpr uint16_t kShamanMonster = 3, kPoacherMonster = 4, kViperMonster = 5;
// Every battle plays song 26 and, at each hit, sample 268 (SAMPLES2).
inline constexpr uint16_t kCombatSong = 26, kHitSample = 268;
// Ilsa (character 3, in SAVE.099's party) carries a wand of mending (item
// kMendingWandItem, spell 2:7 with kMendingWandCharges charges, backpack
// slot 2) and a stack of kLightScrolls scrolls of light (item
// kLightScrollItem, stackable, spell 0:21, one charge each, backpack slot 3).
// The party spells play sample kPartySpellSample (SAMPLES0), the spell
// effects' missiles kSpellEffectSample (SAMPLES2). Global event set 3 (kept
// loaded by magic) holds, after its text chain, an Action chain that takes
// every cast (action 45) of spell kWardedSpellClass:kWardedSpellNumber: it
// shows text 1 of event texts 3 (kWardedSpellText) and refuses the cast, so
// that spell is never paid and its handler never runs.
inline constexpr uint16_t kMendingWandItem = 21, kLightScrollItem = 22;
inline constexpr uint8_t kMendingWandCharges = 4, kLightScrolls = 3;
inline constexpr uint16_t kPartySpellSample = 38, kSpellEffectSample = 201;
inline constexpr uint8_t kCastAction = 45, kWardedSpellClass = 0, kWardedSpellNumber = 17;
inline constexpr const char* kWardedSpellText = "The old wards of this land swallow the spell.";
inline constexpr int kSpellDataSize = 7 * 30 * 5;
// The combat objects' shared graphics and the blend tables of the combat
// view: COMGFX0 sub-files 1-11, 37 and 54 (graphics blocks: frames of glows, sparks and
// clouds in interface colours, kCombatGraphicsFrames[n - 1] frames each), and
// TRANSTB0 sub-file b for each combat background b (1-19) whose palette
// kCombatPalettes[b - 1] PALETTE0 holds: the three 65,536-byte blend tables
// Blend_tables makes of that palette. Combat_graphics(n) gives sub-file n.
// The effect builders load two more of their own: the ground effect (37,
// kGroundEffectFrames frames) and the shrinking burst (54, kBurstFrames);
// the sub-files between are empty.
inline constexpr int kCombatGraphics = 11;
inline constexpr uint8_t kCombatGraphicsFrames[kCombatGraphics] = {4, 3, 2, 3, 4, 2, 3, 4, 2, 3, 2};
inline constexpr uint16_t kGroundEffectGraphics = 37, kBurstGraphics = 54;
inline constexpr uint8_t kGroundEffectFrames = 5, kBurstFrames = 3;
// The combat shows' own graphics: the spell missile (18), the resistance
// flash (30), the dissolving body (43, kDissolveFrames frames, drawn at
// twice a monster's size standing on its bottom row), the hit splashes on
// a monster (46) and on a party member (47), the close attack (48), and
// the missiles of the projectile types 0-9: kProjectiles[t] holds type t's
// pictures for right and away, left and away, right and towards, left and
// towards (away: into the scene, up the screen), each pointing that way.
inline constexpr uint16_t kSpellMissileGraphics = 18, kResistanceGraphics = 30, kDissolveGraphics = 43;
inline constexpr uint16_t kMonsterHitGraphics = 46, kPartyHitGraphics = 47, kCloseAttackGraphics = 48;
inline constexpr int kDissolveFrames = 15, kProjectileTypes = 10;
inline constexpr uint16_t kProjectiles[kProjectileTypes][4] = {
    {51, 76, 75, 52}, {49, 78, 77, 50}, {53, 53, 53, 53}, {58, 74, 73, 59}, {60, 81, 80, 61},
    {79, 62, 79, 62}, {63, 63, 63, 63}, {64, 64, 64, 64}, {69, 83, 82, 70}, {71, 85, 84, 72},
};
// Sub-file n of them (n one of the numbers above).
Bytes Combat_show_graphics(int n);
// The drains' motes (spell points, life points) and their sample (SAMPLES2).
inline constexpr uint16_t kDrainGraphics[2] = {31, 32};
inline constexpr uint16_t kDrainSample = 206;
// Every COMGFX0 sub-file that holds graphics, in order.
inline constexpr uint16_t kCombatGraphicsFiles[] = {
    1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, kSpellMissileGraphics, kResistanceGraphics,
    kDrainGraphics[0], kDrainGraphics[1], kGroundEffectGraphics,
    kDissolveGraphics, kMonsterHitGraphics, kPartyHitGraphics, kCloseAttackGraphics, 49, 50, 51, 52, 53,
    kBurstGraphics, 57, 58, 59, 60, 61, 62, 63, 64, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85};
inline constexpr uint16_t kLastCombatGraphics = 85;
Bytes Combat_graphics(int n);
// The glowing spells' and the vortex's own: glow cores 12-15, halos 16-17
// and the vortex 57 (demo_spell_art_103.cpp), with the SAMPLES2 sounds of
// the glowing spells, the move and the vortex.
inline constexpr uint16_t kGlowCoreGraphics = 12, kGlowHaloGraphics = 16, kVortexGraphics = 57;
inline constexpr uint16_t kSpellSamples103[] = {210, 215, 223, 225, 226, 266, 267};
bool Is_spell_art_103(int n);
Bytes Spell_art_103(int n);
Bytes Spell_sample_103(uint16_t n);
// The spiralling sparks, gathered orbs and condition missiles (1/10, 3/1,
// 2/5, 5/1-5/4): COMGFX0 sub-files 20 (the orb's ring) and 21 (the orb)
// and the missiles 65-68, and their SAMPLES2 sounds.
inline constexpr uint16_t kOrbRingGraphics = 20, kOrbGraphics = 21;
inline constexpr uint16_t kSparksOrbsSpellGraphics[] = {kOrbRingGraphics, kOrbGraphics, 65, 66, 67, 68};
inline constexpr uint16_t kSparksOrbsSpellSamples[] = {215, 233, 234, 235};
Bytes Sparks_orbs_spell_graphics(int n);
Bytes Sparks_orbs_spell_sample(uint16_t n);
// Puts them into COMGFX0's list (sub-file n at n - 1) and SAMPLES2's map.
void Add_sparks_orbs_spell_graphics(std::vector<Bytes>& comgfx);
void Add_sparks_orbs_spell_samples(std::map<uint16_t, Bytes>& samples);
// The lifting beam, halo, chained bolt and circling orbs
// (demo_spell_art_beam_halo_orbs.cpp): COMGFX0 28 (the halo), 36 (the orb)
// and 40 (the column), and their samples in SAMPLES2.
inline constexpr uint16_t kBeamHaloOrbGraphics[] = {28, 36, 40};
inline constexpr uint16_t kBeamHaloOrbSamples[] = {230, 231, 234, 235, 260};
Bytes Beam_halo_orb_graphics(int n);
Bytes Beam_halo_orb_sample(uint16_t n);
// The graphics that class 0 spells 1, 5, 6-8 and 10-12 load themselves: the
// glitter (26) and glow (33), the covering sprites in front (34) and behind
// (35), the pillar (40, three frames) and the sweeping wall (56); and their
// samples (SAMPLES2).
inline constexpr uint16_t kGlitterGraphics = 26, kGlitterGlowGraphics = 33, kCoverFrontGraphics = 34,
                          kCoverBackGraphics = 35, kPillarGraphics = 40, kWallGraphics = 56;
inline constexpr uint16_t kCoverPillarSpellGraphics[] = {kGlitterGraphics,   kGlitterGlowGraphics, kCoverFrontGraphics,
                                                         kCoverBackGraphics, kPillarGraphics,      kWallGraphics};
inline constexpr uint16_t kCoverPillarSpellSamples[] = {203, 208, 209, 210, 213, 214};
Bytes Cover_pillar_spell_graphics(int n);
// Table k at k x 65,536, entry screen colour t x 256 + sprite colour s: the
// nearest colour of the palette (0-191) to t and s half and half (k = 0),
// added (1), a quarter of s over t (2). Colours past the palette's own are
// black.
Bytes Blend_tables(const Bytes& palette);
// One entry of table k, worked out alone (the check's reference).
uint8_t Blend_entry(const Bytes& palette, int k, uint8_t t, uint8_t s);
// The trap spells and the removal of square effects (0/14, 0/15, 3/7-10,
// 3/15): COMGFX0 sub-files 29 (the trap's marker on the ground), 33 and 36
// (the flash trap's inner and outer rings, blended) and 44 (the striker,
// kTrapStrikerFrames frames along its path), and their SAMPLES2 sounds.
inline constexpr uint16_t kTrapMarkerGraphics = 29, kTrapInnerRingGraphics = 33, kTrapOuterRingGraphics = 36,
                          kTrapStrikerGraphics = 44;
inline constexpr uint16_t kTrapSpellGraphics[] = {kTrapMarkerGraphics, kTrapInnerRingGraphics,
                                                  kTrapOuterRingGraphics, kTrapStrikerGraphics};
inline constexpr int kTrapStrikerFrames = 22;
inline constexpr uint16_t kTrapSpellSamples[] = {206, 216, 218, 219, 221, 242, 243, 265};
Bytes Trap_spell_graphics(int n);
Bytes Trap_spell_sample(uint16_t n);
// Puts them into COMGFX0's list (sub-file n at n - 1) and SAMPLES2's map.
void Add_trap_spell_graphics(std::vector<Bytes>& comgfx);
void Add_trap_spell_samples(std::map<uint16_t, Bytes>& samples);
// The bouncing storm (3/5, demo_spell_art_storm.cpp): it loads COMGFX0 43,
// 21 and 54 and plays 261, 235 and 241 (SAMPLES2); the two samples that no
// other effect brings are its own.
inline constexpr uint16_t kStormSpellGraphics[] = {kDissolveGraphics, kOrbGraphics, kBurstGraphics};
inline constexpr uint16_t kStormStartSample = 261, kStormEndSample = 241;
inline constexpr uint16_t kStormSpellSamples[] = {kStormStartSample, 235, kStormEndSample};
Bytes Storm_spell_sample(uint16_t n);
// Puts 261 and 241 into SAMPLES2's map.
void Add_storm_spell_samples(std::map<uint16_t, Bytes>& samples);
// The travelling column, the whirling columns and the disintegrating kill
// (demo_spell_art_columns_kill.cpp): COMGFX0 24 (the fading image) and 55
// (the column's base), and their samples in SAMPLES2; they also load 33
// and 36 and play 235, which other spells' demo data hold.
inline constexpr uint16_t kFadeImageGraphics = 24, kColumnBaseGraphics = 55;
inline constexpr uint16_t kColumnKillSpellGraphics[] = {kFadeImageGraphics, kColumnBaseGraphics};
inline constexpr uint16_t kColumnKillSpellSamples[] = {239, 263, 264};
Bytes Column_kill_spell_graphics(int n);
Bytes Column_kill_spell_sample(uint16_t n);
// Puts them into COMGFX0's list (sub-file n at n - 1) and SAMPLES2's map.
void Add_column_kill_spell_graphics(std::vector<Bytes>& comgfx);
void Add_column_kill_spell_samples(std::map<uint16_t, Bytes>& samples);
// Adds COMGFX0 and TRANSTB0 to a tree whose PALETTE0.XLD is in place.
void Add_combat_view_files(Tree& t);

// The 56 spells that exist and their records in SPELLDAT.DAT. A combat
// spell may be cast only in a battle (castable locations bit 5); the others
// act on the party outside combat, on maps of environment 0 and 1.
struct DemoSpell {
    uint8_t cls, number;
    bool combat;
    uint8_t cost, learn_level, target;
};
inline constexpr int kDemoSpellCount = 56;
inline constexpr uint8_t kCombatSpellLocations = 1u << 5, kPartySpellLocations = 0x03;
extern const DemoSpell kDemoSpells[kDemoSpellCount];
// The spell's entry, or null for one that does not exist.
const DemoSpell* FindDemoSpell(int cls, int number);
// Tamsin (character 1, a new game's) and SAVE.099's Ilsa (character 3) know
// the 45 combat spells (kDemoSpells' combat entries: classes 0-3 and 5) at
// these strengths, with spell points for several casts of the dearest.
// Every demo character's resistance is 48: Tamsin's spells (strength 20)
// are resisted, Ilsa's (80) get through.
inline constexpr uint16_t kTamsinSpellStrength = 2000, kIlsaSpellStrength = 8000;
inline constexpr uint8_t kCasterSpellClasses = 0x2F;
inline constexpr uint32_t kCombatSpellMasks[7] = {0x10FDF2, 0x650, 0x77E, 0xFFFE, 0, 0x1E, 0};
inline constexpr int kCombatSpellCount = 45;
inline constexpr uint16_t kTamsinSpellPoints = 90, kIlsaSpellPoints = 80;
// Tamsin's close-range skill (percent to hit) and the damage of her blows
// before her weapon's; every other character's are 20 and 3.
inline constexpr uint16_t kTamsinCloseSkill = 85, kTamsinDamage = 6;
inline constexpr int kSystemTextCount = 800;
inline constexpr int kGameStateLibraries = 16;

// The people of the maps whom the party talks to in a conversation: NPC
// characters 1-6 of NPCCHAR0. Each has a portrait of SMLPORT0 and its own
// event set (with the texts of the same number), whose one chain answers
// the greeting with its text 0 in the conversation's text area. Map 300
// places Brannock (record 0, whose Speak runs a map chain instead), Ostra
// (1), Tobin (3) and Hesk (4); map 302 Brannock (0), Ostra (1), Dell (2)
// and the watcher Maren (kDungeonWatcherSlot).
struct DemoVillager {
    uint16_t character;
    uint8_t portrait;
    uint16_t set;
    const char* name;
    const char* greeting;
};
inline constexpr DemoVillager kVillagers[] = {
    {1, 4, 8, "Brannock", "Brannock nods and goes on humming."},
    {2, 5, 9, "Ostra", "Ostra counts the hours on her way."},
    {3, 6, 10, "Maren", "Maren keeps her eyes on the dark."},
    {4, 7, 11, "Tobin", "Tobin rattles the gate of his pen."},
    {5, 8, 12, "Hesk", "Hesk paces on and does not stop."},
    {6, 9, 13, "Dell", "Dell taps the cold stones with a hammer."},
};
inline constexpr uint16_t kOstraCharacter = 2, kMarenCharacter = 3, kTobinCharacter = 4, kHeskCharacter = 5,
                          kDellCharacter = 6;
// Map 300's figures (NPCKL0) of Tobin and Hesk; Brannock's is 1, Ostra's 2,
// the wolves' 3.
inline constexpr uint16_t kTobinFigure = 4, kHeskFigure = 5;

// The main menu's videos (demo_videos.cpp), VIDEO/INTRO.SMK and
// VIDEO/CREDITS.SMK, where the game looks after the game directory itself:
// 320 x 200, a frame every 100 ms, a compressed sound track of 8-bit mono
// at 11,025 Hz (a chord). Each is a still card in its own colours (6-bit
// components, as the palette holds them) with one mark, a disc, crossing it
// from left to right over the whole video, so that a frame tells how far
// the video has played: the intro the game's name on a night blue card, the
// credits a few lines about the game on a dark red one.
inline constexpr int kVideoWidth = 320, kVideoHeight = 200, kVideoFrameMs = 100, kVideoSoundRate = 11025;
inline constexpr int kIntroFrames = 60, kCreditsFrames = 80;
inline constexpr int kVideoMarkY = 176, kVideoMarkRadius = 6, kVideoMarkFirstX = 24, kVideoMarkLastX = 296;
struct DemoVideoColours {
    uint8_t background[3], ink[3], mark[3];
};
inline constexpr DemoVideoColours kIntroColours = {{4, 6, 22}, {63, 52, 12}, {63, 24, 0}};
inline constexpr DemoVideoColours kCreditsColours = {{22, 4, 8}, {60, 58, 48}, {8, 56, 60}};
// The mark's centre in frame f of a video of `frames` frames.
inline constexpr int Video_mark_x(int f, int frames) {
    return kVideoMarkFirstX + (kVideoMarkLastX - kVideoMarkFirstX) * f / (frames - 1);
}
Bytes Intro_video();
Bytes Credits_video();

// The ink pixels (x, y from the top left) of a text printed in the project's
// font 0 as the demo's pictures print it (a space 4 pixels wide).
std::vector<std::pair<int, int>> Text_ink(const std::string& text);

// The whole demo directory.
void Build_demo_tree(Tree* out);

// Advance in pixels of glyph 0 to 111 of font 0 or 1 (its width table,
// spacing not included); a glyph's ink must lie within it.
int Font_width(int font, int glyph);
// Width in pixels of a text printed in font 0: the glyphs' advances with the
// spacing between them (characters without a glyph count nothing).
int Text_width(const std::string& text);

// The wording of system text n (0 to 799); every number has a text.
std::string System_text(int n);
// The SYSTEXTS file: one '[' + four digits + ':' + text + ']' entry per
// number, ending right after the last ']'.
Bytes Build_system_texts();

// Writes the tree as directory `target`, which must not exist yet: into a
// temporary directory beside it, then renamed into place.
bool Write_tree_atomic(const std::string& target, const Tree& tree, std::string* error);

// Reads a directory into a tree. Files above max_file_bytes or more than
// max_entries entries are refused (a check never reads without bound).
bool Read_tree(const std::string& dir, Tree* out, std::string* error, size_t max_file_bytes = 64u << 20,
               size_t max_entries = 4096);

// Checks a game directory: every library parses, the texts of its own
// language (SETUP.INI's), counts and sizes per format, the first map and
// character 1 with everything they name. Each finding is appended to
// *problems as one line beginning "ERROR: " (the game fails on it or loses
// data) or "WARNING: " (the game does without: a missing song or sample, a
// text without the directive its use fills). The demo's own conventions
// (every language, the debug keys' files, its art and wording rules) are
// findings only when `strict`, as errors that say so. True when no finding
// is an error. File and folder names are matched without regard to case, as
// the game does.
bool Check_tree(const Tree& tree, std::vector<std::string>* problems, bool strict = false);
bool Check_directory(const std::string& dir, std::vector<std::string>* problems, bool strict = false);
// The number of findings of each class, for the summary line.
struct FindingCounts {
    size_t errors = 0, warnings = 0;
};
FindingCounts Count_findings(const std::vector<std::string>& problems);

// Checks of single files, used by Check_tree (and fuzzed on their own).
// Each appends its findings prefixed by their class and `name`; a finding
// of the demo's conventions begins "STRICT: " here (Check_tree drops it, or
// makes it an error under `strict`).
void Check_system_texts(const std::string& name, const Bytes& data, std::vector<std::string>* problems);
void Check_picture(const std::string& name, const Bytes& data, std::vector<std::string>* problems);
void Check_text_block(const std::string& name, const Bytes& data, std::vector<std::string>* problems,
                      uint16_t* count_out = nullptr);
// An event set; text_count is the number of texts of its text block (0xFFFF
// when unknown), against which Text events are checked.
void Check_event_set(const std::string& name, const Bytes& data, uint32_t text_count,
                     std::vector<std::string>* problems);

// What a saved game names: the party's map, square and members, and the entries of
// its two modification lists, the permanent one first.
struct SavedChange {
    uint8_t x, y, kind, mode;
    uint16_t value, map;
};
struct SavedGameContents {
    uint16_t map = 0, x = 0, y = 0;
    std::vector<uint16_t> party;  // character numbers of the occupied party slots
    Bytes npc_off_flags;          // bit array 3 (the NPCs kept off their maps)
    std::vector<SavedChange> changes;
};
// A saved game (SAVES/SAVE.nnn) read as the loader reads it: every size
// against the bytes left, the lists' and the log's counts against their
// blocks, each library record a game-state library that parses, the end
// marker. *contents gets what it names when it is given.
void Check_saved_game(const std::string& name, const Bytes& data, std::vector<std::string>* problems,
                      SavedGameContents* contents = nullptr);

// What a map check needs to know besides the map data.
struct MapContext {
    const Bytes* icon_data = nullptr;     // ICONDAT0 sub-file of the tile set
    uint32_t icon_graphics = 0;           // number of 16 x 16 graphics in ICONGFX0's sub-file
    const Bytes* icon_pixels = nullptr;   // that sub-file (the graphics, 256 bytes each)
    uint32_t map_text_count = 0xFFFF;     // texts in the map's text block
};
// Walks the sections of a map as map entry does; *chain_table_offset gets
// the offset of the chain table (0 on failure).
void Check_map(const std::string& name, const Bytes& data, const MapContext& context,
               std::vector<std::string>* problems, uint32_t* chain_table_offset = nullptr);

}  // namespace demo_data
