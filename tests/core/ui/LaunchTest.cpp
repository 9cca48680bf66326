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
    int32_t LaunchApplication(const std::string& entry, const std::vector<std::string>&) override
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
