// The Door (type 2) and Chest (type 3) events hand the block to the door or
// chest screen (Open_door, Open_chest) and turn its lock result into the
// chain's course. Both clear the result bit first and pass bytes 1-5, word 6
// and the failure flag (1 when word 8 is not 0xFFFF).
//
//   RESULT  DOOR                                   CHEST
//   0       nothing                                nothing
//   1       next block := word 8                   next block := word 8
//   2       result bit; door flag word 6 (bit      result bit; chest flag word 6
//           array 2) unless word 6 is 0xFFFF       (bit array 1)
//   3       result bit                             nothing
//   4       nothing                                result bit; unless byte 3 bit 1,
//                                                  the running map chain is
//                                                  switched off
//   5+      nothing                                nothing
#pragma once

#include <cstdint>

void Door_event();
void Chest_event();
