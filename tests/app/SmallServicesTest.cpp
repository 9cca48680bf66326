// Completion notices, over the desktop's notification service on a private session bus and through
// the sender seam; the hiding scopes of the floating tool windows; the search-index exclusion, which
// this desktop does not offer.
#include "app/CCompletionNotices.h"
#include "app/CReadmeWindow.h"
#include "app/UFloatingWindowHiding.h"
#include "core/types/TCFString.h"
#include "platform/windowing/WindowNotice.h"

#include "support/PrivateBus.h"
#include "support/ui/EventLoopTools.h"

#include <QFile>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <gmock/gmock.h>

#include <algorithm>

namespace {

// A tool window that only remembers whether it shows.
class ToolWindow : public IFloatingToolWindow {
public:
    explicit ToolWindow(bool visible) : fVisible(visible) {}
    bool IsToolWindowVisible() const override { return fVisible; }
    void HideToolWindow() override
    {
        fVisible = false;
        ++fHides;
    }
    void ShowToolWindow() override
    {
        fVisible = true;
        ++fShows;
    }
    bool fVisible = false;
    int fHides = 0;
    int fShows = 0;
};

TEST(CompletionNotices, AFinishedJobsNoticeNamesWhatWasMadeAndCountsOnlyAnsweredOnes)
{
    std::vector<std::pair<QString, QString>> sent;
    uint32_t answer = 7;
    const CCompletionNotices notices([&](const QString& summary, const QString& body) {
        sent.emplace_back(summary, body);
        return answer;
    });
    EXPECT_EQ(notices.PostFinished(kNoticeCopyFinished, "Holiday.iso"), 7u);
    answer = 0;  // no notification service in this session
    EXPECT_EQ(notices.PostFinished(kNoticeDiscWritten, "Holiday"), 0u);
    EXPECT_EQ(notices.GetAnsweredCount(), 1);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].first, "Copy finished");
    EXPECT_EQ(sent[0].second, "Holiday.iso is ready.");
    EXPECT_EQ(sent[1].first, "Disc written");
    EXPECT_EQ(sent[1].second, "Holiday can be taken out of the recorder.");
}

// The window shows a notice's summary and body on one line: the body does not say again what the summary
// said ("Disc image saved “X.iso” was saved.").
TEST(CompletionNotices, NoBodyRepeatsTheWordsOfItsSummary)
{
    for (const int16_t index : {kNoticeCopyFinished, kNoticeExportFinished, kNoticeDiscWritten,
                                kNoticeImageSaved, kNoticeImagesSaved, kNoticeExportsFinished}) {
        const QString summary = TCFString(kNoticesList, index).Ref();
        const QString body = TCFString(kNoticesList, int16_t(index + 1)).Ref();
        SCOPED_TRACE(summary.toStdString() + " / " + body.toStdString());
        ASSERT_FALSE(summary.isEmpty());
        ASSERT_FALSE(body.isEmpty());
        const QString verb = summary.section(u' ', -1);  // "saved", "written", "finished"
        EXPECT_FALSE(body.contains(verb, Qt::CaseInsensitive));
        const QString thing = summary.section(u' ', 0, -2).toLower();  // "disc image", "disc images"
        EXPECT_FALSE(body.toLower().contains(thing));
    }
}

// A finished job is told in its window even when the window was behind and the desktop has no service
// to show the notice (an export once ended with no word at all). A notice that names the file made offers
// to show it; when the desktop's opener finds nothing to show it with ("no method available", status 3),
// the window says so.
TEST(CompletionNotices, TheWindowIsToldEvenWithoutAServiceAndItsShowButtonSaysWhenNothingShowsTheFile)
{
    QTemporaryDir folder;
    const QString made = folder.filePath("Trip.m4v");
    QFile(made).open(QIODevice::WriteOnly);
    // The desktop's opener, as a session without a file manager has it.
    const QString opener = folder.filePath("xdg-open");
    QFile script(opener);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho 'xdg-open: no method available for opening' \"$1\" >&2\nexit 3\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", folder.path().toUtf8() + ":" + path);
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");

    int asked = 0;
    const CCompletionNotices notices([&](const QString&, const QString&) {
        ++asked;
        return 0u;  // nothing answers
    });
    QWidget window;
    window.resize(640, 400);
    for (const bool inFront : {false, true}) {
        SCOPED_TRACE(inFront ? "in front" : "behind");
        asked = 0;
        notices.PostJobEnded(&window, inFront, kNoticeExportFinished, "Trip.m4v", made.toStdString());
        EXPECT_EQ(WindowNoticeText(&window), "Export finished: Trip.m4v has been saved.");
        EXPECT_EQ(asked, inFront ? 0 : 1) << "the desktop is asked only for a window behind";
    }
    auto* const show = window.findChild<QPushButton*>("windowNoticeAction");
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(show->text(), "Show in Folder");
    show->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return WindowNoticeText(&window).startsWith("Not shown"); }, 20000))
        << WindowNoticeText(&window).toStdString();
    EXPECT_EQ(WindowNoticeText(&window), "Not shown: No program of this desktop could show “Trip.m4v”.");

    qputenv("PATH", path);
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
}

// In a child on a private session bus whose traffic a monitor records.
TEST(OnPrivateSessionBus, ANoticeGoesToTheNotificationService)
{
    if (!InPrivateBus())
        GTEST_SKIP();
    CCompletionNotices().PostFinished(kNoticeExportFinished, "Trip to the sea.mp4");
}

TEST(CompletionNotices, ANoticeTravelsOverThePrivateSessionBus)
{
    for (const char* tool : {"dbus-run-session", "dbus-monitor"})
        if (RunTool("sh", {"-c", QStringLiteral("command -v %1 || true").arg(tool)}).empty())
            GTEST_SKIP() << tool << " is not installed";
    QTemporaryDir folder;
    const QString log = folder.filePath("bus.log");
    // The monitor subscribes before the program posts; it ends with the bus.
    const ShellResult run =
        RunInPrivateBus("",
                        "dbus-monitor --session \"interface='org.freedesktop.Notifications'\" > " +
                            Quoted(log.toStdString()) + " 2>&1 & sleep 1 && ",
                        "OnPrivateSessionBus.*");
    EXPECT_EQ(run.status, 0) << run.output;
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString traffic = QString::fromUtf8(file.readAll());
    EXPECT_THAT(traffic.toStdString(), testing::HasSubstr("member=Notify"));
    EXPECT_THAT(traffic.toStdString(), testing::HasSubstr("string \"Export finished\""));
    EXPECT_THAT(traffic.toStdString(), testing::HasSubstr("string \"Trip to the sea.mp4 has been saved.\""));
    EXPECT_THAT(traffic.toStdString(), testing::HasSubstr("string \"Quilvar\""));
}

// The browser as it keeps its hide requests: shown only while none is open and the user wants it.
class HidingBrowser : public IFloatingToolWindow {
public:
    explicit HidingBrowser(bool wanted) : fWanted(wanted) {}
    bool IsToolWindowVisible() const override { return fWanted && fRequests <= 0; }
    void HideToolWindow() override { ++fRequests; }
    void ShowToolWindow() override { fRequests = std::max(0, fRequests - 1); }
    bool fWanted = false;
    int fRequests = 0;
};

TEST(FloatingWindowHiding, NestedScopesHideTheBrowserFromTheOutermostBeginningToItsEnd)
{
    HidingBrowser browser(true);
    UFloatingWindowHiding::SetMediaBrowser(&browser);
    {
        const StHideMediaBrowser outer;
        EXPECT_FALSE(browser.IsToolWindowVisible());
        {
            const StHideMediaBrowser inner;
            EXPECT_EQ(UFloatingWindowHiding::GetMediaBrowserHideCount(), 2);
            EXPECT_EQ(browser.fRequests, 1);
        }
        EXPECT_FALSE(browser.IsToolWindowVisible());
    }
    EXPECT_TRUE(browser.IsToolWindowVisible());
    EXPECT_EQ(browser.fRequests, 0);
    // A browser the user had closed stays closed, and one that was hidden when the task began cannot be
    // brought back while it runs.
    browser.fWanted = false;
    {
        const StHideMediaBrowser scope;
        browser.fWanted = true;
        EXPECT_FALSE(browser.IsToolWindowVisible());
    }
    EXPECT_TRUE(browser.IsToolWindowVisible());
    // One made while a scope runs starts hidden, and its request is given back with the scope.
    UFloatingWindowHiding::SetMediaBrowser(nullptr);
    HidingBrowser late(true);
    {
        const StHideMediaBrowser scope;
        UFloatingWindowHiding::SetMediaBrowser(&late);
        EXPECT_FALSE(late.IsToolWindowVisible());
    }
    EXPECT_TRUE(late.IsToolWindowVisible());
    UFloatingWindowHiding::SetMediaBrowser(nullptr);
}

TEST(FloatingWindowHiding, TheEffectsWindowComesBackOnlyWhenItWasShowingAndStillExists)
{
    ToolWindow effects(true);
    UFloatingWindowHiding::SetEffectsWindow(&effects);
    {
        const StHideEffectsUIWindow scope;
        EXPECT_FALSE(effects.fVisible);
    }
    EXPECT_TRUE(effects.fVisible);
    effects.fVisible = false;
    {
        const StHideEffectsUIWindow scope;
    }
    EXPECT_FALSE(effects.fVisible);
    EXPECT_EQ(effects.fShows, 1);
    {
        effects.fVisible = true;
        const StHideEffectsUIWindow scope;
        UFloatingWindowHiding::SetEffectsWindow(nullptr);  // closed meanwhile
    }
    EXPECT_FALSE(effects.fVisible);
    const StHideEffectsUIWindow withoutWindow;  // nothing to hide, nothing fails
}

TEST(SearchIndexExclusion, WithoutAServiceNothingIsAskedAndRequestsReportIt)
{
    EXPECT_TRUE(USearchIndex::IsExcluded("/any/folder"));
    EXPECT_EQ(USearchIndex::ExcludeIfNeeded("/any/folder"), 0);
    EXPECT_EQ(USearchIndex::SetExclusion("/any/folder", true), USearchIndex::kErrNoExclusionService);
}

}  // namespace

// Help opens a page for the person using the program, read from its top, not the developers' README.
TEST(HelpWindow, ShowsTheUsersPageFromItsStart)
{
    CReadmeWindow& help = CReadmeWindow::ShowShared();
    auto* text = help.findChild<QTextBrowser*>(QStringLiteral("ReadmeText"));
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&help));
    EXPECT_TRUE(text->toPlainText().startsWith(QStringLiteral("Quilvar Help")));
    EXPECT_TRUE(text->toPlainText().contains(QStringLiteral("Copying a DVD")));
    EXPECT_FALSE(text->toPlainText().contains(QStringLiteral("make test"))) << "no building instructions";
    EXPECT_EQ(text->textCursor().position(), 0);
    EXPECT_EQ(text->verticalScrollBar()->value(), text->verticalScrollBar()->minimum());
    help.close();
}
