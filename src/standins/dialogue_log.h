// STAND-IN of the dialogue log's packing, until the dialogue lands. The
// real work replaces the bodies and keeps the names.
#pragma once

#include <cstdint>
#include <vector>

// The current log's entries, 6 bytes each (Install_dialogue_log keeps them).
extern std::vector<uint8_t> Standin_dialogue_log;
// Packs the current log into a new block {u16 n, n entries of 6 bytes}; 0
// when it cannot be allocated (or when Standin_log_store_fails is set).
uint32_t Store_dialogue_log();
extern uint16_t Standin_log_store_fails;

// Makes a packed log {u16 count n, n entries of 6 bytes} (game address) the
// current dialogue log; the stand-in keeps only the count.
void Install_dialogue_log(uint32_t packed_log);
extern uint16_t Dialogue_log_entries;
extern uint32_t Standin_dialogue_log_installs;
