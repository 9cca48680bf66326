/*
 * Reads a generated DVD stream through CMenuStream and compares it with the source pack by pack.
 * The first test joins two reads, split by a seek, into one buffer; navigation packs must then
 * carry the buttons, and other packs must be unchanged. The second covers a file that can't be
 * opened, where the object still exists and must answer calls until it is released.
 */
#include "dvdengine/remux/CMenuStream.h"

#include "RemuxFixtures.h"
#include "dvdengine/remux/NavPack.h"
#include "support/TestFiles.h"

#include <dvdread/nav_read.h>
#include <gtest/gtest.h>

using namespace dvdengine;
using namespace dvdengine::remux;

namespace {

TEST(RemuxMenuStream, EveryNavigationPackReadGetsTheButtons)
{
    TempFolder folder;
    std::vector<uint8_t> source = MakeDvdStream(folder.Path(), 2);
    const std::wstring path = (folder / "source.vob").wstring();
    const std::vector<MenuButton> buttons = {{60, 400, 200, 50, 0x12345678, 0x9ABCDEF0},
                                             {400, 400, 200, 50, 0, 0}};
    HRESULT opened = E_FAIL;
    auto* stream = new CMenuStream(path.c_str(), STGM_READ, &opened, buttons);
    ASSERT_EQ(opened, S_OK);

    // A read that ends inside a pack rewrites only the whole packs before it.
    std::vector<uint8_t> out(3 * kPackSize + 100);
    ULONG got = 0;
    ASSERT_EQ(stream->Read(out.data(), ULONG(out.size()), &got), S_OK);
    EXPECT_EQ(stream->SectorsDelivered(), 3u);
    // Pack boundaries count from the start of each read, so the rest is read from the fourth pack on.
    got = ULONG(3 * kPackSize);
    ASSERT_EQ(stream->Seek(int64_t(got), STREAM_SEEK_SET, nullptr), S_OK);
    std::vector<uint8_t> rest(source.size());
    ULONG more = 0;
    stream->Read(rest.data(), ULONG(rest.size()), &more);
    // The second buffer is as large as the whole source, so only the `more` bytes really delivered
    // are appended.
    out.resize(got);
    out.insert(out.end(), rest.begin(), rest.begin() + more);
    stream->Release();
    // Has to stop the test on a mismatch, because the loop uses one index for both buffers.
    ASSERT_EQ(out.size(), source.size());

    int navigation = 0;
    for (size_t i = 0; i < out.size() / kPackSize; ++i) {
        const MutablePack pack = PackAt(out, i), original = PackAt(source, i);
        if (!IsNavPack(pack)) {
            EXPECT_TRUE(std::equal(pack.begin(), pack.end(), original.begin())) << i;
            continue;
        }
        pci_t pci{};
        navRead_PCI(&pci, pack.data() + nav::kPciLbn);
        // Status 1 belongs to the first navigation pack of the joined stream and 2 to the later
        // ones, whichever read delivered them.
        EXPECT_EQ(pci.hli.hl_gi.hli_ss, navigation++ == 0 ? 1 : 2) << i;
        EXPECT_EQ(pci.hli.hl_gi.btn_ns, 2);
        EXPECT_EQ(pci.hli.btn_colit.btn_coli[0][0], 0x12345678u);
        EXPECT_EQ(pci.hli.btnit[0].right, 2u);
        EXPECT_EQ(pci.hli.btnit[1].left, 1u);
        EXPECT_EQ(pci.hli.btnit[1].x_start, 400u);
        EXPECT_EQ(pci.hli.btnit[1].cmd.bytes[5], 2);
        // Only the highlight information changes.
        EXPECT_TRUE(std::equal(pack.begin(), pack.begin() + long(nav::kHighlight), original.begin())) << i;
        EXPECT_TRUE(std::equal(pack.begin() + 835, pack.end(), original.begin() + 835)) << i;
    }
    // With a single navigation pack, the expectation of status 2 would never have been tried.
    EXPECT_GT(navigation, 1);
}

TEST(RemuxMenuStream, MissingFileAndFailedReads)
{
    // Starts as the opposite of the expected result, so a constructor that leaves it untouched
    // fails the test.
    HRESULT opened = S_OK;
    auto* stream = new CMenuStream(L"/nonexistent/menu.vob", STGM_READ, &opened, {});
    EXPECT_EQ(opened, E_FAIL);
    std::vector<uint8_t> out(kPackSize);
    ULONG got = 0;
    EXPECT_TRUE(FAILED(stream->Read(out.data(), ULONG(out.size()), &got)));
    EXPECT_EQ(stream->SectorsDelivered(), 0u);
    stream->Release();
}

}  // namespace
