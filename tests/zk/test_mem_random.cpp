// Memory manager under a seeded random load: allocate, claim, release, free,
// kill, resize, find and copy loaded data, discard. After every step the
// consistency check passes, claimed blocks have not moved, and the bytes of
// every block are the ones last written (checked for the touched handle at
// every step, for a block before it is freed, killed or cleared, and for all
// of them every few hundred steps).
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>

#include "mem_fixture.h"

using namespace memtest;

namespace {

// What the test knows of one handle it holds (allocated or persistent).
struct Model {
    uint32_t user;
    uint32_t type;
    uint32_t size;        // bytes written
    uint32_t reported;    // what MEM_GetBlockSize should say
    uint8_t seed;         // byte i holds seed + 7 i
    int loads;
    int claims;
    uint32_t claimed_at;  // address at the first claim
    bool persistent;
    bool invalid;
};

class MemRandom : public MemFixture {
protected:
    std::map<uint32_t, Model> live;  // by handle
    std::mt19937 rng{12345};
    uint32_t next_user = 1;
    uint32_t types[3] = {};
    int allocs_failed = 0;
    int revived = 0;
    int copied = 0;
    int discarded = 0;

    uint32_t pick(uint32_t n) { return static_cast<uint32_t>(rng() % n); }

    void write(uint32_t h, Model& m, uint8_t seed) {
        const uint32_t a = MEM_ClaimPointer(h);
        ASSERT_NE(a, 0u);
        uint8_t* p = Game_ToHostAs<uint8_t>(a);
        for (uint32_t i = 0; i < m.size; i++) p[i] = static_cast<uint8_t>(seed + i * 7);
        MEM_ReleasePointer(h);
        m.seed = seed;
    }

    void verify(uint32_t h, const Model& m) {
        const uint8_t* p = Game_ToHostAs<uint8_t>(MEM_Handle(h)->block ? address_of(h) : 0);
        ASSERT_NE(p, nullptr);
        for (uint32_t i = 0; i < m.size; i++) {
            if (p[i] != static_cast<uint8_t>(m.seed + i * 7)) {
                FAIL() << "handle " << h << " byte " << i << " of " << m.size;
            }
        }
    }

    // Drops persistent handles the manager discarded (their entry is free or
    // holds other data now).
    void forget_discarded() {
        for (auto it = live.begin(); it != live.end();) {
            const MemoryHandle* r = rec(it->first);
            const Model& m = it->second;
            if (m.persistent && (!r->block || r->user_value != m.user || r->file_type != m.type ||
                                 (r->flags & MEM_HANDLE_ALLOCATED))) {
                it = live.erase(it);
                discarded++;
            } else {
                ++it;
            }
        }
    }

    uint32_t random_handle(bool persistent_wanted) {
        std::vector<uint32_t> v;
        for (const auto& [h, m] : live)
            if (m.persistent == persistent_wanted) v.push_back(h);
        return v.empty() ? 0 : v[pick(static_cast<uint32_t>(v.size()))];
    }

    uint32_t random_size() {
        const uint32_t r = pick(100);
        if (r < 5) return 0;
        if (r < 75) return 1 + pick(600);
        if (r < 95) return 600 + pick(3000);
        return 4000 + pick(12000);
    }

    void step() {
        uint32_t op = pick(100);
        // Keep the population below the handle table's size most of the time,
        // so that the run spends its steps on more than refused requests.
        if (op < 30 && live.size() >= 300) op = 60;
        uint32_t touched = 0;
        if (op < 30) {  // allocate
            const uint32_t type = types[pick(3)];
            const uint32_t size = random_size();
            const uint32_t user = next_user++;
            const uint32_t h = MEM_Allocate(size, user, type);
            if (!h) {
                allocs_failed++;
            } else {
                forget_discarded();  // the allocation may have reused a discarded entry
                ASSERT_EQ(live.count(h), 0u);
                Model m{user, type, size, size, 0, 1, 0, 0, false, false};
                write(h, m, static_cast<uint8_t>(pick(256)));
                live[h] = m;
                touched = h;
            }
        } else if (op < 42) {  // claim
            const uint32_t h = random_handle(false);
            if (h && live[h].claims < 3) {
                Model& m = live[h];
                const uint32_t a = MEM_ClaimPointer(h);
                if (m.claims == 0) m.claimed_at = a;
                EXPECT_EQ(a, m.claimed_at);
                m.claims++;
                touched = h;
            }
        } else if (op < 54) {  // release
            for (auto& [h, m] : live) {
                if (m.claims > 0) {
                    MEM_ReleasePointer(h);
                    m.claims--;
                    touched = h;
                    break;
                }
            }
        } else if (op < 70) {  // free
            const uint32_t h = random_handle(false);
            if (h) {
                Model& m = live[h];
                verify(h, m);  // a block about to go was intact to the end
                MEM_FreeMemory(h);
                if (m.claims == 0) {
                    m.loads--;
                    if (m.loads == 0) {
                        const FileType* t = MEM_FileTypeRecord(m.type);
                        if (m.invalid || (t->flags & MEM_FILETYPE_KILL_AT_FREE)) {
                            EXPECT_EQ(v(rec(h)->block), 0u);
                            live.erase(h);
                        } else {
                            EXPECT_EQ(v(rec(h)->flags & MEM_HANDLE_ALLOCATED), 0);
                            m.persistent = true;
                            touched = h;
                        }
                    } else {
                        touched = h;
                    }
                }
            }
        } else if (op < 74) {  // kill
            const uint32_t h = random_handle(false);
            if (h && live[h].claims == 0) {
                Model& m = live[h];
                verify(h, m);
                MEM_KillMemory(h);
                if (m.loads < 2) {
                    EXPECT_EQ(v(rec(h)->block), 0u);
                    live.erase(h);
                } else {
                    m.invalid = true;
                    touched = h;
                }
            }
        } else if (op < 84) {  // resize (not while claimed: growing moves the block)
            const uint32_t h = random_handle(false);
            if (h && live[h].claims == 0) {
                Model& m = live[h];
                const uint32_t size = random_size();
                MEM_ReallocMemory(h, size);
                const uint32_t now = MEM_GetBlockSize(h);
                ASSERT_TRUE(now == size || now == m.reported) << "size " << now;
                if (now == size) {
                    // The kept part is intact; then the whole block gets new bytes.
                    Model kept = m;
                    kept.size = std::min(m.size, size);
                    verify(h, kept);
                    m.size = size;
                    m.reported = size;
                    write(h, m, static_cast<uint8_t>(pick(256)));
                }
                touched = h;
            }
        } else if (op < 94) {  // find or copy loaded data
            forget_discarded();
            const uint32_t h = random_handle(pick(2) == 0);
            if (h) {
                const Model m = live[h];
                // The holder the search will find: the first in table order.
                const uint32_t src = MEM_SearchLoadedHandle(m.user, m.type);
                if (src) {
                    ASSERT_EQ(live.count(src), 1u);
                }
                const bool src_persistent = src && live[src].persistent;
                const bool copy = pick(2) == 0;
                const uint32_t r =
                    copy ? MEM_CopyLoadedHandle(m.user, m.type) : MEM_FindLoadedHandle(m.user, m.type);
                if (!src) {
                    EXPECT_EQ(r, 0u);
                } else if (src_persistent) {
                    // Revived in place of a copy; 0 when there was no room (then killed).
                    if (r) {
                        EXPECT_EQ(r, src);
                        Model& sm = live[src];
                        sm.persistent = false;
                        sm.loads = 1;
                        revived++;
                        touched = src;
                    }
                } else if (!copy) {
                    EXPECT_EQ(r, src);
                    Model& sm = live[src];
                    if (sm.loads < 255) sm.loads++;
                    touched = src;
                } else if (r) {
                    forget_discarded();
                    ASSERT_EQ(live.count(r), 0u);
                    const Model& sm = live[src];
                    EXPECT_EQ(v(rec(src)->loads), v(sm.loads));  // the original keeps its loads
                    Model c{sm.user, sm.type, sm.size, MEM_GetBlockSize(r), sm.seed, 1, 0, 0, false, false};
                    live[r] = c;
                    copied++;
                    touched = r;
                }
            }
        } else if (op < 95) {  // discard everything persistent
            MEM_ClearPersistentMemory();
            forget_discarded();
        } else {  // clear a block
            const uint32_t h = random_handle(false);
            if (h && live[h].claims == 0) {
                Model& m = live[h];
                verify(h, m);  // the bytes about to be cleared were intact
                MEM_ClearMemory(h);
                for (uint32_t i = 0; i < m.size; i++) ASSERT_EQ(bytes_of(h)[i], 0);
                write(h, m, static_cast<uint8_t>(pick(256)));
                touched = h;
            }
        }

        ASSERT_EQ(MEM_CheckMemory(), 1);
        for (const MemError& e : mem_errors())
            ASSERT_TRUE(e.code == MEM_ERR_OUT_OF_MEMORY || e.code == MEM_ERR_OUT_OF_ENTRIES ||
                        e.code == MEM_ERR_OUT_OF_HANDLES)
                << e;
        ERROR_ClearStack();
        for (const auto& [h, m] : live)
            if (m.claims) {
                ASSERT_EQ(MEM_GetPointer(h), m.claimed_at);
            }
        forget_discarded();
        if (touched && live.count(touched) && !live[touched].persistent) verify(touched, live[touched]);
    }

    void verify_all() {
        forget_discarded();
        for (const auto& [h, m] : live) {
            SCOPED_TRACE(h);
            verify(h, m);
            if (!m.persistent) {
                EXPECT_EQ(MEM_GetBlockSize(h), m.reported);
                EXPECT_EQ(v(rec(h)->loads), v(m.loads));
            }
        }
    }

    void run(int steps, int verify_every) {
        types[0] = persistent_type();
        types[1] = kill_type();
        types[2] = fixed_type();
        for (int i = 0; i < steps; i++) {
            step();
            if (HasFatalFailure()) {
                ADD_FAILURE() << "at step " << i;
                return;
            }
            if (i % verify_every == 0) {
                verify_all();
                if (HasFailure()) {
                    ADD_FAILURE() << "at step " << i;
                    return;
                }
            }
        }
        verify_all();
    }
};

TEST_F(MemRandom, HundredThousandOperationsKeepChainsAndContents) {
    start({196608, 65536});
    run(100000, 500);
    // The run did reach the interesting paths.
    EXPECT_GT(allocs_failed, 0);
    EXPECT_GT(revived, 100);
    EXPECT_GT(copied, 100);
    EXPECT_GT(discarded, 100);
}

TEST_F(MemRandom, StressModeRun) {
    start({196608, 65536});
    MEM_StressMode = 1;
    run(15000, 100);
    EXPECT_GT(revived, 10);
}

}  // namespace
