// The hit sound of Damage_participant on the recording sound library: sample
// 268 at priority 100, a member's at volume 100 and the default rate, a
// monster's at volume 60 and rate 15000, each varied by 50 (a quarter up or
// down).
#include <gtest/gtest.h>

#include <cstring>

#include "src/combat/combat.h"
#include "src/party.h"
#include "tests/src/party_fixture.h"
#include "tests/src/sound_fixture.h"

namespace {

class CombatSound : public sound_test::SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        // Sample 268 in its library of SAMPLES0-9.
        const std::string library = "XLDLIBS/SAMPLES" + std::to_string(xld_writer::SubfileLibrary(268)) + ".XLD";
        // The sample's index in its library counts from 0, so index + 1 entries make it the last
        // one. The entries before it are only filler.
        put_library(library, std::vector<data_test::Bytes>(size_t(xld_writer::SubfileIndex(268)) + 1,
                                                           data_test::Bytes(8, 1)));
        mount();
        start_all(false);
        std::memset(Party_participants, 0, sizeof Party_participants);
        std::memset(Monster_participants, 0, sizeof Monster_participants);
        std::memset(PartyMemberHandles, 0, sizeof PartyMemberHandles);
    }
    void TearDown() override {
        // The sound system is shut down while the base fixture still stands. The member handles
        // are globals, so they are cleared again for later tests.
        Exit_sound();
        std::memset(PartyMemberHandles, 0, sizeof PartyMemberHandles);
        SoundTest::TearDown();
    }

    // The channel playing sample 268 (null when none).
    static const SoundRecordHead* hit_channel() {
        // The loop variable must be a reference, since the address returned points into
        // SoundState. The state has to be checked as well as the number: the test frees channels
        // by state alone, so an old 268 can remain in a free one.
        for (const EffectChannel& c : SoundState.channels)
            if (c.head.state != SOUND_FREE && c.head.sample_number == 268) return &c.head;
        return nullptr;
    }

    uint32_t record(uint16_t life) {
        party_test::Record r = party_test::character_record();
        r.u16(202, life).u16(204, life).u16(28, 0xFFFF);
        // Padding to the monster size lets one record serve both sides.
        r.bytes.resize(MONSTER_DATA_SIZE, 0);
        return handle_with(std::string(r.bytes.begin(), r.bytes.end()));
    }
};

TEST_F(CombatSound, HitSoundsOfMembersAndMonsters) {
    struct Case {
        const char* name;
        uint16_t side;
        int volume, rate;
    };
    // The volume ranges, 75 to 125 and 35 to 85, overlap; the rates, 10975 to 11025 and 14975 to
    // 15025, do not, so it is the rate that surely tells the two sides apart.
    const Case cases[] = {{"member", SIDE_PARTY, 100, 11000}, {"monster", SIDE_MONSTER, 60, 15000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (EffectChannel& ch : SoundState.channels) ch.head.state = SOUND_FREE;
        CombatParticipant& p = c.side == SIDE_PARTY ? Party_participants[0] : Monster_participants[0];
        p.side = c.side;
        p.member = 1;
        p.character_data = record(30);
        p.column = p.row = OFF_FIELD;
        // A member's record is also reached through the party's handles, so both places must name
        // the same block.
        if (c.side == SIDE_PARTY) PartyMemberHandles[0].character_data = p.character_data;
        Damage_participant(Participant_address(p), 4);
        const SoundRecordHead* h = hit_channel();
        // This has to stop the test, as the checks below read through the pointer.
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(+h->priority, 100);
        EXPECT_GE(+h->volume, c.volume - 25);
        EXPECT_LE(+h->volume, c.volume + 25);
        EXPECT_GE(+h->rate, c.rate - 25);
        EXPECT_LE(+h->rate, c.rate + 25);
    }
}

}  // namespace
