#include "dvdengine/remux/CVobbler.h"

#include "RemuxFixtures.h"
#include "dvdengine/remux/NavPack.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

using namespace dvdengine;
using namespace dvdengine::remux;
using namespace dvdengine::remux_test;

namespace {

struct Copy {
    RemuxOutput output;
    std::vector<uint8_t> source;
    _TAG_VOBULIST* list = nullptr;
    ~Copy() { FreeVOBUList(list); }
};

// Re-muxes `source` with the given target (in sectors; 0 for the source's size) and masks.
void Remux(Copy& copy, uint32_t target = 0, uint32_t audioMask = 0xFF, uint32_t start = 0)
{
    const uint32_t sectors = uint32_t(copy.source.size() / kPackSize);
    auto* memory = new MemoryStream(copy.source);
    IStream* stream = CopyDVDStream(memory, start, sectors, target ? target : sectors, 1, audioMask,
                                    0xFFFFFFFF, 0, &copy.list);
    memory->Release();
    copy.output = ReadAll(stream);
    stream->Release();
}

std::vector<size_t> NavPacks(std::vector<uint8_t>& bytes)
{
    std::vector<size_t> found;
    for (size_t i = 0; i < bytes.size() / kPackSize; ++i)
        if (IsNavPack(PackAt(bytes, i)))
            found.push_back(i);
    return found;
}

std::vector<std::vector<uint8_t>> PacksOf(std::vector<uint8_t>& bytes, uint8_t id)
{
    std::vector<std::vector<uint8_t>> packs;
    for (size_t i = 0; i < bytes.size() / kPackSize; ++i)
        if (PackStreamId(PackAt(bytes, i)) == id)
            packs.emplace_back(bytes.begin() + long(i * kPackSize),
                               bytes.begin() + long((i + 1) * kPackSize));
    return packs;
}

TEST(RemuxVobbler, CopyThatNeedsNoShrinkingDecodesTheSameAndHoldsItsAddresses)
{
    TempFolder folder;
    Copy copy;
    copy.source = MakeDvdStream(folder.Path());
    Remux(copy, 0, 0xFF, 100);
    ASSERT_EQ(copy.output.result, S_OK);
    ASSERT_FALSE(copy.output.bytes.empty());
    std::vector<uint8_t>& out = copy.output.bytes;

    // Every navigation pack names its own sector, its VOBU's end and the next VOBU.
    const std::vector<size_t> navs = NavPacks(out);
    ASSERT_EQ(navs.size(), NavPacks(copy.source).size());
    for (size_t k = 0; k < navs.size(); ++k) {
        const DsiInfo dsi = ReadDsi(PackAt(out, navs[k]));
        const size_t end = k + 1 < navs.size() ? navs[k + 1] : out.size() / kPackSize;
        EXPECT_EQ(dsi.pciLbn, 100 + navs[k]);
        EXPECT_EQ(dsi.dsiLbn, 100 + navs[k]);
        EXPECT_EQ(dsi.vobuEnd, end - navs[k] - 1);
    }
    // The VOBU list pairs every navigation pack with its new place, and ends with a marker.
    size_t k = 0;
    const _TAG_VOBULIST* r = copy.list;
    for (; r && !(r->flags & kVobuEndMarker); r = r->next, ++k)
        EXPECT_EQ(r->outputSector, 100 + navs[k]);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->outputSector, 100 + out.size() / kPackSize);
    EXPECT_EQ(k, navs.size());

    // Audio passes bit-identical, and the video decodes cleanly to the same frames.
    EXPECT_EQ(PacksOf(out, 0x80), PacksOf(copy.source, 0x80));
    WriteBytes(folder / "copy.vob", out);
    const auto frames = [&](const char* name) {
        return ShellOutput("ffmpeg -v error -xerror -i " + Quoted((folder / name).string()) +
                           " -map 0:v -f framemd5 -");
    };
    EXPECT_EQ(frames("copy.vob"), frames("source.vob"));
}

TEST(RemuxVobbler, ReadArgumentsAndTheEnd)
{
    TempFolder folder;
    std::vector<uint8_t> source = MakeDvdStream(folder.Path(), 1);
    auto* memory = new MemoryStream(source);
    IStream* stream =
        CopyDVDStream(memory, 0, uint32_t(source.size() / kPackSize), 1'000'000, 1, 0xFF, 0, 0, nullptr);
    memory->Release();
    std::vector<uint8_t> buffer(kPackSize);
    ULONG got = 7;
    EXPECT_EQ(stream->Read(buffer.data(), 1000, &got), E_INVALIDARG);
    EXPECT_EQ(stream->Read(nullptr, 2048, &got), E_POINTER);
    EXPECT_EQ(stream->Read(buffer.data(), 0, &got), S_OK);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(ReadAll(stream).result, S_OK);
    EXPECT_EQ(stream->Read(buffer.data(), 2048, &got), S_OK);
    EXPECT_EQ(got, 0u);
    void* other = nullptr;
    EXPECT_EQ(stream->QueryInterface(IID_IStorage, &other), E_NOINTERFACE);
    EXPECT_EQ(stream->Write(buffer.data(), 2048, &got), E_NOTIMPL);
    uint32_t sector = 0;
    EXPECT_EQ(GetDualLayerSwitchBlock(stream, &sector), S_FALSE);
    stream->Release();
}

TEST(RemuxVobbler, FailuresAreNeverSuccess)
{
    TempFolder folder;
    const std::vector<uint8_t> source = MakeDvdStream(folder.Path(), 2);
    const uint32_t sectors = uint32_t(source.size() / kPackSize);
    struct Case {
        const char* what;
        size_t scrambledPack;  // 0: none
        size_t failAt;         // SIZE_MAX: none
        uint32_t target;
        HRESULT expected;
    };
    for (const Case c : {Case{"scrambled", 20, SIZE_MAX, sectors, E_COPYPROTECTED},
                         Case{"read error", 0, 40 * kPackSize, sectors, E_FAIL},
                         Case{"over the target", 0, SIZE_MAX, sectors / 2, E_OVERBUDGET}}) {
        std::vector<uint8_t> bytes = source;
        if (c.scrambledPack) {
            size_t i = c.scrambledPack;
            while (PackStreamId(PackAt(bytes, i)) != kStreamVideo)
                ++i;
            PackAt(bytes, i)[20] |= 0x20;
        }
        auto* memory = new MemoryStream(bytes);
        memory->FailAt(c.failAt);
        _TAG_VOBULIST* list = nullptr;
        IStream* stream = CopyDVDStream(memory, 0, sectors, c.target, 1, 0xFF, 0, 0, &list);
        memory->Release();
        EXPECT_EQ(ReadAll(stream).result, c.expected) << c.what;
        stream->Release();
        FreeVOBUList(list);
    }
}

}  // namespace
