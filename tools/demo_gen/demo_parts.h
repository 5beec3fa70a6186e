// What the demo data's files share: the game directory's contents are made
// by area (demo_art.cpp, demo_items.cpp, demo_characters.cpp,
// demo_events.cpp, demo_map300_people.cpp, demo_map300.cpp, demo_map301.cpp,
// demo_map302.cpp, demo_automap.cpp, demo_animations_songs.cpp) and put
// together by demo_data.cpp. Host-side code, as demo_data.h.
#pragma once

#include "demo_data.h"

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include "platform/xmi_fixture.h"
#include "src/game_state.h"
#include "src/saveload.h"
#include "src/flic_encoder.h"
#include "support/test_font.h"
#include "lab_writer.h"
#include "xld_writer.h"

namespace demo_data {

// demo_art.cpp
void Put16(Bytes& b, size_t at, uint16_t v);
void Put32(Bytes& b, size_t at, uint32_t v);
void Add16(Bytes& b, uint16_t v);
void AddBE16(Bytes& b, uint16_t v);
void AddBE32(Bytes& b, uint32_t v);
void AddText(Bytes& b, const char* s);
Bytes TextBytes(const std::string& s);
uint32_t Noise(uint32_t x, uint32_t y, uint32_t seed);
Bytes Library(const std::vector<Bytes>& subfiles);
Bytes NumberedLibrary(const std::map<uint16_t, Bytes>& subfiles, int library);
Bytes InterfaceColours();
// Interface colour names used by the art below.
constexpr uint8_t kBlack = 192, kGrey = 200, kWhite = 207, kGold = 212, kLight = 220, kBlue = 230,
                  kEarth = 244;
// An item picture's rows from kAmountTopRow down lie under the amount a
// slot prints over it (ShadeUnderAmount).
constexpr int kAmountTopRow = 12;

Bytes MapPalette(int p);
// Palette 19, every inventory screen's (kInventoryPalette).
Bytes InventoryPalette();
Bytes NightPalette(const Bytes& day);
// Colour k (0 to 31) of ramp r of a map palette.
constexpr uint8_t Ramp(int r, int k) { return uint8_t(1 + r * 32 + k); }

enum { kGreen, kBrown, kWater, kStone, kRed, kYellow };

int Glyph(char c);
int Advance(int glyph);
// Glyph 1-111 of font 0 or 1 as the demo's FONTS0 holds it: rows top
// first, bit 7 the leftmost pixel.
const uint8_t* Demo_glyph(int glyph, int font = 0);
Bytes FontImages(int font);
// A picture of width x height bytes to draw into.
struct Canvas {
    int w, h;
    Bytes px;
    Canvas(int width, int height, uint8_t fill = 0) : w(width), h(height), px(size_t(width) * height, fill) {}
    void Set(int x, int y, uint8_t c) {
        if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y) * w + x] = c;
    }
    void Box(int x0, int y0, int bw, int bh, uint8_t c) {
        for (int y = y0; y < y0 + bh; y++)
            for (int x = x0; x < x0 + bw; x++) Set(x, y, c);
    }
    void Frame(int x0, int y0, int bw, int bh, uint8_t c) {
        Box(x0, y0, bw, 1, c);
        Box(x0, y0 + bh - 1, bw, 1, c);
        Box(x0, y0, 1, bh, c);
        Box(x0 + bw - 1, y0, 1, bh, c);
    }
    // Text in the project's font, one colour, with a shadow when shadow != 0.
    void Print(int x, int y, const char* s, uint8_t ink, uint8_t shadow) {
        for (; *s; s++) {
            const int g = Glyph(*s);
            if (*s == ' ') {
                x += 4;
                continue;
            }
            if (!g) continue;
            for (int r = 0; r < 8; r++)
                for (int c = 0; c < 8; c++)
                    if (Demo_glyph(g)[r] & (0x80 >> c)) {
                        if (shadow) Set(x + c + 1, y + r + 1, shadow);
                        Set(x + c, y + r, ink);
                    }
            x += Advance(g);
        }
    }
};

Bytes Slab();
void PackRow(const uint8_t* row, int w, Bytes& out);
Bytes Ilbm(const Canvas& c, const Bytes& cmap);
Bytes MenuPicture(int k);
void VersionBand(Canvas& c);
Canvas TitledPicture(Canvas c);
Bytes IconGraphics();
// Icon numbers (icon n is record n - 2 of the icon data).
enum {
    kIconGrass = 2, kIconPath, kIconWater, kIconWall, kIconTree, kIconFlowers, kIconSign,
    kIconCrown, kIconCrownHigh, kIconReeds, kIconFire, kIconStone, kIconArch, kIconArchFront,
    kIconHedge, kIconGate, kIconBenchLeft, kIconBenchLeftRail, kIconBenchRight, kIconBenchRightRail, kIconStool,
    kIconStoolRail, kIconDoor, kIconSnare, kIconSpring, kIconStump, kIconBox, kIconStall, kIconCart, kIconCrate,
    kIconIronChest
};

Bytes IconData();
Bytes BlockList();
// A person's own colours: hair and clothes in interface colours, which no
// palette or hour changes, so that the person looks the same on every
// screen that draws them: the map's figure, the portrait (status band,
// conversations), the inventory's full-body picture and the battle grid's
// icon. Faces and hands are all kSkin.
struct PersonColours {
    uint8_t hair, cloth;
};
constexpr uint8_t kSkin = kLight + 2, kSkinShade = kLight - 1, kLegs = kGrey + 1;
// Clothes of their own: the pale rose and the copper of ink 6's shades, the
// interface's dark red.
constexpr uint8_t kRose = 210, kCopper = 211, kDarkRed = kRefusalDarkRed;
// Each person's clothes lie 20 or more apart from everybody else's in
// L*a*b*, so that two people who meet are told apart at a glance, and 20 or
// more from the grass and the paths of the maps by day and by night (no
// earth tone: those are the paths' browns). No member of the party wears a
// plain red, which a place's requester keeps for a member it refuses.
// The party's characters 1-3: Tamsin, Corwen, Ilsa.
constexpr PersonColours kPartyColours[3] = {{kEarth + 6, kBlue + 6}, {kGrey + 3, kRose}, {kEarth + 2, kGold}};
// The villagers by character number 1-6: Brannock, Ostra, Maren, Tobin,
// Hesk, Dell (kVillagers).
constexpr PersonColours kVillagerColours[6] = {{kGrey + 2, kGold + 3}, {kGrey + 6, kBlue}, {kGrey, kGrey + 6},
                                               {kEarth + 2, kGrey + 2}, {kGold + 2, kDarkRed}, {kGrey + 1, kCopper}};
Bytes Figure(int w, int h, const PersonColours& person);
// Villager character n's (1-6) figure on map 300, 16 x 32.
Bytes VillagerFigure(uint16_t character);
Bytes WolfFigure();
// The NPCs' sounds: unsigned 8-bit samples at 11000 per second, made from
// integer waves. 11 a low hum that loops, 56 a short rising whistle (an
// alert), 151 four soft footfalls (also the wolves' growl, played faster);
// the locks' 104 a metal click (an item dropped on a padlock) and 108 a
// snapping noise (a trap set off); the battles' 268 a short thud (a hit);
// the party spells' 38 a two-tone chime, the spell missiles' 201 bursts of
// noise.
constexpr uint16_t kHumSample = 11, kAlertSample = 56, kStepSample = 151, kLockSample = 104, kTrapSample = 108;

Bytes Sample(uint16_t n);
Bytes Portrait(const PersonColours& person);
Bytes FullBodyPicture(int c);
Bytes FullBodyPictures();
void MenuItemPicture(int item, Canvas& c);
void GlimmerStone(Canvas& c, int f);
void ShadeUnderAmount(Canvas& c);
Bytes ItemPicture(int item);
struct Item {
    uint8_t type, body_place, sex_mask, hands, lp_bonus, light, charges, item_flags, packet_flags, damage,
        protection;
    uint16_t weight, price;
    const char* names[3];  // German, English, French
    uint8_t spell_class = 0, spell_number = 0;
    // Bonus to an attribute (index, amount) and a penalty on a skill.
    uint8_t attribute = 0, attribute_bonus = 0, penalty_skill = 0, penalty_amount = 0;
    // Of a long-range weapon the ammunition it fires (0 none needed), of
    // ammunition its own kind; the missile's picture.
    uint8_t ammunition_kind = 0, projectile_type = 0;
    // How often charges may be bought for it, and up to how many.
    uint8_t max_recharges = 0, max_charges = 0;
};

// Item types the item menu knows besides 8 (used), 9 (learned from), 10 (used
// on a member) and 19 (special): the rings and the wand have none of those.
constexpr uint8_t kRingType = 14, kWandType = 17;

// Type 0 would be named by text 22, which the item slots use to show an
// item's name: every item has a type of its own. These have no use in the
// game logic and the same rating (0) as type 0.
constexpr uint8_t kMagicScrollType = 11, kPeltType = 12, kKeyType = 13, kLetterType = 18, kGemType = 23;

// The pocket clock's special-item number: activated, it shows text 753 + 3
// and the clock window at the map view's top left from then on.
constexpr uint8_t kSpecialItemNumber = 3;

constexpr Item kItems[] = {
    {22, 10, 3, 1, 0, 3, 24, 0, 0, 1, 0, 500, 5, {"Fackel", "Torch", "Torche"}},
    {20, 0, 3, 0, 0, 0, 0, 0x04 | 0x10, 0, 0, 0, 50, 8, {"Heilkraut", "Healing herb", "Herbe de soin"}},
    {2, 4, 3, 2, 0, 0, 0, 0, 0, 12, 0, 4000, 120, {"Zweihandschwert", "Greatsword", "Grande epee"}},
    {kRingType, 7, 3, 0, 5, 0, 0, 0, 0x04, 0, 1, 20, 90, {"Dornenring", "Ring of thorns", "Anneau d'epines"}},
    // Carried with the mouse: a stone of three pictures, a ring of place 9.
    {kGemType, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 30, 40, {"Glimmerstein", "Glimmer stone", "Pierre scintillante"}},
    {kRingType, 9, 3, 0, 0, 0, 0, 0, 0, 0, 1, 20, 80, {"Mondring", "Moon ring", "Anneau de lune"}},
    // The item menu's own entries (Tamsin's backpack slots 11-15): a draught
    // used up when used, a scroll to learn a spell from that a new game's
    // Tamsin has not learned yet (or to cast it once), a salve used on a
    // member (used up too), special item 2 (its number in byte 19) and a
    // wand whose charges cast a spell of the party outside a battle.
    {8, 0, 3, 0, 0, 0, 0, 0x04 | 0x10, 0, 0, 0, 200, 30, {"Heiltrank", "Healing draught", "Potion de soin"}},
    {9, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0, 50, 60, {"Spruchrolle", "Spell scroll", "Parchemin"}, kScrollSpellClass,
     kScrollSpellNumber},
    {10, 0, 3, 0, 0, 0, 0, 0x04 | 0x10, 0, 0, 0, 100, 20, {"Salbe", "Soothing salve", "Baume"}},
    {19, 0, 3, 0, 0, kSpecialItemNumber, 0, 0, 0, 0, 0, 300, 150, {"Taschenuhr", "Pocket clock", "Montre de poche"}},
    // The wand is known for what it is (packet flag 0x01): its details
    // window shows the spell, the charges and the recharges.
    {kWandType, 0, 3, 0, 0, 0, kWandCharges, 0, 0x01, 0, 0, 150, 200,
     {"Stab der Heilung", "Wand of healing", "Baguette de guerison"}, kWandSpellClass, kWandSpellNumber,
     0, 0, 0, 0, 0, 0, kWandMaxRecharges, kWandCharges},
    // For the examine window: a ring whose curse is known (packet flags
    // 0x05), so its values show negated: 3 life points, strength 4, a
    // penalty of 5 on lock picking (skill 2).
    {kRingType, 7, 3, 0, 3, 0, 0, 0, 0x05, 0, 1, 20, 70, {"Ring des Grams", "Ring of woe", "Anneau de peine"},
     0, 0, 0, 4, 2, 5},
    // Corwen's sealed letter: never to be thrown away (item flag 0x02).
    {kLetterType, 0, 3, 0, 0, 0, 0, 0x02, 0, 0, 0, 5, 0, {"Siegelbrief", "Sealed letter", "Lettre scellee"}},
    // The locks' items: the key of the door and the chest, a stack of lock
    // picks (type 21, used up one a use) and a bone charm (type 16, which
    // a lock refuses with its own text).
    {kKeyType, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 40, 10, {"Eisenschluessel", "Iron key", "Cle de fer"}},
    {21, 0, 3, 0, 0, 0, 0, 0x04 | 0x10, 0, 0, 0, 10, 25, {"Dietrich", "Lock pick", "Crochet"}},
    {16, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 15, 5, {"Knochenamulett", "Bone charm", "Amulette d'os"}},
    // What each of map 300's wolves leaves after a battle.
    {kPeltType, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 60, 25, {"Wolfsfell", "Wolf pelt", "Peau de loup"}},
    // The monsters' missile weapons: a bow and its arrows (stackable), a
    // sling whose stones the demo lacks.
    {6, 4, 3, 2, 0, 0, 0, 0, 0, 4, 0, 800, 60, {"Bogen", "Bow", "Arc"}, 0, 0, 0, 0, 0, 0, kArrowKind, 1},
    {7, 6, 3, 0, 0, 0, 0, 0x04, 0, 0, 0, 10, 1, {"Pfeil", "Arrow", "Fleche"}, 0, 0, 0, 0, 0, 0, kArrowKind, 1},
    {6, 4, 3, 1, 0, 0, 0, 0, 0, 2, 0, 200, 15, {"Schleuder", "Sling", "Fronde"}, 0, 0, 0, 0, 0, 0, kStoneKind, 2},
    // Ilsa's spell items: a wand that keeps its place at 0 charges and a
    // stack of scrolls, each cast taking one scroll away.
    {kWandType, 0, 3, 0, 0, 0, kMendingWandCharges, 0, 0x01, 0, 0, 150, 180,
     {"Heilstab", "Wand of mending", "Baguette de soin"}, 2, 7},
    {kMagicScrollType, 0, 3, 0, 0, 0, 1, 0x04, 0x01, 0, 0, 20, 40, {"Lichtrolle", "Scroll of light", "Parchemin de lumiere"}, 0, 21},
};

constexpr int kItemCount = int(sizeof(kItems) / sizeof(kItems[0]));

// demo_items.cpp
void SetAnimatedItems(Bytes& list);
Bytes AnimatedItemPictures();
Bytes ItemList();
Bytes ItemNames();
Bytes ItemGraphics();
Bytes SpellData();
struct CharacterTraits {
    uint8_t type, sex, race, cls, spell_classes, level, languages, figure, portrait;
    uint16_t event_set0, event_set1, gold, food, life, spell_points;
    const char* names[3];
    uint32_t known[7];    // known-spell mask of each class (bit n: spell n)
    uint16_t strength[7]; // the strength of every known spell of the class
    std::vector<std::pair<int, Bytes>> slots;  // slot 1-33 and its packet
    uint16_t close_skill = 20;                 // close-range attack, percent to hit
    uint16_t damage = 3;                       // done with every blow, before the weapon's
};

// demo_characters.cpp
Bytes Packet(int item, int quantity);
Bytes Character(const CharacterTraits& s);
Bytes CombatPalette(int b);
Bytes StoneVault();
Bytes CombatBackground(int b);
Bytes MonsterGroup(std::initializer_list<std::pair<int, uint16_t>> squares);
Bytes MonsterCharacter(const CharacterTraits& traits, int monster, uint8_t strategy, uint8_t courage, uint16_t speed, uint16_t experience);
Bytes TacticalIcon(const PersonColours& person);
// demo_events.cpp
Bytes EventBlock(uint8_t type, uint8_t b1, uint8_t b5, uint16_t next);
constexpr uint8_t kTextEvent = 4, kSignalEvent = 15, kAskSurrenderEvent = 28;

// A block's next word that ends its chain; the Query event's type.
constexpr uint16_t kChainEnd = 0xFFFF;

constexpr uint8_t kQueryBlock = 12;

constexpr uint8_t kActionEvent = 14, kOffsetEvent = 25, kExecuteEvent = 20;

constexpr uint8_t kNewGameAction = 55, kSignalAction = 57;

Bytes FullBlock(uint8_t type, std::initializer_list<uint8_t> bytes, uint16_t word6, uint16_t next);
Bytes ActionChainSet(uint8_t action, uint16_t value, uint8_t sub_value, std::vector<Bytes> answer);
Bytes AnsweringEventSet(uint8_t action, uint16_t value, uint8_t sub_value);
Bytes WardingEventSet();
Bytes EventSet(int chains);
Bytes TextBlock(const std::vector<std::string>& texts);
const std::vector<std::string> kEventTexts[6] = {
    {},
    {"The air smells of rain and woodsmoke."},
    {"The item glows faintly for a moment."},
    {"A tingle of magic runs through your fingers.", kWardedSpellText, kHealingSpellText},
    {"Tamsin hums an old marching song."},
    {"Tamsin checks the straps of her pack."},
};

Bytes WordList(int i);
constexpr int kMapW = 48, kMapH = 84;

// demo_map300_people.cpp
Bytes Square(int overlay, int underlay);
void AddVillageNpcRecords(Bytes& m);
void AddVillageNpcPositions(Bytes& m);
void AddCorwenRecord(Bytes& m);
void AddCorwenPosition(Bytes& m);
Bytes CorwenGreetingTexts();
Bytes CorwenAnswerTexts();
Bytes CorwenGreetingSet();
std::vector<std::vector<Bytes>> CorwenEntryChains();
std::vector<std::vector<Bytes>> CorwenManyTopicChains();
Bytes ChainSet(const std::vector<std::vector<Bytes>>& chains);
Bytes ItemEventSet();
Bytes VillagerGreetingSet();
void AddVillagerSets(std::vector<Bytes>& sets);
void AddVillagerTexts(std::vector<Bytes>& texts);
std::vector<Bytes> VillagerCharacters();
void AddVillagerPortraits(std::vector<Bytes>& portraits);
Bytes CorwenAnswerSet();
constexpr uint8_t kMapExitEvent = 1, kChangeIconEvent = 9;

// demo_map300.cpp
std::vector<Bytes> VisitBlocks();
std::vector<Bytes> DoorWayBlocks();
std::vector<Bytes> TourBlocks();
bool AddTourRow(Bytes& m, int y);
std::vector<Bytes> AnimBlocks();
bool AddAnimRow(Bytes& m, int y);
constexpr uint8_t kQueryEvent = 12, kModifyEvent = 13;

Bytes Query(uint8_t type, uint8_t mode, uint16_t word6, uint16_t holds, uint16_t fails);
std::vector<Bytes> RiddleBlocks();
bool AddRiddleRow(Bytes& m, int y);
std::vector<Bytes> ScriptBlocks();
bool AddScriptRow(Bytes& m, int y);
std::vector<Bytes> LeaveBlocks();
bool AddLeaveRow(Bytes& m, int y);
uint16_t ScriptChainBlock(int chain);
Canvas LootPicture();
constexpr uint8_t kDoorEvent = 2, kChestEvent = 3, kTrapEvent = 6, kChangeUsedItemEvent = 7, kDatachangeEvent = 8,
                  kSimpleChestEvent = 27;

int GoodsIcon(int x, int y);
Bytes PartyDatachange(uint8_t kind, uint8_t mode, uint16_t index, uint16_t amount, uint16_t next);
std::vector<Bytes> GoodsBlocks();
bool AddGoodsRow(Bytes& m, int y);
uint16_t GoodsChainBlock(int chain);
std::vector<Bytes> PlaceBlocks();
std::vector<Bytes> PlaceSignBlocks();
uint16_t PlacesOnRow(int y);
void AddPlaceEntries(Bytes& m, int y);
bool IsPlaceSquare(int x, int y);
uint16_t PlaceChainBlock(int chain);
std::vector<Bytes> LockBlocks();
Bytes DungeonExitBlock();
std::vector<Bytes> MerchantBlocks();
void AddMerchantEntry(Bytes& m, uint16_t i);
bool AddLocksRow(Bytes& m, int y);
void AddCrateEntry(Bytes& m);
uint16_t LocksChainBlock(int chain);
std::vector<Bytes> DemoChests();
Canvas ChestPicture(int kind);
Canvas SleepPicture();
Canvas ScriptPicture();
Bytes FirstMap();
std::vector<std::string> FirstMapTexts();
// demo_animations_songs.cpp
std::vector<flic_enc::ColourRun> AnimationColours();
Bytes Flics();
Bytes FirstMapTune();
Bytes CombatTune();
// The dungeon's walls: '#' a wall that blocks the view (wall 1, automap
// kind 1), 'o' a pillar that does not (wall 2), '.' floor 1, ',' floor 2.
const char* const kDungeonRows[kDungeonH] = {
    "############", "#....#.....#", "#.##.#.###.#", "#.#,,,,,,#.#", "#.#,o..o,#.#", "#...,..,...#",
    "#.#,o..o,#.#", "#.#,,,,,,#.#", "#.###.##.#.#", "#.....#....#", "#........#.#", "############",
};

namespace dungeon3d {
// demo_map302.cpp
Bytes Walls();
Bytes Overlays();
Bytes Objects();
Bytes Floors();
Bytes Backgrounds();
}  // namespace dungeon3d

Bytes DungeonLab();
uint16_t DungeonCharacter(int i);
Bytes DungeonMap();
// demo_automap.cpp
Bytes AutomapPalette(int variant);
Bytes AutomapGraphics(int variant);
// demo_map301.cpp
Bytes ClearingMap();
Bytes ClearingBlockList();
const std::vector<std::string> kClearingTexts = {"A quiet clearing among the trees.", "Birdsong greets the party."};

void Add32(Bytes& b, uint32_t v);
void AddPackedList(Bytes& out, const std::vector<ClearingChange>& entries);
// party: PRTCHAR0's records of a new game (characters 1 to 3).
Bytes ClearingSavedGame(const Tree& t, std::vector<Bytes> party, const char* name = "Party of three",
                        const uint8_t (&formation)[3] = {1, 11, 10});
void AddStatusBandSavedGame(Tree& t, std::vector<Bytes> party);

}  // namespace demo_data
