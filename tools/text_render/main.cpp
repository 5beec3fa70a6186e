// text_render GAME_DIR FONT STYLE INK SHADOW TEXT OUT.pgm
//
// Draws TEXT (code page 850) as the game draws it with the fonts of
// GAME_DIR: font 0 or 1, style 0 NORS, 1 FAT, 2 HIGH, 3 FAHI, 4 BIG, ink and
// shadow ink rows of the ink table (SHADOW -1: none). Writes the drawn
// pixels, cropped, as a 16-bit PGM: 0 where nothing was drawn, palette index
// + 1 elsewhere. Exit 0 written, 1 failed, 2 bad arguments.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/gamemem.h"
#include "text_render.h"

namespace {

struct Job {
    const char* game_dir;
    text_render::Request request;
    const char* out;
};

int Run(void* arg) {
    const Job& job = *static_cast<Job*>(arg);
    if (!text_render::Load_fonts(job.game_dir)) {
        std::fprintf(stderr, "text_render: no fonts in %s\n", job.game_dir);
        return 1;
    }
    text_render::Picture picture;
    if (!text_render::Render(job.request, &picture)) {
        std::fprintf(stderr, "text_render: font, style, ink, shadow or text out of range\n");
        return 2;
    }
    FILE* f = std::fopen(job.out, "wb");
    const std::string pgm = text_render::To_pgm(picture);
    const bool written = f && std::fwrite(pgm.data(), 1, pgm.size(), f) == pgm.size();
    if (f && std::fclose(f) != 0) return 1;
    return written ? 0 : 1;
}

bool Number(const char* s, long lo, long hi, long* out) {
    char* end = nullptr;
    *out = std::strtol(s, &end, 10);
    return *s && !*end && *out >= lo && *out <= hi;
}

}  // namespace

int main(int argc, char** argv) {
    long font, style, ink, shadow;
    if (argc != 8 || !Number(argv[2], 0, 1, &font) || !Number(argv[3], 0, 4, &style) ||
        !Number(argv[4], 0, 8, &ink) || !Number(argv[5], -1, 8, &shadow)) {
        std::fprintf(stderr, "usage: text_render GAME_DIR FONT(0-1) STYLE(0-4) INK(0-8) SHADOW(-1-8) TEXT OUT.pgm\n");
        return 2;
    }
    Job job{argv[1], {}, argv[7]};
    job.request.font = uint8_t(font);
    job.request.style = uint8_t(style);
    job.request.ink = uint16_t(ink);
    job.request.shadow = shadow < 0 ? uint16_t(0xFFFF) : uint16_t(shadow);
    job.request.text = argv[6];
    if (initialize_pointer_offset() != 0 || x86_init_malloc() != 0) return 1;
    GameStackThread* t = Game_StartStackThread("text_render", Run, &job, GAME_THREAD_STACK_SIZE);
    return t ? Game_JoinStackThread(t) : 1;
}
