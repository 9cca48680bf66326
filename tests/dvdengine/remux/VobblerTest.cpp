/*
 * Copies DVD program streams through CopyDVDStream and judges the result from outside, by its
 * navigation addresses, its packs, its decoded frames and the HRESULTs of its calls. Most tests go
 * through Copy and Remux, which feed the source from memory, drain the re-muxer and keep both byte
 * arrays side by side for comparison. Tests that need their own way of reading, a layer break or a
 * failing source call CopyDVDStream themselves and then release what they opened. Where pictures
 * matter, both streams are written to a temporary folder and ffmpeg's frame hashes are compared.
 */
#include "dvdengine/remux/CVobbler.h"

#include "RemuxFixtures.h"
#include "dvdengine/remux/NavPack.h"
#include "dvdengine/streams/CFileStream.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/dvd/TestDisc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace dvdengine;
using namespace dvdengine::remux;
using namespace dvdengine::remux_test;

namespace {

// Owns the VOBU list that CopyDVDStream hands out, so a test that leaves early through an ASSERT
// still frees it. Pass it by reference: a copied Copy would hold the same pointer and free the
// list twice.
struct Copy {
    RemuxOutput output;
    std::vector<uint8_t> source;
    _TAG_VOBULIST* list = nullptr;
    ~Copy() { FreeVOBUList(list); }
};

// Re-muxes `source` with the given target (in sectors; 0 for the source's size) and masks.
void Remux(Copy& copy, uint32_t target = 0, uint32_t audioMask = 0xFF, uint32_t start = 0,
           uint32_t angleMask = 1)
{
    // Counts whole packs only: bytes after the last full pack fall away in the division, which the
    // test with a truncated source relies on.
    const uint32_t sectors = uint32_t(copy.source.size() / kPackSize);
    auto* memory = new MemoryStream(copy.source);
    IStream* stream = CopyDVDStream(memory, start, sectors, target ? target : sectors, angleMask, audioMask,
                                    0xFFFFFFFF, 0, &copy.list);
    // The re-muxer has to hold a reference of its own, since all the reading happens after this
    // one is given up.
    memory->Release();
    copy.output = ReadAll(stream);
    stream->Release();
}

TEST(RemuxVobbler, CopyThatNeedsNoShrinkingDecodesTheSameAndHoldsItsAddresses)
{
    TempFolder folder;
    Copy copy;
    copy.source = MakeDvdStream(folder.Path());
    // With a start of 100, an address wrongly counted from the beginning of the stream shows up:
    // the pack at index 0 must name sector 100.
    Remux(copy, 0, 0xFF, 100);
    ASSERT_EQ(copy.output.result, S_OK);
    ASSERT_FALSE(copy.output.bytes.empty());
    std::vector<uint8_t>& out = copy.output.bytes;

    // Every navigation pack names its own sector, its VOBU's end and the next VOBU.
    const std::vector<size_t> navs = NavPacks(out);
    ASSERT_EQ(navs.size(), NavPacks(copy.source).size());
    for (size_t k = 0; k < navs.size(); ++k) {
        const DsiInfo dsi = ReadDsi(PackAt(out, navs[k]));
        // The last VOBU has no navigation pack after it and ends with the output. The end address
        // is relative and names the VOBU's last sector: packs at 0 and 12 give 11.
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
    // The marker carries the sector just past the copy: 500 packs written from sector 100 give
    // 600.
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

// Gives a line for each decoded frame with its timestamps and MD5, so equal strings mean the same
// pictures at the same times. With -xerror ffmpeg stops at an error instead of carrying on past
// it.
std::string DecodedFrames(const std::filesystem::path& file)
{
    return ShellOutput("ffmpeg -v error -xerror -i " + Quoted(file.string()) + " -map 0:v -f framemd5 -");
}

TEST(RemuxVobbler, AuthoredDiscKeepsItsNavigationAndDropsADeselectedLanguage)
{
    TestDiscOptions options;
    options.languages = 2;
    options.subtitles = true;
    options.seconds = 3;
    const std::filesystem::path vob = TestDisc(options) / "VIDEO_TS" / "VTS_01_1.VOB";
    TempFolder folder;
    // 0xFF keeps both languages. 0x01 has only bit 0 set, so substream 0x80 stays and 0x81 must
    // disappear, while the subpictures in 0x21 must pass under either mask.
    for (const uint32_t mask : {0xFFu, 0x01u}) {
        Copy copy;
        copy.source = ReadBytes(vob);
        Remux(copy, 0, mask);
        ASSERT_EQ(copy.output.result, S_OK);
        ExpectConsistentNavigation(copy.output.bytes);
        EXPECT_EQ(PacksOf(copy.output.bytes, 0x80), PacksOf(copy.source, 0x80));
        EXPECT_EQ(PacksOf(copy.output.bytes, 0x81).size(),
                  mask == 0xFF ? PacksOf(copy.source, 0x81).size() : 0);
        EXPECT_EQ(PacksOf(copy.output.bytes, 0x21), PacksOf(copy.source, 0x21));
        WriteBytes(folder / "copy.vob", copy.output.bytes);
        EXPECT_EQ(DecodedFrames(folder / "copy.vob"), DecodedFrames(vob));
    }
}

// A title set of two titles, each a VOB whose clock starts again. Emission waits for 15 s of play after a
// VOBU, for its forward pointers: measured between start times, the second title's began before the
// first's VOBUs and the wait held 80 VOBUs, as much as a deep copy's whole step and more.
TEST(RemuxVobbler, EmissionStaysFifteenSecondsBehindTheReadingWhereTheClockStartsAgain)
{
    TestDiscOptions options;
    options.titles = 2;
    options.seconds = 25;
    options.chapters = 1;
    const std::filesystem::path set = TestDisc(options) / "VIDEO_TS";
    std::vector<uint8_t> source;
    // Joins the numbered parts in order into one stream, so that sector numbers run on across the
    // files, and stops at the first number that doesn't exist.
    for (int part = 1; std::filesystem::exists(set / ("VTS_01_" + std::to_string(part) + ".VOB")); ++part) {
        const std::vector<uint8_t> bytes = ReadBytes(set / ("VTS_01_" + std::to_string(part) + ".VOB"));
        source.insert(source.end(), bytes.begin(), bytes.end());
    }
    const std::vector<size_t> sourceNavs = NavPacks(source);
    ASSERT_GT(sourceNavs.size(), 80u);
    // Where the second title's clock starts again, and how long a VOBU plays.
    size_t restart = 0;
    // The search starts at 1 because a VOBU is compared with the one before it, which leaves 0
    // free to mean that no restart was found.
    for (size_t k = 1; k < sourceNavs.size() && restart == 0; ++k)
        if (NavU32(PackAt(source, sourceNavs[k]), nav::kVobuStartPtm) <
            NavU32(PackAt(source, sourceNavs[k - 1]), nav::kVobuStartPtm))
            restart = k;
    // Both titles must be long enough for the wait to fill up: with VOBUs of half a second, 15 s
    // is 30 of them.
    ASSERT_GT(restart, 30u);
    ASSERT_LT(restart + 30, sourceNavs.size());
    const ConstPack first = PackAt(source, sourceNavs[0]);
    const uint32_t played = NavU32(first, nav::kVobuEndPtm) - NavU32(first, nav::kVobuStartPtm);
    ASSERT_GT(played, 0u);
    // The wait in VOBUs, rounded up, on the 90 kHz clock: 1,350,000 ticks over VOBUs of 43,200
    // ticks is 31.25, so 32.
    const size_t waited = (15 * 90'000 + played - 1) / played;

    const uint32_t sectors = uint32_t(source.size() / kPackSize);
    // Kept until the copy is finished, unlike in the other tests, because its position tells how
    // far the re-muxer has read.
    auto* memory = new MemoryStream(source);
    _TAG_VOBULIST* list = nullptr;
    IStream* stream = CopyDVDStream(memory, 0, sectors, sectors, 1, 0xFF, 0xFFFFFFFF, 0, &list);
    std::vector<uint8_t> out;
    std::vector<uint8_t> piece(8 * kPackSize);
    size_t mostBehind = 0;
    HRESULT result = S_OK;
    // `got` starts at 1 only to enter the loop. A successful read of 0 bytes is the end of the
    // stream.
    for (ULONG got = 1; result == S_OK && got > 0;) {
        result = stream->Read(piece.data(), ULONG(piece.size()), &got);
        out.insert(out.end(), piece.begin(), piece.begin() + got);
        // The number of source navigation packs before the reading position: with packs at 0, 200
        // and 400 and the position at sector 400, it is 2, as the third hasn't been read yet.
        const size_t read =
            size_t(std::lower_bound(sourceNavs.begin(), sourceNavs.end(), memory->Position() / kPackSize) -
                   sourceNavs.begin());
        // The difference is unsigned and holds only because a VOBU can't come out before its
        // navigation pack has been read.
        if (result == S_OK)
            mostBehind = std::max(mostBehind, read - NavPacks(out).size());
    }
    stream->Release();
    memory->Release();
    FreeVOBUList(list);
    ASSERT_TRUE(SUCCEEDED(result)) << result;
    EXPECT_EQ(NavPacks(out).size(), sourceNavs.size());
    ExpectConsistentNavigation(out);
    // The VOBU being read, the packs read ahead of it and the ones waiting for the next read aside.
    EXPECT_LE(mostBehind, waited + 3) << "VOBUs of " << played << " ticks";
}

// Turns VOBUs 1 to 4 of an ffmpeg stream into an angle block of two angles, one unit per VOBU, angle 1
// in VOBUs 1 and 3 and angle 2 in VOBUs 2 and 4, marked as a player finds them.
void MakeAngleBlock(std::vector<uint8_t>& stream)
{
    const std::vector<size_t> navs = NavPacks(stream);
    // Four VOBUs make up the block, one comes before it, and navs[5] must exist as the place where
    // both angles go on.
    ASSERT_GE(navs.size(), 6u);
    for (size_t k = 1; k <= 4; ++k) {
        const MutablePack pack = PackAt(stream, navs[k]);
        SetNavU32(pack, nav::kPciLbn, uint32_t(navs[k]));
        SetNavU32(pack, nav::kDsiLbn, uint32_t(navs[k]));
        SetNavU16(pack, nav::kSeamlessCategory, 0x7000);  // interleaved, unit start and end
        // The same angle continues two VOBUs later. From VOBUs 3 and 4 that would be past the
        // block's last unit or is past it, so both point at navs[5], the first VOBU after the
        // block.
        const size_t sameAngle = k + 2 <= 4 ? navs[k + 2] : navs[5];
        const uint32_t next = uint32_t(sameAngle - navs[k]);
        SetNavU32(pack, nav::kNextUnitAddress, next);
        const size_t angle = (k - 1) % 2;
        // The entries of the angle table lie six bytes apart. VOBUs 1 and 3 give index 0, VOBUs 2
        // and 4 index 1.
        SetNavU32(pack, nav::kSeamlessAngles + 6 * angle, next);
        // The other angle's unit follows; after the last unit there is none.
        SetNavU32(pack, nav::kSeamlessAngles + 6 * (1 - angle),
                  k < 4 ? uint32_t(navs[k + 1] - navs[k]) : 0x7FFFFFFF);
    }
}

TEST(RemuxVobbler, OneAngleOfAnAngleBlockPlaysAlone)
{
    TempFolder folder;
    Copy copy;
    copy.source = MakeDvdStream(folder.Path(), 3, "-bf 0");
    MakeAngleBlock(copy.source);
    const std::vector<size_t> sourceNavs = NavPacks(copy.source);
    Remux(copy, 0, 0xFF, 0, 0x1);
    ASSERT_EQ(copy.output.result, S_OK);
    std::vector<uint8_t>& out = copy.output.bytes;
    // The lengths of VOBUs 2 and 4, the two units of the angle that the mask 0x1 leaves out.
    const size_t dropped = (sourceNavs[3] - sourceNavs[2]) + (sourceNavs[5] - sourceNavs[4]);
    EXPECT_EQ(out.size() / kPackSize, copy.source.size() / kPackSize - dropped);
    ExpectConsistentNavigation(out);
    EXPECT_EQ(NavPacks(out).size(), sourceNavs.size() - 2);
    for (const size_t nav : NavPacks(out)) {
        const MutablePack pack = PackAt(out, nav);
        // With one angle left nothing is interleaved any more, so marks that stayed behind would
        // send a player to units that are gone.
        EXPECT_EQ(NavU16(pack, nav::kSeamlessCategory), 0) << nav;
        EXPECT_EQ(NavU32(pack, nav::kSeamlessAngles), 0u) << nav;
        EXPECT_EQ(NavU32(pack, nav::kNextUnitAddress), 0u) << nav;
    }
    WriteBytes(folder / "copy.vob", out);
    // No source file holds this angle alone, so there are no frames to compare with: the decoding
    // only has to finish without an exception.
    EXPECT_NO_THROW(DecodedFrames(folder / "copy.vob"));

    // Both angles: every unit keeps its place, so the interleaving addresses come out as they went in,
    // with the sizes of the units they point at.
    Copy both;
    both.source = copy.source;
    Remux(both, 0, 0xFF, 0, 0x3);
    ASSERT_EQ(both.output.bytes.size(), both.source.size());
    for (size_t k = 1; k <= 4; ++k) {
        const MutablePack in = PackAt(both.source, sourceNavs[k]),
                          outPack = PackAt(both.output.bytes, sourceNavs[k]);
        // MakeAngleBlock doesn't write this address or the next unit's size, so the re-muxer has
        // to work them out from where the units lie.
        EXPECT_EQ(NavU32(outPack, nav::kUnitEndAddress), sourceNavs[k + 1] - sourceNavs[k] - 1) << k;
        EXPECT_EQ(NavU32(outPack, nav::kNextUnitAddress), NavU32(in, nav::kNextUnitAddress)) << k;
        const uint32_t next = NavU32(in, nav::kNextUnitAddress);
        // Finds the VOBU that the address points at: 3 from VOBU 1, 4 from VOBU 2, and 5 from
        // VOBUs 3 and 4. As 5 is outside the block, the size expected there is 0.
        const size_t unit =
            std::find(sourceNavs.begin(), sourceNavs.end(), sourceNavs[k] + next) - sourceNavs.begin();
        ASSERT_LT(unit + 1, sourceNavs.size());
        EXPECT_EQ(NavU16(outPack, nav::kNextUnitSize),
                  unit <= 4 ? sourceNavs[unit + 1] - sourceNavs[unit] : 0u)
            << k;
        for (size_t angle = 0; angle < 2; ++angle)
            EXPECT_EQ(NavU32(outPack, nav::kSeamlessAngles + 6 * angle),
                      NavU32(in, nav::kSeamlessAngles + 6 * angle));
    }
}

// Read, or handed over where the packs lie as a copy's writer takes them: the padding, made in buffers of
// the re-muxer's own that serve again, goes with the rest.
TEST(RemuxVobbler, LayerBreakIsPaddedToAnEccBlockBeforeANewCell)
{
    for (const bool handedOver : {false, true}) {
        SCOPED_TRACE(handedOver ? "handed over" : "read");
        TempFolder folder;
        Copy copy;
        copy.source = MakeDvdStream(folder.Path(), 3);
        const std::vector<size_t> navs = NavPacks(copy.source);
        ASSERT_GE(navs.size(), 5u);
        for (size_t k = 0; k < navs.size(); ++k) {
            const MutablePack pack = PackAt(copy.source, navs[k]);
            SetNavU16(pack, nav::kVobId, 1);
            // The cell changes only at navs[3], which makes that the one place inside the stream
            // where the layer break can fall before a new cell.
            pack[nav::kCellId] = k < 3 ? 1 : 2;
        }
        const uint32_t sectors = uint32_t(copy.source.size() / kPackSize);
        auto* memory = new MemoryStream(copy.source);
        // The padding needs room beyond the source's size.
        IStream* stream = CopyDVDStream(memory, 0, sectors, sectors + 16, 1, 0xFF, 0, 0, &copy.list);
        memory->Release();
        // The next cell would start at disc sector 1,000,003: 13 padding packs move it to 1,000,016.
        const uint32_t streamStart = uint32_t(1'000'003 - navs[3]);
        const uint32_t noCells[] = {0, 0};
        ASSERT_EQ(SetDoubleLayerInfo(stream, streamStart, 0, 2'000'000, noCells), S_OK);
        uint32_t sector = 0;
        // The switch sector isn't known until the copy has got there, so the same call gives
        // S_FALSE here and S_OK after the reading, while the stream is still open.
        EXPECT_EQ(GetDualLayerSwitchBlock(stream, &sector), S_FALSE);
        if (handedOver) {
            std::vector<HeldPack> packs;
            auto* vobbler = dynamic_cast<CVobbler*>(stream);
            ASSERT_NE(vobbler, nullptr);
            // The bytes are copied out before the next call because the packs are only lent, and
            // padding buffers are used again. An empty batch with S_OK is the end.
            do {
                copy.output.result = vobbler->ReadPacks(16, packs);
                for (const HeldPack& pack : packs)
                    copy.output.bytes.insert(copy.output.bytes.end(), pack.bytes, pack.bytes + kPackSize);
            } while (copy.output.result == S_OK && !packs.empty());
        } else {
            copy.output = ReadAll(stream);
        }
        ASSERT_EQ(GetDualLayerSwitchBlock(stream, &sector), S_OK);
        stream->Release();
        ASSERT_EQ(copy.output.result, S_OK);
        EXPECT_EQ(sector, 1'000'016u);
        std::vector<uint8_t>& out = copy.output.bytes;
        EXPECT_EQ(out.size(), copy.source.size() + 13 * kPackSize);
        // The padding takes the 13 places from navs[3] on, and the navigation pack that stood
        // there follows directly after it.
        for (size_t i = navs[3]; i < navs[3] + 13; ++i)
            EXPECT_EQ(PackStreamId(PackAt(out, i)), kStreamPadding) << i;
        EXPECT_TRUE(IsNavPack(PackAt(out, navs[3] + 13)));
        ExpectConsistentNavigation(out);
        WriteBytes(folder / "copy.vob", out);
        EXPECT_EQ(DecodedFrames(folder / "copy.vob"), DecodedFrames(folder / "source.vob"));
    }
}

TEST(RemuxVobbler, TruncatedSourceGivesASoundCopyOfWhatIsThere)
{
    TempFolder folder;
    MakeDvdStream(folder.Path(), 2);
    ShellOutput("truncate -s 150001 " + Quoted((folder / "source.vob").string()));
    Copy copy;
    copy.source = ReadBytes(folder / "source.vob");
    // The 150,001 bytes hold 73 whole packs of 2,048 and 497 bytes more. A target of 1,000 sectors
    // is far above that, so nothing has to shrink.
    Remux(copy, 1'000);
    ASSERT_EQ(copy.output.result, S_OK);
    EXPECT_EQ(copy.output.bytes.size(), 150001 / kPackSize * kPackSize);
    ExpectConsistentNavigation(copy.output.bytes);
    // The cut picture at the end is the source's own: the copy decodes to the frames of its whole packs.
    WriteBytes(folder / "copy.vob", copy.output.bytes);
    // Cuts the source to the same whole packs, so that both files end in the same broken picture.
    copy.source.resize(copy.output.bytes.size());
    WriteBytes(folder / "source.vob", copy.source);
    const auto frames = [&](const char* name) {
        // There is no -xerror here: the cut picture may well raise a decoding error, and that must
        // not end the comparison.
        return ShellOutput("ffmpeg -v quiet -i " + Quoted((folder / name).string()) +
                           " -map 0:v -f framemd5 -");
    };
    EXPECT_EQ(frames("copy.vob"), frames("source.vob"));
}

TEST(RemuxVobbler, CopyToWritesEveryPack)
{
    TempFolder folder;
    std::vector<uint8_t> source = MakeDvdStream(folder.Path(), 1);
    const uint32_t sectors = uint32_t(source.size() / kPackSize);
    auto* memory = new MemoryStream(source);
    IStream* stream = CopyDVDStream(memory, 0, sectors, sectors, 1, 0xFF, 0, 0, nullptr);
    memory->Release();
    HRESULT opened = E_FAIL;
    const std::wstring path = (folder / "copy.vob").wstring();
    auto* target = new CFileStream(path.c_str(), STGM_WRITE | STGM_CREATE, &opened);
    ASSERT_EQ(opened, S_OK);
    _ULARGE_INTEGER read = 0, written = 0;
    // UINT64_MAX asks for more than there is, so the copy has to stop by itself at the end of the
    // stream and still return S_OK.
    EXPECT_EQ(stream->CopyTo(target, UINT64_MAX, &read, &written), S_OK);
    target->Release();
    stream->Release();
    EXPECT_EQ(read, source.size());
    EXPECT_EQ(written, source.size());
    EXPECT_EQ(ReadBytes(folder / "copy.vob").size(), source.size());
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
    // A value that no call here should return, so the 0 expected below must have been written by
    // Read.
    ULONG got = 7;
    // 1,000 bytes is not a whole number of packs.
    EXPECT_EQ(stream->Read(buffer.data(), 1000, &got), E_INVALIDARG);
    EXPECT_EQ(stream->Read(nullptr, 2048, &got), E_POINTER);
    EXPECT_EQ(stream->Read(buffer.data(), 0, &got), S_OK);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(ReadAll(stream).result, S_OK);
    // Reading on after the end stays a success with 0 bytes.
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
        size_t damagedPack = 0;  // its PES length runs past the pack; 0: none
    };
    // The damaged pack comes with half the target as well, yet has to be reported as unreadable
    // and not as over the budget.
    for (const Case c : {Case{"scrambled", 20, SIZE_MAX, sectors, E_COPYPROTECTED},
                         Case{"read error", 0, 40 * kPackSize, sectors, E_FAIL},
                         Case{"over the target", 0, SIZE_MAX, sectors / 2, E_OVERBUDGET},
                         Case{"damaged video pack", 0, SIZE_MAX, sectors / 2, E_UNREADABLEPACK, 30}}) {
        std::vector<uint8_t> bytes = source;
        // Moves on from the given index to the first video pack, as the pack there may hold
        // something else. It changes `bytes`, so it has to run before the MemoryStream is made
        // from them.
        const auto videoPackFrom = [&](size_t i) {
            while (PackStreamId(PackAt(bytes, i)) != kStreamVideo)
                ++i;
            return PackAt(bytes, i);
        };
        // Byte 20 holds the first flags of the PES header, after 14 bytes of pack header, the
        // start code and the length. 0x20 sets one of its two scrambling bits.
        if (c.scrambledPack)
            videoPackFrom(c.scrambledPack)[20] |= 0x20;
        // The high byte of the PES length: 0xFF makes it at least 65,280 bytes, far past the end
        // of the pack.
        if (c.damagedPack)
            videoPackFrom(c.damagedPack)[18] = 0xFF;
        auto* memory = new MemoryStream(bytes);
        memory->FailAt(c.failAt);
        _TAG_VOBULIST* list = nullptr;
        IStream* stream = CopyDVDStream(memory, 0, sectors, c.target, 1, 0xFF, 0, 0, &list);
        memory->Release();
        EXPECT_EQ(ReadAll(stream).result, c.expected) << c.what;
        // A failure has to last: a second attempt must give the same error, not an empty read that
        // looks like the end of a good copy.
        EXPECT_EQ(ReadAll(stream).result, c.expected) << c.what << ", read again";
        stream->Release();
        FreeVOBUList(list);
    }
}

}  // namespace
