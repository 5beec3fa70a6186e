// The Simple chest event (type 27) hands the party an item, gold or food
// without a chest screen, showing the goods fly to the active member's
// portrait (member 1's when no member is active).
//
//   byte 1  kind: 0 item word 6, quantity word 8, put into the active
//           member's backpack; 1 gold, 2 food: word 8 added to the party's
//           total; 3 and above nothing
//
// The flight starts at the centre of the map view, or, for a map chain on a
// 2D map, at the chain's square; over a 2D map the view is drawn into the
// screen meanwhile (its buffered mode), so the flight passes over the map.
// It ends at the centre of the member's status-area portrait (where none
// exists, at the start: no flight is seen). The result bit is set for every
// kind; whether the goods found room is the item and purse routines' affair.
#pragma once

void Simple_chest_event();
