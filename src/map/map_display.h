// What every map uses whatever its kind: the per-frame display hook, the
// tail of the screen-removing hooks, the map music and the party's arrival
// on a square.
#pragma once

#include <cstdint>

constexpr uint16_t MUSIC_NUMBERS = 59;

// By music number n = 1-59 (index n - 1): [0] the song (SONGS0.XLD) of the
// main sequence, [1] the ambient track of the second; 0 none.
extern const uint16_t SongTable[2][MUSIC_NUMBERS];

// The per-frame hook of both map modules and their inner modules.
void Update_map_display();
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
