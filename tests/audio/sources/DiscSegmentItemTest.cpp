// The tracks of an audio CD as sound items: made from the track files of the disc's volume, named from
// the title pool, read from the drive that holds the disc, each item at its own place on the disc.
#include "support/AudioCD.h"

#include "audio/items/CSoundItem.h"
#include "audio/items/USoundItem.h"
#include "audio/sources/CDiscSegmentItem.h"
#include "audio/sources/UGreatestHits.h"
#include "audio/sources/UTitlePool.h"
#include "platform/Errors.h"
#include "support/ErrorOf.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// A CD block holds 588 sound frames of four bytes each, 2352 bytes in all, and 75 blocks make one
// second at 44100 Hz. Block numbers times this give frame positions.
constexpr int32_t kFrames = 588;
// Three generated channels are mixed down to two with different weights, so left and right are not
// alike and an exchange of channels would show in the byte comparisons.
const std::string kMusic = "pinknoise sine 196 sine 247 remix 1,2v0.4,3v0.3 1v0.3,2v0.3,3v0.6 norm -4";

std::string Music(double seconds, double silenceAfter = 0)
{
    // The silence is appended after the music and comes last in the track, which is where the
    // factory test needs it.
    return "synth " + std::to_string(seconds) + " " + kMusic + " pad 0 " + std::to_string(silenceAfter);
}

// The disc layer's answers: the test's folder stands for the volume of the disc in the simulated drive,
// its files "N Audio Track.aiff" for the tracks.
class CDVolume : public ISoundItemFactoryServices {
public:
    // Installs itself as the services that sound items consult and keeps the former ones for the
    // destructor to put back. The disc is held by reference, so it must be declared before the
    // volume and outlive it.
    explicit CDVolume(const AudioCD& cd) : fCD(cd) { fBefore = USoundItem::SetServices(this); }
    ~CDVolume() override { USoundItem::SetServices(fBefore); }

    TFSSpec Track(int n) const
    {
        // The file is created empty when absent: its name carries the track number and its place
        // the volume, while the samples come from the drive.
        const std::filesystem::path file = fCD.Folder() / (std::to_string(n) + " Audio Track.aiff");
        if (!std::filesystem::exists(file))
            WriteText(file, "");
        return TFSSpec::FromPOSIXPath(file.string());
    }

    // Two conditions must hold for an audio CD: the volume is that of the test's folder and
    // fIsAudioCD is set. Otherwise the file system is 0, still with kNoErr, so the refusal is left
    // to the caller.
    int32_t GetFSIDForVolume(int16_t volume, int16_t* fileSystem) override
    {
        *fileSystem = volume == Track(1).GetVolume() && fIsAudioCD ? USoundItem::kAudioCDFileSystem : 0;
        return kNoErr;
    }
    uint32_t GetDiscIDForVolume(int16_t) override { return fCD.DiscID(); }
    uint32_t GetTrackForFile(const TFSSpec& file) override
    {
        // stoi stops at the first character that is no digit, so "3 Audio Track.aiff" gives 3. A
        // name without a leading number would throw.
        return uint32_t(std::stoi(file.GetName().UTF8()));
    }
    void CheckDiscTitles(uint32_t, const std::string&) override {}
    int32_t GetVolumeDeviceName(int16_t, std::string& device) override
    {
        device = "sr7";
        return kNoErr;
    }
    std::vector<int16_t> GetMountedVolumes() override { return {}; }
    bool IsValidMultitrackSoundFile(const TFSSpec&) override { return false; }
    std::unique_ptr<CSoundFile> OpenMultitrackTrack(const TFSSpec&, int32_t) override
    {
        LException::Throw(kErrParam);
    }
    TFSSpec GetConvertedItemsFolder(int16_t) override { LException::Throw(kErrParam); }
    void PostMessage(const TCFString& message) override { fMessages.push_back(message.UTF8()); }

    bool fIsAudioCD = true;
    std::vector<std::string> fMessages;

private:
    const AudioCD& fCD;
    ISoundItemFactoryServices* fBefore = nullptr;
};

// Returns what was really read: the buffer is cut to the frame count that Read reports, four bytes
// a frame, so a read at the end of a track yields an empty vector.
std::vector<uint8_t> ReadFrom(CDataPullSocket& source, int32_t frames, int64_t position)
{
    std::vector<uint8_t> bytes(size_t(frames) * 4);
    bytes.resize(size_t(source.Read(bytes.data(), frames, position)) * 4);
    return bytes;
}

TEST(DiscSegmentItem, TwoTracksReadInTurnEachGiveTheirOwnSamples)
{
    AudioCD cd({Music(1.4), Music(2.1), Music(1.8)});
    CDVolume volume(cd);
    TRackPtr<CDiscSegmentItem> first(new CDiscSegmentItem(volume.Track(1), false));
    TRackPtr<CDiscSegmentItem> third(new CDiscSegmentItem(volume.Track(3), false));
    auto copy = TRackPtr<CDiscSegmentItem>(dynamic_cast<CDiscSegmentItem*>(third->Dup().Get()));
    const std::vector<uint8_t> one = cd.BigEndianBlocks(cd.Start(1), cd.Size(1));
    const std::vector<uint8_t> three = cd.BigEndianBlocks(cd.Start(3), cd.Size(3));

    // Reads of different sizes, each at the current position, in turn; the copy reads the same blocks
    // as its original, at a place of its own.
    std::vector<uint8_t> fromFirst, fromThird, fromCopy;
    // The loop goes on until both originals are complete. Track 1 has 105 blocks and needs 21
    // turns of 5, track 3 has 135 and needs 20 turns of 7, so the third item's last turn must add
    // nothing.
    while (fromFirst.size() < one.size() || fromThird.size() < three.size()) {
        using Turn = std::tuple<CDiscSegmentItem*, std::vector<uint8_t>*, int32_t>;
        for (auto [item, into, size] :
             {Turn{first.Get(), &fromFirst, 5 * kFrames}, Turn{third.Get(), &fromThird, 7 * kFrames},
              Turn{copy.Get(), &fromCopy, 1000}}) {
            const std::vector<uint8_t> got = ReadFrom(*item, size, CDataSocket::kCurrentPosition);
            into->insert(into->end(), got.begin(), got.end());
        }
    }
    EXPECT_TRUE(fromFirst == one);
    EXPECT_TRUE(fromThird == three);
    // The copy takes 1000 frames a turn and gets only part of the way, so it is compared with the
    // beginning of the track.
    fromCopy.resize(std::min(fromCopy.size(), three.size()));
    EXPECT_TRUE(fromCopy == std::vector<uint8_t>(three.begin(), three.begin() + ptrdiff_t(fromCopy.size())));
    // A jump, and a read off the grid through the item's own aligning reader.
    EXPECT_TRUE(
        ReadFrom(*third, 1000, 588 * 3 + 10) ==
        std::vector<uint8_t>(three.begin() + (588 * 3 + 10) * 4, three.begin() + (588 * 3 + 1010) * 4));
}

TEST(DiscSegmentItem, ATrackOfAMixedModeDiscIsNamedFromItsNumberAmongTheAudioTracks)
{
    // Entry 1 is data, so the file named as track 3 is entry 4.
    AudioCD cd({Music(1.0), Music(1.0), Music(1.0), Music(1.2)}, "isrc=4:QVAB12600042\n");
    platform::scsi::SimulatedState state;
    ASSERT_EQ(platform::scsi::ReadStateFile(cd.State().string(), state), kNoErr);
    // The state counts tracks from 0, so this makes entry 1 the data track. The driver pool is
    // then made anew, before the volume and the items exist.
    state.tracks[0].audio = false;
    ASSERT_EQ(platform::scsi::WriteStateFile(cd.State().string(), state), kNoErr);
    UCDDriverPool::DisposePool();
    UCDDriverPool::InitPool(true);
    CDVolume volume(cd);
    const uint32_t id = cd.DiscID();
    // The pool goes by the number among the audio tracks, 3, whereas the ISRC above and the block
    // positions below go by the disc entry, 4.
    UTitlePool::SetTrackTitle(id, 3, TCFString("Lanterns"));
    UTitlePool::SetDiscArtist(id, TCFString("The Harbour Band"));
    UTitlePool::SetDiscTitle(id, TCFString("Low Tide"));

    TRackPtr<CDiscSegmentItem> item(new CDiscSegmentItem(volume.Track(3), false));
    EXPECT_EQ(item->GetTrackIndex(), 4);
    EXPECT_EQ(item->GetSourceTrackNum(), 3);
    EXPECT_EQ(item->GetSoundItemType(), kDiscSegmentItemType);
    EXPECT_EQ(item->GetItemName().UTF8(), "Lanterns");
    EXPECT_EQ(item->GetSourceArtist().UTF8(), "The Harbour Band") << "the disc's artist";
    EXPECT_EQ(item->GetSourceAlbum().UTF8(), "Low Tide");
    EXPECT_EQ(item->GetSourceISRC().UTF8(), "QVAB12600042");
    // At 1.2 seconds the track has 90 blocks, which are 52920 frames or 211680 bytes.
    EXPECT_EQ(item->GetFrameCount(), int64_t(cd.Size(4)) * kFrames);
    EXPECT_EQ(item->GetFileLength(), int64_t(cd.Size(4)) * 2352);
    EXPECT_EQ(item->GetUncachedInfo().words,
              (std::array<uint32_t, 4>{id, 4, uint32_t(cd.Start(4)), uint32_t(cd.End(4))}));
    TCFString name, detail;
    item->GetDescription(name, detail);
    EXPECT_EQ(detail, TCFString(CDiscSegmentItem::kStrings, CDiscSegmentItem::kStrTrackKind));
    EXPECT_TRUE(ReadFrom(*item, 2 * kFrames, 0) == cd.BigEndianBlocks(cd.Start(4), 2));

    // A copy has no titles yet; a title given is the pool's.
    auto copy = TRackPtr<CDiscSegmentItem>(dynamic_cast<CDiscSegmentItem*>(item->Dup().Get()));
    EXPECT_EQ(copy->GetItemName().UTF8(), "Audio Track 3");
    EXPECT_EQ(copy->GetStartBlock(), cd.Start(4));
    // The change goes through to the pool and replaces "Lanterns" there, under audio track 3,
    // although the copy itself was still showing a name made from its number.
    EXPECT_TRUE(copy->ChangeSourceTitle(TCFString("Lanterns (live)")));
    EXPECT_EQ(UTitlePool::GetTrackTitle(id, 3).UTF8(), "Lanterns (live)");

    // Reading 1,000 frames straight from the drive is off the block grid.
    CDiscSegmentItem::Adapter adapter;
    adapter.Reader().SetSegment(cd.Driver(), cd.Start(4), cd.End(4));
    EXPECT_EQ(ErrorOf([&] { ReadFrom(adapter, 1000, 0); }), kErrParam);
    // Here the length is one whole block but the start is not on a block boundary. Position and
    // length must both be multiples of 588.
    EXPECT_EQ(ErrorOf([&] { ReadFrom(adapter, 588, 10); }), kErrParam);

    // A file of another volume is no track.
    volume.fIsAudioCD = false;
    // With the flag off the volume reports file system 0, and the constructor posts one message
    // naming the file before it throws error 1.
    EXPECT_EQ(ErrorOf([&] { CDiscSegmentItem(volume.Track(2), false); }), 1);
    ASSERT_EQ(volume.fMessages.size(), 1u);
    EXPECT_NE(volume.fMessages[0].find("2 Audio Track.aiff"), std::string::npos);
}

TEST(DiscSegmentItem, TheFactoryStripsTrailingSilenceButNotFromTheLastTrack)
{
    AudioCD cd({Music(2.0, 3.0), Music(2.0, 3.0)});
    CDVolume volume(cd);
    for (const int n : {1, 2}) {
        CSoundItemSpec spec(volume.Track(n), 0);
        TRackPtr<CSoundItem> item(
            USoundItem::NewSoundItem(spec, CSoundTraits(CSampleType::kSwapped16Bit, 2, 44100), false));
        EXPECT_EQ(item->GetSoundItemType(), kDiscSegmentItemType);
        // Two seconds of music are 150 blocks; ten silent ones stay after them.
        EXPECT_EQ(item->GetFrameCount(), (n == 1 ? 160 : cd.Size(2)) * int64_t(kFrames)) << n;
    }
}

// Answers the question for the disc by putting it back into its drive.
class InsertsTheDisc : public IOfflineDiscWindows {
public:
    explicit InsertsTheDisc(const AudioCD& cd) : fCD(cd) { UGreatestHits::SetWindows(this); }
    // Clears the windows instead of restoring earlier ones, so two of these must not be alive
    // together.
    ~InsertsTheDisc() override { UGreatestHits::SetWindows(nullptr); }
    void PostMessage(int16_t, int16_t, const std::array<TCFString, 4>&) override {}
    void AskForDisc(uint32_t id, const TCFString& name) override
    {
        fAsked.push_back(id);
        EXPECT_EQ(name.UTF8(), "Metallgeschaft");
        // With fInsert false the drive stays empty, which stands for a user who gives up. With
        // true the disc is back before the question returns, and the read can go on.
        Load(fCD, fInsert);
    }
    bool ShowOfflineDiscs(const std::vector<uint32_t>&) override { return false; }

    // Rewrites just the loaded flag and keeps the rest of the drive's state. A failed ASSERT
    // leaves this function alone; the caller carries on.
    static void Load(const AudioCD& cd, bool loaded)
    {
        platform::scsi::SimulatedState state;
        ASSERT_EQ(platform::scsi::ReadStateFile(cd.State().string(), state), kNoErr);
        state.loaded = loaded;
        ASSERT_EQ(platform::scsi::WriteStateFile(cd.State().string(), state), kNoErr);
    }

    bool fInsert = false;
    std::vector<uint32_t> fAsked;

private:
    const AudioCD& fCD;
};

TEST(DiscSegmentItem, ADiscInNoDriveIsAskedForWhenItIsRead)
{
    AudioCD cd({Music(1.0)});
    CDVolume volume(cd);
    TRackPtr<CDiscSegmentItem> item(new CDiscSegmentItem(volume.Track(1), false));
    const uint32_t id = item->GetDiscID();
    InsertsTheDisc windows(cd);
    // Frame 588 is the start of the track's second block, hence Start + 1. The disc is in the
    // drive, so nothing is asked.
    EXPECT_TRUE(ReadFrom(*item, kFrames, kFrames) == cd.BigEndianBlocks(cd.Start(1) + 1, 1));
    InsertsTheDisc::Load(cd, false);
    EXPECT_FALSE(item->IsOnline());
    EXPECT_EQ(ErrorOf([&] { ReadFrom(*item, kFrames, 0); }), 1) << "the user gave up";
    windows.fInsert = true;
    EXPECT_TRUE(ReadFrom(*item, kFrames, 0) == cd.BigEndianBlocks(cd.Start(1), 1));
    // One question for each of the two reads begun without the disc; neither the first read nor
    // IsOnline asked.
    EXPECT_EQ(windows.fAsked, (std::vector<uint32_t>{id, id}));
}

}  // namespace
