// Map 300's people: the villagers, Corwen and the global event sets.
#include "demo_parts.h"

namespace demo_data {

// ---- The first map -------------------------------------------------------------

Bytes Square(int overlay, int underlay) {
    return {uint8_t(overlay >> 4), uint8_t(((overlay & 15) << 4) | (underlay >> 8)), uint8_t(underlay)};
}

// Three more NPCs of map 300 (records 2 to 4, new variant), so that it
// holds every movement type: a pack of wolves wanders its pen (type 1,
// a monster group growling with sound set 4), Tobin chases the party from
// inside his pen (type 3, sound set 1 for his alert and steps) and Hesk
// paces the lane by her own step (type 4). The pens' gates hold movement class 1, which
// the wolves and Tobin have and the party on foot has not.
void AddVillageNpcRecords(Bytes& m) {
    struct Villager {
        uint8_t character, sound_set, graphics, kind_and_class, type;
    } const villagers[] = {{3, 4, 3, 2 | 0x40, 1},
                           {kTobinCharacter, 1, kTobinFigure, 1 | 0x40, 3},
                           {kHeskCharacter, 0, kHeskFigure, 1, 4}};
    for (int i = 0; i < 3; i++) {
        const size_t r = 10 + 10 * size_t(2 + i);
        m[r] = villagers[i].character;
        m[r + 1] = villagers[i].sound_set;
        Put16(m, r + 2, 0xFFFF);
        Put16(m, r + 4, villagers[i].graphics);
        m[r + 6] = villagers[i].kind_and_class;
        m[r + 7] = villagers[i].type;
    }
}

// Their entries of the position section, in record order: the two start
// squares inside the pens and a looping route along the lane x = 26-33 of
// row 46.
void AddVillageNpcPositions(Bytes& m) {
    m.insert(m.end(), {uint8_t(kWolfStartX), uint8_t(kWolfStartY)});
    m.insert(m.end(), {uint8_t(kChaserStartX), uint8_t(kChaserStartY)});
    for (int s = 0; s < 1152; s++) {
        const int k = (s / 6) % 14;
        m.insert(m.end(), {uint8_t(26 + (k < 7 ? k : 13 - k)), uint8_t(kLaneY)});
    }
}

// ---- Corwen, a person to talk to (demo_data.h) ------------------------------------

constexpr uint8_t kTextEventKindArea = 0, kTextEventKindTopic = 11, kEndDialogueEvent = 22;
constexpr uint8_t kGreetingAction = 6, kTopicAction = 8;
// Byte 2 of Corwen's Action events: they answer only while he is the one
// talked to (bit 0). A member's chain with bit 1 would also answer every
// talk of the party with anybody else while he walks with it.
constexpr uint8_t kAsPartner = 0x01;

// Record 5 of map 300 and, after the other records' positions, his square.
void AddCorwenRecord(Bytes& m) {
    const size_t r = 10 + 10 * size_t(kCorwenSlot);
    m[r] = uint8_t(kCorwenCharacter);
    Put16(m, r + 2, 0xFFFF);  // no chain
    Put16(m, r + 4, kCorwenFigure);
    m[r + 6] = 0;  // a party character, movement class 0
    m[r + 7] = 2;  // stands
}
void AddCorwenPosition(Bytes& m) { m.insert(m.end(), {uint8_t(kCorwenX), uint8_t(kCorwenY)}); }

// Texts 6: the FAQ answer (text 0, sub-block 0), the greeting, the topics.
Bytes CorwenGreetingTexts() {
    static_assert(kCorwenWelcomeBackText == 3);
    return TextBlock({std::string("{BLOK000}") + kCorwenTexts[0][0], kCorwenTexts[0][1],
                      std::string(kCorwenTexts[0][2]) + "{BLOK010}The road north{BLOK011}The weather{BLOK012}Goodbye for now",
                      kCorwenWelcomeBack});
}
// Texts 7: the topics' answers, then the labels of the standard entries
// he offers once asked about "pond" (text 3, his own entries).
Bytes CorwenAnswerTexts() {
    std::vector<std::string> t(kCorwenTexts[1], kCorwenTexts[1] + 3);
    // Speaking of the ford makes it a word to ask him about.
    t[0] += "{WORDford}";
    t.push_back(kCorwenEntryLabels);
    std::string many = kCorwenManyTopicsLead;
    for (int k = 0; k < kCorwenManyTopicCount; k++)
        many += "{BLOK0" + std::to_string(10 + k) + "}" + kCorwenManyTopics[k];
    static_assert(kCorwenManyTopicsText == 4 && Corwen_topic_answer_text(2) == 5);
    t.push_back(many);
    static_assert(kInnPrice == 2 * 10);  // the inn's "two gold a head" in tenths of a coin
    t.push_back(kCorwenTopicAnswers[0]);
    static_assert(kCorwenPondAnswerText == 6 && kCorwenPathAnswerText == 7);
    t.push_back(kCorwenPondAnswer);
    t.push_back(kCorwenPathAnswer);
    static_assert(Corwen_topic_answer_text(3) == 8);
    for (int k = 1; k < kCorwenTopicAnswerCount; k++) t.push_back(kCorwenTopicAnswers[k]);
    static_assert(kCorwenFordAnswerText == 7 + kCorwenTopicAnswerCount && kCorwenLeavingText == kCorwenFordAnswerText + 4);
    for (const char* w : kCorwenWordTexts) t.push_back(w);
    return TextBlock(t);
}

// Set 6: chain 0 answers the greeting: text 1 in the text area (text 3
// when the dialogue log holds a greeting of his already), then text 2 as
// the topic text.
Bytes CorwenGreetingSet() {
    constexpr uint8_t kQueryEvent = 12, kQueryDialogueLog = 34;
    Bytes out;
    Add16(out, 1);
    Add16(out, 0);
    Add16(out, 0);
    Bytes logged = FullBlock(kQueryEvent, {kQueryDialogueLog, 0, 0, 0, 0}, 0, 2);
    Put16(logged, 8, 4);
    for (const Bytes& b : {FullBlock(kActionEvent, {kGreetingAction, kAsPartner, 0xFF}, 32000, 1), logged,
                           FullBlock(kTextEvent, {kTextEventKindArea, 0, 0, 0, uint8_t(kCorwenWelcomeBackText)}, 0, 3),
                           FullBlock(kTextEvent, {kTextEventKindTopic, 0, 0, 0, uint8_t(kCorwenTopicText)}, 0, 0xFFFF),
                           FullBlock(kTextEvent, {kTextEventKindArea, 0, 0, 0, uint8_t(kCorwenGreetingText)}, 0, 3)})
        out.insert(out.end(), b.begin(), b.end());
    return out;
}
// ---- Corwen answers the standard entries (demo_data.h) -----------------------------

constexpr uint8_t kWordAction = 0, kItemAction = 1, kJoinAction = 4, kLeaveAction = 5, kEndAction = 7;

// Chains of set 7 answering the word "pond" (his answer in the text area,
// then his topics become his own standard entries, join and leave among
// them), the torch (carried out: he takes it), the join and the leave and
// the end (which then takes place as usual). The join and the leave ask
// first whether he is in the party: only what can be done is carried out,
// and he says what he does or why not (a join that a full party refuses
// ends at the Execute, after the game's own word for a full party).
std::vector<std::vector<Bytes>> CorwenEntryChains() {
    const auto action = [](uint8_t type, uint16_t value) { return FullBlock(kActionEvent, {type, kAsPartner, 0xFF}, value, 0); };
    const auto say = [](uint16_t text, uint16_t next = 0) {
        return FullBlock(kTextEvent, {kTextEventKindArea, 0, 0, 0, uint8_t(text)}, 0, next);
    };
    const Bytes carry_out = EventBlock(kExecuteEvent, 0, 0, 0);
    // Holds when he is in the party; else on at block `otherwise` of the chain.
    const auto in_party = [](uint16_t otherwise) {
        constexpr uint8_t kQueryEvent = 12, kQueryInParty = 5;
        Bytes b = FullBlock(kQueryEvent, {kQueryInParty, 0, 0, 0, 0}, kCorwenCharacter, 0);
        Put16(b, 8, otherwise);
        return b;
    };
    constexpr uint8_t kTopicWithEntries = 12;
    return {{action(kWordAction, kCorwenWord), say(kCorwenPondAnswerText),
             FullBlock(kTextEvent, {kTopicWithEntries, 0, 0, 0, uint8_t(kCorwenEntryLabelText)}, 0, 0)},
            {action(kItemAction, kCorwenItem), carry_out},
            {action(kJoinAction, 32000), in_party(3), say(kCorwenAlreadyJoinedText, kChainEnd), carry_out,
             say(kCorwenJoinedText)},
            {action(kLeaveAction, 32000), in_party(4), say(kCorwenLeavingText),
             EventBlock(kExecuteEvent, 0, 0, kChainEnd), say(kCorwenNotJoinedText)},
            {action(kEndAction, 32000)},
            // "path": his answer, then his twenty topics.
            {action(kWordAction, kCorwenManyTopicsWord), say(kCorwenPathAnswerText),
             FullBlock(kTextEvent, {kTextEventKindTopic, 0, 0, 0, uint8_t(kCorwenManyTopicsText)}, 0, 0)},
            {action(kWordAction, kCorwenFordWord), say(kCorwenFordAnswerText)}};
}

// Chains answering the twenty topics of "path", each with its own text;
// the farewell, the last, then ends the conversation as in his first list.
std::vector<std::vector<Bytes>> CorwenManyTopicChains() {
    std::vector<std::vector<Bytes>> chains;
    for (int k = 0; k < kCorwenManyTopicCount; k++) {
        chains.push_back({FullBlock(kActionEvent, {kTopicAction, kAsPartner, uint8_t(10 + k)}, kCorwenManyTopicsText, 0),
                          FullBlock(kTextEvent, {kTextEventKindArea, 0, 0, 0, uint8_t(Corwen_topic_answer_text(k))}, 0, 0)});
        if (k == kCorwenManyTopicCount - 1) chains.back().push_back(EventBlock(kEndDialogueEvent, 0, 0, 0));
    }
    return chains;
}

// An event set of the chains, each chain's blocks leading to the next and
// the last ending it (the blocks' own next words are replaced, but for
// kChainEnd, which ends the chain there). A Query block's word 8 (the
// block taken when it fails) counts from its chain's first block.
Bytes ChainSet(const std::vector<std::vector<Bytes>>& chains) {
    Bytes out;
    Add16(out, uint16_t(chains.size()));
    Add16(out, 0);
    uint16_t first = 0;
    for (const auto& c : chains) {
        Add16(out, first);
        first = uint16_t(first + c.size());
    }
    first = 0;
    for (const auto& c : chains) {
        for (size_t i = 0; i < c.size(); i++) {
            Bytes b = c[i];
            const bool ends = i + 1 == c.size() || (b[10] | b[11] << 8) == kChainEnd;
            Put16(b, 10, ends ? kChainEnd : uint16_t(first + i + 1));
            if (b[0] == kQueryBlock && (b[8] | b[9] << 8) != 0xFFFF) Put16(b, 8, uint16_t(first + (b[8] | b[9] << 8)));
            out.insert(out.end(), b.begin(), b.end());
        }
        first = uint16_t(first + c.size());
    }
    return out;
}

// ---- Global set 2: the signal and the remedies (demo_data.h) -------------------------

// Chain 0 a Text event of text 0, chain 1 the answer to the signal (a
// message window of text 1), then the remedies' Action chains for the use
// of an item (action 46): the draught and the herb heal the member whose
// inventory is open (Datachange target 6), the salve the member it was used
// on (the text-command character, target 7), each adding its life points (capped
// at the maximum) and then saying so in a message window. No chain sets
// the no-default bit, so the item is used up afterwards as before.
Bytes ItemEventSet() {
    constexpr uint8_t kDatachangeEvent = 8, kLifePoints = 2, kAdd = 4, kInventoryMember = 6, kTextCharacter = 7;
    constexpr uint8_t kUseItemAction = 46;
    const auto remedy = [](uint16_t item, uint8_t target, uint16_t amount, uint16_t text) {
        Bytes heal = FullBlock(kDatachangeEvent, {kLifePoints, kAdd, target, 0, 0}, 0, 0);
        Put16(heal, 8, amount);
        return std::vector<Bytes>{FullBlock(kActionEvent, {kUseItemAction, 0xFF, 0xFF}, item, 0), heal,
                                  EventBlock(kTextEvent, 1, uint8_t(text), 0)};
    };
    return ChainSet({{EventBlock(kTextEvent, 1, 0, 0)},
                     {FullBlock(kActionEvent, {kSignalAction, 0xFF, 0}, kSignalNumber, 0), EventBlock(kTextEvent, 1, 1, 0)},
                     remedy(kDraughtItem, kInventoryMember, kDraughtLifePoints, kDraughtText),
                     remedy(kSalveItem, kTextCharacter, kSalveLifePoints, kSalveText),
                     remedy(kHerbItem, kInventoryMember, kHerbLifePoints, kHerbUseText)});
}

// ---- The people who talk (demo_data.h kVillagers) ------------------------------------

// A villager's event set: the greeting answered with text 0 in the text area.
Bytes VillagerGreetingSet() {
    return ChainSet({{FullBlock(kActionEvent, {kGreetingAction, 0xFF, 0xFF}, 32000, 0),
                      FullBlock(kTextEvent, {kTextEventKindArea, 0, 0, 0, 0}, 0, 0)}});
}
// Puts the villagers' sets (texts) at their numbers into the list of
// EVNTSET0 (EVNTTXT0) sub-files, sub-file n at n - 1.
void AddVillagerSets(std::vector<Bytes>& sets) {
    for (const DemoVillager& v : kVillagers) {
        if (sets.size() < v.set) sets.resize(v.set);
        sets[v.set - 1u] = VillagerGreetingSet();
    }
}
void AddVillagerTexts(std::vector<Bytes>& texts) {
    for (const DemoVillager& v : kVillagers) {
        if (texts.size() < v.set) texts.resize(v.set);
        texts[v.set - 1u] = TextBlock({v.greeting});
    }
}
// NPCCHAR0: the villagers' records, character n at n - 1.
std::vector<Bytes> VillagerCharacters() {
    std::vector<Bytes> out;
    for (const DemoVillager& v : kVillagers) {
        // Brannock and Ostra keep their classes, levels, gold and life.
        const bool brannock = v.character == 1, ostra = v.character == 2;
        CharacterTraits c{1, uint8_t(ostra || v.character == 3 || v.character == 5), 0, uint8_t(ostra ? 2 : 1), 0,
                          uint8_t(brannock ? 3 : 2), 0x01, 0, v.portrait, v.set, 0, uint16_t(brannock ? 20 : 10), 0,
                          uint16_t(brannock ? 40 : 25), 0, {v.name, v.name, v.name}, {}, {}, {}};
        if (out.size() < v.character) out.resize(v.character);
        out[v.character - 1u] = Character(c);
    }
    return out;
}
// The villagers' portraits, after the party's three, in each one's colours.
void AddVillagerPortraits(std::vector<Bytes>& portraits) {
    static_assert(std::size(kVillagers) == std::size(kVillagerColours));
    for (const DemoVillager& v : kVillagers) {
        if (portraits.size() < v.portrait) portraits.resize(v.portrait);
        portraits[v.portrait - 1u] = Portrait(kVillagerColours[v.character - 1u]);
    }
}
Bytes VillagerFigure(uint16_t character) { return Figure(16, 32, kVillagerColours[character - 1u]); }

// Set 7: chain k answers topic 10 + k of text 2 with text k; the third
// then ends the conversation. The chains after them answer the standard
// entries and "path" (CorwenEntryChains), then the twenty topics that
// "path" brings (CorwenManyTopicChains).
Bytes CorwenAnswerSet() {
    std::vector<std::vector<Bytes>> chains;
    for (uint8_t k = 0; k < 3; k++) {
        chains.push_back({FullBlock(kActionEvent, {kTopicAction, kAsPartner, uint8_t(10 + k)}, kCorwenTopicText, 0),
                          FullBlock(kTextEvent, {kTextEventKindArea, 0, 0, 0, k}, 0, 0)});
        if (k == 2) chains.back().push_back(EventBlock(kEndDialogueEvent, 0, 0, 0));
    }
    for (auto& c : CorwenEntryChains()) chains.push_back(std::move(c));
    for (auto& c : CorwenManyTopicChains()) chains.push_back(std::move(c));
    return ChainSet(chains);
}

}  // namespace demo_data
