#include "MovieFixtures.h"

#include "export/atoms/AtomTypes.h"
#include "export/atoms/AtomWalk.h"
#include "export/atoms/UQTUtilsMPEG4Audio.h"
#include "platform/Errors.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

namespace {

using atoms::Type;

std::string DecodedSound(const std::filesystem::path& file)
{
    return ShellOutput("ffmpeg -nostdin -v error -i " + Quoted(file.string()) +
                       " -map 0:a -c:a pcm_s32le -f md5 -");
}

void MakeSong(const std::filesystem::path& file, const std::string& codec, const std::string& more = "")
{
    ShellOutput("ffmpeg -nostdin -v error -f lavfi -i anoisesrc=d=3:c=brown:r=44100 -af volume=0.4 -ac 2 " +
                more + " -c:a " + codec + " -y " + Quoted(file.string()));
}

}  // namespace

TEST(MPEG4Audio, RateIndexesAndChannelConfigurations)
{
    struct Rate {
        int32_t rate;
        bool escape;
        int32_t index;
    } rates[] = {{44100, false, 4}, {7350, false, 12}, {50000, false, 3}, {100000, false, 0},
                 {5000, false, 11}, {50000, true, 15}, {48000, true, 3}};
    for (const auto& r : rates)
        EXPECT_EQ(UQTUtilsMPEG4Audio::GetM4ASampleRateIndex(r.rate, r.escape), r.index) << r.rate;
    EXPECT_EQ(UQTUtilsMPEG4Audio::GetM4AChannelConfiguration(0x7C0006, false), 6);
    EXPECT_EQ(UQTUtilsMPEG4Audio::GetM4AChannelConfiguration(0x930000, false), 1);
    EXPECT_EQ(UQTUtilsMPEG4Audio::GetM4AChannelConfiguration(0x93000C, false), 7);
    EXPECT_EQ(UQTUtilsMPEG4Audio::GetM4AChannelConfiguration(0x93000C, true), 0);
}

TEST(MPEG4Audio, DescriptorMatchesWhatTheEncoderMakesAndReadsBack)
{
    std::vector<uint8_t> esds(256);
    ASSERT_EQ(UQTUtilsMPEG4Audio::WriteM4ADescriptor(esds, 44100, 0x650002, 128000, true), 51);
    EXPECT_EQ(esds[12 + 31], 0x12);
    EXPECT_EQ(esds[12 + 32], 0x10);
    ASSERT_EQ(
        UQTUtilsMPEG4Audio::WriteM4ADescriptor(std::span(esds).subspan(12), 48000, 0x640001, 64000, false),
        39);
    EXPECT_EQ(esds[12 + 31], 0x11);
    EXPECT_EQ(esds[12 + 32], 0x88);

    // The configuration bytes are those the AAC encoder itself reports for the same sound.
    TempFolder folder;
    MakeSong(folder / "a.m4a", "aac -b:a 128k");
    const std::string probed =
        ShellOutput("ffprobe -v error -show_entries stream=extradata -show_data -of default=nw=1 " +
                    Quoted((folder / "a.m4a").string()));
    EXPECT_NE(probed.find("1210"), std::string::npos) << probed;

    // The cookie a movie keeps: 'frma', 'mp4a', the descriptor and a terminator.
    std::vector<uint8_t> cookie = {0, 0, 0, 12, 'f', 'r', 'm', 'a', 'm', 'p', '4', 'a',
                                   0, 0, 0, 12, 'm', 'p', '4', 'a', 0,   0,   0,   0};
    cookie.resize(24 + 51);
    UQTUtilsMPEG4Audio::WriteM4ADescriptor(std::span(cookie).subspan(24), 44100, 0x650002, 160000, true);
    cookie.insert(cookie.end(), {0, 0, 0, 8, 0, 0, 0, 0});
    EXPECT_EQ(UQTUtilsMPEG4Audio::GetMPEG4AudioDataRate(cookie), 160000);
    ASSERT_EQ(UQTUtilsMPEG4Audio::AdjustCodecSettings(cookie, 22050, 1, 16), 0);
    EXPECT_EQ(atoms::U16(cookie, 24 + 12 + 31), 0x1388) << "AAC LC, index 7, mono";
    EXPECT_EQ(UQTUtilsMPEG4Audio::GetMPEG4AudioDataRate(cookie), 160000) << "bit rates stay";

    // Damaged cookies.
    auto wrongFormat = cookie;
    wrongFormat[11] = 'b';
    EXPECT_EQ(UQTUtilsMPEG4Audio::GetMPEG4AudioDataRate(wrongFormat), 0);
    EXPECT_EQ(UQTUtilsMPEG4Audio::AdjustCodecSettings(wrongFormat, 22050, 1, 16), kErrParam);
    auto cut = cookie;
    cut.resize(24 + 40);
    EXPECT_EQ(UQTUtilsMPEG4Audio::GetMPEG4AudioDataRate(cut), 0);
    EXPECT_EQ(UQTUtilsMPEG4Audio::AdjustCodecSettings(cut, 22050, 1, 16), kErrParam);
}

TEST(MPEG4Audio, LosslessCookie)
{
    LosslessCookie cookie;
    UQTUtilsMPEG4Audio::GetLosslessCookie(cookie, 16, 2, 44100);
    EXPECT_EQ(atoms::U32(cookie.bytes, 16), Type("alac"));
    EXPECT_EQ(cookie.bytes[29], 16);
    EXPECT_EQ(cookie.bytes[33], 2);
    EXPECT_EQ(atoms::U32(cookie.bytes, 36), 16u * 2 * 4096 / 12);
    EXPECT_EQ(atoms::U32(cookie.bytes, 40), 2u * 44100 * 16 / 2);
    EXPECT_EQ(atoms::U32(cookie.bytes, 44), 44100u);
    ASSERT_EQ(UQTUtilsMPEG4Audio::AdjustCodecSettings(cookie.bytes, 96000, 6, 24), 0);
    EXPECT_EQ(cookie.bytes[29], 24);
    EXPECT_EQ(atoms::U32(cookie.bytes, 36), 6u * 4096 * 24 / 12);
    EXPECT_EQ(atoms::U32(cookie.bytes, 44), 96000u);
}

TEST(MPEG4Audio, MoviesWithAACOrLosslessSoundBecomeM4AFiles)
{
    struct Case {
        const char* name;
        const char* codec;
        bool video;
    } cases[] = {
        {"aac.mov", "aac -b:a 128k", false},
        {"alac.mov", "alac", false},
        {"movie.mp4", "aac", true},
        {"moved.mov", "alac", true},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        const auto file = folder / c.name;
        if (c.video) {
            MovieRecipe recipe =
                Recipe("320x180", 3, "libx264 -bf 2", c.codec, file.extension() == ".mov" ? "mov" : "mp4");
            MakeMovie(file, recipe);
        } else {
            // Room reserved in front, as the exporters reserve it.
            MakeSong(file, c.codec, "-moov_size 8000");
        }
        const std::string sound = DecodedSound(file);
        ASSERT_EQ(UQTUtilsMPEG4Audio::ConvertFileToM4A(SpecOf(file)), 0) << c.name;

        const auto top = TopLevelAtoms(file);
        ASSERT_GE(top.size(), 3u) << c.name;
        EXPECT_EQ(top[0], "ftyp");
        const auto moov = std::find(top.begin(), top.end(), "moov");
        const auto mdat = std::find(top.begin(), top.end(), "mdat");
        ASSERT_NE(moov, top.end());
        // The movie atom goes into the room in front when there is some, else behind the media data.
        EXPECT_EQ(moov < mdat, !c.video) << c.name;
        const std::string brands = ShellOutput("AtomicParsley " + Quoted(file.string()) + " --brands");
        EXPECT_NE(brands.find("Major Brand: M4A "), std::string::npos) << brands;
        EXPECT_EQ(Probe(file, "-show_entries stream=codec_type"), "codec_type=audio\n") << c.name;
        EXPECT_EQ(DecodedSound(file), sound) << c.name << ": the sound decodes to the same samples";
    }
}

TEST(MPEG4Audio, FilesThatCannotBecomeM4AStayAsTheyWere)
{
    TempFolder folder;
    const auto mp3 = folder / "mp3.mov";
    MakeSong(mp3, "libmp3lame");
    const auto silent = folder / "silent.mp4";
    MakeMovie(silent, Recipe("176x144", 1, "libx264", ""));
    const auto cramped = folder / "cramped.mov";
    MakeSong(cramped, "aac");
    {
        // The media data moved to 20: no room for a new 'ftyp'.
        auto bytes = ReadBytes(cramped);
        ASSERT_EQ(atoms::U32(bytes, 20 + 4), Type("wide"));
        bytes.erase(bytes.begin() + 20, bytes.begin() + 28);
        WriteBytes(cramped, bytes);
    }
    const auto cut = folder / "cut.mov";
    MakeSong(cut, "aac");
    {
        auto bytes = ReadBytes(cut);
        bytes.resize(bytes.size() - 200);
        WriteBytes(cut, bytes);
    }
    for (const auto& file : {mp3, silent, cramped, cut}) {
        const auto before = ReadBytes(file);
        EXPECT_EQ(UQTUtilsMPEG4Audio::ConvertFileToM4A(SpecOf(file)), kErrFileNotFound) << file.filename();
        EXPECT_EQ(ReadBytes(file), before) << file.filename();
    }
    EXPECT_EQ(UQTUtilsMPEG4Audio::ConvertFileToM4A(SpecOf(folder / "missing.mov")), kErrFileNotFound);
}
