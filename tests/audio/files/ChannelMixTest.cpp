// Sound of more channels than CD audio is mixed down into its two as sox mixes it with the same gains:
// nothing of a 5.1 file's centre (dialogue) or surrounds is lost, whatever order its kind of file keeps
// the channels in.
#include "SoxFiles.h"

#include "audio/files/CSoundFile.h"
#include "audio/files/ChannelMix.h"

#include <gmock/gmock.h>

namespace fs = std::filesystem;

namespace {

TEST(ChannelMix, FiveOneFilesOfEveryKindMixDownAsSoxMixesThem)
{
    TempFolder temp;
    // A tone of its own in each channel, in the order of WAVE files: front left and right, centre, low
    // frequency, back left and right.
    const fs::path wave = temp / "six.wav";
    ShellOutput("sox -n -r 44100 -b 16 -c 6 " + Quoted(wave.string()) +
                " synth 3 sine 300 sine 500 sine 700 sine 60 sine 900 sine 1100 gain -3");
    const fs::path aiff = temp / "six.aiff";
    const fs::path flac = temp / "six.flac";
    const fs::path ogg = temp / "six.ogg";
    ShellOutput("sox " + Quoted(wave.string()) + " " + Quoted(aiff.string()));
    ShellOutput("sox " + Quoted(wave.string()) + " " + Quoted(flac.string()));
    // Ogg Vorbis keeps the centre between left and right and the low frequency last.
    ShellOutput("ffmpeg -v error -y -i " + Quoted(wave.string()) + " -c:a libvorbis " + Quoted(ogg.string()));
    // Front channel at 1, centre and back at 0.7071, each side scaled by their sum so that it cannot clip.
    const std::string waveMix = "remix 1v0.41421,3v0.29289,5v0.29289 2v0.41421,3v0.29289,6v0.29289";
    const std::string vorbisMix = "remix 1v0.41421,2v0.29289,4v0.29289 3v0.41421,2v0.29289,5v0.29289";
    for (const auto& [file, mix] : {std::pair{wave, waveMix}, std::pair{aiff, waveMix},
                                    std::pair{flac, waveMix}, std::pair{ogg, vorbisMix}}) {
        SCOPED_TRACE(file.filename().string());
        const std::unique_ptr<CSoundFile> reader = CSoundFile::OpenSoundFile(Spec(file), kSoundModeCD);
        ASSERT_TRUE(reader);
        const std::vector<uint8_t> ours = ReadWhole(*reader);
        const fs::path raw = temp / (file.filename().string() + ".raw");
        ShellOutput("sox -D " + Quoted(file.string()) + " -t raw -e signed -b 16 -B " + Quoted(raw.string()) +
                    " " + mix);
        const std::vector<uint8_t> sox = ReadBytes(raw);
        ASSERT_EQ(ours.size(), sox.size());
        // Within rounding of a step.
        EXPECT_LT(DifferenceLevel(ours, sox), -85);
    }
}

// At another rate than CD audio 16-bit samples are mixed as they are read; floating-point ones take the
// general way. The same sound stored either way reads the same, to the last bit.
TEST(ChannelMix, SixteenBitAndFloatingPointFilesAtAnotherRateMixTheSame)
{
    TempFolder temp;
    for (const int channels : {3, 6, 8}) {
        SCOPED_TRACE(channels);
        const fs::path shorts = temp / ("shorts" + std::to_string(channels) + ".wav");
        const fs::path floats = temp / ("floats" + std::to_string(channels) + ".wav");
        ShellOutput("sox -n -r 48000 -b 16 -c " + std::to_string(channels) + " " + Quoted(shorts.string()) +
                    " synth 2.3 pinknoise sine 500 sine 700 gain -3");
        ShellOutput("sox " + Quoted(shorts.string()) + " -e float -b 32 " + Quoted(floats.string()));
        const std::vector<uint8_t> fromShorts =
            ReadWhole(*CSoundFile::OpenSoundFile(Spec(shorts), kSoundModeCD));
        const std::vector<uint8_t> fromFloats =
            ReadWhole(*CSoundFile::OpenSoundFile(Spec(floats), kSoundModeCD));
        ASSERT_EQ(fromShorts.size(), fromFloats.size());
        EXPECT_TRUE(fromShorts == fromFloats);
        // Mixed, not merely the first two channels taken.
        const fs::path firstTwo = temp / ("two" + std::to_string(channels) + ".wav");
        ShellOutput("sox " + Quoted(shorts.string()) + " " + Quoted(firstTwo.string()) + " remix 1 2");
        EXPECT_FALSE(ReadWhole(*CSoundFile::OpenSoundFile(Spec(firstTwo), kSoundModeCD)) == fromShorts);
    }
}

TEST(ChannelMix, TheMatrixOfEachOrderFoldsEveryChannelButTheLowFrequencyIntoTheFrontPair)
{
    const ChannelMatrix wave = ChannelMixMatrix(6, 2);
    const ChannelMatrix vorbis = ChannelMixMatrix(6, 2, ChannelOrder::kVorbis);
    // The same channels, found in their own places.
    const int waveAt[] = {0, 1, 2, 3, 4, 5};
    const int vorbisAt[] = {0, 2, 1, 5, 3, 4};
    for (int side = 0; side < 2; ++side)
        for (int c = 0; c < 6; ++c)
            EXPECT_FLOAT_EQ(wave[size_t(side)][size_t(waveAt[c])], vorbis[size_t(side)][size_t(vorbisAt[c])]);
    EXPECT_FLOAT_EQ(wave[0][3], 0);
    EXPECT_GT(wave[0][2], 0);
    EXPECT_FLOAT_EQ(wave[0][2], wave[1][2]);
    // Stereo into mono takes both sides.
    const ChannelMatrix mono = ChannelMixMatrix(2, 1);
    EXPECT_FLOAT_EQ(mono[0][0], 0.5f);
    EXPECT_FLOAT_EQ(mono[0][1], 0.5f);
}

}  // namespace
