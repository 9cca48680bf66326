// The converter tool as the disc builders run it, judged by the outside authoring and checking tools.
#include "support/FailingReads.h"
#include "support/FlashBeepMovies.h"
#include "support/Shell.h"
#include "support/SignalledRun.h"
#include "support/TestFiles.h"
#include "support/streams/RecordingWriter.h"

#include <gmock/gmock.h>

#include <QImageReader>

#include <sched.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Run behind `through` when given: a command that runs the one it is handed, as strace does.
ShellResult Convert(const fs::path& in, const fs::path& out, const std::string& options,
                    const std::string& through = {})
{
    return Shell((through.empty() ? "" : through + " ") +
                 Quoted((ProgramFolder() / "quilvar-convert").string()) + " " + Quoted(in.string()) + " " +
                 Quoted(out.string()) + " " + options + " 2>&1");
}

// A command that runs the one after it on one processor of those this test may use. Each encoder codes
// its slices by the processors it has, so that two encoders compared on a machine of four came out
// otherwise than on one of fifteen; on one processor each, their pictures are the same on any machine.
std::string OnOneProcessor()
{
    cpu_set_t mask;
    CPU_ZERO(&mask);
    int processor = 0;
    if (sched_getaffinity(0, sizeof mask, &mask) == 0)
        while (processor < CPU_SETSIZE - 1 && !CPU_ISSET(processor, &mask))
            ++processor;
    return "taskset -c " + std::to_string(processor);
}

// Grainy moving pictures with a tone, as a camera's footage would be, in an odd size.
fs::path MakeClip(const TempFolder& folder, const std::string& name, const std::string& video,
                  const std::string& codecs, double seconds)
{
    const fs::path path = folder / name;
    ShellOutput("ffmpeg -v error -y -f lavfi -i " + Quoted(video + ",noise=alls=18:allf=t+u") +
                " -f lavfi -i 'sine=frequency=523:sample_rate=44100' -t " + std::to_string(seconds) + " " +
                codecs + " " + Quoted(path.string()));
    return path;
}

int64_t Reported(const std::string& output, const std::string& key)
{
    std::smatch m;
    if (!std::regex_search(output, m, std::regex(key + " ([0-9]+)")))
        return -1;
    return std::stoll(m[1]);
}

size_t CountLines(const std::string& text)
{
    return size_t(std::count(text.begin(), text.end(), '\n'));
}

void ExpectNoLeftovers(const fs::path& folder, const std::vector<std::string>& allowed)
{
    for (const std::string& name : SortedNames(folder))
        EXPECT_THAT(allowed, testing::Contains(name)) << "left behind: " << name;
}

TEST(ConvertTool, AMovieBecomesADVDTitleThatAuthoringAndPlayersAccept)
{
    TempFolder folder;
    const fs::path clip = MakeClip(folder, "camera.mp4", "testsrc2=size=638x356:rate=30000/1001",
                                   "-c:v libx264 -pix_fmt yuv420p -c:a aac", 5);
    const fs::path vob = folder / "title.vob";
    const fs::path pulled = folder / "pulled.vob";
    const ShellResult run =
        Convert(clip, vob, "--target dvd --ntsc --check-virtual " + Quoted(pulled.string()));
    ASSERT_EQ(run.status, 0) << run.output;
    const int64_t pass1 = Reported(run.output, "pass1-size");
    EXPECT_GT(pass1, 1 << 20);
    EXPECT_EQ(pass1, Reported(run.output, "pass2-size"));
    EXPECT_EQ(int64_t(fs::file_size(vob)), pass1);
    EXPECT_EQ(pass1 % 2048, 0);
    // The stream the disc writer pulls is the stream the file got.
    EXPECT_EQ(Shell("cmp " + Quoted(vob.string()) + " " + Quoted(pulled.string())).status, 0);

    EXPECT_EQ(ShellOutput("ffmpeg -v error -i " + Quoted(vob.string()) + " -f null - 2>&1"), "");
    const std::string streams = ShellOutput("ffprobe -v error -show_entries stream=codec_name,width,height "
                                            "-of csv=p=0 " +
                                            Quoted(vob.string()));
    EXPECT_THAT(streams, testing::HasSubstr("mpeg2video,720,480"));
    // NTSC DVD-Video takes AC-3 or LPCM sound, never MPEG sound.
    EXPECT_THAT(streams, testing::HasSubstr("ac3"));
    EXPECT_THAT(streams, testing::Not(testing::HasSubstr("mp2")));

    const fs::path disc = folder / "disc";
    ShellOutput("VIDEO_FORMAT=NTSC dvdauthor -o " + Quoted(disc.string()) + " -t " + Quoted(vob.string()) +
                " 2>&1");
    ShellOutput("VIDEO_FORMAT=NTSC dvdauthor -o " + Quoted(disc.string()) + " -T 2>&1");
    const std::string listing = Shell("lsdvd -x " + Quoted(disc.string()) + " 2>/dev/null").output;
    EXPECT_THAT(listing, testing::ContainsRegex("Title: 01, Length: 00:00:0[45]\\.[0-9]+"));
    EXPECT_THAT(listing, testing::HasSubstr("Format: NTSC"));
    EXPECT_THAT(listing, testing::HasSubstr("Audio streams: 01"));
    ExpectNoLeftovers(folder.Path(), {"camera.mp4", "title.vob", "pulled.vob", "disc"});
}

// The TV system asked for is the one made, whatever the source's own; without one asked for, the source's
// picture rate chooses it, and a DVD-sized source keeps its system.
TEST(ConvertTool, TheSystemAskedForIsTheOneMade)
{
    TempFolder folder;
    const fs::path avi = MakeClip(folder, "holiday.avi", "testsrc2=size=640x480:rate=25",
                                  "-c:v mpeg4 -q:v 4 -c:a libmp3lame", 3);
    const fs::path pal = MakeClip(folder, "pal.mpg", "mandelbrot=size=720x576:rate=25",
                                  "-c:v mpeg2video -b:v 6M -c:a mp2 -ar 48000 -f dvd", 3);
    const fs::path hd = MakeClip(folder, "atsc.mp4", "mandelbrot=size=1280x720:rate=30000/1001",
                                 "-c:v libx264 -pix_fmt yuv420p -c:a aac", 3);
    // NTSC DVD-Video takes AC-3 or LPCM sound, never MPEG sound.
    const struct {
        fs::path source;
        std::string option;
        std::string picture;
        std::string rate;
        std::string sound;
    } cases[] = {
        {avi, "--pal", "720,576", "25/1", "mp2"},
        {avi, "--ntsc", "720,480", "30000/1001", "ac3"},
        {pal, "--ntsc", "720,480", "30000/1001", "ac3"},
        {pal, "", "720,576", "25/1", "mp2"},
        // Without a system asked for, the picture rate chooses it: a 640x480 movie of 25 fps is PAL, an HD
        // one of 29.97 NTSC. They came out NTSC and PAL by their sizes, a picture in five gained or one in
        // six lost.
        {avi, "", "720,576", "25/1", "mp2"},
        {hd, "", "720,480", "30000/1001", "ac3"},
    };
    for (const auto& c : cases) {
        const fs::path out = folder / "out.vob";
        const ShellResult run = Convert(c.source, out, "--target dvd " + c.option);
        ASSERT_EQ(run.status, 0) << c.source.filename() << " " << c.option << ": " << run.output;
        const auto probe = [&](const std::string& stream, const std::string& entries) {
            return ShellOutput("ffprobe -v error -select_streams " + stream +
                               " -show_entries stream=" + entries + " -of csv=p=0 " + Quoted(out.string()));
        };
        const std::string where = c.source.filename().string() + " " + c.option;
        EXPECT_THAT(probe("v", "width,height"), testing::HasSubstr(c.picture)) << where;
        EXPECT_THAT(probe("v", "r_frame_rate"), testing::HasSubstr(c.rate)) << where;
        EXPECT_THAT(probe("a", "codec_name"), testing::HasSubstr(c.sound)) << where;
        fs::remove(out);
    }
}

// Luma PSNR of the picture at two seconds against the source scaled to `scaled`, after `crop` of ours.
double PictureMatch(const fs::path& ours, const fs::path& source, const std::string& crop,
                    const std::string& scaled)
{
    const std::string output =
        Shell("ffmpeg -v info -ss 2 -i " + Quoted(ours.string()) + " -ss 2 -i " + Quoted(source.string()) +
              " -filter_complex '[0:v]" + crop + ",format=gray[a];[1:v]scale=" + scaled +
              ",format=gray[b];[a][b]psnr' -frames:v 1 -f null - 2>&1")
            .output;
    std::smatch m;
    return std::regex_search(output, m, std::regex("PSNR y:([0-9.]+)")) ? std::stod(m[1]) : 0;
}

double MeanLuma(const fs::path& ours, const std::string& crop)
{
    const std::string output = Shell("ffmpeg -v info -ss 2 -i " + Quoted(ours.string()) + " -vf " + crop +
                                     ",signalstats,metadata=print:key=lavfi.signalstats.YAVG -frames:v 1 "
                                     "-f null - 2>&1")
                                   .output;
    std::smatch m;
    return std::regex_search(output, m, std::regex("YAVG=([0-9.]+)")) ? std::stod(m[1]) : -1;
}

// A plain transport stream of two programs, a wide interlaced one first and a narrow one after it, gives
// the first program's pictures in their own shape and field order, with its own sound: the second
// program's picture set the shape, and the first was pillarboxed into a narrow frame.
TEST(ConvertTool, ATransportStreamOfTwoProgramsGivesTheFirstInItsOwnShape)
{
    TempFolder folder;
    const fs::path ts = folder / "broadcast.ts";
    ShellOutput(
        "ffmpeg -v error -y -f lavfi -i 'testsrc2=size=720x576:rate=25,noise=alls=12:allf=t+u' -f lavfi -i "
        "'mandelbrot=size=720x576:rate=25' -f lavfi -i 'sine=frequency=440:sample_rate=48000' -f lavfi -i "
        "'sine=frequency=660:sample_rate=48000' -t 6 -map 0:v -map 2:a -map 1:v -map 3:a -c:v mpeg2video "
        "-b:v 5000k -flags +ildct+ilme -top 1 -aspect:v:0 16:9 -aspect:v:1 4:3 -c:a mp2 -b:a 192k "
        "-metadata:s:a:0 language=deu -metadata:s:a:1 language=fra -program title=One:st=0:st=1 "
        "-program title=Two:st=2:st=3 -f mpegts " +
        Quoted(ts.string()));
    const fs::path out = folder / "broadcast.mpg";
    const ShellResult run = Convert(ts, out, "--target dvd --pal");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_THAT(run.output, testing::HasSubstr("sound-track 0 channels 1 language deu"));
    EXPECT_THAT(run.output, testing::Not(testing::HasSubstr("language fra")));
    EXPECT_THAT(
        ShellOutput(
            "ffprobe -v error -select_streams v -show_entries stream=display_aspect_ratio,field_order "
            "-of csv=p=0 " +
            Quoted(out.string())),
        testing::StartsWith("16:9,tt"));
    // No black bars at the sides: the picture's left edge is the first program's red bar.
    EXPECT_GT(MeanLuma(out, "crop=8:576:0:0"), 40);
}

TEST(ConvertTool, ATallMovieIsPillarboxedNotStretched)
{
    TempFolder folder;
    const fs::path clip = MakeClip(folder, "phone.mp4", "mandelbrot=size=406x720:rate=25",
                                   "-c:v libx264 -pix_fmt yuv420p -c:a aac", 4);
    const fs::path vob = folder / "phone.vob";
    const ShellResult run = Convert(clip, vob, "--target dvd --pal");
    ASSERT_EQ(run.status, 0) << run.output;
    // A 406x720 phone picture on a 4:3 PAL frame: 304 picture columns from 208, black on either side.
    for (const char* band : {"crop=192:576:4:0", "crop=192:576:524:0"}) {
        const double luma = MeanLuma(vob, band);
        EXPECT_GE(luma, 0) << band;
        EXPECT_LT(luma, 20) << band;
    }
    EXPECT_GT(MeanLuma(vob, "crop=280:576:220:0"), 40);
    const double boxed = PictureMatch(vob, clip, "crop=304:576:208:0", "304:576");
    const double stretched = PictureMatch(vob, clip, "null", "720:576");
    EXPECT_GT(boxed, 24) << "stretched: " << stretched;
    EXPECT_GT(boxed, stretched + 3);
}

TEST(ConvertTool, ACompliantProgramStreamIsRemuxedWithItsVideoUntouched)
{
    TempFolder folder;
    // Within the disc's limits: 7 Mbit/s at most, AC-3, 2048-byte packs.
    const fs::path source =
        MakeClip(folder, "dvd.mpg", "testsrc2=size=720x576:rate=25",
                 "-c:v mpeg2video -b:v 4000k -maxrate 7000k -bufsize 1835k -g 12 -c:a ac3 "
                 "-ar 48000 -b:a 192k -f dvd -muxrate 10080k -packetsize 2048",
                 4);
    const fs::path vob = folder / "remux.vob";
    const ShellResult run = Convert(source, vob, "--target dvd --pal");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_THAT(run.output, testing::HasSubstr("video-reencoded 0"));
    const auto elementary = [&](const fs::path& file, const char* name) {
        const fs::path out = folder / name;
        ShellOutput("ffmpeg -v error -y -i " + Quoted(file.string()) + " -map 0:v -c copy -f mpeg2video " +
                    Quoted(out.string()));
        return ReadBytes(out);
    };
    EXPECT_EQ(elementary(vob, "ours.m2v"), elementary(source, "theirs.m2v"));
    EXPECT_EQ(ShellOutput("ffmpeg -v error -i " + Quoted(vob.string()) + " -f null - 2>&1"), "");
}

// The listing of a disc that dvdauthor authors from the one title `vob`, or the authoring's complaint.
std::string AuthoredListing(const fs::path& vob, const fs::path& disc, const std::string& system)
{
    const std::string format = "VIDEO_FORMAT=" + system + " ";
    const ShellResult title =
        Shell(format + "dvdauthor -o " + Quoted(disc.string()) + " -t " + Quoted(vob.string()) + " 2>&1");
    if (title.status != 0 || title.output.find("ERR:") != std::string::npos)
        return "authoring failed: " + title.output;
    const ShellResult table = Shell(format + "dvdauthor -o " + Quoted(disc.string()) + " -T 2>&1");
    if (table.status != 0)
        return "authoring failed: " + table.output;
    return Shell("lsdvd -x " + Quoted(disc.string()) + " 2>/dev/null").output;
}

// A title made by another tool's DVD preset, held to the disc's video limit, is only re-multiplexed:
// the result is the same bytes every time, carries the source's video untouched and is authored.
TEST(ConvertTool, ARemuxedDVDTitleIsRepeatableAndAuthored)
{
    TempFolder folder;
    const fs::path source = MakeClip(folder, "preset.mpg", "testsrc2=size=720x576:rate=25",
                                     "-target pal-dvd -b:v 5000k -maxrate:v 8000k", 9.7);
    const fs::path first = folder / "first.vob";
    const fs::path second = folder / "second.vob";
    for (const fs::path& out : {first, second}) {
        const ShellResult run = Convert(source, out, "--target dvd --pal");
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_THAT(run.output, testing::HasSubstr("video-reencoded 0"));
        EXPECT_THAT(run.output, testing::HasSubstr("audio-reencoded 0"));
        EXPECT_EQ(Reported(run.output, "pass2-size"), int64_t(fs::file_size(out)));
    }
    EXPECT_EQ(Shell("cmp " + Quoted(first.string()) + " " + Quoted(second.string())).status, 0);
    const auto elementary = [&](const fs::path& file, const char* map, const char* format) {
        const fs::path out = folder / (file.stem().string() + "." + format);
        ShellOutput("ffmpeg -v error -y -i " + Quoted(file.string()) + " -map " + map + " -c copy -f " +
                    format + " " + Quoted(out.string()));
        return ReadBytes(out);
    };
    const std::vector<uint8_t> video = elementary(source, "0:v", "mpeg2video");
    EXPECT_GT(video.size(), size_t(4) << 20);
    EXPECT_EQ(elementary(first, "0:v", "mpeg2video"), video);
    EXPECT_EQ(elementary(first, "0:a", "ac3"), elementary(source, "0:a", "ac3"));

    const std::string listing = AuthoredListing(first, folder / "disc", "PAL");
    EXPECT_THAT(listing, testing::ContainsRegex("Title: 01, Length: 00:00:(09\\.[5-9]|10\\.0)"));
    EXPECT_THAT(listing, testing::HasSubstr("Format: PAL"));
}

// The checksums of the decoded pictures of `file`'s video, one line each.
std::string PictureChecksums(const fs::path& file)
{
    return ShellOutput("ffmpeg -nostdin -v error -i " + Quoted(file.string()) +
                       " -map 0:v -f framemd5 - | grep -v '^#'");
}

// Titles made by another tool's DVD presets declare 9 Mbit/s video in 10.08 Mbit/s, which the disc
// allows: they are re-multiplexed, their pictures and sound kept as they were and the title no larger.
TEST(ConvertTool, ADVDReadyTitleWithinTheDiscsOwnLimitsIsRemuxed)
{
    TempFolder folder;
    const struct {
        const char* name;
        const char* video;
        const char* preset;
        const char* system;
        const char* sound;
    } cases[] = {
        {"pal.mpg", "testsrc2=size=720x576:rate=25", "-target pal-dvd -c:a mp2 -b:a 224k -ac 2", "PAL",
         "mp2"},
        {"ntsc.mpg", "mandelbrot=size=720x480:rate=30000/1001", "-target ntsc-dvd", "NTSC", "ac3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path source = MakeClip(
            folder, c.name, std::string(c.video) + ",drawbox=enable='between(t,1,1.1)':color=white:t=fill",
            c.preset, 4);
        // The rate the preset declares, as another reader finds it.
        if (Shell("command -v mediainfo").status == 0) {
            ASSERT_EQ(ShellOutput("mediainfo --Inform='Video;%BitRate_Maximum%' " + Quoted(source.string())),
                      "9000000\n");
        }
        const fs::path vob = folder / "title.vob";
        const ShellResult run = Convert(source, vob, "--target dvd");
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_THAT(run.output, testing::HasSubstr("video-reencoded 0"));
        EXPECT_THAT(run.output, testing::HasSubstr("audio-reencoded 0"));
        EXPECT_LT(fs::file_size(vob), fs::file_size(source) * 11 / 10);
        EXPECT_EQ(PictureChecksums(vob), PictureChecksums(source));
        EXPECT_THAT(ShellOutput("ffprobe -v error -select_streams a -show_entries stream=codec_name -of "
                                "csv=p=0 " +
                                Quoted(vob.string())),
                    testing::HasSubstr(c.sound));

        const fs::path disc = folder / "disc";
        const std::string listing = AuthoredListing(vob, disc, c.system);
        EXPECT_THAT(listing, testing::ContainsRegex("Title: 01, Length: 00:00:0[34]\\.[0-9]+"));
        EXPECT_THAT(listing, testing::HasSubstr(std::string("Format: ") + c.system));
        EXPECT_THAT(listing, testing::HasSubstr("Audio streams: 01"));
        fs::remove_all(disc);
        fs::remove(vob);
    }
}

// The RMS level in dB of each channel of `file`'s sound, in its order.
std::vector<double> ChannelLevels(const fs::path& file)
{
    const std::string report = ShellOutput("ffmpeg -nostdin -v info -i " + Quoted(file.string()) +
                                           " -map 0:a:0 -af astats=measure_overall=none:measure_perchannel="
                                           "RMS_level -f null - 2>&1");
    std::vector<double> levels;
    const std::regex level("RMS level dB: (-?[0-9.]+|-inf)");
    for (auto m = std::sregex_iterator(report.begin(), report.end(), level); m != std::sregex_iterator(); ++m)
        levels.push_back((*m)[1] == "-inf" ? -200.0 : std::stod((*m)[1]));
    return levels;
}

// DVD-Video carries 5.1 sound in AC-3: a movie's surround sound keeps its six channels, each in its
// place and for the movie's whole length, whether it came as AC-3 or in another coding, in a movie file
// or in a program stream whose AC-3 a DVD does not take as it is (640 kbit/s, 44.1 kHz). It was mixed
// down to stereo; from a program stream, that stereo was coded as 5.1 and lasted a third of the movie.
TEST(ConvertTool, AMoviesSurroundSoundStaysSurroundOnADVD)
{
    TempFolder folder;
    const struct {
        const char* name;
        const char* codecs;
    } cases[] = {
        {"film.mkv", "-c:v libx265 -preset ultrafast -x265-params log-level=error -c:a ac3"},
        {"film.mp4", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac"},
        {"film.mpg", "-c:v mpeg2video -b:v 4M -c:a ac3 -b:a 640k -f vob"},
        {"film-44.mpg", "-c:v mpeg2video -b:v 4M -c:a ac3 -ar 44100 -b:a 448k -f vob"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A beep in the centre channel alone, where a film's dialogue is.
        const fs::path movie = folder / c.name;
        ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc2=size=640x360:rate=25,noise=alls=18:allf=t+u -f "
                    "lavfi -i sine=frequency=1000:sample_rate=48000:beep_factor=4 -t 3 -filter_complex "
                    "'[1:a]pan=5.1(side)|FC=c0[a]' -map 0:v -map '[a]' " +
                    std::string(c.codecs) + " " + Quoted(movie.string()));
        const fs::path vob = folder / "title.vob";
        const ShellResult run = Convert(movie, vob, "--target dvd --pal");
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(
            ShellOutput("ffprobe -v error -select_streams a -show_entries stream=codec_name,channels -of "
                        "csv=p=0 " +
                        Quoted(vob.string())),
            "ac3,6\n");
        const std::string times = ShellOutput("ffprobe -v error -select_streams a -show_entries "
                                              "packet=pts_time -of csv=p=0 " +
                                              Quoted(vob.string()));
        const std::string last = times.substr(times.rfind('\n', times.size() - 2) + 1);
        EXPECT_GT(std::stod(last), 2.8) << "the sound ends early";
        const std::vector<double> levels = ChannelLevels(vob);
        ASSERT_EQ(levels.size(), 6u);
        EXPECT_GT(levels[2], -30) << "centre";
        for (const size_t quiet : {0, 1, 4, 5})
            EXPECT_LT(levels[quiet], -60) << "channel " << quiet;
        const fs::path disc = folder / "disc";
        EXPECT_THAT(AuthoredListing(vob, disc, "PAL"), testing::ContainsRegex("Format: ac3.*Channels: 6"));
        fs::remove_all(disc);
        fs::remove(vob);
    }
}

// The sound tracks the tool reports, one line each: "<source track> <channels> <language>".
// The tracks the tool reports the stream carries, or with `kind` "left-out " those it names as left out.
std::vector<std::string> ReportedSoundTracks(const std::string& output, const std::string& kind = {})
{
    std::vector<std::string> tracks;
    const std::regex line("(^|\n)" + kind + "sound-track ([0-9]+) channels ([0-9]+) language ([a-z]+)");
    for (auto m = std::sregex_iterator(output.begin(), output.end(), line); m != std::sregex_iterator(); ++m)
        tracks.push_back((*m)[2].str() + " " + (*m)[3].str() + " " + (*m)[4].str());
    return tracks;
}

// A film with an English 5.1 track and a German stereo one keeps both on a DVD, the surround one as
// 5.1 AC-3, each in step with the pictures; dvdauthor authors the title with the languages the tool
// names and lsdvd lists each track with its language. Only the first track was kept.
TEST(ConvertTool, EverySoundTrackOfAFilmReachesADVDWithItsLanguageAndInStep)
{
    TempFolder folder;
    const fs::path film = folder / "film.mkv";
    MakeTwoLanguageFilm(film, 7);
    const fs::path vob = folder / "title.vob";
    const ShellResult run = Convert(film, vob, "--target dvd --pal");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_THAT(ReportedSoundTracks(run.output), testing::ElementsAre("0 6 eng", "1 2 ger"));
    EXPECT_EQ(
        ShellOutput("ffprobe -v error -select_streams a -show_entries stream=id,codec_name,channels -of "
                    "csv=p=0 " +
                    Quoted(vob.string())),
        "ac3,6,0x80\nac3,2,0x81\n");
    for (int track : {0, 1}) {
        const ShellResult sync = FlashBeepSync(vob, track, 25, 2);
        EXPECT_EQ(sync.status, 0) << "track " << track << ": " << sync.output;
    }

    const fs::path disc = folder / "disc";
    WriteText(folder / "disc.xml", "<dvdauthor><vmgm/><titleset><titles><audio lang=\"en\"/><audio "
                                   "lang=\"de\"/><pgc><vob file=\"" +
                                       vob.string() + "\"/></pgc></titles></titleset></dvdauthor>\n");
    const ShellResult authored = Shell("VIDEO_FORMAT=PAL dvdauthor -o " + Quoted(disc.string()) + " -x " +
                                       Quoted((folder / "disc.xml").string()) + " 2>&1");
    ASSERT_EQ(authored.status, 0) << authored.output;
    EXPECT_THAT(authored.output, testing::Not(testing::HasSubstr("ERR:")));
    const std::string listing = Shell("lsdvd -a " + Quoted(disc.string()) + " 2>/dev/null").output;
    EXPECT_THAT(listing, testing::ContainsRegex("Audio: 1, Language: en[^\n]*Format: ac3[^\n]*Channels: 6"))
        << listing;
    EXPECT_THAT(listing, testing::ContainsRegex("Audio: 2, Language: de[^\n]*Format: ac3[^\n]*Channels: 2"))
        << listing;
}

// A DVD title has room for eight sound tracks: a recording of nine keeps its first eight, each its
// own stream (MPEG audio, as a PAL disc takes it), where every track but the first was dropped.
TEST(ConvertTool, ADVDKeepsEightSoundTracksOfNine)
{
    TempFolder folder;
    const fs::path film = folder / "nine.mkv";
    std::string inputs;
    std::string maps = " -map 0:v";
    for (int i = 0; i < 9; ++i) {
        inputs += " -f lavfi -i " + Quoted(BeepingSound(2, 48000));
        maps += " -map " + std::to_string(i + 1) + ":a";
    }
    ShellOutput("ffmpeg -v error -y -f lavfi -i " + Quoted(FlashingFootage("320x240", "25")) + inputs +
                " -t 2" + maps + " -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac " +
                Quoted(film.string()));
    const fs::path vob = folder / "title.vob";
    const ShellResult run = Convert(film, vob, "--target dvd --pal");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(ReportedSoundTracks(run.output).size(), 8u) << run.output;
    EXPECT_EQ(ShellOutput("ffprobe -v error -select_streams a -show_entries stream=id -of csv=p=0 " +
                          Quoted(vob.string())),
              "0x1c0\n0x1c1\n0x1c2\n0x1c3\n0x1c4\n0x1c5\n0x1c6\n0x1c7\n");
    const std::vector<std::string> left = ReportedSoundTracks(run.output, "left-out ");
    ASSERT_EQ(left.size(), 1u) << run.output;
    EXPECT_THAT(left[0], testing::StartsWith("8 "));
    EXPECT_EQ(Reported(run.output, "pass1-size"), Reported(run.output, "pass2-size"));
}

// A Super Video CD has room for two MPEG audio tracks, a Video CD for one: the film's English and
// German tracks both reach the first, in step, and the imager takes both streams.
TEST(ConvertTool, ASuperVideoCDKeepsTwoSoundTracksAndAVideoCDOne)
{
    if (Shell("command -v vcdimager").status != 0)
        GTEST_SKIP() << "vcdimager is missing";
    TempFolder folder;
    const fs::path film = folder / "film.mkv";
    // Long enough for a picture coded at its peak beside both tracks to fall behind the packs for good.
    MakeTwoLanguageFilm(film, 14);
    const struct {
        const char* target;
        const char* imager;
        const char* streams;
        std::vector<std::string> reported;
        std::vector<std::string> leftOut;
    } cases[] = {
        {"svcd", "svcd", "mp2,2,0x1c0\nmp2,2,0x1c1\n", {"0 2 eng", "1 2 ger"}, {}},
        {"vcd", "vcd2", "mp2,2,0x1c0\n", {"0 2 eng"}, {"1 2 ger"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const fs::path stream = folder / (std::string(c.target) + ".mpg");
        const ShellResult run = Convert(film, stream, std::string("--target ") + c.target + " --pal");
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(ReportedSoundTracks(run.output), c.reported);
        EXPECT_EQ(ReportedSoundTracks(run.output, "left-out "), c.leftOut);
        EXPECT_EQ(
            ShellOutput("ffprobe -v error -select_streams a -show_entries stream=codec_name,channels,id "
                        "-of csv=p=0 " +
                        Quoted(stream.string())),
            c.streams);
        for (int track = 0; track < int(c.reported.size()); ++track) {
            const ShellResult sync = FlashBeepSync(stream, track, 25, 3);
            EXPECT_EQ(sync.status, 0) << "track " << track << ": " << sync.output;
        }
        const ShellResult image =
            Shell("cd " + Quoted(folder.Path().string()) + " && vcdimager -t " + c.imager + " -c " +
                  c.target + ".cue -b " + c.target + ".bin " + Quoted(stream.string()) + " 2>&1");
        EXPECT_EQ(image.status, 0) << image.output;
        EXPECT_THAT(image.output, testing::Not(testing::HasSubstr("error")));
    }
}

// Every sound track of a source reaches the stream or is named as left out, over the kinds users bring:
// a high-definition recording of AC-3 and AAC in LATM, a film of three languages on a Super Video CD
// (which holds two) and a Video CD (one), multichannel Opus, DTS beside AAC, and a DVD-ready program
// stream of two AC-3 tracks. ffprobe counts the source's tracks and the stream's.
TEST(ConvertTool, EverySoundTrackOfASourceIsOnTheStreamOrNamed)
{
    TempFolder folder;
    const std::string video = " -f lavfi -i " + Quoted(FlashingFootage("720x480", "30000/1001"));
    const std::string hd = " -f lavfi -i " + Quoted(FlashingFootage("1280x720", "25"));
    // Three tones, one for each language.
    const std::string sounds = " -f lavfi -i sine=frequency=440:sample_rate=48000 -f lavfi -i "
                               "sine=frequency=550:sample_rate=48000 -f lavfi -i "
                               "sine=frequency=660:sample_rate=48000";
    const std::string languages =
        " -metadata:s:a:0 language=eng -metadata:s:a:1 language=ita -metadata:s:a:2 language=spa";
    const std::string surround = "[1:a]pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0[six]";
    const fs::path subtitles = folder / "words.srt";
    WriteText(subtitles, "1\n00:00:00,200 --> 00:00:01,500\nBonjour\n\n");
    const struct {
        const char* name;
        std::string make;  // ffmpeg's arguments from the inputs to the file
        const char* target;
        size_t carried;
        std::vector<std::string> leftOut;                // the named tracks: index, channels, language
        std::vector<std::string> subtitlesLeftOut = {};  // index, language
    } rows[] = {
        {"hd.ts",
         hd + sounds + " -map 0:v -map 1:a -map 2:a -c:v mpeg2video -b:v 6M -c:a:0 ac3 -c:a:1 aac" +
             languages + " -mpegts_flags latm -f mpegts",
         "dvd --pal",
         2,
         {}},
        {"three.mkv",
         video + sounds +
             " -map 0:v -map 1:a -map 2:a -map 3:a -c:v libx264 -preset ultrafast -pix_fmt yuv420p "
             "-c:a aac" +
             languages,
         "svcd --ntsc",
         2,
         {"2 1 spa"}},
        {"two.mkv",
         video + sounds +
             " -map 0:v -map 1:a -map 2:a -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac" +
             languages,
         "vcd --ntsc",
         1,
         {"1 1 ita"}},
        {"opus.mkv",
         video + sounds + " -filter_complex " + Quoted(surround) +
             " -map 0:v -map '[six]' -map 2:a -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a libopus" +
             languages,
         "dvd --ntsc",
         2,
         {}},
        {"dts.mkv",
         video + sounds + " -filter_complex " + Quoted(surround) +
             " -map 0:v -map '[six]' -map 2:a -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a:0 dca "
             "-strict -2 -c:a:1 aac" +
             languages,
         "dvd --ntsc",
         2,
         {}},
        // Subtitles of a movie, which no disc's stream is made with, are named as they are left out.
        {"subtitled.mkv",
         video + sounds + " -i " + Quoted(subtitles.string()) +
             " -map 0:v -map 1:a -map 4:s -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -c:s srt "
             "-metadata:s:s:0 language=fre",
         "dvd --ntsc",
         1,
         {},
         {"0 fre"}},
        // A DVD-ready program stream is taken over as it is, with its first track.
        {"ready.mpg",
         video + sounds + " -map 0:v -map 1:a -map 2:a -c:v mpeg2video -b:v 5M -c:a ac3 -b:a 192k -f dvd",
         "dvd --ntsc",
         1,
         {"1 1 und"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path source = folder / row.name;
        ShellOutput("ffmpeg -v error -y" + row.make + " -t 2 " + Quoted(source.string()));
        // A transport stream lists its streams under its program too: each index once.
        const auto tracksOf = [&](const fs::path& file, const char* kind = "a") {
            return CountLines(ShellOutput(std::string("ffprobe -v error -select_streams ") + kind +
                                          " -show_entries stream=index -of csv=p=0 " + Quoted(file.string()) +
                                          " | grep . | sort -u"));
        };
        const size_t tracks = tracksOf(source);
        const fs::path stream = folder / (std::string(row.name) + ".mpg");
        const ShellResult run = Convert(source, stream, std::string("--target ") + row.target);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(tracksOf(stream), row.carried);
        EXPECT_EQ(ReportedSoundTracks(run.output).size(), row.carried) << run.output;
        EXPECT_EQ(ReportedSoundTracks(run.output, "left-out "), row.leftOut) << run.output;
        EXPECT_EQ(row.carried + row.leftOut.size(), tracks);
        std::vector<std::string> subtitlesNamed;
        const std::regex line("left-out subtitle-track ([0-9]+) language ([a-z]+)");
        for (auto m = std::sregex_iterator(run.output.begin(), run.output.end(), line);
             m != std::sregex_iterator(); ++m)
            subtitlesNamed.push_back((*m)[1].str() + " " + (*m)[2].str());
        EXPECT_EQ(subtitlesNamed, row.subtitlesLeftOut);
        EXPECT_EQ(tracksOf(source, "s"), row.subtitlesLeftOut.size());
    }
}

// The imager checks that the pack of each I-picture carries that picture's time stamp, and warns of
// anything in a picture it does not know. Small pictures of quiet footage let a packet hold the start
// of a B-picture and then of an I-picture, whose stamp went missing.
TEST(ConvertTool, EveryIPictureOfAVideoCDStreamCarriesItsTimeStamp)
{
    if (Shell("command -v vcdimager").status != 0)
        GTEST_SKIP() << "vcdimager is missing";
    TempFolder folder;
    const struct {
        const char* name;
        const char* video;
        const char* codecs;
        const char* option;
    } cases[] = {
        {"quiet.mpg", "color=c=gray:size=352x288:rate=25", "-target ntsc-vcd", "--pal"},
        // Re-multiplexed, where the pictures got the DVD's caption user data, a tag the imager refuses.
        {"kept.mpg", "color=c=gray:size=352x288:rate=25", "-target ntsc-vcd", "--ntsc"},
        {"busy.avi", "testsrc2=size=320x240:rate=30000/1001", "-c:v mpeg4 -q:v 4 -c:a libmp3lame", "--ntsc"},
        {"fractal.mp4", "mandelbrot=size=352x288:rate=25", "-c:v libx264 -pix_fmt yuv420p -c:a aac", "--pal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MakeClip(folder, c.name, c.video, c.codecs, 8);
        fs::remove(folder / "vcd.mpg");
        ASSERT_EQ(
            Convert(folder / c.name, folder / "vcd.mpg", std::string("--target vcd ") + c.option).status, 0);
        for (const char* made : {"vcd.bin", "vcd.cue"})
            fs::remove(folder / made);
        const ShellResult image = Shell("cd " + Quoted(folder.Path().string()) +
                                        " && vcdimager -t vcd2 -c vcd.cue -b vcd.bin vcd.mpg 2>&1");
        EXPECT_EQ(image.status, 0) << image.output;
        EXPECT_THAT(image.output, testing::Not(testing::HasSubstr("WARN"))) << image.output;
    }
}

TEST(ConvertTool, VideoCDAndSuperVideoCDStreamsMakeImages)
{
    TempFolder folder;
    const fs::path clip = MakeClip(folder, "phone.mkv", "mandelbrot=size=426x240:rate=24",
                                   "-c:v libx264 -pix_fmt yuv420p -c:a flac", 4);
    struct Target {
        const char* option;
        const char* imager;
        const char* codec;
    };
    for (const Target& t : {Target{"vcd", "vcd2", "mpeg1video"}, Target{"svcd", "svcd", "mpeg2video"}}) {
        const fs::path stream = folder / (std::string(t.option) + ".mpg");
        const ShellResult run = Convert(clip, stream, std::string("--target ") + t.option + " --pal");
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(Reported(run.output, "pass1-size"), Reported(run.output, "pass2-size"));
        EXPECT_THAT(ShellOutput("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " +
                                Quoted(stream.string())),
                    testing::HasSubstr(t.codec));
        const ShellResult image =
            Shell("cd " + Quoted(folder.Path().string()) + " && vcdimager -t " + t.imager + " -c " +
                  t.option + ".cue -b " + t.option + ".bin " + Quoted(stream.string()) + " 2>&1");
        EXPECT_EQ(image.status, 0) << image.output;
        EXPECT_THAT(image.output, testing::Not(testing::HasSubstr("error")));
    }
}

// What no Video CD track can be is refused with the reason and nothing written: a movie without sound,
// and a clip whose stream would be under the 75 sectors a track holds. A clip just long enough is made,
// and vcdimager takes it without a warning; both drew one from it, and were written as success.
TEST(ConvertTool, AVideoCDTrackWithoutSoundOrTooShortIsRefused)
{
    TempFolder folder;
    const fs::path silent = folder / "silent.mp4";
    ShellOutput("ffmpeg -v error -y -f lavfi -i 'testsrc2=size=640x480:rate=25,noise=alls=12:allf=t+u' -t 3 "
                "-c:v libx264 -pix_fmt yuv420p " +
                Quoted(silent.string()));
    const struct {
        fs::path source;
        const char* target;
        const char* reason;  // empty where it converts
    } cases[] = {
        {silent, "vcd", "it has no sound"},
        {silent, "svcd", "it has no sound"},
        {MakeClip(folder, "blink.mp4", "testsrc2=size=640x480:rate=25",
                  "-c:v libx264 -pix_fmt yuv420p -c:a aac", 0.5),
         "vcd", "shorter than the least a Video CD's track holds"},
        {MakeClip(folder, "glance.mp4", "testsrc2=size=640x480:rate=25",
                  "-c:v libx264 -pix_fmt yuv420p -c:a aac", 0.9),
         "vcd", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source.filename().string() + " to " + c.target);
        const fs::path stream = folder / "track.mpg";
        fs::remove(stream);
        const ShellResult run = Convert(c.source, stream, std::string("--target ") + c.target + " --pal");
        if (*c.reason != 0) {
            EXPECT_NE(run.status, 0) << run.output;
            EXPECT_THAT(run.output, testing::HasSubstr(c.reason));
            EXPECT_FALSE(fs::exists(stream));
            ExpectNoLeftovers(folder.Path(), {"silent.mp4", "blink.mp4", "glance.mp4"});
            continue;
        }
        ASSERT_EQ(run.status, 0) << run.output;
        const ShellResult image = Shell("cd " + Quoted(folder.Path().string()) +
                                        " && vcdimager -t vcd2 -c track.cue -b track.bin track.mpg 2>&1");
        EXPECT_EQ(image.status, 0) << image.output;
        EXPECT_THAT(image.output, testing::Not(testing::HasSubstr("WARN")));
    }
}

// A Super Video CD's pictures carry the scan information its players seek by, whether the stream's video
// is coded anew or a disc's own is remultiplexed; the imager warns of a stream without it. The kept
// video's pictures stay the source's.
TEST(ConvertTool, SuperVideoCDStreamsCarryTheScanInformationTheImagerLooksFor)
{
    if (Shell("command -v vcdimager").status != 0)
        GTEST_SKIP() << "vcdimager is missing";
    TempFolder folder;
    const fs::path movie = MakeClip(folder, "movie.mp4", "mandelbrot=size=426x240:rate=25",
                                    "-c:v libx264 -pix_fmt yuv420p -c:a aac", 3);
    const fs::path disc =
        MakeClip(folder, "disc.mpg", "testsrc2=size=480x576:rate=25",
                 "-aspect 4:3 -c:v mpeg2video -b:v 2000k -maxrate 2400k -bufsize 1835k -g 12 "
                 "-c:a mp2 -ar 44100 -b:a 224k -f svcd",
                 3);
    for (const auto& [source, recoded] :
         {std::pair{movie, "video-reencoded 1"}, std::pair{disc, "video-reencoded 0"}}) {
        const std::string what = source.filename().string();
        const fs::path stream = folder / "svcd.mpg";
        const ShellResult run = Convert(source, stream, "--target svcd --pal");
        ASSERT_EQ(run.status, 0) << what << ": " << run.output;
        EXPECT_THAT(run.output, testing::HasSubstr(recoded)) << what;
        const ShellResult image = Shell("cd " + Quoted(folder.Path().string()) +
                                        " && vcdimager -t svcd -v -c svcd.cue -b svcd.bin svcd.mpg 2>&1");
        EXPECT_EQ(image.status, 0) << what << ": " << image.output;
        EXPECT_THAT(image.output, testing::HasSubstr("finished ok")) << what;
        EXPECT_THAT(image.output, testing::Not(testing::HasSubstr("scan information"))) << what;
        if (source == disc) {
            EXPECT_EQ(PictureChecksums(stream), PictureChecksums(disc));
        }
    }
}

double MeanVolume(const fs::path& file)
{
    std::smatch m;
    const std::string report = ShellOutput("ffmpeg -nostats -i " + Quoted(file.string()) +
                                           " -map 0:a -af volumedetect -f null - 2>&1");
    if (!std::regex_search(report, m, std::regex("mean_volume: (-?[0-9.]+) dB")))
        return -200;
    return std::stod(m[1]);
}

TEST(ConvertTool, TheSameSourceGivesTheSameBytesEveryTime)
{
    TempFolder folder;
    // A disc's own stream with one-channel AC-3, whose sound is decoded and quantised again for the
    // video CDs; and a movie whose sound is resampled for them.
    const fs::path disc = MakeClip(folder, "disc.mpg", "testsrc2=size=720x576:rate=25", "-target pal-dvd", 3);
    const fs::path movie = MakeClip(folder, "movie.mp4", "mandelbrot=size=426x240:rate=24",
                                    "-c:v libx264 -pix_fmt yuv420p -c:a aac -ar 48000", 3);
    const double sourceVolume = MeanVolume(disc);
    for (const fs::path& source : {disc, movie}) {
        for (const char* target : {"dvd", "svcd", "vcd"}) {
            const std::string what = source.filename().string() + " to " + target;
            const fs::path first = folder / "first.mpg";
            const fs::path second = folder / "second.mpg";
            for (const fs::path& out : {first, second}) {
                const ShellResult run = Convert(source, out, std::string("--target ") + target + " --pal");
                ASSERT_EQ(run.status, 0) << what << ": " << run.output;
            }
            EXPECT_EQ(Shell("cmp " + Quoted(first.string()) + " " + Quoted(second.string())).status, 0)
                << what;
            // A one-channel soundtrack is heard on both sides, as loud as it was.
            if (source == disc) {
                EXPECT_NEAR(MeanVolume(first), sourceVolume, 2.0) << what;
            }
        }
    }
}

// What the outside field detector finds in most of a stream's pictures: "TFF", "BFF" or "Progressive".
std::string MostDetected(const fs::path& stream)
{
    const std::string text = ShellOutput("ffmpeg -nostdin -hide_banner -i " + Quoted(stream.string()) +
                                         " -vf idet -f null - 2>&1");
    std::smatch m;
    if (!std::regex_search(
            text, m,
            std::regex("Multi frame detection: TFF: *([0-9]+) BFF: *([0-9]+) Progressive: *([0-9]+)")))
        return "none";
    const int tff = std::stoi(m[1]);
    const int bff = std::stoi(m[2]);
    const int progressive = std::stoi(m[3]);
    return tff > bff && tff > progressive ? "TFF" : bff > progressive ? "BFF" : "Progressive";
}

struct PlanePsnr {
    double y = 0;
    double u = 0;
    double v = 0;
    double average = 0;  // weighted by the planes' pixel counts
};

// PSNR of each plane of `coded` (after `prepare`) against `source` fitted to the disc picture by the
// outside scaler.
PlanePsnr PsnrAgainstSource(const fs::path& coded, const fs::path& source, const std::string& fit,
                            const std::string& prepare = "null")
{
    const std::string text =
        ShellOutput("ffmpeg -nostdin -hide_banner -i " + Quoted(coded.string()) + " -i " +
                    Quoted(source.string()) + " -lavfi \"[1:v]" + fit + ",setsar=1,format=yuv420p[r];[0:v]" +
                    prepare + ",setsar=1,format=yuv420p[o];[o][r]psnr\" -f null - 2>&1");
    std::smatch m;
    PlanePsnr psnr;
    if (std::regex_search(text, m, std::regex("PSNR y:([0-9.]+) u:([0-9.]+) v:([0-9.]+) average:([0-9.]+)")))
        psnr = {std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])};
    return psnr;
}

// Luma PSNR of `coded`'s picture box against the source scaled into it by the outside scaler.
double BoxPsnr(const fs::path& coded, const fs::path& source, int32_t width, int32_t height, int32_t top)
{
    const std::string box = std::to_string(width) + ":" + std::to_string(height);
    return PsnrAgainstSource(coded, source, "setpts=PTS-STARTPTS,scale=" + box,
                             "setpts=PTS-STARTPTS,crop=" + box + ":0:" + std::to_string(top))
        .y;
}

// A wide movie on the 4:3 picture of a Video CD or Super Video CD is letterboxed on whole lines: the rows
// beside the box stay black, and the box is as close to the source as the same picture scaled and coded
// by the outside tools at the same rate. Blended, the box sat half a line low, its first and last rows
// mixed with the black.
TEST(ConvertTool, AWideMovieIsLetterboxedOnWholeLinesOfAVideoCD)
{
    TempFolder folder;
    const fs::path clip = MakeClip(folder, "wide.mp4", "testsrc2=size=640x360:rate=25",
                                   "-c:v libx264 -qp 0 -pix_fmt yuv420p -c:a aac", 3);
    const struct {
        const char* target;
        int32_t width;
        int32_t height;
        int32_t top;
        int32_t frameHeight;
        const char* rate;
    } cases[] = {{"svcd", 480, 432, 72, 576, "2500k"}, {"vcd", 352, 216, 36, 288, "1150k"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const fs::path ours = folder / "ours.mpg";
        ASSERT_EQ(Convert(clip, ours, std::string("--target ") + c.target + " --pal").status, 0);
        const std::string w = std::to_string(c.width);
        const auto row = [&](int32_t at) {
            return MeanLuma(ours, "format=gray,crop=" + w + ":1:0:" + std::to_string(at));
        };
        for (const int32_t border : {c.top - 1, c.top + c.height}) {
            const double luma = row(border);
            EXPECT_GE(luma, 0) << border;
            EXPECT_LT(luma, 20) << border;
        }
        EXPECT_GT(row(c.top), 80);
        EXPECT_GT(row(c.top + c.height - 1), 80);

        const fs::path theirs = folder / "theirs.mpg";
        ShellOutput("ffmpeg -nostdin -v error -y -i " + Quoted(clip.string()) + " -vf scale=" + w + ":" +
                    std::to_string(c.height) + ",pad=" + w + ":" + std::to_string(c.frameHeight) +
                    ":0:" + std::to_string(c.top) + " -target pal-" + c.target + " -b:v " + c.rate + " " +
                    Quoted(theirs.string()));
        const double mine = BoxPsnr(ours, clip, c.width, c.height, c.top);
        const double reference = BoxPsnr(theirs, clip, c.width, c.height, c.top);
        RecordProperty(std::string(c.target) + " box PSNR",
                       std::to_string(mine) + " (reference " + std::to_string(reference) + ")");
        ASSERT_GT(reference, 25);
        EXPECT_GT(mine, reference - 1.5);
    }
}

// A wide HD camera clip becomes a wide disc picture as close to the source as the reference encoder's
// at the same bit rate, in luma and in both colours; and the stream is the same each time it is made.
// The bits a second of the video of `file`, from its elementary stream's size and picture count.
int64_t VideoBitRate(const TempFolder& folder, const fs::path& file)
{
    const fs::path video = folder / "video.m2v";
    ShellOutput("ffmpeg -nostdin -v error -y -i " + Quoted(file.string()) +
                " -map 0:v -c copy -f mpeg2video " + Quoted(video.string()));
    const std::string pictures =
        ShellOutput("ffprobe -v error -count_frames -show_entries stream=nb_read_frames "
                    "-of default=nw=1:nk=1 " +
                    Quoted(video.string()));
    const int64_t count = std::atoll(pictures.c_str());
    return count > 0 ? int64_t(fs::file_size(video)) * 8 * 25 / count : 0;
}

TEST(ConvertTool, AWideHDMovieKeepsItsShapeAndColoursAsTheReferenceEncoderDoes)
{
    TempFolder folder;
    const fs::path clip = MakeClip(folder, "camera.mp4", "testsrc2=size=1920x1080:rate=25",
                                   "-c:v libx264 -preset veryfast -crf 18 -pix_fmt yuv420p -c:a aac", 2);
    const fs::path ours = folder / "ours.mpg";
    const ShellResult run = Convert(clip, ours, "--target dvd --pal");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string video = ShellOutput("ffprobe -v error -select_streams v:0 -show_entries "
                                          "stream=width,height,display_aspect_ratio -of csv=p=0 " +
                                          Quoted(ours.string()));
    EXPECT_THAT(video, testing::StartsWith("720,576,16:9,")) << video;
    // A variable rate's header gives only its peak: the rate is the stream's bits over its time.
    const std::string rate = std::to_string(VideoBitRate(folder, ours));

    const fs::path theirs = folder / "theirs.mpg";
    ShellOutput("ffmpeg -nostdin -v error -y -i " + Quoted(clip.string()) + " -target pal-dvd -b:v " + rate +
                " " + Quoted(theirs.string()));
    const std::string fit = "scale=720:576";
    const PlanePsnr mine = PsnrAgainstSource(ours, clip, fit);
    const PlanePsnr reference = PsnrAgainstSource(theirs, clip, fit);
    RecordProperty("PSNR y/u/v", std::to_string(mine.y) + "/" + std::to_string(mine.u) + "/" +
                                     std::to_string(mine.v) + " (reference " + std::to_string(reference.y) +
                                     "/" + std::to_string(reference.u) + "/" + std::to_string(reference.v) +
                                     ")");
    ASSERT_GT(reference.y, 20);
    EXPECT_GT(mine.average, reference.average - 1);
    // No plane lags far behind: blurred colours cost the chroma planes four decibels or more.
    EXPECT_GT(mine.y, reference.y - 1.5);
    EXPECT_GT(mine.u, reference.u - 1.5);
    EXPECT_GT(mine.v, reference.v - 1.5);

    const fs::path again = folder / "again.mpg";
    ASSERT_EQ(Convert(clip, again, "--target dvd --pal").status, 0);
    EXPECT_EQ(Shell("cmp -s " + Quoted(ours.string()) + " " + Quoted(again.string())).status, 0);
}

// A calm movie's DVD video spends what its pictures need: with the preset's rate as a floor the encoder
// stuffed every easy picture with zeros up to 8 Mbit/s, and had nothing saved for a busy scene.
TEST(ConvertTool, ACalmMoviesDVDVideoTakesTheRateItNeedsNotAFloor)
{
    TempFolder folder;
    const fs::path clip = folder / "calm.mp4";
    ShellOutput(
        "ffmpeg -v error -y -f lavfi -i smptebars=size=720x576:rate=25 -f lavfi -i "
        "'sine=frequency=523:sample_rate=48000' -t 4 -c:v libx264 -crf 18 -pix_fmt yuv420p -c:a aac " +
        Quoted(clip.string()));
    const fs::path ours = folder / "ours.mpg";
    const ShellResult run = Convert(clip, ours, "--target dvd --pal");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(ShellOutput("ffmpeg -v error -i " + Quoted(ours.string()) + " -f null - 2>&1"), "");
    const int64_t rate = VideoBitRate(folder, ours);
    RecordProperty("video bits a second", std::to_string(rate));
    EXPECT_GT(rate, 0);
    EXPECT_LT(rate, 2000000);
}

// A disc title that must be coded again, to the narrower picture of a Super Video CD or under the DVD's
// video limit from the 10.5 Mbit/s that it declares, keeps every picture and its colours as
// the reference encoder keeps them at the same rate, progressive or interlaced. Chroma that went through
// packed 4:2:2 on the way lost 4 to 10 dB more than luma did.
TEST(ConvertTool, ARecodedDiscTitleKeepsItsPicturesAndColoursAsTheReferenceEncoderDoes)
{
    TempFolder folder;
    struct Source {
        const char* name;
        const char* options;
    };
    for (const Source& source :
         {Source{"progressive.mpg", ""}, Source{"interlaced.mpg", " -flags +ilme+ildct -top 1"}}) {
        const fs::path clip =
            MakeClip(folder, source.name, "testsrc2=size=720x576:rate=25",
                     std::string("-target pal-dvd -maxrate:v 10500k -aspect 4:3") + source.options, 3);
        for (const char* target : {"svcd", "dvd"}) {
            const std::string what = std::string(source.name) + " to " + target;
            const fs::path ours = folder / "ours.mpg";
            const ShellResult run = Convert(clip, ours, std::string("--target ") + target + " --pal");
            ASSERT_EQ(run.status, 0) << what << ": " << run.output;
            EXPECT_THAT(run.output, testing::HasSubstr("video-reencoded 1")) << what;
            EXPECT_EQ(ShellOutput("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                  "stream=nb_read_frames -of default=nw=1:nk=1 " +
                                  Quoted(ours.string())),
                      "75\n")
                << what;
            const int64_t rate = VideoBitRate(folder, ours);
            const fs::path theirs = folder / "theirs.mpg";
            ShellOutput("ffmpeg -nostdin -v error -y -i " + Quoted(clip.string()) + " -target pal-" + target +
                        " -b:v " + std::to_string(rate) + " -maxrate:v " + std::to_string(rate * 11 / 10) +
                        " " + Quoted(theirs.string()));
            // Both start where their streams start; the source is fitted to the target's picture.
            const std::string fit =
                std::string("setpts=PTS-STARTPTS,scale=") + (target[0] == 's' ? "480" : "720") + ":576";
            const PlanePsnr mine = PsnrAgainstSource(ours, clip, fit, "setpts=PTS-STARTPTS");
            const PlanePsnr reference = PsnrAgainstSource(theirs, clip, fit, "setpts=PTS-STARTPTS");
            ASSERT_GT(reference.y, 30) << what;
            const double lumaLag = reference.y - mine.y;
            // Fields coded apart cost luma a few decibels; a picture out of place or out of shape would
            // cost ten.
            EXPECT_LT(lumaLag, 5) << what;
            EXPECT_LT(reference.u - mine.u, lumaLag + 1)
                << what << ": u " << mine.u << " against " << reference.u;
            EXPECT_LT(reference.v - mine.v, lumaLag + 1)
                << what << ": v " << mine.v << " against " << reference.v;
        }
    }
}

// A movie in BT.2020 colour, standard or HDR, reaches a DVD in the disc's own colour: its primaries
// converted and its HDR light tone mapped, as ffmpeg's zimg and tonemap filters do it, and the stream
// says which colour it is in. It was copied as it was coded, washed out and dim. The HLG row is judged
// more loosely: zimg shows HLG light per channel where the standard's system gamma works on luminance.
TEST(ConvertTool, AWideColourOrHDRMovieIsShownInTheDiscsColour)
{
    TempFolder folder;
    struct Row {
        const char* name;
        const char* transfer;  // zimg's name and x265's
        const char* tags;      // x265's more
        bool hdr;
        double least;  // average PSNR against the outside conversion; as coded, it was 18-24 dB
    };
    const Row rows[] = {
        {"bt2020", "bt2020-10", "", false, 38},
        {"pq", "smpte2084", ":max-cll=1000,400", true, 36},
        {"hlg", "arib-std-b67", "", true, 24},
    };
    for (const Row& row : rows) {
        // Grainy footage of moderate colour, coded in BT.2020 with the scene's white at 1000 cd/m2.
        const fs::path movie = folder / (std::string(row.name) + ".mp4");
        ShellOutput(
            "ffmpeg -nostdin -v error -y -f lavfi -i "
            "testsrc2=size=1280x720:rate=25,eq=saturation=0.6:contrast=0.9,noise=alls=10:allf=t -t 1 "
            "-vf zscale=tin=bt709:min=bt709:pin=bt709:rin=tv:m=bt2020nc:p=bt2020:r=tv:npl=1000:t=" +
            std::string(row.transfer) +
            ",format=yuv420p10le -c:v libx265 -preset ultrafast -x265-params log-level=error:colorprim="
            "bt2020:colormatrix=bt2020nc:transfer=" +
            row.transfer + row.tags + " " + Quoted(movie.string()));
        ASSERT_TRUE(fs::exists(movie)) << row.name;
        const fs::path ours = folder / (std::string(row.name) + ".mpg");
        const ShellResult run = Convert(movie, ours, "--target dvd --pal");
        ASSERT_EQ(run.status, 0) << row.name << ": " << run.output;
        EXPECT_EQ(ShellOutput("ffprobe -v error -select_streams v:0 -show_entries "
                              "stream=color_primaries,color_space,color_transfer -of default=nw=1 " +
                              Quoted(ours.string())),
                  "color_space=bt470bg\ncolor_transfer=bt709\ncolor_primaries=bt470bg\n")
            << row.name;
        // Light of 1 is the standard white, 100 cd/m2; the tone map's peak is the master's 1000.
        const std::string convert =
            row.hdr ? "zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=hable:desat=0:peak=10,"
                      "zscale=t=bt709:m=bt470bg:r=tv"
                    : "zscale=t=bt709:p=bt709:m=bt470bg:r=tv";
        const PlanePsnr psnr = PsnrAgainstSource(ours, movie, "setpts=PTS-STARTPTS,scale=720:576," + convert,
                                                 "setpts=PTS-STARTPTS");
        EXPECT_GT(psnr.average, row.least) << row.name;
    }
}

// A movie's whole pictures are coded as frames, on a DVD and a Super Video CD alike, and come out within
// half a decibel of the reference encoder's at the same rate (two seconds leave the rate control's start
// its weight); a recording whose pictures are two fields keeps them as fields. Coded as fields, a movie's
// frames took twice the motion search and lost up to four decibels; and at a DVD's rate a plain picture
// stopped at the quantiser floor of 2, its B pictures a step coarser, the rest of the rate stuffed.
TEST(ConvertTool, AMoviesFramesAreCodedAsFramesAndARecordingsFieldsAsFields)
{
    TempFolder folder;
    // Of a 50-picture source ours keeps the even pictures; the reference encoder's own rate change would
    // keep the odd ones, whose grain is not the even ones'.
    constexpr const char* kEvenPictures = "select=not(mod(n\\,2)),setpts=N/25/TB";
    // Interlaced sources: each field a picture of its own, made by the outside filters from 50 or 60
    // pictures a second, so that every field shows another moment.
    constexpr const char* kTopFirst = ",tinterlace=interleave_top,fieldorder=tff";
    constexpr const char* kBottomFirst = ",tinterlace=interleave_bottom,fieldorder=bff";
    constexpr const char* kInterlacedH264 =
        "-c:v libx264 -preset veryfast -flags +ildct+ilme -x264opts tff=1 -pix_fmt yuv420p -c:a mp2";
    const struct {
        const char* name;
        std::string video;
        const char* codecs;
        const char* target;
        const char* system;
        const char* fieldOrder;  // as ffprobe reads the stream's flags
        const char* seen;        // what the outside field detector finds in the pictures
        const char* fit;         // the source (a field at a time, for interlaced) fitted to the disc
                                 // picture; none: the picture is not judged
        const char* pick;        // the pictures the reference encoder is given
    } cases[] = {
        {"camera.mp4", "testsrc2=size=1280x720:rate=50",
         "-c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac", "dvd", "--pal", "progressive",
         "Progressive", "scale=720:576", kEvenPictures},
        {"holiday.avi", "mandelbrot=size=640x480:rate=25", "-c:v mpeg4 -q:v 3 -c:a libmp3lame", "svcd",
         "--pal", "progressive", "Progressive", "scale=480:576", "null"},
        // H.264 in a transport stream with one key picture, at its start: each pass reads from there.
        {"recording.ts", "testsrc2=size=1280x720:rate=25",
         "-c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a mp2", "dvd", "--pal", "progressive",
         "Progressive", "scale=720:576", "null"},
        // A PAL picture of 4:3, its pixels as wide as the disc's: nothing to scale or box.
        {"broadcast.mp4", std::string("testsrc2=size=720x576:rate=50,setsar=16/15") + kTopFirst,
         kInterlacedH264, "dvd", "--pal", "tt", "TFF", "scale=720:288", "null"},
        // Scaled, each field on its own, in its order.
        {"hd-broadcast.ts", std::string("testsrc2=size=1920x1080:rate=50") + kTopFirst, kInterlacedH264,
         "dvd", "--pal", "tt", "TFF", "scale=720:288", "null"},
        // A 4:3 picture of more lines, which a Super Video CD's 4:3 picture takes whole.
        {"tall-svcd.ts", std::string("testsrc2=size=960x720:rate=50") + kTopFirst, kInterlacedH264, "svcd",
         "--pal", "tt", "TFF", "scale=480:288", "null"},
        {"atsc.ts", std::string("testsrc2=size=1920x1080:rate=60000/1001") + kTopFirst,
         "-c:v mpeg2video -b:v 15M -flags +ildct+ilme -top 1 -c:a ac3", "dvd", "--ntsc", "tt", "TFF",
         "scale=720:240", "null"},
        // An MPEG-2 program stream, whose pictures the stream decoder scales.
        {"hd-program.mpg", std::string("testsrc2=size=1920x1080:rate=50") + kTopFirst,
         "-c:v mpeg2video -b:v 8M -maxrate 9M -bufsize 1835k -flags +ildct+ilme -top 1 -c:a mp2 -f dvd",
         "dvd", "--pal", "tt", "TFF", "scale=720:288", "null"},
        // The camcorder's DV, bottom field first, which its container does not say.
        {"camcorder.avi", std::string("testsrc2=size=720x576:rate=50") + kBottomFirst,
         "-c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -ac 2", "dvd", "--pal", "bb", "BFF", "scale=720:288",
         "null"},
        // A Video CD's pictures are frames of half the lines: the picture is scaled whole, which mixes
        // its fields. Scaled a field at a time and then blended, it sat half a line off, 9 dB down.
        {"camcorder-vcd.avi", std::string("testsrc2=size=720x576:rate=50") + kBottomFirst,
         "-c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -ac 2", "vcd", "--pal", "unknown", "Progressive",
         "scale=352:288", "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path clip = MakeClip(folder, c.name, c.video, c.codecs, 2);
        const fs::path ours = folder / "ours.mpg";
        const ShellResult run =
            Convert(clip, ours, std::string("--target ") + c.target + " " + c.system, OnOneProcessor());
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(ShellOutput("ffprobe -v error -select_streams v:0 -show_entries stream=field_order "
                              "-of default=nw=1:nk=1 " +
                              Quoted(ours.string())),
                  std::string(c.fieldOrder) + "\n");
        EXPECT_EQ(MostDetected(ours), c.seen);
        if (!c.fit)
            continue;
        const bool interlaced = std::string(c.seen) != "Progressive";
        const int64_t rate = VideoBitRate(folder, ours);
        const fs::path theirs = folder / "theirs.mpg";
        // The reference encoder scales and codes interlaced pictures a field at a time too.
        const std::string size = std::string(c.fit).substr(6);
        const std::string reference =
            interlaced ? "scale=" + size.substr(0, size.find(':')) + ":" +
                             std::to_string(2 * std::stoi(size.substr(size.find(':') + 1))) +
                             ":interl=1 -flags +ildct+ilme -top " + (std::string(c.seen) == "TFF" ? "1" : "0")
                       : std::string(c.pick);
        const std::string filter = interlaced ? reference.substr(0, reference.find(' ')) : reference;
        const std::string flags = interlaced ? reference.substr(reference.find(' ')) : "";
        ShellOutput(OnOneProcessor() + " ffmpeg -nostdin -v error -y -i " + Quoted(clip.string()) + " -vf '" +
                    filter + "'" + flags + " -target " +
                    (std::string(c.system) == "--ntsc" ? "ntsc-" : "pal-") + c.target + " -b:v " +
                    std::to_string(rate) + " -maxrate:v " + std::to_string(rate * 11 / 10) +
                    (std::string(c.target) == "vcd" ? " -minrate:v " + std::to_string(rate) : "") + " " +
                    Quoted(theirs.string()));
        // Interlaced pictures are judged a field at a time, each against the source's own field.
        const std::string split = interlaced ? "separatefields," : "";
        const std::string fit = std::string("setpts=PTS-STARTPTS,") + split + c.fit;
        const std::string prepare = "setpts=PTS-STARTPTS" + std::string(interlaced ? ",separatefields" : "");
        const PlanePsnr mine = PsnrAgainstSource(ours, clip, fit, prepare);
        const PlanePsnr judged = PsnrAgainstSource(theirs, clip, fit, prepare);
        RecordProperty(std::string(c.name) + " PSNR",
                       std::to_string(mine.average) + " (reference " + std::to_string(judged.average) + ")");
        ASSERT_GT(judged.y, 20);
        EXPECT_GT(mine.average, judged.average - 0.5);
        // The reference encoder gives an interlaced picture's luma more of the rate and its colours far
        // less, so only the whole is compared there.
        if (!interlaced) {
            EXPECT_GT(mine.y, judged.y - 0.5);
        }
    }
}

// The grain over every picture of the kinds of movie users bring.
constexpr const char* kMovieGrain = ",noise=alls=18:allf=t+u";

// A kind of movie users bring, made by ffmpeg (or muxed by mkvmerge) and converted for its disc.
struct MovieRow {
    const char* name;      // the source file's
    std::string pictures;  // ffmpeg's test source, before its grain
    std::string sound;     // ffmpeg's sine source
    std::string codecs;    // and container options
    double seconds;
    double sourceRate;  // of the pictures as stored
    const char* target;
    std::string size;        // width,height made
    const char* rate;        // made
    const char* fields;      // what the made stream says: progressive, tt, bb; "" for MPEG-1
    const char* motion;      // what the detector finds of the made pictures
    const char* sound_made;  // codec,sample rate,channels of the first track
    double kept = 1;         // of the source's length, for a cut file
    int tracks = 1;          // of sound, of which a DVD keeps eight
    bool mpeg1 = false;      // the DVD's small MPEG-1 picture, for a source of that size
    // Matroska as mkvmerge writes it, of the raw H.264 and AC-3 streams that ffmpeg codes.
    bool mkvmerge = false;
};

const std::vector<MovieRow>& MovieRows()
{
    using Row = MovieRow;

    static const std::string grain = kMovieGrain;
    static const std::string weaveTop = ",tinterlace=interleave_top,setfield=tff";
    static const std::string weaveBottom = ",tinterlace=interleave_bottom,setfield=bff";
    static const std::string sine = "sine=frequency=523:sample_rate=";
    static const std::vector<Row> rows = {
        {"phone.mp4", "testsrc2=size=638x356:rate=30000/1001", sine + "44100",
         "-c:v libx264 -pix_fmt yuv420p -c:a aac", 2, 30000.0 / 1001, "dvd --ntsc", "720,480", "30000/1001",
         "progressive", "Progressive", "ac3,48000,2"},
        {"old.avi", "testsrc2=size=640x480:rate=25", sine + "44100", "-c:v mpeg4 -q:v 4 -c:a libmp3lame", 2,
         25, "dvd --pal", "720,576", "25/1", "progressive", "Progressive", "mp2,48000,2"},
        {"broadcast.ts", "testsrc2=size=720x576:rate=50" + grain + weaveTop, sine + "48000",
         "-c:v mpeg2video -b:v 6M -flags +ilme+ildct -top 1 -c:a mp2 -f mpegts", 2, 25, "dvd --pal",
         "720,576", "25/1", "tt", "TFF", "mp2,48000,2"},
        {"camera.mpg", "testsrc2=size=720x480:rate=60000/1001" + grain + weaveBottom, sine + "48000",
         "-c:v mpeg2video -b:v 6M -flags +ilme+ildct -top 0 -c:a ac3 -f vob", 2, 30000.0 / 1001, "dvd --ntsc",
         "720,480", "30000/1001", "bb", "BFF", "ac3,48000,1"},
        {"hd-interlaced.mkv", "testsrc2=size=1920x1080:rate=50" + grain + weaveTop, sine + "48000",
         "-c:v libx264 -x264-params interlaced=1:tff=1 -pix_fmt yuv420p -c:a ac3 -ac 6", 2, 25, "dvd --pal",
         "720,576", "25/1", "tt", "TFF", "ac3,48000,6"},
        {"hd-bottom-first.mkv", "testsrc2=size=1440x1080:rate=60000/1001" + grain + weaveBottom,
         sine + "48000", "-c:v libx264 -x264-params interlaced=1:bff=1 -pix_fmt yuv420p -c:a aac", 2,
         30000.0 / 1001, "dvd --ntsc", "720,480", "30000/1001", "bb", "BFF", "ac3,48000,2"},
        {"film.mkv", "testsrc2=size=1280x720:rate=24000/1001", sine + "48000",
         "-c:v libx264 -pix_fmt yuv420p -c:a aac -ac 6", 2, 24000.0 / 1001, "dvd --ntsc", "720,480",
         "30000/1001", "progressive", "Progressive", "ac3,48000,6"},
        {"web.webm", "testsrc2=size=426x240:rate=30", sine + "48000", "-c:v libvpx-vp9 -b:v 1M -c:a libopus",
         2, 30, "dvd --ntsc", "720,480", "30000/1001", "progressive", "Progressive", "ac3,48000,2"},
        {"editor.mov", "testsrc2=size=640x360:rate=25", sine + "44100",
         "-c:v mjpeg -q:v 3 -c:a pcm_s24le -ac 1", 2, 25, "dvd --pal", "720,576", "25/1", "progressive",
         "Progressive", "mp2,48000,2"},
        {"tape.avi", "testsrc2=size=720x576:rate=50" + grain + weaveBottom, sine + "48000",
         "-c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le", 2, 25, "dvd --pal", "720,576", "25/1", "bb", "BFF",
         "mp2,48000,2"},
        {"second.mp4", "testsrc2=size=640x480:rate=25", sine + "44100",
         "-c:v libx264 -pix_fmt yuv420p -c:a aac", 1, 25, "dvd --pal", "720,576", "25/1", "progressive",
         "Progressive", "mp2,48000,2"},
        {"open.ogv", "testsrc2=size=320x240:rate=25", sine + "22050", "-c:v libtheora -q:v 6 -c:a libvorbis",
         2, 25, "vcd --pal", "352,288", "25/1", "", "Progressive", "mp2,44100,2"},
        {"tall.mp4", "testsrc2=size=360x640:rate=30000/1001", sine + "44100",
         "-c:v libx265 -pix_fmt yuv420p -c:a aac", 2, 30000.0 / 1001, "svcd --ntsc", "480,480", "30000/1001",
         "progressive", "Progressive", "mp2,44100,2"},
        {"cut.ts", "testsrc2=size=720x576:rate=25", sine + "48000",
         "-c:v mpeg2video -b:v 5M -c:a mp2 -f mpegts", 4, 25, "dvd --pal", "720,576", "25/1", "progressive",
         "Progressive", "mp2,48000,2", 0.5},
        {"nine-tracks.mkv", "testsrc2=size=640x480:rate=25", sine + "48000",
         "-c:v libx264 -pix_fmt yuv420p -c:a aac", 2, 25, "dvd --pal", "720,576", "25/1", "progressive",
         "Progressive", "mp2,48000,2", 1, 9},
        {"small-pal.mp4", "testsrc2=size=320x240:rate=25", sine + "44100",
         "-c:v libx264 -pix_fmt yuv420p -c:a aac", 2, 25, "dvd --pal", "352,288", "25/1", "", "Progressive",
         "mp2,48000,2", 1, 1, true},
        {"small-ntsc.mp4", "testsrc2=size=320x240:rate=30000/1001", sine + "44100",
         "-c:v libx264 -pix_fmt yuv420p -c:a aac", 2, 30000.0 / 1001, "dvd --ntsc", "352,240", "30000/1001",
         "", "Progressive", "ac3,48000,2", 1, 1, true},
        {"hd-mkvmerge.mkv", "testsrc2=size=1920x1080:rate=50" + grain + weaveTop, sine + "48000",
         "-x264-params interlaced=1:tff=1 -pix_fmt yuv420p", 2, 25, "dvd --pal", "720,576", "25/1", "tt",
         "TFF", "ac3,48000,1", 1, 1, false, true},
    };
    return rows;
}

class ConvertToolKinds : public testing::TestWithParam<size_t> {};

// One row for each kind of movie users bring: their encoders and containers, sizes and rates, field
// orders, channels and depths of sound, counts of tracks, a second's length and a file cut off in
// transit. Each is made by ffmpeg from grainy moving pictures (one muxed by mkvmerge) and converted for
// its disc; ffprobe judges the stream made, its picture count against the source's length, and ffmpeg's
// interlace detector the order of its fields by their motion; ffmpeg decodes it without a complaint and
// dvdauthor takes a DVD's. Interlaced H.264 in Matroska, which ffmpeg's muxer calls progressive, was
// coded as frames; a small picture on a PAL disc was made NTSC.
TEST_P(ConvertToolKinds, EachKindOfMovieUsersBringBecomesItsDiscsStream)
{
    const MovieRow& row = MovieRows()[GetParam()];
    TempFolder folder;
    const fs::path source = folder / row.name;
    std::string sounds, maps = row.tracks > 1 ? " -map 0:v" : "";
    for (int track = 1; track <= row.tracks; ++track) {
        sounds += " -f lavfi -i " + Quoted(row.sound);
        if (row.tracks > 1)
            maps += " -map " + std::to_string(track) + ":a";
    }
    if (row.mkvmerge) {
        const fs::path video = folder / "video.h264", sound = folder / "sound.ac3";
        ShellOutput("ffmpeg -v error -y -f lavfi -i " + Quoted(row.pictures + kMovieGrain) + " -t " +
                    std::to_string(row.seconds) + " -c:v libx264 " + row.codecs + " -f h264 " +
                    Quoted(video.string()) + " -f lavfi -i " + Quoted(row.sound) + " -t " +
                    std::to_string(row.seconds) + " -c:a ac3 " + Quoted(sound.string()) + " 2>&1");
        ShellOutput("mkvmerge -q -o " + Quoted(source.string()) +
                    " --default-duration 0:" + std::to_string(int(row.sourceRate)) + "fps " +
                    Quoted(video.string()) + " " + Quoted(sound.string()));
    } else {
        ShellOutput("ffmpeg -v error -y -f lavfi -i " + Quoted(row.pictures + kMovieGrain) + sounds + " -t " +
                    std::to_string(row.seconds) + maps + " " + row.codecs + " " + Quoted(source.string()) +
                    " 2>&1");
    }
    if (row.kept < 1) {
        std::vector<uint8_t> bytes = ReadBytes(source);
        bytes.resize(size_t(double(bytes.size()) * row.kept));
        WriteBytes(source, bytes);
    }
    ASSERT_TRUE(fs::exists(source)) << row.name;
    const fs::path made = folder / "made.mpg";
    const ShellResult run = Convert(source, made, std::string("--target ") + row.target);
    ASSERT_EQ(run.status, 0) << row.name << ": " << run.output;
    // ffprobe's fields in its own order, without the empty ones it ends a line with.
    const auto probed = [&](const std::string& select, const std::string& entries) {
        return ShellOutput("ffprobe -v error -select_streams " + select + " -show_entries stream=" + entries +
                           " -of csv=p=0 " + Quoted(made.string()) + " | head -n 1 | sed 's/,*$//'");
    };
    const bool mpeg1 = row.mpeg1 || std::string(row.target).starts_with("vcd");
    EXPECT_EQ(probed("v", "codec_name,width,height,field_order,r_frame_rate"),
              std::string(mpeg1 ? "mpeg1video," : "mpeg2video,") + row.size + "," +
                  (mpeg1 ? "unknown" : row.fields) + "," + row.rate + "\n")
        << row.name;
    // MPEG-1 codes frames alone; on small grainy pictures the detector's verdict is noise.
    if (!mpeg1) {
        EXPECT_EQ(DetectedFields(made.string()), row.motion) << row.name;
    }
    const std::string sound = probed("a", "codec_name,sample_rate,channels");
    EXPECT_EQ(sound, std::string(row.sound_made) + "\n") << row.name;
    const int kept = std::string(row.target).starts_with("dvd") ? std::min(row.tracks, 8) : 1;
    EXPECT_EQ(ShellOutput("ffprobe -v error -select_streams a -show_entries stream=index -of csv=p=0 " +
                          Quoted(made.string()) + " | wc -l"),
              std::to_string(kept) + "\n")
        << row.name;
    // As many pictures as the source's length holds at the disc's rate; sound coded with a delay
    // (AAC, MP3) may hold the last one a picture longer.
    const double rate = std::string(row.rate) == "25/1" ? 25 : 30000.0 / 1001;
    const double length = double(DecodedPictures(source.string())) / row.sourceRate;
    const int64_t pictures = DecodedPictures(made.string());
    EXPECT_GE(pictures, std::llround(length * rate) - 1) << row.name;
    EXPECT_LE(pictures, std::llround(length * rate) + 2) << row.name;
    EXPECT_EQ(ShellOutput("ffmpeg -v error -i " + Quoted(made.string()) + " -f null - 2>&1"), "") << row.name;
    if (std::string(row.target).starts_with("dvd")) {
        const fs::path disc = folder / "disc";
        fs::remove_all(disc);
        EXPECT_EQ(Shell("VIDEO_FORMAT=" + std::string(rate == 25 ? "PAL" : "NTSC") + " dvdauthor -o " +
                        Quoted(disc.string()) + " -t " + Quoted(made.string()) + " >/dev/null 2>&1")
                      .status,
                  0)
            << row.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Movies, ConvertToolKinds, testing::Range(size_t{0}, MovieRows().size()),
                         [](const testing::TestParamInfo<size_t>& info) {
                             std::string name;
                             for (const char c : std::string(MovieRows()[info.param].name))
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name += c;
                             return name;
                         });

TEST(ConvertTool, ADamagedInputFailsWithAMessageAndLeavesNothing)
{
    TempFolder folder;
    const fs::path source =
        MakeClip(folder, "whole.mpg", "testsrc2=size=720x576:rate=25", "-target pal-dvd", 3);
    std::vector<uint8_t> bytes = ReadBytes(source);
    bytes.resize(bytes.size() * 2 / 3 + 1001);
    WriteBytes(folder / "cut.mpg", bytes);
    const fs::path movie =
        MakeClip(folder, "whole.mp4", "testsrc2=size=320x240:rate=25", "-c:v libx264 -c:a aac", 3);
    bytes = ReadBytes(movie);
    bytes.resize(bytes.size() / 2);
    WriteBytes(folder / "cut.mp4", bytes);
    WriteText(folder / "noise.mpg", std::string(100000, 'x'));
    // A system stream of packs of any size, stopped inside one.
    const fs::path system = MakeClip(folder, "system.mpg", "testsrc2=size=352x288:rate=25",
                                     "-c:v mpeg1video -b:v 1500k -c:a mp2 -f mpeg", 3);
    bytes = ReadBytes(system);
    bytes.resize(bytes.size() * 2 / 3 + 701);
    WriteBytes(folder / "cut-system.mpg", bytes);

    // A sound file whose header declares its length.
    ShellOutput("ffmpeg -v error -y -f lavfi -i sine=frequency=523:sample_rate=44100 -t 8 -ac 2 " +
                Quoted((folder / "song.flac").string()));
    bytes = ReadBytes(folder / "song.flac");
    bytes.resize(bytes.size() / 2);
    WriteBytes(folder / "cut-song.flac", bytes);

    for (const char* name :
         {"cut.mpg", "cut.mp4", "cut-system.mpg", "cut-song.flac", "noise.mpg", "missing.mpg"}) {
        const ShellResult run = Convert(folder / name, folder / "out.vob", "--target dvd");
        EXPECT_EQ(run.status, 1) << name << ": " << run.output;
        EXPECT_THAT(run.output, testing::HasSubstr("could not be converted")) << name;
    }
    // What is not a plain file (a device, a pipe) is never replaced by the output; a pipe of our own
    // stands for a device, which a failing run would ruin for everyone.
    const fs::path pipe = folder / "pipe.vob";
    ASSERT_EQ(Shell("mkfifo " + Quoted(pipe.string())).status, 0);
    const ShellResult device = Convert(source, pipe, "--target dvd");
    EXPECT_EQ(device.status, 1) << device.output;
    EXPECT_TRUE(fs::is_fifo(pipe));
    ExpectNoLeftovers(folder.Path(),
                      {"whole.mpg", "cut.mpg", "whole.mp4", "cut.mp4", "system.mpg", "cut-system.mpg",
                       "song.flac", "cut-song.flac", "noise.mpg", "pipe.vob"});

    // An existing output is replaced only by a finished one.
    WriteText(folder / "keep.vob", "earlier");
    EXPECT_EQ(Convert(folder / "cut.mpg", folder / "keep.vob", "--target dvd").status, 1);
    EXPECT_EQ(ReadText(folder / "keep.vob"), "earlier");
}

// A movie on a disk that fails its reads over 64 KB, at its start (the header), its middle and its end
// (where an MP4 keeps its index), in the containers users bring: the conversion fails naming the file, the
// place and a read error, the earlier output keeps its bytes and nothing is left beside it. A read error
// in the middle of a 120 s movie was taken for its end: the title froze on one picture for the rest.
TEST(ConvertTool, AMovieWhoseReadsFailFailsNamingThePlaceAndKeepsTheEarlierOutput)
{
    if (!FailingReads::Available())
        GTEST_SKIP() << "this machine offers no /dev/fuse to mount with";
    TempFolder folder;
    const fs::path sources = folder / "sources";
    fs::create_directories(sources);
    const struct {
        const char* name;
        const char* codecs;
    } movies[] = {
        {"camera.mp4", "-c:v libx264 -pix_fmt yuv420p -c:a aac"},
        {"disc.mpg", "-target pal-dvd"},
        {"film.mkv", "-c:v libx264 -pix_fmt yuv420p -c:a libvorbis"},
    };
    constexpr int64_t kDamage = 64 * 1024;
    const fs::path out = folder / "out" / "title.vob";
    fs::create_directories(out.parent_path());
    WriteText(out, "the title made last week");
    const std::string kept = ShellOutput("sha256sum < " + Quoted(out.string()));
    for (const auto& movie : movies) {
        const fs::path source = MakeClip(folder, (fs::path("sources") / movie.name).string(),
                                         "testsrc2=size=640x360:rate=25", movie.codecs, 8);
        const int64_t size = int64_t(fs::file_size(source));
        ASSERT_GT(size, 8 * kDamage) << movie.name;
        const struct {
            const char* place;
            int64_t offset;
        } places[] = {{"start", 0}, {"middle", size / 2}, {"end", size - kDamage}};
        for (const auto& place : places) {
            const std::string where = std::string(movie.name) + " at its " + place.place;
            WriteText(out, "the title made last week");
            FailingReads damaged(sources, {{movie.name, place.offset, kDamage}});
            const ShellResult run = Convert(damaged / movie.name, out, "--target dvd");
            EXPECT_GT(damaged.FailedReads(), 0) << where;
            EXPECT_EQ(run.status, 1) << where << ": " << run.output;
            EXPECT_THAT(run.output, testing::HasSubstr(movie.name)) << where;
            EXPECT_THAT(run.output, testing::HasSubstr("read error")) << where << ": " << run.output;
            EXPECT_THAT(run.output, testing::ContainsRegex("byte [0-9][0-9,]*"))
                << where << ": " << run.output;
            EXPECT_THAT(run.output, testing::Not(testing::ContainsRegex("code -?[0-9]"))) << where;
            EXPECT_EQ(ShellOutput("sha256sum < " + Quoted(out.string())), kept) << where;
            ExpectNoLeftovers(out.parent_path(), {"title.vob"});
        }
    }
}

// Under a limit on its memory the converter makes the very stream it makes without one, or fails saying
// there is not enough memory and leaves nothing: it said "failed unexpectedly (code 1296985936)", and at
// some limits it made a title whose pictures had been passed over as damaged ones (25 dB against 42).
// Every target under limits where the decoder, the encoder's pictures or its threads run short, and
// one where nothing does: an encoder that could not get its pictures once said "A parameter was not
// valid", and a refusal of its own no words at all.
TEST(ConvertTool, UnderAMemoryLimitTheStreamIsWholeOrTheFailureSaysSo)
{
    TempFolder folder;
    const fs::path clip =
        MakeClip(folder, "camera.mp4", "testsrc2=size=1280x720:rate=25,noise=alls=16:allf=t",
                 "-c:v libx264 -pix_fmt yuv420p -c:a aac", 3);
    // What a player shows and plays: every picture, and the sound to the sample. The encoder that could
    // not start its threads codes on one, which places its bits a little otherwise.
    const auto decoded = [](const fs::path& stream) {
        return ShellOutput(
            "ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames "
            "-of csv=p=0 " +
            Quoted(stream.string()) + "; ffmpeg -v error -i " + Quoted(stream.string()) +
            " -map 0:a -f md5 -");
    };
    for (const char* target : {"dvd", "vcd", "svcd"}) {
        const fs::path whole = folder / "whole.mpg";
        ASSERT_EQ(Convert(clip, whole, std::string("--target ") + target).status, 0) << target;
        const std::string expected = decoded(whole);
        ASSERT_THAT(expected, testing::AllOf(testing::StartsWith("75"), testing::HasSubstr("MD5=")))
            << target;
        bool failed = false;
        bool made = false;
        for (const int kilobytes : {300'000, 400'000, 500'000, 700'000, 1'400'000}) {
            const fs::path out = folder / "limited.mpg";
            const ShellResult run = Convert(clip, out, std::string("--target ") + target,
                                            "ulimit -v " + std::to_string(kilobytes) + ";");
            const std::string where =
                std::string(target) + ", " + std::to_string(kilobytes) + " KB: " + run.output;
            if (run.status == 0) {
                made = true;
                EXPECT_EQ(decoded(out), expected) << where;
            } else {
                failed = true;
                EXPECT_EQ(run.status, 1) << where;
                EXPECT_THAT(run.output, testing::HasSubstr("not enough memory")) << where;
                EXPECT_THAT(run.output, testing::Not(testing::ContainsRegex("code -?[0-9]"))) << where;
                EXPECT_FALSE(fs::exists(out)) << where;
            }
            fs::remove(out);
            ExpectNoLeftovers(folder.Path(), {"camera.mp4", "whole.mpg"});
        }
        // The limits reach from too little to enough.
        EXPECT_TRUE(failed) << target;
        EXPECT_TRUE(made) << target;
        fs::remove(whole);
    }
}

// An animated picture becomes a title of its length, each frame shown for its own time, as ffmpeg
// plays it: a GIF of 2 s (and one of 100 frames) became one picture of 0.04 s. A GIF whose frames
// last unequal times, made by ImageMagick, and an animated PNG are rows of their own.
TEST(ConvertTool, AnAnimatedPictureBecomesATitleOfItsFramesEachForItsOwnTime)
{
    TempFolder folder;
    const std::string grain = "noise=alls=12:allf=t+u";
    ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=10," + grain + " -t 2 " +
                Quoted((folder / "short.gif").string()));
    ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25," + grain + " -t 4 " +
                Quoted((folder / "hundred.gif").string()));
    ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=10," + grain +
                " -t 2 -plays 0 -f apng " + Quoted((folder / "moving.png").string()));
    // Three frames of 0.5 s, 1 s and 1.5 s.
    ShellOutput("convert -size 320x240 -delay 50 xc:red -delay 100 xc:lime -delay 150 xc:blue " +
                Quoted((folder / "paced.gif").string()));
    const struct {
        const char* name;
        double seconds;
    } pictures[] = {{"short.gif", 2}, {"hundred.gif", 4}, {"moving.png", 2}};
    for (const auto& picture : pictures) {
        const fs::path source = folder / picture.name;
        const fs::path out = folder / "out.vob";
        const ShellResult run = Convert(source, out, "--target dvd --pal");
        ASSERT_EQ(run.status, 0) << picture.name << ": " << run.output;
        const double made = std::stod(
            "0" +
            ShellOutput("ffprobe -v error -select_streams v -show_entries stream=duration -of csv=p=0 " +
                        Quoted(out.string())));
        EXPECT_NEAR(made, picture.seconds, 0.1) << picture.name;
        // The picture at each of a few times is the source's at that time, as ffmpeg plays it, and not
        // the one it shows half a second away.
        const auto match = [&](double ours, double theirs) {
            const std::string output =
                Shell("ffmpeg -v info -ss " + std::to_string(ours) + " -i " + Quoted(out.string()) + " -ss " +
                      std::to_string(theirs) + " -i " + Quoted(source.string()) +
                      " -filter_complex '[1:v]scale=320:240,format=yuv420p[r];[0:v]scale=320:240,"
                      "format=yuv420p[o];[o][r]psnr' -frames:v 1 -f null - 2>&1")
                    .output;
            std::smatch m;
            if (!std::regex_search(output, m, std::regex("average:([0-9.]+|inf)")))
                return -1.0;
            return m[1] == "inf" ? 99.0 : std::stod(m[1]);
        };
        for (const double at : {0.25, picture.seconds / 2 + 0.05, picture.seconds - 0.3}) {
            const double away = at + (at + 0.5 < picture.seconds ? 0.5 : -0.5);
            EXPECT_GT(match(at, at), match(at, away) + 1.0) << picture.name << " at " << at << " s";
        }
        fs::remove(out);
    }
    // Frames of unequal times: each colour shows for as long as its frame asks, in pictures of 1/25 s.
    const fs::path out = folder / "out.vob";
    const ShellResult run = Convert(folder / "paced.gif", out, "--target dvd --pal");
    ASSERT_EQ(run.status, 0) << run.output;
    std::istringstream rgb(ShellOutput("ffmpeg -v error -i " + Quoted(out.string()) +
                                       " -vf scale=1:1 -f rawvideo -pix_fmt rgb24 - | od -v -An -tu1"));
    int shown[3] = {};
    for (int r = 0, g = 0, b = 0; rgb >> r >> g >> b;)
        ++shown[r > 128 ? 0 : g > 128 ? 1 : 2];
    EXPECT_NEAR(shown[0], 12.5, 1) << "red";
    EXPECT_NEAR(shown[1], 25, 1) << "green";
    EXPECT_NEAR(shown[2], 37.5, 1) << "blue";
}

// Every picture file of several frames, made by the tool a user's would come from: an animation becomes
// a title of its length showing each frame for the time the picture reader gives it, in order; a
// document of several pages (a TIFF), a one-frame animation and a still stay a still of their first
// picture, and the user is told when pages are left out. (A GIF's palette of grain keeps no 30 dB through a
// disc's coding; the test above judges it.) An animated WebP was refused as having no picture, since the
// movie library reads its header but decodes none of its frames.
TEST(ConvertTool, EveryPictureOfSeveralFramesBecomesItsAnimationOrAStillOfItsFirst)
{
    TempFolder folder;
    const std::string grainy = "testsrc2=size=320x240:rate=10,noise=alls=12:allf=t+u";
    // `count` frames of grainy footage written by ffmpeg with `codec` to `name`.
    const auto frames = [&](const std::string& count, const std::string& codec, const std::string& name) {
        return "ffmpeg -v error -y -f lavfi -i " + grainy + " -frames:v " + count + " " + codec + " " +
               Quoted((folder / name).string());
    };
    ShellOutput(frames("3", "", "page%d.png"));
    const std::string pages = Quoted((folder / "page1.png").string()) + " " +
                              Quoted((folder / "page2.png").string()) + " " +
                              Quoted((folder / "page3.png").string());
    const struct {
        const char* name;
        std::string make;  // the command that writes the file
        bool still;
    } pictures[] = {
        {"animated.webp", frames("20", "-c:v libwebp_anim -loop 0", "animated.webp"), false},
        {"paced.webp",
         "convert -delay 10 " + Quoted((folder / "page1.png").string()) + " -delay 50 " +
             Quoted((folder / "page2.png").string()) + " -delay 100 " +
             Quoted((folder / "page3.png").string()) + " -loop 0 " + Quoted((folder / "paced.webp").string()),
         false},
        {"one-frame.webp", frames("1", "-c:v libwebp_anim -loop 0", "one-frame.webp"), true},
        {"still.webp", frames("1", "-c:v libwebp", "still.webp"), true},
        {"pages.tif", "convert " + pages + " " + Quoted((folder / "pages.tif").string()), true},
    };
    constexpr double kTitleFrame = 1.0 / 25;
    constexpr double kLeastPsnr = 30;
    for (const auto& picture : pictures) {
        const fs::path source = folder / picture.name;
        ShellOutput(picture.make);
        // The source's frames as the picture reader gives them, each with the time it starts at.
        std::vector<std::pair<double, QImage>> shown;
        double end = 0;
        QImageReader reader(QString::fromStdString(source.string()));
        for (QImage image; reader.read(&image) && (shown.empty() || !picture.still);) {
            shown.emplace_back(end, image.convertToFormat(QImage::Format_RGB888));
            end += reader.nextImageDelay() / 1000.0;
            if (!reader.canRead() || int(shown.size()) >= reader.imageCount())
                break;
        }
        ASSERT_FALSE(shown.empty()) << picture.name;
        const bool document = !reader.supportsAnimation() && reader.imageCount() > 1;
        const fs::path out = folder / "out.vob";
        const ShellResult run = Convert(source, out, "--target dvd --pal");
        ASSERT_EQ(run.status, 0) << picture.name << ": " << run.output;
        // A document's other pages are said to be left out; nothing is said of a file that loses none.
        EXPECT_EQ(run.output.find("pages; only its first was converted") != std::string::npos, document)
            << picture.name << ": " << run.output;
        const int made =
            std::stoi(ShellOutput("ffprobe -v error -count_frames -select_streams v -show_entries "
                                  "stream=nb_read_frames -of csv=p=0 " +
                                  Quoted(out.string())));
        EXPECT_NEAR(made * kTitleFrame, picture.still ? kTitleFrame : end, kTitleFrame + 1e-6)
            << picture.name;
        // Each picture of the title beside the source's frame showing at its time, as ffmpeg compares them.
        const fs::path expected = folder / "expected";
        fs::create_directory(expected);
        for (int frame = 0; frame < made; ++frame) {
            const double at = frame * kTitleFrame + 0.001;
            auto showing =
                std::find_if(shown.rbegin(), shown.rend(), [&](const auto& f) { return f.first <= at; });
            char name[32];
            std::snprintf(name, sizeof name, "%04d.png", frame);
            ASSERT_TRUE(showing->second.save(QString::fromStdString((expected / name).string())));
        }
        const QSize size = shown.front().second.size();
        const std::string scale =
            "scale=" + std::to_string(size.width()) + ":" + std::to_string(size.height());
        const std::string stats = ShellOutput(
            "ffmpeg -v error -i " + Quoted(out.string()) + " -i " + Quoted((expected / "%04d.png").string()) +
            " -lavfi '[0:v]" + scale +
            ",format=yuv444p[o];[1:v]format=yuv444p[r];[o][r]psnr=stats_file=-' -f null - 2>/dev/null");
        std::istringstream lines(stats);
        int compared = 0;
        for (std::string line; std::getline(lines, line);) {
            std::smatch m;
            if (!std::regex_search(line, m, std::regex("psnr_avg:([0-9.]+|inf)")))
                continue;
            EXPECT_GE(m[1] == "inf" ? 99.0 : std::stod(m[1]), kLeastPsnr)
                << picture.name << " frame " << compared;
            ++compared;
        }
        EXPECT_EQ(compared, made) << picture.name;
        fs::remove_all(expected);
        fs::remove(out);
    }
    // An animation cut short is refused in words, or gives the frames before the cut; it never crashes.
    const fs::path whole = folder / "animated.webp";
    const fs::path cut = folder / "cut.webp";
    ShellOutput("head -c " + std::to_string(fs::file_size(whole) / 2) + " " + Quoted(whole.string()) + " > " +
                Quoted(cut.string()));
    const ShellResult damaged = Convert(cut, folder / "out.vob", "--target dvd --pal");
    if (damaged.status != 0) {
        EXPECT_EQ(damaged.status, 1) << damaged.output;
        EXPECT_THAT(damaged.output, testing::HasSubstr("could not be converted: ")) << damaged.output;
        EXPECT_FALSE(fs::exists(folder / "out.vob"));
    }
}

// Downloads that stopped half way, in containers whose headers tell the whole length (a Matroska file
// and an MP4 with its index first): what they hold is converted, as far as ffmpeg decodes them and at most
// the last picture held some 0.8 s longer (the cut is known once a picture is asked for well past the
// data's end), and the user is told they end early. They were refused; before
// that, they made titles that froze on their last picture for the rest of the declared length.
TEST(ConvertTool, ADownloadThatStoppedHalfWayConvertsWhatItHoldsAndSaysSo)
{
    TempFolder folder;
    const struct {
        const char* whole;
        const char* cut;
        const char* codecs;
    } downloads[] = {{"download.mkv", "cut-download.mkv", "-c:v libx264 -c:a aac"},
                     {"fast.mp4", "cut-fast.mp4", "-c:v libx264 -c:a aac -movflags +faststart"}};
    for (const auto& d : downloads) {
        std::vector<uint8_t> bytes =
            ReadBytes(MakeClip(folder, d.whole, "testsrc2=size=640x360:rate=25", d.codecs, 6));
        bytes.resize(bytes.size() / 2);
        WriteBytes(folder / d.cut, bytes);
        const auto pictures = [](const fs::path& file) {
            return std::stoi("0" +
                             ShellOutput("ffprobe -v quiet -count_frames -select_streams v -show_entries "
                                         "stream=nb_read_frames -of csv=p=0 " +
                                         Quoted(file.string())));
        };
        const int held = pictures(folder / d.cut);
        ASSERT_GT(held, 25) << d.cut;
        ASSERT_LT(held, 140) << d.cut;
        const fs::path out = folder / "out.vob";
        const ShellResult run = Convert(folder / d.cut, out, "--target dvd");
        ASSERT_EQ(run.status, 0) << d.cut << ": " << run.output;
        EXPECT_THAT(run.output, testing::HasSubstr("ends early")) << d.cut;
        EXPECT_EQ(ShellOutput("ffmpeg -v error -i " + Quoted(out.string()) + " -f null - 2>&1"), "") << d.cut;
        const int made = pictures(out);
        EXPECT_GE(made, held) << d.cut;
        EXPECT_LE(made, held + 20) << d.cut;
        fs::remove(out);
    }
    ExpectNoLeftovers(folder.Path(), {"download.mkv", "cut-download.mkv", "fast.mp4", "cut-fast.mp4"});
}

// A program stream whose first pack was overwritten, or whose file starts inside a pack, converts from
// its first whole pack on: ffprobe gives the title the length of the undamaged source, less at most the
// pictures lost with its start (a file that starts inside a GOP's I picture loses that GOP of 15). Cut at
// its end as well, it is refused as any cut stream is.
// A movie that shrinks while it is converted, as a download cut off or a file on a volume that went
// away: what was read goes into the stream and the tool says the file ends early. The sound, read ahead
// of the pictures before the cut, ends with the last picture: it played on for eleven seconds over a
// frozen one.
TEST(ConvertTool, AMovieCutWhileItIsConvertedEndsWhereItsPicturesDo)
{
    TempFolder folder;
    const fs::path movie =
        MakeClip(folder, "growing.mp4", "testsrc2=size=720x576:rate=25,noise=alls=12:allf=t",
                 "-c:v libx264 -preset ultrafast -crf 16 -c:a aac -movflags +faststart", 20);
    const auto bytes = int64_t(fs::file_size(movie));
    const fs::path out = folder / "out.vob";
    const CutRun run = RunAndCutWhileRead(ProgramFolder() / "quilvar-convert",
                                          {movie.string(), out.string(), "--target", "dvd", "--pal"}, movie,
                                          bytes * 2 / 5, bytes / 5);
    ASSERT_TRUE(run.cut) << run.output;
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_THAT(run.output, testing::HasSubstr("ends early"));
    EXPECT_EQ(ShellOutput("ffmpeg -v error -i " + Quoted(out.string()) + " -f null - 2>&1"), "");
    const auto streamEnd = [&](const char* stream) {
        const std::string times =
            ShellOutput("ffprobe -v error -select_streams " + std::string(stream) +
                        " -show_entries packet=pts_time,duration_time -of csv=p=0 " + Quoted(out.string()));
        double end = 0;
        std::istringstream lines(times);
        for (std::string line; std::getline(lines, line);) {
            // A picture that shares its pack with an earlier one has no time stamp of its own.
            const auto comma = line.find(',');
            if (comma != std::string::npos && comma > 0 && line.compare(0, comma, "N/A") != 0)
                end =
                    std::max(end, std::stod(line.substr(0, comma)) + std::stod("0" + line.substr(comma + 1)));
        }
        return end;
    };
    const double pictures = streamEnd("v:0");
    const double sound = streamEnd("a:0");
    EXPECT_GT(pictures, 1.0);
    EXPECT_LT(pictures, 15.0);
    EXPECT_NEAR(sound, pictures, 0.5);
    ExpectNoLeftovers(folder.Path(), {"growing.mp4", "out.vob"});
}

TEST(ConvertTool, AProgramStreamWhoseStartIsLostConvertsFromItsFirstWholePack)
{
    TempFolder folder;
    const fs::path source =
        MakeClip(folder, "whole.mpg", "testsrc2=size=720x576:rate=25", "-target pal-dvd", 3);
    auto seconds = [](const fs::path& file) {
        return std::stod(ShellOutput("ffprobe -v error -show_entries format=duration -of csv=p=0 " +
                                     Quoted(file.string())));
    };
    const double whole = seconds(source);
    RecordProperty("source seconds", std::to_string(whole));
    const std::vector<uint8_t> bytes = ReadBytes(source);
    std::vector<uint8_t> overwritten = bytes;
    const std::vector<uint8_t> noise = RandomBytes(14, 9);
    std::copy(noise.begin(), noise.end(), overwritten.begin());
    WriteBytes(folder / "overwritten.mpg", overwritten);
    WriteBytes(folder / "late.mpg", std::vector<uint8_t>(bytes.begin() + 9000, bytes.end()));
    WriteBytes(folder / "middle.mpg", std::vector<uint8_t>(bytes.begin() + 9000, bytes.end() - 1001));
    constexpr double kPicture = 1.0 / 25;
    const struct {
        const char* name;
        int lost;  // pictures at most
    } starts[] = {{"overwritten.mpg", 3}, {"late.mpg", 15 + 1}};
    for (const auto& [name, lost] : starts) {
        SCOPED_TRACE(name);
        const fs::path out = folder / "out.vob";
        const ShellResult run = Convert(folder / name, out, "--target dvd");
        ASSERT_EQ(run.status, 0) << run.output;
        const double converted = seconds(out);
        RecordProperty(std::string(name) + " seconds", std::to_string(converted));
        EXPECT_LE(converted, whole + kPicture);
        EXPECT_GE(converted, whole - lost * kPicture);
        fs::remove(out);
    }
    const ShellResult run = Convert(folder / "middle.mpg", folder / "out.vob", "--target dvd");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_THAT(run.output, testing::HasSubstr("could not be converted"));
    ExpectNoLeftovers(folder.Path(), {"whole.mpg", "overwritten.mpg", "late.mpg", "middle.mpg"});
}

// A program stream whose sequence headers give a size no decoder takes holds no picture to convert: it is
// refused, not made into a stream of sound alone that authoring then refuses.
TEST(ConvertTool, APictureSizeNoDecoderTakesIsRefused)
{
    TempFolder folder;
    const fs::path source =
        MakeClip(folder, "whole.mpg", "testsrc2=size=720x576:rate=25", "-target pal-dvd", 2);
    struct Case {
        const char* name;
        uint8_t sizeBytes[3];   // twelve bits of width, twelve of height
        uint8_t extensionBits;  // the two high bits of each side, in the sequence extension
    };
    const Case cases[] = {{"zero.mpg", {0x00, 0x00, 0x00}, 0}, {"huge.mpg", {0xFF, 0xFF, 0xFF}, 0x0F}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = ReadBytes(source);
        for (size_t at : StartCodes(bytes, 0xB3))
            std::copy(std::begin(c.sizeBytes), std::end(c.sizeBytes), bytes.begin() + long(at + 4));
        for (size_t at : StartCodes(bytes, 0xB5))
            if (bytes[at + 4] >> 4 == 1) {  // the sequence extension
                bytes[at + 5] = uint8_t((bytes[at + 5] & 0xFE) | c.extensionBits >> 3);
                bytes[at + 6] = uint8_t((bytes[at + 6] & 0x1F) | (c.extensionBits & 7) << 5);
            }
        WriteBytes(folder / c.name, bytes);
        // The outside decoder refuses the pictures too.
        EXPECT_THAT(
            Shell("ffmpeg -v error -i " + Quoted((folder / c.name).string()) + " -map 0:v -f null - 2>&1")
                .output,
            testing::HasSubstr("dimensions"))
            << c.name;
        const ShellResult run = Convert(folder / c.name, folder / "out.vob", "--target dvd");
        EXPECT_EQ(run.status, 1) << c.name << ": " << run.output;
        EXPECT_THAT(run.output, testing::HasSubstr("picture size")) << c.name;
    }
    ExpectNoLeftovers(folder.Path(), {"whole.mpg", "zero.mpg", "huge.mpg"});
}

// What a cut-off file is told apart from: a whole movie whose pictures end seconds before its sound, or
// its sound before its pictures. Each stream's end is the end of that stream, and the title keeps the
// whole length, the last picture held or the sound silent after its end.
// A sound file has no picture for a disc's title: it is refused with that reason, for every disc, and
// nothing is written. Made, its stream held sound and navigation alone, which authoring refuses.
TEST(ConvertTool, ASoundFileWithoutAPictureIsRefused)
{
    TempFolder folder;
    for (const char* song : {"song.m4a", "song.mp3"}) {
        const fs::path file = folder / song;
        ShellOutput("ffmpeg -v error -y -f lavfi -i 'sine=frequency=440:sample_rate=44100' -t 2 " +
                    Quoted(file.string()));
        for (const char* target : {"dvd", "svcd", "vcd"}) {
            SCOPED_TRACE(std::string(song) + " to " + target);
            const fs::path out = folder / "out.mpg";
            const ShellResult run = Convert(file, out, std::string("--target ") + target + " --pal");
            EXPECT_EQ(run.status, 1) << run.output;
            EXPECT_THAT(run.output, testing::HasSubstr("it has no picture"));
            ExpectNoLeftovers(folder.Path(), {"song.m4a", "song.mp3"});
        }
    }
}

TEST(ConvertTool, AStreamThatEndsBeforeTheOthersIsNoCutOffFile)
{
    TempFolder folder;
    const struct {
        const char* name;
        const char* pictures;
        const char* sound;
    } cases[] = {
        {"pictures-first.mkv", "3", "7"}, {"pictures-first.mp4", "3", "7"}, {"sound-first.mov", "7", "2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string streams =
            std::string("[0:v]trim=duration=") + c.pictures + "[v];[1:a]atrim=duration=" + c.sound + "[a]";
        const fs::path movie =
            MakeClip(folder, c.name, "testsrc2=size=640x360:rate=25",
                     "-filter_complex " + Quoted(streams) + " -map [v] -map [a] -c:v libx264 -c:a aac", 7);
        const fs::path out = folder / "out.vob";
        const ShellResult run = Convert(movie, out, "--target dvd");
        ASSERT_EQ(run.status, 0) << run.output;
        const double length = std::stod(ShellOutput(
            "ffprobe -v error -show_entries format=duration -of csv=p=0 " + Quoted(out.string())));
        EXPECT_NEAR(length, 7.0, 0.2);
        fs::remove(out);
    }
}

// The first pass's streams lie in a folder of the run's own that goes with it: waiting for them to reach the
// disk took a Super Video CD's conversion 36 ms for nothing. The output itself still reaches the disk
// before it takes its name. strace tells which files were flushed.
TEST(ConvertTool, OnlyTheOutputIsWaitedOnToReachTheDiskNotTheStreamsOfTheFirstPass)
{
    TempFolder folder;
    const fs::path trace = folder / "flushes.txt";
    const std::string strace =
        "strace -f -qq -y -e trace=fsync,fdatasync,sync_file_range -o " + Quoted(trace.string());
    if (Shell("strace -V >/dev/null 2>&1").status != 0)
        GTEST_SKIP() << "strace is missing";
    const fs::path out = folder / "holiday.mpg";
    const ShellResult run = Convert(MakeClip(folder, "holiday.avi", "testsrc2=size=640x480:rate=25",
                                             "-c:v mpeg4 -q:v 4 -vtag XVID -c:a libmp3lame -b:a 128k", 2),
                                    out, "--target svcd --pal", strace);
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string flushes = ReadText(trace);
    // The output is flushed under the name it is made under, beside its final one.
    EXPECT_THAT(flushes,
                testing::ContainsRegex("fsync\\([0-9]+<" + folder.Path().string() + "/\\.holiday\\.mpg"))
        << flushes;
    EXPECT_THAT(flushes, testing::Not(testing::HasSubstr(".quilvar-convert-"))) << flushes;
    EXPECT_THAT(
        ShellOutput("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + Quoted(out.string())),
        testing::AllOf(testing::HasSubstr("mpeg2video"), testing::HasSubstr("mp2")));
    ExpectNoLeftovers(folder.Path(), {"holiday.avi", "holiday.mpg", "flushes.txt"});
}

TEST(ConvertTool, EachStopSignalEndsTheConversionWithItsStatusAndLeavesNothing)
{
    // A minute of footage: the first pass is far from done when its intermediate files show.
    TempFolder inputs;
    const fs::path clip = MakeClip(inputs, "long.mp4", "testsrc2=size=638x356:rate=25",
                                   "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac", 60);
    ExpectEachStopSignalLeavesTheOldOutput(
        ProgramFolder() / "quilvar-convert",
        [&](const fs::path& out) {
            return std::vector<std::string>{clip.string(), out.string(), "--target", "dvd"};
        },
        "title.vob");
}

TEST(ConvertTool, AnOutputThatIsItsInputIsRefusedByEveryNameBeforeItIsRead)
{
    TempFolder folder;
    const fs::path clip = MakeClip(folder, "movie.mp4", "testsrc2=size=320x240:rate=25",
                                   "-c:v libx264 -pix_fmt yuv420p -c:a aac", 1);
    const std::vector<uint8_t> before = ReadBytes(clip);
    fs::create_symlink(clip, folder / "link.mp4");
    fs::create_hard_link(clip, folder / "hard.mp4");
    fs::create_directory(folder / "sub");
    const std::vector<std::string> names = EverythingUnder(folder.Path());
    const std::string inPlace[] = {
        Quoted(clip.string()),
        Quoted((folder / "link.mp4").string()),
        Quoted((folder / "hard.mp4").string()),
        Quoted((folder / "sub" / ".." / "movie.mp4").string()),
        Quoted((folder / "new.vob").string()) + " --check-virtual " + Quoted((folder / "link.mp4").string()),
    };
    for (const std::string& output : inPlace) {
        const ShellResult refused = Shell(Quoted((ProgramFolder() / "quilvar-convert").string()) + " " +
                                          Quoted(clip.string()) + " " + output + " --target dvd 2>&1");
        EXPECT_EQ(refused.status, 1) << output;
        EXPECT_THAT(refused.output, testing::HasSubstr("the output is the input itself")) << output;
        // The words say it; a code beside them says nothing more to the user.
        EXPECT_THAT(refused.output, testing::Not(testing::HasSubstr("(error"))) << output;
        EXPECT_EQ(ReadBytes(clip), before) << output;
        EXPECT_EQ(EverythingUnder(folder.Path()), names) << output;
    }
}

TEST(ConvertTool, NoLinkPlantedBesideTheOutputIsFollowed)
{
    TempFolder folder;
    const fs::path clip = MakeClip(folder, "movie.mp4", "testsrc2=size=320x240:rate=25",
                                   "-c:v libx264 -pix_fmt yuv420p -c:a aac", 1);
    const fs::path victim = folder / "victim";
    WriteBytes(victim, std::vector<uint8_t>(5, 9));
    // The name an earlier writer used aside, and the output itself, link to someone else's file.
    const fs::path out = folder / "title.vob";
    for (const char* name : {"title.vob.partial", "title.vob"})
        fs::create_symlink(victim, folder / name);
    const ShellResult run = Convert(clip, out, "--target dvd");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(ReadBytes(victim), std::vector<uint8_t>(5, 9));
    EXPECT_FALSE(fs::is_symlink(out));
    EXPECT_EQ(int64_t(fs::file_size(out)), Reported(run.output, "pass2-size"));
    EXPECT_THAT(
        ShellOutput("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + Quoted(out.string())),
        testing::ContainsRegex("dvd_nav_packet\nmpeg[12]video\n(mp2|ac3)"));
    EXPECT_TRUE(fs::is_symlink(folder / "title.vob.partial"));
    ExpectNoLeftovers(folder.Path(), {"movie.mp4", "victim", "title.vob", "title.vob.partial"});
}

}  // namespace

namespace {

struct SyncTarget {
    const char* options;
    double rate;     // of the pictures made
    int mostTracks;  // of sound the disc keeps
};

constexpr SyncTarget kSyncTargets[] = {
    {"dvd --pal", 25, 8},
    {"dvd --ntsc", 30000.0 / 1001, 8},
    {"svcd --pal", 25, 2},
    {"vcd --pal", 25, 1},
};

}  // namespace

class ConvertToolSync : public testing::TestWithParam<std::tuple<size_t, size_t>> {};

// One row for each kind of clock a source may run on, each converted for every disc: ffmpeg makes the
// source with a flash and a beep at the same instants, and finds them again in the stream made. Every
// beep lies within 40 ms of its flash from the first to the last, and the stream holds the pictures of
// the source's length at the disc's rate. The failure shows ffmpeg's own reading of the source beside it.
TEST_P(ConvertToolSync, EveryBeepStaysWithItsFlashWhateverClockTheSourceRunsOn)
{
    const ClockKind& row = ClockKinds()[std::get<0>(GetParam())];
    const SyncTarget& target = kSyncTargets[std::get<1>(GetParam())];
    TempFolder folder;
    const fs::path source = folder / row.name;
    ShellOutput("cd " + Quoted(folder.Path().string()) + " && V=" + Quoted(FlashingFootage("426x240", "25")) +
                " A=" + Quoted(BeepingSound(2, 48000)) + " OUT=" + Quoted(row.name) +
                " && export V A OUT && " + row.recipe + " 2>&1");
    const fs::path made = folder / "made.mpg";
    const ShellResult run = Convert(source, made, std::string("--target ") + target.options);
    ASSERT_EQ(run.status, 0) << run.output;
    for (int track = 0; track < std::min(row.tracks, target.mostTracks); ++track) {
        SCOPED_TRACE("sound track " + std::to_string(track));
        const ShellResult ours = FlashBeepSync(made, track, target.rate, row.events, kBeepInStepSeconds);
        EXPECT_EQ(ours.status, 0) << ours.output << "ffmpeg's reading of the source:\n"
                                  << FlashBeepSync(source, track, 25, row.events, kBeepInStepSeconds).output;
    }
    const int64_t pictures = DecodedPictures(made.string());
    EXPECT_GE(pictures, std::llround(row.seconds * target.rate) - 2);
    EXPECT_LE(pictures, std::llround(row.seconds * target.rate) + 2);
}

INSTANTIATE_TEST_SUITE_P(Clocks, ConvertToolSync,
                         testing::Combine(testing::Range(size_t{0}, ClockKinds().size()),
                                          testing::Range(size_t{0}, std::size(kSyncTargets))),
                         [](const testing::TestParamInfo<std::tuple<size_t, size_t>>& info) {
                             std::string name;
                             for (const char c : std::string(ClockKinds()[std::get<0>(info.param)].name) +
                                                     "_" + kSyncTargets[std::get<1>(info.param)].options)
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name += c;
                             return name;
                         });

// A Matroska file whose times start half a second before its clock's 0 keeps no stamp for the pictures
// before it: they follow one another at the stream's rate, each flash with its beep and none held. Taken
// as stamped 0 they stood still for seconds, or left no picture to take at all.
TEST(ConvertTool, PicturesWithoutTimeStampsFollowTheOneBefore)
{
    TempFolder folder;
    const fs::path source = folder / "early.mkv";
    ShellOutput(
        "ffmpeg -v error -f lavfi -i " + Quoted(FlashingFootage("426x240", "25")) + " -f lavfi -i " +
        Quoted(BeepingSound(2, 48000)) +
        " -t 12 -c:v libx264 -preset veryfast -crf 30 -pix_fmt yuv420p -c:a aac -output_ts_offset -0.5 "
        "-avoid_negative_ts disabled " +
        Quoted(source.string()));
    ASSERT_THAT(ShellOutput("ffprobe -v error -select_streams v -show_entries packet=pts -of csv=p=0 " +
                            Quoted(source.string()) + " | head -1"),
                testing::StartsWith("N/A"));
    for (const SyncTarget& target : {kSyncTargets[0], kSyncTargets[1]}) {
        SCOPED_TRACE(target.options);
        const fs::path made = folder / "made.mpg";
        const ShellResult run = Convert(source, made, std::string("--target ") + target.options);
        ASSERT_EQ(run.status, 0) << run.output;
        const ShellResult sync = FlashBeepSync(made, 0, target.rate, 3, kBeepInStepSeconds);
        EXPECT_EQ(sync.status, 0) << sync.output;
        // As long as the container says: its length counts from its clock's 0.
        EXPECT_GE(DecodedPictures(made.string()), std::llround(11.5 * target.rate) - 2);
    }
}
