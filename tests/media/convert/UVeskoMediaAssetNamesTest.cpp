/*
 * Checks the cache file names made for encoded video, sound and exports by comparing whole
 * strings. The fixture writes a movie with a fixed modification date and works out its hash in
 * Python, so the hash in each expected name comes from a second implementation. The name tests
 * then vary the settings, the time range and the stream number around that one file. The remaining
 * tests check what the hash depends on and how an overlong name is shortened.
 */
#include "media/convert/UVeskoMediaAsset.h"

#include "media/convert/CVeskoExporter.h"
#include "media/convert/IMediaConverterAsset.h"
#include "media/convert/settings/TMediaSettings.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace {

using namespace UVeskoMediaAsset;

// Both constants count 90,000 ticks to the second: 3,003 a frame at 30000/1001 frames a second,
// and 3,600 a frame at 25. Names show frame numbers, so the tests multiply by these and expect the
// plain number back.
constexpr int64_t kNTSCFrame = 3003;
constexpr int64_t kPALFrame = 3600;

// The least an asset must answer: false to both questions, and the caption list left as it came.
class NoAsset : public IMediaConverterAsset {
public:
    bool IsSoundFileAsset() const override { return false; }
    bool IsPreviewAsset() const override { return false; }
    void GetClosedCaptionSamples(std::vector<ClosedCaptionSample>&) const override {}
};

// A concrete exporter for the export names, in which only the extension matters. Its factory
// methods return null, so it can't serve in a test that starts an export.
class NamedExporter : public CVeskoExporter {
public:
    NamedExporter() : CVeskoExporter(&fAsset, 0x6D706734) {}
    VeskoExportSettingsData CopySettings() const override { return {}; }
    std::unique_ptr<TMediaSettingsSystem> CreateMediaSettings() override { return nullptr; }
    CVeskoExportThread* CreateExportThread(CMediaConverter*) override { return nullptr; }
    void GetDestInfo(VeskoDestInfo&) override {}
    // Given without a dot; the name ends in ".avi", so the dot is added while the name is built.
    TCFString GetCacheExtension() const override { return "avi"; }

private:
    // Static, so it is shared by the exporters and outlives each one; the constructor hands its
    // address to the base class before any member of the derived object would exist.
    static inline NoAsset fAsset;
};

class EncodedNamesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: writing the file sets its modification time to now, so the fixed date
        // has to be set after the text is written.
        fMovie = fFolder / "Holiday.mov";
        WriteText(fMovie, "movie");
        // A whole second, so that the date's fraction is 0 in the hash below.
        ShellOutput("touch -d @1700000000 " + Quoted(fMovie.string()));
    }
    TFSSpec Movie() const { return TFSSpec::FromPOSIXPath(fMovie.string()); }
    // The hash as Python's CRC-CCITT (XMODEM) makes it from the file's inode and its 1904-based date.
    std::string PythonHash() const
    {
        // Packs 12 bytes: the low 32 bits of the inode, high byte first, then the date as 16 high
        // bits, 32 low bits and a 16-bit fraction, low byte first. The "<" also turns off padding.
        // Here the date is 1,700,000,000 + 2,082,844,800 = 3,782,844,800, which fits in 32 bits,
        // so the high part is 0. Taking four characters drops the newline.
        return ShellOutput("python3 -c \"import os,struct,binascii; s=os.stat('" + fMovie.string() +
                           "'); t=int(s.st_mtime)+2082844800; "
                           "print('%04X' % binascii.crc_hqx(struct.pack('>I', s.st_ino & 0xFFFFFFFF) + "
                           "struct.pack('<HIH', t >> 32, t & 0xFFFFFFFF, 0), 0))\"")
            .substr(0, 4);
    }

    TempFolder fFolder;
    std::filesystem::path fMovie;
};

TEST_F(EncodedNamesTest, VideoNamesSpellTheSettingsRangeAndHash)
{
    const std::string hash = PythonHash();
    // Stops the test at once on a mismatch, since each name below contains this hash. The width of
    // 04 keeps leading zeros, as Python's format does.
    ASSERT_EQ(TCFString::CFPrintf("%04X", HashFileID(Movie())).UTF8(), hash);

    const auto video = [](int32_t format, int32_t standard, int32_t width, int32_t height, int32_t rate,
                          int32_t bitRate, bool wide, bool topFirst, bool progressive, int32_t motion) {
        TMediaSettingsVideo s;
        s.mFormat = format;
        s.mStandard = standard;
        s.mWidth = width;
        s.mHeight = height;
        s.mFrameRate = rate;
        s.mBitRateMax = bitRate;
        s.mAspect16x9 = wide;
        s.mTopFieldFirst = topFirst;
        s.mProgressive = progressive;
        s.mMotionSearch = motion;
        return s;
    };
    // The bit rate is written in tenths of a megabit: 8,000,000 gives "80Mb". All the flags are
    // off here and on in the PAL settings below, so each digit of the tail is seen in both states.
    const TMediaSettingsVideo ntsc = video(kMediaSettingsVideoFormatMPEG2, kMediaSettingsVideoStandardNTSC,
                                           720, 480, 29970, 8000000, false, false, false, 0);
    EXPECT_EQ(
        GetEncodedVideoName(Movie(), ntsc, kEncodingAssetVideo, 30 * kNTSCFrame, 300 * kNTSCFrame).UTF8(),
        "Holiday.NTSC.720x480.80Mb.4x3.M0.H0.T0.P0.30-300." + hash + ".m2v");

    // PAL MPEG-1 at the Video CD rate; frames of 3,600 ticks; the encoder mode's two parts (level 3, flag 1).
    const TMediaSettingsVideo pal = video(kMediaSettingsVideoFormatMPEG1, kMediaSettingsVideoStandardPAL, 352,
                                          288, 25000, 1151600, true, true, true, 0x7);
    struct Case {
        int32_t encoding;
        int64_t start;
        int64_t end;
        std::string expected;
    };
    // The range appears only when start and end differ, so 0 to 0 and 500 to 500 leave it out.
    // 1,151,600 is cut down to "11Mb", not rounded up. Both still encodings add "+Sub", and the
    // mixed one writes "mixed" in place of the size. An encoding outside the known ones gives an
    // empty name.
    for (const Case& c : {
             Case{kEncodingAssetVideo, 10 * kPALFrame, 20 * kPALFrame,
                  "Holiday.PAL.352x288.11Mb.16x9.M3.H1.T1.P1.10-20." + hash + ".m1v"},
             Case{kEncodingAssetVideo, 0, 0, "Holiday.PAL.352x288.11Mb.16x9.M3.H1.T1.P1." + hash + ".m1v"},
             Case{kEncodingAssetVideo, 500, 500,
                  "Holiday.PAL.352x288.11Mb.16x9.M3.H1.T1.P1." + hash + ".m1v"},
             Case{kEncodingMixedStills, 0, 0, "Holiday.PAL.mixed.11Mb.16x9.M3.H1.T1.P1." + hash + "+Sub.m1v"},
             Case{kEncodingSizedStills, 0, 0,
                  "Holiday.PAL.352x288.11Mb.16x9.M3.H1.T1.P1." + hash + "+Sub.m1v"},
             Case{3, 0, 0, ""},
         }) {
        EXPECT_EQ(GetEncodedVideoName(Movie(), pal, c.encoding, c.start, c.end).UTF8(), c.expected)
            << c.encoding;
    }
}

TEST_F(EncodedNamesTest, AudioAndExportNames)
{
    const std::string hash = PythonHash();
    TMediaSettingsAudio audio;
    audio.mSampleRate = 48000;
    audio.mBitRate = 224000;
    struct Case {
        int32_t format;
        bool flag;
        int32_t stream;
        int64_t start;
        int64_t end;
        std::string expected;
    };
    // Stream 0 leaves no number in the name, while 1 and 2 do. Ticks turn into frames at 3,003
    // each, so 3003 to 30030 reads "1-10". LPCM names carry no bit rate.
    for (const Case& c : {
             Case{kMediaSettingsAudioFormatMPEG, true, 0, 3003, 30030,
                  "Holiday.224kBit.48kHz.P1.1-10." + hash + ".m1a"},
             Case{kMediaSettingsAudioFormatMPEG, false, 2, 0, 0,
                  "Holiday.224kBit.48kHz.P0.2." + hash + ".m1a"},
             Case{kMediaSettingsAudioFormatAC3, true, 0, 0, 0,
                  "Holiday.224kBit.48kHz.DRC.DM." + hash + ".ac3"},
             Case{kMediaSettingsAudioFormatAC3, false, 1, 0, 0, "Holiday.224kBit.48kHz.1." + hash + ".ac3"},
             Case{kMediaSettingsAudioFormatLPCM, false, 0, 0, 0, "Holiday.48kHz." + hash + ".aiff"},
             Case{kMediaSettingsAudioFormatLPCM, true, 0, 0, 0, "Holiday.48kHz." + hash + ".sd2"},
             Case{kMediaSettingsAudioFormatNotSet, false, 0, 0, 0,
                  "Holiday.224kBit.48kHz." + hash + ".Unknown"},
         }) {
        // One flag goes into four settings, and the format decides which of them shows: P0 or P1
        // for MPEG, DRC and DM for AC-3, the extension for LPCM.
        audio.mFormat = c.format;
        audio.mErrorProtection = c.flag ? 1 : 0;
        audio.mAC3DynamicRange = c.flag;
        audio.mAC3DualMono = c.flag;
        audio.mLargeLPCM = c.flag;
        EXPECT_EQ(GetEncodedAudioName(Movie(), audio, c.stream, c.start, c.end).UTF8(), c.expected)
            << c.expected;
    }

    NamedExporter exporter;
    // An export name needs both the "other" system type and an exporter to supply the extension.
    // Without either one the result is empty, as the last two checks show.
    TMediaSettingsSystem divx;
    divx.mSystemType = kMediaSettingsSystemOther;
    divx.mVideo.mWidth = 640;
    divx.mVideo.mHeight = 480;
    divx.mVideo.mFrameRate = 29970;
    divx.mVideo.mBitRateMax = 1500000;
    EXPECT_EQ(GetEncodedExportName(Movie(), divx, &exporter, 0, 3003 * 100).UTF8(),
              "Holiday.640x480.15Mb.0-100." + hash + ".avi");
    EXPECT_TRUE(GetEncodedExportName(Movie(), divx, nullptr, 0, 0).IsEmpty());
    divx.mSystemType = kMediaSettingsSystemVCD;
    EXPECT_TRUE(GetEncodedExportName(Movie(), divx, &exporter, 0, 0).IsEmpty());
}

// Renaming within a folder keeps the inode and the modification time, so the hash must stay. The
// later touch moves only the date's lowest byte, from 0x80 to 0xE4, and a 16-bit CRC tells any
// change that short apart, so the two hashes can't collide by chance.
TEST_F(EncodedNamesTest, TheHashFollowsTheFileNotItsName)
{
    const uint16_t before = HashFileID(Movie());
    const std::filesystem::path renamed = fFolder / "Renamed.mov";
    std::filesystem::rename(fMovie, renamed);
    EXPECT_EQ(HashFileID(TFSSpec::FromPOSIXPath(renamed.string())), before);
    ShellOutput("touch -d @1700000100 " + Quoted(renamed.string()));
    EXPECT_NE(HashFileID(TFSSpec::FromPOSIXPath(renamed.string())), before);
    // A file that is gone hashes its missing parts as 0 and still gives a name.
    EXPECT_EQ(HashFileID(TFSSpec::FromPOSIXPath((fFolder / "gone.mov").string())), 0);
}

TEST(GeneratedNames, LongNamesLoseTheirMiddleWithinTheLimit)
{
    const std::string suffix(40, 's');
    std::string base;
    for (int i = 0; i < 250; ++i)
        base += char('a' + i % 26);
    const std::string made = AppendGeneratedName(TCFString(base + ".mov"), suffix.c_str(), 40).UTF8();
    EXPECT_EQ(made.size(), 255u);
    // 255 less the suffix's 40 leaves 215 bytes: 142 from the front, the underscore and the last
    // 72 (250 - 178). The 36 letters between are lost, and ".mov" goes before the cutting.
    EXPECT_EQ(made, base.substr(0, 142) + "_" + base.substr(178) + suffix);

    // A short name stays whole.
    EXPECT_EQ(AppendGeneratedName(TCFString("Clip.mov"), ".x", 2).UTF8(), "Clip.x");

    // Names of composed characters lose whole characters, and fit in 255 bytes as the folders need.
    std::string accented;
    for (int i = 0; i < 200; ++i)
        accented += "e\xCC\x81";  // e and a combining accent
    // Each character takes 3 bytes, so the 214 bytes beside the underscore hold at most 71 of
    // them. Whole characters needn't fill the space, hence a limit here and not an exact size.
    const std::string fitted = AppendGeneratedName(TCFString(accented + ".mov"), suffix.c_str(), 40).UTF8();
    EXPECT_LE(fitted.size(), 255u);
    EXPECT_EQ(fitted.substr(fitted.size() - 40), suffix);
    // The pattern works on bytes, so an "e" parted from its accent, or half an accent, on either
    // side of the underscore fails to match.
    EXPECT_TRUE(
        std::regex_match(fitted.substr(0, fitted.size() - 40), std::regex("(e\xCC\x81)+_(e\xCC\x81)+")))
        << fitted;
}

}  // namespace
