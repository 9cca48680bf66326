#include "core/LException.h"
#include "core/ui/ULaunchUtils.h"
#include "platform/Errors.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <QElapsedTimer>
#include <QFile>
#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

class RecordingLauncher : public IDesktopLauncher {
public:
    RecordingLauncher() : fBefore(SetDesktopLauncher(this)) {}
    ~RecordingLauncher() override { SetDesktopLauncher(fBefore); }
    int32_t OpenURL(const std::string& url) override
    {
        fOpened.push_back(url);
        return 0;
    }
    int32_t OpenFile(const std::string& path) override
    {
        fOpened.push_back(path);
        return 0;
    }
    int32_t LaunchApplication(const std::string& entry) override
    {
        fOpened.push_back(entry);
        return 0;
    }
    bool IsApplicationRunning(const std::string&) override { return false; }
    std::vector<std::string> fOpened;

private:
    IDesktopLauncher* fBefore = nullptr;
};

}  // namespace

TEST(Launch, ATextThatIsNoURLStartsNothing)
{
    RecordingLauncher launcher;
    for (const char* text : {"", "not a url", "relative/path.html", "http://exa mple.com/"})
        EXPECT_EQ(UURLAccess::LaunchURL(text), kErrFileNotFound) << text;
    EXPECT_TRUE(launcher.fOpened.empty());
    EXPECT_EQ(UURLAccess::LaunchURL("https://example.com/help?topic=burn&x=1"), 0);
    EXPECT_EQ(launcher.fOpened, (std::vector<std::string>{"https://example.com/help?topic=burn&x=1"}));
}

// The desktop's opener is a program on the path; a fake one records what it was handed.
TEST(Launch, URLsAndFilesReachTheDesktopsOpenerAsOneArgument)
{
    const TempFolder folder;
    const std::string record = folder.Path().string() + "/opened";
    WriteText(folder.Path() / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#:$1\" >> '" + record + "'\n");
    std::filesystem::permissions(folder.Path() / "xdg-open", std::filesystem::perms::owner_all);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (folder.Path().string() + ":" + oldPath).c_str(), 1);
    const std::string document = folder.Path().string() + "/my disc; $(touch x).txt";
    WriteText(document, "x");
    EXPECT_EQ(UURLAccess::LaunchURL("https://example.com/a b"), kErrFileNotFound);
    EXPECT_EQ(UURLAccess::LaunchURL("https://example.com/a%20b"), 0);
    EXPECT_EQ(ULaunchUtils::LaunchFileFromFinder(TFSSpec::FromPOSIXPath(document)), 0);
    EXPECT_EQ(ULaunchUtils::LaunchFileFromFinder(TFSSpec::FromPOSIXPath(document + ".missing")),
              kErrFileNotFound);
    setenv("PATH", oldPath.c_str(), 1);
    QElapsedTimer timer;
    timer.start();
    std::string text;
    while (timer.elapsed() < 5000) {
        text = std::filesystem::exists(record) ? ReadText(record) : "";
        if (std::count(text.begin(), text.end(), '\n') >= 2)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_THAT(text, testing::HasSubstr("1:https://example.com/a%20b\n"));
    EXPECT_THAT(
        text, testing::HasSubstr("1:file://" + folder.Path().string() + "/my%20disc;%20$(touch%20x).txt\n"));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "x"));
}

TEST(Launch, BundlesAreFoundAboveTheirContents)
{
    const TempFolder folder;
    const std::string app = folder.Path().string() + "/Player.app";
    std::filesystem::create_directories(app + "/Contents/MacOS");
    std::string bundle;
    EXPECT_TRUE(ULaunchUtils::FindBundleForPath(app + "/Contents/MacOS/Player", bundle));
    EXPECT_EQ(bundle, app);
    EXPECT_TRUE(ULaunchUtils::FindBundleForPath(app, bundle));
    EXPECT_EQ(bundle, app);
    EXPECT_FALSE(ULaunchUtils::FindBundleForPath(folder.Path().string() + "/plain.txt", bundle));
    EXPECT_TRUE(bundle.empty());
}

TEST(Launch, UniqueNamesCountUpAndTempFilesAreNew)
{
    const TempFolder folder;
    WriteText(folder.Path() / "a.txt", "");
    WriteText(folder.Path() / "a_1.txt", "");
    std::string name;
    EXPECT_EQ(GetUniquePathInFolder(folder.Path().string(), "a", "txt", name), 0);
    EXPECT_EQ(name, "a_2.txt");
    EXPECT_EQ(GetUniquePathInFolder(folder.Path().string(), "a", ".txt", name), 0);
    EXPECT_EQ(name, "a_2.txt");
    EXPECT_EQ(GetUniquePathInFolder(folder.Path().string(), "b", "", name), 0);
    EXPECT_EQ(name, "b");
    for (int n = 0; n <= 99; ++n)
        WriteText(folder.Path() / ("c" + (n ? "_" + std::to_string(n) : std::string())), "");
    EXPECT_EQ(GetUniquePathInFolder(folder.Path().string(), "c", "", name), kErrFileNotFound);
    TFSSpec first;
    TFSSpec second;
    ASSERT_EQ(MakeTempFile("quilvar-test", "iso", first), 0);
    ASSERT_EQ(MakeTempFile("quilvar-test", "iso", second), 0);
    EXPECT_NE(first.GetPOSIXPath(), second.GetPOSIXPath());
    EXPECT_TRUE(std::filesystem::exists(first.GetPOSIXPath()));
    std::filesystem::remove(first.GetPOSIXPath());
    std::filesystem::remove(second.GetPOSIXPath());
}

TEST(Launch, UnknownCompanionsAreNotLaunched)
{
    RecordingLauncher launcher;
    EXPECT_THROW(ULaunchUtils::LaunchBestApp(0x3F3F3F3F), LException);
    ULaunchUtils::LaunchBestApp(0);
    EXPECT_TRUE(launcher.fOpened.empty());
}
