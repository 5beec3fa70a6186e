// Map 300: its squares' events (the tour, the riddle, the goods, the places,
// the locks, the merchants), its pictures, the map itself and its texts.
#include "demo_parts.h"

namespace demo_data {

// ---- Map 300's squares told once a visit (demo_data.h) ----------------------------

// A square stepped on (Normal) runs its chain again at every time step of
// the clock while the party stands there. A chain that shows a window on
// such a square ends in one of these blocks (after the other blocks of the
// map but the door's way, DoorWayBlocks), which give the chain's own square
// other trigger modes on the temporary modification list: until the map is
// left, standing there shows nothing more, and the pop-up menu reads the
// text again (Examine) or asks again (Touch).
constexpr uint16_t kVisitFirstBlock = 75;
constexpr uint16_t kThenExamine = kVisitFirstBlock, kThenTouch = kVisitFirstBlock + 1,
                   kThenNothing = kVisitFirstBlock + 2;
std::vector<Bytes> VisitBlocks() {
    std::vector<Bytes> out;
    for (const uint16_t modes : {1u << 1, 1u << 2, 0u}) {
        constexpr uint8_t kRelative = 1, kTriggerModes = 10;
        Bytes b = FullBlock(kChangeIconEvent, {0, 0, kRelative, kTriggerModes, 0}, modes, 0xFFFF);
        Put16(b, 8, 0);  // this map
        out.push_back(b);
    }
    return out;
}

// The locked door's way through, after the visit blocks: once the door is
// open (the Door event's success, now or from its bit before), its hedge
// square becomes an archway for good (overlay, permanent list), which the
// party walks through to the house beyond the hedge. A lock screen left
// without opening it changes nothing.
constexpr uint16_t kDoorWayFirstBlock = kVisitFirstBlock + 3;
std::vector<Bytes> DoorWayBlocks() {
    constexpr uint8_t kQueryEvent = 12, kQueryPreviousSucceeded = 9, kPermanent = 2, kOverlay = 1;
    const Bytes opened = FullBlock(kQueryEvent, {kQueryPreviousSucceeded, 0, 0, 0, 0}, 0, kDoorWayFirstBlock + 1);
    Bytes arch = FullBlock(kChangeIconEvent, {uint8_t(kLockDoorX), uint8_t(kLockDoorY), kPermanent, kOverlay, 0},
                           kOpenDoorIcon, 0xFFFF);
    Put16(arch, 8, 0);  // this map
    return {opened, arch};
}

// ---- Map 300's event tour (demo_data.h) ------------------------------------------

constexpr uint16_t kTourFirstBlock = 5, kTourFirstChain = 4, kTourBlockCount = 6;
// The Offset, the forwarded text and the Signal, each a chain of its own.
constexpr uint16_t kActionsFirstBlock = 11, kActionsFirstChain = kTourFirstChain + kTourBlockCount;
static_assert(kChangedIcon == kIconTree && kOpenDoorIcon == kIconArch);

// The tour's blocks, each a chain of its own: the narration, Tamsin's
// words, the tree, the two exits, the hourly message.
std::vector<Bytes> TourBlocks() {
    Bytes narration = EventBlock(kTextEvent, 1, uint8_t(kNarrationText), kThenExamine);
    Bytes speech = EventBlock(kTextEvent, 2, uint8_t(kSpeechText), kThenExamine);
    speech[4] = uint8_t(kSpeaker);
    // The square south of the event's own (relative 0, +1), kept for good:
    // overlay (kind 1), on this map (map 0).
    static_assert(kChangedY == kTourY + 1);
    Bytes tree = EventBlock(kChangeIconEvent, 0, 0, 0xFFFF);
    tree[2] = 1, tree[3] = 1 | 2, tree[4] = 1;
    Put16(tree, 6, kChangedIcon);
    Put16(tree, 8, 0);
    auto exit_to = [](uint16_t map, int x, int y) {
        Bytes b = EventBlock(kMapExitEvent, uint8_t(x), 0, 0xFFFF);  // kind 0: to (x, y)
        b[2] = uint8_t(y), b[3] = 255;                                // the view direction kept
        Put16(b, 6, map);
        Put16(b, 8, 0);
        return b;
    };
    // Map 0: the party moves on this map, which is not entered again.
    return {narration, speech, tree, exit_to(0, kInnerExitToX, kInnerExitToY),
            exit_to(kClearingMap, kClearingX, kClearingY), EventBlock(kTextEvent, 6, uint8_t(kHourlyText), 0xFFFF)};
}

// Writes row y's event entries when the tour has squares on it.
bool AddTourRow(Bytes& m, int y) {
    struct Entry {
        int x;
        uint16_t mask, block;
    };
    std::vector<Entry> row;
    if (y == kTourY)
        row = {{kSpeechX, 1u << 0, kTourFirstBlock + 1}, {kChangeX, 1u << 0, kTourFirstBlock + 2},
               {kInnerExitX, 1u << 0, kTourFirstBlock + 3}};
    static_assert(kClearingExitY == kHourlyY);
    if (y == kClearingExitY)
        row = {{kClearingExitX, 1u << 0, kTourFirstBlock + 4}, {kHourlyX, 1u << 7, kTourFirstBlock + 5}};
    if (row.empty()) return false;
    Add16(m, uint16_t(row.size()));
    for (const Entry& e : row) Add16(m, uint16_t(e.x)), Add16(m, e.mask), Add16(m, e.block);
    return true;
}

// ---- Map 300's animation square (demo_data.h) -------------------------------------

constexpr uint8_t kSoundEvent = 17, kCreateTransportEvent = 19, kWipeEvent = 23, kPlayAnimationEvent = 24;
constexpr uint16_t kAnimFirstBlock = kActionsFirstBlock + 3, kAnimChain = kActionsFirstChain + 3;

// One chain: the animation at the square, fade out, fade in, the sample,
// the song once, the transport.
std::vector<Bytes> AnimBlocks() {
    const auto next = [](size_t i) { return uint16_t(kAnimFirstBlock + i + 1); };
    Bytes play = FullBlock(kPlayAnimationEvent, {uint8_t(kSquareAnimation), kSquareAnimationRepeats, 2,
                                                 kSquareAnimationMode, 0},
                           uint16_t(kSquareAnimationX), next(0));
    Put16(play, 8, uint16_t(kSquareAnimationY));
    return {play,
            FullBlock(kWipeEvent, {2, 0, 0, 0, 0}, 0, next(1)),
            FullBlock(kWipeEvent, {4, 0, 0, 0, 0}, 0, next(2)),
            FullBlock(kSoundEvent, {1, uint8_t(kAnimSample), 0, 0, 0}, 0, next(3)),
            FullBlock(kSoundEvent, {3, uint8_t(kAnimSong), 0, 0, 0}, 0, next(4)),
            FullBlock(kCreateTransportEvent, {uint8_t(kTransportX), uint8_t(kTransportY), kTransportKind, 0, 0}, 0,
                      kThenNothing)};
}

// Writes row y's event entries when the animation square is on it.
bool AddAnimRow(Bytes& m, int y) {
    if (y != kAnimSquareY) return false;
    Add16(m, 1);
    Add16(m, uint16_t(kAnimSquareX)), Add16(m, 1u << 0), Add16(m, kAnimFirstBlock);
    return true;
}

// ---- Map 300's riddle and number lock (demo_data.h) ---------------------------------

constexpr uint16_t kRiddleFirstBlock = kAnimFirstBlock + 6, kRiddleChain = kAnimChain + 1;
constexpr uint16_t kLockFirstBlock = kRiddleFirstBlock + 7, kLockChain = kRiddleChain + 1;
constexpr uint16_t kLockBlocks = 4;

// A Query of the type with word 6 (and byte 3, mode byte 2): next when it
// holds, word 8 when not.
Bytes Query(uint8_t type, uint8_t mode, uint16_t word6, uint16_t holds, uint16_t fails) {
    Bytes b = FullBlock(kQueryEvent, {type, mode, 0, 0, 0}, word6, holds);
    Put16(b, 8, fails);
    return b;
}

// Two chains: the riddle (blocks 0-6 from kRiddleFirstBlock), the lock
// (blocks 7-10: the riddle carved on the post, then the number).
std::vector<Bytes> RiddleBlocks() {
    constexpr uint8_t kQuest = 0, kQuestion = 31, kNumber = 43, kSet = 1, kAdd = 4, kEqual = 3;
    constexpr uint8_t kModifyQuest = 0, kModifyGold = 15;
    const auto at = [](uint16_t i) { return uint16_t(kRiddleFirstBlock + i); };
    // The riddle's texts end in a Touch for the rest of the visit, the lock's
    // (a Touch already) in nothing.
    const auto text = [](uint16_t n, uint16_t next) { return EventBlock(kTextEvent, 1, uint8_t(n), next); };
    return {Query(kQuest, 0, kRiddleQuestBit, at(5), at(1)),
            Query(kQuestion, 0, kRiddleText, at(2), at(6)),
            FullBlock(kModifyEvent, {kModifyGold, kAdd, 0, 0, 0}, kRiddleGold, at(3)),
            FullBlock(kModifyEvent, {kModifyQuest, kSet, 0, 0, 0}, kRiddleQuestBit, at(4)),
            text(kRiddlePaidText, kThenTouch),
            text(kRiddleSolvedText, kThenTouch),
            text(kRiddleWrongText, kThenTouch),
            text(kLockRiddleText, at(8)),
            Query(kNumber, kEqual, kLockCode, at(9), at(10)),
            text(kLockOpenText, 0xFFFF),
            text(kLockShutText, 0xFFFF)};
}

// Writes row y's event entries when the riddle's squares are on it.
bool AddRiddleRow(Bytes& m, int y) {
    static_assert(kRiddleY == kLockY);
    if (y != kRiddleY) return false;
    Add16(m, 2);
    Add16(m, uint16_t(kRiddleX)), Add16(m, 1u << 0), Add16(m, kRiddleFirstBlock);
    Add16(m, uint16_t(kLockX)), Add16(m, 1u << 2), Add16(m, kLockFirstBlock);  // Touch
    return true;
}

// ---- Map 300's script square (demo_data.h) ---------------------------------------

constexpr uint8_t kDoScriptEvent = 29;
constexpr uint16_t kScriptFirstBlock = kLockFirstBlock + kLockBlocks, kScriptSquareChain = kLockChain + 1;
static_assert(kScriptChain == kScriptSquareChain + 1);

// Two chains of one block each: the square's Do script, and the narration
// that the script's do_event_chain runs.
std::vector<Bytes> ScriptBlocks() {
    return {FullBlock(kDoScriptEvent, {0, 0, 0, 0, 0}, kScript, 0xFFFF),
            EventBlock(kTextEvent, 1, uint8_t(kScriptChainText), 0xFFFF)};
}

// Writes row y's event entries when the script square is on it.
bool AddScriptRow(Bytes& m, int y) {
    if (y != kScriptSquareY) return false;
    Add16(m, 1);
    Add16(m, uint16_t(kScriptSquareX)), Add16(m, 1u << 0), Add16(m, kScriptFirstBlock);
    return true;
}

// ---- Map 300's leave square (demo_data.h) ----------------------------------------

constexpr uint8_t kRemovePartyMemberEvent = 21, kModifyJoin = 5;
constexpr uint16_t kLeaveFirstBlock = kScriptFirstBlock + 2, kLeaveChain = kScriptChain + 1;

// One chain of two blocks: Corwen joins, then leaves with his goods.
std::vector<Bytes> LeaveBlocks() {
    return {FullBlock(kModifyEvent, {kModifyJoin, 0, 0, 0, 0}, kCorwenCharacter, kLeaveFirstBlock + 1),
            FullBlock(kRemovePartyMemberEvent, {uint8_t(kCorwenCharacter), 0, 0, 0, 0}, 0xFFFF, 0xFFFF)};
}

// Writes row y's event entries when the leave square is on it.
bool AddLeaveRow(Bytes& m, int y) {
    if (y != kLeaveSquareY) return false;
    Add16(m, 1);
    Add16(m, uint16_t(kLeaveSquareX)), Add16(m, 1u << 2), Add16(m, kLeaveFirstBlock);  // Touch
    return true;
}

// The chain of map 300 a block begins, for the chain table: the script's
// two, the leave square's.
uint16_t ScriptChainBlock(int chain) {
    if (chain == kScriptSquareChain) return kScriptFirstBlock;
    if (chain == kScriptChain) return kScriptFirstBlock + 1;
    if (chain == kLeaveChain) return kLeaveFirstBlock;
    return 0xFFFF;
}

// PICTURE0 14, the loot window's background (135 x 192, in the inventory's
// palette): goods spread on a red cloth over the grass. Red, not brown: the
// list's slots over a brown cloth darkened to the browns of the items'
// wood and leather.
Canvas LootPicture() {
    Canvas c(135, 192);
    for (int y = 0; y < c.h; y++)
        for (int x = 0; x < c.w; x++) c.Set(x, y, Ramp(kGreen, 8 + (x * 7 + y * 3) % 5));
    c.Box(8, 10, 119, 176, Ramp(kRed, 6));
    c.Frame(8, 10, 119, 176, Ramp(kBrown, 4));
    for (int y = 14; y < 182; y += 8) c.Box(10, y, 115, 1, Ramp(kRed, 2));
    return c;
}

// ---- Map 300's squares of the party's goods (demo_data.h) --------------------------

// After the leave square's two blocks (LeaveBlocks) and its chain.
constexpr uint16_t kGoodsFirstBlock = kLeaveFirstBlock + 2, kGoodsFirstChain = kLeaveChain + 1;
// The first block of each square's chain, relative to kGoodsFirstBlock, in
// the order of kGoodsSquares: the stump's begins with its text, the last block.
constexpr uint16_t kGoodsChainStarts[] = {0, 5, 22, 9, 13, 17};
constexpr int kGoodsSquares[] = {kTrapX, kSpringX, kSimpleChestX, kDoorX, kChestX, kUseSquareX};
constexpr uint16_t kGoodsBlocks = 23;

// The icon that shows what row 78's square (x, y) holds, 0 for none.
int GoodsIcon(int x, int y) {
    if (y != kGoodsY) return 0;
    return x == kTrapX ? kIconSnare : x == kSpringX ? kIconSpring : x == kSimpleChestX ? kIconStump
           : x == kDoorX ? kIconGate : x == kChestX ? kIconBox : 0;
}

// A Datachange of the kind on every present member (target 1).
Bytes PartyDatachange(uint8_t kind, uint8_t mode, uint16_t index, uint16_t amount, uint16_t next) {
    Bytes b = FullBlock(kDatachangeEvent, {kind, mode, 1, 0, 0}, index, next);
    Put16(b, 8, amount);
    return b;
}

std::vector<Bytes> GoodsBlocks() {
    constexpr uint8_t kAttribute = 0, kLife = 2, kFill = 1, kSet = 3, kGold = 1, kResult = 9, kTriggerValue = 14;
    constexpr uint8_t kModifyChain = 1, kBitSet = 1;
    const auto at = [](uint16_t i) { return uint16_t(kGoodsFirstBlock + i); };
    const auto text = [](uint16_t n) { return EventBlock(kTextEvent, 1, uint8_t(n), 0xFFFF); };
    // The spring's, the door's and the chest's texts: nothing more this visit.
    const auto last_text = [](uint16_t n) { return EventBlock(kTextEvent, 1, uint8_t(n), kThenNothing); };
    // The chain of square k switched off for good (this map): it springs
    // once, where a Normal square runs again at every time step the party
    // stands on it.
    const auto switch_off = [](int k, uint16_t next) {
        return FullBlock(kModifyEvent, {kModifyChain, kBitSet, uint8_t(kGoodsFirstChain + k), 0, 0}, 0, next);
    };
    // Door and chest: no lock, the lock's and the open texts none (255), the failure
    // branch to the "shut" text; the chest empty, open at once and not kept
    // (byte 3 bits 0 and 1), so its screen closes on its first frame.
    const auto lock = [&](uint8_t type, uint16_t number, uint16_t first, uint8_t flags) {
        Bytes b = FullBlock(type, {0, 0, flags, 255, 255}, number, at(uint16_t(first + 1)));
        Put16(b, 8, at(uint16_t(first + 3)));
        return b;
    };
    Bytes trap = FullBlock(kTrapEvent, {12, 0xFF, 1, 0, 0}, kTrapDamage, at(2));
    Bytes chest = FullBlock(kSimpleChestEvent, {kGold, 0, 0, 0, 0}, 0, at(8));
    Put16(chest, 8, kSimpleChestGold);
    Bytes change = FullBlock(kChangeUsedItemEvent, {0, 0, 0, 0, 0}, kHerbItem, at(19));
    return {PartyDatachange(kAttribute, kSet, 5, 0, at(1)),
            trap,
            PartyDatachange(kAttribute, kSet, 5, kTrapAttribute, at(3)),
            switch_off(0, at(4)),
            text(kTrapText),
            PartyDatachange(kLife, kFill, 0, 0, at(6)),
            last_text(kSpringText),
            chest,
            switch_off(2, 0xFFFF),
            lock(kDoorEvent, kDoorNumber, 9, 0),
            Query(kResult, 0, 0, at(11), at(12)),
            last_text(kDoorOpenText),
            last_text(kDoorShutText),
            lock(kChestEvent, kChestNumber, 13, 3),
            Query(kResult, 0, 0, at(15), at(16)),
            last_text(kChestOpenText),
            last_text(kChestShutText),
            Query(kTriggerValue, 0, kTorchItem, at(18), at(20)),
            change,
            Query(kResult, 0, 0, at(21), at(20)),
            text(kNothingText),
            text(kHerbText),
            EventBlock(kTextEvent, 1, uint8_t(kStumpText), at(7))};
}

// Writes row y's event entries when the goods' squares are on it: Normal,
// the last one Use item.
bool AddGoodsRow(Bytes& m, int y) {
    if (y != kGoodsY) return false;
    Add16(m, uint16_t(std::size(kGoodsSquares)));
    for (size_t i = 0; i < std::size(kGoodsSquares); i++) {
        const bool use_item = kGoodsSquares[i] == kUseSquareX;
        Add16(m, uint16_t(kGoodsSquares[i])), Add16(m, use_item ? 1u << 4 : 1u << 0);
        Add16(m, uint16_t(kGoodsFirstBlock + kGoodsChainStarts[i]));
    }
    return true;
}

// The chain of map 300 a block begins, for the chain table: the goods' six.
uint16_t GoodsChainBlock(int chain) {
    const int i = chain - kGoodsFirstChain;
    if (i < 0 || size_t(i) >= std::size(kGoodsChainStarts)) return 0xFFFF;
    return uint16_t(kGoodsFirstBlock + kGoodsChainStarts[i]);
}

// ---- Map 300's places (demo_data.h) ----------------------------------------------

constexpr uint8_t kPlaceActionEvent = 11;
// After the goods' blocks (GoodsBlocks) and six chains.
constexpr uint16_t kPlaceFirstBlock = kGoodsFirstBlock + kGoodsBlocks, kPlaceFirstChain = kGoodsFirstChain + 6;
constexpr uint16_t kPlaceCount = uint16_t(std::size(kPlaces));

// The places' signs come last of the map's blocks, after the door's way.
constexpr uint16_t kPlaceSignFirstBlock = kDoorWayFirstBlock + 2;

// The block of place i's sign (in place order), 0xFFFF for a place without
// one.
constexpr uint16_t PlaceSignBlock(int i) {
    if (kPlaces[i].sign == 255) return 0xFFFF;
    uint16_t b = kPlaceSignFirstBlock;
    for (int k = 0; k < i; k++) b += kPlaces[k].sign != 255;
    return b;
}

// Where place i's chain starts: at its sign, else at its Place action.
constexpr uint16_t PlaceHeadBlock(int i) {
    return PlaceSignBlock(i) != 0xFFFF ? PlaceSignBlock(i) : uint16_t(kPlaceFirstBlock + i);
}

// One Place action block a place, each the end of a chain of its own.
std::vector<Bytes> PlaceBlocks() {
    std::vector<Bytes> out;
    for (const DemoPlace& pl : kPlaces) {
        Bytes b = FullBlock(kPlaceActionEvent, {pl.kind, pl.prompt, pl.question, pl.done, pl.parameter}, pl.price,
                            0xFFFF);
        Put16(b, 8, 0);  // no merchant
        out.push_back(b);
    }
    return out;
}

// The signs (from kPlaceSignFirstBlock), each leading to its place's block.
std::vector<Bytes> PlaceSignBlocks() {
    std::vector<Bytes> out;
    for (int i = 0; i < kPlaceCount; i++)
        if (kPlaces[i].sign != 255) out.push_back(EventBlock(kTextEvent, 1, kPlaces[i].sign, uint16_t(kPlaceFirstBlock + i)));
    return out;
}

// The places on event row y.
uint16_t PlacesOnRow(int y) {
    uint16_t n = 0;
    for (int i = 0; i < kPlaceCount; i++) n += Place_y(i) == y;
    return n;
}

// The places' event entries on row y: Touch on a door runs its place.
void AddPlaceEntries(Bytes& m, int y) {
    for (uint16_t i = 0; i < kPlaceCount; i++)
        if (Place_y(i) == y) Add16(m, uint16_t(Place_x(i))), Add16(m, 1u << 2), Add16(m, PlaceHeadBlock(i));
}

bool IsPlaceSquare(int x, int y) {
    for (int i = 0; i < kPlaceCount; i++)
        if (Place_x(i) == x && Place_y(i) == y) return true;
    return false;
}

// The first block of a place's chain, 0xFFFF for another chain.
uint16_t PlaceChainBlock(int chain) {
    if (chain >= kPlaceFirstChain && chain < kPlaceFirstChain + kPlaceCount)
        return PlaceHeadBlock(chain - kPlaceFirstChain);
    return 0xFFFF;
}

// ---- Map 300's locks (demo_data.h) --------------------------------------------------

// After the places' blocks and chains.
constexpr uint16_t kLocksFirstBlock = kPlaceFirstBlock + kPlaceCount, kLocksFirstChain = kPlaceFirstChain + kPlaceCount;
// The first block of each square's chain, relative to kLocksFirstBlock: the
// door, the locked chest (its trap's text block follows), the crate.
constexpr uint16_t kLocksChainStarts[] = {0, 1, 3};
// The door's and the chest's rows; the crate's entry stands on the path row
// with the places' (AddCrateEntry).
constexpr int kLocksSquareY[] = {kLockDoorY, kLockChestY};
constexpr int kLocksSquareX[] = {kLockDoorX, kLockChestX};
static_assert(kCrateY == kPlaceY);

std::vector<Bytes> LockBlocks() {
    const uint16_t trap = uint16_t(kLocksFirstBlock + 2);
    Bytes chest = FullBlock(kChestEvent, {uint8_t(kLockChestValue), uint8_t(kKeyItem), 0, uint8_t(kLockChestText),
                                          uint8_t(kLockChestOpenText)}, kLockChest, 0xFFFF);
    Put16(chest, 8, trap);
    return {FullBlock(kDoorEvent, {uint8_t(kLockDoorValue), uint8_t(kKeyItem), 0, uint8_t(kLockDoorText),
                                   uint8_t(kLockDoorOpenText)}, kLockDoorNumber, kDoorWayFirstBlock),
            chest, EventBlock(kTextEvent, 1, uint8_t(kLockTrapText), 0xFFFF),
            FullBlock(kChestEvent, {0, 0, 1, 255, uint8_t(kCrateText)}, kCrate, 0xFFFF)};
}

// The way down to the dungeon: one Map exit block (kind 0) after the locks',
// a chain of its own.
constexpr uint16_t kDungeonExitBlock = kLocksFirstBlock + 4;
constexpr uint16_t kDungeonExitChain = kLocksFirstChain + std::size(kLocksChainStarts);
Bytes DungeonExitBlock() {
    Bytes b = EventBlock(kMapExitEvent, uint8_t(kDungeonArrivalX), 0, 0xFFFF);
    b[2] = uint8_t(kDungeonArrivalY), b[3] = 3;  // facing west
    Put16(b, 6, kDungeonMap);
    Put16(b, 8, 0);
    return b;
}

// ---- Map 300's merchants (demo_data.h) -------------------------------------------------

// One Place action block each after the way down, each a chain of its own.
constexpr uint16_t kMerchantFirstBlock = kDungeonExitBlock + 1, kMerchantFirstChain = kDungeonExitChain + 1;
std::vector<Bytes> MerchantBlocks() {
    std::vector<Bytes> out;
    for (const auto& [kind, number, greeting] :
         {std::tuple{uint8_t(7), kMerchantNumber, uint8_t(kMerchantGreetingText)},
          std::tuple{uint8_t(9), kBuyingMerchantNumber, uint8_t(kBuyerGreetingText)}}) {
        Bytes b = FullBlock(kPlaceActionEvent, {kind, greeting, 255, 255, 0}, kMerchantPercentage, 0xFFFF);
        Put16(b, 8, number);
        out.push_back(b);
    }
    return out;
}

// Merchant i's entry (0 the kind-7 one, 1 the kind-9 one): Touch.
void AddMerchantEntry(Bytes& m, uint16_t i) {
    Add16(m, uint16_t(kMerchantX)), Add16(m, 1u << 2), Add16(m, uint16_t(kMerchantFirstBlock + i));
}

std::vector<uint8_t> Merchant_stock(uint16_t n) {
    Bytes b(144, 0);
    const auto put = [&](int slot, uint16_t item, uint8_t quantity) {
        b[6 * (slot - 1)] = quantity;
        Put16(b, 6 * (slot - 1) + 4, item);
    };
    if (n == kMerchantNumber) {
        put(1, kHerbItem, 255);
        put(2, kTorchItem, uint8_t(kMerchantTorches));
    } else if (n == kBuyingMerchantNumber) {
        put(1, kWolfPeltItem, 1);
    }
    return b;
}

// Writes row y's event entries when a lock's square is on it (Touch).
bool AddLocksRow(Bytes& m, int y) {
    for (size_t i = 0; i < std::size(kLocksSquareY); i++) {
        if (kLocksSquareY[i] != y) continue;
        Add16(m, 1);
        Add16(m, uint16_t(kLocksSquareX[i])), Add16(m, 1u << 2), Add16(m, uint16_t(kLocksFirstBlock + kLocksChainStarts[i]));
        return true;
    }
    return false;
}

void AddCrateEntry(Bytes& m) {
    Add16(m, uint16_t(kCrateX)), Add16(m, 1u << 2), Add16(m, uint16_t(kLocksFirstBlock + kLocksChainStarts[2]));
}

uint16_t LocksChainBlock(int chain) {
    if (chain >= kLocksFirstChain && size_t(chain - kLocksFirstChain) < std::size(kLocksChainStarts))
        return uint16_t(kLocksFirstBlock + kLocksChainStarts[chain - kLocksFirstChain]);
    return 0xFFFF;
}

// CHESTDT0: the locked chest (a lock pick stack, the bone charm, herbs and
// gold), the crate (one herb), the goods' chest (empty).
std::vector<Bytes> DemoChests() {
    const auto chest = [](std::vector<std::pair<uint16_t, uint8_t>> items, uint16_t gold, uint16_t food) {
        Bytes b(148, 0);
        for (size_t i = 0; i < items.size(); i++) {
            b[6 * i] = items[i].second;
            Put16(b, 6 * i + 4, items[i].first);
        }
        Put16(b, 144, gold);
        Put16(b, 146, food);
        return b;
    };
    static_assert(kLockChest == 1 && kCrate == 2 && kChestNumber == 3);
    return {chest({{kLockPickItem, 3}, {kCharmItem, 1}, {kHerbItem, 4}}, kChestGold, 0),
            chest({{kHerbItem, 1}}, 0, 0), chest({}, 0, 0)};
}

// PICTURE0 11-13 and 18 (135 x 192, in the inventory's palette), on a
// floor of grey flagstones: the iron chest (map 300's locked one) open and
// empty, open with its gold, shut with its lock; a wooden door with its
// lock. The chest is dark iron plates held by black bands set with light
// rivets; its gold the interface's gold (the inventory's palette holds no
// yellow ramp, see InventoryPalette).
Canvas ChestPicture(int kind) {
    Canvas c(135, 192);
    for (int y = 0; y < c.h; y++)
        for (int x = 0; x < c.w; x++) c.Set(x, y, Ramp(kStone, 10 + (x / 9 + y / 7) % 3));
    if (kind == 3) {  // the door: planks, iron bands
        c.Box(22, 20, 91, 160, Ramp(kBrown, 8));
        for (int x = 22; x < 113; x += 13) c.Box(x, 20, 1, 160, Ramp(kBrown, 13));
        c.Box(22, 40, 91, 4, Ramp(kStone, 1));
        c.Box(22, 150, 91, 4, Ramp(kStone, 1));
        c.Frame(22, 20, 91, 160, Ramp(kBrown, 3));
        return c;
    }
    // An iron part: plates, a black rim and a band across, rivets along them.
    const auto iron = [&c](int x, int y, int w, int h, int band_y) {
        c.Box(x, y, w, h, Ramp(kStone, 3));
        c.Frame(x, y, w, h, kBlack);
        c.Box(x, band_y, w, 3, kBlack);
        for (int rx = x + 4; rx < x + w - 2; rx += 8) c.Set(rx, band_y + 1, Ramp(kStone, 24));
        for (int ry = y + 4; ry < y + h - 2; ry += 8) c.Set(x + 2, ry, Ramp(kStone, 24)), c.Set(x + w - 3, ry, Ramp(kStone, 24));
    };
    iron(17, 110, 101, 60, 130);
    if (kind == 2) {  // shut: the lid down
        iron(17, 80, 101, 30, 94);
        return c;
    }
    // The lid thrown back, under the item list: plates and a band only, in
    // dark greys, no black and no light rivets, so that the list's slots
    // over it darken to greys that every item picture stands out of
    // (ItemPicture).
    c.Box(17, 20, 101, 14, Ramp(kStone, 7));
    c.Box(17, 25, 101, 3, Ramp(kStone, 4));
    c.Box(21, 104, 93, 8, kBlack);  // the dark inside
    if (kind == 1)  // coins heaped in it, below the item list
        for (int i = 0; i < 6; i++) c.Box(26 + i * 14, 102 - (i % 2) * 2, 10, 6, uint8_t(kGold + i % 3));
    return c;
}

// PICTURE0 31: night over the inn, in map palette 1's ramps: a dark sky
// with stars and a moon, the inn's roof and a lit window, framed in stone.
Canvas SleepPicture() {
    Canvas c(kSleepPictureW, kSleepPictureH);
    for (int y = 0; y < c.h; y++)
        for (int x = 0; x < c.w; x++)
            c.Set(x, y, y < 70 ? (Noise(uint32_t(x), uint32_t(y), 31) % 53 == 0 ? Ramp(kYellow, 30) : Ramp(kWater, 2))
                               : Ramp(kGreen, 3 + (x + y) % 3));
    for (int y = -8; y <= 8; y++)  // the moon
        for (int x = -8; x <= 8; x++)
            if (x * x + y * y <= 64) c.Set(120 + x, 20 + y, Ramp(kYellow, 28));
    c.Box(30, 50, 60, 30, Ramp(kBrown, 10));  // the inn
    // Its roof, pointed at the top and over the walls at the eaves, in tiles
    // the moon lights: 3 or more in contrast over the sky.
    for (int r = 0; r < 16; r++) c.Box(58 - 2 * r, 34 + r, 4 + 4 * r, 1, Ramp(kRed, 22));
    c.Box(52, 60, 10, 8, Ramp(kYellow, 24));
    c.Frame(0, 0, c.w, c.h, Ramp(kStone, 6));
    c.Frame(1, 1, c.w - 2, c.h - 2, Ramp(kStone, 24));
    return c;
}

// PICTURE0 28: a view of the green at dusk, in map palette 1's ramps: a sky
// from yellow down to red, a dark hill, the town's roofs and a bell tower,
// framed in stone.
Canvas ScriptPicture() {
    Canvas c(kScriptPictureW, kScriptPictureH);
    for (int y = 0; y < c.h; y++)
        for (int x = 0; x < c.w; x++) {
            const int hill = 62 + (x - 80) * (x - 80) / 200;
            c.Set(x, y, y < hill ? (y < 30 ? Ramp(kYellow, 28 - y * 2 / 3) : Ramp(kRed, 24 - (y - 30) / 3))
                                 : Ramp(kGreen, 6 + (x + y) % 4));
        }
    for (int k = 0; k < 5; k++) {  // roofs
        const int x0 = 20 + 26 * k, y0 = 52 + (k % 2) * 4;
        c.Box(x0, y0, 18, 14, Ramp(kBrown, 12));
        for (int r = 0; r < 8; r++) {  // pointed at the top, over the walls at the eaves
            const int w = r == 7 ? 22 : (2 + 20 * r / 7) & ~1;
            c.Box(x0 + 9 - w / 2, y0 - 8 + r, w, 1, Ramp(kRed, 8));
        }
    }
    c.Box(120, 24, 10, 40, Ramp(kStone, 14));  // the tower
    c.Box(118, 18, 14, 6, Ramp(kStone, 20));
    c.Box(123, 28, 4, 5, Ramp(kYellow, 30));
    c.Frame(0, 0, c.w, c.h, Ramp(kStone, 6));
    c.Frame(1, 1, c.w - 2, c.h - 2, Ramp(kStone, 24));
    return c;
}

// Map 300: a 2D village green on tile set 1 (small figures) under daylight
// (light mode 2) with palette 1, whose night colours are palette 47 and
// whose flower colours cycle, and music 56: a tree border, paths crossing
// at the party's start square (31, 76) inside a clear walking course ended
// in the east by a hedge, a pond, a walled house, a sign, five NPCs away
// from the course (one standing, two walking routes, two penned), four
// event chains.
Bytes FirstMap() {
    Bytes m(10 + 32 * 10, 0);
    Put16(m, 0, 0x2000 | (1 << 2) | 2);  // new NPC record variant, 32 records, environment class 1, light mode 2
    m[2] = 0;                            // 2D map
    m[3] = kFirstMapMusic;
    m[4] = kMapW;
    m[5] = kMapH;
    m[6] = 1;  // tile set 1
    m[7] = 1;  // combat background
    m[8] = kFirstMapPalette;
    m[9] = 8;  // colour-cycle interval in ticks

    // NPC records (new variant): character number, sound set, first event
    // block, graphics, kind and flags, movement type, trigger-mode mask.
    auto npc = [&](int i, uint8_t character, uint8_t sound_set, uint16_t block, uint16_t graphics, uint8_t movement,
                   uint16_t mask) {
        const size_t r = 10 + 10 * size_t(i);
        m[r] = character;
        m[r + 1] = sound_set;
        Put16(m, r + 2, block);
        Put16(m, r + 4, graphics);
        m[r + 6] = 1;  // an NPC, movement class 0
        m[r + 7] = movement;
        Put16(m, r + 8, mask);
    };
    npc(0, 1, 2, 1, 1, 2, 1u << 3);   // Brannock hums by the path; Speak runs chain 1
    npc(1, 2, 1, 0xFFFF, 2, 0, 0);    // Ostra walks up and down by the hour; her steps are heard
    AddVillageNpcRecords(m);
    AddCorwenRecord(m);

    auto terrain = [](int x, int y) -> std::pair<int, int> {  // overlay, underlay
        if (x == 1 || y == 1 || x == kMapW || y == kMapH) return {kIconTree, kIconGrass};
        if (x >= kCourseLeft && x <= kCourseRight && y >= kCourseTop && y <= kCourseBottom)
            return {0, x == kFirstMapX || y == kFirstMapY ? kIconPath : kIconGrass};
        // Orla's Stall on the path row beyond the hedge, Gethin's Cart north
        // of it, and the old crate standing in the hedge between them and
        // the path; further north the iron chest in the hedge.
        if (x == kMerchantX && y == kMerchantY) return {kIconStall, kIconPath};
        if (x == kMerchantX && y == kBuyingMerchantY) return {kIconCart, kIconGrass};
        if (x == kCrateX && y == kCrateY) return {kIconCrate, kIconGrass};
        if (x == kLockChestX && y == kLockChestY) return {kIconIronChest, kIconGrass};  // in the hedge beside the door
        if (x == kHedgeX && y >= kHedgeTop && y <= kHedgeBottom) return {kIconHedge, kIconGrass};
        if (x == kRiddleHedgeX && y >= kRiddleHedgeTop && y <= kRiddleHedgeBottom) return {kIconHedge, kIconGrass};
        // Corwen stands in the gap of a short hedge: held north, the party
        // stops in front of him instead of sliding around him.
        if (y == kCorwenY && (x == kCorwenX - 1 || x == kCorwenX + 1)) return {kIconHedge, kIconGrass};
        for (const Pen& pen : kPens)
            if (x >= pen.left && x <= pen.right && y >= pen.top && y <= pen.bottom) {
                if (x == pen.gate_x && y == pen.bottom) return {kIconGate, kIconGrass};
                const bool edge = x == pen.left || x == pen.right || y == pen.top || y == pen.bottom;
                return {edge ? kIconHedge : 0, kIconGrass};
            }
        if (x >= 22 && x <= 26 && y >= 42 && y <= 44)  // a grove of tall trees
            return {y == 44 ? kIconTree : y == 43 ? kIconCrown : kIconCrownHigh, kIconGrass};
        if (x == 17 && y >= 60 && y <= 68) return {kIconReeds, kIconGrass};
        if (x == 26 && y == 73) return {kIconFire, kIconGrass};
        if (x == 35 && y >= 72 && y <= 74) return {kIconStone, kIconGrass};
        if (x == 39 && y == 73) return {kIconArch, kIconPath};
        if (x == kInnerExitX && y == kTourY) return {kIconArch, kIconPath};  // the tour's exit within the map
        if (x >= 8 && x <= 16 && y >= 60 && y <= 68) return {0, kIconWater};
        if (x >= 36 && x <= 42 && y >= 64 && y <= 70) {
            const bool edge = x == 36 || x == 42 || y == 64 || y == 70;
            if (edge && !(x == 39 && y == 70)) return {0, kIconWall};
            return {0, kIconPath};
        }
        if (x == kSignX && y == kSignY) return {kIconSign, kIconGrass};
        if (const int goods = GoodsIcon(x, y)) return {goods, kIconGrass};
        if (IsPlaceSquare(x, y)) return {0, kIconDoor};  // a door beside the path
        if (x == kInnX && y >= kPlaceY - 1 && y <= kPlaceY + 1) return {0, kIconWall};  // the inn's front
        if (x == kLockX && y == kLockY) return {0, kIconWall};  // the post of the number lock
        if (x == 31 && y >= 6 && y < kMapH) return {0, kIconPath};
        if (y == 76 && x >= 6 && x < kMapW) return {0, kIconPath};
        if (x == 39 && y > 70 && y < 76) return {0, kIconPath};
        if (x != 20 && x != 28 && Noise(uint32_t(x), uint32_t(y), 99) % 11 == 0) return {kIconFlowers, kIconGrass};
        if (x > 2 && x < 6 && y > 10 && y < 40 && (x + y) % 3 == 0) return {kIconTree, kIconGrass};
        return {0, kIconGrass};
    };
    for (int y = 1; y <= kMapH; y++)
        for (int x = 1; x <= kMapW; x++) {
            const auto [ov, ul] = terrain(x, y);
            const Bytes s = Square(ov, ul);
            m.insert(m.end(), s.begin(), s.end());
        }

    // Event position rows 0 to height: the sign answers Examine (chain 0),
    // a square on the northern path answers Normal (chain 2), the middle
    // standing stone Touch and the reeds by the pond Speak (chain 0), so the
    // map pop-up menu has each of them to offer; on row 76 west of the
    // course the chain square (chain 3) and the square of no chain.
    for (int y = 0; y <= kMapH; y++) {
        if (AddTourRow(m, y)) continue;
        if (AddAnimRow(m, y)) continue;
        if (AddRiddleRow(m, y)) continue;
        if (AddScriptRow(m, y)) continue;
        if (AddLeaveRow(m, y)) continue;
        if (AddGoodsRow(m, y)) continue;
        if (AddLocksRow(m, y)) continue;
        if (y == 73) {
            static_assert(kDungeonExitY == 73 && kDungeonExitX < 35);
            Add16(m, 2);
            Add16(m, kDungeonExitX), Add16(m, 1u << 0), Add16(m, kDungeonExitBlock);
            Add16(m, 35), Add16(m, 1u << 2), Add16(m, 0);
        } else if (y == 64) {
            Add16(m, 1);
            Add16(m, 17), Add16(m, 1u << 3), Add16(m, 0);
        } else if (y == kSignY) {
            static_assert(kSignalSquareY == kSignY && kSignX < kSignalSquareX);
            Add16(m, uint16_t(2 + PlacesOnRow(y)));
            Add16(m, kSignX), Add16(m, 1u << 1), Add16(m, 0);
            Add16(m, kSignalSquareX), Add16(m, 1u << 1), Add16(m, kActionsFirstBlock + 2);  // Examine: the Signal
            AddPlaceEntries(m, y);
        } else if (y == kOffsetSquareY) {
            static_assert(kTextSquareY == kOffsetSquareY && kOffsetSquareX < kTextSquareX);
            static_assert(kBuyingMerchantY == kOffsetSquareY && kMerchantX > kOffsetSquareX && kMerchantX < kTextSquareX);
            Add16(m, uint16_t(3 + PlacesOnRow(y)));
            Add16(m, kOffsetSquareX), Add16(m, 1u << 3), Add16(m, kActionsFirstBlock);  // Speak: the Offset
            AddMerchantEntry(m, 1);
            Add16(m, kTextSquareX), Add16(m, 1u << 3), Add16(m, kActionsFirstBlock + 1);    // Speak: the forwarded text
            AddPlaceEntries(m, y);
        } else if (y == 60) {
            static_assert(kNarrationY == 60);  // the tour's narration square, west of the path's
            Add16(m, 2);
            Add16(m, kNarrationX), Add16(m, 1u << 0), Add16(m, kTourFirstBlock);
            Add16(m, 31), Add16(m, 1u << 0), Add16(m, 2);
        } else if (y == kChainSquareY) {
            static_assert(kChainSquareY == kDeadSquareY && kPlaceY == kChainSquareY);
            static_assert(kMerchantY == kChainSquareY);
            Add16(m, uint16_t(4 + PlacesOnRow(y)));
            Add16(m, kChainSquareX), Add16(m, 1u << 0), Add16(m, 3);
            Add16(m, kDeadSquareX), Add16(m, 0x101F), Add16(m, 0xFFFF);  // Normal, Examine ... Use item, Take
            AddPlaceEntries(m, y);
            AddCrateEntry(m);
            AddMerchantEntry(m, 0);
        } else {
            Add16(m, 0);
        }
    }
    const std::vector<Bytes> tour = TourBlocks();
    static_assert(kActionsFirstBlock == kTourFirstBlock + kTourBlockCount);
    const std::vector<Bytes> anim = AnimBlocks();
    const std::vector<Bytes> riddle = RiddleBlocks();
    static_assert(kRiddleFirstBlock == kAnimFirstBlock + 6);
    const std::vector<Bytes> script = ScriptBlocks();
    static_assert(kScriptFirstBlock == kRiddleFirstBlock + 7 + kLockBlocks);
    const std::vector<Bytes> leave = LeaveBlocks();
    static_assert(kLeaveFirstBlock == kScriptFirstBlock + 2);
    const std::vector<Bytes> goods = GoodsBlocks();
    const std::vector<Bytes> places = PlaceBlocks();
    const std::vector<Bytes> locks = LockBlocks();
    static_assert(kDungeonExitBlock == kLocksFirstBlock + 4);
    const std::vector<Bytes> merchants = MerchantBlocks();
    const std::vector<Bytes> visit = VisitBlocks();
    static_assert(kVisitFirstBlock == kMerchantFirstBlock + 2);
    const std::vector<Bytes> door_way = DoorWayBlocks();
    static_assert(kDoorWayFirstBlock == kVisitFirstBlock + 3);
    const std::vector<Bytes> signs = PlaceSignBlocks();
    static_assert(kPlaceSignFirstBlock == kDoorWayFirstBlock + 2);
    Add16(m, uint16_t(kLocksFirstBlock + locks.size() + 1 + merchants.size() + visit.size() + door_way.size() +
                      signs.size()));
    // Chain 2, the Normal square on the northern path, is told once a visit.
    for (int t = 0; t < 3; t++) {
        const Bytes b = EventBlock(kTextEvent, 1, uint8_t(t), t == 2 ? kThenExamine : 0xFFFF);
        m.insert(m.end(), b.begin(), b.end());
    }
    // Chain 3, blocks 3 and 4: quiet at every debug level but 2, where the
    // event inspector shows each block before it runs.
    for (const Bytes& b : {EventBlock(kSignalEvent, 7, 0, 4), EventBlock(kAskSurrenderEvent, 0, 0, 0xFFFF)})
        m.insert(m.end(), b.begin(), b.end());
    for (const Bytes& b : tour) m.insert(m.end(), b.begin(), b.end());
    // The actions' chains and blocks after the tour's: the Offset (signed, from its own
    // square), the forwarded text, the Signal.
    for (const Bytes& b : {FullBlock(kOffsetEvent, {uint8_t(kTextSquareX - kOffsetSquareX),
                                                    uint8_t(kTextSquareY - kOffsetSquareY), 1}, 0, 0xFFFF),
                           EventBlock(kTextEvent, 1, uint8_t(kForwardedText), 0xFFFF),
                           EventBlock(kSignalEvent, kSignalNumber, 0, 0xFFFF)})
        m.insert(m.end(), b.begin(), b.end());
    for (const Bytes& b : anim) m.insert(m.end(), b.begin(), b.end());
    for (const Bytes& b : riddle) m.insert(m.end(), b.begin(), b.end());
    for (const Bytes& b : script) m.insert(m.end(), b.begin(), b.end());
    for (const Bytes& b : leave) m.insert(m.end(), b.begin(), b.end());
    for (const Bytes& b : goods) m.insert(m.end(), b.begin(), b.end());
    for (const Bytes& b : places) m.insert(m.end(), b.begin(), b.end());
    for (const Bytes& b : locks) m.insert(m.end(), b.begin(), b.end());
    const Bytes down = DungeonExitBlock();
    m.insert(m.end(), down.begin(), down.end());
    for (const Bytes& b : merchants) m.insert(m.end(), b.begin(), b.end());
    for (const Bytes& b : visit) m.insert(m.end(), b.begin(), b.end());
    for (const Bytes& b : door_way) m.insert(m.end(), b.begin(), b.end());
    for (const Bytes& b : signs) m.insert(m.end(), b.begin(), b.end());
    // NPC positions in record order: a start square, then a route of 1152
    // steps (48 an hour) walking x = 20 between rows 40 and 52.
    m.insert(m.end(), {uint8_t(kBrannockX), uint8_t(kBrannockY)});
    for (int s = 0; s < 1152; s++) {
        const int k = (s / 4) % 24;
        m.insert(m.end(), {20, uint8_t(40 + (k < 12 ? k : 23 - k))});
    }
    AddVillageNpcPositions(m);
    AddCorwenPosition(m);
    // The chain table: 250 entries, chains 0 to 3 used, each from its own
    // block, then the tour's chains, then the actions' three.
    static_assert(kChainSquareChain == 3);
    for (int c = 0; c < 250; c++) {
        const bool tour_chain = c >= kTourFirstChain && size_t(c - kTourFirstChain) < tour.size();
        const bool action_chain = c >= kActionsFirstChain && c < kActionsFirstChain + 3;
        Add16(m, c <= 3            ? uint16_t(c)
                 : tour_chain      ? uint16_t(c - kTourFirstChain + kTourFirstBlock)
                 : action_chain    ? uint16_t(c - kActionsFirstChain + kActionsFirstBlock)
                 : c == kAnimChain ? kAnimFirstBlock
                 : c == kRiddleChain ? kRiddleFirstBlock
                 : c == kLockChain ? kLockFirstBlock
                 : ScriptChainBlock(c) != 0xFFFF ? ScriptChainBlock(c)
                 : GoodsChainBlock(c) != 0xFFFF  ? GoodsChainBlock(c)
                 : PlaceChainBlock(c) != 0xFFFF  ? PlaceChainBlock(c)
                 : c == kDungeonExitChain        ? kDungeonExitBlock
                 : c == kMerchantFirstChain      ? kMerchantFirstBlock
                 : c == kMerchantFirstChain + 1  ? uint16_t(kMerchantFirstBlock + 1)
                                                 : LocksChainBlock(c));
    }
    return m;
}

const std::vector<std::string> kMapTexts = {
    "The sign reads: Ostra's Green. Travellers welcome, the well water is free.",
    "Brannock nods. \"Fine weather for the road, stranger.\"",
    "The path runs on to the north, between the old trees.",
    // The event tour's (letters, blanks and the stop, which the tests' text
    // reference draws).
    "Reeds whisper by the water.",
    "Keep your eyes open here.",
    "A bell rings in the distance.",
    kForwardedTextWords,
};

// The map texts with the riddle's (7-12) and the script's scene's (13-16)
// after them.
std::vector<std::string> FirstMapTexts() {
    std::vector<std::string> t = kMapTexts;
    static_assert(kRiddleText == 7 && kScriptTexts[0] == 13 && kScriptChainText == 16);
    t.insert(t.end(), std::begin(kRiddleTexts), std::end(kRiddleTexts));
    t.insert(t.end(), std::begin(kScriptWords), std::end(kScriptWords));
    static_assert(kTrapText == 17 && kHerbText == 24);
    t.insert(t.end(), std::begin(kGoodsTexts), std::end(kGoodsTexts));
    static_assert(kInnQuestionText == kHerbText + 1);
    t.insert(t.end(), std::begin(kPlaceTexts), std::end(kPlaceTexts));
    static_assert(kLockDoorText == kInnQuestionText + std::size(kPlaceTexts));
    t.insert(t.end(), std::begin(kLockTexts), std::end(kLockTexts));
    static_assert(kMerchantGreetingText == kCrateText + 1);
    t.push_back(kMerchantGreeting);
    static_assert(kPlaceNameFirstText == kMerchantGreetingText + 1);
    t.insert(t.end(), std::begin(kPlaceNameTexts), std::end(kPlaceNameTexts));
    static_assert(kStumpText == kBuyerGreetingText + 1 && kLockRiddleText == kStumpText + 1);
    static_assert(kSimpleChestGold == 15 * 10 && kLockCode == 7);  // the words of kStumpWords and kLockRiddle
    t.push_back(kStumpWords);
    t.push_back(kLockRiddle);
    return t;
}

}  // namespace demo_data
