/*
 * Checks how encoding settings for DVD, SVCD and Video CD are built and then fitted to a source
 * and to the user's preferences. Disc classes fill in fixed formats; sources are described by
 * hand-made FileMediaInfo records, with no files involved, and the Update methods change the
 * settings in place. The expected values show which properties follow the source, which are
 * limited by the disc and which stay untouched. The bit rate tests share one static table, which
 * the test that replaces it loads again at its end.
 */
#include "media/convert/settings/TMediaSettings.h"

#include "core/prefs/CVeskoPrefs.h"
#include "media/convert/probe/CFileInfo.h"
#include "media/convert/settings/TMediaSettingsPrefs.h"

#include <gmock/gmock.h>

namespace {

constexpr int32_t kNTSC = kMediaSettingsVideoStandardNTSC;
constexpr int32_t kPAL = kMediaSettingsVideoStandardPAL;

// 16.16 frame rates as the probes report them.
constexpr int32_t kRate2997 = int32_t(30000.0 / 1001.0 * 65536.0 + 0.5);
// Probe rates are 16.16 fixed point, so 25 frames a second is 1638400 here, while the settings
// count thousandths of a frame and hold 25000.
constexpr int32_t kRate25 = 25 << 16;

// Describes a 4:3 source of 600 seconds, long enough not to fall under the treatment of short
// clips; a test that needs another shape or length changes the record afterwards. Sound is on by
// default, as the double speed check needs it, but only its presence is recorded, not its format.
FileMediaInfo Video(uint32_t container, uint32_t codec, int32_t width, int32_t height, int32_t frameRate,
                    int32_t bitRate, bool audio = true)
{
    FileMediaInfo info;
    info.mMediaFormat = container;
    info.mHasVideo = 1;
    info.mHasAudio = audio ? 1 : 0;
    info.mIsMPEG = 1;
    info.mDuration = 600 * kTicksPerSecond;
    info.mVideo.mCodec = codec;
    info.mVideo.mWidth = width;
    info.mVideo.mHeight = height;
    info.mVideo.mFrameRate = frameRate;
    info.mVideo.mBitRate = bitRate;
    info.mVideo.mDisplayAspect = 4.0 / 3.0;
    return info;
}

// Describes a sound-only source. The layer and the CRC flag matter for MPEG audio alone, so the
// other callers leave them at 0 and false.
FileMediaInfo Sound(uint32_t format, int32_t sampleRate, int16_t channels, int32_t bitRate, int32_t bits = 16,
                    int16_t layer = 0, bool crc = false)
{
    FileMediaInfo info;
    info.mMediaFormat = kMediaMPEG2Program;
    info.mHasAudio = 1;
    info.mAudio.mFormat = format;
    info.mAudio.mSampleRate = sampleRate;
    info.mAudio.mChannels = channels;
    info.mAudio.mBitRate = bitRate;
    info.mAudio.mBitsPerSample = bits;
    info.mAudio.mLayer = layer;
    info.mAudio.mHasCRC = crc ? 1 : 0;
    return info;
}

TEST(TMediaSettingsTest, DiscKindsSetTheirFormatsForEachStandard)
{
    // Each disc class is stored as the plain TMediaSettingsVideo it derives from, so the
    // comparison sees just what its constructor left in the shared fields.
    struct Case {
        const char* name;
        TMediaSettingsVideo video;
        int32_t format, width, height, frameRate, gop, stdBuffer, vbv, bitRate;
        bool variable, progressive, topFieldFirst;
    };
    // The group size follows the frame rate so that a group lasts about half a second: 15 pictures
    // at 29.97 and 12 at 25. Stills have groups of a single picture. Of these kinds only Video CD
    // has a constant bit rate.
    const Case cases[] = {
        {"DVD NTSC", TMediaSettingsVideoDVD(kNTSC), 3, 720, 480, 29970, 15, 237568, 229376, 8000000, true,
         false, false},
        {"DVD PAL", TMediaSettingsVideoDVD(kPAL), 3, 720, 576, 25000, 12, 237568, 229376, 8000000, true,
         false, true},
        // Any standard but NTSC is PAL.
        {"DVD 7", TMediaSettingsVideoDVD(7), 3, 720, 576, 25000, 12, 237568, 229376, 8000000, true, false,
         true},
        {"SVCD NTSC", TMediaSettingsVideoSVCD(kNTSC), 3, 480, 480, 29970, 15, 235520, 229376, 2500000, true,
         false, false},
        {"SVCD PAL", TMediaSettingsVideoSVCD(kPAL), 3, 480, 576, 25000, 12, 235520, 229376, 2500000, true,
         false, true},
        {"VCD NTSC", TMediaSettingsVideoVCD(kNTSC, static_cast<const CFileInfo*>(nullptr), 100), 2, 352, 240,
         29970, 15, 47104, 40960, 1151600, false, true, true},
        {"VCD PAL", TMediaSettingsVideoVCD(kPAL, static_cast<const CFileInfo*>(nullptr), 0), 2, 352, 288,
         25000, 12, 47104, 40960, 1151600, false, true, true},
        {"still MPEG-2", TMediaSettingsVideoStillPicture(3, kPAL, 704, 576, 5000000, false), 3, 704, 576,
         25000, 1, 237568, 229376, 5000000, true, false, true},
        {"still MPEG-1", TMediaSettingsVideoStillPicture(2, kNTSC, 352, 240, 1000000, true), 2, 352, 240,
         29970, 1, 47104, 40960, 1000000, true, true, false},
    };
    // Highest, lowest and average rate start out equal for every kind. They move apart later, when
    // preferences are applied.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TMediaSettingsVideo& v = c.video;
        EXPECT_EQ(v.mKind, kMediaSettingsKindVideo);
        EXPECT_EQ(v.mFormat, c.format);
        EXPECT_EQ(v.mWidth, c.width);
        EXPECT_EQ(v.mHeight, c.height);
        EXPECT_EQ(v.mFrameRate, c.frameRate);
        EXPECT_EQ(v.mGOPSize, c.gop);
        EXPECT_EQ(v.mSTDBufferSize, c.stdBuffer);
        EXPECT_EQ(v.mVBVBufferSize, c.vbv);
        EXPECT_EQ(v.mBitRateMax, c.bitRate);
        EXPECT_EQ(v.mBitRateMin, c.bitRate);
        EXPECT_EQ(v.mBitRateAverage, c.bitRate);
        EXPECT_EQ(v.mVariableBitRate, c.variable);
        EXPECT_EQ(v.mProgressive, c.progressive);
        EXPECT_EQ(v.mTopFieldFirst, c.topFieldFirst);
    }
    EXPECT_TRUE(TMediaSettingsVideoSVCD(kPAL).mSingleField);
    EXPECT_TRUE(TMediaSettingsVideoVCD(kPAL, static_cast<const CFileInfo*>(nullptr), 0).mVCDCompliant);
    // With one picture to a group there is no distance between anchor pictures.
    EXPECT_EQ(TMediaSettingsVideoStillPicture(3, kPAL, 704, 576, 5000000, false).mAnchorDistance, 0);
}

TEST(TMediaSettingsTest, SystemsBundleTheirPartsAndKeepTheTags)
{
    const TMediaSettingsSystemDVD dvd(kPAL, kMediaSettingsAudioFormatAC3, 48000, 2, 16);
    // The parts are settings in their own right, so each must keep its own kind tag inside the
    // bundle instead of taking the system's.
    EXPECT_EQ(dvd.mKind, kMediaSettingsKindSystem);
    EXPECT_EQ(dvd.mVideo.mKind, kMediaSettingsKindVideo);
    EXPECT_EQ(dvd.mAudio.mKind, kMediaSettingsKindAudio);
    EXPECT_EQ(dvd.mMux.mKind, kMediaSettingsKindMux);
    EXPECT_EQ(dvd.mSystemType, kMediaSettingsSystemDVD);
    EXPECT_EQ(dvd.mAudio.mSTDBufferSize, 59392);
    EXPECT_EQ(dvd.mMux.mPacketSize, 2048);
    EXPECT_EQ(dvd.mMux.mMuxRate, 10080000);
    EXPECT_TRUE(dvd.mMux.mUseNavPacks);
    EXPECT_FALSE(dvd.mMux.mWriteEmptySectors);

    const TMediaSettingsSystemSVCD svcd(kNTSC);
    EXPECT_EQ(svcd.mAudio.mErrorProtection, 1);  // the disc needs the CRC
    EXPECT_EQ(svcd.mMux.mISOEndCode, 1);
    EXPECT_EQ(svcd.mMux.mMaxSCRDistance, 86400);
    EXPECT_EQ(svcd.mMux.mSectorsPerSecond, 150);

    // The cast is needed because the constructor takes a pointer to either a CFileInfo or a
    // FileMediaInfo, and a bare nullptr would fit both.
    const TMediaSettingsSystemVCD vcd(kPAL, static_cast<const CFileInfo*>(nullptr));
    EXPECT_EQ(vcd.mVideo.mEncoderQuality, 100);
    EXPECT_EQ(vcd.mAudio.mPacketPadding, 20);
    EXPECT_EQ(vcd.mAudio.mErrorProtection, 0);
    EXPECT_EQ(vcd.mMux.mSystemFormat, 1);
    EXPECT_EQ(vcd.mMux.mSectorSize, 2352);
    // The rate is that of whole raw sectors: 75 a second x 2352 bytes x 8 bits = 1411200.
    EXPECT_EQ(vcd.mMux.mMuxRate, 1411200);

    // Each audio format keeps the buffer and rate its decoder model needs.
    EXPECT_EQ(TMediaSettingsAudioDVD(kMediaSettingsAudioFormatLPCM, 48000, 2, 24).mBitRate, 2304000);
    // The rate of LPCM follows from its format, 48000 samples x 2 channels x 24 bits = 2304000,
    // while the compressed formats have set rates. Its buffer is as large as that for AC-3; MPEG
    // audio gets by with 4096.
    EXPECT_EQ(TMediaSettingsAudioDVD(kMediaSettingsAudioFormatLPCM, 48000, 2, 24).mSTDBufferSize, 59392);
    EXPECT_EQ(TMediaSettingsAudioDVD(kMediaSettingsAudioFormatMPEG, 48000, 2, 16).mBitRate, 224000);
    EXPECT_EQ(TMediaSettingsAudioDVD(kMediaSettingsAudioFormatMPEG, 48000, 2, 16).mSTDBufferSize, 4096);
    // AC-3 is given the rate its channels need: a mono track at a 5.1 track's rate wastes the room.
    for (const auto& [channels, rate] : {std::pair{1, 128000}, {2, 192000}, {6, 448000}})
        EXPECT_EQ(TMediaSettingsAudioDVD(kMediaSettingsAudioFormatAC3, 48000, channels, 16).mBitRate, rate)
            << channels;
}

TEST(TMediaSettingsTest, DoubleSpeedVideoCDSourceDoublesTheDisc)
{
    const FileMediaInfo source = Video(kMediaMPEG1System, kMediaMPEG1Video, 352, 240, kRate2997, 2300000);
    // The factor is 2 for an MPEG-1 system stream with sound, the right size for its frame rate
    // and exactly 2300000 bit/s.
    EXPECT_EQ(TMediaSettings::GetSpeedFactor(&source), 2);
    const TMediaSettingsSystemVCD vcd(kNTSC, &source);
    EXPECT_EQ(vcd.mMux.mSectorsPerSecond, 150);
    // Double speed means 150 sectors of 2352 bytes a second, 2822400 bit/s. The video rate and its
    // buffer double likewise, from 1151600 to 2303200 and from 40960 to 81920.
    EXPECT_EQ(vcd.mMux.mMuxRate, 2822400);
    EXPECT_EQ(vcd.mMux.mMaxSCRDistance, 60000);
    EXPECT_EQ(vcd.mVideo.mBitRateMax, 2303200);
    EXPECT_EQ(vcd.mVideo.mVBVBufferSize, 81920);

    struct Case {
        const char* name;
        FileMediaInfo info;
    };
    FileMediaInfo noAudio = source;
    noAudio.mHasAudio = 0;
    // Each case departs from the accepted source in one point, so each condition is shown to count
    // by itself. The rate is compared exactly: 2300001 is enough to fall back to single speed.
    const Case single[] = {
        {"one bit/s off", Video(kMediaMPEG1System, kMediaMPEG1Video, 352, 240, kRate2997, 2300001)},
        {"MPEG-2", Video(kMediaMPEG1System, kMediaMPEG2Video, 352, 240, kRate2997, 2300000)},
        {"PAL size at NTSC rate", Video(kMediaMPEG1System, kMediaMPEG1Video, 352, 288, kRate2997, 2300000)},
        {"no audio", noAudio},
    };
    for (const Case& c : single) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TMediaSettings::GetSpeedFactor(&c.info), 1);
    }
    const FileMediaInfo pal = Video(kMediaMPEG1System, kMediaMPEG1Video, 352, 288, kRate25, 2300000);
    EXPECT_EQ(TMediaSettings::GetSpeedFactor(&pal), 2);
    // Without a source the factor is 1, so callers can multiply by it unconditionally.
    EXPECT_EQ(TMediaSettings::GetSpeedFactor(static_cast<const FileMediaInfo*>(nullptr)), 1);
}

TEST(TMediaSettingsTest, ClampsDVDVideoOnlyBesideLPCM)
{
    struct Case {
        const char* name;
        TMediaSettingsSystem system;
        bool hasAudio;
        int32_t expected;
    };
    // The limit of 5000000 applies when 24-bit LPCM is really there. With 16 bits, with AC-3 or
    // without sound the disc's 8000000 stands, even if the settings still name 24-bit LPCM.
    const Case cases[] = {
        {"24-bit LPCM", TMediaSettingsSystemDVD(kPAL, kMediaSettingsAudioFormatLPCM, 48000, 2, 24), true,
         5000000},
        {"16-bit LPCM", TMediaSettingsSystemDVD(kPAL, kMediaSettingsAudioFormatLPCM, 48000, 2, 16), true,
         8000000},
        {"no audio", TMediaSettingsSystemDVD(kPAL, kMediaSettingsAudioFormatLPCM, 48000, 2, 24), false,
         8000000},
        {"AC-3", TMediaSettingsSystemDVD(kPAL, kMediaSettingsAudioFormatAC3, 48000, 2, 16), true, 8000000},
    };
    // The case is copied because clamping changes the system in place.
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        c.system.ClampVideoBitRate(true, c.hasAudio);
        EXPECT_EQ(c.system.mVideo.mBitRateMax, c.expected);
        EXPECT_EQ(c.system.mVideo.mBitRateMin, c.expected);
        EXPECT_EQ(c.system.mVideo.mBitRateAverage, c.expected);
    }
    // Gives an SVCD the very sound that limits a DVD, and a rate far above 5000000. That the rate
    // survives shows that the system type decides first, not the sound format alone.
    TMediaSettingsSystemSVCD svcd(kPAL);
    svcd.mAudio.mFormat = kMediaSettingsAudioFormatLPCM;
    svcd.mAudio.mBitsPerSample = 24;
    svcd.mVideo.SetAllBitRates(9000000);
    svcd.ClampVideoBitRate(true, true);
    EXPECT_EQ(svcd.mVideo.mBitRateMax, 9000000);
}

TEST(TMediaSettingsTest, DVDVideoFollowsASuitableSource)
{
    // An NTSC DVD source under PAL settings: the picture stays PAL, the aspect and buffers follow.
    FileMediaInfo wide = Video(kMediaMPEG2Program, kMediaMPEG2Video, 720, 480, kRate2997, 9500000);
    wide.mVideo.mDisplayAspect = 16.0 / 9.0;
    TMediaSettingsVideo other = TMediaSettingsVideoDVD(kPAL);
    // A senseless size that the update must overwrite. It shows that the DVD buffers are written
    // even when the source's size and frame rate are not taken over.
    other.mSTDBufferSize = 1;
    // The last argument forces the source's video standard on the settings. It is false here, so
    // 480 lines at 29.97 do not replace the PAL picture.
    other.UpdateFromMediaInfo(&wide, kMediaSettingsSystemDVD, true, false);
    EXPECT_EQ(other.mWidth, 720);
    EXPECT_EQ(other.mHeight, 576);
    EXPECT_EQ(other.mFrameRate, 25000);
    EXPECT_TRUE(other.mAspect16x9);
    EXPECT_EQ(other.mSTDBufferSize, 237568);
    EXPECT_EQ(other.mVBVBufferSize, 229376);

    // Forced, a 640-wide program stream takes the DVD width.
    FileMediaInfo narrow = Video(kMediaMPEG2Program, kMediaMPEG2Video, 640, 480, kRate2997, 6000000);
    TMediaSettingsVideo forced = TMediaSettingsVideoDVD(kPAL);
    forced.UpdateFromMediaInfo(&narrow, kMediaSettingsSystemDVD, true, true);
    // Forcing turns the whole picture format over to NTSC together: height, frame rate and
    // standard. Changing one without the others would describe a picture that DVD does not have.
    EXPECT_EQ(forced.mWidth, 720);
    EXPECT_EQ(forced.mHeight, 480);
    EXPECT_EQ(forced.mFrameRate, 29970);
    EXPECT_EQ(forced.mStandard, kNTSC);
    // Its lower rate becomes the ceiling, so that it can pass through.
    EXPECT_EQ(forced.mBitRateMax, 6000000);
    EXPECT_EQ(forced.mBitRateAverage, 6000000);

    // A transport stream keeps its own width.
    FileMediaInfo broadcast = Video(kMediaMPEG2Transport, kMediaMPEG2Video, 544, 576, kRate25, 4000000);
    TMediaSettingsVideo ts = TMediaSettingsVideoDVD(kPAL);
    // With 576 lines at 25 frames the stream already fits the PAL settings, so it is adopted
    // without forcing. The 640-wide program stream above was widened to 720, but 544 stays.
    ts.UpdateFromMediaInfo(&broadcast, kMediaSettingsSystemDVD, true, false);
    EXPECT_TRUE(ts.mSourceIsTransportStream);
    EXPECT_EQ(ts.mWidth, 544);

    // A short source above the settings keeps its rate, but never above the disc's ceiling.
    FileMediaInfo burst = Video(kMediaMPEG2Video, kMediaMPEG2Video, 720, 576, kRate25, 15000000);
    // Cuts the source down from the helper's 600 seconds. Its 15000000 bit/s may then lift the
    // peak over the settings' 8000000, up to the limit of 9800000.
    burst.mDuration = 30000;
    TMediaSettingsVideo capped = TMediaSettingsVideoDVD(kPAL);
    capped.UpdateFromMediaInfo(&burst, kMediaSettingsSystemDVD, true, false);
    EXPECT_EQ(capped.mBitRateMax, 9800000);
}

TEST(TMediaSettingsTest, SmallSourcesBecomeVideoCDPictures)
{
    // At its own rate when that is low enough.
    FileMediaInfo vcd = Video(kMediaMPEG1System, kMediaMPEG1Video, 352, 288, kRate25, 1150000);
    TMediaSettingsVideo fromVCD = TMediaSettingsVideoDVD(kPAL);
    // Set before the update, because turning the settings into Video CD ones replaces most fields
    // and must carry the user's choice over.
    fromVCD.mReEncoding = kMediaSettingsReEncodeNever;
    fromVCD.UpdateFromMediaInfo(&vcd, kMediaSettingsSystemDVD, true, false);
    EXPECT_EQ(fromVCD.mFormat, kMediaSettingsVideoFormatMPEG1);
    EXPECT_EQ(fromVCD.mHeight, 288);
    // 1150000 is below the 1856000 that Video CD pictures may have here, so the source's own rate
    // is kept.
    EXPECT_EQ(fromVCD.mBitRateMax, 1150000);
    EXPECT_EQ(fromVCD.mReEncoding, kMediaSettingsReEncodeNever);

    // A richer one of that size stays MPEG-1 at the DVD buffers.
    FileMediaInfo rich = Video(kMediaMPEG1System, kMediaMPEG1Video, 352, 288, kRate25, 3000000);
    TMediaSettingsVideo fromRich = TMediaSettingsVideoDVD(kPAL);
    fromRich.UpdateFromMediaInfo(&rich, kMediaSettingsSystemDVD, true, false);
    EXPECT_EQ(fromRich.mFormat, kMediaSettingsVideoFormatMPEG1);
    EXPECT_EQ(fromRich.mWidth, 352);
    // At 3000000 the source is over the 1856000 limit for Video CD pictures, so it gets the DVD
    // buffer of 237568 instead of the 47104 of a Video CD. Size and format still follow the
    // source.
    EXPECT_EQ(fromRich.mSTDBufferSize, 237568);

    // An odd small size gets the Video CD picture at the top rate; an odd large one changes nothing but
    // its whole pictures, coded as frames, while an interlaced one keeps even that.
    FileMediaInfo tiny = Video(kMediaMovie, kCodecH264, 318, 178, kRate25, 500000);
    TMediaSettingsVideo fromTiny = TMediaSettingsVideoDVD(kPAL);
    fromTiny.UpdateFromMediaInfo(&tiny, kMediaSettingsSystemDVD, true, false);
    EXPECT_EQ(fromTiny.mFormat, kMediaSettingsVideoFormatMPEG1);
    // The source has to be encoded anew, so its own 500000 says little about what is needed, and
    // the highest rate for this picture is used.
    EXPECT_EQ(fromTiny.mBitRateMax, 1856000);

    FileMediaInfo large = Video(kMediaMovie, kCodecH264, 1918, 1078, kRate25, 8000000);
    const TMediaSettingsVideo before = TMediaSettingsVideoDVD(kPAL);
    TMediaSettingsVideo fromLarge = before;
    fromLarge.UpdateFromMediaInfo(&large, kMediaSettingsSystemDVD, true, false);
    TMediaSettingsVideo framed = before;
    framed.mProgressive = true;
    // Comparing with a copy that differs in one field shows that nothing else equality looks at
    // has moved.
    EXPECT_EQ(fromLarge, framed);
    large.mVideo.mInterlaced = 1;
    TMediaSettingsVideo fromFields = before;
    fromFields.UpdateFromMediaInfo(&large, kMediaSettingsSystemDVD, true, false);
    EXPECT_EQ(fromFields, before);

    // Only DVD-Video adapts, and only when asked; the field order is taken from any source that knows it.
    vcd.mVideo.mPictureInfoValid = 1;
    // The field order counts only when the record marks its picture information as valid, which is
    // set just above. A PAL SVCD starts with the top field first, so a false afterwards must come
    // from the source.
    vcd.mVideo.mTopFieldFirst = 0;
    TMediaSettingsVideo svcd = TMediaSettingsVideoSVCD(kPAL);
    svcd.UpdateFromMediaInfo(&vcd, kMediaSettingsSystemSVCD, true, true);
    // The picture keeps SVCD's width of 480 although forcing is on, because only the field order
    // crosses over for this disc kind.
    EXPECT_EQ(svcd.mWidth, 480);
    EXPECT_FALSE(svcd.mTopFieldFirst);
}

TEST(TMediaSettingsTest, DVDAudioFollowsASuitableSource)
{
    struct Case {
        const char* name;
        FileMediaInfo source;
        int32_t format, sampleRate, channels, bitRate, bits, crc;
    };
    // A suitable source sets the format, and its values are then brought into the disc's range.
    // Stereo MPEG at 32000 is raised to 64000, mono at 256000 is lowered to 192000, four channels
    // become two at 384000 at most, and 44100 Hz becomes 48000. LPCM at 44100 Hz is refused
    // instead.
    const Case cases[] = {
        {"24-bit LPCM", Sound(kAudioLPCM, 96000, 2, 4608000, 24), 1, 96000, 2, 4608000, 24, 0},
        {"5.1 AC-3", Sound(kMediaAC3, 48000, 6, 448000), 2, 48000, 6, 448000, 16, 0},
        {"stereo MPEG, low", Sound(kMediaMPEG1Audio, 48000, 2, 32000, 16, 2, true), 3, 48000, 2, 64000, 16,
         1},
        {"mono MPEG, high", Sound(kMediaMPEG1Audio, 44100, 1, 256000, 16, 2), 3, 48000, 1, 192000, 16, 0},
        {"four-channel MPEG", Sound(kAudioMPEG, 48000, 4, 448000, 16, 2), 3, 48000, 2, 384000, 16, 0},
        // Outside what the disc takes: unchanged.
        {"44.1 kHz LPCM", Sound(kAudioLPCM, 44100, 2, 1411200), 2, 48000, 2, 192000, 16, 0},
        {"AC-3 at 640 kbit/s", Sound(kMediaAC3, 48000, 6, 640000), 2, 48000, 2, 192000, 16, 0},
        {"layer 3", Sound(kMediaMPEG1Audio, 48000, 2, 192000, 16, 3), 2, 48000, 2, 192000, 16, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from stereo AC-3 at 192000, which is what a refused source must leave behind.
        TMediaSettingsAudio audio = TMediaSettingsAudioDVD(kMediaSettingsAudioFormatAC3, 48000, 2, 16);
        audio.mReEncoding = kMediaSettingsReEncodeAlways;
        audio.UpdateFromMediaInfo(&c.source, kMediaSettingsSystemDVD);
        EXPECT_EQ(audio.mFormat, c.format);
        EXPECT_EQ(audio.mSampleRate, c.sampleRate);
        EXPECT_EQ(audio.mChannels, c.channels);
        EXPECT_EQ(audio.mBitRate, c.bitRate);
        EXPECT_EQ(audio.mBitsPerSample, c.bits);
        EXPECT_EQ(audio.mErrorProtection, c.crc);
        // The choice to encode belongs to the user, so it must outlive a change of format.
        EXPECT_EQ(audio.mReEncoding, kMediaSettingsReEncodeAlways);
    }
}

TEST(TMediaSettingsTest, VideoCDAudioTakesALowerSourceRateOnly)
{
    TMediaSettingsAudio audio = TMediaSettingsAudioSVCD();
    // SVCD asks for error protection by default, so the 0 expected below can only have come from
    // this source.
    const FileMediaInfo lower = Sound(kMediaMPEG1Audio, 44100, 2, 192000, 16, 2, false);
    audio.UpdateFromMediaInfo(&lower, kMediaSettingsSystemSVCD);
    EXPECT_EQ(audio.mBitRate, 192000);
    EXPECT_EQ(audio.mErrorProtection, 0);

    // A source whose rate is unknown must not leave the encoder a rate of 0.
    TMediaSettingsAudio unknown = TMediaSettingsAudioVCD();
    const FileMediaInfo noRate = Sound(kMediaMPEG1Audio, 44100, 2, 0, 16, 2, true);
    unknown.UpdateFromMediaInfo(&noRate, kMediaSettingsSystemVCD);
    EXPECT_EQ(unknown.mBitRate, 224000);
    // Properties are taken one by one: the missing rate is passed over and 224000 stays, while the
    // CRC flag of the same source replaces Video CD's 0.
    EXPECT_EQ(unknown.mErrorProtection, 1);

    TMediaSettingsAudio other = TMediaSettingsAudioVCD();
    // This source runs at 48000 Hz, unlike the 44100 Hz ones above, so its lower rate of 128000 is
    // not taken.
    const FileMediaInfo at48 = Sound(kMediaMPEG1Audio, 48000, 2, 128000, 16, 2);
    other.UpdateFromMediaInfo(&at48, kMediaSettingsSystemVCD);
    EXPECT_EQ(other.mBitRate, 224000);
}

TEST(TMediaSettingsTest, SystemAdaptationFollowsTheDiscKind)
{
    const FileMediaInfo fast = Video(kMediaMPEG1System, kMediaMPEG1Video, 352, 240, kRate2997, 2300000);
    // Built without a source, so it starts at single speed. The update must then bring the
    // multiplexer and the video to double speed together, or the video would not fit into the
    // stream.
    TMediaSettingsSystemVCD vcd(kNTSC, static_cast<const FileMediaInfo*>(nullptr));
    vcd.UpdateAllFromMediaInfo(&fast, nullptr, kMediaSettingsSystemVCD, true, true, true);
    EXPECT_EQ(vcd.mMux.mSectorsPerSecond, 150);
    EXPECT_EQ(vcd.mVideo.mBitRateMax, 2303200);

    TMediaSettingsSystem other = TMediaSettingsSystemDVD(kPAL, kMediaSettingsAudioFormatAC3, 48000, 2, 16);
    const TMediaSettingsSystem before = other;
    const FileMediaInfo sound = Sound(kAudioLPCM, 48000, 2, 1536000);
    // The system type handed in decides what is adapted, not the one in the settings, which are a
    // DVD's. For any other system both parts stay as they were, even with every flag set.
    other.UpdateAllFromMediaInfo(&fast, &sound, kMediaSettingsSystemOther, true, true, true);
    EXPECT_EQ(other.mVideo, before.mVideo);
    EXPECT_EQ(other.mAudio, before.mAudio);

    TMediaSettingsSystem dvd = before;
    // The two last flags ask for video and audio separately. Video is asked for here without a
    // video source, which must do no harm; the second call differs only in the audio flag.
    dvd.UpdateAllFromMediaInfo(nullptr, &sound, kMediaSettingsSystemDVD, true, true, false);
    EXPECT_EQ(dvd.mAudio, before.mAudio);  // audio not asked for
    dvd.UpdateAllFromMediaInfo(nullptr, &sound, kMediaSettingsSystemDVD, true, true, true);
    EXPECT_EQ(dvd.mAudio.mFormat, kMediaSettingsAudioFormatLPCM);
}

TEST(TMediaSettingsTest, PreferencesShapeTheVideoEncoding)
{
    TMediaSettingsPrefs fit;
    fit.mQuality = 2;
    TMediaSettingsVideo dvd = TMediaSettingsVideoDVD(kPAL);
    // Set to a value that the preferences do not hold, so that the automatic choice found below
    // shows that they win.
    dvd.mReEncoding = kMediaSettingsReEncodeAlways;
    dvd.UpdateFromSettingsPrefs(fit);
    // The fitted rate is the average; the peak is DVD-Video's and there is no floor to stuff up to.
    EXPECT_EQ(dvd.mBitRateAverage, 8000000);
    EXPECT_EQ(dvd.mBitRateMax, 9000000);
    EXPECT_EQ(dvd.mBitRateMin, 0);
    EXPECT_EQ(dvd.mMotionSearch, 12);
    TMediaSettingsVideo again = dvd;
    // The second pass has to start from the average of 8000000. If it took the peak of 9000000
    // left by the first, the average would climb with each call.
    again.UpdateFromSettingsPrefs(fit);
    EXPECT_EQ(again, dvd) << "fitting twice fits the same";
    EXPECT_TRUE(dvd.mVariableBitRate);
    EXPECT_EQ(dvd.mReEncoding, kMediaSettingsReEncodeAuto);

    struct Search {
        int32_t quality, maxBitRate, word;
    };
    // The search word depends on quality and bit rate together and shrinks as the rate grows:
    // quality 3 gives 29 at 3500000 but 20 at 9800000. For quality 2 it is 16 at 5000000 and, as
    // seen above, 12 at 8000000.
    for (const Search s : {Search{1, 2500000, 13}, Search{3, 3500000, 29}, Search{1, 4000000, 9},
                           Search{2, 5000000, 16}, Search{3, 9800000, 20}}) {
        // Starts afresh each round, since applying preferences changes the rates that the next
        // choice would depend on.
        TMediaSettingsVideo video = TMediaSettingsVideoDVD(kPAL);
        video.SetAllBitRates(s.maxBitRate);
        fit.mQuality = s.quality;
        video.UpdateFromSettingsPrefs(fit);
        EXPECT_EQ(video.mMotionSearch, s.word) << s.quality << " at " << s.maxBitRate;
    }

    TMediaSettingsPrefs manual;
    // With fitting off, the rates and the motion value are taken from the preferences instead of
    // being worked out from the disc's rate and the quality.
    manual.mFitToDisc = false;
    manual.mBitRateMax = 6000000;
    manual.mBitRateAverage = 2000000;
    manual.mMotionEstimation = 77;
    manual.mReEncoding = kMediaSettingsReEncodeNever;
    manual.mAspectRatio = kMediaSettingsTriStateOn;
    manual.mTopFieldFirst = kMediaSettingsTriStateOff;
    TMediaSettingsVideo set = TMediaSettingsVideoDVD(kPAL);
    set.UpdateFromSettingsPrefs(manual);
    EXPECT_EQ(set.mBitRateMin, 0);  // never below nothing
    // An average of 2000000 under a peak of 6000000 leaves room to vary, so the rate is variable.
    // Equal values, tried further down, make it constant.
    EXPECT_TRUE(set.mVariableBitRate);
    EXPECT_EQ(set.mMotionSearch, 77);
    EXPECT_EQ(set.mReEncoding, kMediaSettingsReEncodeNever);
    EXPECT_TRUE(set.mAspect16x9);
    EXPECT_FALSE(set.mTopFieldFirst);

    // Raises the average to the peak and reuses the rest. The field order preference therefore
    // still says off when the progressive case is checked.
    manual.mBitRateAverage = 6000000;
    manual.mProgressive = true;
    TMediaSettingsVideo constant = TMediaSettingsVideoDVD(kPAL);
    constant.UpdateFromSettingsPrefs(manual);
    EXPECT_FALSE(constant.mVariableBitRate);
    EXPECT_TRUE(constant.mProgressive);
    // PAL DVD begins with the top field first, so this stays true although the preference says
    // off.
    EXPECT_TRUE(constant.mTopFieldFirst);  // progressive leaves the field order alone

    // Preferences hold no audio format, so whatever was set gives way to stereo AC-3 at 48000 Hz.
    // The start differs in format, sample rate, channels and bits to show that each is replaced.
    TMediaSettingsAudio audio = TMediaSettingsAudioDVD(kMediaSettingsAudioFormatLPCM, 96000, 6, 24);
    audio.UpdateFromSettingsPrefs(TMediaSettingsPrefs());
    EXPECT_EQ(audio, TMediaSettingsAudio(TMediaSettingsAudioDVD(kMediaSettingsAudioFormatAC3, 48000, 2, 16)));
}

TEST(TMediaSettingsTest, EqualityLooksAtWhatChangesTheStream)
{
    TMediaSettingsVideo still = TMediaSettingsVideoDVD(kPAL);
    // The still picture flag does not take part in the comparison, whereas the stream ID does,
    // since it is written into the stream.
    still.mStillPicture = true;
    EXPECT_EQ(still, TMediaSettingsVideo(TMediaSettingsVideoDVD(kPAL)));
    still.mStreamID = 0xE1;
    EXPECT_NE(still, TMediaSettingsVideo(TMediaSettingsVideoDVD(kPAL)));

    TMediaSettingsAudio mpeg = TMediaSettingsAudioSVCD();
    // The two changes made to this copy stay in place while the format moves from MPEG to LPCM to
    // AC-3, so the order of the steps matters.
    TMediaSettingsAudio other = mpeg;
    other.mAC3DualMono = 1;
    other.mBitsPerSample = 24;
    EXPECT_EQ(mpeg, other);  // neither matters to MPEG audio
    other.mFormat = mpeg.mFormat = kMediaSettingsAudioFormatLPCM;
    EXPECT_NE(mpeg, other);
    other.mBitsPerSample = mpeg.mBitsPerSample;
    // The dual mono flag still differs here, yet LPCM ignores it and looks at the bits per sample.
    // For AC-3 the flag counts.
    EXPECT_EQ(mpeg, other);
    other.mFormat = mpeg.mFormat = kMediaSettingsAudioFormatAC3;
    EXPECT_NE(mpeg, other);
}

TEST(TMediaSettingsTest, BitRateSliderUsesTheCompiledTable)
{
    TMediaSettings::InitVideoBitrateSlider();
    const std::vector<int32_t> rates = TMediaSettings::GetVideoBitrates();
    // Fatal, because the lines below read the second and the last entry.
    ASSERT_GE(rates.size(), 4u);
    EXPECT_TRUE(std::is_sorted(rates.begin(), rates.end()));
    const int32_t maximum = TMediaSettings::GetVideoSliderMaximum();
    EXPECT_EQ(maximum, int32_t(rates.size()) - 1);
    // A position outside the slider gives 5000000 and is not moved to the nearest end. The
    // opposite direction does clamp: a rate above the table gives the last position.
    EXPECT_EQ(TMediaSettings::SliderValueToVideoBitrate(-1), 5000000);
    EXPECT_EQ(TMediaSettings::SliderValueToVideoBitrate(maximum + 1), 5000000);
    EXPECT_EQ(TMediaSettings::SliderValueToVideoBitrate(maximum), rates.back());
    EXPECT_EQ(TMediaSettings::VideoBitrateToSliderValue(rates.back() + 1), maximum);
    EXPECT_EQ(TMediaSettings::VideoBitrateToSliderValue(0), 0);
    EXPECT_EQ(TMediaSettings::VideoBitrateToSliderValue(rates[1]), 1);
    // A rate between two entries goes to the upper one, so the slider never shows less than was
    // asked for within the table.
    EXPECT_EQ(TMediaSettings::VideoBitrateToSliderValue(rates[1] - 1), 1);
    // The round trip holds only while the rates are distinct, as two equal entries would share one
    // position. It guards the table's contents as well as the two lookups.
    for (int32_t position = 0; position <= maximum; ++position)
        EXPECT_EQ(
            TMediaSettings::VideoBitrateToSliderValue(TMediaSettings::SliderValueToVideoBitrate(position)),
            position);

    EXPECT_EQ(TMediaSettings::GetVideoBitrateString(512000).Ref(), QStringLiteral("512 kbit/s"));
    EXPECT_EQ(TMediaSettings::GetVideoBitrateString(1500000).Ref(), QStringLiteral("1.5 Mbit/s"));
    // The text is rounded for display: 9800000 reads as 10 while 1500000 keeps its decimal. The
    // exact rate cannot be got back from it.
    EXPECT_EQ(TMediaSettings::GetVideoBitrateString(9800000).Ref(), QStringLiteral("10 Mbit/s"));
    EXPECT_EQ(TMediaSettings::GetVideoBitrateString(6000000).Ref(), QStringLiteral("6 Mbit/s"));
}

TEST(TMediaSettingsTest, DamagedBitRateTablesLeaveTheTableAlone)
{
    // The table belongs to the class, not to an object, so its contents are remembered for
    // comparison and for checking the reload at the end.
    const std::vector<int32_t> before = TMediaSettings::GetVideoBitrates();
    for (const std::string& text :
         {std::string("not a property list"),
          std::string("<plist version=\"1.0\"><array><integer>1</integer></array></plist>"),
          std::string("<plist version=\"1.0\"><dict><key>other</key><array/></dict></plist>")}) {
        // Refused are text that cannot be parsed, a list that is an array at the top, and a
        // dictionary without the "bitrates" key. Each must fail before the present table is
        // touched.
        EXPECT_FALSE(
            TMediaSettings::LoadVideoBitratesFromData(std::vector<uint8_t>(text.begin(), text.end())));
        EXPECT_EQ(TMediaSettings::GetVideoBitrates(), before) << text;
    }
    // Numbers that are no 32-bit integers are passed over; the rest are sorted.
    const std::string mixed =
        "<plist version=\"1.0\"><dict><key>bitrates</key><array><integer>3000000</integer>"
        "<string>fast</string><integer>99999999999</integer><real>2.5</real>"
        "<integer>1000000</integer></array></dict></plist>";
    EXPECT_TRUE(TMediaSettings::LoadVideoBitratesFromData(std::vector<uint8_t>(mixed.begin(), mixed.end())));
    // Of five elements two remain: the text, the real number and 99999999999 drop out without
    // making the load fail.
    EXPECT_EQ(TMediaSettings::GetVideoBitrates(), (std::vector<int32_t>{1000000, 3000000}));
    // Loads the regular table again, since other tests in the same process would otherwise work
    // with two entries.
    TMediaSettings::InitVideoBitrateVectorFromFile();
    EXPECT_EQ(TMediaSettings::GetVideoBitrates(), before);
}

}  // namespace

// A phone's or a camera's whole pictures are coded whole, at the disc's rate or brought to it by taking
// or repeating whole pictures; fields stay fields.
TEST(TMediaSettingsTest, WholePicturesAtTheDiscsRateAreCodedWhole)
{
    struct Case {
        int32_t width, height, frameRate;
        bool interlaced;
        int32_t standard;
        bool progressive;
    };
    // Only the two interlaced rows expect false. Size, frame rate and standard vary among the
    // others, even 25 frames a second under NTSC, and do not sway the result.
    const Case cases[] = {
        {360, 640, kRate2997, false, kNTSC, true},
        {1280, 720, 30 << 16, false, kNTSC, true},
        {720, 576, kRate25, false, kPAL, true},
        {720, 480, kRate2997, true, kNTSC, false},
        {640, 480, kRate25, false, kNTSC, true},
        {1280, 720, kRate2997, false, kPAL, true},
        {854, 480, int32_t(24000.0 / 1001.0 * 65536.0), false, kNTSC, true},
        {1920, 1080, kRate25, true, kPAL, false},
    };
    for (const Case& c : cases) {
        // The bit rate of 0 stands for a source whose rate is unknown. The decision on whole
        // pictures must not depend on it.
        FileMediaInfo source = Video(kMediaMPEG2Program, kMediaMPEG2Video, c.width, c.height, c.frameRate, 0);
        source.mVideo.mInterlaced = c.interlaced ? 1 : 0;
        TMediaSettingsVideo video = TMediaSettingsVideoDVD(c.standard);
        // Forcing is off, so the settings keep the standard of the case when the source has
        // another frame rate.
        video.UpdateFromMediaInfo(&source, kMediaSettingsSystemDVD, true, false);
        EXPECT_EQ(video.mProgressive, c.progressive)
            << c.width << "x" << c.height << " at " << (c.frameRate >> 16) << (c.interlaced ? "i" : "p");
    }
}
