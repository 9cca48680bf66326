// The Ogg Vorbis and FLAC encoder settings in the preferences and in their atom container.
#include "core/prefs/CVeskoPrefs.h"
#include "export/tracks/CAudioEncoderSettings.h"
#include "export/tracks/TrackExportFormat.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace trackformats;

// Each test gets an empty configuration folder and a preferences object of its own, so values
// saved by one test cannot reach the next. The settings classes take no preferences argument; they
// depend on gPrefs, which has to be set before the first of them is built.
class EncoderSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
        // The environment variable must be set first, so that the preferences are created against
        // the temporary folder and not the user's own configuration.
        prefs = std::make_unique<CVeskoPrefs>(true);
        gPrefs = prefs.get();
    }
    // gPrefs is a plain pointer that owns nothing. It is cleared here because the fixture's
    // members, and with them the object it points to, are destroyed right after TearDown.
    void TearDown() override { gPrefs = nullptr; }

    TempFolder config;
    // Declared after the folder and therefore destroyed before it, so the folder still exists
    // while the preferences are torn down.
    std::unique_ptr<CVeskoPrefs> prefs;
};

TEST_F(EncoderSettings, WithoutSavedSettingsTheDefaultsHold)
{
    const COggVorbisSettings ogg(kOggVorbis);
    EXPECT_TRUE(ogg.IsVBR);
    EXPECT_FLOAT_EQ(ogg.QualityLevel, 0.7f);
    EXPECT_EQ(ogg.MaxBitRate, 320000);
    EXPECT_EQ(ogg.NominalBitRate, 160000);
    EXPECT_EQ(ogg.MinBitRate, -1);
    EXPECT_EQ(CFLACSettings(kFLAC).CompressionLevel, 5);
}

TEST_F(EncoderSettings, ThePreferencesKeepAllButRateAndChannels)
{
    COggVorbisSettings ogg(kOggVorbis);
    ogg.IsVBR = false;
    ogg.QualityLevel = 0.3f;
    ogg.MaxBitRate = 256000;
    ogg.NominalBitRate = 128000;
    ogg.MinBitRate = 64000;
    ogg.sampleRate = 22050;
    ogg.channels = 1;
    ogg.SaveToPrefs();
    CFLACSettings flac(kFLAC);
    flac.CompressionLevel = 8;
    flac.sampleRate = 48000;
    flac.SaveToPrefs();

    // A new object shows what the constructor alone takes from the preferences. The rate and
    // channel count come back as 0, although 22050 and 1 were set when the other fields were
    // saved.
    const COggVorbisSettings again(kOggVorbis);
    EXPECT_FALSE(again.IsVBR);
    EXPECT_FLOAT_EQ(again.QualityLevel, 0.3f);
    EXPECT_EQ(again.MaxBitRate, 256000);
    EXPECT_EQ(again.NominalBitRate, 128000);
    EXPECT_EQ(again.MinBitRate, 64000);
    EXPECT_EQ(again.sampleRate, 0);
    EXPECT_EQ(again.channels, 0);
    const CFLACSettings flacAgain(kFLAC);
    EXPECT_EQ(flacAgain.CompressionLevel, 8);
    EXPECT_EQ(flacAgain.sampleRate, 0);
}

TEST_F(EncoderSettings, TheContainerKeepsEveryField)
{
    COggVorbisSettings ogg(kOggVorbis);
    ogg.IsVBR = false;
    ogg.QualityLevel = 0.45f;
    ogg.MaxBitRate = 192000;
    ogg.NominalBitRate = 96000;
    ogg.sampleRate = 32000;
    ogg.channels = 1;
    COggVorbisSettings read(kOggVorbis);
    read.LoadFromQTContainer(ogg.SaveAsQTContainer());
    EXPECT_FALSE(read.IsVBR);
    EXPECT_FLOAT_EQ(read.QualityLevel, 0.45f);
    EXPECT_EQ(read.MaxBitRate, 192000);
    EXPECT_EQ(read.NominalBitRate, 96000);
    EXPECT_EQ(read.MinBitRate, -1);
    EXPECT_EQ(read.sampleRate, 32000);
    EXPECT_EQ(read.channels, 1);

    CFLACSettings flac(kFLAC);
    flac.CompressionLevel = 2;
    flac.sampleRate = 11025;
    flac.channels = 2;
    CFLACSettings flacRead(kFLAC);
    flacRead.LoadFromQTContainer(flac.SaveAsQTContainer());
    EXPECT_EQ(flacRead.CompressionLevel, 2);
    EXPECT_EQ(flacRead.sampleRate, 11025);
    EXPECT_EQ(flacRead.channels, 2);
}

// A container of another format, a damaged one and one cut short change nothing they do not hold.
TEST_F(EncoderSettings, AForeignOrDamagedContainerLeavesTheFields)
{
    CFLACSettings flac(kFLAC);
    flac.CompressionLevel = 1;
    std::vector<uint8_t> bytes = flac.SaveAsQTContainer();
    COggVorbisSettings ogg(kOggVorbis);
    ogg.LoadFromQTContainer(bytes);
    EXPECT_FLOAT_EQ(ogg.QualityLevel, 0.7f);

    // The second child claims more bytes than there are: the first still counts.
    std::vector<uint8_t> damaged = bytes;
    // Offset 56: the 12-byte container header, the 20-byte header of the root atom and a 24-byte
    // first child, itself a 20-byte header and a 4-byte value.
    const size_t secondChild = 12 + 20 + 24;
    // Sizes are big-endian, so this changes the top byte and the child claims over two billion
    // bytes.
    damaged[secondChild] = 0x7F;
    CFLACSettings read(kFLAC);
    read.LoadFromQTContainer(damaged);
    EXPECT_EQ(read.CompressionLevel, 1);
    EXPECT_EQ(read.sampleRate, 0);
    // Prefixes of 0, 7, 14 and so on bytes, none of them the whole container. The level must be
    // the default 5 or the stored 1, not something assembled from half a value.
    for (size_t cut = 0; cut < bytes.size(); cut += 7) {
        CFLACSettings partial(kFLAC);
        partial.LoadFromQTContainer(std::span(bytes).first(cut));
        EXPECT_TRUE(partial.CompressionLevel == 5 || partial.CompressionLevel == 1);
    }
}

}  // namespace
