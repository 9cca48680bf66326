#include "dvdengine/remux/NavRewrite.h"

#include <dvdread/nav_read.h>
#include <gtest/gtest.h>

using namespace dvdengine;
using namespace dvdengine::remux;

namespace {

// Three VOBUs at source sectors 100, 110 and 130 that went to output sectors 50, 56 and 70, and the end
// marker after them; the middle one is rewritten.
struct Layout {
    std::array<_TAG_VOBULIST, 4> records;
    std::array<_TAG_PACKLIST, 4> packs;  // the middle VOBU: navigation pack and three video packs
    std::array<uint8_t, kPackSize> nav{};

    Layout()
    {
        const uint32_t sources[] = {100, 110, 130, 140}, outputs[] = {50, 56, 70, 75};
        for (size_t i = 0; i < records.size(); ++i) {
            records[i].sourceSector = sources[i];
            records[i].outputSector = outputs[i];
            records[i].next = i + 1 < records.size() ? &records[i + 1] : nullptr;
            records[i].previous = i ? &records[i - 1] : nullptr;
        }
        records[3].flags = kVobuEndMarker;
        const uint32_t ends[] = {0, 1, 0, 2};  // reference ends in the packs after the navigation pack
        for (size_t i = 0; i < packs.size(); ++i) {
            packs[i].streamId = i ? 0xE0 : kStreamNavigation;
            packs[i].referenceEnds = ends[i];
            packs[i].next = i + 1 < packs.size() ? &packs[i + 1] : nullptr;
        }
        records[1].packs = &packs[0];
        records[1].audioMask = 0x03;
    }
    const _TAG_VOBULIST& Middle() const { return records[1]; }
};

dsi_t ReadBack(std::array<uint8_t, kPackSize>& pack)
{
    dsi_t dsi{};
    navRead_DSI(&dsi, pack.data() + 1031);
    return dsi;
}

TEST(RemuxNavRewrite, AddressesFollowTheNewLayout)
{
    Layout layout;
    SetNavU32(layout.nav, nav::kPciUserOps, 0xFFFFFFFF);
    SetNavU32(layout.nav, nav::kForwardSearch + 4 * 20, 20);          // next VOBU: 130
    SetNavU32(layout.nav, nav::kForwardSearch + 4, 0x80000000 | 25);  // 135: no VOBU there
    SetNavU32(layout.nav, nav::kForwardSearch, 0x3FFFFFFF);           // none, and stays none
    SetNavU32(layout.nav, nav::kBackwardSearch, 10);                  // previous VOBU: 100
    SetNavU32(layout.nav, nav::kBackwardSearch + 4, 500);             // before the stream
    NavRewriteContext context;
    UpdateNAVPack(layout.nav, layout.Middle(), context);
    const dsi_t dsi = ReadBack(layout.nav);
    EXPECT_EQ(dsi.dsi_gi.nv_pck_lbn, 56u);
    EXPECT_EQ(NavU32(layout.nav, nav::kPciLbn), 56u);
    EXPECT_EQ(NavU32(layout.nav, nav::kPciUserOps), 0u);
    EXPECT_EQ(dsi.dsi_gi.vobu_ea, 3u);
    EXPECT_EQ(dsi.dsi_gi.vobu_1stref_ea, 1u);
    EXPECT_EQ(dsi.dsi_gi.vobu_2ndref_ea, 3u);
    EXPECT_EQ(dsi.dsi_gi.vobu_3rdref_ea, 3u);
    EXPECT_EQ(dsi.vobu_sri.next_vobu, 14u);
    EXPECT_EQ(dsi.vobu_sri.fwda[0], 0x80000000u | 0x3FFFFFFF);
    EXPECT_EQ(dsi.vobu_sri.next_video, 0x3FFFFFFFu);
    EXPECT_EQ(dsi.vobu_sri.prev_vobu, 6u);
    EXPECT_EQ(dsi.vobu_sri.bwda[0], 0x3FFFFFFFu);
}

TEST(RemuxNavRewrite, SyncEntriesFollowTheirTargets)
{
    Layout layout;
    SyncHistory history;
    history.Add(113);  // an audio pack of stream 0, which the numbering places at output 59
    history.Learn(113, 59);
    history.Add(105, 52);                                              // one read before, already numbered
    SetNavU16(layout.nav, nav::kAudioSync, 3);                         // stream 0: forward to 113
    SetNavU16(layout.nav, nav::kAudioSync + 2, 0x8000 | 5);            // stream 1: back to 105
    SetNavU16(layout.nav, nav::kAudioSync + 4, 7);                     // stream 2: not in the VOBU's mask
    SetNavU32(layout.nav, nav::kSubPictureSync, 20);                   // stream 0: forward to 130
    SetNavU32(layout.nav, nav::kSubPictureSync + 4, 0x80000000);       // stream 1: this VOBU
    SetNavU32(layout.nav, nav::kSubPictureSync + 8, 0x80000000 | 10);  // stream 2: back to 100
    SetNavU32(layout.nav, nav::kSubPictureSync + 12, 3);               // stream 3: no VOBU there
    SetNavU32(layout.nav, nav::kSubPictureSync + 16, 20);              // stream 4: not selected
    NavRewriteContext context;
    context.history = &history;
    context.subPictureSelected.fill(true);
    context.subPictureSelected[4] = false;
    UpdateNAVPack(layout.nav, layout.Middle(), context);
    EXPECT_EQ(NavU16(layout.nav, nav::kAudioSync), 3);
    EXPECT_EQ(NavU16(layout.nav, nav::kAudioSync + 2), 0x8000 | 4);
    EXPECT_EQ(NavU16(layout.nav, nav::kAudioSync + 4), 0);
    EXPECT_EQ(NavU32(layout.nav, nav::kSubPictureSync), 14u);
    EXPECT_EQ(NavU32(layout.nav, nav::kSubPictureSync + 4), 0x80000000u);
    EXPECT_EQ(NavU32(layout.nav, nav::kSubPictureSync + 8), 0x80000000u | 6);
    EXPECT_EQ(NavU32(layout.nav, nav::kSubPictureSync + 12), 0x7FFFFFFFu);
    EXPECT_EQ(NavU32(layout.nav, nav::kSubPictureSync + 16), 0u);

    // An entry is forgotten after 256 ageing passes.
    for (int i = 0; i < 256; ++i)
        history.Age();
    EXPECT_TRUE(history.Find(113));
    history.Age();
    EXPECT_FALSE(history.Find(113));

    // One added again is kept for 256 passes from then, with the sector it learnt.
    history.Add(200, 90);
    for (int i = 0; i < 100; ++i)
        history.Age();
    history.Add(200);
    for (int i = 0; i < 256; ++i)
        history.Age();
    EXPECT_EQ(history.Find(200), std::optional<uint32_t>(90));
    history.Age();
    EXPECT_FALSE(history.Find(200));
    EXPECT_EQ(history.Size(), 0u);
}

}  // namespace
