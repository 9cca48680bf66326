#include "dvdengine/remux/CVobbler.h"

#include "RemuxFixtures.h"
#include "dvdengine/remux/NavPack.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/dvd/PictureStamps.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

using namespace dvdengine;
using namespace dvdengine::remux;
using namespace dvdengine::remux_test;

namespace {

// Gives the video back as it came: what a re-quantiser does at its mildest, so that the re-packing alone
// is judged.
class SameVideo : public Requantiser {
public:
    explicit SameVideo(std::atomic<int>& calls) : fCalls(calls) {}
    int32_t SetCodingTableIndex(int32_t) override { return 0; }
    int32_t TranscodeData(uint8_t* out, const uint8_t* in, int64_t length, int64_t* outLength) override
    {
        const int64_t video = length - 3;  // the re-muxer adds three zero bytes
        if (video > *outLength)
            return 4;
        std::memcpy(out, in, size_t(video));
        *outLength = video;
        ++fCalls;
        return 0;
    }

private:
    std::atomic<int>& fCalls;
};

void PutPadding(uint8_t* at, size_t size)
{
    at[0] = 0, at[1] = 0, at[2] = 1, at[3] = kStreamPadding;
    at[4] = uint8_t((size - 6) >> 8), at[5] = uint8_t(size - 6);
    std::memset(at + 6, 0xFF, size - 6);
}

// Spreads the payload of every video pack over two packs, each ending in padding, as a loose muxer
// would: the second pack carries no time stamps.
std::vector<uint8_t> Loosened(std::vector<uint8_t>& stream)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i < stream.size() / kPackSize; ++i) {
        const MutablePack pack = PackAt(stream, i);
        PesPacket pes;
        if (PackStreamId(pack) != kStreamVideo || ReadPesPacket(pack, pes) != S_OK) {
            out.insert(out.end(), pack.begin(), pack.end());
            continue;
        }
        const size_t half = pes.payloadLength / 2;
        std::array<uint8_t, kPackSize> first{}, second{};
        std::memcpy(first.data(), pack.data(), pes.payloadOffset + half);
        const size_t firstLength = pes.payloadOffset + half - 20;
        first[18] = uint8_t(firstLength >> 8), first[19] = uint8_t(firstLength);
        PutPadding(first.data() + pes.payloadOffset + half, kPackSize - pes.payloadOffset - half);

        const size_t rest = pes.payloadLength - half;
        std::memcpy(second.data(), pack.data(), 14);
        const uint8_t header[] = {0,    0, 1, kStreamVideo, uint8_t((rest + 3) >> 8), uint8_t(rest + 3),
                                  0x81, 0, 0};
        std::memcpy(second.data() + 14, header, sizeof header);
        std::memcpy(second.data() + 23, pack.data() + pes.payloadOffset + half, rest);
        PutPadding(second.data() + 23 + rest, kPackSize - 23 - rest);
        out.insert(out.end(), first.begin(), first.end());
        out.insert(out.end(), second.begin(), second.end());
    }
    return out;
}

TEST(RemuxRepack, SmallerVideoIsPackedIntoTheVobusOwnPacksWithTheSameTiming)
{
    TempFolder folder;
    std::vector<uint8_t> tight = MakeDvdStream(folder.Path(), 4);
    std::vector<uint8_t> loose = Loosened(tight);
    WriteBytes(folder / "loose.vob", loose);
    const auto frames = [&](const std::filesystem::path& file) {
        return ShellOutput("ffmpeg -v error -xerror -i " + Quoted(file.string()) + " -map 0:v -f framemd5 -");
    };
    const std::string expected = frames(folder / "source.vob");
    ASSERT_EQ(frames(folder / "loose.vob"), expected);

    const uint32_t sectors = uint32_t(loose.size() / kPackSize);
    const uint32_t target = uint32_t(tight.size() / kPackSize * 11 / 10);
    auto* memory = new MemoryStream(loose);
    _TAG_VOBULIST* list = nullptr;
    auto* vobbler = new CVobbler(memory, 0, sectors, target, 1, 0xFF, 0, 0, nullptr, &list);
    memory->Release();
    std::atomic<int> calls = 0;
    vobbler->UseRequantisers([&] { return std::make_unique<SameVideo>(calls); });
    EXPECT_GT(vobbler->StartCodingIndex(), 0);
    const RemuxOutput output = ReadAll(vobbler);
    ASSERT_EQ(output.result, S_OK);
    EXPECT_GT(calls, 0);
    vobbler->Release();
    FreeVOBUList(list);

    EXPECT_LE(output.bytes.size() / kPackSize, target);
    EXPECT_LT(output.bytes.size(), loose.size() * 2 / 3);
    WriteBytes(folder / "copy.vob", output.bytes);
    EXPECT_EQ(frames(folder / "copy.vob"), expected);
    // Only packs that start an I picture carry time stamps, and every pack is whole.
    std::vector<uint8_t> bytes = output.bytes;
    for (size_t i = 0; i < bytes.size() / kPackSize; ++i) {
        const MutablePack pack = PackAt(bytes, i);
        PesPacket pes;
        if (PackStreamId(pack) != kStreamVideo)
            continue;
        ASSERT_EQ(ReadPesPacket(pack, pes), S_OK) << i;
        const size_t end = 20 + pes.length;
        if (end < kPackSize) {
            ASSERT_GE(kPackSize - end, 8u);
            EXPECT_EQ(pack[end + 3], kStreamPadding);
        }
    }
}

}  // namespace

namespace {

TEST(RemuxRepack, ShrunkTitleFitsItsTargetAndDecodes)
{
    TempFolder folder;
    std::vector<uint8_t> source = MakeDvdStream(folder.Path(), 10, "-b:v 7M -maxrate 9M -bufsize 1835008",
                                                "testsrc2=size=720x576:rate=25,noise=alls=12:allf=t");
    const uint32_t sectors = uint32_t(source.size() / kPackSize);
    const uint32_t target = sectors * 70 / 100;
    auto* memory = new MemoryStream(source);
    _TAG_VOBULIST* list = nullptr;
    IStream* stream = CopyDVDStream(memory, 0, sectors, target, 1, 0xFF, 0, 0, &list);
    memory->Release();
    const RemuxOutput output = ReadAll(stream);
    stream->Release();
    FreeVOBUList(list);
    ASSERT_EQ(output.result, S_OK);
    const size_t written = output.bytes.size() / kPackSize;
    EXPECT_LE(written, target);
    EXPECT_GE(written, size_t(target) * 93 / 100);
    std::cout << "shrunk " << sectors << " sectors to " << written << " for a target of " << target << "\n";

    std::vector<uint8_t> bytes = output.bytes;
    ExpectConsistentNavigation(bytes);
    EXPECT_EQ(PacksOf(bytes, 0x80), PacksOf(source, 0x80));
    WriteBytes(folder / "copy.vob", output.bytes);
    const auto count = [&](const char* name) {
        return ShellOutput(
            "ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames "
            "-of default=nw=1:nk=1 " +
            Quoted((folder / name).string()));
    };
    EXPECT_EQ(count("copy.vob"), count("source.vob"));
    ShellOutput("ffmpeg -v error -xerror -i " + Quoted((folder / "copy.vob").string()) + " -f null -");
    std::cout << ShellOutput("ffmpeg -hide_banner -i " + Quoted((folder / "copy.vob").string()) + " -i " +
                             Quoted((folder / "source.vob").string()) +
                             " -lavfi '[0:v][1:v]psnr' -f null - 2>&1 | grep -o 'PSNR.*'");
}

}  // namespace

namespace {

// Grainy pictures with a scene cut every second: a pattern and a fractal by turns.
std::string SceneCuts(const std::string& size)
{
    return "testsrc2=size=" + size + ":rate=25[a];mandelbrot=size=" + size +
           ":rate=25[b];[a][b]overlay=enable='lt(mod(t,2),1)',noise=alls=12:allf=t+u:all_seed=3";
}

// ffmpeg's DVD muxer stamps every picture, and where its packets begin and end bears no relation to the
// pictures: a packet may hold the end of one picture and the start of the next, with the later one's
// stamps. The shrunk video packs its pictures anew, and the stamps of each must go with the picture
// into the packet where its start code now begins; a small B picture that came to share a packet with
// the I picture after it took that picture's stamps, 0.2 s late.
TEST(RemuxRepack, EveryTimeStampStaysWithItsPictureAsTheVideoShrinks)
{
    struct Row {
        const char* name;
        std::string picture;
        const char* options;
    };
    const Row rows[] = {
        {"two B pictures, open GOPs", SceneCuts("352x288"),
         "-b:v 1500k -maxrate 2500k -bufsize 1835k -g 15 -bf 2"},
        {"two B pictures, closed GOPs", SceneCuts("352x288"),
         "-b:v 1500k -maxrate 2500k -bufsize 1835k -g 12 -bf 2 -flags +cgop -sc_threshold 1000000000"},
        {"three B pictures", SceneCuts("352x288"), "-b:v 1500k -maxrate 2500k -bufsize 1835k -g 15 -bf 3"},
        {"no B pictures", SceneCuts("352x288"), "-b:v 1500k -maxrate 2500k -bufsize 1835k -g 15 -bf 0"},
        {"full size", SceneCuts("720x576"), "-b:v 3000k -maxrate 8000k -bufsize 1835k -g 15 -bf 2"},
    };
    for (const Row& row : rows) {
        TempFolder folder;
        std::vector<uint8_t> source = MakeDvdStream(folder.Path(), 10, row.options, row.picture);
        const uint32_t sectors = uint32_t(source.size() / kPackSize);
        // From a little shrinking to the most: pictures packed ever more tightly.
        for (const int32_t index : {3, 8, 15}) {
            const std::string where = std::string(row.name) + " at coding index " + std::to_string(index);
            auto* memory = new MemoryStream(source);
            IStream* stream = CopyDVDStream(memory, 0, sectors, sectors, 1, 0xFF, 0, 0, nullptr);
            memory->Release();
            static_cast<CVobbler*>(stream)->FixCodingIndex(index);
            const RemuxOutput output = ReadAll(stream);
            stream->Release();
            EXPECT_EQ(output.result, S_OK) << where;
            std::cout << where << ": " << output.bytes.size() * 100 / source.size() << "%\n";
            ASSERT_LT(output.bytes.size(), source.size()) << where;
            WriteBytes(folder / "copy.vob", output.bytes);
            const std::string report = PictureStampReport(folder / "source.vob", folder / "copy.vob");
            EXPECT_TRUE(StampsKept(report)) << where << ":\n" << report;
        }
    }
}

}  // namespace
