// Fixture writers for item and character data: records built byte by byte
// at their file offsets (independent of the program's structs, so a layout
// fault shows), the item files, and a game directory holding them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "data_fixture.h"
#include "src/itmlogic.h"
#include "src/xftypes.h"

namespace party_test {

using data_test::Bytes;

// A little-endian record of fixed size written field by field.
struct Record {
    Bytes bytes;
    explicit Record(size_t size, uint8_t fill = 0) : bytes(size, fill) {}
    Record& u8(size_t at, uint8_t v) {
        bytes.at(at) = v;
        return *this;
    }
    Record& u16(size_t at, uint16_t v) {
        u8(at, uint8_t(v));
        return u8(at + 1, uint8_t(v >> 8));
    }
    Record& u32(size_t at, uint32_t v) {
        u16(at, uint16_t(v));
        return u16(at + 2, uint16_t(v >> 16));
    }
    Record& text(size_t at, const std::string& s) {
        for (size_t i = 0; i < s.size(); i++) u8(at + i, uint8_t(s[i]));
        return *this;
    }
};

// An item record: all zero except what the caller writes.
inline Record item_record() {
    return Record(40);
}

// A packet's six bytes at `at` of a record.
inline void put_packet(Record& r, size_t at, uint8_t quantity, uint16_t item, uint8_t flags = 0,
                       uint8_t charges = 0, uint8_t recharges = 0) {
    r.u8(at, quantity).u8(at + 1, charges).u8(at + 2, recharges).u8(at + 3, flags).u16(at + 4, item);
}

// A character record whose bytes that no accessor reads hold a pattern (so a
// write into them shows) and everything else 0.
inline Record character_record(uint8_t type = 0) {
    Record r(940);
    const std::pair<size_t, size_t> untouched[] = {{6, 2},    {9, 1},   {11, 1},  {16, 1},  {34, 8},
                                                   {114, 8},  {154, 48}, {206, 2}, {212, 2}, {216, 2},
                                                   {220, 6},  {232, 2}, {236, 2}, {270, 4}};
    for (const auto& [at, n] : untouched)
        for (size_t i = 0; i < n; i++) r.u8(at + i, uint8_t(0xA0 + ((at + i) & 0x1F)));
    for (size_t e = 0; e < 13; e++) r.u16((e < 9 ? 42 + 8 * e : 122 + 8 * (e - 9)) + 4, uint16_t(0xBEE0 + e));
    return r.u8(0, type);
}

// Offset of item slot s (1-33).
constexpr size_t slot_at(size_t s) {
    return 736 + 6 * s;
}

inline Bytes item_list(const std::vector<Record>& items) {
    Bytes b;
    for (const Record& r : items) b.insert(b.end(), r.bytes.begin(), r.bytes.end());
    return b;
}

// Names per item in German, English, French; each field 20 bytes, 0-filled.
inline Bytes item_names(const std::vector<std::array<std::string, 3>>& names) {
    Bytes b;
    for (const auto& item : names)
        for (const std::string& n : item) {
            Bytes field(20, 0);
            for (size_t i = 0; i < n.size() && i < 20; i++) field[i] = uint8_t(n[i]);
            b.insert(b.end(), field.begin(), field.end());
        }
    return b;
}

// A game directory with the item files; Init_items loads them. Missing files
// are left out by the test before mount().
class ItemDir : public data_test::DataDir {
protected:
    void TearDown() override {
        Exit_items();
        Current_language = LANGUAGE_ENGLISH;
        DataDir::TearDown();
    }

    // The five item files; `list` and `names` as given.
    void put_item_files(const Bytes& list, const Bytes& names) {
        put_library("XLDLIBS/EVNTSET0.XLD", {Bytes{1}, Bytes{2, 2}});
        put_library("XLDLIBS/ENGLISH/EVNTTXT0.XLD", {Bytes{3}, Bytes{4, 4, 4}});
        put_bytes("XLDLIBS/ITEMLIST.DAT", list);
        put_bytes("XLDLIBS/ITEMNAME.DAT", names);
        put_bytes("XLDLIBS/ITEMGFX", Bytes(512, 7));
    }

    // A packet in game memory (static data of the test program).
    static uint32_t packet(uint16_t item, uint8_t quantity = 1, uint8_t charges = 0, uint8_t flags = 0) {
        static ItemPacket slots[8];
        static int next = 0;
        ItemPacket& p = slots[next++ % 8];
        p = ItemPacket{quantity, charges, 0, flags, item};
        return Game_ToGame(&p);
    }
};

}  // namespace party_test
