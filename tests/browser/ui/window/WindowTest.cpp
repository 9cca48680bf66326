// The media browser's window with a document that records what it is handed: content types, the
// search at each key, Add and the destination menu, Play's state while a movie plays, and when the
// window may show.
#include "../frame/FakeDivider.h"
#include "browser/ui/CMediaPreview.h"
#include "browser/ui/files/FileBrowserMBSubView.h"
#include "browser/ui/window/CMediaBrowserDirector.h"
#include "browser/ui/window/IMediaBrowserHost.h"
#include "browser/ui/window/TMediaBrowserView.h"
#include "core/LException.h"
#include "core/prefs/CPreferences.h"
#include "framework/app/CApplication.h"
#include "platform/media/SoundSink.h"
#include "support/ui/AlertLog.h"

#include <QAbstractButton>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gmock/gmock.h>

#include <memory>
#include <vector>

namespace {

// The main document as the browser sees it; the drops it is handed, resolved while they are alive.
class FakeHost : public IMediaBrowserHost {
public:
    FakeHost() { fBefore = SetHost(this); }
    ~FakeHost() override { SetHost(fBefore); }

    bool HasMainDocument() override { return document; }
    QWidget* GetMainWindow() override { return &main; }
    bool IsMainWindowCollapsed() override { return main.isMinimized() || !main.isVisible(); }
    bool MainIsWriting() override { return writing; }
    bool IsInBackground() override { return false; }
    int GetNumberOfMBDestinations() override { return 2; }
    TCFString GetIndNameOfMBDestination(int index) override
    {
        return index == 1 ? TCFString("Holiday") : TCFString();  // the second has no name
    }
    bool MediaBrowserCanAddItems(int32_t) override { return canAdd; }
    void DoSimulateDrop(CDropData* drop, int destination) override
    {
        if (refuses)
            LException::Throw(kErrUnimplemented);
        drops.push_back(Drop{UMediaBrowserDragData::EntriesOf(*drop), drop->flags, destination});
    }

    struct Drop {
        std::vector<SMediaBrowserEntry> entries;
        uint32_t flags = 0;
        int destination = 0;
    };
    QWidget main;
    bool document = true;
    bool writing = false;
    bool canAdd = true;
    bool refuses = false;
    std::vector<Drop> drops;

private:
    IMediaBrowserHost* fBefore = nullptr;
};

FakeMediaSource* MakeLibrary(const std::string& movie)
{
    auto* source = new FakeMediaSource;
    FakeMediaSource::List& list = source->AddList("Holiday Clips");
    for (const char* title : {"Beach", "Bells", "Mountains", "Market"})
        list.members.push_back(source->AddItem({title, "", "", 0, 5, 1000, movie, false}));
    return source;
}

class Window : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        movie = folder.filePath(QStringLiteral("clip.mp4")).toStdString();
        FakeDivider::sMakeSource = [this] { return MakeLibrary(movie); };
        TMediaBrowserView::SetSubViewMaker(kMediaSourceMovieFolders, &MakeMediaBrowserSubView<FakeDivider>);
        TMediaBrowserView::SetSubViewMaker(kMediaSourceDVDVideo, &MakeMediaBrowserSubView<FakeDivider>);
        CMediaBrowserDirector::SetVisiblePreference(true);
        CPreferences::SaveNamedSInt32(TMediaBrowserView::kDefaultContentType,
                                      TCFString(TMediaBrowserView::kContentTypePref));
        host.main.resize(500, 400);
        host.main.show();
        application = std::make_unique<CApplication>();
        application->InitializeApp();
        Open();
    }
    void Open()
    {
        director = std::make_unique<CMediaBrowserDirector>(application.get());
        director->IMediaBrowserDirector(application.get());
        view = director->GetMainView();
    }
    void TearDown() override
    {
        director.reset();
        application.reset();
        TMediaBrowserView::SetSubViewMaker(kMediaSourceMovieFolders, nullptr);
        TMediaBrowserView::SetSubViewMaker(kMediaSourceDVDVideo, nullptr);
        FakeDivider::sMakeSource = nullptr;
    }
    FakeDivider* Current() { return dynamic_cast<FakeDivider*>(view->GetCurrentSubView()); }
    CMediaBrowserTestTable* Items()
    {
        return dynamic_cast<CMediaBrowserTestTable*>(Current()->GetItemTable());
    }

    QTemporaryDir folder;
    std::string movie;
    FakeHost host;
    std::unique_ptr<CApplication> application;
    std::unique_ptr<CMediaBrowserDirector> director;
    TMediaBrowserView* view = nullptr;
};

TEST_F(Window, TheStoredContentTypeChoosesWhatShowsAndHiddenKindsFallBack)
{
    // The default (the music library, not offered) shows the movie folders.
    EXPECT_EQ(view->GetContentType(), kMediaSourceMovieFolders);
    ASSERT_NE(Current(), nullptr);
    EXPECT_TRUE(view->GetSubViewWidget(kMediaSourceMovieFolders)->isVisibleTo(view->GetView()));
    // The TV recorder's archive is not installed: it falls back, and its item is hidden.
    view->SetContentType(kMediaSourceKavri);
    EXPECT_EQ(view->GetContentType(), kMediaSourceMovieFolders);
    // What was chosen last opens again after a restart: the file browser, with its own subview, and the
    // movie folders.
    director.reset();
    CPreferences::SaveNamedSInt32(kMediaSourceFileBrowser, TCFString(TMediaBrowserView::kContentTypePref));
    Open();
    EXPECT_EQ(view->GetContentType(), kMediaSourceFileBrowser);
    EXPECT_NE(dynamic_cast<FileBrowserMBSubView*>(view->GetCurrentSubView()), nullptr);
    director.reset();
    CPreferences::SaveNamedSInt32(kMediaSourceMovieFolders, TCFString(TMediaBrowserView::kContentTypePref));
    Open();
    EXPECT_EQ(view->GetContentType(), kMediaSourceMovieFolders);
    EXPECT_TRUE(view->GetSubViewWidget(kMediaSourceMovieFolders)->isVisibleTo(view->GetView()));
}

TEST_F(Window, SwitchingTypesMakesEachSubviewOnceAndShowsOnlyTheChosenOne)
{
    view->SetContentType(kMediaSourceMovieFolders);
    QWidget* movies = view->GetSubViewWidget(kMediaSourceMovieFolders);
    ASSERT_NE(movies, nullptr);
    view->GetContentPopup()->setCurrentIndex(
        int(TMediaBrowserView::BrowserContentTypeToMenuIndex(kMediaSourceDVDVideo) - 1));
    QTest::qWait(0);
    Q_EMIT view->GetContentPopup()->activated(view->GetContentPopup()->currentIndex());
    QWidget* discs = view->GetSubViewWidget(kMediaSourceDVDVideo);
    ASSERT_NE(discs, nullptr);
    EXPECT_TRUE(discs->isVisibleTo(view->GetView()));
    EXPECT_FALSE(movies->isVisibleTo(view->GetView()));
    view->SetContentType(kMediaSourceMovieFolders);
    EXPECT_EQ(view->GetSubViewWidget(kMediaSourceMovieFolders), movies) << "made once";
    EXPECT_TRUE(movies->isVisibleTo(view->GetView()));
    int32_t stored = 0;
    CPreferences::RestoreNamedSInt32(stored, TCFString(TMediaBrowserView::kContentTypePref));
    EXPECT_EQ(stored, kMediaSourceMovieFolders);
}

// The search, whose panel is taller than the browser leaves a list, is made and shown after the movie
// folders: their divider keeps its panes, the pop-up of lists and the table, where it was squeezed to
// nothing by the new subview shown beside it and stayed so when the movie folders came back.
TEST_F(Window, AnotherContentTypeLeavesTheMovieFoldersPanesWhereTheyWere)
{
    view->GetView()->window()->resize(340, 560);
    view->GetView()->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->GetView()->window()));
    view->SetContentType(kMediaSourceMovieFolders);
    const auto panes = [&] {
        return std::pair{Current()->GetSubview1().Get()->height(), Current()->GetSubview2().Get()->height()};
    };
    // The divider has laid out its panes once the window is up.
    QTRY_VERIFY_WITH_TIMEOUT(panes().first > 0 && panes().second > 0, 10000);
    const auto before = panes();
    view->SetContentType(kMediaSourceSpotlight);
    QWidget* search = view->GetSubViewWidget(kMediaSourceSpotlight);
    ASSERT_NE(search, nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(search->isVisible(), 10000);
    view->SetContentType(kMediaSourceMovieFolders);
    QTRY_VERIFY_WITH_TIMEOUT(view->GetSubViewWidget(kMediaSourceMovieFolders)->isVisible(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(panes(), before, 10000);
}

TEST_F(Window, TypingInTheSearchFieldFiltersAtEveryKey)
{
    CMediaBrowserStorage* storage = Items()->GetStorage();
    QLineEdit* search = view->GetSearchField();
    const std::pair<char, int> keys[] = {{'b', 2}, {'e', 2}, {'l', 1}, {'x', 0}};
    for (const auto& [key, rows] : keys) {
        QTest::keyClick(search, key);
        EXPECT_EQ(storage->GetNumItems(), rows) << "after " << key;
    }
    QTest::keyClick(search, Qt::Key_Backspace);
    EXPECT_EQ(storage->GetNumItems(), 1);
    search->clear();  // the clear button does this
    EXPECT_EQ(storage->GetNumItems(), 4);

    // Another content type starts with an empty field, and its clear button goes with the text.
    QTest::keyClick(search, 'b');
    view->SetContentType(kMediaSourceMovieFolders);
    EXPECT_TRUE(search->text().isEmpty());
    QTest::qWait(400);  // the button fades out
    for (QToolButton* button : search->findChildren<QToolButton*>())
        EXPECT_EQ(button->property("opacity").toDouble(), 0.0) << "a clear button over an empty field";
}

TEST_F(Window, AddHandsTheSelectionToTheDocumentAsASimulatedDrop)
{
    EXPECT_FALSE(view->GetAddButton()->isEnabled()) << "nothing selected";
    Items()->SelectCell(1, false, true);
    Items()->SelectCell(3, true, true);
    ASSERT_TRUE(view->GetAddButton()->isEnabled());
    QTest::mouseClick(view->GetAddButton(), Qt::LeftButton);
    ASSERT_EQ(host.drops.size(), 1u);
    const FakeHost::Drop& drop = host.drops.front();
    ASSERT_EQ(drop.entries.size(), 2u);
    CMediaBrowserSource* source = CMediaBrowserSource::FindLiveSource(drop.entries[0].sourceID);
    ASSERT_EQ(source, FakeDivider::sLastSource);
    EXPECT_EQ(source->GetItemTitle(drop.entries[0].id).UTF8(), "Beach");
    EXPECT_EQ(source->GetItemTitle(drop.entries[1].id).UTF8(), "Mountains");
    EXPECT_EQ(drop.destination, 0);
    EXPECT_EQ(drop.flags & CDropData::kFromDestinationMenu, 0u);
    // From the destination menu: the named destinations only, and the drop says where it came from.
    std::unique_ptr<QMenu> menu(Current()->CopyContextualMenuForView(CGPoint{0, 0}, Items(), false));
    ASSERT_NE(menu, nullptr);
    QMenu* addTo = nullptr;
    for (QAction* action : menu->actions())
        if (action->menu() != nullptr)
            addTo = action->menu();
    ASSERT_NE(addTo, nullptr);
    ASSERT_EQ(addTo->actions().size(), 1);
    EXPECT_EQ(addTo->actions()[0]->text(), QStringLiteral("Holiday"));
    view->DropSelectedItemsOnDestination(1, false);
    ASSERT_EQ(host.drops.size(), 2u);
    EXPECT_EQ(host.drops[1].destination, 1);
    EXPECT_NE(host.drops[1].flags & CDropData::kFromDestinationMenu, 0u);
    // A mode that fails to take the items says so, and nothing is thrown at the event loop.
    host.refuses = true;
    const AlertLog alerts;
    QTest::mouseClick(view->GetAddButton(), Qt::LeftButton);
    EXPECT_EQ(alerts.messages.size(), 1u);
    host.refuses = false;
    // A mode that takes nothing disables Add.
    host.canAdd = false;
    view->CheckAddButtonState();
    EXPECT_FALSE(view->GetAddButton()->isEnabled());
}

TEST_F(Window, PlaysTitleShowsPlayingWhileAPreviewPlays)
{
    // A short grainy clip made by an outside tool.
    const int made = QProcess::execute(
        QStringLiteral("ffmpeg"),
        {"-v", "error", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=3", "-vf",
         "noise=alls=30:allf=t", "-pix_fmt", "yuv420p", "-y", QString::fromStdString(movie)});
    ASSERT_EQ(made, 0);
    Items()->SelectCell(2, false, true);
    ASSERT_TRUE(view->GetPlayButton()->isEnabled());
    EXPECT_FALSE(view->PlayShowsPlaying());
    bool sawPlaying = false;
    bool stillPlayingAfterStop = true;
    // While the preview's window is up, watch for the playing state; then a second press stops and
    // closes it. A preview that never plays is closed after a while and the test fails.
    QTimer watch;
    int ticks = 0;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        FakeDivider* current = Current();
        if (current->GetPreview() == nullptr)
            return;
        if (view->PlayShowsPlaying() && current->IsPlaying()) {
            sawPlaying = true;
            watch.stop();
            view->DoPlay();
            stillPlayingAfterStop = view->PlayShowsPlaying();
        } else if (++ticks > 200) {
            watch.stop();
            current->DoStop();
        }
    });
    watch.start(50);
    QTest::mouseClick(view->GetPlayButton(), Qt::LeftButton);
    EXPECT_TRUE(sawPlaying);
    EXPECT_FALSE(stillPlayingAfterStop);
    EXPECT_FALSE(view->PlayShowsPlaying());
    EXPECT_EQ(Current()->GetPreview(), nullptr);
}

TEST_F(Window, NestedHideRequestsAndTheMainWindowDecideWhenItShows)
{
    director->ShowMediaBrowser(false);
    ASSERT_TRUE(director->IsMediaBrowserVisible());
    director->IncrementHide();
    director->IncrementHide();
    EXPECT_FALSE(director->IsMediaBrowserVisible());
    director->DecrementHide();
    EXPECT_FALSE(director->IsMediaBrowserVisible()) << "one request is still open";
    director->DecrementHide();
    EXPECT_TRUE(director->IsMediaBrowserVisible());
    director->DecrementHide();
    EXPECT_EQ(CMediaBrowserDirector::GetHideLevel(), 0) << "a release below 0 clamps";
    director->IncrementHide();
    director->DecrementHide();
    EXPECT_TRUE(director->IsMediaBrowserVisible());

    // The window system's notices come in their own time.
    host.main.showMinimized();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !director->IsMediaBrowserVisible(); }, 10000));
    host.main.showNormal();
    EXPECT_TRUE(QTest::qWaitFor([&] { return director->IsMediaBrowserVisible(); }, 10000));

    // Not while the document writes, nor when the user closed it.
    director->HideMediaBrowser(false);
    host.writing = true;
    director->ShowMediaBrowser(false);
    EXPECT_FALSE(director->IsMediaBrowserVisible());
    host.writing = false;
    CMediaBrowserDirector::SetVisiblePreference(false);
    director->ShowMediaBrowser(false);
    EXPECT_FALSE(director->IsMediaBrowserVisible());
}

}  // namespace

// The browser's first place: beside the main window where the screen has room for it, narrowed beside
// it where there is room for less, and never past the screen's edge, nor taller than the screen.
TEST(MediaBrowserPlace, BesideTheMainWindowAndInsideTheScreen)
{
    const QSize browser(342, 580);
    const int narrowest = 279;
    const QRect screen(0, 0, 1280, 900);
    // At scale 2 on a screen 1920 by 1080, the program has 960 by 540.
    const QRect doubled(0, 0, 960, 540);
    struct Case {
        const char* what;
        QRect main;
        QRect room;
        QRect expected;
    } const cases[] = {
        {"room on the right", QRect(80, 40, 600, 600), screen, QRect(688, 40, 342, 580)},
        {"room on the left only", QRect(500, 40, 700, 600), screen, QRect(150, 40, 342, 580)},
        // The main window as it first opens on a screen 1280 wide.
        {"room on the right for less", QRect(80, 40, 881, 649), screen, QRect(969, 40, 303, 580)},
        {"room on the left for less", QRect(300, 40, 881, 649), screen, QRect(8, 40, 284, 580)},
        {"room on neither side", QRect(200, 40, 950, 649), screen, QRect(1280 - 8 - 342, 40, 342, 580)},
        {"low on the screen", QRect(80, 500, 600, 600), screen, QRect(688, 900 - 8 - 580, 342, 580)},
        {"a screen lower than the browser", QRect(40, 20, 881, 495), doubled,
         QRect(960 - 8 - 342, 8, 342, 524)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const QRect place = CMediaBrowserDirector::PlaceBeside(test.main, browser, narrowest, test.room);
        EXPECT_EQ(place, test.expected);
        EXPECT_TRUE(test.room.contains(place));
        if (place.width() < browser.width()) {
            EXPECT_FALSE(place.intersects(test.main)) << "narrowed, it stands beside the main window";
        }
    }
}

// A sound played where no sound output can be opened (no device, no wave file to stand for one) is not
// shown as playing in silence: the user is told that no sound output is available.
TEST_F(Window, SoundWithNoOutputIsToldAndNotPlayed)
{
    const char* file = std::getenv("QUILVAR_SOUND_FILE");
    const std::string kept = file != nullptr ? file : "";
    ::unsetenv("QUILVAR_SOUND_FILE");
    const bool output = platform::media::HasSoundOutput();
    if (!output) {
        const std::string tone = folder.filePath(QStringLiteral("tone.wav")).toStdString();
        ASSERT_EQ(QProcess::execute(QStringLiteral("sox"),
                                    {"-n", "-r", "44100", "-c", "2", QString::fromStdString(tone), "synth",
                                     "2", "sine", "440", "gain", "-12"}),
                  0);
        AlertLog alerts;
        std::unique_ptr<CMediaPreview> preview =
            CMediaPreview::CreatePreviewWithOwnerForFile(nullptr, TFSSpec::FromPOSIXPath(tone));
        ASSERT_NE(preview, nullptr);
        preview->DoPlay();
        EXPECT_FALSE(preview->IsPlaying());
        ASSERT_EQ(alerts.messages.size(), 1u);
        EXPECT_TRUE(alerts.messages[0].contains(QStringLiteral("No sound output is available")))
            << alerts.messages[0].toStdString();
    }
    if (!kept.empty())
        ::setenv("QUILVAR_SOUND_FILE", kept.c_str(), 1);
    if (output)
        GTEST_SKIP() << "this machine has a sound output";
}
