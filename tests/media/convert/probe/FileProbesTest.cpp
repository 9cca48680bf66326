// The probes on files that users bring: empty and damaged files, Video CD track files, TiVo headers, and
// the decisions and texts that follow from a description.
#include "media/convert/probe/CFileInfo.h"

#include "media/convert/settings/TMediaSettings.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TFSSpec Spec(const std::filesystem::path& path)
{
    return TFSSpec::FromPOSIXPath(path.string());
}

void PutLE32(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(value >> (8 * i)));
}

void PutText(std::vector<uint8_t>& bytes, const char* text)
{
    bytes.insert(bytes.end(), text, text + std::strlen(text));
}

// A WAVE header of 16-bit stereo at 44.1 kHz whose data chunk holds `dataBytes`.
std::vector<uint8_t> WaveFile(uint32_t dataBytes)
{
    std::vector<uint8_t> bytes;
    PutText(bytes, "RIFF");
    PutLE32(bytes, 36 + dataBytes);
    PutText(bytes, "WAVEfmt ");
    PutLE32(bytes, 16);
    for (const uint32_t field : {0x00020001u, 44100u, 44100u * 4, 0x00100004u})
        PutLE32(bytes, field);
    PutText(bytes, "data");
    PutLE32(bytes, dataBytes);
    bytes.resize(bytes.size() + dataBytes, 0x11);
    return bytes;
}

// The MPEG data of a Video CD track in the Form 2 sectors of a RIFF CDXA file, as a disc's volume shows it.
std::vector<uint8_t> CDXAFile(const std::vector<uint8_t>& mpeg)
{
    constexpr size_t kUser = 2324;
    const size_t sectors = (mpeg.size() + kUser - 1) / kUser;
    std::vector<uint8_t> bytes;
    PutText(bytes, "RIFF");
    PutLE32(bytes, uint32_t(36 + sectors * 2352 - 8));
    PutText(bytes, "CDXAfmt ");
    PutLE32(bytes, 16);
    bytes.resize(bytes.size() + 16, 0);
    PutText(bytes, "data");
    PutLE32(bytes, uint32_t(sectors * 2352));
    for (size_t s = 0; s < sectors; ++s) {
        std::vector<uint8_t> sector(2352, 0);
        std::fill(sector.begin() + 1, sector.begin() + 11, 0xFF);  // sync
        sector[15] = 2;                                            // Mode 2
        sector[18] = 0x62;                                         // Form 2, real-time, video
        sector[22] = 0x62;
        const size_t n = std::min(kUser, mpeg.size() - s * kUser);
        std::memcpy(sector.data() + 24, mpeg.data() + s * kUser, n);
        bytes.insert(bytes.end(), sector.begin(), sector.end());
    }
    return bytes;
}

// Empty sound files are divided by nothing: the sound-file reader refuses them, and whatever describes
// them then gives them next to no length.
TEST(FileProbes, EmptyWaveFilesHaveNoLength)
{
    TempFolder folder;
    for (const uint32_t dataBytes : {0u, 2u}) {
        WriteBytes(folder / "empty.wav", WaveFile(dataBytes));
        const CFileInfo empty(Spec(folder / "empty.wav"));
        EXPECT_LT(empty.GetDuration(), 90) << dataBytes;
        EXPECT_LT(empty.MediaInfo().mAudio.mDuration, 90) << dataBytes;
    }

    WriteBytes(folder / "second.wav", WaveFile(44100 * 4));
    const CFileInfo second(Spec(folder / "second.wav"));
    EXPECT_EQ(second.GetDuration(), 90000);
    // The header's bytes count in the average.
    EXPECT_EQ(second.MediaInfo().mAudio.mBitRate, int32_t((44100 * 4 + 44) * 8));
    EXPECT_EQ(second.GetAudioFormatDescription().UTF8(), "16-bit, Stereo, 44100 Hz");
}

TEST(FileProbes, AVideoCDTrackFileIsDescribedLikeItsMPEGStream)
{
    TempFolder folder;
    ShellOutput("ffmpeg -v error -f lavfi -i testsrc2=s=352x240:r=30000/1001:d=2.5,noise=alls=20:allf=t "
                "-f lavfi -i sine=f=700:r=44100:d=2.5 -target ntsc-vcd " +
                Quoted((folder / "track.mpg").string()));
    WriteBytes(folder / "AVSEQ01.DAT", CDXAFile(ReadBytes(folder / "track.mpg")));
    const CFileInfo plain(Spec(folder / "track.mpg"));
    const CFileInfo track(Spec(folder / "AVSEQ01.DAT"));
    EXPECT_EQ(track.GetMediaFormat(), kMediaMPEG1System);
    EXPECT_EQ(track.GetVideoFormat(), kMediaMPEG1Video);
    EXPECT_EQ(track.MediaInfo().mVideo.mWidth, 352);
    EXPECT_EQ(track.GetFrameRate(), plain.GetFrameRate());
    EXPECT_EQ(track.GetDuration(), plain.MediaInfo().mVideo.mDuration);
    EXPECT_EQ(track.GetAudioFormat(), kMediaMPEG1Audio);
    EXPECT_EQ(track.MediaInfo().mAudio.mBitRate, 224000);
    EXPECT_EQ(track.GetVideoFormatDescription().UTF8(), "MPEG-1, 352 x 240, 29.97 fps");
    EXPECT_EQ(track.GetAudioFormatDescription().UTF8(), "MPEG-1, Stereo, 44100 Hz");
}

// Cut short or with bytes overwritten, a stream is still described from what it holds, never longer.
TEST(FileProbes, DamagedAndTruncatedStreamsAreDescribedFromWhatTheyHold)
{
    TempFolder folder;
    ShellOutput("ffmpeg -v error -f lavfi -i testsrc2=s=720x576:r=25:d=4,noise=alls=20:allf=t "
                "-f lavfi -i sine=f=700:r=48000:d=4 -target pal-dvd " +
                Quoted((folder / "whole.mpg").string()));
    const std::vector<uint8_t> whole = ReadBytes(folder / "whole.mpg");
    const CFileInfo reference(Spec(folder / "whole.mpg"));
    ASSERT_EQ(reference.GetAudioFormat(), kMediaAC3);
    ASSERT_NEAR(double(reference.GetDuration()) / 90000, 4.0, 0.1);
    for (const double kept : {0.5, 0.1, 0.01}) {
        SCOPED_TRACE(kept);
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + ptrdiff_t(double(whole.size()) * kept) + 7);
        WriteBytes(folder / "cut.mpg", cut);
        const CFileInfo info(Spec(folder / "cut.mpg"));
        EXPECT_LE(info.GetDuration(), reference.GetDuration());
        EXPECT_EQ(info.GetFrameRate(), reference.GetFrameRate());
    }
    std::vector<uint8_t> damaged = whole;
    const std::vector<uint8_t> noise = RandomBytes(damaged.size() / 50, 11);
    for (size_t i = 0; i < noise.size(); ++i)
        damaged[(i * 7919 * 13) % damaged.size()] = noise[i];
    WriteBytes(folder / "damaged.mpg", damaged);
    const CFileInfo info(Spec(folder / "damaged.mpg"));
    // Its first pack's start code is among the bytes overwritten: the packs after it still tell what it
    // is, where the time stamps that the damage made up would stretch it to 16.6 s.
    EXPECT_EQ(info.GetMediaFormat(), reference.GetMediaFormat());
    EXPECT_LE(info.GetDuration(), reference.GetDuration() + 90000);
}

// A program stream whose first pack was overwritten, or whose file starts inside a pack, is described
// from its packs as the whole stream is: its length is what ffprobe gives the undamaged original, less
// at most the few pictures lost with its start, never the time stamps that the damage makes up.
TEST(FileProbes, AProgramStreamWhoseStartIsLostIsDescribedFromItsPacks)
{
    TempFolder folder;
    ShellOutput("ffmpeg -v error -f lavfi -i testsrc2=s=720x576:r=25:d=4,noise=alls=20:allf=t "
                "-f lavfi -i sine=f=700:r=48000:d=4 -target pal-dvd " +
                Quoted((folder / "whole.mpg").string()));
    const double probed =
        std::stod(ShellOutput("ffprobe -v error -show_entries format=duration -of csv=p=0 " +
                              Quoted((folder / "whole.mpg").string())));
    const std::vector<uint8_t> whole = ReadBytes(folder / "whole.mpg");
    const CFileInfo reference(Spec(folder / "whole.mpg"));
    ASSERT_EQ(reference.GetMediaFormat(), kMediaMPEG2Program);
    constexpr double kPicture = 1.0 / 25;
    for (const size_t lost : {size_t(14), size_t(1000), size_t(2048 * 2 + 77), size_t(9000)}) {
        for (const bool overwritten : {true, false}) {
            SCOPED_TRACE(testing::Message() << lost << (overwritten ? " overwritten" : " cut"));
            std::vector<uint8_t> bytes = whole;
            if (overwritten) {
                const std::vector<uint8_t> noise = RandomBytes(lost, 3);
                std::copy(noise.begin(), noise.end(), bytes.begin());
            } else {
                bytes.erase(bytes.begin(), bytes.begin() + long(lost));
            }
            WriteBytes(folder / "lost.mpg", bytes);
            const CFileInfo info(Spec(folder / "lost.mpg"));
            EXPECT_EQ(info.GetMediaFormat(), kMediaMPEG2Program);
            EXPECT_EQ(info.MediaInfo().mVideo.mWidth, 720);
            EXPECT_EQ(info.MediaInfo().mVideo.mHeight, 576);
            EXPECT_EQ(info.GetFrameRate(), reference.GetFrameRate());
            EXPECT_EQ(info.GetAudioFormat(), kMediaAC3);
            const double seconds = double(info.GetDuration()) / 90000;
            RecordProperty("length less " + std::to_string(lost) + (overwritten ? " overwritten" : " cut"),
                           std::to_string(seconds));
            EXPECT_LE(seconds, probed + kPicture);
            EXPECT_GE(seconds, probed - 3 * kPicture);
        }
    }
}

// Two elementary streams joined end to end, the second a single group of pictures: the last time code
// is the first one again, so the length comes from the pictures counted, as ffprobe counts them.
TEST(FileProbes, JoinedElementaryStreamsAreTimedByTheirPictures)
{
    TempFolder folder;
    std::vector<uint8_t> joined;
    for (const char* part : {"3", "0.4"}) {
        // Small enough that every picture is counted: the estimate is then exact.
        ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc2=s=352x288:r=25:d=" + std::string(part) +
                    ",noise=alls=12:allf=t -c:v mpeg2video -g 12 -b:v 1200k -f mpeg2video " +
                    Quoted((folder / "part.m2v").string()));
        const std::vector<uint8_t> bytes = ReadBytes(folder / "part.m2v");
        joined.insert(joined.end(), bytes.begin(), bytes.end());
    }
    WriteBytes(folder / "joined.m2v", joined);
    const double frames =
        std::stod(ShellOutput("ffprobe -v error -count_frames -show_entries stream=nb_read_frames "
                              "-of csv=p=0 " +
                              Quoted((folder / "joined.m2v").string())));
    const CFileInfo info(Spec(folder / "joined.m2v"));
    EXPECT_EQ(info.GetMediaFormat(), kMediaMPEG2Video);
    ASSERT_LT(joined.size(), size_t(1) << 20);
    EXPECT_NEAR(double(info.GetDuration()) / 3600, frames, 0.01);
}

TEST(FileProbes, TiVoRecordingsAreKnownByTheirHeader)
{
    TempFolder folder;
    struct {
        const char* name;
        uint32_t mpegOffset;
        bool tivo;
    } cases[] = {
        {"show.TiVo", 4096, true},
        {"show.TiVo", 4095, false},
        {"show.TiVo", 9000, false},  // past the end of the file
        {"show.tivo", 4096, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.mpegOffset);
        std::vector<uint8_t> bytes(8192, 0);
        std::memcpy(bytes.data(), "TiVo", 4);
        bytes[5] = 4;
        for (int i = 0; i < 4; ++i)
            bytes[size_t(10 + i)] = uint8_t(c.mpegOffset >> (24 - 8 * i));
        WriteBytes(folder / c.name, bytes);
        EXPECT_EQ(CFileInfo::IsTivoFile(Spec(folder / c.name)), c.tivo);
        std::filesystem::remove(folder / c.name);
    }
}

TEST(FileProbes, TheAudioListIsBoundedAndCopiesKeepIt)
{
    TempFolder folder;
    ShellOutput("ffmpeg -v error -f lavfi -i testsrc2=s=320x240:r=25:d=1 -f lavfi -i sine=r=48000:d=1 "
                "-f lavfi -i sine=f=300:r=44100:d=1 -map 0 -map 1 -map 2 -metadata:s:a:0 language=eng "
                "-metadata:s:a:1 language=fre -c:v mpeg4 -c:a aac " +
                Quoted((folder / "two.mkv").string()));
    CFileInfo info(Spec(folder / "two.mkv"));
    ASSERT_EQ(info.GetAudioCount(), 2);
    EXPECT_TRUE(info.SetCurrentAudioInfo(1));
    EXPECT_EQ(info.MediaInfo().mAudio.mSampleRate, 44100);
    EXPECT_FALSE(info.SetCurrentAudioInfo(2));
    EXPECT_FALSE(info.SetCurrentAudioInfo(-1));
    info.UpdateAudioFormatDescription();
    EXPECT_EQ(info.GetAudioFormatDescription().UTF8(), "MPEG-4 Audio, Mono, 44100 Hz (French)");
    const CFileInfo copy(info);
    EXPECT_EQ(copy.MediaInfo(), info.MediaInfo());
    EXPECT_EQ(copy.GetCurrentAudioIndex(), 1);
    EXPECT_EQ(copy.GetAudioFormatDescription().UTF8(), info.GetAudioFormatDescription().UTF8());
}

TEST(FileProbes, ADVDReadyStreamNeedsNoReEncodingAndAMovieDoes)
{
    TempFolder folder;
    ShellOutput("ffmpeg -v error -f lavfi -i testsrc2=s=720x576:r=25:d=2,noise=alls=20:allf=t "
                "-f lavfi -i sine=r=48000:d=2 -target pal-dvd -b:v 5000k " +
                Quoted((folder / "dvd.mpg").string()));
    ShellOutput("ffmpeg -v error -f lavfi -i testsrc2=s=720x576:r=25:d=2 -c:v libx264 -pix_fmt yuv420p " +
                Quoted((folder / "movie.mp4").string()));
    TMediaSettingsVideo video;
    video.mFormat = kMediaSettingsVideoFormatMPEG2;
    video.mWidth = 720;
    video.mHeight = 576;
    video.mFrameRate = 25000;
    video.mBitRateMax = 9800000;
    const CFileInfo dvd(Spec(folder / "dvd.mpg"));
    const CFileInfo movie(Spec(folder / "movie.mp4"));
    EXPECT_FALSE(dvd.VideoNeedsReEncoding(video));
    EXPECT_TRUE(movie.VideoNeedsReEncoding(video));
    video.mReEncoding = kMediaSettingsReEncodeAlways;
    EXPECT_TRUE(dvd.VideoNeedsReEncoding(video));
    video.mReEncoding = kMediaSettingsReEncodeAuto;
    video.mFrameRate = 29970;
    EXPECT_TRUE(dvd.VideoNeedsReEncoding(video));

    TMediaSettingsAudio audio;
    audio.mFormat = kMediaSettingsAudioFormatAC3;
    audio.mChannels = dvd.MediaInfo().mAudio.mChannels;
    audio.mSampleRate = 48000;
    audio.mBitRate = dvd.MediaInfo().mAudio.mBitRate;
    EXPECT_FALSE(dvd.AudioNeedsReEncoding(audio));
    audio.mBitRate = 192000 + 64000;
    EXPECT_TRUE(dvd.AudioNeedsReEncoding(audio));
}

// Transport streams are the recording parsers' to describe, from the recorder's index beside them: one
// without it is recognised, with no streams, and no other reader is asked.
// Without the recorder's index a transport stream is no recording: the media library reads it as the
// movie it is, whatever it carries (broadcast MPEG-2 and AC-3, HD H.264, sound alone).
TEST(FileProbes, ATransportStreamWithoutItsIndexIsReadAsAMovie)
{
    TempFolder folder;
    struct Case {
        const char* name;
        std::string streams;
        bool video;
        uint32_t sound;  // the sound's code, 0 for any
    };
    const Case cases[] = {
        {"broadcast",
         "-f lavfi -i testsrc2=s=720x480:r=30000/1001:d=2,noise=alls=20:allf=t "
         "-f lavfi -i sine=r=48000:d=2 -c:v mpeg2video -c:a ac3 -mpegts_flags system_b",
         true, platform::FourCharCode("ac-3")},
        {"hd",
         "-f lavfi -i testsrc2=s=1920x1080:r=25:d=2,noise=alls=20:allf=t -f lavfi -i sine=r=48000:d=2 "
         "-c:v libx264 -preset ultrafast -flags +ildct+ilme -c:a aac -mpegts_flags latm",
         true, platform::FourCharCode("mp4a")},
        {"radio", "-f lavfi -i sine=r=48000:d=2 -c:a mp2", false, 0},
    };
    for (const Case& c : cases) {
        const std::filesystem::path ts = folder / (std::string(c.name) + ".ts");
        ShellOutput("ffmpeg -v error " + c.streams + " -f mpegts " + Quoted(ts.string()));
        const CFileInfo info(Spec(ts));
        EXPECT_EQ(info.GetMediaFormat(), kMediaMovie) << c.name;
        EXPECT_EQ(info.HasVideo(), c.video) << c.name;
        EXPECT_TRUE(info.HasAudio()) << c.name;
        if (c.sound != 0) {
            EXPECT_EQ(info.MediaInfo().mAudio.mFormat, c.sound) << c.name;
        }
        EXPECT_NEAR(double(info.GetDuration()) / kTicksPerSecond, 2, 0.1) << c.name;
        FileMediaInfo media;
        EXPECT_FALSE(CFileInfo::IsTSFile(Spec(ts), &media)) << c.name;
    }
}

TEST(FileProbes, AC3LayoutsAreWrittenAsChannelCounts)
{
    EXPECT_EQ(AC3Description(0x03020100).UTF8(), "Dolby Digital, 3/2/LFE");
    EXPECT_EQ(AC3Description(0x01010000).UTF8(), "Dolby Digital, 1+1");
    EXPECT_EQ(AC3Description(0x02000000).UTF8(), "Dolby Digital, 2/0");
}

}  // namespace
