// Descriptions of files that ffmpeg and dvdauthor make from grainy footage at odd sizes, judged by what
// ffprobe and mediainfo read from the same files.
#include "media/convert/probe/CFileInfo.h"

#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <map>
#include <memory>

namespace {

// Grainy moving pictures: the test pattern with temporal noise over it.
std::string Footage(const char* size, const char* rate, double seconds)
{
    // The noise filter is chained inside the same lavfi graph, so one input carries both. The
    // string ends in a space so that another input or an output option can be appended directly,
    // as the callers do.
    return "-f lavfi -i testsrc2=s=" + std::string(size) + ":r=" + rate + ":d=" + std::to_string(seconds) +
           ",noise=alls=24:allf=t+u ";
}

// The sine source gives one channel; a channel count of 2 spreads it over a stereo layout. Other
// counts leave it mono, so asking for 6 would not give six channels. The trailing space matters
// here too, because output options follow.
std::string Tone(int rate, double seconds, int channels = 2)
{
    return "-f lavfi -i sine=f=523:r=" + std::to_string(rate) + ":d=" + std::to_string(seconds) +
           (channels == 2 ? ",aformat=channel_layouts=stereo " : " ");
}

// One row of the table: how to make a file, and what CFileInfo, ffprobe and mediainfo must each
// say of it. Where the arguments hold no -f or -target, ffmpeg picks the container from the
// extension in the name, so renaming a row can change what is made.
struct Made {
    const char* name;
    std::string ffmpegArguments;  // inputs and output options
    uint32_t mediaFormat;
    // Compared as a substring, since ffprobe may list several names for one demuxer, whereas
    // mediainfo's format below must match exactly.
    const char* ffprobeFormat;  // part of ffprobe's format name
    const char* mediainfoFormat;
    uint32_t videoCodec;  // 0: no video stream
    // A still also has a video stream in ffprobe's eyes, so this flag is what makes the test
    // expect HasPicture and not HasVideo.
    bool picture;
};

const std::vector<Made>& Files()
{
    // Built once and walked both by the suite's set-up, which makes the files, and by the
    // comparison test, which looks them up under the same names. A new row needs no other change
    // unless its video codec is missing from kFFprobeCodecs.
    static const std::vector<Made> files = {
        {"system.mpg",
         Footage("352x240", "30000/1001", 3.2) + Tone(44100, 3.2) +
             "-c:v mpeg1video -b:v 1400k -c:a mp2 -b:a 224k -f mpeg",
         kMediaMPEG1System, "mpeg", "MPEG-PS", kMediaMPEG1Video, false},
        {"program.mpg",
         Footage("704x576", "25", 2.8) + Tone(48000, 2.8) +
             "-c:v mpeg2video -b:v 4000k -flags +ilme+ildct -c:a mp2 -b:a 192k -f vob",
         kMediaMPEG2Program, "mpeg", "MPEG-PS", kMediaMPEG2Video, false},
        {"stream.m2v", Footage("350x238", "24000/1001", 4.1) + "-c:v mpeg2video -b:v 2000k -f mpeg2video",
         kMediaMPEG2Video, "mpegvideo", "MPEG Video", kMediaMPEG2Video, false},
        {"avc.mp4",
         Footage("638x358", "30000/1001", 2.5) + Tone(48000, 2.5) +
             "-c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 128k",
         kMediaMovie, "mov", "MPEG-4", kCodecAVC1, false},
        {"avc.mkv",
         Footage("426x240", "25", 3.0) + Tone(44100, 3.0) +
             "-c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 128k",
         kMediaMovie, "matroska", "Matroska", kCodecAVC1, false},
        {"part2.mp4",
         Footage("400x300", "24", 2.0) + Tone(44100, 2.0) + "-c:v mpeg4 -q:v 4 -c:a aac -b:a 96k",
         kMediaMovie, "mov", "MPEG-4", kCodecMPEG4Visual, false},
        {"part2.mkv",
         Footage("322x180", "30", 2.2) + Tone(48000, 2.2) + "-c:v mpeg4 -q:v 5 -c:a libmp3lame -b:a 128k",
         kMediaMovie, "matroska", "Matroska", kCodecMPEG4Visual, false},
        {"camera.dv", Footage("720x576", "25", 2.0) + Tone(48000, 2.0) + "-target pal-dv", kMediaMovie, "dv",
         "DV", platform::FourCharCode("dvcp"), false},
        {"tone.aiff", Tone(44100, 3.5) + "-c:a pcm_s16be", kMediaAIFF, "aiff", "AIFF", 0, false},
        {"tone.wav", Tone(48000, 2.3, 1) + "-c:a pcm_s24le", kMediaWAVE, "wav", "Wave", 0, false},
        {"tone.mp3", Tone(44100, 3.0) + "-c:a libmp3lame -b:a 160k -write_xing 0", kMediaMPEG1Audio, "mp3",
         "MPEG Audio", 0, false},
        {"tone.flac", Tone(44100, 2.7) + "-c:a flac", kMediaFLAC, "flac", "FLAC", 0, false},
        {"tone.ogg", Tone(48000, 2.6) + "-c:a libvorbis -q:a 4", kMediaOggVorbis, "ogg", "Ogg", 0, false},
        {"tone.ac3", Tone(48000, 3.1) + "-c:a ac3 -b:a 192k", kMediaAC3, "ac3", "AC-3", 0, false},
        {"still.png", Footage("333x217", "1", 1) + "-frames:v 1", kMediaMovie, "png", "PNG",
         platform::FourCharCode("png "), true},
        {"still.jpg", Footage("641x479", "1", 1) + "-frames:v 1 -q:v 3", kMediaMovie, "image2", "JPEG",
         platform::FourCharCode("jpeg"), true},
    };
    return files;
}

// The codec names ffprobe gives our codes.
const std::map<uint32_t, std::string> kFFprobeCodecs = {
    {kMediaMPEG1Video, "mpeg1video"},
    {kMediaMPEG2Video, "mpeg2video"},
    {kCodecAVC1, "h264"},
    {kCodecMPEG4Visual, "mpeg4"},
    {platform::FourCharCode("dvcp"), "dvvideo"},
    {platform::FourCharCode("png "), "png"},
    {platform::FourCharCode("jpeg"), "mjpeg"},
};

// Text that is no JSON parses to a null document, whose object is empty. A failed tool therefore
// shows up as missing values in the callers' checks, not as an error here.
QJsonObject JsonOf(const std::string& command)
{
    const std::string text = ShellOutput(command);
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

// The two -show options give the "format" object and the "streams" array that the helpers below
// look into.
QJsonObject FFprobe(const std::filesystem::path& file)
{
    return JsonOf("ffprobe -v error -print_format json -show_format -show_streams " + Quoted(file.string()));
}

// mediainfo's tracks by kind ("General", "Video", "Audio", "Image").
std::map<std::string, QJsonObject> MediaInfoTracks(const std::filesystem::path& file)
{
    std::map<std::string, QJsonObject> tracks;
    const QJsonObject all = JsonOf("mediainfo --Output=JSON " + Quoted(file.string()));
    for (const QJsonValue track : all["media"].toObject()["track"].toArray()) {
        const std::string kind = track.toObject()["@type"].toString().toStdString();
        // emplace keeps the first track of a kind and ignores later ones, so a file with two audio
        // tracks is represented by its first.
        tracks.emplace(kind, track.toObject());
    }
    return tracks;
}

// The tools write some numbers as JSON strings, such as a sample rate of "48000", and others as
// plain numbers, such as ffprobe's width. Both forms are taken; a missing value or text that is no
// number gives 0.
double Number(const QJsonValue& value)
{
    return value.isString() ? value.toString().toDouble() : value.toDouble();
}

// Reads ffprobe's rates: "30000/1001" gives about 29.97. Text without exactly one slash, or with a
// zero denominator as in "0/0", gives 0 instead of a division by zero.
double Fraction(const QJsonValue& value)
{
    const QStringList parts = value.toString().split('/');
    return parts.size() == 2 && parts[1].toDouble() != 0 ? parts[0].toDouble() / parts[1].toDouble() : 0;
}

// The length in seconds as ffprobe tells it: the container's, or the pictures counted.
double FFprobeSeconds(const std::filesystem::path& file, const QJsonObject& probe, double frameRate)
{
    const QJsonValue duration = probe["format"].toObject()["duration"];
    // A missing duration reads as 0 and falls through to the count. There 98 pictures at
    // 24000/1001 a second would make about 4.087 s.
    if (Number(duration) > 0)
        return Number(duration);
    return double(DecodedPictures(file.string())) / frameRate;
}

// An empty object stands for "no such stream"; the tests ask isEmpty() to learn whether a file has
// sound or pictures.
QJsonObject FirstStream(const QJsonObject& probe, const char* kind)
{
    for (const QJsonValue stream : probe["streams"].toArray())
        if (stream.toObject()["codec_type"].toString() == kind)
            return stream.toObject();
    return {};
}

// Shares one folder of made files among the tests of the suite. The tests also write files of
// their own into it, so names must not collide with those in the table.
class OutsideFiles : public testing::Test {
protected:
    // gtest calls this once before the suite's first test, so the table is encoded a single time.
    // It is static, which is why the folder has to be a static member as well.
    static void SetUpTestSuite()
    {
        sFolder = std::make_unique<TempFolder>();
        for (const auto& file : Files())
            ShellOutput("ffmpeg -v error -y " + file.ffmpegArguments + " " +
                        Quoted((*sFolder / file.name).string()));
    }
    // Lets go of the folder when the suite's last test is done, not at program exit.
    static void TearDownTestSuite() { sFolder.reset(); }

    static std::unique_ptr<TempFolder> sFolder;
};
std::unique_ptr<TempFolder> OutsideFiles::sFolder;

TEST_F(OutsideFiles, DescriptionsAgreeWithFFprobeAndMediainfo)
{
    for (const auto& made : Files()) {
        SCOPED_TRACE(made.name);
        const std::filesystem::path path = *sFolder / made.name;
        const QJsonObject probe = FFprobe(path);
        // Not const, because operator[] is used on the map below; a kind that mediainfo did not
        // list is then inserted as an empty object and its values read as 0 or empty text.
        auto tracks = MediaInfoTracks(path);
        const QJsonObject video = FirstStream(probe, "video");
        const QJsonObject audio = FirstStream(probe, "audio");
        // The files are what they are meant to be.
        ASSERT_TRUE(probe["format"].toObject()["format_name"].toString().contains(made.ffprobeFormat));
        // Being an ASSERT, a wrong format ends the whole test here, and the rows after this one
        // are not looked at.
        ASSERT_EQ(tracks["General"]["Format"].toString().toStdString(), made.mediainfoFormat);

        const CFileInfo info(TFSSpec::FromPOSIXPath(path.string()));
        const FileMediaInfo& media = info.MediaInfo();
        EXPECT_EQ(media.mMediaFormat, made.mediaFormat);
        EXPECT_EQ(media.mFileSize, int64_t(std::filesystem::file_size(path)));
        EXPECT_EQ(info.HasPicture(), made.picture);
        // The still images have a video stream in the probe too, so the picture flag has to be
        // ruled out before that stream counts as video.
        EXPECT_EQ(info.HasVideo(), !made.picture && !video.isEmpty());
        EXPECT_EQ(info.HasAudio(), !audio.isEmpty());

        // The tolerance for the lengths compared below. It starts at a millisecond and becomes the
        // length of one picture for video, or of one coded frame for files of sound alone.
        double frameSeconds = 0.001;
        if (made.videoCodec != 0) {
            EXPECT_EQ(info.GetVideoFormat(), made.videoCodec);
            EXPECT_EQ(video["codec_name"].toString().toStdString(), kFFprobeCodecs.at(made.videoCodec));
            // mediainfo lists a still under "Image" and moving pictures under "Video". The
            // reference stays good through later lookups, because inserting into a std::map does
            // not move its elements.
            const QJsonObject& shown = tracks.count("Video") ? tracks["Video"] : tracks["Image"];
            EXPECT_EQ(media.mVideo.mWidth, video["width"].toInt());
            EXPECT_EQ(media.mVideo.mHeight, video["height"].toInt());
            EXPECT_EQ(media.mVideo.mWidth, int(Number(shown["Width"])));
            EXPECT_EQ(media.mVideo.mHeight, int(Number(shown["Height"])));
            if (!made.picture) {
                // The frame rate is 16.16 fixed point: 25 pictures a second are stored as 1638400.
                const double rate = media.mVideo.mFrameRate / 65536.0;
                EXPECT_NEAR(rate, Fraction(video["r_frame_rate"]), 0.01);
                EXPECT_NEAR(rate, Number(shown["FrameRate"]), 0.01);
                frameSeconds = 1.0 / rate;
                // The constant is 90000 times 65536, so dividing by the fixed-point rate gives 90
                // kHz ticks per picture: 5898240000 / 1638400 = 3600 at 25 a second. It exceeds 32
                // bits, hence the LL, and the division drops any fraction.
                EXPECT_EQ(media.mVideo.mFrameDuration, int32_t(5898240000LL / media.mVideo.mFrameRate));
            }
        }
        if (!audio.isEmpty()) {
            EXPECT_EQ(media.mAudio.mChannels, audio["channels"].toInt());
            EXPECT_EQ(media.mAudio.mSampleRate, int(Number(audio["sample_rate"])));
            // At 48000 Hz, 1536 samples last 0.032 s. Files with video keep the length of a
            // picture as their tolerance.
            if (made.videoCodec == 0)
                frameSeconds = std::max(frameSeconds, 1536.0 / media.mAudio.mSampleRate);  // one coded frame
        }
        if (!made.picture) {
            // Durations are in 90 kHz ticks. The tolerance is one frame plus one percent for
            // rounding, so 0.0404 s at 25 pictures a second.
            const double seconds = double(info.GetDuration()) / 90000;
            EXPECT_NEAR(seconds, FFprobeSeconds(path, probe, 1 / frameSeconds), frameSeconds * 1.01);
            EXPECT_NEAR(seconds, Number(tracks["General"]["Duration"]), frameSeconds * 1.01);
        }
        // Fails just for a file that has audio but no text describing it; silent files may leave
        // the text empty.
        EXPECT_FALSE(info.GetAudioFormatDescription().IsEmpty() && info.HasAudio());
    }
}

// A title set that dvdauthor makes with an English AC-3 and a German MPEG audio stream: the VOB lists
// both, with their languages, from the IFO.
TEST_F(OutsideFiles, TitleSetVOBListsTheIFOsAudioStreams)
{
    const std::filesystem::path source = *sFolder / "two-languages.mpg";
    // The three -map options fix the order: pictures, the stereo tone as AC-3, then the 330 Hz
    // tone as MPEG audio. That last input bypasses Tone and stays mono, which the description
    // checked further down depends on.
    ShellOutput("ffmpeg -v error -y " + Footage("720x576", "25", 3.0) + Tone(48000, 3.0) +
                "-f lavfi -i sine=f=330:r=48000:d=3 -map 0:v -map 1:a -map 2:a -target pal-dvd "
                "-c:a:0 ac3 -b:a:0 192k -c:a:1 mp2 -b:a:1 192k " +
                Quoted(source.string()));
    const std::filesystem::path disc = *sFolder / "disc";
    // The two audio elements stand in the order of the streams in the source, so "en" belongs to
    // the AC-3 stream and "de" to the MPEG one.
    WriteText(*sFolder / "disc.xml", "<dvdauthor><vmgm/><titleset><titles><video format=\"pal\"/>"
                                     "<audio lang=\"en\"/><audio lang=\"de\"/><pgc><vob file=\"" +
                                         source.string() + "\"/></pgc></titles></titleset></dvdauthor>");
    ShellOutput("VIDEO_FORMAT=PAL dvdauthor -o " + Quoted(disc.string()) + " -x " +
                Quoted((*sFolder / "disc.xml").string()));
    const std::filesystem::path vob = disc / "VIDEO_TS" / "VTS_01_1.VOB";

    const CFileInfo info(TFSSpec::FromPOSIXPath(vob.string()));
    EXPECT_EQ(info.GetMediaFormat(), kMediaMPEG2Program);
    EXPECT_TRUE(info.MediaInfo().mIsDVDCompliant);
    EXPECT_TRUE(info.HasVideo());
    EXPECT_EQ(info.GetVideoFormat(), kMediaMPEG2Video);
    // The 0.05 s allowed are a little more than one picture, which lasts 0.04 s at 25 a second.
    EXPECT_NEAR(double(info.GetDuration()) / 90000, Number(FFprobe(vob)["format"].toObject()["duration"]),
                0.05);
    ASSERT_EQ(info.GetAudioCount(), 2);
    FileAudioInfo streams[8];
    ASSERT_EQ(info.GetAudioInfos(streams), 2);
    EXPECT_EQ(streams[0].mFormat, kMediaAC3);
    EXPECT_EQ(streams[0].mStreamID, 0x80);
    // A language is its two letters packed into the low 16 bits: 'e' is 0x65 and 'n' is 0x6E,
    // together 0x656E.
    EXPECT_EQ(streams[0].mLanguage, uint32_t('e' << 8 | 'n'));
    EXPECT_EQ(streams[1].mFormat, kMediaMPEG1Audio);
    // The first MPEG audio stream of the set, whatever streams come before it: 0xC0, as ffprobe reads
    // the VOB.
    EXPECT_EQ(streams[1].mStreamID, 0xC0);
    EXPECT_EQ(streams[1].mLanguage, uint32_t('d' << 8 | 'e'));
    // The stream's own header says one channel, as ffprobe reads it, though dvdauthor's IFO claims two.
    EXPECT_EQ(info.GetAudioFormatDescription(&streams[1]).UTF8(), "MPEG-1, Mono, 48000 Hz (German)");

    // Under a name that is no title set's, the same VOB lists its streams from their own packets, in the
    // order they come, without the languages that only the IFO tells.
    std::filesystem::copy_file(vob, disc / "VIDEO_TS" / "VTS_1_1.VOB");
    const CFileInfo renamed(TFSSpec::FromPOSIXPath((disc / "VIDEO_TS" / "VTS_1_1.VOB").string()));
    // The array from the first listing is filled again, so the checks after this line see the
    // renamed file's streams.
    ASSERT_EQ(renamed.GetAudioInfos(streams), 2);
    EXPECT_EQ(streams[0].mFormat, kMediaAC3);
    EXPECT_EQ(streams[1].mFormat, kMediaMPEG1Audio);
    EXPECT_EQ(streams[1].mStreamID, 0xC0);
    EXPECT_EQ(streams[1].mChannels, 1);
    EXPECT_NE(renamed.GetAudioFormat(), 0u);
    // Zero means that no language is known.
    EXPECT_EQ(renamed.MediaInfo().mAudio.mLanguage, 0u);
}

// Sound in private packets is known by its sub-stream in the packet headers of both systems: ffmpeg's
// plain .mpg is an MPEG-1 system stream even around MPEG-2 video, and its header is shorter.
TEST_F(OutsideFiles, PrivateStreamSoundIsKnownInAnMPEG1SystemStreamAsInAProgramStream)
{
    const struct {
        const char* name;
        const char* options;
        uint32_t sound;
    } cases[] = {
        {"mono-ac3.mpg", "-ac 1 -c:a ac3 -b:a 96k -f mpeg", kMediaAC3},
        {"stereo-ac3.mpg", "-ac 2 -c:a ac3 -b:a 192k -f mpeg", kMediaAC3},
        {"stereo-ac3.vob", "-ac 2 -c:a ac3 -b:a 192k -f vob", kMediaAC3},
        {"mono-lpcm.vob", "-ac 1 -c:a pcm_s16be -f vob", kAudioLPCM},
    };
    // Ties our sound codes to ffprobe's codec names. A case with a sound not listed here makes
    // at() throw.
    const std::map<uint32_t, std::string> codecs = {{kMediaAC3, "ac3"}, {kAudioLPCM, "pcm_dvd"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = *sFolder / c.name;
        // The tone is made mono and the -ac in the options sets the final channel count, so the
        // stereo cases are mixed up from one channel.
        ShellOutput("ffmpeg -v error -y " + Footage("720x480", "30000/1001", 2.5) + Tone(48000, 2.5, 1) +
                    "-c:v mpeg2video -b:v 5000k " + c.options + " " + Quoted(file.string()));
        const QJsonObject audio = FirstStream(FFprobe(file), "audio");
        // Confirms with ffprobe that the file holds the intended sound before CFileInfo is judged
        // by it.
        ASSERT_EQ(audio["codec_name"].toString().toStdString(), codecs.at(c.sound));
        const CFileInfo info(TFSSpec::FromPOSIXPath(file.string()));
        ASSERT_TRUE(info.HasAudio());
        EXPECT_EQ(info.GetAudioFormat(), c.sound);
        EXPECT_EQ(info.MediaInfo().mAudio.mChannels, audio["channels"].toInt());
        EXPECT_EQ(info.MediaInfo().mAudio.mSampleRate, int(Number(audio["sample_rate"])));
    }
}

}  // namespace
