// Event blocks, chains and texts that the demo's maps and event sets share.
#include "demo_parts.h"

namespace demo_data {

// ---- Events and texts --------------------------------------------------------

Bytes EventBlock(uint8_t type, uint8_t b1, uint8_t b5, uint16_t next) {
    Bytes b(12, 0);
    b[0] = type;
    b[1] = b1;
    b[5] = b5;
    Put16(b, 8, 0xFFFF);
    Put16(b, 10, next);
    return b;
}

// ---- Answered actions ----------------------------------------------------------

// A block with bytes 1 to 5 and word 6 (word 8 unused).
Bytes FullBlock(uint8_t type, std::initializer_list<uint8_t> bytes, uint16_t word6, uint16_t next) {
    Bytes b = EventBlock(type, 0, 0, next);
    size_t at = 1;
    for (uint8_t v : bytes) b[at++] = v;
    Put16(b, 6, word6);
    return b;
}

// A global set: chain 0 a Text event of text 0, chain 1 the Action event
// (`action`, value `value`, sub-value `sub_value`; 32000 and 255 any)
// followed by `answer`, blocks 2 on, each leading to the next.
Bytes ActionChainSet(uint8_t action, uint16_t value, uint8_t sub_value, std::vector<Bytes> answer) {
    Bytes out;
    Add16(out, 2);
    Add16(out, 0);
    Add16(out, 0);
    Add16(out, 1);
    std::vector<Bytes> blocks = {EventBlock(kTextEvent, 1, 0, 0xFFFF),
                                 FullBlock(kActionEvent, {action, 0xFF, sub_value}, value, 2)};
    for (size_t i = 0; i < answer.size(); i++) {
        Put16(answer[i], 10, uint16_t(i + 1 < answer.size() ? 3 + i : 0xFFFF));
        blocks.push_back(answer[i]);
    }
    for (const Bytes& b : blocks) out.insert(out.end(), b.begin(), b.end());
    return out;
}

// Global set 1 or 2: the Action chain answers with a message window of
// text 1.
Bytes AnsweringEventSet(uint8_t action, uint16_t value, uint8_t sub_value) {
    return ActionChainSet(action, value, sub_value, {EventBlock(kTextEvent, 1, 1, 0xFFFF)});
}

Bytes ChainSet(const std::vector<std::vector<Bytes>>& chains);

// Global set 3: chain 0 a Text event of text 0; chain 1 takes a cast of the
// warded spell: a message window of text 1, then an Execute event (mode 1)
// that refuses the cast; chains 2 and 3 carry a cast of the wand's and of
// the scroll's spell out (Execute, mode 0) and, when it took place, say so
// with text 2.
Bytes WardingEventSet() {
    const auto cast = [](uint8_t cls, uint8_t number) {
        return FullBlock(kActionEvent, {kCastAction, 0xFF, number}, cls, 0);
    };
    const auto healed = [&](uint8_t cls, uint8_t number) {
        return std::vector<Bytes>{cast(cls, number), EventBlock(kExecuteEvent, 0, 0, 0), EventBlock(kTextEvent, 1, 2, 0)};
    };
    return ChainSet({{EventBlock(kTextEvent, 1, 0, 0)},
                     {cast(kWardedSpellClass, kWardedSpellNumber), EventBlock(kTextEvent, 1, 1, 0),
                      EventBlock(kExecuteEvent, 1, 0, 0)},
                     healed(kWandSpellClass, kWandSpellNumber), healed(kScrollSpellClass, kScrollSpellNumber)});
}

// An event set of `chains` chains, each a single Text event (message window)
// showing text c of the set's texts.
Bytes EventSet(int chains) {
    Bytes out;
    Add16(out, uint16_t(chains));
    Add16(out, 0);
    for (int c = 0; c < chains; c++) Add16(out, uint16_t(c));
    for (int c = 0; c < chains; c++) {
        const Bytes b = EventBlock(kTextEvent, 1, uint8_t(c), 0xFFFF);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

// A text block: count, lengths, then the texts, each with its zero byte.
Bytes TextBlock(const std::vector<std::string>& texts) {
    Bytes out;
    Add16(out, uint16_t(texts.size()));
    for (const std::string& t : texts) Add16(out, uint16_t(t.size() + 1));
    for (const std::string& t : texts) {
        out.insert(out.end(), t.begin(), t.end());
        out.push_back(0);
    }
    return out;
}

// WORDLIS0 sub-file i (1 to 3): 500 x i entries of 21 bytes; list i - 1
// supplies word numbers 500 (i - 1) to 500 i - 1.
Bytes WordList(int i) {
    static const std::pair<int, const char*> kWords[] = {
        {0, "Velmor"}, {1, "Tamsin"}, {2, "Brannock"}, {3, "Ostra"}, {4, "village"}, {5, "well"},
        {6, "pond"}, {7, "sign"}, {8, "house"}, {9, "path"}, {10, "ford"}, {17, "torch"}, {18, "herb"},
        {500, "magic"}, {501, "forest"}, {502, "ring"}, {503, "sword"}, {517, "trade"},
        {1000, "north"}, {1001, "south"}, {1017, "torch"}, {1018, "curse"},
    };
    Bytes out(size_t(500) * i * 21, 0);
    for (const auto& [n, w] : kWords)
        if (n >= 500 * (i - 1) && n < 500 * i) memcpy(&out[size_t(n) * 21], w, strlen(w));
    return out;
}

}  // namespace demo_data
