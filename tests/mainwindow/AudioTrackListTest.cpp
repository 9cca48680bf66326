// The audio track list's texts and buttons, the effects window's track switcher, and the controller's
// track commands, on sound files made with sox, without a display.
#include "AudioDiscFixture.h"
#include "audio/sources/UCDDriverPool.h"
#include "disc/CDataAudioDiscSegment.h"
#include "disc/CDataSound.h"
#include "framework/app/CApplication.h"
#include "mainwindow/CTrackListSwitcher.h"
#include "support/AudioCDState.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"
#include "support/ui/AlertLog.h"
#include "support/ui/ChooserAnswerer.h"
#include "support/ui/XDisplay.h"
#include "views/tables/CDragTask.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <gmock/gmock.h>

#include <chrono>
#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

using audiodiscfixture::Document;
using audiodiscfixture::MakeSound;
using Button = CXAudioTrackList::ButtonFactory;

// Sectors are 75 to the second. The short form rounds a remainder up to the next tenth: 151 is 2 s
// and 1 sector, so "2.1 s", and 112 is 1 s and 37 sectors, so "1.5 s". A remainder never carries
// into the next second: 149 stays "1.9 s". Whole seconds show no decimals.
TEST(AudioTrackList, PauseTexts)
{
    struct Case {
        int32_t sectors;
        bool detailed;
        bool pregap;
        const char* shown;
    };
    // The detailed form is seconds and leftover sectors, not minutes and seconds: 187 = 2 * 75 +
    // 37 gives "02:37". A pregap puts a bullet before the text; the escape takes four hex digits,
    // so the 1 after it is the number of seconds.
    const Case cases[] = {
        {0, false, false, "0 s"},       {150, false, false, "2 s"},   {151, false, false, "2.1 s"},
        {153, false, false, "2.1 s"},   {112, false, false, "1.5 s"}, {149, false, false, "1.9 s"},
        {75, false, true, "\u20221 s"}, {150, true, false, "02:00"},  {187, true, false, "02:37"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CXAudioTrackList::PauseText(c.sectors, c.detailed, c.pregap).UTF8(), c.shown) << c.sectors;
}

// Exists takes the track's number, counted from 1, and the number of tracks on the disc.
TEST(AudioTrackList, ButtonsOfEachRow)
{
    // One track: fade in and fade out, no crossfade; two tracks: fade in and crossfade, then fade out.
    EXPECT_TRUE(Button::Exists(Button::kFadeIn, 1, 1));
    EXPECT_TRUE(Button::Exists(Button::kFadeOut, 1, 1));
    EXPECT_FALSE(Button::Exists(Button::kCrossfade, 1, 1));
    EXPECT_TRUE(Button::Exists(Button::kCrossfade, 1, 2));
    // The end of a track has either a crossfade or a fade out: track 1 of 2 has a neighbour to
    // cross into, so its fade out gives way.
    EXPECT_FALSE(Button::Exists(Button::kFadeOut, 1, 2));
    EXPECT_FALSE(Button::Exists(Button::kFadeIn, 2, 2));
    EXPECT_TRUE(Button::Exists(Button::kFadeOut, 2, 2));
    // First, middle and last track of three: the effects button does not depend on the position.
    for (int track = 1; track <= 3; ++track)
        EXPECT_TRUE(Button::Exists(Button::kEffects, track, 3));
}

// A gain is a factor per channel, shown as 20 * log10(gain): 0.5 gives -6.02, cut to "-6.0", and
// 2.0 gives "6.0" without a plus sign. Equal channels share one text. A gain of zero has no
// logarithm and shows the floor of -96.0.
TEST(AudioTrackList, GainsInDecibels)
{
    EXPECT_THAT(CXAudioTrackList::GainTexts(1.0, 1.0), testing::ElementsAre(TCFString("0.0")));
    EXPECT_THAT(CXAudioTrackList::GainTexts(0.5, 2.0),
                testing::ElementsAre(TCFString("-6.0"), TCFString("6.0")));
    EXPECT_THAT(CXAudioTrackList::GainTexts(0.0, 0.0), testing::ElementsAre(TCFString("-96.0")));
}

// Gives each test a running application, three one-second sounds, a file that is no sound, and an
// empty audio document. The order of the members matters: they are constructed from top to bottom
// and destroyed in reverse, so the application exists before the document, and the folder outlives
// the document whose tracks come from its files.
class AudioDisc : public testing::Test {
protected:
    void SetUp() override
    {
        // The names sort differently from the order in which the files are made, so a sorted list
        // cannot come from creation order. Each sound has its own pair of tones, the first on the
        // left and the second on the right, which lets a test tell tracks and channels apart.
        for (const auto& [name, low, high] :
             {std::tuple{"b-second.wav", 220, 330}, std::tuple{"a-first.wav", 440, 550},
              std::tuple{"c-third.wav", 260, 390}})
            MakeSound(temp / name, 1.0, low, high);
        // It has the extension and the first four letters of a WAV file, so it is only found out
        // when its contents are read.
        WriteText(temp / "broken.wav", "RIFF this is no sound at all");
    }
    // Keeps the order of the names as given, so that a test can hand over an unsorted list.
    std::vector<TFSSpec> Files(std::initializer_list<const char*> names)
    {
        std::vector<TFSSpec> files;
        for (const char* name : names)
            files.push_back(TFSSpec::FromPOSIXPath((temp / name).string()));
        return files;
    }
    // Tracks are numbered from 1, so the loop runs up to and including the count; an empty disc
    // gives an empty list.
    std::vector<std::string> Titles()
    {
        std::vector<std::string> titles;
        for (int16_t n = 1; n <= document.disc.GetNumTracks(); ++n)
            titles.push_back(document.disc.NthTrack(n)->GetTrackData()->GetTitle().UTF8());
        return titles;
    }

    struct App {
        App()
        {
            // The CApplication member is constructed before this body runs, so the thread layer
            // starts after the application object exists and before it is initialised.
            StartThreadLayer();
            app.InitializeApp();
        }
        CApplication app;
    } app;
    TempFolder temp;
    AlertLog alerts;
    Document document;
};

TEST_F(AudioDisc, AddedFilesAreSortedAndABrokenOneIsReportedAndLeftOut)
{
    CAddAudioTrackResult result;
    document.controller->DoAddTFSSpecList(Files({"c-third.wav", "broken.wav", "a-first.wav"}), 0, result,
                                          true);
    // Adding only collects the failures in the result; this call turns them into the alert. The
    // broken file does not stop the good ones that follow it in the list.
    document.controller->DisplayAddAudioTrackResults(result);
    EXPECT_THAT(Titles(), testing::ElementsAre(testing::HasSubstr("a-first"), testing::HasSubstr("c-third")));
    ASSERT_EQ(alerts.messages.size(), 1u);
    EXPECT_THAT(alerts.messages[0].toStdString(), testing::HasSubstr("broken.wav"));
    // Dropped in between, unsorted, at the gap the drop named.
    CDropData drop;
    drop.kind = flavors::kFiles;
    // Gap 1 lies after the first row, so the new sound becomes track 2. Rows count from 0, which
    // is why the selection checked at the end is row 1.
    drop.insertionIndex = 1;
    drop.files = Files({"b-second.wav"});
    document.controller->DoAcceptDropData(&drop);
    EXPECT_THAT(Titles(), testing::ElementsAre(testing::HasSubstr("a-first"), testing::HasSubstr("b-second"),
                                               testing::HasSubstr("c-third")));
    // The new rows are selected.
    EXPECT_THAT(document.List().SelectedRows(), testing::ElementsAre(1));
}

// The command number carries the pause in tenths of a second above 23200. 23215 is 15 tenths, or
// 112.5 sectors, cut to 112; 23200 is no pause; 23400 is 20 seconds, or 1500 sectors, and the top
// of the range.
TEST_F(AudioDisc, PauseCommandsSetTheSelectedTracksPauses)
{
    CAddAudioTrackResult result;
    document.controller->DoAddTFSSpecList(Files({"a-first.wav", "b-second.wav"}), 0, result, true);
    CXAudioTrackList& list = document.List();
    list.DeselectAll(false);
    // A cell's Point holds the row first and then the column, both from 0, so this is track 2.
    list.SelectCell(Point{1, 0}, false, false);
    document.controller->DoCommand(23215);
    EXPECT_EQ(document.disc.NthTrack(2)->GetTrackPause(), 112);
    EXPECT_EQ(document.disc.NthTrack(1)->GetTrackPause(), CDataAudio::kDefaultPause);
    document.controller->DoCommand(23200);
    EXPECT_EQ(document.disc.NthTrack(2)->GetTrackPause(), 0);
    document.controller->DoCommand(23400);
    EXPECT_EQ(document.disc.NthTrack(2)->GetTrackPause(), 1500);
    // Above the range it is no pause command; without a selection nothing changes.
    document.controller->DoCommand(23401);
    // The value is only read after both commands, so a change by either 23401 or the command
    // without a selection would show below.
    list.DeselectAll(false);
    document.controller->DoCommand(23210);
    EXPECT_EQ(document.disc.NthTrack(2)->GetTrackPause(), 1500);
    EXPECT_EQ(document.disc.NthTrack(1)->GetTrackPause(), CDataAudio::kDefaultPause);
}

TEST_F(AudioDisc, AFullDiscTakesNoMoreTracks)
{
    CAddAudioTrackResult result;
    // The same file is listed again and again: duplicates are allowed, and one small sound is
    // enough to fill the disc.
    std::vector<TFSSpec> files(CV5UIControllerAudio::kMaxTracks, Files({"a-first.wav"}).front());
    document.controller->DoAddTFSSpecList(files, 0, result, false);
    ASSERT_EQ(document.disc.GetNumTracks(), CV5UIControllerAudio::kMaxTracks);
    // Reaching the limit exactly is no error; only the track beyond it raises the alert.
    EXPECT_TRUE(alerts.messages.empty());
    // Here the alert comes from the adding itself: DisplayAddAudioTrackResults is not called in
    // this test.
    document.controller->DoAddTFSSpecList(Files({"b-second.wav"}), 0, result, false);
    EXPECT_EQ(document.disc.GetNumTracks(), CV5UIControllerAudio::kMaxTracks);
    ASSERT_EQ(alerts.messages.size(), 1u);
    EXPECT_THAT(alerts.messages[0].toStdString(), testing::HasSubstr("99 tracks"));
}

TEST_F(AudioDisc, RemovingCopyingAndDraggingOutTheSelectedRows)
{
    CAddAudioTrackResult result;
    document.controller->DoAddTFSSpecList(Files({"a-first.wav", "b-second.wav", "c-third.wav"}), 0, result,
                                          true);
    CXAudioTrackList& list = document.List();
    list.DeselectAll(false);
    // Copy without a selection copies every row, one line each.
    list.DoCommand(CXAudioTrackList::cmdCopy);
    const std::string all = QApplication::clipboard()->text().toStdString();
    EXPECT_EQ(all, list.GetText().UTF8());
    // Three newlines for three rows: the last line ends with one too.
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 3);
    EXPECT_THAT(all, testing::StartsWith("1\ta-first"));
    list.SelectCell(Point{0, 0}, false, false);
    // The second argument adds the row to the selection instead of replacing it, so rows 0 and 2
    // are selected with a gap between them, and a copy that took the whole range would fail.
    list.SelectCell(Point{2, 0}, true, false);
    // Number, title and length are separated by tabs. The pattern leaves room for more text after
    // the title, and the numbers 1 and 3 are those on the disc, not a new count of the copied
    // lines.
    const char* selected = "1\ta-first[^\n]*\t00:01\n3\tc-third[^\n]*\t00:01\n";
    list.DoCommand(CXAudioTrackList::cmdCopy);
    EXPECT_THAT(QApplication::clipboard()->text().toStdString(), testing::MatchesRegex(selected));

    // A drag of the rows out of the list carries their text as plain text, beside a cell of each row
    // that only this program reads.
    CDragTask task(list.GetView());
    // The list puts its data into the task first; MakeMimeData then builds from it the object that
    // Qt would carry, which the caller owns.
    list.AddDragFlavors(task);
    const std::unique_ptr<QMimeData> mime = task.MakeMimeData();
    EXPECT_THAT(mime->text().toStdString(), testing::MatchesRegex(selected));
    EXPECT_TRUE(mime->hasFormat(QStringLiteral("text/plain")));
    // Each line of the cell flavour is the task's token and a row counted from 0, so tracks 1 and
    // 3 read as 0 and 2. Unlike the text, the last line has no newline.
    const QByteArray token = QByteArray::number(qulonglong(task.Token()));
    EXPECT_EQ(mime->data(CDragTask::FlavorMime(uint32_t(platform::FourCharCode("CELL")))),
              token + " 0\n" + token + " 2");

    document.controller->DoCommand(CV5UIControllerAudio::cmdRemove);
    EXPECT_THAT(Titles(), testing::ElementsAre(testing::HasSubstr("b-second")));
    // The list follows the disc after the removal, without a call from the test to refresh it.
    EXPECT_EQ(list.GetRowCount(), 1);
}

TEST_F(AudioDisc, PlayingStartsAtTheSelectionOrTrackOneAndSkipsByTrack)
{
    ::setenv("QUILVAR_SOUND_FILE", (temp / "heard.wav").c_str(), 1);
    CAddAudioTrackResult result;
    document.controller->DoAddTFSSpecList(Files({"a-first.wav", "b-second.wav", "c-third.wav"}), 0, result,
                                          true);
    CXAudioTrackList& list = document.List();
    list.DeselectAll(false);
    CV5UIControllerAudio& controller = *document.controller;
    controller.DoCommand(CV5UIControllerAudio::cmdPlay);
    EXPECT_TRUE(controller.IsPlaying());
    // With nothing selected, playing begins at track 1.
    EXPECT_EQ(controller.GetPlayerTrackNumber(), 1);
    EXPECT_EQ(list.GetPlayerIcon(), 1);
    controller.DoCommand(CV5UIControllerAudio::cmdNextTrack);
    EXPECT_EQ(controller.GetPlayerTrackNumber(), 2);
    // The selection moves along with the player: track 2 is row 1.
    EXPECT_THAT(list.SelectedRows(), testing::ElementsAre(1));
    // Back from the start of a track goes to the one before; at track 1 it stays there.
    controller.DoCommand(CV5UIControllerAudio::cmdPreviousTrack);
    EXPECT_EQ(controller.GetPlayerTrackNumber(), 1);
    controller.DoCommand(CV5UIControllerAudio::cmdPreviousTrack);
    EXPECT_EQ(controller.GetPlayerTrackNumber(), 1);
    controller.DoCommand(CV5UIControllerAudio::cmdPlayPause);
    EXPECT_FALSE(controller.IsPlaying());
    // The icon is 1 while a track plays and 0 once it is paused.
    EXPECT_EQ(list.GetPlayerIcon(), 0);
    // Play goes on where it paused when that track is selected.
    controller.DoCommand(CV5UIControllerAudio::cmdPlayPause);
    EXPECT_TRUE(controller.IsPlaying());
    EXPECT_EQ(controller.GetPlayerTrackNumber(), 1);
    controller.DoCommand(CV5UIControllerAudio::cmdStop);
    EXPECT_FALSE(controller.IsPlaying());
    // Removing the track that plays stops the player, which then holds no part of it.
    controller.DoCommand(CV5UIControllerAudio::cmdPlay);
    // The removal below only tests the stop if the track being removed is the one that plays.
    ASSERT_EQ(controller.GetPlayerTrackNumber(), 1);
    controller.DoCommand(CV5UIControllerAudio::cmdRemove);
    EXPECT_FALSE(controller.IsPlaying());
    EXPECT_EQ(document.disc.GetNumTracks(), 2);
    // The player does its periodic work in PlayerTime. One more call after the removal must cope
    // with the track being gone, and the track number then reads 0.
    controller.PlayerTime();
    EXPECT_EQ(controller.GetPlayerTrackNumber(), 0);
    document.controller->SwapOut(false);
    ::unsetenv("QUILVAR_SOUND_FILE");
}

// The power of the tone `hertz` in channel `channel` of a stereo file, as sox decodes it.
double TonePower(const fs::path& file, int channel, double hertz)
{
    const fs::path raw = file.string() + ".raw";
    // Decodes one channel into 16-bit samples without a header. The remix effect counts channels
    // from 1, hence the added one.
    ShellOutput("sox " + Quoted(file.string()) + " -t raw -e signed -b 16 -c 1 " + Quoted(raw.string()) +
                " remix " + std::to_string(channel + 1));
    const std::vector<uint8_t> bytes = ReadBytes(raw);
    // This is the Goertzel algorithm: a resonator tuned to one frequency runs over the samples,
    // and its last two states give the power there, without a whole Fourier transform. The angle
    // per sample assumes 44100 Hz.
    const double w = 2 * M_PI * hertz / 44100.0;
    double s1 = 0, s2 = 0;
    // Steps by whole samples; the bound leaves out a single byte at the end.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // The low byte comes first. Bytes 0x00 and 0x80 make 0x8000, which as a signed value is
        // -32768 and scales to -1.0.
        const double x = int16_t(uint16_t(bytes[i] | bytes[i + 1] << 8)) / 32768.0;
        const double s0 = x + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // The result grows with the length of the sound, so it is meant for comparing tones within one
    // file. It needs at least one sample, since the sum is divided by their number.
    return (s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2) / double(bytes.size() / 2);
}

// What the player sends to the sound output is the selected track's own sound, channel by channel: a
// player that plays silence or the wrong track fails here.
TEST_F(AudioDisc, ThePlayerSendsTheSelectedTracksSound)
{
    const fs::path heard = temp / "second.wav";
    ::setenv("QUILVAR_SOUND_FILE", heard.c_str(), 1);
    CAddAudioTrackResult result;
    document.controller->DoAddTFSSpecList(Files({"a-first.wav", "b-second.wav"}), 0, result, true);
    CXAudioTrackList& list = document.List();
    list.DeselectAll(false);
    list.SelectCell(Point{1, 0}, false, false);
    CV5UIControllerAudio& controller = *document.controller;
    controller.DoCommand(CV5UIControllerAudio::cmdPlay);
    ASSERT_EQ(controller.GetPlayerTrackNumber(), 2);
    // A quarter of a second of sound, however long the player takes to send it, within a bound that
    // only a player that sends nothing meets.
    constexpr uintmax_t kQuarterSecond = 44 + 44100 * 4 / 4;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The bound is 44 bytes of header plus a quarter of 44100 frames of 4 bytes, 44144 in all. The
    // loop itself calls PlayerTime to move the player on, and the size is only asked for once the
    // file exists, since file_size throws for a missing one.
    while ((!fs::exists(heard) || fs::file_size(heard) < kQuarterSecond) &&
           std::chrono::steady_clock::now() < deadline)
        controller.PlayerTime();
    // Stopping comes before the measurements, so the file no longer grows between the calls that
    // read it.
    controller.DoCommand(CV5UIControllerAudio::cmdStop);
    document.controller->SwapOut(false);
    ::unsetenv("QUILVAR_SOUND_FILE");
    // Also makes sure that TonePower has samples to work on.
    ASSERT_TRUE(fs::exists(heard) && fs::file_size(heard) >= kQuarterSecond) << "the player sent no sound";
    // b-second holds 220 Hz on the left and 330 Hz on the right; a-first 440 and 550.
    const double left = TonePower(heard, 0, 220), right = TonePower(heard, 1, 330);
    // A factor of 100 in power is 20 dB. The first two checks fail if the wrong track is heard,
    // the last two if the channels are swapped or mixed.
    EXPECT_GT(left, 100 * TonePower(heard, 0, 440));
    EXPECT_GT(right, 100 * TonePower(heard, 1, 550));
    EXPECT_GT(left, 100 * TonePower(heard, 1, 220));
    EXPECT_GT(right, 100 * TonePower(heard, 0, 330));
}

TEST_F(AudioDisc, NormalisingRaisesAQuietTrackAndClearingTakesItsFadesAway)
{
    CAddAudioTrackResult result;
    document.controller->DoAddTFSSpecList(Files({"a-first.wav", "b-second.wav"}), 0, result, true);
    CXAudioTrackList& list = document.List();
    list.DeselectAll(false);
    list.SelectCell(Point{0, 0}, false, false);
    auto* first = dynamic_cast<CDataSound*>(document.disc.NthTrack(1)->GetTrackData());
    auto* second = dynamic_cast<CDataSound*>(document.disc.NthTrack(2)->GetTrackData());
    ASSERT_TRUE(first != nullptr && second != nullptr);
    document.controller->DoCommand(CV5UIControllerAudio::cmdNormalize);
    // The sound peaks well below full scale: normalising lifts it, and only the selected track.
    EXPECT_GT(first->GetGains()[0], 1.5);
    // A gain of 1.0 leaves the sound as it is: track 2 was not selected.
    EXPECT_EQ(second->GetGains()[0], 1.0);
    // A fade in over the first half of the one-second sound, set directly on the track's data.
    KRVFSavedInfo fades;
    fades.fadeInStart = KDuration{0};
    fades.fadeInEnd = KDuration{KDuration::kTicksPerSecond / 2};
    second->SetFades(fades);
    bool in = false, next = false, out = false;
    second->GetFadeInfo(in, next, out);
    // The fade has to be there first, or its absence after the command would prove nothing.
    ASSERT_TRUE(in);
    // The test last selected track 1, yet the fade of track 2 goes: the command reaches beyond the
    // selection, and it clears a plain fade in as well as crossfades.
    document.controller->DoCommand(CV5UIControllerAudio::cmdClearCrossfades);
    second->GetFadeInfo(in, next, out);
    EXPECT_FALSE(in);
}

// A track of an audio CD in a simulated drive is copied into a sound file as the CD holds it, and the
// copy takes the track's place with its pause.
TEST_F(AudioDisc, AnExtractedCDTrackIsTheCDsSoundAndReplacesTheTrack)
{
    namespace scsi = platform::scsi;
    // Two tracks of 300 and 450 sectors, 750 together, which at 75 sectors a second is the 10
    // seconds of sound made below.
    const platform::scsi::SimulatedState state = AudioCDState({300, 450});
    const std::filesystem::path cd = temp / "cd.state";
    const std::string medium = cd.string() + scsi::kMediumSuffix;
    WriteText(cd, scsi::FormatState(state));
    // Noise and a rising tone hardly repeat, so a copy that starts at the wrong place differs from
    // the original. The -R option makes sox use the same random numbers in each run.
    ShellOutput("sox -R -n -t raw -r 44100 -e signed -b 16 -L -c 2 " + Quoted(medium) +
                " synth 10 brownnoise sine 300-900 gain -4");
    // Gives the medium exactly the length that the state declares as written.
    std::filesystem::resize_file(medium, state.written * CDataAudio::kSectorSize);
    ::setenv(scsi::kSimulatedDrivesVariable, cd.c_str(), 1);
    // The pool is set up after the variable names the simulated drive, and disposed of before the
    // variable is removed.
    UCDDriverPool::InitPool(true);
    // Falls back to 0 unless there is exactly one drive, so that a missing drive fails the check
    // below instead of being dereferenced.
    const uint32_t id = UCDDriverPool::NumDrivers() == 1
                            ? UCDDriverPool::DiscIDFromDriver(UCDDriverPool::NthDriver(0)->GetDriver())
                            : 0;
    ASSERT_NE(id, 0u);
    auto* track = new CCDDATrack(new CDataAudioDiscSegment(id, 2));
    // A pause set by the test itself, recognisable again on the track that takes this one's place.
    track->SetTrackPause(37);
    document.disc.AddTrack(track, 1);
    document.List().SelectCell(Point{0, 0}, false, false);
    const std::filesystem::path copy = temp / "Track 2.wav";
    {
        // Answers the file dialog with the path of the copy; the braces limit it to this one
        // command.
        ChooserAnswerer chooser;
        chooser.path = QString::fromStdString(copy.string());
        document.controller->DoCommand(CV5UIControllerAudio::cmdExtract);
    }
    ASSERT_TRUE(std::filesystem::exists(copy));
    const std::filesystem::path cut = temp / "cut.raw";
    // Cuts track 2 out of the medium by itself: 300 sectors of 2352 bytes skipped, then 450 taken.
    ShellOutput("dd status=none bs=2352 skip=300 count=450 if=" + Quoted(medium) +
                " of=" + Quoted(cut.string()));
    const std::filesystem::path data = temp / "data.raw";
    // Drops the header of the WAV file, so that cmp compares nothing but samples, byte for byte.
    ShellOutput("sox " + Quoted(copy.string()) + " -t raw " + Quoted(data.string()));
    EXPECT_EQ(Shell("cmp " + Quoted(data.string()) + " " + Quoted(cut.string())).status, 0);
    // Still one track: the copy replaced the CD track and was not added beside it.
    ASSERT_EQ(document.disc.GetNumTracks(), 1);
    auto* sound = dynamic_cast<CDataSound*>(document.disc.NthTrack(1)->GetTrackData());
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(document.disc.NthTrack(1)->GetTrackPause(), 37);
    UCDDriverPool::DisposePool();
    ::unsetenv(scsi::kSimulatedDrivesVariable);
}

TEST_F(AudioDisc, CDInformationIsLookedUpOnlyForTracksOfACD)
{
    CAddAudioTrackResult result;
    document.controller->DoAddTFSSpecList(Files({"a-first.wav"}), 0, result, true);
    EXPECT_FALSE(document.controller->CanLookUpCDInfo());
    document.disc.AddTrack(new CCDDATrack(new CDataAudioDiscSegment(0x1234567u, 2)), 2);
    // One track from a CD among others is enough for a lookup, while submitting is refused for the
    // same disc.
    EXPECT_TRUE(document.controller->CanLookUpCDInfo());
    // Not every track comes from that CD, and it has no titles of the user's.
    EXPECT_FALSE(document.controller->CanSubmitCDInfo());
    // Its CD is in no drive: playing it says so and plays nothing.
    ::setenv("QUILVAR_SOUND_FILE", (temp / "heard.wav").c_str(), 1);
    document.List().DeselectAll(false);
    document.List().SelectCell(Point{1, 0}, false, false);
    document.controller->DoCommand(CV5UIControllerAudio::cmdPlay);
    EXPECT_FALSE(document.controller->IsPlaying());
    EXPECT_EQ(alerts.messages.size(), 1u);
    ::unsetenv("QUILVAR_SOUND_FILE");
    // The lookup finds nothing and leaves the tracks as they were.
    document.controller->DoCommand(CV5UIControllerAudio::cmdLookUpCDInfo);
    EXPECT_EQ(document.disc.GetNumTracks(), 2);
    EXPECT_TRUE(document.disc.GetCDTextInfo(0, 0).IsEmpty());
}

// The player goes on from one track to the next through the next one's pause, heard as silence of its
// length, and stops after the last.
TEST_F(AudioDisc, ThePauseBeforeTheNextTrackIsHeardAsSilence)
{
    const std::filesystem::path heard = temp / "heard.wav";
    ::setenv("QUILVAR_SOUND_FILE", heard.c_str(), 1);
    CAddAudioTrackResult result;
    document.controller->DoAddTFSSpecList(Files({"a-first.wav", "b-second.wav"}), 0, result, true);
    // 75 sectors are one second, the length of silence measured at the end.
    document.disc.NthTrack(2)->SetTrackPause(75);
    document.List().DeselectAll(false);
    // This test never calls PlayerTime itself: after SwapIn the player has to go on from track to
    // track while WaitUntil waits.
    document.controller->SwapIn();
    document.controller->DoCommand(CV5UIControllerAudio::cmdPlay);
    // Track 2 has to be seen first; otherwise a player that never started would pass the wait for
    // the end below.
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return document.controller->GetPlayerTrackNumber() == 2; }, 8000));
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return !document.controller->IsPlaying(); }, 8000));
    document.controller->SwapOut(false);
    ::unsetenv("QUILVAR_SOUND_FILE");
    // The longest run of silence between the two sounds, in seconds.
    const std::string gap =
        ShellOutput("/usr/bin/python3 -c \"import sys, wave, numpy as np\n"
                    "w = wave.open(sys.argv[1]); a = np.frombuffer(w.readframes(w.getnframes()), "
                    "dtype='<i2').reshape(-1, 2)\n"
                    "c = np.abs(a[: len(a) // 441 * 441, 0].astype(int))\n"
                    "loud = c.reshape(-1, 441).max(axis=1) > 30\n"
                    "idx = np.flatnonzero(loud)\n"
                    "print(np.max(np.diff(idx)) / 100.0 if len(idx) > 1 else 0)\" " +
                    Quoted(heard.string()));
    // The script marks each block of 441 left samples, 10 ms, as loud if its peak is over 30, and
    // takes the largest step between loud blocks. 100 silent blocks give a step of 101, or 1.01 s.
    // Fewer than two loud blocks give 0, which fails.
    EXPECT_NEAR(std::atof(gap.c_str()), 1.0, 0.1) << gap;
}

TEST_F(AudioDisc, TheEffectsWindowStepsRoundTheDisc)
{
    CAddAudioTrackResult result;
    document.controller->DoAddTFSSpecList(Files({"a-first.wav", "b-second.wav", "c-third.wav"}), 0, result,
                                          true);
    CTrackListSwitcher switcher(&document.disc);
    // 0 means that no track is current yet; a step from there returns an empty spec.
    EXPECT_EQ(switcher.GetCurrentTrack(), 0);
    EXPECT_TRUE(switcher.SwitchTrack(CSoundEffectSpec(), CTrackListSwitcher::kStepBack).IsEmpty());
    switcher.SetCurrentTrack(1, false);
    EXPECT_EQ(switcher.GetControlsState(CSoundEffectSpec()), 2);
    // Back from track 1 wraps round to the last track, and the step forward below wraps from 3 to
    // 1.
    switcher.SwitchTrack(CSoundEffectSpec(), CTrackListSwitcher::kStepBack);
    EXPECT_EQ(switcher.GetCurrentTrack(), 3);
    const CSoundEffectSpec forward =
        switcher.SwitchTrack(CSoundEffectSpec(), CTrackListSwitcher::kStepForward);
    EXPECT_EQ(switcher.GetCurrentTrack(), 1);
    auto* first = dynamic_cast<CDataSound*>(document.disc.NthTrack(1)->GetTrackData());
    ASSERT_NE(first, nullptr);
    // A step returns the effects of the track it arrives at, ready for the window to show.
    EXPECT_EQ(forward, CSoundEffectSpec(CTrackListSwitcher::EffectsOf(*first), 0));
    // A step value of 4 returns an empty spec and leaves the current track alone.
    EXPECT_TRUE(switcher.SwitchTrack(CSoundEffectSpec(), 4).IsEmpty());
    EXPECT_EQ(switcher.GetCurrentTrack(), 1);
    EXPECT_THAT(switcher.GetTrackTitle(2).UTF8(), testing::StartsWith("2. b-second"));
}

}  // namespace
