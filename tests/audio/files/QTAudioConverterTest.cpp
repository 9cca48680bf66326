// AIFF copies of sound that only the media libraries read: ffmpeg makes the movies, and sox and ffmpeg
// read the copies back and judge them against ffmpeg's own decode.
#include "SoxFiles.h"

#include "audio/files/UQTAudioConverter.h"
#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "support/ErrorOf.h"

#include <gmock/gmock.h>

#include <chrono>

namespace {

// The grainy source in a movie by ffmpeg, made once; `rate` 0 keeps the source's 44.1 kHz.
std::filesystem::path Movie(const std::string& name, const std::string& codec, int rate = 0, int channels = 2)
{
    SoxFiles& sox = SoxFiles::Shared();
    const std::filesystem::path file = sox.Folder() / "movies" / name;
    if (!std::filesystem::exists(file)) {
        std::filesystem::create_directories(file.parent_path());
        const std::filesystem::path source = sox.Make("s16.wav", "-b 16 -e signed");
        ShellOutput("ffmpeg -v error -y -i " + Quoted(source.string()) +
                    (rate ? " -ar " + std::to_string(rate) : "") + " -ac " + std::to_string(channels) +
                    " -c:a " + codec + " -f " + (name.ends_with(".mkv") ? "matroska" : "mp4") + " " +
                    Quoted(file.string()));
    }
    return file;
}

// A Standard MIDI File of a few seconds: a piano playing a chord progression over a bass line.
std::vector<uint8_t> MIDISong(int bars)
{
    std::vector<uint8_t> track = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // 120 beats a minute
                                  0x00, 0xC0, 0x00, 0x00, 0xC1, 0x20};       // piano; bass
    const auto delta = [&](uint32_t ticks) {
        std::vector<uint8_t> bytes;
        bytes.push_back(uint8_t(ticks & 0x7F));
        while (ticks >>= 7)
            bytes.insert(bytes.begin(), uint8_t(0x80 | (ticks & 0x7F)));
        track.insert(track.end(), bytes.begin(), bytes.end());
    };
    const int chords[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
    for (int bar = 0; bar < bars; ++bar) {
        const int* chord = chords[bar % 4];
        for (int n = 0; n < 3; ++n) {
            delta(0);
            track.insert(track.end(), {0x90, uint8_t(chord[n]), uint8_t(70 + 10 * n)});
        }
        delta(0);
        track.insert(track.end(), {0x91, uint8_t(chord[0] - 24), 100});
        delta(1800);  // most of a bar of four beats of 480 ticks
        for (int n = 0; n < 3; ++n) {
            delta(0);
            track.insert(track.end(), {0x80, uint8_t(chord[n]), 0});
        }
        delta(0);
        track.insert(track.end(), {0x81, uint8_t(chord[0] - 24), 0});
        delta(120);
    }
    delta(0);
    track.insert(track.end(), {0xFF, 0x2F, 0x00});
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
    for (int shift = 24; shift >= 0; shift -= 8)
        file.push_back(uint8_t(track.size() >> shift));
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

// What sox reads of a copy: its rate, channels and sample encoding.
std::string SoxInfo(const std::filesystem::path& file)
{
    return ShellOutput("soxi -r " + Quoted(file.string())) + ShellOutput("soxi -c " + Quoted(file.string())) +
           ShellOutput("soxi -e " + Quoted(file.string()));
}

// A file's sound as 44.1 kHz stereo big-endian 16-bit, by ffmpeg.
std::vector<uint8_t> FfmpegCD(const std::filesystem::path& file)
{
    const std::filesystem::path raw = file.string() + ".cd.raw";
    ShellOutput("ffmpeg -v error -y -threads 1 -i " + Quoted(file.string()) + " -ar 44100 -ac 2 -f s16be " +
                Quoted(raw.string()));
    return ReadBytes(raw);
}

double RMSLevel(const std::filesystem::path& file)
{
    const std::string stats = ShellOutput("sox " + Quoted(file.string()) + " -n stats 2>&1");
    const size_t at = stats.find("RMS lev dB");
    return std::stod(stats.substr(at + 10));
}

// A progress window that a test watches, and that the user stops after `stopAfter` reports.
class WatchedProgress : public CProgressIndicator {
public:
    WatchedProgress(std::vector<int64_t>& shown, int stopAfter) : fShown(shown), fStopAfter(stopAfter) {}
    void SetProgress(int64_t done) override { fShown.push_back(done); }
    void CheckCancelCondition() override
    {
        if (fStopAfter > 0 && int(fShown.size()) >= fStopAfter)
            LException::Throw(1);
    }

private:
    std::vector<int64_t>& fShown;
    int fStopAfter = 0;
};

class TestWindows : public IQTConverterWindows {
public:
    explicit TestWindows(int stopAfter = 0) : fStopAfter(stopAfter)
    {
        fPrevious = UQTAudioConverter::SetWindows(this);
    }
    ~TestWindows() override { UQTAudioConverter::SetWindows(fPrevious); }
    std::unique_ptr<CProgressIndicator> OpenExportProgress(const TCFString& displayName) override
    {
        names.push_back(displayName.UTF8());
        return std::make_unique<WatchedProgress>(shown, fStopAfter);
    }
    std::unique_ptr<ShownWindow> ShowMovingNote() override
    {
        ++notes;
        return std::make_unique<ShownWindow>();
    }
    std::vector<std::string> names;
    std::vector<int64_t> shown;
    int notes = 0;

private:
    int fStopAfter = 0;
    IQTConverterWindows* fPrevious = nullptr;
};

TEST(QTAudioConverter, AConvertedNameLosesItsSuffixAndEndsInAif)
{
    for (const auto& [name, converted] : {std::pair{"Song.mp3", "Song.aif"}, std::pair{"Song", "Song.aif"},
                                          std::pair{"Live at the Hall.2019.m4a", "Live at the Hall.2019.aif"},
                                          std::pair{".hidden", ".hidden.aif"}})
        EXPECT_EQ(UQTAudioConverter::ConvertedFileName(TCFString(name)).UTF8(), converted);
}

TEST(QTAudioConverter, TheSoundOfAMovieBecomesAStereoCDRateAIFFCopyInAFolderOfItsOwn)
{
    TestWindows windows;
    const struct {
        std::string name;
        std::filesystem::path movie;
        double tolerance;  // dB of the difference to ffmpeg's decode
    } cases[] = {
        // Read only by the media libraries whatever its name says; resampled from 48 kHz.
        {"Song.mp3", Movie("aac48.mp4", "aac -b:a 160k", 48000), -60},
        // The same rate and linear samples: what ffmpeg decodes, to the last bit a float keeps.
        {"Live Take", Movie("pcm.mkv", "pcm_s16le"), -90},
        // One channel heard in both.
        {"mono.m4a", Movie("mono.mp4", "alac", 0, 1), -90},
    };
    std::vector<std::filesystem::path> folders;
    for (const auto& c : cases) {
        TempFolder folder;
        const std::filesystem::path source = folder / c.name;
        std::filesystem::copy_file(c.movie, source);
        TFSSpec target;
        bool handled = false;
        ASSERT_TRUE(UQTAudioConverter::ConvertFileToFile(Spec(source), target, &handled)) << c.name;
        EXPECT_TRUE(handled);
        const std::filesystem::path copy = target.GetPOSIXPath();
        EXPECT_EQ(copy.filename().string(), UQTAudioConverter::ConvertedFileName(TCFString(c.name)).UTF8());
        // A fresh folder with a number for its name, holding the copy alone.
        const std::filesystem::path place = copy.parent_path();
        EXPECT_THAT(place.filename().string(), testing::MatchesRegex("[0-9]+"));
        EXPECT_EQ(SortedNames(place), std::vector<std::string>{copy.filename().string()});
        folders.push_back(place);
        EXPECT_EQ(SoxInfo(copy), "44100\n2\nFloating Point PCM\n") << c.name;

        std::vector<uint8_t> ours = SoxFiles::Shared().AsCDAudio(copy);
        std::vector<uint8_t> theirs = FfmpegCD(source);
        EXPECT_LT(std::abs(int64_t(ours.size()) - int64_t(theirs.size())), 2048 * 4) << c.name;
        const size_t common = std::min(ours.size(), theirs.size());
        ours.resize(common);
        theirs.resize(common);
        EXPECT_LT(DifferenceLevel(ours, theirs), c.tolerance) << c.name;
        // The window named the file.
        EXPECT_EQ(windows.names.back(), c.name);
    }
    EXPECT_NE(folders[0], folders[1]);
    // The progress counted up to the whole.
    EXPECT_EQ(windows.shown.back(), UQTAudioConverter::kProgressTotal);
}

// Answers that every volume is an audio CD, whose files are its third track.
class EveryVolumeACD : public IAudioCDFacts {
public:
    EveryVolumeACD() { fPrevious = UQTAudioConverter::SetAudioCDFacts(this); }
    ~EveryVolumeACD() override { UQTAudioConverter::SetAudioCDFacts(fPrevious); }
    bool IsAudioCDVolume(int16_t) override { return true; }
    uint32_t DiscIDForVolume(int16_t) override { return 0x7A0B2C0D; }
    uint32_t TrackForFile(const TFSSpec&) override
    {
        ++asked;
        return 3;
    }
    int asked = 0;

private:
    IAudioCDFacts* fPrevious = nullptr;
};

TEST(QTAudioConverter, ATrackOfAnAudioCDKeepsItsSixteenBitSamples)
{
    EveryVolumeACD cd;
    TempFolder folder;
    const std::filesystem::path source = folder / "Track 03.mkv";
    std::filesystem::copy_file(Movie("pcm.mkv", "pcm_s16le"), source);
    TFSSpec target;
    bool handled = false;
    ASSERT_TRUE(UQTAudioConverter::ConvertFileToFile(Spec(source), target, &handled));
    EXPECT_EQ(SoxInfo(target.GetPOSIXPath()), "44100\n2\nSigned Integer PCM\n");
    EXPECT_EQ(ShellOutput("soxi -b " + Quoted(target.GetPOSIXPath())), "16\n");
    // The samples themselves, to the bit.
    EXPECT_TRUE(SoxFiles::Shared().AsCDAudio(target.GetPOSIXPath()) == FfmpegCD(source));
    // Its titles are looked up by disc and track.
    EXPECT_EQ(cd.asked, 1);
}

TEST(QTAudioConverter, AFileThatIsNoMovieWithSoundIsNotHandled)
{
    TempFolder folder;
    WriteBytes(folder / "notes.txt", RandomBytes(20000));
    const std::filesystem::path picture = folder / "picture.mp4";
    ShellOutput("ffmpeg -v error -f lavfi -i testsrc=size=64x64:rate=5 -t 1 -c:v mpeg4 " +
                Quoted(picture.string()));
    const std::vector<uint8_t> cut(ReadBytes(Movie("aac48.mp4", "aac -b:a 160k", 48000)));
    WriteBytes(folder / "cut.m4a", std::span(cut).first(300));
    // A transport stream named as one is left to the MPEG readers; under another name it converts.
    const std::filesystem::path stream = folder / "clip.ts";
    ShellOutput("ffmpeg -v error -i " +
                Quoted(SoxFiles::Shared().Make("s16.wav", "-b 16 -e signed").string()) +
                " -c:a mp2 -f mpegts " + Quoted(stream.string()));
    std::filesystem::copy_file(stream, folder / "clip.bin");
    EXPECT_TRUE(UQTAudioConverter::OpenMovie(Spec(folder / "clip.bin")));
    for (const char* name : {"notes.txt", "picture.mp4", "cut.m4a", "clip.ts"}) {
        TFSSpec target;
        bool handled = true;
        EXPECT_FALSE(UQTAudioConverter::ConvertFileToFile(Spec(folder / name), target, &handled)) << name;
        EXPECT_FALSE(handled) << name;
    }
}

TEST(QTAudioConverter, AStoppedExportLeavesNothingBehind)
{
    TempFolder folder;
    const std::filesystem::path source = folder / "Long Song.m4a";
    std::filesystem::copy_file(Movie("aac48.mp4", "aac -b:a 160k", 48000), source);
    TestWindows windows(3);
    TFSSpec target;
    bool handled = false;
    EXPECT_EQ(ErrorOf([&] { UQTAudioConverter::ConvertFileToFile(Spec(source), target, &handled); }),
              UQTAudioConverter::kErrExportStopped);
    EXPECT_TRUE(handled);
    const std::filesystem::path place = std::filesystem::path(target.GetPOSIXPath()).parent_path();
    EXPECT_FALSE(std::filesystem::exists(target.GetPOSIXPath()));
    EXPECT_FALSE(std::filesystem::exists(place));
    // The source is as it was.
    EXPECT_TRUE(ReadBytes(source) == ReadBytes(Movie("aac48.mp4", "aac -b:a 160k", 48000)));

    // Straight through the export into a place of the caller's, the same: nothing at the target.
    const std::unique_ptr<QTMovie> movie = UQTAudioConverter::OpenMovie(Spec(source));
    ASSERT_TRUE(movie);
    const TFSSpec chosen = Spec(folder / "Chosen.aif");
    EXPECT_EQ(ErrorOf([&] {
                  UQTAudioConverter::ExportMovie(*movie, chosen, TCFString("Long Song"), false,
                                                 UQTAudioConverter::kSoundMediaType);
              }),
              UQTAudioConverter::kErrExportStopped);
    EXPECT_EQ(SortedNames(folder.Path()), std::vector<std::string>{"Long Song.m4a"});
    // No music in it: refused.
    EXPECT_EQ(ErrorOf([&] {
                  UQTAudioConverter::ExportMovie(*movie, chosen, TCFString("Long Song"), false,
                                                 UQTAudioConverter::kMusicMediaType);
              }),
              1);
}

TEST(QTAudioConverter, MIDIMusicIsPlayedThroughTheSynthesizerIntoAnAIFFFile)
{
    TempFolder folder;
    const std::filesystem::path song = folder / "Tune.mid";
    WriteBytes(song, MIDISong(4));  // four bars of two seconds
    TestWindows windows;
    TFSSpec target;
    bool handled = false;
    ASSERT_TRUE(UQTAudioConverter::ConvertFileToFile(Spec(song), target, &handled));
    EXPECT_TRUE(handled);
    EXPECT_EQ(std::filesystem::path(target.GetPOSIXPath()).filename(), "Tune.aif");
    EXPECT_EQ(SoxInfo(target.GetPOSIXPath()), "44100\n2\nFloating Point PCM\n");
    // The song's eight seconds and a little, and its last notes dying away for at most two more.
    const double seconds = std::stod(ShellOutput("soxi -D " + Quoted(target.GetPOSIXPath())));
    EXPECT_GT(seconds, 8.0);
    EXPECT_LT(seconds, 11.5);
    EXPECT_GT(RMSLevel(target.GetPOSIXPath()), -40);

    // At another rate, 16-bit, with its progress inside a larger job's.
    const TFSSpec lower = Spec(folder / "Tune 22k.aif");
    std::vector<int64_t> shown;
    WatchedProgress progress(shown, 0);
    EXPECT_EQ(UQTAudioConverter::ExportMIDIToAIFF(Spec(song), lower, 22050, &progress, 500, 250), 0);
    EXPECT_EQ(SoxInfo(lower.GetPOSIXPath()), "22050\n2\nSigned Integer PCM\n");
    EXPECT_EQ(ShellOutput("soxi -b " + Quoted(lower.GetPOSIXPath())), "16\n");
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_GE(shown.front(), 500);
    EXPECT_EQ(shown.back(), 750);
    // The same song at half the rate lasts as long, give or take the last block.
    EXPECT_NEAR(std::stod(ShellOutput("soxi -D " + Quoted(lower.GetPOSIXPath()))), seconds, 0.8);

    // Stopped: the result, and no file.
    std::vector<int64_t> stopped;
    WatchedProgress stopping(stopped, 2);
    EXPECT_EQ(UQTAudioConverter::ExportMIDIToAIFF(Spec(song), Spec(folder / "Stopped.aif"), 44100, &stopping,
                                                  0, 100),
              1);
    EXPECT_FALSE(std::filesystem::exists(folder / "Stopped.aif"));
    // No MIDI file, no movie.
    EXPECT_EQ(ErrorOf([&] {
                  UQTAudioConverter::ExportMIDIToAIFF(Spec(Movie("pcm.mkv", "pcm_s16le")),
                                                      Spec(folder / "x.aif"), 44100, nullptr, 0, 0);
              }),
              UQTAudioConverter::kErrNoMusicTrack);
    WriteBytes(folder / "notes.txt", RandomBytes(100));
    EXPECT_EQ(ErrorOf([&] {
                  UQTAudioConverter::ExportMIDIToAIFF(Spec(folder / "notes.txt"), Spec(folder / "x.aif"),
                                                      44100, nullptr, 0, 0);
              }),
              UQTAudioConverter::kErrNoMovie);
}

TEST(QTAudioConverter, AConvertedFileIsMovedOrCopiedIntoPlaceReplacingOnlyOnceWhole)
{
    TempFolder folder;
    const auto file = [&](const std::string& name, size_t size, unsigned seed) {
        WriteBytes(folder / name, RandomBytes(size, seed));
        return Spec(folder / name);
    };
    // A copy keeps its source and replaces what was there.
    UQTAudioConverter::MoveOrCopyFile(file("a.aif", 5000, 1), file("b.aif", 100, 2), false, true);
    EXPECT_EQ(ReadBytes(folder / "b.aif"), RandomBytes(5000, 1));
    EXPECT_TRUE(std::filesystem::exists(folder / "a.aif"));
    // A move does not.
    UQTAudioConverter::MoveOrCopyFile(Spec(folder / "a.aif"), Spec(folder / "c.aif"), false, false);
    EXPECT_EQ(SortedNames(folder.Path()), (std::vector<std::string>{"b.aif", "c.aif"}));
    UQTAudioConverter::MoveOrCopyFile(Spec(folder / "c.aif"), Spec(folder / "b.aif"), false, false);
    EXPECT_EQ(SortedNames(folder.Path()), std::vector<std::string>{"b.aif"});
    EXPECT_EQ(ReadBytes(folder / "b.aif"), RandomBytes(5000, 1));
    // A source that is not there leaves the target alone.
    EXPECT_NE(ErrorOf([&] {
                  UQTAudioConverter::MoveOrCopyFile(Spec(folder / "gone.aif"), Spec(folder / "b.aif"), false,
                                                    true);
              }),
              0);
    EXPECT_EQ(ReadBytes(folder / "b.aif"), RandomBytes(5000, 1));

    // With the dialog, a fast move keeps it up a second.
    TestWindows windows;
    const auto start = std::chrono::steady_clock::now();
    UQTAudioConverter::MoveOrCopyFile(Spec(folder / "b.aif"), Spec(folder / "d.aif"), true, false);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(windows.notes, 1);

    // Into another file system: copied, and the source removed.
    if (std::filesystem::is_directory("/dev/shm")) {
        TempFolder other("/dev/shm");
        const TFSSpec to = Spec(other / "e.aif");
        if (to.GetVolume() != Spec(folder / "d.aif").GetVolume()) {
            UQTAudioConverter::MoveOrCopyFile(Spec(folder / "d.aif"), to, false, false);
            EXPECT_EQ(ReadBytes(other / "e.aif"), RandomBytes(5000, 1));
            EXPECT_FALSE(std::filesystem::exists(folder / "d.aif"));
        }
    }
    EXPECT_FALSE(UQTAudioConverter::BlockAttemptsOnFilesWithNoConverter(Spec(folder / "b.aif"), true));
}

}  // namespace
