/*
 * Drives clipboard, drag and drop, launcher and desktop entry functions, using outside programs
 * such as dbus-monitor, gdbus and gio where a check needs a second party. The two tests that need
 * a session bus have two halves: the outer run starts the same test by name inside a private bus
 * with a monitor attached, the inner run makes the calls, and the outer one then reads the
 * monitor's log. The desktop entry tests work in the folders named by XDG_CONFIG_HOME and
 * XDG_DATA_HOME, and two of them start scripts that record the arguments they receive.
 */
#include "platform/windowing/Clipboard.h"
#include "platform/windowing/Desktop.h"
#include "platform/windowing/DragDrop.h"

#include "support/PrivateBus.h"
#include "support/RecordedArguments.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QMimeData>
#include <QProcess>
#include <QUrl>
#include <gmock/gmock.h>

#include <unistd.h>

#include <functional>

TEST(Exchange, DragTokensAreReadOnlyInTheProcessThatIssuedThem)
{
    const platform::DragToken token = platform::IssueDragToken();
    const std::unique_ptr<QMimeData> data = platform::MakeDragData(token, {"/tmp/a b.iso", "/tmp/ü.txt"});
    EXPECT_EQ(token, platform::ReadDragToken(data.get()));
    EXPECT_THAT(platform::ReadDraggedFiles(data.get()), testing::ElementsAre("/tmp/a b.iso", "/tmp/ü.txt"));
    // The URL form percent-encodes the space as %20, while ReadDraggedFiles above gives back the
    // plain path.
    EXPECT_EQ(QString("file:///tmp/a%20b.iso"), data->urls().front().toString(QUrl::FullyEncoded));

    // The same words from another process, a forged secret, or a revoked token are refused.
    const QList<QByteArray> fields = data->data(platform::kDragTokenType).split(' ');
    // This is an ASSERT because the rows below index fields[0] to fields[2].
    ASSERT_EQ(3, fields.size());
    // Each row spoils one thing in a payload that is otherwise good: a process id one too high,
    // another second word, another third word, a missing third word, and a first word that is not
    // a plain decimal number.
    const struct {
        QByteArray payload;
    } forged[] = {
        {QByteArray::number(qint64(getpid()) + 1) + ' ' + fields[1] + ' ' + fields[2]},
        {fields[0] + " 1234 " + fields[2]},
        {fields[0] + ' ' + fields[1] + " 99999"},
        {fields[0] + ' ' + fields[1]},
        {QByteArray("0x1 2 3")},
    };
    for (const auto& c : forged) {
        // A fresh object holds nothing but the payload under test, so the result depends on that
        // payload alone.
        QMimeData other;
        other.setData(platform::kDragTokenType, c.payload);
        EXPECT_FALSE(platform::ReadDragToken(&other)) << c.payload.toStdString();
    }
    EXPECT_TRUE(platform::CanAcceptDrop(data.get()));
    // The same data object was read successfully above and yields nothing after this call, so a
    // token is judged when it is read and not when the data is built.
    platform::RevokeDragToken(token);
    EXPECT_FALSE(platform::ReadDragToken(data.get()));
    EXPECT_TRUE(platform::CanAcceptDrop(data.get()));  // still files
    // With no files and a revoked token there is nothing left to accept. The temporary lives until
    // the end of the full expression, so the raw pointer is valid during the call.
    EXPECT_FALSE(platform::CanAcceptDrop(platform::MakeDragData(token, {}).get()));
    const QMimeData outside;
    EXPECT_FALSE(platform::ReadDragToken(&outside));
    EXPECT_TRUE(platform::ReadDraggedFiles(&outside).empty());
    EXPECT_FALSE(platform::ReadDragToken(nullptr));
}

TEST(Exchange, TheClipboardKeepsTextAndOurOwnFlavours)
{
    const uint32_t before = platform::ClipboardChangeCount();
    // Text and the private flavour go in with one call, and the checks below need both to be there
    // afterwards, so neither may displace the other.
    platform::SetClipboard(QString::fromUtf8("Tränen ^1"), {{0x7472616B, {1, 2, 3}}});
    EXPECT_EQ(QString::fromUtf8("Tränen ^1"), platform::GetClipboardText());
    EXPECT_TRUE(platform::ClipboardHasFlavor(0x7472616B));
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), platform::GetClipboardFlavor(0x7472616B));
    EXPECT_FALSE(platform::GetClipboardFlavor(0x6F746872));
    // Only growth is asked for, not a step of exactly one.
    EXPECT_GT(platform::ClipboardChangeCount(), before);
    platform::ClearClipboard();
    EXPECT_FALSE(platform::ClipboardHasFlavor(0x7472616B));
}

TEST(Exchange, LauncherProgressAndNotificationsGoOverTheSessionBus)
{
    // The inner run ends with the return below; without it the test would go on to start another
    // private bus from within this one.
    if (InPrivateBus()) {
        EXPECT_TRUE(platform::SetLauncherProgress(0.25, true));
        // A progress of 7 is beyond the full range and is expected on the bus as 1, while 0.25
        // above passes unchanged.
        EXPECT_TRUE(platform::SetLauncherProgress(7, false));
        // No notification service on this bus: no id.
        EXPECT_EQ(0u, platform::PostNotification("Disc ready", "The copy is finished."));
        return;
    }
    const TempFolder folder;
    const std::string log = (folder / "monitor.txt").string();
    // The monitor has to be listening before the test sends anything, hence the half second of
    // sleep. With stdbuf -oL each line reaches the log as soon as it is printed, so nothing waits
    // in a buffer when the bus goes down. The last argument is this test's own name and has to
    // change along with it.
    const ShellResult run = RunInPrivateBus(
        "", "(stdbuf -oL dbus-monitor --session > " + Quoted(log) + " 2>&1 &) && sleep 0.5 && ",
        "Exchange.LauncherProgressAndNotificationsGoOverTheSessionBus");
    EXPECT_EQ(0, run.status) << run.output;
    // An exit status of 0 is not enough, because GoogleTest also exits with 0 when its filter
    // matches no test; the count of 1 shows that the inner half ran.
    EXPECT_THAT(run.output, testing::HasSubstr("[  PASSED  ] 1 test"));
    const std::string seen = ReadText(log);
    EXPECT_THAT(seen, testing::HasSubstr("interface=com.canonical.Unity.LauncherEntry; member=Update"));
    EXPECT_THAT(seen, testing::HasSubstr("string \"application://quilvar.desktop\""));
    // The monitor puts key and value of a dictionary entry on separate, indented lines, which \s+
    // spans.
    EXPECT_THAT(seen, testing::ContainsRegex("\"progress\"\\s+variant\\s+double 0.25"));
    EXPECT_THAT(seen, testing::ContainsRegex("\"progress\"\\s+variant\\s+double 1"));
    EXPECT_THAT(seen, testing::ContainsRegex("\"progress-visible\"\\s+variant\\s+boolean false"));
    // The inner run got id 0, yet the request itself still has to appear on the bus.
    EXPECT_THAT(seen, testing::HasSubstr("member=Notify"));
    EXPECT_THAT(seen, testing::HasSubstr("string \"The copy is finished.\""));
}

TEST(Exchange, TheDesktopEntryCarriesItsActionsAndTheDVDDefaultChangesOnlyWhenAsked)
{
    // The path holds a space and a dollar sign, so it can only stand in an Exec line quoted and
    // escaped.
    const std::string path = platform::InstallDesktopEntry("/opt/my apps/quil$var");
    ASSERT_FALSE(path.empty());
    const std::string entry = ReadText(path);
    // Two layers of escaping add up here. Inside the quotes a dollar sign needs one backslash, and
    // a desktop entry value needs each backslash doubled, so the file holds quil, two backslashes
    // and $var.
    EXPECT_THAT(entry, testing::HasSubstr("Exec=\"/opt/my apps/quil\\\\$var\" %U\n"));
    EXPECT_THAT(entry, testing::HasSubstr("Actions=CopyDVD;RecordFiles;"));
    EXPECT_THAT(entry, testing::HasSubstr("[Desktop Action CopyDVD]"));
    if (Shell("command -v desktop-file-validate").status == 0) {
        EXPECT_EQ(0, Shell("desktop-file-validate " + Quoted(path)).status);
    }

    // The variable must be set, since getenv's result goes straight into a std::string.
    const std::string mimeList = std::string(getenv("XDG_CONFIG_HOME")) + "/mimeapps.list";
    WriteText(mimeList, "[Added Associations]\nx-content/video-dvd=other.desktop;\n\n[Default Applications]\n"
                        "text/plain=editor.desktop\nx-content/video-dvd=player.desktop;quilvar.desktop;\n");
    // Of the list "player.desktop;quilvar.desktop;" the first entry counts, and the same key under
    // Added Associations is not consulted.
    EXPECT_EQ("player.desktop", platform::GetVideoDVDHandler());
    EXPECT_FALSE(platform::IsVideoDVDHandler());
    EXPECT_FALSE(platform::SetVideoDVDHandler("../evil.desktop"));
    // Written as it stands, this name would add a second line, x=y.desktop, to the list.
    EXPECT_FALSE(platform::SetVideoDVDHandler("a.desktop\nx=y.desktop"));
    ASSERT_TRUE(platform::SetVideoDVDHandler());
    EXPECT_TRUE(platform::IsVideoDVDHandler());
    // The whole file is compared, so the other group, the blank line and the text/plain entry must
    // survive. The old list of two handlers is replaced by the single new one, without a closing
    // semicolon.
    EXPECT_EQ("[Added Associations]\nx-content/video-dvd=other.desktop;\n\n[Default Applications]\n"
              "text/plain=editor.desktop\nx-content/video-dvd=quilvar.desktop\n",
              ReadText(mimeList));
    // The desktop's own tool reads it the same way (it lists only entries whose program exists).
    if (Shell("command -v gio").status == 0) {
        // The second install has to return the same path, as it replaces the entry that
        // quilvar.desktop in the list refers to.
        ASSERT_EQ(path, platform::InstallDesktopEntry("/bin/true"));
        EXPECT_THAT(ShellOutput("gio mime x-content/video-dvd 2>&1"), testing::HasSubstr("quilvar.desktop"));
    }
    // With the file gone there is no handler, and the next setter has to create the file with its
    // group header from nothing.
    std::filesystem::remove(mimeList);
    EXPECT_FALSE(platform::GetVideoDVDHandler());
    ASSERT_TRUE(platform::SetVideoDVDHandler("player.desktop"));
    EXPECT_EQ("[Default Applications]\nx-content/video-dvd=player.desktop\n", ReadText(mimeList));
}

TEST(Exchange, DesktopEntriesStartTheirProgramWithTheFilesAndNoShell)
{
    const TempFolder folder;
    const std::string script = (folder / "record args").string();
    // The script writes each argument in brackets to its own path plus ".out". The space in its
    // name makes the Exec line below need quotes.
    WriteText(script, ArgumentRecorder("\"$0.out\"", "[%s]"));
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const std::string applications = std::string(getenv("XDG_DATA_HOME")) + "/applications";
    std::filesystem::create_directories(applications);
    WriteText(applications + "/recorder.desktop",
              "[Desktop Entry]\nType=Application\nName=R\nExec=\"" + script + "\" --open %F 100%%\n");
    ASSERT_TRUE(platform::LaunchDesktopEntry("recorder.desktop", {"/tmp/a b.iso", "$(reboot)"}));
    // %F becomes one argument per file and 100%% becomes 100%. A shell in between would have run
    // $(reboot) and split "a b.iso" at its space; here both arrive whole.
    EXPECT_EQ("[--open][/tmp/a b.iso][$(reboot)][100%]", WaitForRecord(script + ".out"));
    EXPECT_FALSE(platform::LaunchDesktopEntry("missing.desktop"));
    EXPECT_FALSE(platform::LaunchDesktopEntry("../recorder.desktop"));

    EXPECT_TRUE(platform::SetDefaultHandler("x-content/blank-dvd", "recorder.desktop"));
    EXPECT_EQ("recorder.desktop", platform::GetDefaultHandler("x-content/blank-dvd"));
    EXPECT_FALSE(platform::GetDefaultHandler("x-content/blank-cd"));
    // The newline would otherwise start a new group in the list file; the next line tries a type
    // without a slash.
    EXPECT_FALSE(platform::SetDefaultHandler("x-content/blank-cd\n[Evil]", "recorder.desktop"));
    EXPECT_FALSE(platform::SetDefaultHandler("blank", "recorder.desktop"));
    EXPECT_FALSE(platform::OpenWithDefaultApplication((folder / "none.iso").string()));
    EXPECT_FALSE(platform::OpenURL("not a url"));
}

namespace {

// What another process gets when it calls the launcher menu of this one, while this one serves it.
std::string CallMenu(const QStringList& call)
{
    QProcess gdbus;
    // With the channels merged, an error from gdbus ends up in the returned text and so in the
    // message of a failing check.
    gdbus.setProcessChannelMode(QProcess::MergedChannels);
    // This process is addressed by its unique bus name, so it need not own a well-known one. The
    // "--" ends the options of gdbus, so that an argument such as -1 is taken as a value. The
    // first element of the call is the method and must exist.
    gdbus.start("gdbus",
                QStringList{"call", "--session", "--dest", QDBusConnection::sessionBus().baseService(),
                            "--object-path", platform::kLauncherMenuPath, "--method", call.front(), "--"} +
                    call.mid(1));
    // The menu is served by the event loop of this same thread. Waiting in slices of 10 ms with
    // events processed in between lets the call be answered; one long wait would block the very
    // reply gdbus is waiting for.
    while (!gdbus.waitForFinished(10))
        QCoreApplication::processEvents();
    return gdbus.readAll().toStdString();
}

}  // namespace

TEST(Exchange, TheLauncherMenuShowsOneTextThatCannotBeChosen)
{
    if (InPrivateBus()) {
        ASSERT_TRUE(platform::SetLauncherMenuText("Writing \"Disc ^1\": 45%"));
        // Asks for the tree below item 0 to any depth, with all properties.
        const std::string layout = CallMenu({"com.canonical.dbusmenu.GetLayout", "0", "-1", "[]"});
        EXPECT_THAT(layout, testing::HasSubstr("'children-display': <'submenu'>"));
        // Item 1 is the only child of the root: disabled, without children of its own, and with
        // quotes, caret and percent sign unchanged.
        EXPECT_THAT(layout,
                    testing::HasSubstr(
                        "[<(1, {'enabled': <false>, 'label': <'Writing \"Disc ^1\": 45%'>}, @av [])>]"));
        EXPECT_THAT(CallMenu({"com.canonical.dbusmenu.GetGroupProperties", "[1]", "[]"}),
                    testing::HasSubstr("'enabled': <false>"));
        EXPECT_THAT(CallMenu({"org.freedesktop.DBus.Properties.Get", "com.canonical.dbusmenu", "Version"}),
                    testing::HasSubstr("<uint32 3>"));
        // Empty text takes the item away, so no label is left in the layout, and the launcher is
        // told an empty menu path, which the outer run looks for.
        ASSERT_TRUE(platform::SetLauncherMenuText(""));
        EXPECT_THAT(CallMenu({"com.canonical.dbusmenu.GetLayout", "0", "-1", "[]"}),
                    testing::Not(testing::HasSubstr("label")));
        return;
    }
    // The outer run has to be without a session bus itself, and the call then reports failure.
    EXPECT_FALSE(platform::SetLauncherMenuText("No bus"));
    const TempFolder folder;
    const std::string log = (folder / "monitor.txt").string();
    const ShellResult run = RunInPrivateBus(
        "", "(stdbuf -oL dbus-monitor --session > " + Quoted(log) + " 2>&1 &) && sleep 0.5 && ",
        "Exchange.TheLauncherMenuShowsOneTextThatCannotBeChosen");
    EXPECT_EQ(0, run.status) << run.output;
    EXPECT_THAT(run.output, testing::HasSubstr("[  PASSED  ] 1 test"));
    const std::string seen = ReadText(log);
    EXPECT_THAT(seen,
                testing::ContainsRegex("\"quicklist\"\\s+variant\\s+string \"/com/quilvar/LauncherMenu\""));
    EXPECT_THAT(seen, testing::ContainsRegex("\"quicklist\"\\s+variant\\s+string \"\""));
    EXPECT_THAT(seen, testing::HasSubstr("member=LayoutUpdated"));
}

TEST(Exchange, OurDesktopEntryStartsTheProgramWhateverItsPathHolds)
{
    const TempFolder folder;
    // The folder name gathers the characters with a meaning in an Exec line: double quote, dollar
    // sign, backtick, backslash, percent sign and space.
    const std::filesystem::path program = folder / "my \"odd\" $HOME `x` \\ 100%" / "quilvar";
    std::filesystem::create_directories(program.parent_path());
    WriteText(program, "#!/bin/sh\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const std::string path = platform::InstallDesktopEntry(program.string());
    ASSERT_FALSE(path.empty());
    if (Shell("command -v desktop-file-validate").status == 0) {
        EXPECT_EQ(0, Shell("desktop-file-validate " + Quoted(path)).status) << ReadText(path);
    }
    // The entry is parsed back instead of started. The outer list has one element because %U hands
    // all URLs to a single start, and the program path must come out exactly as it went in.
    EXPECT_EQ(platform::DesktopEntryCommands("quilvar.desktop", {"/tmp/a b.iso"}),
              (std::vector<std::vector<std::string>>{{program.string(), "file:///tmp/a%20b.iso"}}));
    std::filesystem::remove(path);
}

TEST(Exchange, DesktopEntriesAreReadAsTheDesktopsOwnLauncherReadsThem)
{
    if (Shell("gio help launch").status != 0)
        GTEST_SKIP() << "no gio launch";
    const TempFolder folder;
    const std::string script = (folder / "args").string();
    WriteText(script, ArgumentRecorder("\"$0.out\"", "[%s]"));
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const std::string entry = (folder / "judged.desktop").string();
    WriteText(entry, "[Desktop Entry]\nType=Application\nName=Judged\nIcon=judged-icon\nExec=\"" + script +
                         "\" \"a \\\\\\\\ b\" \"cost \\\\$5\" tab\\tand\\sspace --name=%c %i %F 50%%\n");
    const std::string applications = std::string(getenv("XDG_DATA_HOME")) + "/applications";
    std::filesystem::create_directories(applications);
    // copy_file throws if the target exists, which is why the entry is removed at the end of the
    // test.
    std::filesystem::copy_file(entry, applications + "/judged.desktop");
    const std::vector<std::string> files{(folder / "one file.iso").string(), (folder / "-two").string()};
    for (const std::string& file : files)
        WriteText(file, "");
    const auto output = [&](const std::function<void()>& start) {
        // The old record must go first, or WaitForRecord could return what the previous start
        // wrote.
        std::filesystem::remove(script + ".out");
        start();
        return WaitForRecord(script + ".out");
    };
    const std::string ours =
        output([&] { ASSERT_TRUE(platform::LaunchDesktopEntry("judged.desktop", files)); });
    const std::string theirs = output([&] {
        Shell("gio launch " + Quoted(applications + "/judged.desktop") + " " + Quoted(files[0]) + " " +
              Quoted(files[1]));
    });
    EXPECT_EQ(ours, theirs);
    // Two readers that agree could still share a mistake, so the expected arguments are also
    // spelled out. %c gives the entry's name and %i gives two arguments, --icon and the icon.
    EXPECT_THAT(
        ours, testing::StartsWith("[a \\ b][cost $5][tab][and][space][--name=Judged][--icon][judged-icon]"));
    std::filesystem::remove(applications + "/judged.desktop");
}
