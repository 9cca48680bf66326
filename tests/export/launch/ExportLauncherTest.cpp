// Handing a finished export to the desktop: which formats offer it, and what the opener is given. A
// stand-in opener on the search path writes down the arguments it was started with, one per line.
#include "export/launch/ExportLauncher.h"
#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"
#include "platform/Errors.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// While it lives, the search path starts with a folder that holds a stand-in "xdg-open" (when asked
// for), followed by the system's tools only when there is one.
class StandInOpener {
public:
    explicit StandInOpener(bool present)
    {
        const char* path = std::getenv("PATH");
        fOldPath = path != nullptr ? path : "";
        if (present) {
            const fs::path opener = fBin / "xdg-open";
            WriteText(opener, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                  Log().string() + ".part\"\nmv \"" + Log().string() + ".part\" \"" +
                                  Log().string() + "\"\n");
            fs::permissions(opener, fs::perms::owner_all);
        }
        // Without a stand-in, not even the system's own opener is to be found.
        ::setenv("PATH", (fBin.Path().string() + (present ? ":/usr/bin:/bin" : "")).c_str(), 1);
    }
    ~StandInOpener() { ::setenv("PATH", fOldPath.c_str(), 1); }
    StandInOpener(const StandInOpener&) = delete;
    StandInOpener& operator=(const StandInOpener&) = delete;

    fs::path Log() const { return fBin / "arguments.txt"; }
    // What the opener was given, once it has run; empty when it did not run within the wait.
    std::string WaitForArguments(std::chrono::seconds wait = std::chrono::seconds(20)) const
    {
        const auto end = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < end) {
            if (fs::exists(Log()))
                return ReadText(Log());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return {};
    }

private:
    TempFolder fBin;
    std::string fOldPath;
};

uint32_t Code(const char* text)
{
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint32_t(uint8_t(text[3]));
}

TEST(ExportLauncher, FormatsWithAFileApplicationOfferTheCheckBoxAndTheOthersShowItDisabled)
{
    const StandInOpener opener(true);
    const TCFString namedTitle(kExportPanelStrings, kLaunchCheckBoxNamed);
    ASSERT_TRUE(namedTitle.Ref().contains(QStringLiteral("^0")));
    struct Case {
        const char* format;
        bool launches;
    };
    const Case cases[] = {
        {"mpg4", true}, {"MooV", true},  {"dvc!", true},  {"DivX", true},  {"iPod", true}, {"iPdM", true},
        {"PSP ", true}, {"PSPA", true},  {"aac ", true},  {"alac", true},  {"ApTV", true}, {"WAVE", true},
        {"AIFF", true}, {"oggv", false}, {"flac", false}, {"zzzz", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        ExportLauncher* launcher = ExportLauncher::GetLauncherForFormat(Code(c.format));
        ASSERT_NE(launcher, nullptr);
        EXPECT_EQ(launcher->CanLaunch(), c.launches);
        // The box names the kind of application that takes the file; one that cannot says why.
        const TCFString kind = launcher->GetDefaultLaunchAppName();
        EXPECT_FALSE(kind.Ref().isEmpty());
        EXPECT_EQ(launcher->GetLaunchCheckBoxTitle().Ref(), TCFString(namedTitle).PlugParams(kind).Ref());
        EXPECT_EQ(launcher->GetDisabledReason().Ref().isEmpty(), c.launches);
        // One object per kind, shared by every caller.
        EXPECT_EQ(launcher, ExportLauncher::GetLauncherForFormat(Code(c.format)));
    }
    EXPECT_NE(ExportLauncher::GetLauncherForFormat(0), nullptr);
    EXPECT_FALSE(ExportLauncher::GetLauncherForFormat(0)->CanLaunch());
}

TEST(ExportLauncher, TheFileIsTheOpenersOneArgumentWhateverItsNameSays)
{
    const StandInOpener opener(true);
    TempFolder out;
    // A title from a tag may hold anything a shell would act on.
    const fs::path file = out / "Tom's \"Holiday\" $(touch pwned) -x; `id` & more.mp4";
    WriteText(file, "movie");
    ExportLauncher* launcher = ExportLauncher::GetLauncherForFormat(Code("mpg4"));
    ASSERT_EQ(launcher->DoLaunch(TFSSpec::FromPOSIXPath(file.string()), TCFString("Holiday")), kNoErr);
    EXPECT_EQ(opener.WaitForArguments(), file.string() + "\n");
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
    EXPECT_FALSE(fs::exists(out / "pwned"));
}

TEST(ExportLauncher, NothingIsStartedForAMissingFileAFormatWithoutApplicationOrNoOpener)
{
    {
        const StandInOpener opener(true);
        TempFolder out;
        EXPECT_EQ(ExportLauncher::GetLauncherForFormat(Code("mpg4"))
                      ->DoLaunch(TFSSpec::FromPOSIXPath((out / "gone.mp4").string()), TCFString()),
                  kErrFileNotFound);
        EXPECT_EQ(ExportLauncher::GetLauncherForFormat(Code("mpg4"))
                      ->DoLaunch(TFSSpec::FromPOSIXPath(out.Path().string()), TCFString()),
                  kErrFileNotFound);
        const fs::path song = out / "song.ogg";
        WriteText(song, "sound");
        EXPECT_EQ(ExportLauncher::GetLauncherForFormat(Code("oggv"))
                      ->DoLaunch(TFSSpec::FromPOSIXPath(song.string()), TCFString()),
                  kNoErr);
        EXPECT_EQ(opener.WaitForArguments(std::chrono::seconds(1)), "");
    }
    const StandInOpener none(false);
    TempFolder out;
    const fs::path file = out / "movie.mp4";
    WriteText(file, "movie");
    ExportLauncher* launcher = ExportLauncher::GetLauncherForFormat(Code("mpg4"));
    EXPECT_FALSE(launcher->CanLaunch());
    EXPECT_EQ(launcher->DoLaunch(TFSSpec::FromPOSIXPath(file.string()), TCFString()), kErrParam);
}

TEST(ExportLauncher, TheMusicLibraryGetsALinkOfAnUnguessableNameAndTooLongAPathIsRefused)
{
    // A runtime folder of the test's own, so that what else appears in it is the launcher's doing.
    TempFolder runtime;
    fs::permissions(runtime.Path(), fs::perms::owner_all);
    const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
    const std::string keptRuntime = oldRuntime != nullptr ? oldRuntime : "";
    ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    struct Restore {
        std::string value;
        bool had;
        ~Restore() { had ? ::setenv("XDG_RUNTIME_DIR", value.c_str(), 1) : ::unsetenv("XDG_RUNTIME_DIR"); }
    } restore{keptRuntime, oldRuntime != nullptr};
    const StandInOpener opener(true);
    TempFolder out;
    const fs::path file = out / "Harbour Lights.m4a";
    WriteText(file, "sound");
    ExportLauncher* launcher = ExportLauncher::GetLauncherForFormat(Code("ITun"));
    ASSERT_TRUE(launcher->CanLaunch());
    ASSERT_EQ(launcher->DoLaunch(TFSSpec::FromPOSIXPath(file.string()), TCFString("Harbour Lights")), kNoErr);
    std::string given = opener.WaitForArguments();
    ASSERT_FALSE(given.empty());
    given.pop_back();
    const fs::path alias(given);
    EXPECT_NE(alias, file);
    EXPECT_EQ(alias.extension(), ".m4a");
    EXPECT_TRUE(fs::is_symlink(alias));
    EXPECT_EQ(fs::read_symlink(alias), file);
    EXPECT_EQ(alias.filename().string().find("quilvar-export-"), 0u);
    // A second hand-over of the same file takes a name of its own, made in one step: nothing else is
    // left beside the links, no placeholder and no link waiting to be renamed.
    const std::vector<std::string> before = SortedNames(alias.parent_path());
    const std::string second = ExportLauncher::MakeAliasFile(TFSSpec::FromPOSIXPath(file.string()));
    ASSERT_FALSE(second.empty());
    EXPECT_NE(fs::path(second), alias);
    EXPECT_EQ(alias.parent_path(), runtime.Path());
    EXPECT_EQ(fs::path(second).parent_path(), alias.parent_path());
    std::vector<std::string> after = before;
    after.push_back(fs::path(second).filename().string());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(SortedNames(alias.parent_path()), after);
    EXPECT_EQ(fs::read_symlink(second), file);
    EXPECT_EQ(ReadText(file), "sound");
    fs::remove(alias);
    fs::remove(second);

    // A path the opener cannot take whole is not cut short: nothing is started.
    fs::path deep = out.Path();
    while (deep.string().size() < ExportLauncher::kMaxPathBytes)
        deep /= std::string(100, 'd');
    fs::create_directories(deep);
    const fs::path far = deep / "movie.mp4";
    WriteText(far, "movie");
    fs::remove(opener.Log());
    EXPECT_EQ(ExportLauncher::GetLauncherForFormat(Code("mpg4"))
                  ->DoLaunch(TFSSpec::FromPOSIXPath(far.string()), TCFString()),
              kErrParam);
    EXPECT_EQ(opener.WaitForArguments(std::chrono::seconds(1)), "");
}

TEST(ExportLauncher, TheDiscAuthoringTargetIsShownDisabledWithItsReason)
{
    ExportLauncher* launcher = ExportLauncher::GetLauncherForFormat(Code("IDVD"));
    EXPECT_FALSE(launcher->CanLaunch());
    EXPECT_FALSE(launcher->GetDisabledReason().Ref().isEmpty());
    EXPECT_NE(ExportLauncher::GetLauncherForFormat(Code("iPod")),
              ExportLauncher::GetLauncherForFormat(Code("mpg4")));
    EXPECT_EQ(ExportLauncher::GetLauncherForFormat(Code("iPod")),
              ExportLauncher::GetLauncherForFormat(Code("iPdM")));
}

}  // namespace
