// Events that change the party's world: Create transport (19) places a
// transport in the game state's table, Remove party member (21) lets a
// character leave, its belongings perhaps to the loot screen. Like every
// handler they work on the top event context's block copy and touch neither
// its next field nor its result bit.
#pragma once

#include <cstdint>

// Kind byte 3 at square (byte 1, byte 2) (both 0: the party's square) of map
// word 6 (0: the current map), in the first free entry; a full table keeps
// everything as it was.
void Create_transport_event();
// Character byte 1 leaves by mode byte 2: 0 and 1 set its NPC-off bit
// number to word 6 (kept for 0xFFFF), 2 and 3 clear it (0xFFFF), 4 and above
// keep it; 0 and 2 hand its belongings to the loot screen. A failed reload of its record is
// game error 4 of src\events at line 2063, after it has left.
void Remove_party_member_event();
