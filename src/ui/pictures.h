// Pictures and wipes: IFF picture files ("LBM") from the picture library
// PICTURE0.XLD (file type 47), decoded into a pixel map with their colour
// map loaded into colours 0-191, the interface's one current picture, and
// the wipe that brings the back buffer onto the screen in bands.
//
// What is read of a picture file (numbers big-endian): the 4-byte tags
// "BMHD", "CMAP" and "BODY" are searched for anywhere in the bytes; from
// BMHD the width (tag + 8), height (tag + 10) and compression (tag + 18:
// 0 none, else ByteRun1); from CMAP the first 192 RGB triplets (tag + 8);
// from BODY (tag + 8) one colour index per pixel, rows of exactly width
// bytes, possibly ByteRun1-coded. Every read stays inside the file's data:
// a cut header is "Strange LBM data.", a short body or colour map stops
// where the data ends.
#pragma once

#include <cstdint>

#include "zk/opm.h"

constexpr uint16_t PICTURE_FILE_TYPE = 47;

// The interface's picture: its memory handle (0 = none) and its pixel map.
extern uint32_t Picture_handle;
extern OPM Picture_OPM;

void Load_picture(uint16_t number);
void Free_picture();
void Show_picture(uint32_t target, int16_t x, int16_t y, uint16_t width, uint16_t height);
void Get_ILBM_size(uint32_t handle, uint32_t width_address, uint32_t height_address);
void Decode_ILBM_picture(uint32_t target, int16_t x, int16_t y, uint32_t handle);
// Game address of the first occurrence of the tag in the data, 0 if none.
uint32_t Find_IFF_chunk(uint32_t data, uint32_t size, uint32_t tag);
void Decode_ILBM_body(uint32_t target, int16_t x, int16_t y, uint32_t data, uint32_t size);
void Read_ILBM_palette(uint32_t data, uint32_t size);
// Back buffer onto screen from the top down: 8 rows, bands of 16 rows each
// followed by a refresh, the rest in one go.
void Wipe_display(int16_t x, int16_t y, uint16_t width, uint16_t height);

// The back-buffer pixel map the wipe copies from (the game shell's, made by
// the screen start-up); the target is the screen pixel map of the current
// screen record.
extern OPM Back_buffer_OPM;
