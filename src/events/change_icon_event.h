// The two events that change maps: Change icon (type 9) records one change
// of a square, an NPC or an event chain and shows it at once on the map on
// screen; Clone automap (type 16) copies what the party changed and explored
// on one map onto another of the same type and size.
//
// Change icon block:
//   byte 1, 2  x and y (signed offsets when relative)
//   byte 3     bit 0 relative to the chain's square (map chains) or the
//              party (other chains), not for kinds 5 and 6 (NPC slot in x);
//              bit 1 the permanent list, else the visit's temporary list
//   byte 4     kind (ModificationKind); byte 5 its mode byte
//   word 6     new value; kind 7: an event-chain number of the change's map
//   word 8     map number, 0 the current map
// Clone automap block: word 6 source map, word 8 target map.
//
// Neither touches the block's next field or the result flag. Clone automap
// reports its refusals as game errors of src\events (7 same map, line 1547;
// 4 a map's data cannot be had, lines 1555 source and 1567 target; 8 other
// size, 1584; 9 other type, 1596; 4 the source's automap cannot be had,
// 1612) and then leaves both maps as they were.
#pragma once

void Change_icon_event();
void Clone_automap_event();
