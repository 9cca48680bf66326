/*
 * Checks an item that plays an encoded sound file through a reader, taking sox and a second reader
 * on the same file as the measure. The first test compares format, names, tags and samples with
 * those two. The second reads the whole track in order once and uses that result as the reference
 * for random reads, reads past the end and reads through a copy.
 */
#include "ItemFiles.h"

#include "audio/files/CSoundFile.h"
#include "audio/items/CSoundFileItem.h"
#include "platform/Errors.h"
#include "support/ErrorOf.h"

#include <gmock/gmock.h>

namespace {

TEST(SoundFileItem, DeliversTheReadersCDAudioAndIsNamedByItsTitleOrFile)
{
    SoxFiles& sox = SoxFiles::Shared();
    TempFolder folder;
    const std::filesystem::path flac = folder / "Quiet Room.flac";
    // The copy gives the sound a file name of its own, because the item falls back to that name,
    // less its suffix.
    std::filesystem::copy_file(sox.Make("item.flac", "-b 16"), flac);
    TRackPtr<CSoundFileItem> item(new CSoundFileItem(kFlacItemType, Spec(flac)));
    EXPECT_EQ(item->GetSoundItemType(), kFlacItemType);
    EXPECT_EQ(item->GetSampleType(), CSampleType::kSwapped16Bit);
    EXPECT_EQ(item->GetChannels(), 2);
    EXPECT_EQ(item->GetSampleRate(), 44100);
    EXPECT_TRUE(item->ShouldPrecache());
    EXPECT_EQ(item->GetItemName().Ref().toStdString(), "Quiet Room");
    EXPECT_TRUE(item->GetSoundItemSpec() == CSoundItemSpec(Spec(flac), 0));
    EXPECT_EQ(item->GetFileLength(), int64_t(std::filesystem::file_size(flac)));
    // Big-endian 16-bit stereo, sample for sample what sox makes of the file.
    const std::vector<int16_t> ours = ReadInOrder<int16_t>(*item, 777);
    const std::vector<uint8_t> cd = sox.AsCDAudio(flac);
    // Each sample takes two bytes. The sizes must agree before memcmp runs over cd.size() bytes of
    // both buffers, so a mismatch ends the test here.
    ASSERT_EQ(ours.size() * 2, cd.size());
    EXPECT_EQ(std::memcmp(ours.data(), cd.data(), cd.size()), 0);

    // Its title when the file's comments give one, and the reader's own kind.
    const std::filesystem::path ogg = folder / "track07.ogg";
    ShellOutput("oggenc -Q -q 4 -t 'Paper Lanterns' -a 'The Lamplighters' -l 'Evening' -o " +
                Quoted(ogg.string()) + " " + Quoted(sox.Make("s16.wav", "-b 16 -e signed").string()));
    TRackPtr<CSoundFileItem> vorbis(new CSoundFileItem(kOggVorbisItemType, Spec(ogg)));
    EXPECT_EQ(vorbis->GetItemName().Ref().toStdString(), "Paper Lanterns");
    EXPECT_EQ(vorbis->GetSourceArtist().Ref().toStdString(), "The Lamplighters");
    EXPECT_EQ(vorbis->GetSourceAlbum().Ref().toStdString(), "Evening");
    TCFString name, kind;
    vorbis->GetDescription(name, kind);
    std::unique_ptr<CSoundFile> reader = CSoundFile::OpenSoundFile(Spec(ogg), kSoundModeCD);
    TCFString readerName, readerKind;
    reader->GetDescription(readerName, readerKind);
    EXPECT_TRUE(name == readerName && kind == readerKind);
}

TEST(SoundFileItem, ReadsAtAnyPlaceAndItsCopiesReadOnTheirOwn)
{
    SoxFiles& sox = SoxFiles::Shared();
    // At 48 kHz, so that the reader converts its rate.
    const std::filesystem::path flac = sox.Make("item48.flac", "-b 16 -r 48000");
    TRackPtr<CSoundFileItem> item(new CSoundFileItem(kFlacItemType, Spec(flac)));
    const std::vector<int16_t> whole = ReadInOrder<int16_t>(*item, 1234);
    // Frames are counted at the converted rate: three seconds give 132,300 frames, not the 144,000
    // that the file stores at 48 kHz.
    EXPECT_EQ(item->GetFrameCount(), 3 * 44100);
    ReadAtRandom(*item, whole, 20,
                 [](const std::vector<int16_t>& piece, const std::vector<int16_t>& expected, int64_t at) {
                     ASSERT_TRUE(piece == expected) << at;
                 });
    ExpectSilencePastTheEnd(*item, whole);
    ExpectCopyReadsOnItsOwn(item, whole);

    // No reader, no item; a negative position is no place in the file.
    EXPECT_EQ(ErrorOf([] { CSoundFileItem none(kFlacItemType, std::unique_ptr<CSoundFile>()); }),
              kErrAssertion);
    std::vector<int16_t> frames(20);
    // Twenty samples hold the ten stereo frames asked for, so only the position of -20 can cause
    // the error.
    EXPECT_EQ(ErrorOf([&] { item->Read(frames.data(), 10, -20); }), kErrParam);
}

}  // namespace
