/*
 * Checks the panes for the disc, for icons and for the recorder by calling them directly and
 * reading their state back. The disc and recorder panes get a document without a disc, whose
 * writing flag the test can switch. Windows are constructed hidden and before the panes placed in
 * them, so the panes are destroyed first. The current recorder is global, so the test that changes
 * it clears it before and after. Two tests need no window at all and check only the texts that
 * static functions make.
 */
#include "mainwindow/CDiscPane.h"
#include "framework/app/CApplication.h"
#include "framework/controls/CButton.h"
#include "framework/views/CWindow.h"
#include "mainwindow/CIconSuitePane.h"
#include "mainwindow/CRecorderPane.h"
#include "mainwindow/IDiscPaneDocument.h"
#include "recording/URecorder.h"
#include "support/TestFiles.h"

#include <QPainter>
#include <gmock/gmock.h>

#include <memory>

namespace {

// The panes get a plain pointer to it, so it is declared before them and outlives them. It has no
// disc to offer, and a test sets the writing flag directly to play a recording in progress.
class NoDocument : public IDiscPaneDocument {
public:
    CDisc* GetPaneDisc() const override { return nullptr; }
    bool IsWriting() const override { return writing; }
    void AcceptDropData(CDropData*) override { ++drops; }
    void DoPaneCommand(int32_t command) override { commands.push_back(command); }
    bool writing = false;
    int drops = 0;
    std::vector<int32_t> commands;
};

}  // namespace

TEST(DiscPanes, EachDiscTypeGetsItsPaneTitleAndButtons)
{
    CApplication app;
    app.InitializeApp();
    const Rect bounds{40, 40, 300, 400};
    CWindow window(&bounds, false, CWindow::kDocumentProc, false, false, nullptr);
    NoDocument document;
    const Rect frame{0, 0, 180, 300};
    std::unique_ptr<CDiscPane> hybrid(CDiscPane::NewDiscPane(3, &window, &window, &document, frame));
    // Disc type 3 is the one here that makes a hybrid pane; the checks below rely on the cast
    // having worked.
    ASSERT_NE(dynamic_cast<CHybridDiscPane*>(hybrid.get()), nullptr);
    EXPECT_EQ(hybrid->GetTitleIndex(), 8);
    EXPECT_EQ(dynamic_cast<CHybridDiscPane*>(hybrid.get())->GetSecondButton()->GetClickCmd(),
              CDiscPane::cmdChooseISOData);
    std::unique_ptr<CDiscPane> data(CDiscPane::NewDiscPane(2, &window, &window, &document, frame));
    EXPECT_EQ(dynamic_cast<CHybridDiscPane*>(data.get()), nullptr);
    EXPECT_EQ(data->GetFirstButton()->GetClickCmd(), CDiscPane::cmdChooseData);
    // Pairs of disc type and title index. Several types share a title: 0, 2, 13, 14 and 21 all use
    // 16, and 3 and 22 use 8.
    const std::pair<int16_t, int16_t> titles[] = {{1, 15}, {0, 16},  {2, 16},  {13, 16}, {14, 16}, {21, 16},
                                                  {7, 18}, {10, 20}, {19, 22}, {22, 8},  {3, 8}};
    for (const auto& [discType, index] : titles) {
        EXPECT_EQ(CDiscPane::TitleIndexForDiscType(discType), index) << discType;
        // An index without a string would give a pane with no title, so each one is looked up in
        // the resource as well.
        EXPECT_FALSE(TCFString(CDiscPane::kStringsID, index).IsEmpty()) << discType;
    }
}

// At 75 sectors a second 445,500 sectors are 99 minutes, the last size not shown in megabytes.
// Beyond it, the form also depends on the flag for a single data track. The dual-layer size counts
// 2048 bytes a sector: 4,173,824 * 2048 = 8,547,991,552 bytes, which rounds to 8548.0 million.
TEST(DiscPanes, SizesPastTheLocationLimitReadInMegabytesForOneDataTrack)
{
    // Zero and negative sizes show a dash, whatever the flag.
    EXPECT_EQ(CDiscPane::SizeText(0, true).Ref(), QStringLiteral("-"));
    EXPECT_EQ(CDiscPane::SizeText(-5, false).Ref(), QStringLiteral("-"));
    EXPECT_THAT(CDiscPane::SizeText(445'500, true).Ref().toStdString(),
                testing::Not(testing::HasSubstr("MB")));
    EXPECT_THAT(CDiscPane::SizeText(445'501, true).Ref().toStdString(), testing::HasSubstr("MB"));
    EXPECT_THAT(CDiscPane::SizeText(445'501, false).Ref().toStdString(),
                testing::Not(testing::HasSubstr("MB")));
    // A full dual-layer disc in sectors, in decimal megabytes.
    EXPECT_THAT(CDiscPane::SizeText(4'173'824, true).Ref().toStdString(), testing::HasSubstr("8548.0"));
}

TEST(IconPanes, ASuiteAfterAReferenceShowsTheSuiteAndAVolumeWithoutIconsShowsNone)
{
    CApplication app;
    app.InitializeApp();
    const Rect bounds{40, 40, 200, 200};
    CWindow window(&bounds, false, CWindow::kDocumentProc, false, false, nullptr);
    CIconSuitePane pane;
    pane.IPane(&window, &window, 32, 32, 0, 0, kSizingKeepLeft, kSizingKeepTop);
    pane.SetIconRef(QIcon::fromTheme(QStringLiteral("drive-optical")), true);
    // Setting a suite drops the reference set just before, so the pane holds one kind of icon at a
    // time.
    pane.SetIconSuiteResID(128);
    EXPECT_TRUE(pane.HasIconSuite());
    EXPECT_FALSE(pane.HasIconRef());
    // An ID without a resource throws.
    EXPECT_THROW(pane.SetIconSuiteResID(31999), LException);
    // Asking for the icon of a missing volume also clears the suite that was shown before.
    pane.GetDriveIcon("/no/such/volume");
    EXPECT_FALSE(pane.HasIcon());
    TempFolder volume;
    WriteText(volume / ".VolumeIcon.svg",
              std::string_view("<svg xmlns='http://www.w3.org/2000/svg' width='32' height='32'>"
                               "<rect width='32' height='32' fill='red'/></svg>"));
    pane.GetDriveIcon(volume.Path().string());
    // A picture file in the volume's root folder is taken as a suite, not as a reference.
    EXPECT_TRUE(pane.HasIconSuite());
}

namespace {

class NamedRecorder : public CRecorder {
public:
    TCFString GetName() override { return TCFString(QStringLiteral("Test Writer DW-22")); }
};

}  // namespace

TEST(RecorderPanes, ShowTheCurrentRecorderAndTakeAnotherUnlessTheDocumentWrites)
{
    CApplication app;
    app.InitializeApp();
    const Rect bounds{40, 40, 200, 400};
    CWindow window(&bounds, false, CWindow::kDocumentProc, false, false, nullptr);
    // gRecorder is shared by the whole program, so a recorder from elsewhere must not show in the
    // first line checked.
    URecorder::SetCurrentRecorder(nullptr);
    NoDocument document;
    CRecorderPane pane;
    pane.IRecorderPane(&window, &window, 300, 24, 0, 0, &document);
    EXPECT_EQ(pane.Line(), QStringLiteral("No recorder is connected"));
    int changes = 0;
    pane.SetRecorderChanged([&changes] { ++changes; });
    // The chooser hands over ownership of a new recorder with each call.
    pane.SetRecorderChooser([](QPoint) { return std::make_unique<NamedRecorder>(); });
    // While the document writes, a click must not replace the recorder in use.
    document.writing = true;
    pane.DoClick(Point{}, 0, 0);
    EXPECT_EQ(gRecorder, nullptr);
    document.writing = false;
    pane.DoClick(Point{}, 0, 0);
    ASSERT_NE(gRecorder, nullptr);
    // Exactly one call: the refused click did not report a change.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(pane.Line(), QStringLiteral("Test Writer DW-22"));
    URecorder::SetCurrentRecorder(nullptr);
}

TEST(RecorderPane, ARecorderNamedAfterItsModelIsNamedOnce)
{
    // An empty detail leaves the name without a separator. A detail that begins with the name is
    // shown alone, since it already says it. Otherwise the two are joined by the separator.
    struct Case {
        const char* name;
        const char* detail;
        const char* shown;
    } cases[] = {
        {"Test Writer", "", "Test Writer"},
        {"QUILVAR SIMULATED DRIVE", "QUILVAR SIMULATED DRIVE, 1.00", "QUILVAR SIMULATED DRIVE, 1.00"},
        {"Office burner", "MAKER DW-22, 1.02", "Office burner - MAKER DW-22, 1.02"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CRecorderPane::Describe(c.name, c.detail, QStringLiteral(" - ")).toStdString(), c.shown)
            << c.name;
}
