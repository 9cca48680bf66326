/*
 * Drives USoundItem::NewSoundItem with real files of many formats and checks which kind of item
 * comes back, or which error and message. Tests that depend on volumes, multitrack images or
 * messages first put a FakeServices in place, which answers the factory's questions from its
 * fields and records what it was asked. The spec passed in also carries a result back: after an
 * audio CD was looked up, the test reads the disc's new volume from it.
 */
#include "MarkedSoundFiles.h"

#include "audio/files/CSoundFile.h"
#include "audio/files/SoundMode.h"
#include "audio/items/CSoundItem.h"
#include "audio/items/USoundItem.h"
#include "core/LException.h"
#include "core/types/UFSSpec.h"
#include "platform/Errors.h"
#include "support/ErrorOf.h"

#include <gmock/gmock.h>

namespace {

// The traits handed to the factory ask for swapped samples, yet the finished items report plain
// k16Bit.
const CSoundTraits kCDBigEndian(CSampleType::kSwapped16Bit, 2, 44100);

// The services of the disc layer, with what a test sets.
class FakeServices : public ISoundItemFactoryServices {
public:
    // Installs itself for its own lifetime and puts the earlier services back at the end. It must
    // therefore exist before the factory is called, and several of them would have to be destroyed
    // in the reverse order of their making.
    FakeServices() { fBefore = USoundItem::SetServices(this); }
    ~FakeServices() override { USoundItem::SetServices(fBefore); }

    int32_t GetFSIDForVolume(int16_t volume, int16_t* fileSystem) override
    {
        *fileSystem = 0;
        // This test comes before the audio CD one, so a test can set fGoneVolume to fAudioCDVolume
        // and make the disc's old volume vanish although its number still matches below.
        if (volume == fGoneVolume)
            return kErrNoSuchVolume;
        if (volume == fAudioCDVolume || volume == fRemountedVolume)
            *fileSystem = USoundItem::kAudioCDFileSystem;
        return kNoErr;
    }
    uint32_t GetDiscIDForVolume(int16_t volume) override { return volume == fAudioCDVolume ? 0x0A1B2C3D : 0; }
    uint32_t GetTrackForFile(const TFSSpec&) override { return 1; }
    void CheckDiscTitles(uint32_t discID, const std::string& device) override
    {
        fChecked.push_back(discID);
        EXPECT_EQ(device, "disk4");
    }
    int32_t GetVolumeDeviceName(int16_t volume, std::string& device) override
    {
        // Both CD volumes name the same device, the one CheckDiscTitles expects, so they stand for
        // one disc in one drive.
        device = volume == fAudioCDVolume || volume == fRemountedVolume ? "disk4" : "disk1";
        return kNoErr;
    }
    // The old CD volume is not listed here, even while GetFSIDForVolume still answers for it: only
    // -201 can be found as the disc's present place.
    std::vector<int16_t> GetMountedVolumes() override { return {-100, fRemountedVolume}; }
    bool IsValidMultitrackSoundFile(const TFSSpec& file) override
    {
        return file.GetName().UTF8() == "image.bin";
    }
    std::unique_ptr<CSoundFile> OpenMultitrackTrack(const TFSSpec& file, int32_t track) override
    {
        // The track number is only recorded, and the whole file is opened as an ordinary sound.
        // That works because the test's image is a copy of a WAVE file.
        fTrack = track;
        return CSoundFile::OpenSoundFile(file, kSoundModeCD);
    }
    TFSSpec GetConvertedItemsFolder(int16_t) override { LException::Throw(kErrParam); }
    void PostMessage(const TCFString& message) override { fMessages.push_back(message.UTF8()); }

    int16_t fAudioCDVolume = -200;
    int16_t fRemountedVolume = -201;
    int16_t fGoneVolume = -300;
    int32_t fTrack = 0;
    std::vector<uint32_t> fChecked;
    std::vector<std::string> fMessages;

private:
    ISoundItemFactoryServices* fBefore = nullptr;
};

// The spec is taken by reference because the factory may change it, and the audio CD test looks at
// it after the call has thrown.
TRackPtr<CSoundItem> Made(CSoundItemSpec& spec)
{
    return TRackPtr<CSoundItem>(USoundItem::NewSoundItem(spec, kCDBigEndian, false));
}

TEST(SoundItemFactory, EachKindOfFileGetsItsSource)
{
    SoxFiles& sox = SoxFiles::Shared();
    const struct {
        std::filesystem::path file;
        SoundItemType type;
    } cases[] = {
        {sox.Encoded("factory.mp3", "-c:a libmp3lame -b:a 192k -write_xing 0"), kMP3ItemType},
        // One that opens with an encoder's information frame in a channel mode of its own.
        {sox.Encoded("factory-xing.mp3", "-c:a libmp3lame -b:a 192k"), kMP3ItemType},
        {sox.Make("factory.flac", ""), kFlacItemType},
        {sox.Make("factory.ogg", ""), kOggVorbisItemType},
        {sox.Encoded("factory.mp2", "-c:a mp2 -b:a 192k"), kMP2ItemType},
        {sox.Make("factory.wav", "-b 16 -e signed"), kWaveFileType},
        {sox.Make("factory.aiff", "-b 16 -e signed"), kAiffFileType},
        // WAVE files of the extensible format are left to the media libraries.
        {sox.Make("factory-24.wav", "-b 24 -e signed"), kQTSoundItemType},
        {sox.Encoded("factory.m4a", "-c:a aac -b:a 128k"), kQTSoundItemType},
    };
    for (const auto& c : cases) {
        CSoundItemSpec spec(Spec(c.file), 0);
        TRackPtr<CSoundItem> item = Made(spec);
        EXPECT_EQ(item->GetSoundItemType(), c.type) << c.file;
        EXPECT_EQ(item->GetSampleType(), CSampleType::k16Bit) << c.file;
        // The sounds last three seconds. The lower bound leaves room for coders that do not keep
        // the exact number of frames.
        EXPECT_GT(item->ItemDuration().ticks, 2.9 * KDuration::kTicksPerSecond) << c.file;
    }
}

TEST(SoundItemFactory, PCMFilesTheirRegionsAndSplitPairsGetTheirItems)
{
    TempFolder folder;
    MarkedSoundFiles& files = MarkedSoundFiles::Shared();
    // Index 0 means the whole file, and index 1 its first region. The cue at frame 44,100 has a
    // length of 1,000 frames, which is the count expected of the region below.
    const std::filesystem::path wave =
        files.Write(folder / "cues.wav", "wave", {"fmt", "data", "cue:5@44100", "adtl:ltxt@5@1000@rgn "});
    // An AIFF region is bounded by two markers: from 100 to 300 gives 200 frames.
    const std::filesystem::path aiff =
        files.Write(folder / "peaks.aif", "aiff", {"COMM", "SSND", "MARK:1@100@a,2@300@b", "APPL:1@x@1@2"});
    const std::filesystem::path mono = SoxFiles::Shared().Make("factory-mono.wav", "-b 16 -e signed -c 1");
    // Two mono files whose names differ only in _L and _R form one split item. Opening the right
    // half is enough, and the pair has the frame count of one half, 132,300, not the sum.
    files.Write(folder / "Pair_L.wav", "wave", {"fmt", "data"}, mono);
    files.Write(folder / "Pair_R.wav", "wave", {"fmt", "data"}, mono);
    // A file without a suffix is known by its type code.
    std::filesystem::copy_file(aiff, folder / "Untitled");
    UFSSpec::SetCreatorAndType(Spec(folder / "Untitled"), 0, uint32_t(platform::FourCharCode("AIFF")));
    const struct {
        std::filesystem::path file;
        int32_t index;
        SoundItemType type;
        int64_t frames;
    } cases[] = {
        {wave, 0, kWaveFileType, 132300},
        {wave, 1, kWaveRegionType, 1000},
        {aiff, 1, kAiffRegionType, 200},
        {folder / "Pair_R.wav", 0, kWaveSplitFileType, 132300},
        {folder / "Untitled", 0, kAiffFileType, 132300},
    };
    for (const auto& c : cases) {
        CSoundItemSpec spec(Spec(c.file), c.index);
        TRackPtr<CSoundItem> item = Made(spec);
        EXPECT_EQ(item->GetSoundItemType(), c.type) << c.file << " " << c.index;
        EXPECT_EQ(item->GetSource()->GetFrameCount(), c.frames) << c.file << " " << c.index;
    }
}

TEST(SoundItemFactory, ATrackOfAMultitrackImageIsReadThroughItsReader)
{
    FakeServices services;
    SoxFiles& sox = SoxFiles::Shared();
    const std::filesystem::path image = sox.Folder() / "image.bin";
    std::filesystem::copy_file(sox.Make("track.wav", "-b 16 -e signed"), image,
                               std::filesystem::copy_options::overwrite_existing);
    // For a file accepted as a multitrack image, the spec's index is the track number. It is 2
    // here, so that it differs from the 0 that fTrack starts with.
    CSoundItemSpec spec(Spec(image), 2);
    TRackPtr<CSoundItem> item = Made(spec);
    EXPECT_EQ(item->GetSoundItemType(), kImageTrackItemType);
    EXPECT_EQ(services.fTrack, 2);
}

TEST(SoundItemFactory, AFileNothingReadsIsReportedOnce)
{
    FakeServices services;
    const std::filesystem::path noise = SoxFiles::Shared().Folder() / "Not sound.dat";
    WriteText(noise, std::string(10000, 'x'));
    CSoundItemSpec spec(Spec(noise), 0);
    EXPECT_EQ(ErrorOf([&] { Made(spec); }), 1);
    // The count is asserted, not just expected, because the next line indexes the first message.
    ASSERT_EQ(services.fMessages.size(), 1u);
    EXPECT_THAT(services.fMessages[0], testing::HasSubstr("Not sound.dat"));
    // Without a folder for converted copies, a conversion cannot be kept: reported the same way.
    EXPECT_EQ(ErrorOf([&] { USoundItem::NewSoundItem(spec, kCDBigEndian, true); }), 1);
    EXPECT_EQ(services.fMessages.size(), 2u);
}

TEST(SoundItemFactory, AnAudioCDIsFollowedToWhereItWasMountedAgain)
{
    FakeServices services;
    const TFSSpec track(services.fAudioCDVolume, 2, TCFString("1 Audio Track.aiff", kCFStringEncodingUTF8));
    CSoundItemSpec spec(track, 0);
    // No drive holds the disc.
    EXPECT_EQ(ErrorOf([&] { Made(spec); }), kErrNoSuchVolume);
    // Titles were checked once, with the ID that only the old volume answers with.
    EXPECT_THAT(services.fChecked, testing::ElementsAre(0x0A1B2C3D));
    // The error does not undo the search: the spec already names volume -201 instead of -200 when
    // the call throws.
    EXPECT_EQ(spec.GetFile().GetVolume(), services.fRemountedVolume);

    // Once the old volume is gone, its number still leads to the disc's new one.
    services.fGoneVolume = services.fAudioCDVolume;
    // A fresh spec is needed, since the first one no longer holds the old volume number.
    CSoundItemSpec old(track, 0);
    EXPECT_EQ(ErrorOf([&] { Made(old); }), kErrNoSuchVolume);
    EXPECT_EQ(old.GetFile().GetVolume(), services.fRemountedVolume);
    EXPECT_EQ(old.GetFile().GetName().UTF8(), "1 Audio Track.aiff");
    // Still the one check from the first attempt: with the old volume gone, no further one was
    // made.
    EXPECT_EQ(services.fChecked.size(), 1u);
}

}  // namespace
