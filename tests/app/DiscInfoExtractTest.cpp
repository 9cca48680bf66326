/*
 * Loads a simulated drive with Video CDs built from generated streams, opens the Disc Info window
 * on it and checks what extracting their tracks writes to disk. The fixture readies the
 * application and the drive, opens the dialog and selects track rows. A test then goes through the
 * dialog, with a chooser answerer in place of the user, or calls the extractor directly to stop it
 * or make it fail. Results are judged by the bytes written and by the exact set of names in a
 * temporary output folder, so a leftover file shows as an extra name. The dialog must have
 * finished gathering before its facts or rows are used, so tests call Open first.
 */
#include "DiscInfoFixture.h"

#include "app/CDiscInfoDialog.h"
#include "app/CDiscInfoTable.h"
#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "framework/app/CApplication.h"
#include "recording/UMPEGExtractor.h"
#include "support/PlantedLinks.h"
#include "support/ui/ChooserAnswerer.h"
#include "support/ui/XDisplay.h"

#include <QPushButton>

#include <algorithm>
#include <filesystem>
#include <set>
#include <thread>

using platform::scsi::MediumKind;

namespace {

// Stream bytes carried by one sector; dividing a stream's size by it gives the sectors it fills on
// the disc.
constexpr size_t kStream = UMPEGExtractor::kStreamBytes;

using Chooser = ChooserAnswerer;

// Returns the bare names directly inside the folder, links included, without descending. A set
// makes the comparison independent of the order in which the directory lists them.
std::set<std::string> Names(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

class VideoCDExtract : public DiscInfoDrive {
protected:
    void SetUp() override
    {
        DiscInfoDrive::SetUp();
        // The progress window of an extraction belongs to the application, so it is initialized
        // before a test can start one.
        fApp->InitializeApp();
    }
    void TearDown() override
    {
        // The dialog was built on *fRecorder, so it goes while the base fixture is still set up.
        fDialog.reset();
        DiscInfoDrive::TearDown();
    }

    // Opens Disc Info on the medium and waits until everything is read.
    void Open()
    {
        fDialog = std::make_unique<CDiscInfoDialog>(*fRecorder);
        int finished = 0;
        fDialog->SetFinishedListener([&] { ++finished; });
        ASSERT_TRUE(fDialog->Begin());
        ASSERT_TRUE(xdisplay::WaitUntil([&] { return finished > 0; }, 30000));
        // The listener holds a reference to the local counter, so it is removed before Open
        // returns; a later gathering would otherwise count into a variable that is gone.
        fDialog->SetFinishedListener({});
        RunEventsFor(50);
    }

    // Selects the rows of these tracks as the user would, by clicks that notify.
    void SelectTracks(const std::vector<int>& tracks)
    {
        CDiscInfoTable& table = fDialog->Table();
        // Starts from an empty selection, so an empty list leaves nothing selected and successive
        // calls do not add up.
        table.DeselectAll(true);
        bool first = true;
        for (size_t i = 0; i < table.Rows().size(); ++i) {
            const CDiscInfoTableItemID id = table.Rows()[i];
            if (id.IsTrackID() && std::count(tracks.begin(), tracks.end(), id.Track()) > 0) {
                // Table indexes start at 1, rows at 0. The first match passes false and starts a
                // new selection, later ones pass true and extend it: for {2, 3} track 2 is
                // selected alone, then track 3 joins it.
                table.SelectCell(STableIndex(i + 1), !first, true);
                first = false;
            }
        }
    }

    QPushButton* Extract() { return fDialog->findChild<QPushButton*>("Extr"); }

    // Declared before the dialog so that it is destroyed after it, members being destroyed in
    // reverse order.
    std::unique_ptr<CApplication> fApp = std::make_unique<CApplication>();
    std::unique_ptr<CDiscInfoDialog> fDialog;
    TempFolder fOut;
};

TEST_F(VideoCDExtract, OneTrackBecomesTheMPEGStreamItCarries)
{
    const std::vector<uint8_t> stream = MakeStream(2, "testsrc");
    LoadVideoCD({stream});
    const std::vector<uint8_t> mediumBefore = ReadBytes(fState.string() + platform::scsi::kMediumSuffix);
    Open();
    const tDiscInfoFacts facts = fDialog->Store().Facts();
    // One stream makes two tracks: track 1 holds the data volume and track 2 the stream, hence
    // index 1 below.
    ASSERT_EQ(facts.tracks.size(), 2u);
    ASSERT_EQ(facts.tracks[1].kind, ETrackKind::kMPEG);
    EXPECT_EQ(facts.tracks[1].length, int32_t(stream.size() / kStream + CDiscInfoDialog::kMPEGTrackTail));

    SelectTracks({2});
    ASSERT_TRUE(Extract()->isEnabled());
    // The answerer must exist before the click, because the question comes up and the whole copy
    // runs inside click(); the checks below follow without waiting.
    Chooser chooser;
    const auto target = fOut / "clip.mpeg";
    chooser.path = QString::fromStdString(target.string());
    Extract()->click();

    ASSERT_EQ(chooser.kinds.size(), 1u);
    EXPECT_EQ(chooser.kinds[0], ModalKind::kSaveChooser);
    EXPECT_EQ(chooser.offeredNames.value(0), TCFString(8109, 6).Ref() + "2.mpeg");
    // The stream's bytes and nothing of the track's tail; the medium is as it was.
    EXPECT_EQ(ReadBytes(target), stream);
    EXPECT_EQ(Names(fOut.Path()), std::set<std::string>{"clip.mpeg"});
    EXPECT_EQ(ReadBytes(fState.string() + platform::scsi::kMediumSuffix), mediumBefore);
    const ShellResult probe = Shell("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name "
                                    "-of default=noprint_wrappers=1:nokey=1 " +
                                    Quoted(target.string()) + " 2>&1");
    EXPECT_EQ(probe.status, 0) << probe.output;
    // Only the first line is compared, so further output after the codec's name does not matter.
    EXPECT_EQ(probe.output.substr(0, probe.output.find('\n')), "mpeg1video");
}

TEST_F(VideoCDExtract, SeveralTracksGoIntoAFolderUnderFreeNames)
{
    const std::vector<uint8_t> first = MakeStream(1, "testsrc");
    const std::vector<uint8_t> second = MakeStream(1, "smptebars");
    // With equal streams, two files written under each other's names would pass the checks below.
    ASSERT_NE(first, second);
    LoadVideoCD({first, second});
    Open();
    SelectTracks({2, 3});
    ASSERT_TRUE(Extract()->isEnabled());
    Chooser chooser;
    chooser.path = QString::fromStdString(fOut.Path().string());
    const std::string name = TCFString(8109, 6).UTF8();
    fDialog->DoExtractTracks();
    EXPECT_EQ(Names(fOut.Path()), (std::set<std::string>{name + "2.mpeg", name + "3.mpeg"}));
    // The second run finds the names taken and must not overwrite: the number in brackets goes
    // before the extension, so track 2 becomes 2[1].mpeg beside 2.mpeg.
    fDialog->DoExtractTracks();
    EXPECT_EQ(Names(fOut.Path()), (std::set<std::string>{name + "2.mpeg", name + "3.mpeg", name + "2[1].mpeg",
                                                         name + "3[1].mpeg"}));
    // One question for each run, not one for each track.
    EXPECT_EQ(chooser.kinds, (std::vector<ModalKind>{ModalKind::kFolderChooser, ModalKind::kFolderChooser}));
    EXPECT_EQ(ReadBytes(fOut / (name + "2[1].mpeg")), first);
    EXPECT_EQ(ReadBytes(fOut / (name + "3[1].mpeg")), second);
    EXPECT_EQ(ReadBytes(fOut / (name + "3.mpeg")), second);
}

// A cancelled choice writes nothing; a selection without a stream track asks nothing.
TEST_F(VideoCDExtract, ACancelledChoiceWritesNothing)
{
    LoadVideoCD({MakeStream(1, "testsrc"), MakeStream(1, "smptebars")});
    Open();
    // The kind of question follows the number of selected tracks, not of stream tracks: {1, 2}
    // asks for a folder although only track 2 carries a stream.
    struct Case {
        std::vector<int> tracks;
        std::vector<ModalKind> asked;
    } cases[] = {
        {{2}, {ModalKind::kSaveChooser}},
        {{2, 3}, {ModalKind::kFolderChooser}},
        {{1, 2}, {ModalKind::kFolderChooser}},
        {{1}, {}},
    };
    for (const Case& c : cases) {
        SelectTracks(c.tracks);
        Chooser chooser;  // answers by cancelling
        // Called directly, since for {1} the button is disabled and a click on it would do
        // nothing.
        fDialog->DoExtractTracks();
        EXPECT_EQ(chooser.kinds, c.asked) << ::testing::PrintToString(c.tracks);
        EXPECT_TRUE(Names(fOut.Path()).empty()) << ::testing::PrintToString(c.tracks);
    }
}

// Extract follows the selection: any selected track row of an MPEG track enables it, nothing else does.
TEST_F(VideoCDExtract, ExtractIsEnabledExactlyForASelectedMPEGTrack)
{
    LoadVideoCD({MakeStream(1, "testsrc")});
    Open();
    ASSERT_NE(Extract(), nullptr);
    EXPECT_FALSE(Extract()->isEnabled()) << "nothing is selected at first";
    tDiscInfoFacts facts = fDialog->Store().Facts();
    facts.tracks.clear();
    // Makes up a track of the given kind; starts lie 1000 apart with a length of 900, so the
    // tracks do not overlap.
    const auto track = [](uint8_t number, ETrackKind kind) {
        tDiscTrackInfo t;
        t.session = 1;
        t.track = number;
        t.kind = kind;
        t.start = number * 1000;
        t.length = 900;
        return t;
    };
    facts.tracks = {track(1, ETrackKind::kData), track(2, ETrackKind::kMPEG), track(3, ETrackKind::kAudio),
                    track(4, ETrackKind::kMPEG), track(5, ETrackKind::kOther)};
    facts.sessions = {{1, false, 1000, 5000, {1, 2, 3, 4, 5}}};
    // Refills only the table, with made-up facts, so that data, MPEG, audio and other tracks can
    // be combined without a disc that holds them.
    fDialog->Table().Fill(facts, true);
    struct Case {
        std::vector<int> tracks;
        bool enabled;
    } cases[] = {
        {{}, false},     {{1}, false},   {{2}, true},       {{3}, false},   {{5}, false},
        {{1, 3}, false}, {{3, 4}, true}, {{1, 2, 3}, true}, {{2, 4}, true}, {{1, 3, 5}, false},
    };
    for (const Case& c : cases) {
        SelectTracks(c.tracks);
        std::vector<long> selected;
        fDialog->GetSelectedTracks(selected);
        // Confirms that the selection really took, so that a disabled button below is not just the
        // result of an empty one.
        EXPECT_EQ(selected, std::vector<long>(c.tracks.begin(), c.tracks.end()));
        EXPECT_EQ(Extract()->isEnabled(), c.enabled) << ::testing::PrintToString(c.tracks);
    }
    // Rows that are no track rows (headers, items) never enable it, even beside nothing else.
    CDiscInfoTable& table = fDialog->Table();
    table.DeselectAll(true);
    for (size_t i = 0; i < table.Rows().size(); ++i)
        if (!table.Rows()[i].IsTrackID())
            table.SelectCell(STableIndex(i + 1), true, true);
    EXPECT_FALSE(Extract()->isEnabled());
}

// Counts progress and stops the work once it has seen `stopAfter` units.
class StoppingProgress : public CProgressIndicator {
public:
    // A negative limit never stops the work.
    explicit StoppingProgress(int64_t stopAfter) : fStopAfter(stopAfter) {}
    void UpdateProgress(int64_t delta) override { fDone += delta; }
    void CheckCancelCondition() override
    {
        // The exception unwinds the copy from inside, the way a user's cancel does. The count is
        // never reset, so an object used for two copies adds them up.
        if (fStopAfter >= 0 && fDone >= fStopAfter)
            LException::Throw(kErrUserCanceled);
    }
    int64_t fDone = 0;

private:
    int64_t fStopAfter;
};

// A stopped or failed copy leaves neither a part of the file nor a temporary file, and a file of that
// name that was there before is as it was.
TEST_F(VideoCDExtract, AStoppedOrFailedCopyLeavesNothingBehind)
{
    const std::vector<uint8_t> stream = MakeStream(2, "testsrc");
    LoadVideoCD({stream});
    Open();
    const tDiscTrackInfo mpeg = fDialog->Store().Facts().tracks.at(1);
    const tDiscTrackInfo volume = fDialog->Store().Facts().tracks.at(0);
    const auto target = fOut / "kept.mpeg";
    WriteText(target, "an older file\n");
    // A code of 0 accepts whatever error the copy ends with. The stop comes after one read's worth
    // of sectors, so the stream has to be at least that long for the first case to be stopped.
    struct Case {
        const char* name;
        int32_t start;
        int32_t length;
        int64_t stopAfter;
        int32_t code;
    } cases[] = {
        {"stopped", mpeg.start, mpeg.length - 152, UMPEGExtractor::kSectorsPerRead, kErrUserCanceled},
        {"not a stream", volume.start, volume.length, -1, kErrIO},
        {"past the end", mpeg.start, mpeg.length + 5000, -1, 0},
    };
    for (const Case& c : cases) {
        StoppingProgress progress(c.stopAfter);
        // Called off the main thread, the copy reports to this progress itself rather than through the
        // main thread's replays, so that the stop comes right after the sectors it waits for, however
        // fast the copy runs.
        int32_t code = kNoErr;
        // An exception leaving the thread's function would end the process, so the error is caught
        // inside and handed out through code. Joining at once keeps the captured locals alive and
        // makes code ready to read.
        std::thread([&] {
            try {
                UMPEGExtractor::ExtractTrack(*fRecorder, c.start, c.length,
                                             TFSSpec::FromPOSIXPath(target.string()), &progress);
            } catch (const LException& e) {
                code = e.GetErrorCode();
            }
        }).join();
        EXPECT_NE(code, kNoErr) << c.name << " finished";
        if (c.code != 0) {
            EXPECT_EQ(code, c.code) << c.name;
        }
        EXPECT_EQ(Names(fOut.Path()), std::set<std::string>{"kept.mpeg"}) << c.name;
        EXPECT_EQ(ReadText(target), "an older file\n") << c.name;
    }
    // Whole, the copy replaces it.
    StoppingProgress progress(-1);
    // The length leaves off the track's 152 closing sectors: a stream of 300 sectors lies in a
    // track of 452, and 452 - 152 copies just the stream.
    UMPEGExtractor::ExtractTrack(*fRecorder, mpeg.start, mpeg.length - 152,
                                 TFSSpec::FromPOSIXPath(target.string()), &progress);
    EXPECT_EQ(ReadBytes(target), stream);
    // Progress is counted in sectors, and the tail left off above is not among them.
    EXPECT_EQ(progress.fDone, int64_t(stream.size() / kStream));
    EXPECT_EQ(Names(fOut.Path()), std::set<std::string>{"kept.mpeg"});
}

}  // namespace

namespace {

// Links planted at the names a copy might be written aside under are never written through, and a
// target that is itself a link is replaced by the copy, never followed to the file it points at.
TEST_F(VideoCDExtract, LinksAtTheAsideNamesOrTheTargetAreNeverWrittenThrough)
{
    const std::vector<uint8_t> stream = MakeStream(2, "testsrc");
    LoadVideoCD({stream});
    Open();
    const tDiscTrackInfo mpeg = fDialog->Store().Facts().tracks.at(1);
    const PlantedLinks planted(fOut.Path(), "track.mpeg");
    // This link sits at the target's own name, while the set above surrounds a target that does
    // not exist yet.
    const PlantedLinks atTarget(fOut.Path(), std::vector<std::string>{"linked.mpeg"});
    StoppingProgress progress(-1);
    for (const char* name : {"track.mpeg", "linked.mpeg"})
        UMPEGExtractor::ExtractTrack(*fRecorder, mpeg.start, mpeg.length - 152,
                                     TFSSpec::FromPOSIXPath((fOut / name).string()), &progress);
    EXPECT_TRUE(planted.Untouched());
    // The bait behind the target's link must still read the same as the other bait, which was just
    // found untouched.
    EXPECT_EQ(ReadText(atTarget.Bait()), ReadText(planted.Bait()));
    // is_symlink looks at the entry itself. Reading the bytes alone would not tell a replaced link
    // from one written through, as both would yield the stream.
    EXPECT_FALSE(std::filesystem::is_symlink(fOut / "linked.mpeg"));
    EXPECT_EQ(ReadBytes(fOut / "track.mpeg"), stream);
    EXPECT_EQ(ReadBytes(fOut / "linked.mpeg"), stream);
    // The planted links must still be there beside the two copies, with no other file left over.
    std::set<std::string> expected(planted.Names().begin(), planted.Names().end());
    expected.insert({"track.mpeg", "linked.mpeg"});
    EXPECT_EQ(Names(fOut.Path()), expected);
}

}  // namespace
