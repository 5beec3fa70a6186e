// Place actions under test: a party of in-memory records, item and spell
// data, a running event context whose block is the place, its text block,
// and scripted requesters that note what they were asked and answer from
// queues. System texts read "T<number>" (557 "T557 %u.%u").
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "party_records_fixture.h"
#include "src/event_chains.h"
#include "src/itmlogic.h"
#include "src/magic.h"
#include "src/party_gold.h"
#include "src/places.h"
#include "src/prtlogic_record.h"
#include "src/resting.h"
#include "src/ui/itemsel.h"
#include "ui/ilbm_encoder.h"
#include "src/ui/membrsel.h"
#include "src/ui/selwin.h"
#include "zk/mem.h"

namespace place_test {

using namespace party_test;

// Record offsets.
constexpr size_t TRAINING = 22, GOLD = 24, FOOD = 26, CONDITIONS = 30, LIFE = 202, MAX_LIFE = 204;
constexpr size_t SPELL_POINTS = 208, MAX_SPELL_POINTS = 210, LEVEL = 5, CLASS_MASK = 4, KNOWN = 242;
constexpr size_t attribute_at(size_t a) { return 42 + 8 * a; }
constexpr size_t skill_at(size_t s) { return 122 + 8 * s; }

// Items: 1 a plain item of price 250, 2 a wand (spell 3, at most 10
// charges, 2 recharges), 3 a spell-less rod with charges.
constexpr uint16_t PLAIN = 1, WAND = 2, ROD = 3;

struct Asked {
    std::vector<std::string> questions;          // yes/no and two-label questions
    std::vector<std::string> labels;             // "first|second" per two-label question
    std::vector<std::pair<int32_t, std::string>> numbers;  // maximum and prompt per number request
    std::vector<std::string> member_titles;
    std::vector<std::vector<uint16_t>> member_tables;  // per request: the test's result per slot (0xFFFF none)
    std::vector<std::string> item_titles;
    std::vector<std::vector<std::pair<uint16_t, uint16_t>>> item_tables;  // (slot, test result) per request
    std::vector<std::string> list_titles;
    std::vector<std::vector<std::pair<uint16_t, uint16_t>>> lists;  // kept (entry, result) per request
};

struct Script {
    std::deque<uint16_t> answers;  // yes/no; none: 0
    std::deque<int32_t> numbers;   // none: 0
    std::deque<uint16_t> members;  // none: the first that qualifies
    std::deque<uint16_t> items;    // none: 0xFFFF
    std::deque<uint16_t> entries;  // none: the first offered
    Asked asked;
};
inline Script script;

inline std::string text_at(uint32_t a) { return a ? std::string(Game_ToHostAs<const char>(a)) : std::string(); }
// A label runs to the next mark.
inline std::string label_at(uint32_t a) {
    const std::string t = text_at(a);
    return t.substr(0, t.find('{'));
}
template <class T>
T take(std::deque<T>& q, T none) {
    if (q.empty()) return none;
    const T v = q.front();
    q.pop_front();
    return v;
}

inline int32_t input_number(int32_t, int32_t, int32_t maximum, uint32_t prompt) {
    script.asked.numbers.push_back({maximum, text_at(prompt)});
    return take<int32_t>(script.numbers, 0);
}
inline uint16_t ask_yes_no(uint32_t q) {
    script.asked.questions.push_back(text_at(q));
    return take<uint16_t>(script.answers, 0);
}
inline uint16_t ask_question(uint32_t q, uint32_t a, uint32_t b) {
    script.asked.questions.push_back(label_at(q));
    script.asked.labels.push_back(label_at(a) + "|" + label_at(b));
    return take<uint16_t>(script.answers, 0);
}
inline uint16_t select_member(uint32_t title, uint32_t test, uint16_t) {
    script.asked.member_titles.push_back(text_at(title));
    std::vector<uint16_t> table;
    uint16_t first = 0;
    for (uint16_t m = 1; m <= 6; m++) {
        uint16_t r = 0xFFFF;
        if (Party_member_present(m)) {
            MemberTest* fn = Game_RoutinePtr<MemberTest>(test);
            r = fn ? fn(Member_character_data(m)) : 0;
            if (r == 0 && !first) first = m;
        }
        table.push_back(r);
    }
    script.asked.member_tables.push_back(table);
    if (!first) return 0;
    return take<uint16_t>(script.members, first);
}
inline uint16_t select_item(uint16_t member, uint32_t title, uint32_t test) {
    script.asked.item_titles.push_back(text_at(title));
    std::vector<std::pair<uint16_t, uint16_t>> table;
    if (Party_member_present(member)) {
        ClaimedCharacter c(Member_character_data(member));
        for (uint16_t s = 1; s <= 33 && c; s++) {
            if (Item_packet_is_empty(c.slot(s))) continue;
            ItemTest* fn = Game_RoutinePtr<ItemTest>(test);
            table.push_back({s, fn ? fn(Game_ToGame(&*c), c.slot(s)) : uint16_t(0)});
        }
    }
    script.asked.item_tables.push_back(table);
    return take<uint16_t>(script.items, 0xFFFF);
}
inline uint16_t select_from_list(uint32_t title, uint32_t test, uint32_t, uint16_t count, uint16_t, uint16_t,
                                 uint32_t user_value) {
    script.asked.list_titles.push_back(text_at(title));
    std::vector<std::pair<uint16_t, uint16_t>> kept;
    ListTest* fn = Game_RoutinePtr<ListTest>(test);
    for (uint16_t i = 0; i < count; i++) {
        const uint16_t r = fn ? fn(i, user_value) : 0;
        if (r != 0xFFFF) kept.push_back({i, r});
    }
    script.asked.lists.push_back(kept);
    if (kept.empty()) return 0xFFFF;
    uint16_t first = 0xFFFF;
    for (const auto& [i, r] : kept)
        if (r == 0 && first == 0xFFFF) first = i;
    return take<uint16_t>(script.entries, first);
}

class Places : public PartyRecords {
protected:
    void SetUp() override {
        PartyRecords::SetUp();
        put_game_files();
        std::vector<Record> items(3, item_record());
        items[PLAIN - 1].u8(1, 9).u16(32, 250);
        items[WAND - 1].u8(1, 9).u8(22, 3).u8(25, 2).u8(26, 10).u16(32, 400);
        items[ROD - 1].u8(1, 9).u8(25, 5).u8(26, 10).u16(32, 100);
        put_bytes("XLDLIBS/ITEMLIST.DAT", item_list(items));
        put_bytes("XLDLIBS/ITEMNAME.DAT", item_names({{"A", "A", "A"}, {"B", "B", "B"}, {"C", "C", "C"}}));
        // PICTURE0 31, the sleep picture: 160 x 96 pixels of colour 9, the
        // demo's size.
        std::vector<Bytes> pictures(31);
        pictures[30] = ilbm::encode(160, 96, Bytes(160 * 96, 9), Bytes(192 * 3, 0), true);
        put_library("XLDLIBS/PICTURE0.XLD", pictures);
        mount();
        ASSERT_EQ(Init_items(), 1);
        ASSERT_EQ(Init_magic(), 1);
        saved_texts_.assign(SystemTextTable, SystemTextTable + SYSTEM_TEXT_COUNT);
        for (uint16_t n = 0; n < SYSTEM_TEXT_COUNT; n++) {
            std::snprintf(texts_[n], sizeof texts_[n], n == PLACE_TEXT_PRICE_QUESTION ? "T%u %%u.%%u" : "T%u", n);
            SystemTextTable[n] = Game_ToGame(texts_[n]);
        }
        script = Script{};
        Place_requesters = {&input_number, &ask_yes_no, &ask_question, &select_member, &select_item,
                            &select_from_list};
        PartyList[0] = 0;
        Event_context_depth = 0;
        PlaceParameters = {};
        Rest_kind = REST_IN_OPEN;
    }
    void TearDown() override {
        Place_requesters = Interface_place_requesters;
        Event_context_depth = 0;
        std::copy(saved_texts_.begin(), saved_texts_.end(), SystemTextTable);
        if (texts_handle) MEM_FreeMemory(texts_handle);
        PartyRecords::TearDown();
    }

    // The place texts: a text block with these texts.
    void place_texts(const std::vector<std::string>& texts) {
        std::string b;
        auto add16 = [&](size_t v) { b.push_back(char(v & 0xFF)), b.push_back(char(v >> 8)); };
        add16(texts.size());
        for (const std::string& t : texts) add16(t.size() + 1);
        for (const std::string& t : texts) b += t, b.push_back('\0');
        texts_handle = handle_with(b);
    }

    // A member joined into slot m with gold and food.
    uint32_t join_member(uint16_t m, uint16_t gold, uint16_t food = 0, Record r = member()) {
        return join(m, r.u16(GOLD, gold).u16(FOOD, food));
    }
    void make_active(uint16_t m) {
        PartyList[0] = m;
        ActiveMemberHandle = handle(m);
    }

    // Runs the place of a block {11, kind, prompt, question, done, parameter,
    // price} on a fresh context; the context's flags after it.
    uint16_t run(uint8_t kind, uint16_t price, uint8_t parameter = 0, uint8_t prompt = 255, uint8_t question = 255,
                 uint8_t done = 255, uint16_t merchant = 0) {
        Event_context_depth = 0;
        EventContext* ctx = Push_event_context();
        ctx->text_handle = texts_handle;
        ctx->block = EventBlock{11, kind, prompt, question, done, parameter, price, merchant, 0xFFFF};
        ctx->flags = 0;
        Do_place_action();
        const uint16_t flags = ctx->flags;
        Event_context_depth = 0;
        return flags;
    }

    static std::vector<std::string> windows() { return Standin_text_windows; }

    uint32_t texts_handle = 0;

private:
    std::vector<uint32_t> saved_texts_;
    static inline char texts_[SYSTEM_TEXT_COUNT][16];
};

}  // namespace place_test
