// The audio CD information sheet: its pause texts and catalogue numbers, and the sheet itself over an
// audio disc whose tracks carry CD-Text, typed into under Xvfb with real keys and clicks. The
// AudioInfoDisplay suite starts Xvfb and openbox and runs the OnAudioInfoDisplay tests in a child of
// this program; run on their own, without a display, they skip. Pictures go into the folder that
// SHEETS_SHOTS names, when it is set.
#include "SheetDisplay.h"
#include "core/prefs/CVeskoPrefs.h"
#include "disc/CDataSound.h"
#include "disc/COtherDiscs.h"
#include "framework/app/Commands.h"
#include "mainwindow/VeskoAudioInfoDialog.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ui/AlertLog.h"
#include "support/ui/XDisplay.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

using sheetdisplay::Click;
using sheetdisplay::Shot;
using Dialog = VeskoAudioInfoDialog;

TEST(AudioInfo, PausesReadAndShowInTenthsOfASecond)
{
    const std::pair<const char*, int32_t> typed[] = {
        {"2", 150},   {"2.02", 151}, {"0", 0},      {"1.5", 112}, {" 3.999", 299},
        {"20", 1500}, {"25", 1500},  {"seven", -1}, {"", -1},     {"-3", -1}};
    for (const auto& [text, frames] : typed)
        EXPECT_EQ(Dialog::StringToPause(TCFString(text)), frames) << text;
    // The shown text has one decimal at most, and none for whole seconds. Several frame counts
    // therefore share a text, as 151 and 157 both show "2.1", and a pause that is shown and read
    // back need not keep its exact frames.
    const std::pair<int32_t, const char*> shown[] = {{150, "2"},   {151, "2.1"}, {157, "2.1"}, {112, "1.5"},
                                                     {149, "1.9"}, {76, "1"},    {0, "0"},     {1500, "20"}};
    for (const auto& [frames, text] : shown)
        EXPECT_EQ(Dialog::PauseToString(frames).UTF8(), text) << frames;
}

// The check digit weights the first twelve digits 1, 3, 1, 3 and so on, and fills the sum up to a
// multiple of ten. For 0036000291452 that is 16 + 3 * 14 = 58, so the digit is 2. The expected
// value is the number's own last digit, at index 12.
TEST(AudioInfo, CatalogueNumbersTakeTheirLeadingZeroAndCheckDigit)
{
    // The first byte holds the length, 12 here. The literal is split because a hex escape takes in
    // every hex digit that follows, so the digits of the number would become part of "\x0c". The
    // 15 bytes leave room for the thirteenth digit added in place.
    unsigned char upc[15] = "\x0c"
                            "036000291452";
    Dialog::MakeUCC13(upc);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(upc + 1), upc[0]), "0036000291452");
    // A number that is not 12 digits long gets no leading zero: the length byte stays 5.
    unsigned char other[15] = "\x05"
                              "12345";
    Dialog::MakeUCC13(other);
    EXPECT_EQ(other[0], 5);
    // Check digits of numbers printed on real packaging.
    for (const char* number : {"0036000291452", "4006381333931", "9780306406157", "5901234123457"})
        EXPECT_EQ(Dialog::CheckDigit(QString(number)), QString(number).at(12).digitValue()) << number;
}

// The sheet's disc: two sound tracks with CD-Text, the disc's own CD-Text.
struct Album {
    // Declared before the disc so that the folder with the sound files is removed only after the
    // disc and its tracks are gone.
    TempFolder temp;
    CAudioDisc disc;

    Album()
    {
        for (const char* name : {"Harbour.wav", "Pier.wav"}) {
            const std::filesystem::path file = temp / name;
            // The -R option makes sox seed its noise the same way on each run, so the files do not
            // vary. The noise goes to one channel and the 330 Hz tone to the other.
            ShellOutput("sox -R -n -r 44100 -b 16 -c 2 " + Quoted(file.string()) +
                        " synth 2.5 pinknoise sine 330");
            // The raw pointers are handed on, the sound to its track and the track to the disc;
            // nothing is kept or deleted here.
            auto* data = new CDataSound();
            const TFSSpec spec = TFSSpec::FromPOSIXPath(file.string());
            data->UseFSSpec(&spec, nullptr);
            disc.AddTrack(new CCDDATrack(data), 32000);
        }
        const TCFString first("Harbour Lights");
        disc.NthTrack(1)->GetTrackData()->SetTrackTitle(&first);
        // The first number is the track, with 0 for the disc as a whole; the second picks the
        // field, 0 for the title and 1 for the artist. Track titles are set through the track's
        // data instead.
        disc.SetCDTextInfo(1, 1, TCFString("Ana Pell"));
        const TCFString second("Pier at Night");
        disc.NthTrack(2)->GetTrackData()->SetTrackTitle(&second);
        disc.SetCDTextInfo(2, 1, TCFString("Mira Quell"));
        disc.SetCDTextInfo(0, 0, TCFString("Small Hours"));
        disc.SetCDTextInfo(0, 1, TCFString("The Lanterns"));
        // This comes last, after the calls that fill the disc, so that a change mark found later
        // comes from the sheet and not from this setup.
        disc.SetChanged(false);
    }
};

// Reads an edit field or a label, whichever the ID names. The ID must belong to one of these two
// kinds, because the label cast is used without a null check.
QString Text(CNibDialog& window, const THIViewID& id)
{
    QWidget* view = window.FindHIView(id, true).Get();
    if (auto* edit = qobject_cast<QLineEdit*>(view))
        return edit->text();
    return qobject_cast<QLabel*>(view)->text();
}

// The click gives the field the keyboard focus, which real key presses need. Selecting and
// deleting first makes the new text replace the old one, and the short event run lets the keys
// arrive before the caller reads or clicks on.
void Retype(CNibDialog& window, const THIViewID& id, const QString& text)
{
    Click(window, id);
    xdisplay::PressKey("ctrl+a");
    xdisplay::PressKey("BackSpace");
    xdisplay::TypeText(text);
    RunEventsFor(80);
}

// The buffer is one length byte plus the 12 characters of an ISRC. It starts zeroed, so a track
// that writes nothing into it reads as an empty string.
std::string ISRCOf(CTrack* track)
{
    unsigned char isrc[13] = {};
    track->GetISRC(isrc);
    return std::string(reinterpret_cast<char*>(isrc + 1), isrc[0]);
}

// One length byte plus 13 digits, the longest form in which a catalogue number is stored.
std::string UPCOf(CDisc& disc)
{
    unsigned char upc[14] = {};
    disc.GetUPC(upc);
    return std::string(reinterpret_cast<char*>(upc + 1), upc[0]);
}

// The sheet is opened four times. The first three share one disc, and each builds on what the one
// before left in it, so their order matters; the last uses an empty disc.
TEST(OnAudioInfoDisplay, TheTracksCDTextIsShownAndEditsReachTheDisc)
{
    if (!OnX())
        GTEST_SKIP() << "needs an X display";
    sheetdisplay::SheetHost host("AUDIO_INFO_DISPLAY", QStringLiteral("Album"));
    ASSERT_TRUE(host.Settled());
    // The settings in a folder of the test's own, with the mastering controls shown.
    TempFolder config;
    ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    auto prefs = std::make_unique<CVeskoPrefs>(true);
    gPrefs = prefs.get();
    prefs->SetShowAdvancedMasteringOptions(true);
    // Starts switched off, so that the single click on the disc tab's box must turn it on.
    prefs->SetWriteCDText(false);
    Album album;
    CDisc& disc = album.disc;

    // Track 1: its CD-Text shown; a new artist, a lower-case ISRC and a pause of 2.02 s, then the next
    // track, whose title is changed before Cancel. What was there before the move stays in the disc.
    struct Seen {
        QString title, artist, discTitle, discArtist, number, where, windowTitle;
        QString secondTitle, secondArtist, secondNumber;
        // Both flags start as the opposite of what is expected, so the checks fail if the callback
        // never runs.
        bool previousEnabled = true, nextEnabled = false;
    } seen;
    // The callback has to be set up before the sheet is opened: the call that opens it returns
    // only once the sheet is closed, and the typing happens in between.
    sheetdisplay::WhenUp([] { return Dialog::GetCurrent(); }, "audio-info-track",
                         [&seen](CNibDialog& window) {
                             seen.title = Text(window, Dialog::kTrackTitleID);
                             seen.artist = Text(window, Dialog::kTrackArtistID);
                             seen.discTitle = Text(window, Dialog::kDiscTitleID);
                             seen.discArtist = Text(window, Dialog::kDiscArtistID);
                             seen.number = Text(window, Dialog::kTrackNumberID);
                             seen.where = Text(window, Dialog::kWhereID);
                             seen.windowTitle = window.GetMacWindow()->windowTitle();
                             seen.previousEnabled = window.FindHIView(Dialog::kPreviousID, true).IsEnabled();
                             seen.nextEnabled = window.FindHIView(Dialog::kNextID, true).IsEnabled();
                             Retype(window, Dialog::kTrackArtistID, "Ana Pell & Trio");
                             Retype(window, Dialog::kISRCID, "qvab12600042");
                             Retype(window, Dialog::kPauseID, "2.02");
                             Shot(window.GetMacWindow(), "audio-info-typed");
                             // Moving to the next track stores the edits of the first. That is why
                             // they are expected in the disc below although the sheet is then
                             // cancelled.
                             Click(window, Dialog::kNextID);
                             seen.secondTitle = Text(window, Dialog::kTrackTitleID);
                             seen.secondArtist = Text(window, Dialog::kTrackArtistID);
                             seen.secondNumber = Text(window, Dialog::kTrackNumberID);
                             Shot(window.GetMacWindow(), "audio-info-second");
                             // Typed on track 2 and followed by Escape with no move in between, so
                             // this title must not reach the disc.
                             Retype(window, Dialog::kTrackTitleID, "Thrown away");
                             xdisplay::PressKey("Escape");
                         });
    EXPECT_NE(
        Dialog::DoVeskoAudioInfoDialog(&disc, 1, nullptr, Dialog::kTrackTab, host.parent.get(), &host.app),
        cmdOK);
    EXPECT_EQ(seen.title, "Harbour Lights");
    EXPECT_EQ(seen.artist, "Ana Pell");
    EXPECT_EQ(seen.discTitle, "Small Hours");
    EXPECT_EQ(seen.discArtist, "The Lanterns");
    EXPECT_EQ(seen.number, "Track 1 of 2");
    EXPECT_TRUE(seen.where.endsWith("Harbour.wav")) << seen.where.toStdString();
    EXPECT_EQ(seen.windowTitle, "Track 1");
    EXPECT_FALSE(seen.previousEnabled);
    EXPECT_TRUE(seen.nextEnabled);
    EXPECT_EQ(seen.secondTitle, "Pier at Night");
    EXPECT_EQ(seen.secondArtist, "Mira Quell");
    EXPECT_EQ(seen.secondNumber, "Track 2 of 2");
    EXPECT_EQ(disc.GetCDTextInfo(1, 1).UTF8(), "Ana Pell & Trio");
    // The ISRC was typed in lower case and is stored in capitals.
    EXPECT_EQ(ISRCOf(disc.NthTrack(1)), "QVAB12600042");
    // 2.02 s times 75 is 151.5, cut down to 151 frames.
    EXPECT_EQ(disc.NthTrack(1)->GetTrackPause(), 151);
    EXPECT_EQ(disc.NthTrack(2)->GetTrackName().UTF8(), "Pier at Night");
    EXPECT_TRUE(disc.WasChanged(true));

    // The disc's tab: a new title, a 12-digit UPC, silence before track 1; OK writes them.
    sheetdisplay::WhenUp([] { return Dialog::GetCurrent(); }, "audio-info-disc",
                         [](CNibDialog& window) {
                             Retype(window, Dialog::kDiscTitleID, "Small Hours (Live)");
                             Retype(window, Dialog::kCatalogueID, "036000291452");
                             Retype(window, Dialog::kFirstOffsetID, "5");
                             Click(window, Dialog::kWriteCDTextID);
                             Shot(window.GetMacWindow(), "audio-info-disc-typed");
                             Click(window, THIViewID{uint32_t(platform::FourCharCode("okay")), 0});
                         });
    EXPECT_EQ(
        Dialog::DoVeskoAudioInfoDialog(&disc, 2, nullptr, Dialog::kDiscTab, host.parent.get(), &host.app),
        cmdOK);
    EXPECT_EQ(disc.GetCDTextInfo(0, 0).UTF8(), "Small Hours (Live)");
    // The disc's name follows its CD-Text title, although only the title was typed.
    EXPECT_EQ(disc.GetDiscName().UTF8(), "Small Hours (Live)");
    // The 12 digits typed are stored as 13, with the leading zero in front.
    EXPECT_EQ(UPCOf(disc), "0036000291452");
    // The values start different from the expected ones, so a call that left them untouched would
    // be noticed. Only the offset before the first track was typed; the other two must come back
    // as 0.
    uint16_t others = 9, first = 0, end = 9;
    disc.GetOffsets(others, first, end);
    EXPECT_EQ(first, 5);
    EXPECT_EQ(others, 0);
    EXPECT_EQ(end, 0);
    // OK on the disc's tab leaves the CD-Text of the track the sheet was opened on as it was.
    EXPECT_EQ(disc.GetCDTextInfo(2, 1).UTF8(), "Mira Quell");
    EXPECT_TRUE(prefs->GetWriteCDText());

    // Opened again, the stored EAN shows as the UPC it was; a wrong check digit and an ISRC one short
    // are refused with an alert, and the sheet stays on the field.
    AlertLog alerts;
    struct Checked {
        QString catalogue;
        int tabAfterISRC = 0;
        bool isrcFocused = false;
    } checked;
    sheetdisplay::WhenUp([] { return Dialog::GetCurrent(); }, "audio-info-checks",
                         [&checked](CNibDialog& window) {
                             checked.catalogue = Text(window, Dialog::kCatalogueID);
                             // The digits before the last give 3 * 14 + 16 = 58, so the check
                             // digit must be 2 and the typed 3 is refused.
                             Retype(window, Dialog::kCatalogueID, "036000291453");
                             Click(window, THIViewID{uint32_t(platform::FourCharCode("okay")), 0});
                             // The right number has to be back in place, or the next OK would stop
                             // at the catalogue number again and never get to the ISRC.
                             Retype(window, Dialog::kCatalogueID, "036000291452");
                             auto* tabs =
                                 qobject_cast<QTabWidget*>(window.FindHIView(Dialog::kTabsID, true).Get());
                             // Qt counts tabs from 0 while the sheet's own tab constants count
                             // from 1, hence the + 1 when the index is read back below. The events
                             // then run so that the page is up before its field is clicked.
                             tabs->setCurrentIndex(1);
                             RunEventsFor(100);
                             // Eleven characters, one fewer than an ISRC has.
                             Retype(window, Dialog::kISRCID, "QVAB1260004");
                             Click(window, THIViewID{uint32_t(platform::FourCharCode("okay")), 0});
                             checked.tabAfterISRC = tabs->currentIndex() + 1;
                             checked.isrcFocused =
                                 window.FindHIView(Dialog::kISRCID, true).HasKeyboardFocus();
                             Shot(window.GetMacWindow(), "audio-info-refused");
                             xdisplay::PressKey("Escape");
                         });
    EXPECT_NE(
        Dialog::DoVeskoAudioInfoDialog(&disc, 1, nullptr, Dialog::kDiscTab, host.parent.get(), &host.app),
        cmdOK);
    EXPECT_EQ(checked.catalogue, "036000291452");
    // Fatal, because the two lines after it index into the list.
    ASSERT_EQ(alerts.messages.size(), 2u);
    EXPECT_EQ(alerts.messages[0], "The last digit of the catalogue number is 3, but its check digit is 2.");
    EXPECT_EQ(alerts.messages[1], "The ISRC must have 12 characters, the last seven of them digits.");
    EXPECT_EQ(checked.tabAfterISRC, Dialog::kTrackTab);
    EXPECT_TRUE(checked.isrcFocused);
    // The refused ISRC was never stored; the one from the first round is still there.
    EXPECT_EQ(ISRCOf(disc.NthTrack(1)), "QVAB12600042");
    // Cleared while the preferences object still exists, so the global never points to a deleted
    // one. The sheet below therefore opens with no preferences set.
    gPrefs = nullptr;

    // A disc without tracks: no track tab, and the track's title shows "-".
    CAudioDisc empty;
    // Preset to the opposite of the expected state, like the flags of the first round.
    struct Empty {
        bool trackTab = true;
        QString title, windowTitle;
        bool noTrackShown = false;
    } none;
    sheetdisplay::WhenUp([] { return Dialog::GetCurrent(); }, "audio-info-empty",
                         [&none](CNibDialog& window) {
                             auto* tabs =
                                 qobject_cast<QTabWidget*>(window.FindHIView(Dialog::kTabsID, true).Get());
                             none.trackTab = tabs->isTabEnabled(1);
                             none.title = Text(window, Dialog::kTrackTitleID);
                             none.windowTitle = window.GetMacWindow()->windowTitle();
                             // isHidden() tells whether the view itself was hidden, not whether it
                             // can be seen now, so the answer does not depend on its tab page
                             // being in front.
                             none.noTrackShown =
                                 !window.FindHIView(Dialog::kNoTrackID, true).Get()->isHidden();
                             xdisplay::PressKey("Escape");
                         });
    // Track 1 and the track tab are asked for although the disc has neither; the sheet must still
    // open and fall back to its general title.
    Dialog::DoVeskoAudioInfoDialog(&empty, 1, nullptr, Dialog::kTrackTab, host.parent.get(), &host.app);
    EXPECT_FALSE(none.trackTab);
    EXPECT_EQ(none.title, "-");
    EXPECT_TRUE(none.noTrackShown);
    EXPECT_EQ(none.windowTitle, "Audio CD Information");
}

TEST(AudioInfoDisplay, UnderXvfbWithAWindowManager)
{
    // The filter matches only the suite whose name starts with "On", so the child does not run
    // this test again and start another child. The name AUDIO_INFO_DISPLAY is the one given to
    // SheetHost; keep the two alike.
    RunChildOnXvfb("OnAudioInfoDisplay.*", "AUDIO_INFO_DISPLAY", 3710, {"Xvfb", "openbox", "xdotool", "sox"});
}

}  // namespace
