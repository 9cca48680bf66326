#include "SoxFiles.h"

#include "support/DamagedMovie.h"
#include "support/FlashBeepMovies.h"
#include "support/Shell.h"
#include "support/SignalledRun.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string_view>

namespace fs = std::filesystem;

namespace {

ShellResult AudioTool(const std::string& arguments)
{
    return Shell(Quoted((ProgramFolder() / "quilvar-audio").string()) + " " + arguments + " 2>&1");
}

// A movie's sound read on its own clock: each kind of clock a movie file may run on (transport streams are
// no sound files) gives sound whose every beep lies within 40 ms of its movie's flash, ffmpeg judging. A
// gap closed up put every beep after it a second early, and each concat join added 27 ms.
TEST(AudioTool, AMoviesSoundKeepsToItsClockThroughGapsAndJoins)
{
    for (const ClockKind& kind : ClockKinds()) {
        if (std::string_view(kind.name).ends_with(".ts"))
            continue;
        SCOPED_TRACE(kind.name);
        const TempFolder folder;
        const fs::path source = MakeClockKind(folder.Path(), kind);
        const fs::path sound = folder / "sound.wav";
        const ShellResult made =
            AudioTool(Quoted(source.string()) + " " + Quoted(sound.string()) + " --rate 48000");
        ASSERT_EQ(made.status, 0) << made.output;
        const ShellResult sync = FlashBeepSync(sound, 0, 25, kind.events, kBeepInStepSeconds, source);
        EXPECT_EQ(sync.status, 0) << sync.output;
    }
}

TEST(AudioTool, AFileTakesItsNameWholeAndAPipeIsWrittenNotReplaced)
{
    SoxFiles& sox = SoxFiles::Shared();
    const fs::path source = sox.Make("tool.wav", "-b 16 -e signed");
    const std::vector<uint8_t> expected = sox.AsCDAudio(source);
    const fs::path folder = sox.Folder() / "tool";
    fs::create_directories(folder);

    // Replacing a file leaves nothing aside.
    const fs::path raw = folder / "out.raw";
    WriteBytes(raw, std::vector<uint8_t>(10, 7));
    ASSERT_EQ(AudioTool(Quoted(source.string()) + " " + Quoted(raw.string())).status, 0);
    EXPECT_EQ(ReadBytes(raw), expected);
    EXPECT_FALSE(fs::exists(folder / "out.raw.partial"));
    // A WAVE file holds little-endian samples: what it gets when no format is asked for.
    const fs::path wave = folder / "out.wav";
    const ShellResult waved = AudioTool(Quoted(source.string()) + " " + Quoted(wave.string()));
    ASSERT_EQ(waved.status, 0) << waved.output;
    EXPECT_EQ(sox.AsCDAudio(wave), expected);

    // A pipe stays a pipe and carries the whole sound.
    const fs::path pipe = folder / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const fs::path copied = folder / "from-pipe.raw";
    const ShellResult piped =
        Shell("timeout 30 cat " + Quoted(pipe.string()) + " > " + Quoted(copied.string()) + " & " +
              Quoted((ProgramFolder() / "quilvar-audio").string()) + " " + Quoted(source.string()) + " " +
              Quoted(pipe.string()) + "; status=$?; wait; exit $status");
    ASSERT_EQ(piped.status, 0) << piped.output;
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_EQ(ReadBytes(copied), expected);
    EXPECT_FALSE(fs::exists(folder / "pipe.partial"));

    // A file that is not sound leaves the named output as it was.
    const fs::path notSound = folder / "text.wav";
    WriteBytes(notSound, std::vector<uint8_t>(4000, 'x'));
    const fs::path kept = folder / "kept.raw";
    WriteBytes(kept, std::vector<uint8_t>(3, 1));
    const ShellResult refused = AudioTool(Quoted(notSound.string()) + " " + Quoted(kept.string()));
    EXPECT_NE(refused.status, 0);
    EXPECT_THAT(refused.output, testing::HasSubstr("not a sound file"));
    EXPECT_EQ(ReadBytes(kept), std::vector<uint8_t>(3, 1));
    EXPECT_FALSE(fs::exists(folder / "kept.raw.partial"));
}

TEST(AudioTool, EachStopSignalEndsTheJobWithItsStatusAndLeavesNothing)
{
    // Two minutes of grainy sound made many times larger (a high rate, eight channels of doubles): the
    // job is far from its end when its first megabyte shows.
    TempFolder inputs;
    const fs::path source = inputs / "long.wav";
    ShellOutput("sox -n -r 22050 -c 1 -b 16 " + Quoted(source.string()) +
                " synth 120 pinknoise sine 330 remix 1v0.5,2v0.3 norm -3");
    ExpectEachStopSignalLeavesTheOldOutput(
        ProgramFolder() / "quilvar-audio",
        [&](const fs::path& out) {
            return std::vector<std::string>{source.string(), out.string(), "--rate",   "192000",
                                            "--channels",    "8",          "--format", "f64le"};
        },
        "out.raw");
}

TEST(AudioTool, AnOutputThatIsItsInputIsRefusedByEveryName)
{
    SoxFiles& sox = SoxFiles::Shared();
    TempFolder folder;
    const fs::path source = folder / "music.wav";
    fs::copy_file(sox.Make("same.wav", "-b 16 -e signed"), source);
    const std::vector<uint8_t> before = ReadBytes(source);
    fs::create_symlink(source, folder / "link.wav");
    fs::create_hard_link(source, folder / "hard.wav");
    fs::create_directory(folder / "sub");
    const std::vector<std::string> names = EverythingUnder(folder.Path());
    for (const fs::path& output :
         {source, folder / "link.wav", folder / "hard.wav", folder / "sub" / ".." / "music.wav"}) {
        const ShellResult refused = AudioTool(Quoted(source.string()) + " " + Quoted(output.string()));
        EXPECT_EQ(refused.status, 1) << output;
        EXPECT_THAT(refused.output, testing::HasSubstr("is the input itself")) << output;
        EXPECT_EQ(ReadBytes(source), before) << output;
        EXPECT_EQ(EverythingUnder(folder.Path()), names) << output;
    }
}

// A failure to read or write says what is wrong in words, with no code: a full device, an output in a
// folder that is not there, an input that is not there. A full disk was "writing … failed", a missing
// folder "(error -43)".
TEST(AudioTool, AFailureToReadOrWriteSaysWhatIsWrong)
{
    SoxFiles& sox = SoxFiles::Shared();
    TempFolder folder;
    const fs::path source = sox.Make("words.wav", "-b 16 -e signed");
    const struct {
        std::string arguments;
        const char* says;
    } cases[] = {
        {Quoted(source.string()) + " /dev/full", "cannot write /dev/full: the disk is full"},
        {Quoted(source.string()) + " " + Quoted((folder / "none" / "out.wav").string()),
         "out.wav: there is no such file or folder"},
        {Quoted((folder / "absent.wav").string()) + " " + Quoted((folder / "out.wav").string()),
         "absent.wav: cannot be read: there is no such file or folder"},
    };
    for (const auto& c : cases) {
        const ShellResult run = AudioTool(c.arguments);
        EXPECT_EQ(run.status, 1) << c.arguments;
        EXPECT_THAT(run.output, testing::HasSubstr(c.says)) << c.arguments;
        EXPECT_THAT(run.output, testing::Not(testing::ContainsRegex("error|code"))) << c.arguments;
    }
    EXPECT_TRUE(SortedNames(folder.Path()).empty());
}

TEST(AudioTool, NoLinkPlantedBesideTheOutputIsFollowed)
{
    SoxFiles& sox = SoxFiles::Shared();
    const fs::path source = sox.Make("planted.wav", "-b 16 -e signed");
    TempFolder folder;
    const fs::path victim = folder / "victim";
    WriteBytes(victim, std::vector<uint8_t>(5, 9));
    // The names an earlier writer used aside, and the output itself, all link to someone else's file.
    const fs::path out = folder / "out.wav";
    for (const char* name : {"out.wav.partial", ".out.wav.partial", ".out.wav.tmp", "out.wav"})
        fs::create_symlink(victim, folder / name);
    const ShellResult made = AudioTool(Quoted(source.string()) + " " + Quoted(out.string()));
    ASSERT_EQ(made.status, 0) << made.output;
    EXPECT_EQ(ReadBytes(victim), std::vector<uint8_t>(5, 9));
    EXPECT_FALSE(fs::is_symlink(out));
    EXPECT_EQ(sox.AsCDAudio(out), sox.AsCDAudio(source));
    EXPECT_THAT(EverythingUnder(folder.Path()), testing::ElementsAre(".out.wav.partial", ".out.wav.tmp",
                                                                     "out.wav", "out.wav.partial", "victim"));
    for (const char* name : {"out.wav.partial", ".out.wav.partial", ".out.wav.tmp"})
        EXPECT_TRUE(fs::is_symlink(folder / name)) << name;
}

}  // namespace

// Sound made into more channels keeps each channel in its place and leaves the new ones silent, as
// ffmpeg does: a stereo file's right channel never lands in the low frequencies. Judged by sox's levels
// of each channel of the raw output.
TEST(AudioTool, MoreChannelsKeepEachInItsPlaceAndTheRestSilent)
{
    TempFolder folder;
    const fs::path stereo = folder / "stereo.wav";
    ShellOutput("sox -n -r 44100 -c 2 -b 16 " + Quoted(stereo.string()) +
                " synth 2 sine 440 sine 660 remix 1v0.8 2v0.4");
    const fs::path mono = folder / "mono.wav";
    ShellOutput("sox -n -r 44100 -c 1 -b 16 " + Quoted(mono.string()) + " synth 2 sine 440 vol 0.8");
    const auto peaks = [&](const fs::path& source, int channels) {
        const fs::path raw = folder / "out.raw";
        const ShellResult run = AudioTool(Quoted(source.string()) + " " + Quoted(raw.string()) +
                                          " --channels " + std::to_string(channels) + " --format s16le");
        EXPECT_EQ(run.status, 0) << run.output;
        std::vector<double> levels;
        for (int c = 1; c <= channels; ++c) {
            const std::string stat =
                Shell("sox -t raw -r 44100 -e signed -b 16 -L -c " + std::to_string(channels) + " " +
                      Quoted(raw.string()) + " -n remix " + std::to_string(c) + " stat 2>&1")
                    .output;
            std::smatch m;
            levels.push_back(std::regex_search(stat, m, std::regex("Maximum amplitude:\\s+([0-9.]+)"))
                                 ? std::stod(m[1])
                                 : -1);
        }
        return levels;
    };
    const std::vector<double> six = peaks(stereo, 6);
    ASSERT_EQ(six.size(), 6u);
    EXPECT_NEAR(six[0], 0.8, 0.02);
    EXPECT_NEAR(six[1], 0.4, 0.02);
    for (size_t c = 2; c < 6; ++c)
        EXPECT_EQ(six[c], 0.0) << "channel " << c + 1;
    // Mono fills the front pair, as in stereo.
    const std::vector<double> four = peaks(mono, 4);
    ASSERT_EQ(four.size(), 4u);
    EXPECT_NEAR(four[0], 0.8, 0.02);
    EXPECT_NEAR(four[1], 0.8, 0.02);
    EXPECT_EQ(four[2], 0.0);
    EXPECT_EQ(four[3], 0.0);
}

// Half an hour made into 192 kHz, eight channels of doubles is 22,118,400,000 bytes: past what the 32-bit
// sizes of either header count. Refused before a byte is written, so the test needs no room for it.
TEST(AudioTool, SoundTooLongForItsHeaderIsRefusedBeforeAnythingIsWritten)
{
    TempFolder folder;
    const fs::path source = folder / "long.flac";
    ShellOutput("sox -n -r 1000 -c 1 -b 16 " + Quoted(source.string()) + " trim 0 1800");
    const fs::path existing = folder / "existing.aif";
    WriteBytes(existing, std::vector<uint8_t>(5, 9));
    struct Case {
        const char* name;
        const char* format;
    };
    for (const Case& c : {Case{"big.aif", "f64be"}, Case{"existing.aif", "f64be"}}) {
        SCOPED_TRACE(c.name);
        const fs::path out = folder / c.name;
        const ShellResult run = AudioTool(Quoted(source.string()) + " " + Quoted(out.string()) +
                                          " --rate 192000 --channels 8 --format " + c.format);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_THAT(run.output, testing::HasSubstr("22118400000 bytes of sound, more than"));
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 2)
            << "only the source and the file that was there before";
    }
    EXPECT_EQ(ReadBytes(existing), std::vector<uint8_t>(5, 9));
}

// The same 22 GB of sound as WAVE is written as RF64, its true sizes in the ds64 chunk, where it was
// refused though RF64 is read. The head of the stream the tool writes, made a sparse file of the whole
// length, is read by ffprobe at the sound's own length; nothing of that size reaches the disk.
TEST(AudioTool, SoundTooLongForAWaveHeaderIsWrittenAsRF64)
{
    TempFolder folder;
    const fs::path source = folder / "long.flac";
    ShellOutput("sox -n -r 1000 -c 1 -b 16 " + Quoted(source.string()) + " trim 0 1800");
    // The tool writes into a pipe of a WAVE file's name, which it writes into as it is.
    const fs::path pipe = folder / "stream.wav";
    const fs::path head = folder / "head.wav";
    ShellOutput("mkfifo " + Quoted(pipe.string()) + " && { " +
                Quoted((ProgramFolder() / "quilvar-audio").string()) + " " + Quoted(source.string()) + " " +
                Quoted(pipe.string()) +
                " --rate 192000 --channels 8 --format f64le 2>/dev/null & } ; head -c 4096 < " +
                Quoted(pipe.string()) + " > " + Quoted(head.string()) + "; wait");
    std::vector<uint8_t> bytes = ReadBytes(head);
    ASSERT_GE(bytes.size(), 104u);
    const auto text = [&](size_t at) {
        return std::string(bytes.begin() + long(at), bytes.begin() + long(at) + 4);
    };
    const auto u64 = [&](size_t at) {
        uint64_t value = 0;
        for (int b = 7; b >= 0; --b)
            value = value << 8 | bytes[at + size_t(b)];
        return value;
    };
    constexpr uint64_t kSound = 22118400000;  // 1800 s of eight channels of doubles at 192 kHz
    constexpr size_t kHeader = 68 + 36;       // extensible, and the ds64 chunk
    EXPECT_EQ(text(0), "RF64");
    EXPECT_EQ(text(8), "WAVE");
    EXPECT_EQ(text(12), "ds64");
    EXPECT_EQ(u64(20), kHeader + kSound - 8);
    EXPECT_EQ(u64(28), kSound);
    EXPECT_EQ(u64(36), kSound / 64);
    EXPECT_EQ(text(kHeader - 8), "data");
    bytes.resize(kHeader);
    WriteBytes(head, bytes);
    fs::resize_file(head, kHeader + kSound);
    EXPECT_EQ(ShellOutput("ffprobe -v error -show_entries stream=channels,sample_rate,duration -of csv=p=0 " +
                          Quoted(head.string())),
              "192000,8,1800.000000\n");
}

// WAVE output of more than two channels names its speakers, as ffprobe reads them.
TEST(AudioTool, WaveOutputCarriesTheLayoutOfItsChannels)
{
    TempFolder folder;
    const fs::path source = folder / "grain.flac";
    ShellOutput("sox -n -r 48000 -c 2 -b 24 " + Quoted(source.string()) +
                " synth 1.37 pinknoise sine 523 remix 1v0.4,2v0.3 1v0.2,2v0.5 norm -6");
    struct Case {
        int channels;
        const char* format;
        const char* layout;
    };
    for (const Case& c : {Case{3, "s16le", "3.0"}, Case{4, "f64le", "3.1"}, Case{6, "s16le", "5.1"},
                          Case{6, "f32le", "5.1"}, Case{8, "s32le", "7.1"}}) {
        SCOPED_TRACE(std::to_string(c.channels) + " " + c.format);
        const fs::path out = folder / "out.wav";
        const ShellResult run =
            AudioTool(Quoted(source.string()) + " " + Quoted(out.string()) + " --channels " +
                      std::to_string(c.channels) + " --format " + c.format);
        ASSERT_EQ(run.status, 0) << run.output;
        const std::string probed =
            ShellOutput("ffprobe -v error -show_entries stream=channels,channel_layout,duration_ts -of "
                        "default=noprint_wrappers=1 " +
                        Quoted(out.string()));
        EXPECT_THAT(probed, testing::HasSubstr("channels=" + std::to_string(c.channels) + "\n"));
        EXPECT_THAT(probed, testing::HasSubstr(std::string("channel_layout=") + c.layout + "\n"));
        EXPECT_THAT(probed, testing::HasSubstr("duration_ts=60417\n"));  // 1.37 s at 44.1 kHz
        // sox reads the same file to the same length (it warns of float files that have no fact chunk).
        EXPECT_EQ(ShellOutput("soxi -s " + Quoted(out.string()) + " 2>/dev/null"), "60417\n");
    }
}

// A 24-bit FLAC made by the flac tool comes out whole at every depth and in every file that holds 24
// bits: ffmpeg's decode of the sox file it was made from is the judge, and sox reads what is written.
TEST(AudioTool, DeepFlacKeepsEveryBitAtTheDepthsThatHoldThem)
{
    TempFolder folder;
    const fs::path wave = folder / "m24.wav";
    const fs::path flac = folder / "m24.flac";
    ShellOutput("sox -n -r 44100 -c 2 -b 24 " + Quoted(wave.string()) +
                " synth 2.3 pinknoise sine 392 remix 1,2v0.5 1v0.3,2v0.6 norm -3");
    ShellOutput("flac -s -f -o " + Quoted(flac.string()) + " " + Quoted(wave.string()));
    // AIFF-C as well as WAVE: sox must take the file, which it does not for every compression code.
    for (const char* format : {"s24le", "s32le", "s24be", "s32be"}) {
        SCOPED_TRACE(format);
        const fs::path out = folder / (format[3] == 'l' ? "out.wav" : "out.aifc");
        const ShellResult run = AudioTool(Quoted(flac.string()) + " " + Quoted(out.string()) + " --format " +
                                          format + " --rate 44100");
        ASSERT_EQ(run.status, 0) << run.output;
        const auto samples = [&](const fs::path& file) {
            const fs::path raw = folder / (file.filename().string() + ".raw");
            ShellOutput("ffmpeg -v error -y -i " + Quoted(file.string()) + " -f s32le " +
                        Quoted(raw.string()));
            return ReadBytes(raw);
        };
        EXPECT_TRUE(samples(out) == samples(wave));
        EXPECT_EQ(Shell("sox " + Quoted(out.string()) + " -n 2>&1").status, 0);
    }
}

// Lossy files keep what their codecs make beyond 16 bits: asked for floats, each comes out as ffmpeg
// decodes it to floats (to the bit where it runs the same decoder; mpg123 and ffmpeg's MP3 decoders
// differ far below 16 bits, and ffmpeg's MP2 decoder gives 16 bits alone), and asked for 16 bits, as
// ffmpeg rounds its floats. Each was rounded to 16 bits on the way, 96 dB from ffmpeg's floats.
TEST(AudioTool, LossyFilesGiveTheirCodecsFloatSamples)
{
    TempFolder folder;
    const fs::path wave = folder / "music.wav";
    ShellOutput("sox -n -r 44100 -c 2 -b 16 " + Quoted(wave.string()) +
                " synth 3 pinknoise sine 392 remix 1,2v0.5 1v0.3,2v0.6 norm -3");
    const auto at = [&](const char* name) { return Quoted((folder / name).string()); };
    ShellOutput("oggenc -Q -q 5 -o " + at("vorbis.ogg") + " " + Quoted(wave.string()));
    ShellOutput("lame --quiet -V 2 " + Quoted(wave.string()) + " " + at("lame.mp3"));
    ShellOutput("ffmpeg -v error -y -i " + Quoted(wave.string()) + " -c:a aac -b:a 192k " + at("aac.m4a"));
    ShellOutput("ffmpeg -v error -y -i " + Quoted(wave.string()) + " -ar 48000 -c:a libopus -b:a 128k " +
                at("opus.opus"));
    ShellOutput("ffmpeg -v error -y -i " + Quoted(wave.string()) + " -c:a mp2 -b:a 256k " + at("layer2.mp2"));
    // Surround Opus (channel mapping family 1), each channel a mix of its own: every one is decoded, in
    // its place, where the first two carried a stereo mix and the rest were silent.
    const std::string surround = "c0=c0|c1=c1|c2=0.5*c0+0.5*c1|c3=0.4*c0|c4=0.7*c1|c5=0.6*c0-0.3*c1";
    ShellOutput("ffmpeg -v error -y -i " + Quoted(wave.string()) + " -af " + Quoted("pan=5.1|" + surround) +
                " -ar 48000 -c:a libopus -b:a 256k " + at("surround51.opus"));
    ShellOutput("ffmpeg -v error -y -i " + Quoted(wave.string()) + " -af " +
                Quoted("pan=7.1|" + surround + "|c6=0.2*c0+0.6*c1|c7=0.8*c1-0.1*c0") +
                " -ar 48000 -c:a libopus -b:a 320k " + at("surround71.opus"));
    const auto floats = [&](const fs::path& file, const char* rawFormat) {
        const fs::path raw = folder / (file.filename().string() + "." + rawFormat);
        ShellOutput("ffmpeg -v error -y -i " + Quoted(file.string()) + " -f " + rawFormat + " " +
                    Quoted(raw.string()));
        return ReadBytes(raw);
    };
    struct Case {
        const char* name;
        int rate;
        double decibels;  // the most the error may come to against ffmpeg's decode
        bool sameDecoder;
        int channels = 2;
    };
    for (const Case& c :
         {Case{"vorbis.ogg", 44100, -300, true}, Case{"lame.mp3", 44100, -120, false},
          Case{"aac.m4a", 44100, -300, true}, Case{"opus.opus", 48000, -300, true},
          Case{"layer2.mp2", 44100, -95, false}, Case{"surround51.opus", 48000, -300, true, 6},
          Case{"surround71.opus", 48000, -300, true, 8}}) {
        SCOPED_TRACE(c.name);
        const fs::path source = folder / c.name;
        const fs::path out = folder / "out.wav";
        const std::string shape =
            " --rate " + std::to_string(c.rate) + " --channels " + std::to_string(c.channels);
        ShellResult run =
            AudioTool(Quoted(source.string()) + " " + Quoted(out.string()) + " --format f32le" + shape);
        ASSERT_EQ(run.status, 0) << run.output;
        const std::vector<uint8_t> ourBytes = floats(out, "f32le"), theirBytes = floats(source, "f32le");
        std::vector<float> ours(ourBytes.size() / 4), theirs(theirBytes.size() / 4);
        std::memcpy(ours.data(), ourBytes.data(), ours.size() * 4);
        std::memcpy(theirs.data(), theirBytes.data(), theirs.size() * 4);
        ASSERT_GT(ours.size(), size_t(c.rate) * 2 * size_t(c.channels));
        ASSERT_LE(ours.size(), theirs.size());
        double error = 0;
        size_t onShortSteps = 0;
        for (size_t i = 0; i < ours.size(); ++i) {
            error += double(ours[i] - theirs[i]) * double(ours[i] - theirs[i]);
            onShortSteps += std::nearbyint(double(ours[i]) * 32768) == double(ours[i]) * 32768;
        }
        const double decibels = 10 * std::log10(error / double(ours.size()) + 1e-60);
        EXPECT_LT(decibels, c.decibels);
        EXPECT_LT(onShortSteps, ours.size() / 20);
        if (c.sameDecoder) {
            run = AudioTool(Quoted(source.string()) + " " + Quoted(out.string()) + " --format s16le" + shape);
            ASSERT_EQ(run.status, 0) << run.output;
            std::vector<uint8_t> shorts = floats(source, "s16le");
            const std::vector<uint8_t> ourShorts = floats(out, "s16le");
            shorts.resize(ourShorts.size());
            EXPECT_TRUE(ourShorts == shorts);
        }
    }
}

// The audio track of a cue/bin image of one track, as a disc ripper writes it, is read as sox reads its
// samples, whether the sheet or its data file is named.
TEST(AudioTool, ACueSheetOfOneAudioTrackIsReadAsItsSamples)
{
    TempFolder folder;
    const fs::path bin = folder / "disc.bin";
    const fs::path tone = folder / "tone.raw";
    ShellOutput("sox -n -r 44100 -c 2 -b 16 -e signed -L -t raw " + Quoted(tone.string()) +
                " synth 4 pinknoise sine 440 remix 1,2v0.5 1v0.3,2v0.6 norm -3");
    std::vector<uint8_t> samples = ReadBytes(tone);
    samples.resize(225 * 2352);
    WriteBytes(bin, samples);
    WriteText(folder / "disc.cue", "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    for (const char* name : {"disc.cue", "disc.bin"}) {
        SCOPED_TRACE(name);
        const fs::path out = folder / "out.raw";
        const ShellResult run =
            AudioTool(Quoted((folder / name).string()) + " " + Quoted(out.string()) + " --format s16le");
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(ReadBytes(out) == samples);
    }
}

// The media libraries' own messages about a damaged file never reach the tool's standard error: what the
// user reads there is the tool's own.
TEST(AudioTool, DamagedInputLeavesNoLibraryMessagesOnStandardError)
{
    TempFolder folder;
    const fs::path movie = MakeDamagedSoundMovie(folder.Path());
    // ffmpeg itself tells of the damage, and reads as far as it.
    const fs::path theirs = folder / "theirs.wav";
    EXPECT_THAT(
        Shell("ffmpeg -v error -i " + Quoted(movie.string()) + " " + Quoted(theirs.string()) + " 2>&1")
            .output,
        testing::Not(testing::IsEmpty()));
    const fs::path out = folder / "out.wav";
    const ShellResult run = Shell(Quoted((ProgramFolder() / "quilvar-audio").string()) + " " +
                                  Quoted(movie.string()) + " " + Quoted(out.string()) + " 2>&1 >/dev/null");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_NEAR(std::stod(ShellOutput("soxi -D " + Quoted(out.string()))),
                std::stod(ShellOutput("soxi -D " + Quoted(theirs.string()))), 0.05);
}

// A change of rate passes the band within half a decibel up to 0.907 of the lower half rate (20 kHz of
// 44.1 kHz) and stops by 100 dB what lies above it: a tone there is neither folded back into the band
// going down nor mirrored above the input's half rate going up. sox makes each tone and measures what
// comes out (going up, above the mirror's place, through its own steep filter).
TEST(AudioTool, ARateChangePassesTheBandAndStopsWhatLiesAboveIt)
{
    TempFolder folder;
    struct Case {
        int from;
        int to;
        int tone;
        bool passes;
    };
    const Case cases[] = {
        {48000, 44100, 1000, true},   {48000, 44100, 20000, true},  {48000, 44100, 22100, false},
        {48000, 44100, 23000, false}, {48000, 44100, 23900, false}, {96000, 44100, 20000, true},
        {96000, 44100, 22100, false}, {96000, 44100, 40000, false}, {44100, 22050, 10000, true},
        {44100, 22050, 11100, false}, {44100, 22050, 19000, false}, {48000, 32000, 14500, true},
        {48000, 32000, 16100, false}, {22050, 44100, 10000, true},  {32000, 48000, 14500, true},
    };
    const fs::path source = folder / "tone.wav";
    const fs::path out = folder / "out.wav";
    const auto level = [](const fs::path& file, const std::string& effects) {
        const std::string stats =
            ShellOutput("sox " + Quoted(file.string()) + " -n " + effects + " stats 2>&1");
        std::smatch m;
        return std::regex_search(stats, m, std::regex("RMS lev dB\\s+(-?[0-9.]+|-inf)"))
                   ? (m[1] == "-inf" ? -400.0 : std::stod(m[1]))
                   : 0.0;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to) + ", " + std::to_string(c.tone) +
                     " Hz");
        // A clean tone: 24-bit, whose own grain lies far under the levels measured.
        ShellOutput("sox -r " + std::to_string(c.from) + " -n -r " + std::to_string(c.from) + " -c 1 -b 24 " +
                    Quoted(source.string()) + " synth 2.3 sine " + std::to_string(c.tone) + " vol 0.5");
        const double input = level(source, "trim 0.3 1.5");
        const ShellResult run = AudioTool(Quoted(source.string()) + " " + Quoted(out.string()) + " --rate " +
                                          std::to_string(c.to) + " --channels 1 --format f32le");
        ASSERT_EQ(run.status, 0) << run.output;
        ASSERT_EQ(ShellOutput("soxi -r " + Quoted(out.string()) + " 2>/dev/null"),
                  std::to_string(c.to) + "\n");
        if (c.passes) {
            EXPECT_NEAR(level(out, "trim 0.3 1.5"), input, 0.5);
            if (c.to > c.from) {
                // The tone's mirror in the input's half rate lies above it.
                const int mirror = c.from - c.tone;
                EXPECT_LT(level(out, "sinc -a 150 -t 500 " + std::to_string((c.from / 2 + mirror) / 2) +
                                         " trim 0.3 1.5"),
                          input - 100);
            }
        } else {
            EXPECT_LT(level(out, "trim 0.3 1.5"), input - 100);
        }
    }
}

// Every rate converts, whole or fractional, however few divisors it shares with the output's: old AIFF
// rates (22,254.545... and 11,127.27... Hz), pull-down rates, primes, and rates from a few hertz to
// 768 kHz were once refused. Each tone comes out as long as its time at the output's rate, within a
// frame, and as sox converts it, to 60 dB: a rate taken a little wrong drifts its phase further.
TEST(AudioTool, EveryRateConvertsToItsLengthAndItsTone)
{
    TempFolder folder;
    struct Case {
        const char* rate;
        int to;
    };
    const Case cases[] = {
        {"22254.5454545", 44100}, {"11127.2727273", 44100}, {"44056", 44100},   {"47952", 48000},
        {"44056", 48000},         {"7919", 44100},          {"44101", 44100},   {"5", 44100},
        {"768000", 44100},        {"8000", 768000},         {"44100.3", 48000}, {"1", 48000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rate) + " to " + std::to_string(c.to));
        const double rate = std::stod(c.rate);
        const fs::path source = folder / "tone.aiff";
        // A tone well within both half rates, two seconds long (or a few frames at the lowest rates).
        const double tone = std::min(rate, double(c.to)) / 9;
        const double seconds = rate < 100 ? 20 : 2;
        ShellOutput("sox -n -r " + std::string(c.rate) + " -c 1 -b 24 " + Quoted(source.string()) +
                    " synth " + std::to_string(seconds) + " sine " + std::to_string(tone) + " vol 0.5");
        const fs::path out = folder / "out.wav";
        const ShellResult run = AudioTool(Quoted(source.string()) + " " + Quoted(out.string()) + " --rate " +
                                          std::to_string(c.to) + " --channels 1 --format f32le");
        ASSERT_EQ(run.status, 0) << run.output;
        const double frames = std::stod(ShellOutput("soxi -s " + Quoted(source.string())));
        const double ours = std::stod(ShellOutput("soxi -s " + Quoted(out.string()) + " 2>/dev/null"));
        EXPECT_NEAR(ours, frames * c.to / rate, 1.01);
        if (rate < 100)
            continue;  // a handful of frames holds no tone to compare
        const fs::path theirs = folder / "theirs.wav";
        ShellOutput("sox -D " + Quoted(source.string()) + " -e float -b 32 " + Quoted(theirs.string()) +
                    " rate -v " + std::to_string(c.to));
        // The difference of the two, away from the edges where the filters ring differently.
        const std::string stats = ShellOutput("sox -m -v 1 " + Quoted(out.string()) + " -v -1 " +
                                              Quoted(theirs.string()) + " -n trim 0.2 1.5 stats 2>&1");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(stats, m, std::regex("RMS lev dB\\s+(-?[0-9.]+|-inf)"))) << stats;
        EXPECT_LT(m[1] == "-inf" ? -400.0 : std::stod(m[1]), -9.0 - 60.0) << "the tone is at -9 dB";
    }
}
