/*
 * Checks the MP3 sound item against ffmpeg's own decoding, and its naming, tags, copies and
 * refusals. The tests get their streams from Encoded or build files in a temporary folder, open
 * them as items and pass those to the shared checks of ItemFiles.h. Those checks compare against a
 * `whole` that has to be read in order beforehand. The last test gives the constructor contents
 * that are not an MP3 stream and expects it to throw.
 */
#include "ItemFiles.h"

#include "audio/items/CMP3Item.h"
#include "core/LException.h"
#include "support/ErrorOf.h"

#include <gmock/gmock.h>

namespace {

// The grainy source encoded by ffmpeg's MP3 encoder, without an information frame.
std::filesystem::path Encoded(const std::string& name, const std::string& options)
{
    // Three tests ask for item-cbr.mp3, each with the same options; keep one name tied to one set
    // of options.
    return SoxFiles::Shared().Encoded(name, options + " -c:a libmp3lame -write_xing 0");
}

TEST(MP3Item, DeliversTheStreamInItsOwnChannelsAndRateAsFFmpegDecodesIt)
{
    const struct {
        const char* name;
        const char* options;
        int rate;
        int channels;
    } cases[] = {
        {"item-cbr.mp3", "-b:a 192k", 44100, 2},
        {"item-mono22.mp3", "-ac 1 -ar 22050 -b:a 48k", 22050, 1},  // MPEG-2
        {"item-high48.mp3", "-ar 48000 -b:a 256k", 48000, 2},
    };
    for (const auto& c : cases) {
        const std::filesystem::path file = Encoded(c.name, c.options);
        TRackPtr<CMP3Item> item(new CMP3Item(Spec(file)));
        EXPECT_EQ(item->GetSampleType(), CSampleType::k16Bit) << c.name;
        EXPECT_EQ(item->GetChannels(), c.channels) << c.name;
        EXPECT_EQ(item->GetSampleRate(), c.rate) << c.name;
        EXPECT_TRUE(item->ShouldPrecache()) << c.name;
        EXPECT_EQ(item->GetSoundItemType(), kMP3ItemType);
        // Pieces of an odd length, so that reads cross the packets anywhere.
        const std::vector<int16_t> ours = ReadInOrder<int16_t>(*item, 1001);
        // Streams of different lengths count as 65,536 apart, so this also checks the number of
        // frames, not just the samples.
        EXPECT_LE(LargestSampleDifference(ours, FFmpegSamples(file, "", "", "own")), 2) << c.name;
        // A seek into a stream of the lower sampling frequencies can be a step off at an isolated sample.
        ReadAtRandom(
            *item, ours, 25,
            [&](const std::vector<int16_t>& piece, const std::vector<int16_t>& expected, int64_t at) {
                ASSERT_LE(LargestSampleDifference(piece, expected), 1) << c.name << " at " << at;
            });
    }
}

TEST(MP3Item, ReadsPastTheEndAndBeforeTheStartAsSilence)
{
    TRackPtr<CMP3Item> item(new CMP3Item(Spec(Encoded("item-cbr.mp3", "-b:a 192k"))));
    const int64_t frames = item->GetFrameCount();
    ASSERT_GT(frames, 44100 * 3);
    const std::vector<int16_t> whole = ReadInOrder<int16_t>(*item, 4096);
    ExpectSilencePastTheEnd(*item, whole);
    // So is a stretch ending at frame 0.
    std::vector<int16_t> lead(400, 1);
    // Frames -100 to 99 are asked for: 100 silent frames, then the first 100 of the sound, which
    // at two channels is 200 samples each. The buffer starts out filled with ones, so the silence
    // must really be written.
    EXPECT_EQ(item->Read(lead.data(), 200, -100), 200);
    EXPECT_TRUE(std::all_of(lead.begin(), lead.begin() + 200, [](int16_t s) { return s == 0; }));
    EXPECT_TRUE(std::equal(lead.begin() + 200, lead.end(), whole.begin()));
}

TEST(MP3Item, IsNamedByItsTitleOrItsFileAndCopiesReadOnTheirOwn)
{
    TempFolder folder;
    const std::filesystem::path plain = folder / "Evening Walk.mp3";
    // Both files are copies, because an untitled item takes its name from the file and the tags
    // below are written into the file itself.
    std::filesystem::copy_file(Encoded("item-cbr.mp3", "-b:a 192k"), plain);
    const std::filesystem::path titled = folder / "track01.mp3";
    std::filesystem::copy_file(plain, titled);
    ShellOutput("mid3v2 -t 'Harbour Lights' -a 'The Quay' -A 'Night Boats' " + Quoted(titled.string()));

    TRackPtr<CMP3Item> untitled(new CMP3Item(Spec(plain)));
    TCFString name, kind;
    untitled->GetDescription(name, kind);
    EXPECT_EQ(name.Ref().toStdString(), "Evening Walk");
    EXPECT_EQ(kind.Ref().toStdString(), "MP3 audio file");
    EXPECT_TRUE(untitled->GetSourceArtist().IsEmpty());

    TRackPtr<CMP3Item> item(new CMP3Item(Spec(titled)));
    EXPECT_EQ(item->GetItemName().Ref().toStdString(), "Harbour Lights");
    EXPECT_EQ(item->GetSourceArtist().Ref().toStdString(), "The Quay");
    EXPECT_EQ(item->GetSourceAlbum().Ref().toStdString(), "Night Boats");
    EXPECT_TRUE(item->GetSoundItemSpec() == CSoundItemSpec(Spec(titled), 0));
    EXPECT_EQ(item->GetFileLength(), int64_t(std::filesystem::file_size(titled)));
    // Seconds since 1904, as the file system tells them.
    const int64_t unixSeconds = std::stoll(ShellOutput("stat -c %Y " + Quoted(titled.string())));
    // The sum is compared as 32 unsigned bits, which hold seconds since 1904 until the year 2040.
    EXPECT_EQ(item->GetTimeStamp(), uint32_t(unixSeconds + 2082844800));

    // Read through a separate item that ends with this statement, so `item` itself is still unread
    // when the copy check starts.
    const std::vector<int16_t> whole =
        ReadInOrder<int16_t>(*TRackPtr<CMP3Item>(new CMP3Item(Spec(titled))), 4096);
    ExpectCopyReadsOnItsOwn(item, whole);
    TRackPtr<CMP3Item> copy;
    ASSERT_TRUE(item->Dup().DynCast(copy));
    EXPECT_EQ(copy->GetItemName().Ref().toStdString(), "Harbour Lights");
}

TEST(MP3Item, AFileTheFrameReaderRefusesMakesNoItem)
{
    TempFolder folder;
    WriteBytes(folder / "noise.mp3", RandomBytes(50000));
    // The expected code is 1, where the Layer II item's tests expect kErrBadFileFormat for a
    // refused file.
    EXPECT_EQ(ErrorOf([&] { CMP3Item item(Spec(folder / "noise.mp3")); }), 1);
    const std::filesystem::path layer2 = folder / "layer2.mp3";
    // `-f mp2` settles the contents whatever the extension says: proper MPEG audio frames, but of
    // Layer II, under an .mp3 name.
    ShellOutput("ffmpeg -v error -y -i " +
                Quoted(SoxFiles::Shared().Make("s16.wav", "-b 16 -e signed").string()) + " -c:a mp2 -f mp2 " +
                Quoted(layer2.string()));
    EXPECT_EQ(ErrorOf([&] { CMP3Item item(Spec(layer2)); }), 1);
}

}  // namespace
