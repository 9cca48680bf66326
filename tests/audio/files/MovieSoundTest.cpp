#include "SoxFiles.h"

#include "audio/files/CQTSoundFile.h"
#include "platform/Errors.h"

#include <gmock/gmock.h>

#include <random>

namespace {

// The grainy source put into a movie container by ffmpeg.
std::filesystem::path Contained(const std::string& name, const std::string& options)
{
    return SoxFiles::Shared().Encoded(name, options);
}

TEST(MovieSound, AnyOtherFileIsReadThroughTheMediaLibrariesAsTheyDecodeIt)
{
    SoxFiles& sox = SoxFiles::Shared();
    for (const auto& [name, options] :
         {std::pair{"lossless.mka", "-c:a flac"}, std::pair{"pcm.mov", "-c:a pcm_s16be"},
          // FLAC in Ogg pages, which the Ogg reader leaves to the media libraries.
          std::pair{"lossless.oga", "-c:a flac -f ogg"}}) {
        const std::filesystem::path file = Contained(name, options);
        const std::unique_ptr<CSoundFile> reader = CSoundFile::OpenSoundFile(Spec(file), kSoundModeCD);
        EXPECT_NE(dynamic_cast<CQTSoundFile*>(reader.get()), nullptr) << name;
        const std::vector<uint8_t> ours = ReadWhole(*reader);
        EXPECT_TRUE(ours == sox.AsCDAudio(sox.Make("s16.wav", "-b 16 -e signed"))) << name;
        // Read in random order, the same sound.
        std::unique_ptr<CSoundFile> again = CSoundFile::OpenSoundFile(Spec(file), kSoundModeCD);
        std::mt19937 random(9);
        for (int n = 0; n < 20; ++n) {
            const int64_t at = int64_t(random() % (ours.size() / 4)) * 4;
            const auto count =
                int32_t(std::min<int64_t>(4 * (1 + random() % 8000), int64_t(ours.size()) - at));
            std::vector<uint8_t> piece(static_cast<size_t>(count));
            again->ReadCDBytes(reinterpret_cast<char*>(piece.data()), count, at);
            ASSERT_TRUE(std::equal(piece.begin(), piece.end(), ours.begin() + at)) << name << " at " << at;
        }
        TCFString shown, kind;
        reader->GetDescription(shown, kind);
        EXPECT_THAT(kind.Ref().toStdString(), testing::HasSubstr("Stereo, 44100 Hz")) << name;
    }
    // Lossy sound in movie containers: what ffmpeg decodes, over the length the container tells.
    for (const auto& [name, options] :
         {std::pair{"aac.m4a", "-c:a aac -b:a 128k"}, std::pair{"wma.wma", "-c:a wmav2"}}) {
        const std::filesystem::path file = Contained(name, options);
        const std::vector<uint8_t> ours = ReadWhole(*CSoundFile::OpenSoundFile(Spec(file), kSoundModeCD));
        const std::filesystem::path raw = file.string() + ".raw";
        ShellOutput("ffmpeg -v error -y -threads 1 -i " + Quoted(file.string()) + " -f s16be " +
                    Quoted(raw.string()));
        std::vector<uint8_t> theirs = ReadBytes(raw);
        EXPECT_LT(std::abs(int64_t(ours.size()) - int64_t(theirs.size())), 44100 / 10 * 4) << name;
        theirs.resize(std::min(ours.size(), theirs.size()));
        EXPECT_TRUE(std::equal(theirs.begin(), theirs.end(), ours.begin())) << name;
        // Read again from behind where the decoder stands: a decoder that only went back to the start
        // of its stream gave other samples than its first decode.
        std::unique_ptr<CSoundFile> again = CSoundFile::OpenSoundFile(Spec(file), kSoundModeCD);
        for (const int64_t at :
             {int64_t(ours.size() / 2) / 4 * 4, int64_t(4000), int64_t(ours.size() / 3) / 4 * 4}) {
            std::vector<uint8_t> piece(8000);
            again->ReadCDBytes(reinterpret_cast<char*>(piece.data()), int32_t(piece.size()), at);
            EXPECT_TRUE(std::equal(piece.begin(), piece.end(), ours.begin() + at)) << name << " at " << at;
        }
    }
    // Nothing to hear: refused.
    TempFolder folder;
    WriteBytes(folder / "notes.txt", RandomBytes(10000));
    EXPECT_FALSE(CQTSoundFile::IsValidQTSoundFile(Spec(folder / "notes.txt")));
}

}  // namespace
