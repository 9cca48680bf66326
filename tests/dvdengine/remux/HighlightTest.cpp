/*
 * Runs SetHiLite on synthetic navigation packs and checks what a player would find there. Each
 * test builds a pack with NavPackWithStart, lets SetHiLite write the buttons, then decodes the
 * result through ReadPci, so the expectations rest on libdvdread's reading of the layout and not
 * on the writer's own offsets. One test also looks at raw bytes, to see where the writing stops.
 */
#include "dvdengine/remux/MenuHighlight.h"

#include "dvdengine/remux/NavPack.h"

#include <dvdread/nav_read.h>
#include <gtest/gtest.h>

using namespace dvdengine;
using namespace dvdengine::remux;

namespace {

using Four = std::array<unsigned, 4>;

std::array<uint8_t, kPackSize> NavPackWithStart(uint32_t start)
{
    std::array<uint8_t, kPackSize> pack{};
    // The filler is not zero on purpose: on a zeroed pack, the checks for cleared entries would
    // pass even if SetHiLite wrote nothing.
    pack.fill(0xAA);
    const uint8_t header[] = {0, 0, 1, 0xBA};
    std::copy(std::begin(header), std::end(header), pack.begin());
    pack[14] = 0, pack[15] = 0, pack[16] = 1, pack[17] = kStreamNavigation;
    SetNavU32(pack, nav::kVobuStartPtm, start);
    return pack;
}

// libdvdread reads the PCI as a player does.
pci_t ReadPci(std::array<uint8_t, kPackSize>& pack)
{
    pci_t pci{};
    navRead_PCI(&pci, pack.data() + nav::kPciLbn);
    return pci;
}

TEST(RemuxHighlight, ButtonsFollowTheDvdVideoLayout)
{
    const MenuButton buttons[] = {
        {100, 400, 200, 50, 0x11223344, 0x55667788}, {400, 400, 200, 50, 0, 0}, {100, 100, 500, 60, 0, 0}};
    auto pack = NavPackWithStart(45'000);
    SetHiLite(pack, buttons, true);
    pci_t pci = ReadPci(pack);
    EXPECT_EQ(pci.hli.hl_gi.hli_ss, 1);
    // The highlight starts at the VOBU start time that the helper stored in the pack.
    EXPECT_EQ(pci.hli.hl_gi.hli_s_ptm, 45'000u);
    EXPECT_EQ(pci.hli.hl_gi.hli_e_ptm, 0xFFFFFFFFu);
    EXPECT_EQ(pci.hli.hl_gi.btn_se_e_ptm, 0xFFFFFFFFu);
    EXPECT_EQ(pci.hli.hl_gi.btngr_ns, 1);
    EXPECT_EQ(pci.hli.hl_gi.btn_ofn, 1);
    EXPECT_EQ(pci.hli.hl_gi.btn_ns, 3);
    EXPECT_EQ(pci.hli.hl_gi.nsl_btn_ns, 3);
    EXPECT_EQ(pci.hli.btn_colit.btn_coli[0][0], 0x11223344u);
    EXPECT_EQ(pci.hli.btn_colit.btn_coli[0][1], 0x55667788u);
    struct Expected {
        unsigned x0, x1, y0, y1, up, down, left, right;
    };
    // Ends are inclusive: x 100 with width 200 ends at 100 + 200 - 1 = 299. Neighbours count from
    // 1, and a button with none in a direction names itself, as button 1 does for down and left.
    // Below button 3 lie both others, and the first is expected.
    const Expected expected[] = {
        {100, 299, 400, 449, 3, 1, 1, 2}, {400, 599, 400, 449, 3, 2, 1, 2}, {100, 599, 100, 159, 3, 1, 3, 3}};
    for (size_t i = 0; i < 3; ++i) {
        const btni_t& b = pci.hli.btnit[i];
        const Expected& e = expected[i];
        EXPECT_EQ(b.btn_coln, 1u);
        EXPECT_EQ(b.auto_action_mode, 0u);
        EXPECT_EQ((Four{b.x_start, b.x_end, b.y_start, b.y_end}), (Four{e.x0, e.x1, e.y0, e.y1})) << i;
        EXPECT_EQ((Four{b.up, b.down, b.left, b.right}), (Four{e.up, e.down, e.left, e.right})) << i;
        // Byte 5 carries the button's number counted from 1, so the third button, i = 2, holds 3.
        const uint8_t command[8] = {0x30, 0x02, 0, 0, 0, uint8_t(i + 1), 0, 0};
        EXPECT_TRUE(std::equal(std::begin(command), std::end(command), b.cmd.bytes)) << i;
    }
    EXPECT_EQ(pci.hli.btnit[3].x_end, 0u);  // the unused entries are cleared
}

TEST(RemuxHighlight, NoButtonsAndLaterPacks)
{
    auto pack = NavPackWithStart(9);
    SetHiLite(pack, {}, false);
    pci_t pci = ReadPci(pack);
    EXPECT_EQ(pci.hli.hl_gi.hli_ss, 2);
    EXPECT_EQ(pci.hli.hl_gi.btn_ns, 0);
    EXPECT_EQ(pci.hli.btn_colit.btn_coli[0][0], 0u);
    for (size_t at = kButtonTable; at < kButtonTable + 36 * kButtonRecordSize; ++at)
        ASSERT_EQ(pack[at], 0) << at;
    EXPECT_EQ(pack[kButtonTable + 36 * kButtonRecordSize], 0xAA);  // nothing past the table
}

TEST(RemuxHighlight, SeventhButtonJumpsToTitleSeven)
{
    std::vector<MenuButton> buttons;
    // Forty buttons in rows of six, more than the 36 records of the table, so the count read back
    // stops at 36. Index 6 lands at x 0, y 70.
    for (int i = 0; i < 40; ++i)
        buttons.push_back({(i % 6) * 110, (i / 6) * 70, 100, 60, 0, 0});
    auto pack = NavPackWithStart(0);
    SetHiLite(pack, buttons, true);
    const pci_t pci = ReadPci(pack);
    EXPECT_EQ(pci.hli.hl_gi.btn_ns, 36);
    EXPECT_EQ(pci.hli.btnit[6].cmd.bytes[5], 7);
    // Button 7 starts the second row: its up neighbour is button 1 above it, its left one is itself.
    EXPECT_EQ(pci.hli.btnit[6].up, 1u);
    EXPECT_EQ(pci.hli.btnit[6].left, 7u);
    EXPECT_EQ(pci.hli.btnit[6].right, 8u);
    EXPECT_EQ(pci.hli.btnit[6].down, 13u);
}

}  // namespace
