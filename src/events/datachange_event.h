// The Datachange event (type 8) changes one value of the data of one or
// more characters; the result bit tells whether a character was found and
// its change made (for several characters: the last one's outcome).
//
//   byte 1  kind (below)          byte 2  mode: ValueChangeMode, or for the
//   byte 3  target (below)                flag kinds 0 clear, 1 set, 2 toggle
//   byte 4  random flag: the amount is rand() mod word 8 + 1 (word 8 = 0:
//           rand() + 1)
//   byte 5  character number of targets 2 and 5
//   word 6  index: attribute, skill, condition, language bit, spell class
//           or item, by kind
//   word 8  amount (event-set number of kinds 12 and 13, spell of kind 16)
//
//   TARGET  CHARACTERS
//   0       the active member
//   1       every present member 1-6, stopping after the one whose change
//           ended the game
//   2       character byte 5: its member, else its record in CURRENT
//           (PRTCHAR0), loaded, changed as no member, saved and dropped
//   3, 4    during a battle, the acting or the target participant of the
//           combat message (with its member number on the party's side)
//   5       NPC byte 5: its record (NPCCHAR0), as for target 2
//   6       the member shown in the inventory while it is open
//   7       the text commands' character (Text_character)
//   8-255   nobody
// A record of targets 2 and 5 that cannot be loaded is game error 4 of
// src\quermod (line 444 target 2, 539 target 5) and ends the game.
//
//   KIND    VALUE                           HOW
//   0, 1    attribute (0-8), skill (0-3)    bounded by its maximum
//   2       life points                     bounded by the maximum with
//           equipment; a member is healed or damaged by the difference
//   3       spell points                    bounded
//   5       condition bit (0-11)            clear, set, toggle
//   7       language bit word 6 mod 32      clear, set, toggle (bits 8-31
//                                           name no language: nothing)
//   8       experience                      plain, at most 0x7FFFFFFF; the
//                                           setter runs the level-up check
//   9       training points                 plain, at most 0x7FFF
//   12, 13  event set 0, 1                  := amount
//   16      known spell amount mod 32 of    clear, set, toggle
//           spell class word 6 (0-6)
//   17, 18  stored maximum life, spell      plain, at most 0x7FFF
//           points
//   19      count of item word 6            Change_item_count; refused:
//                                           result bit cleared
//   20, 21  the character's gold, food      plain, at most 0x7FFF; refused
//                                           (Check_value_change): result bit
//                                           cleared. In a conversation
//                                           outside a battle the gold or
//                                           food picture flies from the
//                                           partner to the party when the
//                                           value grows, else back
// Kinds 0-3, 9, 17 and 18 read their values as signed 16-bit numbers, gold
// and food as unsigned ones. Every other kind, and an index outside the
// ranges above, changes nothing and leaves the result bit set.
#pragma once

#include <cstdint>

#include "src/event_data.h"

void Datachange_event();
// Applies the block's kind to one character (character-data handle; member
// 1-6, or 0xFFFF for a character outside the party) and sets the result
// bit, which kinds 19-21 clear again when refused.
void Change_character_data(uint32_t character, uint16_t member, const EventBlock& block);
