/*
 * Tests opening links and manuals, finding bundles and free file names, and choosing and starting
 * applications from desktop entries. Two helpers isolate the cases: RecordingLauncher takes the
 * place of the desktop and notes what would be opened, and FakeDesktop builds data folders,
 * entries, associations and companions on disk. The application cases add these step by step, so
 * each lookup depends on the files written before it. Programs that are really started are scripts
 * which record their arguments for the case to read.
 */
#include "core/LException.h"
#include "core/ui/UCarbon.h"
#include "core/ui/ULaunchUtils.h"
#include "platform/Errors.h"
#include "platform/windowing/Desktop.h"
#include "support/RecordedArguments.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <QElapsedTimer>
#include <QFile>
#include <QUrl>
#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

namespace {

// Notes each request in one list and reports success without starting anything. The launcher it
// replaces comes back in the destructor.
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
    // Only the entry is kept; a case that cares about the arguments has to start a real program
    // instead.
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
    // Empty text, plain words, a relative path and a host with a space are all refused before the
    // launcher is reached, as the empty list below shows.
    for (const char* text : {"", "not a url", "relative/path.html", "http://exa mple.com/"})
        EXPECT_EQ(UURLAccess::LaunchURL(text), kErrFileNotFound) << text;
    EXPECT_TRUE(launcher.fOpened.empty());
    EXPECT_EQ(UURLAccess::LaunchURL("https://example.com/help?topic=burn&x=1"), 0);
    // The query arrives unchanged, with its & and ? neither escaped nor cut.
    EXPECT_EQ(launcher.fOpened, (std::vector<std::string>{"https://example.com/help?topic=burn&x=1"}));
}

TEST(Launch, BundlesAreFoundAboveTheirContents)
{
    const TempFolder folder;
    const std::string app = folder.Path().string() + "/Player.app";
    // Only the folders exist; Player itself is never created, so the bundle is found from the path
    // and needs no file at its end.
    std::filesystem::create_directories(app + "/Contents/MacOS");
    std::string bundle;
    EXPECT_TRUE(ULaunchUtils::FindBundleForPath(app + "/Contents/MacOS/Player", bundle));
    EXPECT_EQ(bundle, app);
    EXPECT_TRUE(ULaunchUtils::FindBundleForPath(app, bundle));
    EXPECT_EQ(bundle, app);
    EXPECT_FALSE(ULaunchUtils::FindBundleForPath(folder.Path().string() + "/plain.txt", bundle));
    // The text still held the last bundle, so a failed search has to clear it.
    EXPECT_TRUE(bundle.empty());
}

TEST(Launch, UniqueNamesCountUpAndTempFilesAreNew)
{
    const TempFolder folder;
    WriteText(folder.Path() / "a.txt", "");
    WriteText(folder.Path() / "a_1.txt", "");
    std::string name;
    EXPECT_EQ(GetUniquePathInFolder(folder.Path().string(), "a", "txt", name), 0);
    // a.txt and a_1.txt are taken, so the next free number is 2. The extension may come with or
    // without its dot.
    EXPECT_EQ(name, "a_2.txt");
    EXPECT_EQ(GetUniquePathInFolder(folder.Path().string(), "a", ".txt", name), 0);
    EXPECT_EQ(name, "a_2.txt");
    EXPECT_EQ(GetUniquePathInFolder(folder.Path().string(), "b", "", name), 0);
    // A name that is free is used as it is, without a number or a trailing dot.
    EXPECT_EQ(name, "b");
    // Creates c and c_1 to c_99, a hundred files. The search gives up after that instead of
    // counting on.
    for (int n = 0; n <= 99; ++n)
        WriteText(folder.Path() / ("c" + (n ? "_" + std::to_string(n) : std::string())), "");
    EXPECT_EQ(GetUniquePathInFolder(folder.Path().string(), "c", "", name), kErrFileNotFound);
    TFSSpec first;
    TFSSpec second;
    ASSERT_EQ(MakeTempFile("quilvar-test", "iso", first), 0);
    ASSERT_EQ(MakeTempFile("quilvar-test", "iso", second), 0);
    // The names differ although the arguments are the same, since the first call has already
    // created its file.
    EXPECT_NE(first.GetPOSIXPath(), second.GetPOSIXPath());
    EXPECT_TRUE(std::filesystem::exists(first.GetPOSIXPath()));
    // The calls were given no folder, so these files are removed by hand.
    std::filesystem::remove(first.GetPOSIXPath());
    std::filesystem::remove(second.GetPOSIXPath());
}

TEST(Launch, UnknownCompanionsAreNotLaunched)
{
    RecordingLauncher launcher;
    // A creator with no known companion throws, while 0 means that there is none and does nothing.
    EXPECT_THROW(ULaunchUtils::LaunchBestApp(0x3F3F3F3F), LException);
    ULaunchUtils::LaunchBestApp(0);
    EXPECT_TRUE(launcher.fOpened.empty());
}

namespace {

namespace fs = std::filesystem;

// A desktop of its own: the system's data and configuration folders are temporary ones, and the
// user's applications, associations and companions are removed afterwards.
class FakeDesktop {
public:
    // The variables are changed before any lookup, so the system's own applications cannot
    // influence the choice. The MIME types are linked in because files could not be recognised
    // without them.
    FakeDesktop()
    {
        Keep("XDG_DATA_DIRS", (fRoot / "share").string());
        Keep("XDG_CONFIG_DIRS", (fRoot / "etc").string());
        fs::create_directories(fRoot / "share/applications");
        // The system's MIME types, without its applications.
        if (fs::exists("/usr/share/mime"))
            fs::create_directory_symlink("/usr/share/mime", fRoot / "share/mime");
        fs::create_directories(UserApplications());
        fs::create_directories(ConfigHome() / "quilvar");
    }
    // Removes the user's files first, since they lie in folders shared by all cases, then restores
    // the variables. The temporary root goes last, as a member.
    ~FakeDesktop()
    {
        fs::remove_all(UserApplications());
        fs::remove(ConfigHome() / "mimeapps.list");
        fs::remove(ConfigHome() / "quilvar/companions.txt");
        for (const auto& [name, value] : fKept) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

    // Both user folders come from variables that must be set before the program runs, because a
    // path cannot be made from a null pointer.
    static fs::path ConfigHome() { return getenv("XDG_CONFIG_HOME"); }
    static fs::path UserApplications() { return fs::path(getenv("XDG_DATA_HOME")) / "applications"; }

    // A program that writes the arguments it gets, one per line, beside itself; `age` seconds old.
    std::string Program(const std::string& name, int age = 0)
    {
        const fs::path path = fRoot / "bin" / name;
        fs::create_directories(path.parent_path());
        // The script writes to its own path with .out added, which is where WaitForOutput looks.
        WriteText(path, ArgumentRecorder("\"$0.out\""));
        fs::permissions(path, fs::perms::owner_all);
        // Comes after the writing, which would set the time to now. The age decides between
        // otherwise equal applications.
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(age));
        return path.string();
    }
    // An entry in the system's applications folder, or with `user` in the user's.
    void Entry(const std::string& id, const std::string& keys, bool user = false)
    {
        // The group header and the type are supplied here, so callers pass only the keys that
        // differ. Writing the same id again replaces the entry.
        WriteText((user ? UserApplications() : fRoot / "share/applications") / id,
                  "[Desktop Entry]\nType=Application\n" + keys);
    }
    // Replaces the whole file, so associations from an earlier call no longer count.
    void Associations(const std::string& text) { WriteText(ConfigHome() / "mimeapps.list", text); }
    void Companions(const std::string& text) { WriteText(ConfigHome() / "quilvar/companions.txt", text); }
    const TempFolder& Root() const { return fRoot; }

private:
    void Keep(const std::string& name, const std::string& value)
    {
        const char* const before = getenv(name.c_str());
        // The value is copied before it is overwritten. An empty optional records that the
        // variable was not set, so that it can be unset later.
        fKept.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }

    TempFolder fRoot;
    std::vector<std::pair<std::string, std::optional<std::string>>> fKept;
};

// One ASCII character a byte, highest byte first: 0x44 D, 0x43 C, 0x56 V, 0x52 R. The companions
// file spells the creator the same way.
constexpr uint32_t kLabelDesigner = 0x44435652;  // 'DCVR'

// The program runs on its own after the launch returns, so its record has to be waited for.
std::string WaitForOutput(const std::string& program)
{
    return WaitForRecord(program + ".out");
}

}  // namespace

TEST(Launch, TheBestApplicationForACreatorIsStartedWithAnArgumentVector)
{
    FakeDesktop desktop;
    std::string best;
    EXPECT_EQ(ULaunchUtils::FindBestApp(kLabelDesigner, best), kErrFileNotFound);  // no line for it
    desktop.Companions("# the user's own\nDCVR  video/mpeg\n");
    EXPECT_EQ(ULaunchUtils::FindBestApp(kLabelDesigner, best), kErrFileNotFound);  // nothing takes the type
    // The ages settle the choice: old is 100 seconds old and new is 10. The three entries after
    // them would be newer or unknown, but each is ruled out: hidden, no such program, or a TryExec
    // that is not found.
    desktop.Entry("old.desktop",
                  "Name=Old\nExec=" + desktop.Program("old", 100) + " %F\nMimeType=video/mpeg;\n");
    desktop.Entry("new.desktop",
                  "Name=New\nExec=" + desktop.Program("new", 10) + " %F\nMimeType=video/mpeg;\n");
    desktop.Entry("gone.desktop",
                  "Name=Gone\nExec=" + desktop.Program("gone") + "\nMimeType=video/mpeg;\nHidden=true\n");
    desktop.Entry("broken.desktop", "Name=Broken\nExec=/no/such/program\nMimeType=video/mpeg;\n");
    desktop.Entry("untried.desktop", "Name=Untried\nTryExec=no-such-program\nExec=" +
                                         desktop.Program("untried") + "\nMimeType=video/mpeg;\n");
    // Among equals the newest program; hidden entries and those whose program is missing never count.
    ASSERT_EQ(ULaunchUtils::FindBestApp(kLabelDesigner, best), 0);
    EXPECT_EQ(best, "new.desktop");
    // The user's default comes before a newer program.
    desktop.Associations("[Default Applications]\nvideo/mpeg=gone.desktop;old.desktop;\n");
    // The default list is followed in order. Its first entry, gone, is hidden and is passed over,
    // so old is taken although new has the newer program.
    ASSERT_EQ(ULaunchUtils::FindBestApp(kLabelDesigner, best), 0);
    EXPECT_EQ(best, "old.desktop");
    // An entry the list names comes first; the user's copy of an entry hides the system's.
    desktop.Companions("DCVR labels.desktop video/mpeg\n");
    // The system's copy points to a missing program. If it were used in place of the user's copy,
    // labels would be ruled out and the choice would fall on another entry.
    desktop.Entry("labels.desktop", "Name=System Labels\nExec=/no/such/program\n");
    // The space, the ^1 and the $(x) would all be changed by a shell or a careless text
    // substitution; the program starts only if its path is kept exactly.
    const std::string labels = desktop.Program("labels ^1 $(x)");
    desktop.Entry("labels.desktop",
                  "Name=Label Maker\nIcon=labels\nExec=\"" + labels + "\" --new %U --name=%c %i 100%% %k\n",
                  true);
    ASSERT_EQ(ULaunchUtils::FindBestApp(kLabelDesigner, best), 0);
    EXPECT_EQ(best, "labels.desktop");
    ULaunchUtils::LaunchBestApp(kLabelDesigner);
    // No files are passed, so %U disappears without leaving an empty argument. %c becomes the
    // name, inside one argument despite its space, %i becomes the two arguments --icon and labels,
    // %% a single percent sign, and %k the path of the entry, here the user's copy.
    EXPECT_EQ(WaitForOutput(labels), "--new\n--name=Label Maker\n--icon\nlabels\n100%\n" +
                                         (FakeDesktop::UserApplications() / "labels.desktop").string() +
                                         "\n");
    EXPECT_THROW(ULaunchUtils::LaunchBestApp(0x3F3F3F3F), LException);
}

TEST(Launch, TheBestApplicationForAFileFollowsItsTypeTheUsersListsAndTheCreator)
{
    FakeDesktop desktop;
    const std::string file = (desktop.Root() / "notes ^2.txt").string();
    WriteText(file, "plain text\n");
    const TFSSpec notes = TFSSpec::FromPOSIXPath(file);
    // Depends on the MIME types linked in by FakeDesktop. Without them the choices below would
    // fail for a reason that has nothing to do with applications.
    ASSERT_EQ(platform::MimeTypeOfFile(file), "text/plain");
    std::string best;
    // Creator 0 names no companion, and no entry takes plain text yet.
    EXPECT_EQ(ULaunchUtils::FindBestAppForFile(notes, 0, best), kErrFileNotFound);
    const std::string editor = desktop.Program("editor", 50);
    desktop.Entry("editor.desktop", "Name=Editor\nExec=" + editor + " --open %f\nMimeType=text/plain;\n");
    desktop.Entry("viewer.desktop",
                  "Name=Viewer\nExec=" + desktop.Program("viewer") + " %U\nMimeType=text/plain;\n");
    // Lists no MimeType, so it cannot be chosen by type until an association or a companion names
    // it.
    desktop.Entry("added.desktop", "Name=Added\nExec=" + desktop.Program("added", 100) + " %F\n");
    ASSERT_EQ(ULaunchUtils::FindBestAppForFile(notes, 0, best), 0);
    // Both entries take the type, and the viewer's program is 50 seconds newer.
    EXPECT_EQ(best, "viewer.desktop");
    // An added association before those that only list the type; a removed one never.
    desktop.Associations("[Added Associations]\ntext/plain=added.desktop;\n\n"
                         "[Removed Associations]\ntext/plain=viewer.desktop;\n");
    ASSERT_EQ(ULaunchUtils::FindBestAppForFile(notes, 0, best), 0);
    // Chosen although its program is the oldest of the three, because an association outranks age.
    EXPECT_EQ(best, "added.desktop");
    // The new text drops the added association too. With the viewer removed and the added entry no
    // longer listed, the editor is what remains.
    desktop.Associations("[Removed Associations]\ntext/plain=viewer.desktop;\n");
    ASSERT_EQ(ULaunchUtils::FindBestAppForFile(notes, 0, best), 0);
    EXPECT_EQ(best, "editor.desktop");
    // The creator's companion before everything that takes the type.
    desktop.Companions("DCVR added.desktop\n");
    // The line for the creator names an entry and no type, which is enough. The list above no
    // longer mentions that entry, so the choice comes from the companion alone.
    ASSERT_EQ(ULaunchUtils::FindBestAppForFile(notes, kLabelDesigner, best), 0);
    EXPECT_EQ(best, "added.desktop");
    // A file that does not exist gives the error even though applications for its extension are
    // there.
    EXPECT_EQ(ULaunchUtils::FindBestAppForFile(TFSSpec::FromPOSIXPath(file + ".missing"), 0, best),
              kErrFileNotFound);
    // A type is found under its aliases too, in entries and in the lists.
    const std::string image = (desktop.Root() / "disc.iso").string();
    // The file is empty, so its type has to come from the name and not from its contents.
    WriteText(image, "");
    desktop.Entry("burner.desktop",
                  "Name=Burner\nExec=" + editor + " %f\nMimeType=application/x-iso9660-image;\n");
    ASSERT_EQ(ULaunchUtils::FindBestAppForFile(TFSSpec::FromPOSIXPath(image), 0, best), 0);
    EXPECT_EQ(best, "burner.desktop");
    desktop.Associations("[Default Applications]\napplication/x-iso9660-image=viewer.desktop\n");
    ASSERT_EQ(ULaunchUtils::FindBestAppForFile(TFSSpec::FromPOSIXPath(image), 0, best), 0);
    // The default wins although the viewer does not list this type itself. Its earlier removal
    // applied to plain text and was overwritten with the rest of the file.
    EXPECT_EQ(best, "viewer.desktop");

    // One file at a time for %f, all of them for %F, as URLs for %U; a file is always one argument.
    const std::vector<std::string> files{file, "/tmp/-x; $(reboot).txt"};
    // %f takes one file, so two files make two commands, each with the fixed --open argument
    // repeated.
    EXPECT_EQ(platform::DesktopEntryCommands("editor.desktop", files),
              (std::vector<std::vector<std::string>>{{editor, "--open", file},
                                                     {editor, "--open", "/tmp/-x; $(reboot).txt"}}));
    const auto viewer = platform::DesktopEntryCommands("viewer.desktop", files);
    // Asserted before the value is used, since an unknown or refused entry gives an empty
    // optional.
    ASSERT_TRUE(viewer);
    ASSERT_EQ(viewer->size(), 1u);
    // Index 0 is the program, so the files begin at 1.
    EXPECT_EQ((*viewer)[0][1],
              QUrl::fromLocalFile(QString::fromStdString(file)).toString(QUrl::FullyEncoded).toStdString());
    // Only the space is escaped, as %20; the semicolon, the dollar sign and the parentheses may
    // stand in a URL path as they are.
    EXPECT_EQ((*viewer)[0][2], "file:///tmp/-x;%20$(reboot).txt");
    // An id that climbs out of the applications folder gives no commands, and neither does one
    // with no entry in this desktop.
    EXPECT_FALSE(platform::DesktopEntryCommands("../editor.desktop", files));
    EXPECT_FALSE(platform::DesktopEntryCommands("broken.desktop", files));
    ASSERT_TRUE(platform::LaunchDesktopEntry("editor.desktop", {file}));
    // Starts the program for real, to show that the file name arrives as it was given, with its
    // space and ^2.
    EXPECT_EQ(WaitForOutput(editor), "--open\n" + file + "\n");
}

TEST(Launch, TheManualOpensWhereItIsInstalled)
{
    FakeDesktop desktop;
    RecordingLauncher launcher;
    // The manual is looked for under the temporary data folder, which holds none yet. This attempt
    // opens nothing, as the single entry in the list at the end confirms.
    EXPECT_EQ(UAppleHelp::OpenBook(), kErrFileNotFound);
    const fs::path manual = desktop.Root() / "share/quilvar/help/index.html";
    fs::create_directories(manual.parent_path());
    WriteText(manual, "<html></html>");
    EXPECT_EQ(UAppleHelp::Initialize(), 0);
    EXPECT_EQ(UAppleHelp::OpenBook(), 0);
    // The launcher receives a plain file path, not a file URL.
    EXPECT_EQ(launcher.fOpened, (std::vector<std::string>{manual.string()}));
}

TEST(Launch, TheProgramKnowsItsOwnFileAndLocalVolumes)
{
    TFSSpec program;
    ASSERT_EQ(GetAppFSSpec(program), 0);
    // Linux keeps a link to the running program at /proc/self/exe, which gives an answer
    // independent of how the test was started.
    EXPECT_EQ(program.GetPOSIXPath(), fs::read_symlink("/proc/self/exe").string());
    // Holds only if the test program itself lies on a local disk, so running it from a network
    // share would fail here.
    EXPECT_TRUE(ULaunchUtils::IsOnLocalVolume(program));
}
