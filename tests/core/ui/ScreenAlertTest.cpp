#include "core/Failure.h"
#include "core/LException.h"
#include "core/threads/LXThread.h"
#include "core/ui/ULaunchUtils.h"
#include "core/ui/UMessenger.h"
#include "platform/Errors.h"
#include "platform/MainLoop.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <gmock/gmock.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

// These tests put alerts on a real X display with a window manager and answer them with real key
// presses. The outer test starts the display and runs the inner ones in a program of their own.

namespace {

constexpr const char* kScreenVariable = "QUILVAR_ALERT_SCREEN";
constexpr const char* kDisplayVariable = "QUILVAR_ALERT_DISPLAY";  // the test main hides DISPLAY
constexpr const char* kTitle = "Alert keys";

class Worker : public LXThread::Runner {
public:
    explicit Worker(std::function<void()> body)
        : Runner(LXThread::Group::kFreeLevel, nullptr, nullptr), fBody(std::move(body))
    {
    }
    void Run() override { fBody(); }

private:
    std::function<void()> fBody;
};

// Shell lines that wait up to 10 s for the alert to come up and have the keyboard (the window manager
// is asked again each second a loaded machine has not given it yet); the alert's window is left in $w.
std::string AlertHasTheKeyboard()
{
    return "w=$(xdotool search --sync --onlyvisible --name " + Quoted(std::string("^") + kTitle + "$") +
           " | head -1); for tick in $(seq 0 100); do [ \"$(xdotool getwindowfocus)\" = \"$w\" ] && break; "
           "[ $((tick % 10)) -eq 0 ] && xdotool windowactivate $w >/dev/null 2>&1; sleep 0.1; done; ";
}

// Shell lines that photograph the screen once it has stopped changing (two pictures a poll apart
// agree, for 5 s at most).
std::string StillScreen(const std::string& shot)
{
    return "last=; for _ in $(seq 25); do now=$(import -window root rgb:- 2>/dev/null | md5sum); "
           "[ \"$now\" = \"$last\" ] && break; last=$now; sleep 0.2; done; import -window root " +
           Quoted(shot) + "; ";
}

// From a worker, asks the question of alert 250; meanwhile a plain thread waits for the alert's
// window, photographs the screen and presses `key`.
int AskWithKey(const std::string& key, const std::string& shot)
{
    std::atomic<int> answer{0};
    std::thread presser([&] { Shell(AlertHasTheKeyboard() + StillScreen(shot) + "xdotool key " + key); });
    auto* const worker = new Worker([&] {
        UMessenger::ParamText("Erase the disc \"Backup ^1 (old)\"?", "Everything on it is lost.", "", "");
        answer = UMessenger::PresentAlert(250, 3);
    });
    worker->GetThread()->Resume();
    QElapsedTimer timer;
    timer.start();
    while (answer == 0 && timer.elapsed() < 20000) {
        LXThread::Yield(nullptr);
        platform::WaitForEvents(5);
    }
    presser.join();
    return answer;
}

// Raised a few calls down, as a job's failure is.
[[noreturn]] void ReadTheInformationFile()
{
    LException::Throw(kErrEndOfFile, TCFString("The information file VTS_01_0.IFO ends early."));
}

// From a worker, shows the failure's alert; the user opens its details with Alt+D, the screen is
// photographed, and Return closes the alert.
void ShowFailureAndOpenItsDetails(const std::string& shot)
{
    std::atomic<bool> done{false};
    std::thread presser([&] {
        // The details make the alert taller once they show.
        Shell(AlertHasTheKeyboard() +
              "before=$(xdotool getwindowgeometry $w); xdotool key alt+d; "
              "for _ in $(seq 100); do [ \"$(xdotool getwindowgeometry $w)\" != \"$before\" ] && break; "
              "sleep 0.1; done; " +
              StillScreen(shot) + "xdotool key Return");
    });
    auto* const worker = new Worker([&] {
        try {
            ReadTheInformationFile();
        } catch (const LException& failure) {
            ErrorAlert(failure);
        }
        done = true;
    });
    worker->GetThread()->Resume();
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 20000) {
        LXThread::Yield(nullptr);
        platform::WaitForEvents(5);
    }
    presser.join();
    EXPECT_TRUE(done) << "the alert was not answered";
}

}  // namespace

TEST(AlertScreen, RealKeysChooseTheDefaultAndTheCancelButton)
{
    if (std::getenv(kScreenVariable))
        GTEST_SKIP() << "the inner run";
    const TempFolder folder;
    const std::string display = ":" + std::to_string(50 + getpid() % 40);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The desktop's opener is a program on the path; a fake one records what it was handed.
    WriteText(folder.Path() / "xdg-open",
              "#!/bin/sh\nprintf '%s\\n' \"$#:$1\" >> \"$(dirname \"$0\")/opened\"\n");
    std::filesystem::permissions(folder.Path() / "xdg-open", std::filesystem::perms::owner_all);
    const std::string inner = "PATH=" + Quoted(folder.Path().string()) + ":\"$PATH\" " + kDisplayVariable +
                              "=" + display + " " + kScreenVariable + "=" + Quoted(folder.Path().string()) +
                              " " + Quoted(self) +
                              " --gtest_filter='AlertScreenInner.*' -platform xcb -display " + display;
    const ShellResult run = Shell(
        "Xvfb " + display + " -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 & x=$!; d=" + display +
        "; for _ in $(seq 300); do DISPLAY=$d xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; "
        "done; DISPLAY=$d openbox >/dev/null 2>&1 & w=$!; "
        "for _ in $(seq 300); do DISPLAY=$d xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | "
        "grep -q 'window id' && break; sleep 0.1; done; " +
        inner + "; r=$?; kill $w $x; exit $r");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_THAT(run.output, testing::HasSubstr("[  PASSED  ] 3 tests"));
    for (const char* shot : {"return.png", "escape.png", "details.png"})
        EXPECT_GT(std::filesystem::file_size(folder.Path() / shot), 1000u) << shot;
    if (const char* keep = std::getenv("QUILVAR_KEEP_SHOTS")) {
        std::filesystem::copy(folder.Path() / "return.png", keep,
                              std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy(folder.Path() / "details.png", std::string(keep) + ".details.png",
                              std::filesystem::copy_options::overwrite_existing);
    }
}

TEST(AlertScreenInner, URLsAndFilesReachTheDesktopsOpenerAsOneArgument)
{
    const char* const folder = std::getenv(kScreenVariable);
    if (!folder)
        GTEST_SKIP() << "runs inside AlertScreen";
    const std::string document = std::string(folder) + "/my disc; $(touch x).txt";
    WriteText(document, "x");
    EXPECT_EQ(UURLAccess::LaunchURL("https://example.com/a b"), kErrFileNotFound);
    EXPECT_EQ(UURLAccess::LaunchURL("https://example.com/a%20b?x=1&y=2"), 0);
    EXPECT_EQ(ULaunchUtils::LaunchFileFromFinder(TFSSpec::FromPOSIXPath(document)), 0);
    EXPECT_EQ(ULaunchUtils::LaunchFileFromFinder(TFSSpec::FromPOSIXPath(document + ".missing")),
              kErrFileNotFound);
    const std::string record = std::string(folder) + "/opened";
    QElapsedTimer timer;
    timer.start();
    std::string text;
    while (timer.elapsed() < 5000) {
        text = std::filesystem::exists(record) ? ReadText(record) : "";
        if (std::count(text.begin(), text.end(), '\n') >= 2)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_THAT(text, testing::HasSubstr("1:https://example.com/a%20b?x=1&y=2\n"));
    EXPECT_THAT(text,
                testing::HasSubstr("1:file://" + std::string(folder) + "/my%20disc;%20$(touch%20x).txt\n"));
    EXPECT_FALSE(std::filesystem::exists(std::string(folder) + "/x"));
}

TEST(AlertScreenInner, ReturnAndEscapeFromAWorkersAlert)
{
    const char* const folder = std::getenv(kScreenVariable);
    if (!folder)
        GTEST_SKIP() << "runs inside AlertScreen";
    setenv("DISPLAY", std::getenv(kDisplayVariable), 1);
    StartThreadLayer();
    QApplication::setApplicationDisplayName(kTitle);
    EXPECT_EQ(AskWithKey("Return", std::string(folder) + "/return.png"), 4);  // Continue
    EXPECT_EQ(AskWithKey("Escape", std::string(folder) + "/escape.png"), 3);  // Cancel
    EXPECT_EQ(AskWithKey("ctrl+period", std::string(folder) + "/period.png"), 3);
    EXPECT_EQ(AskWithKey("KP_Enter", std::string(folder) + "/enter.png"), 4);
}

// A failure's alert says what happened; its details, opened from the keyboard, say where it was raised.
TEST(AlertScreenInner, AFailuresDetailsOpenFromTheKeyboard)
{
    const char* const folder = std::getenv(kScreenVariable);
    if (!folder)
        GTEST_SKIP() << "runs inside AlertScreen";
    setenv("DISPLAY", std::getenv(kDisplayVariable), 1);
    StartThreadLayer();
    UMessenger::InstallErrorPresenter();
    QApplication::setApplicationDisplayName(kTitle);
    ShowFailureAndOpenItsDetails(std::string(folder) + "/details.png");
    UMessenger::RemoveErrorPresenter();
}
