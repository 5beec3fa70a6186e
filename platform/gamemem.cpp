// Game memory: base, region mapping, heap and sorted key lists.
//
// Heap design: regions are mappings of whole megabytes inside the game memory,
// kept in a list with the newest first. A block is an 8-byte header (word 0,
// size) and its data. Size counts the header and is a multiple of 8. An
// allocated block has word 0 = ~size; a free block has word 0 = offset of the
// next free block of its region (the region length for the last one). Free
// blocks are linked in address order. Each region remembers its first free
// block, its largest free block and the free block before that, so an
// allocation looks at one block per region. One emptied region is kept mapped
// as a spare.
#include "gamemem.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

uint8_t* pointer_offset = nullptr;
uint64_t pointer_reserved_length = 0;
void (*ptr_initialize_pointers)(uint8_t* base) = nullptr;

namespace {

constexpr uint64_t MB = 1u << 20;

uint64_t page_size() {
    long ps = sysconf(_SC_PAGESIZE);
    return ps < 1 ? 4096 : static_cast<uint64_t>(ps);
}

// One mapping of the host's address space.
struct HostRegion {
    uint64_t start;
    uint64_t end;
};

// Walks the host's memory regions in ascending order. This stands in for the
// region query of other hosts: Linux reports them in /proc/self/maps.
bool walk_host_regions(std::vector<HostRegion>& out) {
    out.clear();
    FILE* f = std::fopen("/proc/self/maps", "r");
    if (!f) return false;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        unsigned long long s = 0, e = 0;
        if (std::sscanf(line, "%llx-%llx", &s, &e) == 2 && e > s) {
            if (!out.empty() && s < out.back().end) {
                // Defensive: keep the list sorted and disjoint.
                if (e > out.back().end) out.back().end = e;
                continue;
            }
            out.push_back({s, e});
        }
    }
    std::fclose(f);
    return true;
}

#ifndef MAP_FIXED_NOREPLACE
#define MAP_FIXED_NOREPLACE 0x100000
#endif

// Maps at exactly addr without replacing anything already there. The result is
// addr, another address (an old kernel that took the request as a hint) or
// MAP_FAILED.
void* map_fixed_noreplace(uint64_t addr, uint64_t length, int prot, int extra) {
    return mmap(reinterpret_cast<void*>(addr), length, prot,
                MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE | extra, -1, 0);
}

}  // namespace

// ---- Choosing the base ---------------------------------------------------

int initialize_pointer_offset() {
    pointer_offset = nullptr;
    Dl_info info{};
    if (!dladdr(reinterpret_cast<const void*>(&ptr_initialize_pointers), &info)) return 1;
    uint64_t image = reinterpret_cast<uint64_t>(info.dli_fbase);
    if (image == 0) return 2;

    uint64_t ps = page_size();
    uint64_t length = (GAME_RESERVED_LOW + ps - 1) / ps * ps;

    if (image > 2 * length) {
        std::vector<HostRegion> regions;
        if (!walk_host_regions(regions)) return 4;
        uint64_t prev_end = 0;
        uint64_t base = 0;
        bool found = false;
        for (const HostRegion& r : regions) {
            if (prev_end > image) break;
            if (r.start > prev_end && r.start - prev_end >= length && r.start <= image) {
                base = r.start - length;
                found = true;
            }
            prev_end = r.end;
        }
        if (!found || base == 0) return 4;
        pointer_offset = reinterpret_cast<uint8_t*>(base);
        // The reserved block: game addresses below 0x110000 never reach usable
        // memory. MAP_FIXED_NOREPLACE: never clobber a mapping made meanwhile.
        void* m = map_fixed_noreplace(base, length, PROT_NONE, MAP_NORESERVE);
        if (m == reinterpret_cast<void*>(base)) {
            pointer_reserved_length = length;
        } else {
            if (m != MAP_FAILED) munmap(m, length);
            pointer_reserved_length = 0;
        }
    } else {
        pointer_reserved_length = 0;
    }
    if (ptr_initialize_pointers) ptr_initialize_pointers(pointer_offset);
    return 0;
}

// ---- Mapping regions -----------------------------------------------------

void* map_memory_32bit(uint64_t length, int kind) {
    (void)kind;  // kind 0, read/write, is the only kind in use
    if (length == 0) return nullptr;
    const int prot = PROT_READ | PROT_WRITE;
    uint64_t ps = page_size();
    uint64_t base = reinterpret_cast<uint64_t>(pointer_offset);
    uint64_t limit = base + GAME_MEMORY_SIZE;

    if (base == 0) {
#ifdef MAP_32BIT
        void* m = mmap(nullptr, length, prot, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
        if (m != MAP_FAILED) {
            if (reinterpret_cast<uint64_t>(m) + length <= GAME_MEMORY_SIZE) return m;
            munmap(m, length);
        }
#endif
    }

    std::vector<HostRegion> regions;
    if (!walk_host_regions(regions)) return nullptr;

    // The first gap starts at the end of the host region at or above the base
    // (normally the reserved block). Never below it: a region at the base
    // would make game address 0 usable memory.
    size_t i = 0;
    while (i < regions.size() && regions[i].end <= base) i++;
    if (i >= regions.size()) return nullptr;
    uint64_t b = regions[i].end;
    i++;

    const bool mb_multiple = (length % MB) == 0;
    while (b < limit) {
        uint64_t d = (i < regions.size() && regions[i].start < limit) ? regions[i].start : limit;
        if (d > b && d - b >= length) {
            // Top of the gap first, 1 MB aligned when that still fits.
            uint64_t a = (d - length) / ps * ps;
            if (mb_multiple && (a / MB * MB) >= b + MB) a = a / MB * MB;
            uint64_t tries[2];
            int n = 0;
            if (a != b && a >= b) tries[n++] = a;
            uint64_t bottom = b;
            if (mb_multiple) {
                uint64_t up = (b + MB - 1) / MB * MB;
                if (up <= d && d - up >= length) bottom = up;
            }
            tries[n++] = bottom;
            for (int t = 0; t < n; t++) {
                void* m = map_fixed_noreplace(tries[t], length, prot, 0);
                if (m == MAP_FAILED) continue;
                if (m == reinterpret_cast<void*>(tries[t])) return m;
                munmap(m, length);
                std::fputs("Error: memory mapped at different address\n", stderr);
                return nullptr;
            }
        }
        if (i >= regions.size() || regions[i].start >= limit) break;
        b = regions[i].end;
        i++;
    }
    return nullptr;
}

// ---- Heap ----------------------------------------------------------------

namespace {

struct Region {
    uint8_t* address;
    int32_t length;
    int32_t first_free;
    int32_t largest_free;
    int32_t before_largest;
    Region* next;
};

struct BlockHeader {
    int32_t word0;
    int32_t size;
};
static_assert(sizeof(BlockHeader) == 8);

pthread_mutex_t heap_lock;
bool heap_lock_made = false;
Region* regions = nullptr;
Region* spare = nullptr;

struct HeapLock {
    HeapLock() { if (heap_lock_made) pthread_mutex_lock(&heap_lock); }
    ~HeapLock() { if (heap_lock_made) pthread_mutex_unlock(&heap_lock); }
};

[[noreturn]] void corrupted_header() {
    std::fputs("Corrupted memory header\n", stderr);
    std::exit(1);
}

[[noreturn]] void corrupted_heap() {
    std::fputs("Corrupted heap\n", stderr);
    std::exit(1);
}

inline BlockHeader* header_at(Region* r, int32_t off) {
    return reinterpret_cast<BlockHeader*>(r->address + off);
}

// A free header at off: link non-negative, a multiple of 8, inside the region
// and not before the block's end; size valid and the block inside the region.
BlockHeader* free_header(Region* r, int32_t off) {
    if (off < 0 || off > r->length - 8 || (off & 7)) corrupted_heap();
    BlockHeader* h = header_at(r, off);
    int64_t end = static_cast<int64_t>(off) + h->size;
    if (h->size < 8 || (h->size & 7) || end > r->length) corrupted_header();
    if (h->word0 < 0 || (h->word0 & 7) || h->word0 > r->length || h->word0 < end) corrupted_header();
    return h;
}

// Walks the free list for the first block of the greatest size and its predecessor.
void scan_largest(Region* r) {
    int32_t best = -1, best_prev = -1, best_size = -1, prev = -1;
    int32_t cur = r->first_free;
    while (cur >= 0 && cur != r->length) {
        BlockHeader* h = free_header(r, cur);
        if (h->size > best_size) {
            best = cur;
            best_prev = prev;
            best_size = h->size;
        }
        prev = cur;
        cur = h->word0;
    }
    r->largest_free = best;
    r->before_largest = best_prev;
}

// Points the link that leads to block `from` (the first-free field when prev is
// -1) at `to`; to == region length means "no more free blocks".
void relink(Region* r, int32_t prev, int32_t to) {
    if (prev < 0)
        r->first_free = (to == r->length) ? -1 : to;
    else
        header_at(r, prev)->word0 = to;
}

// The region that holds the allocated block whose data starts at p, with its
// header validated.
Region* find_block(void* p, int32_t* off_out) {
    uint8_t* h = static_cast<uint8_t*>(p) - 8;
    for (Region* r = regions; r; r = r->next) {
        if (h >= r->address && h < r->address + r->length) {
            int64_t off = h - r->address;
            BlockHeader* bh = header_at(r, static_cast<int32_t>(off));
            if ((off & 7) || bh->size < 8 || (bh->size & 7) || bh->word0 != ~bh->size ||
                off + bh->size > r->length)
                corrupted_header();
            *off_out = static_cast<int32_t>(off);
            return r;
        }
    }
    corrupted_heap();
}

void release_region_memory(Region* r) {
    munmap(r->address, static_cast<size_t>(r->length));
    delete r;
}

bool region_wholly_free(Region* r) {
    return r->largest_free == 0 && header_at(r, 0)->size == r->length;
}

void* malloc_locked(size_t n) {
    if (n > GAME_MAX_ALLOC) {
        errno = ENOMEM;
        return nullptr;
    }
    int32_t size = static_cast<int32_t>((n + 15) & ~static_cast<size_t>(7));
    for (Region* r = regions; r; r = r->next) {
        if (r->largest_free < 0) continue;
        int32_t off = r->largest_free;
        BlockHeader* h = free_header(r, off);
        if (h->size < size) continue;
        if (h->size > size) {
            int32_t rest = off + size;
            BlockHeader* rh = header_at(r, rest);
            rh->word0 = h->word0;
            rh->size = h->size - size;
            relink(r, r->before_largest, rest);
            h->word0 = ~size;
            h->size = size;
            if (rh->size >= r->length / 2)
                r->largest_free = rest;
            else
                scan_largest(r);
        } else {
            relink(r, r->before_largest, h->word0);
            h->word0 = ~size;
            scan_largest(r);
        }
        errno = 0;
        return reinterpret_cast<uint8_t*>(h) + 8;
    }

    // No region fits: a new one of whole megabytes, the spare when it is large enough.
    uint64_t len = (static_cast<uint64_t>(size) + MB - 1) / MB * MB;
    if (len > 0x7FF00000ull) {
        errno = ENOMEM;
        return nullptr;
    }
    // The spare is reused as it is when large enough; else its record gets a
    // new mapping (or a new record is made).
    Region* r = spare;
    spare = nullptr;
    if (r && static_cast<uint64_t>(r->length) < len) {
        munmap(r->address, static_cast<size_t>(r->length));
        r->address = nullptr;
    } else if (!r) {
        r = new (std::nothrow) Region{};
        if (!r) {
            errno = ENOMEM;
            return nullptr;
        }
    }
    if (!r->address) {
        void* m = map_memory_32bit(len, 0);
        if (!m) {
            delete r;
            errno = ENOMEM;
            return nullptr;
        }
        r->address = static_cast<uint8_t*>(m);
        r->length = static_cast<int32_t>(len);
    }
    r->next = regions;
    regions = r;
    BlockHeader* h = header_at(r, 0);
    h->word0 = ~size;
    h->size = size;
    if (r->length > size) {
        BlockHeader* fh = header_at(r, size);
        fh->word0 = r->length;
        fh->size = r->length - size;
        r->first_free = r->largest_free = size;
    } else {
        r->first_free = r->largest_free = -1;
    }
    r->before_largest = -1;
    errno = 0;
    return reinterpret_cast<uint8_t*>(h) + 8;
}

void free_locked(void* p) {
    int32_t off;
    Region* r = find_block(p, &off);
    BlockHeader* bh = header_at(r, off);
    int32_t size = bh->size;

    // Find the free neighbours in the address-ordered list.
    int32_t prevprev = -1, prev = -1, cur = r->first_free < 0 ? r->length : r->first_free;
    while (cur != r->length && cur < off) {
        BlockHeader* ch = free_header(r, cur);
        prevprev = prev;
        prev = cur;
        cur = ch->word0;
    }
    if (cur != r->length && cur < off + size) corrupted_heap();  // overlaps a free block

    const int32_t old_largest = r->largest_free;
    const int32_t old_before = r->before_largest;

    int32_t m_start = off, m_pred = prev;
    bh->size = size;
    bh->word0 = cur;
    bool swallowed_next = false;
    if (cur != r->length && off + size == cur) {
        BlockHeader* nh = free_header(r, cur);
        bh->size += nh->size;
        bh->word0 = nh->word0;
        swallowed_next = true;
    }
    bool merged_prev = false;
    if (prev >= 0) {
        BlockHeader* ph = free_header(r, prev);
        if (prev + ph->size == off) {
            ph->size += bh->size;
            ph->word0 = bh->word0;
            m_start = prev;
            m_pred = prevprev;
            merged_prev = true;
        } else {
            ph->word0 = off;
        }
    } else {
        r->first_free = off;
    }
    BlockHeader* mh = header_at(r, m_start);

    // Hints: the merged block takes over when it swallowed the largest block
    // or is at least as large as it; else the largest block's predecessor is
    // kept right (it may have been swallowed, or the freed block now lies
    // directly before the largest one).
    bool take_over = old_largest < 0 || (swallowed_next && old_largest == cur) ||
                     (merged_prev && old_largest == prev) ||
                     mh->size >= header_at(r, old_largest)->size;
    if (take_over) {
        r->largest_free = m_start;
        r->before_largest = m_pred;
    } else if ((swallowed_next && old_before == cur) || old_largest == cur) {
        r->before_largest = m_start;
    }

    // Release the first region once it is wholly free.
    while (regions == r && region_wholly_free(r)) {
        if (spare) {
            release_region_memory(spare);
            spare = nullptr;
        }
        if (r->next) {
            spare = r;
            regions = r->next;
            spare->next = nullptr;
            r = regions;
        } else {
            regions = nullptr;
            release_region_memory(r);
            break;
        }
    }
}

}  // namespace

int x86_init_malloc() {
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0) return 1;
    if (pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) != 0) {
        pthread_mutexattr_destroy(&attr);
        return 2;
    }
    if (pthread_mutex_init(&heap_lock, &attr) != 0) {
        pthread_mutexattr_destroy(&attr);
        return 3;
    }
    pthread_mutexattr_destroy(&attr);
    heap_lock_made = true;
    return 0;
}

void x86_deinit_malloc() {
    if (heap_lock_made) {
        heap_lock_made = false;
        pthread_mutex_destroy(&heap_lock);
    }
}

void* x86_malloc(size_t n) {
    if (n > GAME_MAX_ALLOC) {
        errno = ENOMEM;
        return nullptr;
    }
    HeapLock lock;
    return malloc_locked(n);
}

void x86_free(void* p) {
    if (!p) {
        errno = 0;
        return;
    }
    HeapLock lock;
    free_locked(p);
    errno = 0;
}

void* x86_calloc(size_t count, size_t size) {
    if (size > 1 && count > GAME_MAX_ALLOC / size) {
        errno = ENOMEM;
        return nullptr;
    }
    size_t total = count * size;
    void* p = x86_malloc(total);
    if (p) std::memset(p, 0, total);
    return p;
}

void* x86_realloc(void* p, size_t n) {
    if (!p) return x86_malloc(n);
    if (n == 0) {
        x86_free(p);
        return nullptr;
    }
    if (n > GAME_MAX_ALLOC) {
        errno = ENOMEM;
        return nullptr;
    }
    HeapLock lock;
    int32_t off;
    Region* r = find_block(p, &off);
    BlockHeader* bh = header_at(r, off);
    int32_t old_size = bh->size;
    int32_t new_size = static_cast<int32_t>((n + 15) & ~static_cast<size_t>(7));
    if (new_size == old_size) {
        errno = 0;
        return p;
    }
    if (new_size < old_size) {
        // The tail becomes a block of its own and is freed, merging onwards.
        BlockHeader* th = header_at(r, off + new_size);
        th->size = old_size - new_size;
        th->word0 = ~th->size;
        bh->size = new_size;
        bh->word0 = ~new_size;
        free_locked(reinterpret_cast<uint8_t*>(th) + 8);
        errno = 0;
        return p;
    }
    int32_t next = off + old_size;
    int32_t growth = new_size - old_size;
    BlockHeader* nh = next < r->length ? header_at(r, next) : nullptr;
    if (!nh || nh->word0 < 0 || nh->size < growth) {
        void* q = malloc_locked(n);
        if (!q) {
            errno = ENOMEM;
            return nullptr;
        }
        std::memcpy(q, p, static_cast<size_t>(old_size - 8));
        // The copy may have added a region in front; the old block is still valid.
        free_locked(p);
        errno = 0;
        return q;
    }
    // Grow in place into the following free block: find its predecessor.
    int32_t pred = -1, cur = r->first_free < 0 ? r->length : r->first_free;
    while (cur != r->length && cur != next) {
        BlockHeader* ch = free_header(r, cur);
        pred = cur;
        cur = ch->word0;
    }
    if (cur != next) corrupted_heap();
    free_header(r, next);
    bool was_largest = r->largest_free == next;
    bool was_before = r->before_largest == next;
    if (nh->size > growth) {
        int32_t rest = next + growth;
        int32_t link = nh->word0, rsize = nh->size - growth;
        BlockHeader* rh = header_at(r, rest);
        rh->word0 = link;
        rh->size = rsize;
        relink(r, pred, rest);
        if (was_largest) {
            if (rsize >= r->length / 2)
                r->largest_free = rest;
            else
                scan_largest(r);
        } else if (was_before) {
            r->before_largest = rest;
        }
    } else {
        relink(r, pred, nh->word0);
        if (was_largest || was_before) scan_largest(r);
    }
    bh->size = new_size;
    bh->word0 = ~new_size;
    errno = 0;
    return p;
}

int x86_heap_region_count() {
    HeapLock lock;
    int n = 0;
    for (Region* r = regions; r; r = r->next) n++;
    return n;
}

bool x86_heap_has_spare() {
    HeapLock lock;
    return spare != nullptr;
}

int x86_heap_check() {
    HeapLock lock;
    for (Region* r = regions; r; r = r->next) {
        // Walk all blocks; collect the free ones in address order.
        std::vector<int32_t> frees;
        int32_t off = 0;
        while (off < r->length) {
            BlockHeader* h = header_at(r, off);
            if (h->size < 8 || (h->size & 7) || off + static_cast<int64_t>(h->size) > r->length) return 1;
            if (h->word0 < 0) {
                if (h->word0 != ~h->size) return 2;
            } else {
                if (!frees.empty() && frees.back() + header_at(r, frees.back())->size == off)
                    return 3;  // two adjacent free blocks were not merged
                frees.push_back(off);
            }
            off += h->size;
        }
        if (off != r->length) return 4;
        // The free list links exactly these blocks in order.
        int32_t expect_first = frees.empty() ? -1 : frees[0];
        if (r->first_free != expect_first) return 5;
        int32_t best = -1, best_prev = -1, best_size = -1;
        for (size_t i = 0; i < frees.size(); i++) {
            BlockHeader* h = header_at(r, frees[i]);
            int32_t next = i + 1 < frees.size() ? frees[i + 1] : r->length;
            if (h->word0 != next) return 6;
            if (h->size > best_size) {
                best = frees[i];
                best_prev = i ? frees[i - 1] : -1;
                best_size = h->size;
            }
        }
        // The largest hint names a free block of the greatest size and its predecessor.
        if (best < 0) {
            if (r->largest_free != -1) return 7;
        } else {
            if (r->largest_free < 0 || header_at(r, r->largest_free)->size != best_size) return 8;
            auto it = std::find(frees.begin(), frees.end(), r->largest_free);
            if (it == frees.end()) return 9;
            int32_t pred = it == frees.begin() ? -1 : *(it - 1);
            if (r->before_largest != pred) return 10;
        }
        (void)best_prev;
    }
    return 0;
}

uint64_t x86_block_extent(const void* p) {
    HeapLock lock;
    const uint8_t* q = static_cast<const uint8_t*>(p);
    for (Region* r = regions; r; r = r->next) {
        if (q < r->address || q >= r->address + r->length) continue;
        int64_t off = 0;
        while (off < r->length) {
            const BlockHeader* h = header_at(r, static_cast<int32_t>(off));
            if (h->size < 8 || (h->size & 7) || off + h->size > r->length) return 0;
            const uint8_t* end = r->address + off + h->size;
            if (q < end) return (q >= r->address + off + 8 && h->word0 == ~h->size) ? uint64_t(end - q) : 0;
            off += h->size;
        }
        return 0;
    }
    return 0;
}

// ---- Sorted key lists ----------------------------------------------------

int Game_list_insert(Game_list_node** list, uint64_t key) {
    if (!list) return 0;
    Game_list_node** link = list;
    while (*link && (*link)->key < key) link = &(*link)->next;
    if (*link && (*link)->key == key) return 1;
    auto* node = static_cast<Game_list_node*>(std::malloc(sizeof(Game_list_node)));
    if (!node) return 0;
    node->key = key;
    node->next = *link;
    *link = node;
    return 1;
}

int Game_list_remove(Game_list_node** list, uint64_t key) {
    if (!list) return 0;
    Game_list_node** link = list;
    while (*link && (*link)->key < key) link = &(*link)->next;
    if (!*link || (*link)->key != key) return 0;
    Game_list_node* node = *link;
    *link = node->next;
    std::free(node);
    return 1;
}

void Game_list_clear(Game_list_node** list, void (*callback)(uint64_t key)) {
    if (!list) return;
    Game_list_node* node = *list;
    *list = nullptr;
    while (node) {
        Game_list_node* next = node->next;
        if (callback) callback(node->key);
        std::free(node);
        node = next;
    }
}

// ---- Conversions ---------------------------------------------------------

void* Game_ToHostChecked(uint32_t a, uint64_t len) {
    if (a == 0) return nullptr;
    if (pointer_offset != nullptr && a < pointer_reserved_length) return nullptr;
    if (static_cast<uint64_t>(a) + len > GAME_MEMORY_SIZE) return nullptr;
    return pointer_offset + a;
}

bool Game_TryToGame(const void* p, uint32_t* out) {
    if (!p) {
        *out = 0;
        return true;
    }
    uint64_t h = reinterpret_cast<uint64_t>(p);
    uint64_t base = reinterpret_cast<uint64_t>(pointer_offset);
    if (h <= base || h - base >= GAME_MEMORY_SIZE) return false;
    *out = static_cast<uint32_t>(h - base);
    return true;
}

uint32_t Game_ToGame(const void* p) {
    uint32_t a;
    if (!Game_TryToGame(p, &a)) {
        std::fprintf(stderr, "Error: host address %p lies outside the game memory\n", p);
        std::abort();
    }
    return a;
}

// ---- Threads on game-memory stacks ---------------------------------------

struct GameStackThread {
    pthread_t thread;
    uint8_t* mapping;    // guard page, then the stack
    size_t length;
    int (*fn)(void*);
    void* arg;
    int result;
};

namespace {
void* stack_thread_body(void* p) {
    auto* t = static_cast<GameStackThread*>(p);
    t->result = t->fn(t->arg);
    return nullptr;
}
}  // namespace

// The stack is a mapping of its own inside the game memory rather than a heap
// block, so that it neither shows in the heap's regions nor shares a region
// with game blocks.
GameStackThread* Game_StartStackThread(const char* name, int (*fn)(void*), void* arg,
                                       size_t stack_size) {
    uint64_t ps = page_size();
    stack_size = (stack_size + ps - 1) / ps * ps;
    auto* t = new (std::nothrow) GameStackThread{};
    if (!t) return nullptr;
    t->length = stack_size + ps;
    t->mapping = static_cast<uint8_t*>(map_memory_32bit(t->length, 0));
    if (!t->mapping) {
        delete t;
        return nullptr;
    }
    mprotect(t->mapping, ps, PROT_NONE);
    t->fn = fn;
    t->arg = arg;

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, t->mapping + ps, stack_size);
    int rc = pthread_create(&t->thread, &attr, stack_thread_body, t);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        munmap(t->mapping, t->length);
        delete t;
        return nullptr;
    }
    if (name) pthread_setname_np(t->thread, name);
    return t;
}

int Game_JoinStackThread(GameStackThread* t) {
    if (!t) return -1;
    pthread_join(t->thread, nullptr);
    munmap(t->mapping, t->length);
    int result = t->result;
    delete t;
    return result;
}
