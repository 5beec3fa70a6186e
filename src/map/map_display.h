// What every map uses whatever its kind: the per-frame display hook, the
// tail of the screen-removing hooks, the map music and the party's arrival
// on a square.
#pragma once

#include <cstdint>

constexpr uint16_t MUSIC_NUMBERS = 59;

// By music number n = 1-59 (index n - 1): [0] the song (SONGS0.XLD) of the
// main sequence, [1] the ambient track of the second; 0 none. (Header data:
// the demo data's check reads it too.)
// Music numbers without an entry have song 0 and ambient 0.
inline constexpr uint16_t SongTable[2][MUSIC_NUMBERS] = {
    // Songs.
    {/*  1 */ 1, 2, 3, 4, 0, 0, 0, 0, 0, 0,
     /* 11 */ 0, 0, 0, 0, 0, 0, 17, 18, 19, 20,
     /* 21 */ 0, 0, 4, 24, 25, 0, 27, 0, 0, 0,
     /* 31 */ 0, 0, 0, 0, 35, 0, 37, 38, 18, 40,
     /* 41 */ 41, 42, 3, 38, 41, 41, 20, 41, 37, 1,
     /* 51 */ 24, 19, 24, 39, 23, 43, 44, 45, 0},
    // Ambient tracks.
    {/*  1 */ 15, 6, 34, 5, 0, 0, 0, 0, 0, 0,
     /* 11 */ 0, 0, 0, 0, 0, 0, 7, 14, 31, 5,
     /* 21 */ 0, 0, 22, 31, 8, 0, 11, 0, 0, 0,
     /* 31 */ 0, 0, 0, 0, 21, 0, 15, 34, 14, 36,
     /* 41 */ 10, 12, 9, 9, 13, 16, 22, 28, 29, 29,
     /* 51 */ 32, 32, 33, 5, 12, 0, 0, 0, 0},
};

// The per-frame hook of both map modules and their inner modules.
void Update_map_display(uint32_t module = 0);
// Last step of the screen-removing hooks: special-item graphics freed, the
// map screen's pointer level popped.
void Finish_map_display();
// Music number n: its song and its ambient track (both calls even for 0,
// which stops the track); 0 and numbers above 59 change nothing.
void Play_song(uint16_t n);
// After map entry and each step: the automap location (3D), then the
// square's events.
void Handle_party_arrival();
// The Normal events of the party's square; with big figures also of the
// square to its right while the party stays put and the leader can act.
void Trigger_party_square_events();
