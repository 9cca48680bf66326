// Reading audio CDs: tracks copied into AIFF files as the disc holds them, trailing silence, reading
// on across segments, and the edge fades.
#include "support/AudioCD.h"
#include "support/PlantedLinks.h"

#include "audio/sources/CAudioExtractor.h"
#include "audio/sources/UAudioExtractor.h"
#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "platform/Errors.h"
#include "support/CancellingProgress.h"
#include "support/ErrorOf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

constexpr int32_t kFrames = 588;
// Grainy music: pink noise under a chord, a little different in each channel.
const std::string kMusic = "pinknoise sine 220 sine 277 remix 1,2v0.4,3v0.3 1v0.3,2v0.3,3v0.6 norm -3";

std::string Music(double seconds)
{
    return "synth " + std::to_string(seconds) + " " + kMusic;
}

TEST(AudioExtraction, ATrackIsCopiedIntoAnAIFFFileAsTheDiscHoldsIt)
{
    AudioCD cd({Music(1.5), Music(4.37), Music(0.6)});
    const std::filesystem::path out = cd.Folder() / "Track 2.aiff";
    WriteText(out, "an older copy");
    CAudioCDTrack track(cd.DiscID(), 2);
    EXPECT_EQ(track.GetNumSectors(), cd.Size(2));
    EXPECT_EQ(track.GetSourceTrackNum(), 2);
    CancellingProgress progress(1 << 30);
    UAudioExtractor::ExtractTrack(track, TFSSpec::FromPOSIXPath(out.string()), &progress, true);
    EXPECT_EQ(progress.fDone, cd.Size(2));

    EXPECT_EQ(ShellOutput("soxi -c " + Quoted(out.string())), "2\n");
    EXPECT_EQ(ShellOutput("soxi -r " + Quoted(out.string())), "44100\n");
    EXPECT_EQ(ShellOutput("soxi -b " + Quoted(out.string())), "16\n");
    EXPECT_EQ(ShellOutput("soxi -s " + Quoted(out.string())), std::to_string(cd.Size(2) * kFrames) + "\n");
    // The samples, as sox reads them back in the machine's byte order, are the disc's.
    const std::filesystem::path disc = cd.Folder() / "disc.raw";
    const std::filesystem::path back = cd.Folder() / "back.raw";
    ShellOutput("dd if=" + Quoted(cd.Medium().string()) + " of=" + Quoted(disc.string()) + " bs=2352 skip=" +
                std::to_string(cd.Start(2)) + " count=" + std::to_string(cd.Size(2)) + " status=none");
    ShellOutput("sox " + Quoted(out.string()) + " -t raw " + Quoted(back.string()));
    const ShellResult same = Shell("cmp " + Quoted(disc.string()) + " " + Quoted(back.string()));
    EXPECT_EQ(same.status, 0) << same.output;
    // Only the new file is left.
    EXPECT_EQ(SortedNames(cd.Folder()),
              (std::vector<std::string>{"Track 2.aiff", "back.raw", "cd.state", "cd.state.medium", "disc.raw",
                                        "track1.raw", "track2.raw", "track3.raw"}));
}

TEST(AudioExtraction, AStoppedOrFailedCopyLeavesNoFileAndKeepsTheOldOne)
{
    // Block 2 of track 2 cannot be read, however often it is asked for.
    AudioCD cd({Music(1.2), Music(2.0)}, "read-error=" + std::to_string(90 + 2) + "\n");
    const std::filesystem::path old = cd.Folder() / "old.aiff";
    WriteText(old, "the copy made last week");
    const std::vector<std::string> before = SortedNames(cd.Folder());
    ASSERT_EQ(cd.Start(2), 90);

    struct Case {
        const char* what;
        int trackNumber;
        int64_t stopAfter;
        int32_t error;
    };
    for (const Case& c : {Case{"stopped", 1, 75, kErrUserCanceled}, Case{"unreadable", 2, 1 << 30, 0}}) {
        for (const char* name : {"old.aiff", "new.aiff"}) {
            CAudioCDTrack track(cd.DiscID(), int16_t(c.trackNumber));
            CancellingProgress progress(c.stopAfter);
            const int32_t error = ErrorOf([&] {
                UAudioExtractor::ExtractTrack(track, TFSSpec::FromPOSIXPath((cd.Folder() / name).string()),
                                              &progress, true);
            });
            if (c.error != 0)
                EXPECT_EQ(error, c.error) << c.what;
            else
                EXPECT_NE(error, kNoErr) << c.what;
            EXPECT_EQ(SortedNames(cd.Folder()), before) << c.what << " " << name;
            EXPECT_EQ(ReadText(old), "the copy made last week") << c.what;
        }
    }
}

// The copy is written aside under a name nobody could plant: links at the names writers have used beside
// the target are never followed, whether the copy is stopped or finished, and sox reads the finished file.
TEST(AudioExtraction, LinksPlantedBesideTheTargetAreNeverWrittenThrough)
{
    AudioCD cd({Music(1.5)});
    const std::filesystem::path out = cd.Folder() / "out";
    std::filesystem::create_directories(out);
    const PlantedLinks planted(out, "Track 1.aiff");
    const TFSSpec target = TFSSpec::FromPOSIXPath((out / "Track 1.aiff").string());
    CAudioCDTrack stopped(cd.DiscID(), 1);
    CancellingProgress stopping(40);
    EXPECT_EQ(ErrorOf([&] { UAudioExtractor::ExtractTrack(stopped, target, &stopping, true); }),
              kErrUserCanceled);
    EXPECT_TRUE(planted.Untouched());
    EXPECT_EQ(SortedNames(out).size(), planted.Names().size());
    CAudioCDTrack track(cd.DiscID(), 1);
    CancellingProgress progress(1 << 30);
    UAudioExtractor::ExtractTrack(track, target, &progress, true);
    EXPECT_TRUE(planted.Untouched());
    EXPECT_EQ(SortedNames(out).size(), planted.Names().size() + 1);
    EXPECT_EQ(ShellOutput("soxi -s " + Quoted((out / "Track 1.aiff").string())),
              std::to_string(cd.Size(1) * kFrames) + "\n");
}

// A track whose titles are written while someone has swapped the file aside for a link to a file of
// their own: the titles reach the file being written, through the descriptor its writer holds, and the
// other file stays as it was.
class SwappingTrack : public IExtractableTrack {
public:
    SwappingTrack(IExtractableTrack& track, std::filesystem::path folder, const std::filesystem::path& bait)
        : fTrack(track), fFolder(std::move(folder)), fBait(bait)
    {
    }
    int32_t GetNumSectors() override { return fTrack.GetNumSectors(); }
    void BringOnline(CProgressIndicator* progress) override { fTrack.BringOnline(progress); }
    void ReadSectors(uint8_t* buffer, int32_t count) override { fTrack.ReadSectors(buffer, count); }
    void DoneWriting() override { fTrack.DoneWriting(); }
    void AddMetaInfo(const TFSSpec& file) override
    {
        const std::vector<std::string> names = SortedNames(fFolder);
        ASSERT_EQ(names.size(), 1u) << "only the file aside is in the folder";
        const std::filesystem::path aside = fFolder / names[0];
        const std::filesystem::path moved = fFolder / "moved away";
        std::filesystem::rename(aside, moved);
        std::filesystem::create_symlink(fBait, aside);
        fTrack.AddMetaInfo(file);
        std::filesystem::remove(aside);
        std::filesystem::rename(moved, aside);
    }

private:
    IExtractableTrack& fTrack;
    std::filesystem::path fFolder;
    std::filesystem::path fBait;
};

TEST(AudioExtraction, TitlesAreWrittenIntoTheFileAsideWhateverItsNameNowLeadsTo)
{
    AudioCD cd({Music(1.2)});
    const std::filesystem::path out = cd.Folder() / "out";
    std::filesystem::create_directories(out);
    const std::filesystem::path bait = cd.Folder() / "bait.aiff";
    ShellOutput("sox -n -r 44100 -c 2 -b 16 " + Quoted(bait.string()) + " synth 0.2 sine 440");
    const std::vector<uint8_t> baitBytes = ReadBytes(bait);
    const std::filesystem::path target = out / "Track 1.aiff";
    CAudioCDTrack cdTrack(cd.DiscID(), 1);
    SwappingTrack track(cdTrack, out, bait);
    CancellingProgress progress(1 << 30);
    UAudioExtractor::ExtractTrack(track, TFSSpec::FromPOSIXPath(target.string()), &progress, true);
    EXPECT_EQ(ReadBytes(bait), baitBytes);
    EXPECT_EQ(SortedNames(out), std::vector<std::string>{"Track 1.aiff"});
    // The track's reference chunk went in, and sox still reads every sample.
    const std::vector<uint8_t> written = ReadBytes(target);
    const std::string marker = "APPL";
    EXPECT_NE(std::search(written.begin(), written.end(), marker.begin(), marker.end()), written.end());
    EXPECT_EQ(ShellOutput("soxi -s " + Quoted(target.string())), std::to_string(cd.Size(1) * kFrames) + "\n");
}

TEST(AudioExtraction, TrailingSilenceIsCutToTenBlocksAfterTheLastSound)
{
    // 1 s of silence, 3 s of music, silence: the music ends with block 299 of the track.
    // Track 3 ends in 30 blocks without sound, which would be cut by just 20.
    AudioCD cd({"synth 3 " + kMusic + " pad 1 4", Music(2.0), Music(2.5) + " pad 0 0.4", Music(6.0)});
    CAudioExtractor extractor;
    int32_t start = 0;
    int32_t end = 0;
    extractor.SetDiscSegment(cd.Driver(), cd.Start(1), cd.End(1));
    EXPECT_TRUE(extractor.StripSilence());
    extractor.GetDiscSegment(nullptr, start, end);
    EXPECT_EQ(start, cd.Start(1));
    EXPECT_EQ(end - start, 300 + 10);
    EXPECT_EQ(extractor.GetNumSampleFrames(), 310 * kFrames);

    // Shorter than 151 blocks, or cut by fewer than 21: kept whole.
    for (const int n : {2, 3, 4}) {
        extractor.SetDiscSegment(cd.Driver(), cd.Start(n), cd.End(n));
        EXPECT_FALSE(extractor.StripSilence()) << n;
        extractor.GetDiscSegment(nullptr, start, end);
        EXPECT_EQ(end, cd.End(n)) << n;
    }
}

TEST(AudioExtraction, SoundBelowZeroIsSoundToo)
{
    // After the music, one block whose samples are all far below zero, then silence.
    AudioCD cd({Music(2.0) + " pad 0 2"});
    std::vector<uint8_t> medium = ReadBytes(cd.Medium());
    const size_t block = 200;
    for (size_t i = 0; i < AudioCD::kBlock; i += 2) {
        medium[block * AudioCD::kBlock + i] = 0x30;  // -2000, little-endian
        medium[block * AudioCD::kBlock + i + 1] = 0xF8;
    }
    WriteBytes(cd.Medium(), medium);
    CAudioExtractor extractor;
    extractor.SetDiscSegment(cd.Driver(), cd.Start(1), cd.End(1));
    EXPECT_TRUE(extractor.StripSilence());
    int32_t start = 0;
    int32_t end = 0;
    extractor.GetDiscSegment(nullptr, start, end);
    EXPECT_EQ(end, int32_t(block) + 1 + 10);
}

// Reads the whole segment in pieces of `blocks` blocks.
std::vector<uint8_t> ReadAll(CAudioExtractor& extractor, int32_t total, int32_t blocks)
{
    std::vector<uint8_t> all(size_t(total) * AudioCD::kBlock);
    for (int32_t done = 0; done < total; done += blocks) {
        const int32_t count = std::min(blocks, total - done);
        extractor.ReadSampleFrames(all.data() + size_t(done) * AudioCD::kBlock, count * kFrames);
    }
    return all;
}

TEST(AudioExtraction, ReadsAreExactWithOrWithoutOverlapAndAcrossSegments)
{
    // Silence before the music: every run of zero frames matches a tail of silence.
    AudioCD cd({"synth 3 " + kMusic + " pad 1.5 0", Music(2.2)});
    CAudioExtractor extractor;
    for (const bool overlap : {false, true}) {
        for (const int32_t blocks : {3, 7, 75, 80}) {
            extractor.SetOverlapFlag(overlap);
            extractor.SetDiscSegment(cd.Driver(), cd.Start(1), cd.End(1));
            EXPECT_TRUE(ReadAll(extractor, cd.Size(1), blocks) == cd.BigEndianBlocks(cd.Start(1), cd.Size(1)))
                << "overlap " << overlap << ", " << blocks << " blocks a read";
        }
    }
    EXPECT_EQ(ErrorOf([&] {
                  std::vector<uint8_t> some(AudioCD::kBlock);
                  extractor.ReadSampleFrames(some.data(), 500);
              }),
              kErrParam);

    // Part of track 1 read, then on to track 2, which starts where track 1 ends: track 2's own samples.
    extractor.SetOverlapFlag(false);
    extractor.SetDiscSegment(cd.Driver(), cd.Start(1), cd.End(1));
    std::vector<uint8_t> some(3 * AudioCD::kBlock);
    extractor.ReadSampleFrames(some.data(), 3 * kFrames);
    extractor.SetDiscSegment(cd.Driver(), cd.End(1), cd.End(2));
    extractor.ReadSampleFrames(some.data(), 3 * kFrames);
    EXPECT_TRUE(some == cd.BigEndianBlocks(cd.Start(2), 3));
    // The same one block further on.
    extractor.SetDiscSegment(cd.Driver(), cd.Start(1), cd.End(1));
    extractor.ReadSampleFrames(some.data(), 3 * kFrames);
    extractor.SetDiscSegment(cd.Driver(), cd.End(1) + 1, cd.End(2));
    extractor.ReadSampleFrames(some.data(), 3 * kFrames);
    EXPECT_TRUE(some == cd.BigEndianBlocks(cd.Start(2) + 1, 3));
    // A seek reads from its block; past the end there is only silence.
    extractor.SetDiscSegment(cd.Driver(), cd.Start(2), cd.End(2));
    extractor.SeekTo(10 * kFrames + 100);
    extractor.ReadSampleFrames(some.data(), 3 * kFrames);
    EXPECT_TRUE(some == cd.BigEndianBlocks(cd.Start(2) + 10, 3));
    extractor.SeekTo(cd.Size(2) * kFrames);
    extractor.ReadSampleFrames(some.data(), 3 * kFrames);
    EXPECT_TRUE(std::all_of(some.begin(), some.end(), [](uint8_t byte) { return byte == 0; }));
    EXPECT_EQ(CAudioExtractor::TestDrive(cd.Driver(), cd.Start(2)), kNoErr);
}

TEST(AudioExtraction, EdgeFadesSoftenOnlyWhatWouldClick)
{
    std::vector<uint8_t> sector(AudioCD::kBlock, 0);
    EXPECT_FALSE(DoFadeInAtBegin(sector.data(), kFrames)) << "silence";
    sector[1] = 1;  // the first frame's left sample is 1: above the ramp's 0
    EXPECT_TRUE(NeedsFade(sector.data(), kFrames, true));
    EXPECT_FALSE(NeedsFade(sector.data(), kFrames, false));

    // A loud sector faded out: the last frame goes to 0, the middle of the ramp halves, the rest stays.
    for (size_t i = 0; i < sector.size(); i += 2) {
        sector[i] = 0x70;  // 28,672
        sector[i + 1] = 0x00;
    }
    const std::vector<uint8_t> loud = sector;
    EXPECT_TRUE(DoFadeOutAtEnd(sector.data(), kFrames));
    const auto sample = [&](int32_t frame, int channel) {
        const size_t at = size_t(frame) * 4 + size_t(channel) * 2;
        return int16_t(uint16_t(sector[at] << 8 | sector[at + 1]));
    };
    EXPECT_TRUE(std::equal(sector.begin(), sector.begin() + (kFrames - 20) * 4, loud.begin()));
    EXPECT_EQ(sample(kFrames - 1, 0), 0);
    EXPECT_EQ(sample(kFrames - 1, 1), 0);
    // Frame 10 from the end: 28,672 x 23,169 / 32,767, rounded.
    EXPECT_EQ(sample(kFrames - 11, 0), 20273);
    EXPECT_FALSE(DoFadeOutAtEnd(sector.data(), kFrames)) << "already soft";
}

}  // namespace
