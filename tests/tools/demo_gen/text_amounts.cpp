// Every amount a text names is the amount the data gives.
#include "fixture.h"

namespace demo_gen_test {

namespace {

// An amount a text names: a number in digits (with a tenth after a point) or
// in English words (halves too), then a unit of something the data counts. The value is
// in tenths of the unit; `at` is where the number begins.
struct NamedAmount {
    long tenths;
    std::string unit;
    size_t at;
};

std::vector<NamedAmount> AmountsNamed(const std::string& text) {
    static const std::map<std::string, long> kNumberWords = {
        {"zero", 0},      {"one", 1},        {"two", 2},       {"three", 3},     {"four", 4},       {"five", 5},
        {"six", 6},       {"seven", 7},      {"eight", 8},     {"nine", 9},      {"ten", 10},       {"eleven", 11},
        {"twelve", 12},   {"thirteen", 13},  {"fourteen", 14}, {"fifteen", 15},  {"sixteen", 16},   {"seventeen", 17},
        {"eighteen", 18}, {"nineteen", 19},  {"twenty", 20},   {"thirty", 30},   {"forty", 40},     {"fifty", 50},
        {"sixty", 60},    {"seventy", 70},   {"eighty", 80},   {"ninety", 90},   {"hundred", 100},  {"thousand", 1000},
        {"dozen", 12}};
    // Longest first: "life points" before "points".
    static const char* const kUnits[] = {
        "life points", "life point",  "spell points", "spell point", "training points", "training point",
        "experience points", "experience point", "points", "point", "gold", "coins", "coin", "crowns", "crown",
        "rations", "ration", "meals", "meal", "food", "lessons", "lesson", "charges", "charge", "damage", "wounds",
        "hours", "hour", "days", "day", "herbs", "herb", "torches", "torch", "arrows", "arrow", "scrolls", "scroll"};
    // Words (letters, or digits with at most one inner point) in lower case,
    // text commands ({...}) left out.
    struct Word {
        std::string w;
        size_t at;
    };
    std::vector<Word> words;
    for (size_t i = 0; i < text.size();) {
        const unsigned char ch = static_cast<unsigned char>(text[i]);
        if (ch == '{') {
            const size_t end = text.find('}', i);
            i = end == std::string::npos ? text.size() : end + 1;
        } else if (std::isalpha(ch) || std::isdigit(ch)) {
            const bool digits = std::isdigit(ch);
            Word w{"", i};
            while (i < text.size()) {
                const unsigned char c = static_cast<unsigned char>(text[i]);
                const bool inner_point = digits && c == '.' && i + 1 < text.size() &&
                                         std::isdigit(static_cast<unsigned char>(text[i + 1])) &&
                                         w.w.find('.') == std::string::npos;
                if (!(digits ? std::isdigit(c) || inner_point : std::isalpha(c))) break;
                w.w += char(std::tolower(c));
                i++;
            }
            words.push_back(w);
        } else {
            i++;
        }
    }
    const auto is = [&](size_t k, const char* w) { return k < words.size() && words[k].w == w; };
    std::vector<NamedAmount> out;
    for (size_t i = 0; i < words.size(); i++) {
        long tenths = -1;
        size_t after = i;
        if (std::isdigit(static_cast<unsigned char>(words[i].w[0]))) {
            const std::string& w = words[i].w;
            const size_t point = w.find('.');
            tenths = std::stol(w.substr(0, point)) * 10 + (point == std::string::npos ? 0 : w[point + 1] - '0');
            after = i + 1;
            if (point == std::string::npos && is(after, "and") && is(after + 1, "a") && is(after + 2, "half"))
                tenths += 5, after += 3;
        } else {
            // "two", "twenty five", "a hundred", "three hundred and ten",
            // "three and a half", "half a", "a half".
            long total = 0, group = 0;
            bool any = false;
            size_t j = i;
            if ((is(j, "a") || is(j, "an")) && (is(j + 1, "hundred") || is(j + 1, "thousand") || is(j + 1, "dozen"))) {
                group = 1, j++;
            }
            for (; j < words.size(); j++) {
                const auto n = kNumberWords.find(words[j].w);
                if (n == kNumberWords.end()) {
                    if (words[j].w == "and" && any && j + 1 < words.size() && kNumberWords.count(words[j + 1].w))
                        continue;
                    break;
                }
                any = true;
                if (n->second == 100 || n->first == "dozen") group = (group ? group : 1) * n->second;
                else if (n->second == 1000) total += (group ? group : 1) * 1000, group = 0;
                else group += n->second;
            }
            tenths = (total + group) * 10;
            if (any && is(j, "and") && is(j + 1, "a") && is(j + 2, "half")) {
                tenths += 5, j += 3;
            } else if (!any && (is(j, "half") || (is(j, "a") && is(j + 1, "half")))) {
                j += is(j, "a") ? 2 : 1;
                if (is(j, "a") || is(j, "an")) j++;
                tenths = 5;
            } else if (!any) {
                continue;
            }
            after = j;
        }
        std::string rest;
        for (size_t k = after; k < words.size() && k < after + 2; k++) rest += (k > after ? " " : "") + words[k].w;
        for (const char* u : kUnits) {
            const std::string unit = u;
            if (rest.compare(0, unit.size(), unit) == 0 && (rest.size() == unit.size() || rest[unit.size()] == ' ')) {
                out.push_back({tenths, unit, words[i].at});
                break;
            }
        }
        i = after > i ? after - 1 : i;
    }
    return out;
}

TEST(DemoTexts, AmountsNamedFindsNumbersWithTheirUnits) {
    struct Case {
        const char* text;
        std::vector<std::pair<long, std::string>> want;  // tenths, unit
    };
    const Case kCases[] = {
        {"A hollow stump hides 15 gold", {{150, "gold"}}},
        {"It costs 1.5 gold, or 3 rations.", {{15, "gold"}, {30, "rations"}}},
        {"A room costs twenty gold a head", {{200, "gold"}}},
        {"A room costs three and a half gold a head, 3 and a half gold", {{35, "gold"}, {35, "gold"}}},
        {"Rest half a day, or one and a half hours, on a half ration", {{5, "day"}, {15, "hours"}, {5, "ration"}}},
        {"twenty-five life points and a hundred spell points", {{250, "life points"}, {1000, "spell points"}}},
        {"three hundred and ten coins", {{3100, "coins"}}},
        {"{BLOK010}The road north{BLOK011}one ration", {{10, "ration"}}},
        {"Pay %u.%u gold?", {}},
        {"Take away one letter. Two-handed weapon. I am one of you. A herb. Half the party. Two and a half.", {}},
        {"Age 12 years, 3 kg", {}},
    };
    for (const Case& c : kCases) {
        std::vector<std::pair<long, std::string>> got;
        for (const NamedAmount& a : AmountsNamed(c.text)) got.push_back({a.tenths, a.unit});
        EXPECT_EQ(got, c.want) << c.text;
    }
}

// Sub-file n (the game's numbering) of the library family whose file 0 is
// lib0; empty when the tree lacks it.
Bytes NumberedSubfile(const Tree& t, const std::string& lib0, uint16_t n) {
    const auto f = t.files.find(xld_writer::LibraryPath(lib0, xld_writer::SubfileLibrary(n)));
    xld_writer::Library lib;
    const size_t index = size_t(xld_writer::SubfileIndex(n));
    if (f == t.files.end() || !xld_writer::Parse(f->second.data(), f->second.size(), &lib) ||
        index >= lib.subfiles.size())
        return {};
    return lib.subfiles[index];
}

// The texts of a text block: a u16 count, the u16 lengths (each with its
// closing zero), then the texts.
std::vector<std::string> TextsOfBlock(const Bytes& block) {
    std::vector<std::string> out;
    if (block.size() < 2) return out;
    const size_t count = At16(block, 0);
    size_t at = 2 + 2 * count;
    for (size_t i = 0; i < count && 3 + 2 * i < block.size(); i++) {
        const size_t len = At16(block, 2 + 2 * i);
        if (at + len > block.size()) break;
        out.push_back(len ? std::string(block.begin() + long(at), block.begin() + long(at + len - 1)) : "");
        at += len;
    }
    return out;
}

// A text of a game directory and where the game finds it: the language's
// folder, the kind of text ("MAPTEXT" and "EVNTTXT": sub-file `number`,
// text `text`; "SYSTEXTS": text `text`; "ITEMNAME": item `number`, language
// `text`).
struct PlacedText {
    std::string language, kind;
    uint16_t number, text;
    std::string words;
};

std::vector<PlacedText> EveryText(const Tree& t) {
    std::vector<PlacedText> out;
    for (const char* language : {"GERMAN", "ENGLISH", "FRENCH"}) {
        const std::string folder = std::string("XLDLIBS/") + language + "/";
        for (const auto& [path, bytes] : t.files) {
            if (path.rfind(folder, 0) != 0) continue;
            const std::string file = path.substr(folder.size());
            if (file == "SYSTEXTS") {
                const std::string s(bytes.begin(), bytes.end());
                for (size_t at = s.find('['); at != std::string::npos && at + 6 < s.size(); at = s.find('[', at + 1)) {
                    const size_t end = s.find(']', at);
                    if (end == std::string::npos || s[at + 5] != ':') break;
                    out.push_back({language, "SYSTEXTS", 0, uint16_t(std::stoi(s.substr(at + 1, 4))),
                                   s.substr(at + 6, end - at - 6)});
                    at = end;
                }
                continue;
            }
            const bool maps = file.rfind("MAPTEXT", 0) == 0, sets = file.rfind("EVNTTXT", 0) == 0;
            xld_writer::Library lib;
            if ((!maps && !sets) || !xld_writer::Parse(bytes.data(), bytes.size(), &lib)) continue;
            const int library = file[7] - '0';
            for (size_t j = 0; j < lib.subfiles.size(); j++) {
                const std::vector<std::string> texts = TextsOfBlock(lib.subfiles[j]);
                for (size_t k = 0; k < texts.size(); k++)
                    out.push_back({language, maps ? "MAPTEXT" : "EVNTTXT",
                                   uint16_t(library ? library * 100 + int(j) : int(j) + 1), uint16_t(k), texts[k]});
            }
        }
    }
    // The item names: 20 bytes each, German, English and French per item.
    const auto names = t.files.find("XLDLIBS/ITEMNAME.DAT");
    if (names != t.files.end())
        for (size_t at = 0; at + 20 <= names->second.size(); at += 20) {
            const char* s = reinterpret_cast<const char*>(&names->second[at]);
            out.push_back({"", "ITEMNAME", uint16_t(at / 60 + 1), uint16_t(at / 20 % 3), std::string(s, strnlen(s, 20))});
        }
    return out;
}

// The blocks of map n's event chains, from the chain table, each chain
// followed along next and, for the types that branch (Door, Chest, Query),
// word 8: calls fn(chain's blocks) for every chain.
void ForEachMapChain(const Tree& t, uint16_t n, const std::function<void(const std::vector<const uint8_t*>&)>& fn) {
    Bytes m = NumberedSubfile(t, "XLDLIBS/MAPDATA0.XLD", n);
    MapSections s{};
    ASSERT_TRUE(Walk_map_sections(m.data(), uint32_t(m.size()), &s)) << "map " << n;
    const size_t chains = s.is_3d ? 64 : 250;
    for (size_t c = 0; c < chains; c++) {
        std::vector<uint16_t> todo = {At16(m, s.chain_table_offset + 2 * c)};
        std::set<uint16_t> seen;
        std::vector<const uint8_t*> blocks;
        while (!todo.empty()) {
            const uint16_t b = todo.back();
            todo.pop_back();
            if (b >= s.event_block_count || !seen.insert(b).second) continue;
            const uint8_t* k = &m[s.event_blocks_offset + 12 * size_t(b)];
            blocks.push_back(k);
            todo.push_back(uint16_t(k[10] | k[11] << 8));
            if (k[0] == 2 || k[0] == 3 || k[0] == 12) todo.push_back(uint16_t(k[8] | k[9] << 8));
        }
        if (!blocks.empty()) fn(blocks);
    }
}

// Word `word` of the blocks of event type `type` and byte 1 `kind` in every
// chain of map n that shows map text `text` (a Text event) on some way
// through it.
std::vector<long> AmountsBesideText(const Tree& t, uint16_t n, uint16_t text, uint8_t type, uint8_t kind, size_t word) {
    std::vector<long> out;
    ForEachMapChain(t, n, [&](const std::vector<const uint8_t*>& blocks) {
        if (std::none_of(blocks.begin(), blocks.end(), [&](const uint8_t* k) { return k[0] == 4 && k[5] == text; }))
            return;
        for (const uint8_t* k : blocks)
            if (k[0] == type && k[1] == kind) out.push_back(k[word] | k[word + 1] << 8);
    });
    return out;
}

// Word 6 (the price) of every Place action (type 11) of `kind` on map n.
std::vector<long> PlacePrices(const Tree& t, uint16_t n, uint8_t kind) {
    std::set<long> prices;
    ForEachMapChain(t, n, [&](const std::vector<const uint8_t*>& blocks) {
        for (const uint8_t* k : blocks)
            if (k[0] == 11 && k[1] == kind) prices.insert(k[6] | k[7] << 8);
    });
    return {prices.begin(), prices.end()};
}

// Every text of the directory demo_gen writes, in every language, that
// names an amount (AmountsNamed) says the amount its data gives, read back
// from the written files: one row a text, with where its amount lies and
// how many of the data's units one of the text's makes (gold is counted in
// tenths of a coin, the stump's simple chest and the places' prices too).
// An amount named by a text that no row ties to its data fails, so a new
// text cannot name a number the data does not give.
TEST(DemoTexts, EveryAmountATextNamesIsWhatTheDataGives) {
    using namespace demo_data;
    struct Row {
        const char* what;
        const char* kind;
        uint16_t number, text;
        const char* unit;
        int data_per_unit;
        std::function<std::vector<long>(const Tree&)> data;
    };
    constexpr uint8_t kSimpleChest = 27, kSimpleChestGoldKind = 1, kInnKind = 6;
    const Row kRows[] = {
        {"the stump's text: the gold of the simple chest in its chain", "MAPTEXT", kFirstMap, kStumpText, "gold", 10,
         [](const Tree& t) { return AmountsBesideText(t, kFirstMap, kStumpText, kSimpleChest, kSimpleChestGoldKind, 8); }},
        {"Corwen's answer about the inn: the inn's price a living member", "EVNTTXT", kCorwenSets[1],
         Corwen_topic_answer_text(2), "gold", 10, [](const Tree& t) { return PlacePrices(t, kFirstMap, kInnKind); }},
        // A rule of the game rather than data: the hours a rest by day
        // (noon, a map of kind 0) lets pass.
        {"the rest by day: the hours the game lets pass", "SYSTEXTS", 0, REST_TEXT_DAY, "hours", 1,
         [](const Tree&) { return std::vector<long>{Rest_hours(12, 0)}; }},
    };
    TempDir tmp;
    ASSERT_FALSE(tmp.path.empty());
    ASSERT_EQ(RunDemoGen({tmp.path + "/game"}), 0);
    const Tree t = Read(tmp.path + "/game");
    const std::vector<PlacedText> texts = EveryText(t);
    ASSERT_GT(texts.size(), 800u * 3);
    std::map<const Row*, size_t> found;
    for (const PlacedText& p : texts) {
        for (const NamedAmount& a : AmountsNamed(p.words)) {
            const std::string where = p.language + " " + p.kind + " " + std::to_string(p.number) + " text " +
                                      std::to_string(p.text) + " \"" + p.words + "\"";
            const Row* row = nullptr;
            for (const Row& r : kRows)
                if (p.kind == r.kind && p.number == r.number && p.text == r.text && a.unit == r.unit) row = &r;
            if (!row) {
                ADD_FAILURE() << where << " names " << a.tenths / 10 << "." << a.tenths % 10 << " " << a.unit
                              << ", which no row ties to the data";
                continue;
            }
            found[row]++;
            const std::vector<long> data = row->data(t);
            ASSERT_EQ(data.size(), 1u) << row->what << ": the data gives " << data.size() << " amounts";
            EXPECT_EQ(a.tenths * row->data_per_unit, data[0] * 10)
                << where << ": " << row->what << " is " << data[0] << " (" << row->data_per_unit
                << " to the text's unit)";
        }
    }
    // Each row's text names its amount, once in each of the three languages.
    for (const Row& r : kRows) EXPECT_EQ(found[&r], 3u) << r.what;
}

}  // namespace
}  // namespace demo_gen_test
