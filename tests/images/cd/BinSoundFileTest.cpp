/*
 * Reads each track of a disc image through CBinSoundFile and compares it with the samples the
 * fixture holds for that track. googletest builds a new fixture for each test, so a test may cut,
 * delete or overwrite its image without disturbing the others. ExpectTrack is the common check: it
 * takes a sound that is already initialized, verifies both lengths, then reads the whole track
 * twice. The image track probe is set through static calls on CSoundFile and outlives any one
 * reader, so the test that installs it clears it before and after.
 */
#include "CDImageFixtures.h"

#include "audio/files/CSoundFile.h"
#include "images/cd/CBinFile.h"
#include "support/ErrorOf.h"
#include "support/images/SoxCDImage.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class BinSoundFile : public testing::Test {
protected:
    void ExpectSameAs(const std::vector<char>& bytes, const std::filesystem::path& expected,
                      const std::string& what) const
    {
        fImage.ExpectSameAs({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, expected, what);
    }
    // The track's samples as stored, and as CD audio, both whole.
    void ExpectTrack(CBinSoundFile& sound, int t, const std::string& what)
    {
        // The count is widened to 64 bits before the product. Each frame takes four bytes, so the
        // expected byte length is four times the frame count.
        const int64_t frames = int64_t(SoxCDImage::Sectors(t)) * SoxCDImage::kFramesPerSector;
        // The two length checks are fatal because the buffer below is sized from the expected
        // length. A fatal check leaves just this helper; the calling test goes on with its next
        // track.
        ASSERT_EQ(sound.GetNativeFrameCount(), frames) << what;
        ASSERT_EQ(sound.GetSoundDataLength(), frames * 4) << what;
        std::vector<char> bytes(size_t(frames * 4));
        sound.ReadNativeBytes(bytes.data(), int32_t(bytes.size()), 0);
        ExpectSameAs(bytes, fImage.Track(t), what + " as stored");
        // The buffer is used again without clearing. It still holds the samples as stored, so a
        // read that left it untouched would fail against the CD audio form, whose byte order is
        // the other one.
        sound.ReadCDBytes(bytes.data(), int32_t(bytes.size()), 0);
        ExpectSameAs(bytes, fImage.TrackAsCDAudio(t), what + " as CD audio");
    }

    // The folder must be declared before the image: members are built in order of declaration, and
    // the image takes its path from the folder. Destruction runs the other way, so the folder
    // outlives the image.
    TempFolder fFolder;
    SoxCDImage fImage{fFolder.Path()};
};

TEST_F(BinSoundFile, EachTrackReadsAsSoxMadeIt)
{
    for (int t = 1; t <= SoxCDImage::kTracks; ++t) {
        // The sheet and the data file both name the image.
        for (const std::filesystem::path& file : {fImage.Cue(), fImage.Bin()}) {
            const std::string what = "track " + std::to_string(t) + " of " + file.filename().string();
            CBinSoundFile sound(t, kSoundModeCD);
            sound.Initialize(Spec(file));
            EXPECT_EQ(sound.GetCurrentTrack(), t);
            EXPECT_EQ(sound.GetNumTracks(), SoxCDImage::kTracks);
            EXPECT_EQ(sound.GetSectorSize(), SoxCDImage::kSectorBytes);
            EXPECT_EQ(sound.GetNativeMode().mFormatFlags, CBinSoundFile::kFlagsLittleEndian);
            // Whichever file was passed to Initialize, the sound reports the data file, not the
            // sheet, as its own.
            EXPECT_EQ(sound.GetFSSpec().GetName().UTF8(), "disc.bin");
            ExpectTrack(sound, t, what);
        }
    }
    CBinSoundFile first(1, kSoundModeCD);
    first.Initialize(Spec(fImage.Cue()));
    TCFString name;
    TCFString kind;
    first.GetDescription(name, kind);
    EXPECT_EQ(name.UTF8(), "Grain One");
    EXPECT_FALSE(first.HasPregapData());
    CBinSoundFile second(2, kSoundModeCD);
    second.Initialize(Spec(fImage.Cue()));
    EXPECT_TRUE(second.HasPregapData());
    EXPECT_EQ(second.GetPregapSize(), int32_t(SoxCDImage::kPregapSectors));
    // A second Initialize would lose the open file.
    EXPECT_EQ(ErrorOf([&] { second.Initialize(Spec(fImage.Cue())); }), kErrParam);
}

TEST_F(BinSoundFile, SubchannelBytesAreSkipped)
{
    // The same disc as a Nero image of 2448-byte sectors.
    const std::vector<uint8_t> sectors = fImage.WithSubchannel(ReadBytes(fImage.Bin()));
    const uint64_t raw = 2448;
    // Start of track 2 in sectors, counted from the beginning of the image: all of track 1 and
    // then the stored pregap. Track 3 follows track 2 directly.
    const uint64_t second = SoxCDImage::Sectors(1) + SoxCDImage::kPregapSectors;
    const uint64_t third = second + SoxCDImage::Sectors(2);
    // Each track is given by three byte offsets: pregap start, track start and end. For track 2
    // the first two differ by the pregap; for tracks 1 and 3 they are equal.
    WriteBytes(fFolder / "sub.nrg",
               NeroImage(sectors, {{{16, 2448, 0, 0, SoxCDImage::Sectors(1) * raw, ""},
                                    {16, 2448, SoxCDImage::Sectors(1) * raw, second * raw, third * raw, ""},
                                    {16, 2448, third * raw, third * raw, sectors.size(), ""}}}));
    for (int t = 1; t <= SoxCDImage::kTracks; ++t) {
        CBinSoundFile sound(t, kSoundModeCD);
        sound.Initialize(Spec(fFolder / "sub.nrg"));
        // The reported sector size is the stored one, while ExpectTrack still counts 2352 bytes of
        // sound for each sector. The 96 bytes left over in each must therefore not reach the
        // caller.
        EXPECT_EQ(sound.GetSectorSize(), 2448u);
        ExpectTrack(sound, t, "track " + std::to_string(t) + " of 2448-byte sectors");
    }
}

TEST_F(BinSoundFile, OnlyTheTracksOfTheImageAreOpened)
{
    for (const int32_t track : {0, -1, SoxCDImage::kTracks + 1, 100, 70000}) {
        // Construction accepts any number; the refusal comes from Initialize, which can compare it
        // with the tracks of the image. 70000 is there because it does not fit in 16 bits.
        CBinSoundFile sound(track, kSoundModeCD);
        EXPECT_EQ(ErrorOf([&] { sound.Initialize(Spec(fImage.Cue())); }), kErrParam) << track;
        EXPECT_EQ(sound.GetSoundDataLength(), 0) << track;
    }
}

TEST_F(BinSoundFile, AnImageOfOneTrackOpensAsASoundFile)
{
    // Big-endian samples, as a sheet of type MOTOROLA declares them: read without a swap.
    std::filesystem::copy_file(fImage.TrackAsCDAudio(2), fFolder / "one.bin");
    WriteText(fFolder / "one.cue", "FILE \"one.bin\" MOTOROLA\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
    // Clearing first makes the outcome depend on the install call alone, not on a probe set
    // earlier in the same process.
    CSoundFile::SetImageTrackProbe({});
    CBinSoundFile::InstallImageTrackProbe();
    std::unique_ptr<CSoundFile> reader = CSoundFile::OpenSoundFile(Spec(fFolder / "one.cue"), kSoundModeCD);
    auto* track = dynamic_cast<CBinSoundFile*>(reader.get());
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->GetNativeMode().mFormatFlags, CBinSoundFile::kFlagsBigEndian);
    std::vector<char> bytes(size_t(reader->GetSoundDataLength()));
    // The stored samples already have the CD byte order, so the bytes read must equal the file as
    // it was copied.
    reader->ReadCDBytes(bytes.data(), int32_t(bytes.size()), 0);
    ExpectSameAs(bytes, fImage.TrackAsCDAudio(2), "the one track");

    // An image of several tracks names none of them by itself.
    std::unique_ptr<CSoundFile> other;
    // The error is dropped on purpose: opening may fail or another reader may take the file. If it
    // fails, the pointer stays null and the cast yields null as well.
    ErrorOf([&] { other = CSoundFile::OpenSoundFile(Spec(fImage.Cue()), kSoundModeCD); });
    EXPECT_EQ(dynamic_cast<CBinSoundFile*>(other.get()), nullptr);
    CSoundFile::SetImageTrackProbe({});
}

TEST_F(BinSoundFile, ADamagedOrMissingImageIsAnError)
{
    CImageFileInfo info;
    ASSERT_TRUE(CBinSoundFile::IsValidMultitrackSoundFile(Spec(fImage.Cue()), info));
    EXPECT_EQ(info.NumAudioTracks(), SoxCDImage::kTracks);

    // The data file cut short after the sound was opened: the reading fails, the program goes on.
    {
        CBinSoundFile sound(3, kSoundModeCD);
        sound.Initialize(Spec(fImage.Cue()));
        std::filesystem::resize_file(fImage.Bin(), std::filesystem::file_size(fImage.Bin()) - 40 * 2352);
        // The length is still the one found at opening, so this read asks for the 40 sectors
        // (94,080 bytes) that are no longer there.
        std::vector<char> bytes(size_t(sound.GetSoundDataLength()));
        EXPECT_NE(ErrorOf([&] { sound.ReadCDBytes(bytes.data(), int32_t(bytes.size()), 0); }), 0);
    }
    // Cut so short that the last track starts past its end.
    std::filesystem::resize_file(fImage.Bin(),
                                 (SoxCDImage::Sectors(1) + SoxCDImage::kPregapSectors + 40) * 2352);
    EXPECT_NE(ErrorOf([&] { CBinSoundFile(3, kSoundModeCD).Initialize(Spec(fImage.Cue())); }), 0);

    // No data file at all, or a sheet that is no sheet.
    std::filesystem::remove(fImage.Bin());
    EXPECT_FALSE(CBinSoundFile::IsValidMultitrackSoundFile(Spec(fImage.Cue()), info));
    EXPECT_NE(ErrorOf([&] { CBinSoundFile(1, kSoundModeCD).Initialize(Spec(fImage.Cue())); }), 0);
    // The data file is put back first, so its absence can no longer explain the failures below.
    WriteBytes(fImage.Bin(), RandomBytes(200 * 2352));
    WriteBytes(fImage.Cue(), RandomBytes(600));
    EXPECT_FALSE(CBinSoundFile::IsValidMultitrackSoundFile(Spec(fImage.Cue()), info));
    EXPECT_NE(ErrorOf([&] { CBinSoundFile(1, kSoundModeCD).Initialize(Spec(fImage.Cue())); }), 0);
}

}  // namespace
