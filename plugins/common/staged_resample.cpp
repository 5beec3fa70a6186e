#include "staged_resample.h"

#include <speex/speex_resampler.h>

#include <cstring>

bool Staged_Init(StagedResampler* s, int library_rate, int output_rate, int16_t* staging,
                 int32_t capacity) {
    std::memset(s, 0, sizeof(*s));
    if (library_rate <= 0 || output_rate <= 0 || capacity <= 0 || staging == nullptr) return false;
    int err = 0;
    SpeexResamplerState* st = speex_resampler_init(2, (spx_uint32_t)library_rate,
                                                   (spx_uint32_t)output_rate, 5, &err);
    if (st == nullptr || err != RESAMPLER_ERR_SUCCESS) {
        if (st != nullptr) speex_resampler_destroy(st);
        return false;
    }
    s->resampler = reinterpret_cast<SpeexResamplerState_*>(st);
    s->step = ((uint64_t)library_rate << 32) / (uint64_t)output_rate;
    s->staging = staging;
    s->capacity = capacity;
    return true;
}

void Staged_Destroy(StagedResampler* s) {
    if (s->resampler != nullptr)
        speex_resampler_destroy(reinterpret_cast<SpeexResamplerState*>(s->resampler));
    s->resampler = nullptr;
}

void Staged_Reset(StagedResampler* s) {
    s->buffered = 0;
    s->error = 0;
    if (s->resampler == nullptr) return;
    // A fresh resampler rather than speex_resampler_reset_mem: after a reset of
    // its memory the interleaved path does not render the same frames again.
    spx_uint32_t in_rate = 0, out_rate = 0;
    auto* old = reinterpret_cast<SpeexResamplerState*>(s->resampler);
    speex_resampler_get_rate(old, &in_rate, &out_rate);
    speex_resampler_destroy(old);
    s->resampler = nullptr;
    int err = 0;
    SpeexResamplerState* st = speex_resampler_init(2, in_rate, out_rate, 5, &err);
    if (st != nullptr && err != RESAMPLER_ERR_SUCCESS) {
        speex_resampler_destroy(st);
        st = nullptr;
    }
    s->resampler = reinterpret_cast<SpeexResamplerState_*>(st);
}

int64_t Staged_Render(StagedResampler* s, StagedRenderFn render, void* context, int16_t* out,
                      int64_t bytes) {
    if (s->resampler == nullptr || s->error || bytes < 4) return 0;
    auto* st = reinterpret_cast<SpeexResamplerState*>(s->resampler);
    int64_t n = bytes / 4;
    const int64_t wanted = n;
    while (n > 0) {
        // Input frames to have ready for n output frames, with a margin the
        // filter needs; (n + 1) * step cannot overflow for any buffer a host
        // can hold, but the product is kept in 128 bits to be sure.
        unsigned __int128 need128 = ((unsigned __int128)(n + 1) * s->step) >> 32;
        int64_t need = need128 > (unsigned __int128)s->capacity ? s->capacity : (int64_t)need128;
        need = ((need + 7) / 8) * 8 + 8;
        if (need > s->capacity) need = s->capacity;
        if (need > s->buffered) {
            int64_t got = render(context, s->staging + 2 * s->buffered, need - s->buffered);
            if (got < 0) {
                // The library failed mid-song: end the song here.
                s->error = 1;
                break;
            }
            if (got > need - s->buffered) got = need - s->buffered;
            s->buffered += (int32_t)got;
        }
        if (s->buffered == 0) break;
        spx_uint32_t in_len = (spx_uint32_t)s->buffered;
        spx_uint32_t out_len = n > 0x7FFFFFFF ? 0x7FFFFFFFu : (spx_uint32_t)n;
        int r = speex_resampler_process_interleaved_int(st, s->staging, &in_len, out, &out_len);
        if (r != RESAMPLER_ERR_SUCCESS || out_len == 0) break;
        n -= out_len;
        out += 2 * (int64_t)out_len;
        int32_t left = s->buffered - (int32_t)in_len;
        if (left > 0) std::memmove(s->staging, s->staging + 2 * in_len, (size_t)left * 4);
        s->buffered = left;
    }
    return (wanted - n) * 4;
}
