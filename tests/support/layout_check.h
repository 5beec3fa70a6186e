// Readers of laid-out texts for tests: walks a ProcessedText's line blocks
// checking their structure, counts the text processing blocks in use, and
// checks that the stored lines give back the text they came from.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "platform/gamemem.h"
#include "zk/mem.h"
#include "zk/text.h"

namespace layout_check {

struct Chain {
    bool valid = true;
    std::string problem;
    uint32_t blocks = 0;
    std::vector<std::vector<uint8_t>> records;  // each record's bytes, padding included

    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& r : records) out.emplace_back(reinterpret_cast<const char*>(&r[21]), r[20]);
        return out;
    }
    uint16_t width(size_t i) const {
        uint16_t w;
        std::memcpy(&w, &records[i][12], 2);
        return w;
    }
    // Line i stays inside an area W wide: narrower than W, or exactly W when
    // it breaks after a hyphen or a slash (a soft hyphen is stored as '-').
    bool fits(size_t i, uint16_t W) const {
        const uint8_t n = records[i][20];
        const char last = n ? char(records[i][20 + n]) : 0;
        return width(i) < W || (width(i) == W && (last == '-' || last == '/'));
    }
    void fail(const std::string& why) {
        if (valid) problem = why;
        valid = false;
    }
};

// Walks the descriptor's blocks: records stepped by size from byte 8, a '~'
// after the last, nothing beyond byte 1022, headers and descriptor agreeing.
inline Chain walk(uint32_t descriptor) {
    Chain c;
    const ProcessedText d = *Game_ToHostAs<const ProcessedText>(descriptor);
    uint32_t lines = 0, height = 0;
    for (uint32_t h = d.first_block; h && c.valid; c.blocks++) {
        const uint8_t* b = Game_ToHostAs<const uint8_t>(MEM_ClaimPointer(h));
        TextLineBlockHeader hd;
        std::memcpy(&hd, b, sizeof hd);
        uint32_t pos = TEXT_BLOCK_DATA, sum = 0;
        for (uint16_t k = 0; k < hd.lines && c.valid; k++) {
            const uint8_t n = b[pos + 20];
            const uint32_t size = TEXT_LineRecordSize(n);
            if (pos + size > TEXT_LINE_BLOCK_LIMIT) c.fail("record beyond byte 1022");
            else if (b[pos + 21 + n] != 0) c.fail("record without its zero");
            else {
                c.records.emplace_back(b + pos, b + pos + size);
                sum += b[pos + 17];
                pos += size;
            }
        }
        if (c.valid && b[pos] != TEXT_LINES_END) c.fail("no '~' after the last record");
        if (c.valid && sum != hd.height_sum) c.fail("block height sum");
        lines += hd.lines;
        height += sum;
        const uint32_t next = hd.next;
        MEM_ReleasePointer(h);
        h = next;
    }
    if (c.valid && lines != d.lines) c.fail("line count " + std::to_string(d.lines) + " for " + std::to_string(lines) + " records");
    if (c.valid && height != d.height) c.fail("total height");
    return c;
}

// Allocated blocks of the file type "Text processing block".
inline int blocks_in_use() {
    int n = 0;
    for (const MemoryHandle& h : MEM_Handles)
        if ((h.flags & MEM_HANDLE_ALLOCATED) && h.block != 0 && h.file_type == Game_ToGame(&Text_processing_block_type))
            n++;
    return n;
}

// The lines, with the spaces dropped around them put back, are the text; a
// '|' may end a line shown as '-'.
inline bool gives_back(const Chain& c, const std::string& text, std::string* problem) {
    size_t at = 0;
    const std::vector<std::string> lines = c.texts();
    for (size_t i = 0; i < lines.size(); i++) {
        while (at < text.size() && text[at] == ' ') at++;
        const std::string& l = lines[i];
        std::string want = text.substr(at, l.size());
        if (!l.empty() && l.back() == '-' && !want.empty() && want.back() == '|') want.back() = '-';
        if (want != l) {
            *problem = "line " + std::to_string(i) + " '" + l + "' where the text has '" + want + "'";
            return false;
        }
        at += l.size();
    }
    while (at < text.size() && text[at] == ' ') at++;
    if (at != text.size()) {
        *problem = "text left over: '" + text.substr(at) + "'";
        return false;
    }
    return true;
}

}  // namespace layout_check
