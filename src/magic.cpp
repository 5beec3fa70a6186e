// Spell data, spell queries, the spell request and the handler table; see
// magic.h.
#include "src/magic.h"

#include <algorithm>
#include <iterator>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/data_loaders.h"
#include "src/debug.h"
#include "src/game_errors.h"
#include "src/gametext.h"
#include "src/map/map.h"
#include "src/party_spells.h"
#include "src/prtlogic.h"
#include "src/prtlogic_record.h"
#include "src/combat/combat.h"
#include "src/spell_handlers.h"
#include "src/xftypes.h"
#include "zk/mem.h"

// Decides which spells exist, loads the magic files and answers questions about spells. The
// handler rows below are the source of it all: Spell_handler_table turns them into routine ids on
// first use, and a spell exists when its id is not 0. The queries and the two operations that
// change a character pass that test first; those reading the spell data also need the handle that
// Init_magic loads and Exit_magic frees. Reading a record claims the block and releases it again
// within record_byte.
SpellRequestRecord SpellRequest;

// For these three handles 0 means not loaded; free_handle and the queries rely on it.
uint32_t Magic_event_set_handle = 0;
uint32_t Magic_event_texts_handle = 0;
uint32_t Spell_data_handle = 0;

namespace {

const char kSource[] = "src\\magic";

// ---- The handler table ----------------------------------------------------------
// The spells that act on the party by name (party_spells.h), the combat
// spells' entries (src/spell_handlers.h). Each row is labelled by spell
// number and as long as its class's count.
SpellHandler* const kRow0[] = {
    /*  1 */ &Cast_spell_0_1, /*  2 */ nullptr, /*  3 */ nullptr, /*  4 */ &Cast_spell_0_4,
    /*  5 */ &Cast_spell_0_5, /*  6 */ &Cast_spell_0_6, /*  7 */ &Cast_spell_0_7, /*  8 */ &Cast_spell_0_8,
    /*  9 */ &Spell_heal_small, /* 10 */ &Cast_spell_0_10, /* 11 */ &Cast_spell_0_11, /* 12 */ &Cast_spell_0_12,
    /* 13 */ &Cast_spell_0_13, /* 14 */ &Cast_spell_0_14, /* 15 */ &Cast_spell_0_15, /* 16 */ nullptr,
    /* 17 */ &Spell_cure_condition_6, /* 18 */ &Spell_cure_condition_7, /* 19 */ &Spell_cure_condition_1,
    /* 20 */ &Cast_spell_0_20, /* 21 */ &Spell_light,
};
// A handler may serve several spells: numbers 1 and 3 share Spell_restore. An unused number keeps
// its nullptr, since the position in the row is the spell number.
SpellHandler* const kRow1[] = {
    /*  1 */ &Spell_restore, /*  2 */ &Spell_reveal_map, /*  3 */ &Spell_restore, /*  4 */ &Cast_spell_1_4,
    /*  5 */ &Spell_heal_large, /*  6 */ &Cast_spell_1_6, /*  7 */ nullptr, /*  8 */ nullptr,
    /*  9 */ &Cast_spell_1_9, /* 10 */ &Cast_spell_1_10, /* 11 */ &Spell_rest,
};
SpellHandler* const kRow2[] = {
    /*  1 */ &Cast_spell_2_1, /*  2 */ &Cast_spell_2_2, /*  3 */ &Cast_spell_2_3, /*  4 */ &Cast_spell_2_4,
    /*  5 */ &Cast_spell_2_5, /*  6 */ &Cast_spell_2_6, /*  7 */ &Spell_heal_medium, /*  8 */ &Cast_spell_2_8,
    /*  9 */ &Cast_spell_2_9, /* 10 */ &Cast_spell_2_10,
};
SpellHandler* const kRow3[] = {
    /*  1 */ &Cast_spell_3_1,  /*  2 */ &Cast_spell_3_2,  /*  3 */ &Cast_spell_3_3,  /*  4 */ &Cast_spell_3_4,
    /*  5 */ &Cast_spell_3_5,  /*  6 */ &Cast_spell_3_6,  /*  7 */ &Cast_spell_3_7,  /*  8 */ &Cast_spell_3_8,
    /*  9 */ &Cast_spell_3_9,  /* 10 */ &Cast_spell_3_10, /* 11 */ &Cast_spell_3_11, /* 12 */ &Cast_spell_3_12,
    /* 13 */ &Cast_spell_3_13, /* 14 */ &Cast_spell_3_14, /* 15 */ &Cast_spell_3_15,
};
SpellHandler* const kRow5[] = {
    /* 1 */ &Cast_spell_5_1, /* 2 */ &Cast_spell_5_2, /* 3 */ &Cast_spell_5_3, /* 4 */ &Cast_spell_5_4,
};
// Handlers are found by position, so a dropped entry would shift all later spells of its class by
// one. These tests catch a wrong length at compile time, but not two entries that changed places.
static_assert(std::size(kRow0) == SpellClassCounts[0] && std::size(kRow1) == SpellClassCounts[1] &&
              std::size(kRow2) == SpellClassCounts[2] && std::size(kRow3) == SpellClassCounts[3] &&
              std::size(kRow5) == SpellClassCounts[5]);

// Carries the length along with the pointer, because the rows differ in length and a plain pointer
// does not know its own.
struct HostRow {
    SpellHandler* const* handlers;
    uint16_t count;
};
// Classes 4 and 6 have no row; their count of 0 keeps the filling loop from touching the null
// pointers.
constexpr HostRow kRows[SPELL_CLASSES] = {
    {kRow0, SpellClassCounts[0]}, {kRow1, SpellClassCounts[1]}, {kRow2, SpellClassCounts[2]},
    {kRow3, SpellClassCounts[3]}, {nullptr, 0},                  {kRow5, SpellClassCounts[5]},
    {nullptr, 0},
};

// The rows in game memory: routine ids, as the table's readers expect.
uint32_t g_row0[SpellClassCounts[0]], g_row1[SpellClassCounts[1]], g_row2[SpellClassCounts[2]],
    g_row3[SpellClassCounts[3]], g_row5[SpellClassCounts[5]];
// Must have its null entries in the same places as kRows: the filling loop writes through this
// pointer for as many spells as kRows counts.
uint32_t* const kGameRows[SPELL_CLASSES] = {g_row0, g_row1, g_row2, g_row3, nullptr, g_row5, nullptr};
SpellHandlerTableRecord g_table;
bool g_table_filled = false;

// The test that record_byte demands of its callers, put in one place: the spell exists and the
// data is loaded.
bool spell_in_file(uint16_t spell_class, uint16_t spell) {
    return Is_spell_implemented(spell_class, spell) && Spell_data_handle != 0;
}

// Byte `field` of the spell's record, read while the data is claimed; the
// caller has tested that the spell exists and the data is loaded.
uint8_t record_byte(uint16_t spell_class, uint16_t spell, uint32_t field) {
    const uint32_t data = MEM_ClaimPointer(Spell_data_handle);
    if (!data) return 0;
    // Records lie by class, 30 to a class, even where a class has fewer spells. Field 1 of class 1
    // spell 5 is at (30 + 5 - 1) x 5 + 1 = 171. The furthest byte the queries reach is field 3 of
    // class 5 spell 4, at 768, inside the 770 bytes Init_magic insists on.
    const uint8_t value =
        Game_ToHostAs<uint8_t>(data)[(spell_class * MAX_SPELL_NUMBER + spell - 1u) * SPELL_RECORD_SIZE + field];
    MEM_ReleasePointer(Spell_data_handle);
    return value;
}

// Takes the handle by reference and zeroes it, so a second call does nothing and the queries see
// at once that the data is gone.
void free_handle(uint32_t& handle) {
    if (handle) MEM_FreeMemory(handle);
    handle = 0;
}

// A strength change computed in 32 bits, handed on as the signed 16-bit
// value Set_spell_strength takes without wrapping past its range.
int16_t strength_value(int32_t v) {
    // A plain cast would turn 40000 into -25536; the clamp gives 32767 instead.
    return int16_t(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX));
}

}  // namespace

const SpellHandlerTableRecord& Spell_handler_table() {
    // Later calls skip the filling and return the same table, so the row addresses handed out stay
    // valid.
    if (!g_table_filled) {
        for (uint16_t c = 0; c < SPELL_CLASSES; c++) {
            g_table.rows[c] = kGameRows[c] ? Game_ToGame(kGameRows[c]) : 0;
            // Empty places are written as 0, which Get_spell_handler passes on as no handler.
            for (uint16_t n = 0; n < kRows[c].count; n++)
                kGameRows[c][n] = kRows[c].handlers[n] ? Game_RoutineId(kRows[c].handlers[n]) : 0;
        }
        g_table_filled = true;
    }
    return g_table;
}

uint32_t Get_spell_handler(uint16_t spell_class, uint16_t spell) {
    if (spell_class >= SPELL_CLASSES || !SpellClassCounts[spell_class]) return 0;
    const uint32_t row = Spell_handler_table().rows[spell_class];
    // Numbers start at 1, so 0 has to be refused before the subtraction below. The class's own
    // count is the limit that protects the row: spell 22 of class 0 is within 30 but past the
    // row's 21 entries.
    if (!row || spell < 1 || spell > MAX_SPELL_NUMBER || spell > SpellClassCounts[spell_class]) return 0;
    return Game_ToHostAs<uint32_t>(row)[spell - 1];
}

// ---- Start and end --------------------------------------------------------------

uint16_t Init_magic() {
    Magic_event_set_handle = Load_subfile(FT_EVENT_SET, 3);
    if (!Magic_event_set_handle) {
        Push_game_error(GAME_ERR_FILE_ACCESS, 403, kSource);
        return 0;
    }
    Magic_event_texts_handle = Load_subfile(FT_EVENT_TEXTS, 3);
    if (!Magic_event_texts_handle) {
        Push_game_error(GAME_ERR_FILE_ACCESS, 411, kSource);
        return 0;
    }
    // A file too short for the records the queries read is no spell data.
    Spell_data_handle = Load_file(FT_SPELL_DATA);
    // Freeing also sets the handle to 0, so a file that is too short falls into the same error
    // branch as one that did not load.
    if (Spell_data_handle && MEM_GetBlockSize(Spell_data_handle) < SPELL_DATA_MIN_SIZE) free_handle(Spell_data_handle);
    if (!Spell_data_handle) {
        Push_game_error(GAME_ERR_FILE_ACCESS, 419, kSource);
        return 0;
    }
    return 1;
}

void Exit_magic() {
    // Also right after an Init_magic that stopped halfway, since handles still at 0 are skipped.
    free_handle(Magic_event_set_handle);
    free_handle(Magic_event_texts_handle);
    free_handle(Spell_data_handle);
}

// ---- Queries --------------------------------------------------------------------

uint16_t Is_spell_class_implemented(uint16_t spell_class) {
    // The range test must come first, as it guards both array accesses that follow.
    return spell_class < SPELL_CLASSES && SpellClassCounts[spell_class] != 0 &&
           Spell_handler_table().rows[spell_class] != 0;
}

uint16_t Is_spell_implemented(uint16_t spell_class, uint16_t spell) {
    return Is_spell_class_implemented(spell_class) && Get_spell_handler(spell_class, spell) != 0;
}

uint16_t Get_spell_locations(uint16_t spell_class, uint16_t spell) {
    return spell_in_file(spell_class, spell) ? record_byte(spell_class, spell, 0) : 0;
}

uint16_t Get_spell_cost(uint16_t spell_class, uint16_t spell) {
    // Answers before the data is looked at, so under DebugSwitch the cost is 1 even with no spell
    // data loaded.
    if (!Is_spell_implemented(spell_class, spell) || DebugSwitch) return 1;
    return Spell_data_handle ? record_byte(spell_class, spell, 1) : 1;
}

uint16_t Get_spell_learn_requirement(uint16_t spell_class, uint16_t spell) {
    return spell_in_file(spell_class, spell) ? record_byte(spell_class, spell, 2) : 0;
}

uint16_t Get_spell_targets(uint16_t spell_class, uint16_t spell) {
    return spell_in_file(spell_class, spell) ? record_byte(spell_class, spell, 3) : 0;
}

uint32_t Get_spell_name(uint16_t spell_class, uint16_t spell) {
    if (!Is_spell_implemented(spell_class, spell)) return 0;
    // Spell 3 of class 2 is text 202 + 60 + 3 = 265. Since numbers start at 1, the first name used
    // is 203.
    return SystemTextTable[SPELL_NAME_TEXT_BASE + MAX_SPELL_NUMBER * spell_class + spell];
}

uint16_t Get_cast_location() {
    return In_combat ? CAST_LOCATION_COMBAT : MapInfo.environment;
}

uint16_t Can_cast_spell(uint32_t character, uint16_t spell_class, uint16_t spell) {
    // A spell that does not exist also gives 0, the same answer as one that is fully paid; a
    // caller who must tell them apart has to ask Is_spell_implemented.
    if (!Is_spell_implemented(spell_class, spell) || DebugSwitch) return 0;
    const uint16_t life = Get_life_points(character);
    const uint16_t points = Get_spell_points(character);
    const uint16_t cost = Get_spell_cost(spell_class, spell);
    const int32_t attribute = Get_attribute(character, 4);
    if (cost <= points) return 0;
    // The price of a missing spell point in percent of a life point: 50 at attribute 100, 125 at
    // 50 and 200 at 0. From 134 upwards the formula would drop below 1, and the lower limit keeps
    // the price from turning negative.
    const int32_t factor = std::max<int32_t>(50 + (3 * (100 - attribute)) / 2, 1);
    // Multiplies before dividing, so only the final result is rounded down. Cost 20 with 12 points
    // at attribute 50 leaves 8 missing: 8 x 125 / 100 = 10 life points.
    const int32_t lp = (int32_t(cost) - int32_t(points)) * factor / 100;
    // A price equal to the remaining life points is still accepted.
    return uint16_t(lp) <= life ? uint16_t(lp) : CANNOT_CAST;
}

void Learn_spell(uint32_t character, uint16_t spell_class, uint16_t spell) {
    if (!Is_spell_implemented(spell_class, spell)) return;
    // Leaves a known spell alone; otherwise learning it again would set its strength back to the
    // starting value.
    if (Character_knows_spell(character, spell_class, spell)) return;
    {
        // The inner block ends the claim on the character before Set_spell_strength is called with
        // the same handle.
        ClaimedCharacter c(character);
        if (!c) return;
        // The bit is the spell number itself, not number - 1: spell 1 sets bit 1, and bit 0 stays
        // unused.
        c->known_spells[spell_class] |= 1u << spell;
    }
    Set_spell_strength(character, spell_class, spell, strength_value(4 * int32_t(Get_attribute(character, 7))));
}

void Improve_spell_strength(uint32_t character, uint16_t spell_class, uint16_t spell) {
    if (!Is_spell_implemented(spell_class, spell)) return;
    // The attribute is read as signed 16 bits, so 0xFFFF counts as -1 and lowers the strength by
    // 4.
    const int32_t gain = 4 * int32_t(int16_t(Get_attribute(character, 7)));
    // The sum is formed in 32 bits and limited afterwards, so a high strength plus the gain cannot
    // wrap to a negative one.
    Set_spell_strength(character, spell_class, spell,
                       strength_value(int32_t(Get_spell_strength(character, spell_class, spell)) + gain));
}
