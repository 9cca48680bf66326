/*
 * Chooses, for each export format, the object that hands the finished file to a desktop
 * application, and starts that application. GetLauncherForFormat() maps a four-character format
 * code to one of a few static launchers. A launcher checks that the file exists, then goes either
 * through xdg-open or through the desktop entry of the default mail or web handler. Both routes
 * end in StartDetached(), which passes each argument separately. Openers and handlers are looked
 * up anew on each call, so an answer from CanLaunch() can be out of date by the time DoLaunch()
 * runs.
 */
#include "export/launch/ExportLauncher.h"

#include "platform/Errors.h"
#include "platform/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <mutex>

#include <unistd.h>

namespace {

using platform::FourCharCode;

// Letters enough that nobody guesses a link's name ahead; a few tries say the folder is being played with.
constexpr size_t kAliasRandomLetters = 16;
// Used up only when the names tried are already taken; MakeAliasFile() then gives up and returns
// an empty path.
constexpr int kAliasTries = 8;

// Looked up on every use: the search path may change while the program runs.
QString FindOpener()
{
    return QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
}

// The limit is inclusive and counts bytes, not characters: with a limit of 1023, a path of 1023
// bytes passes and one of 1024 does not, and a letter such as é uses two in UTF-8. An empty text
// never fits.
bool FitsOpener(const std::string& text, size_t limit)
{
    return !text.empty() && text.size() <= limit;
}

// A file for the application to open: an existing file, given by its absolute path so that no opener
// takes it for one of its options; empty otherwise.
std::string OpenablePath(const TFSSpec& file)
{
    if (!file.IsValid())
        return {};
    // isFile() follows symbolic links, so a link to a regular file is accepted, while a folder or
    // a link whose target is gone gives the empty result.
    const QFileInfo info(QString::fromStdString(file.GetPOSIXPath()));
    return info.isFile() ? info.absoluteFilePath().toStdString() : std::string();
}

TCFString Text(int16_t index)
{
    return TCFString(kExportPanelStrings, index);
}

// The desktop's default application for any file: xdg-open picks it by the file's type.
class GenericFileExportLauncher : public ExportLauncher {
public:
    explicit GenericFileExportLauncher(int16_t kindName = kLaunchVideoPlayer) : fKindName(kindName) {}
    bool CanLaunch() const override { return !FindOpener().isEmpty(); }
    TCFString GetDisabledReason() const override { return CanLaunch() ? TCFString() : Text(kLaunchNoOpener); }
    TCFString GetDefaultLaunchAppName() const override { return Text(fKindName); }
    int32_t DoLaunch(const TFSSpec& file, const TCFString&) override
    {
        const std::string path = OpenablePath(file);
        if (path.empty())
            return kErrFileNotFound;
        return Open(path);
    }

protected:
    // Takes a path rather than a TFSSpec so that the music launcher can pass its link instead of
    // the export itself. The opener is searched for again here, and its absence gives kErrParam
    // even if CanLaunch() said yes a moment before.
    static int32_t Open(const std::string& path)
    {
        const QString opener = FindOpener();
        if (opener.isEmpty() || !FitsOpener(path, kMaxPathBytes))
            return kErrParam;
        // The path is one element of the argument list, so spaces or quotes in it need no
        // escaping.
        return StartDetached(opener.toStdString(), {path}) ? kNoErr : kErrParam;
    }

private:
    // An index into the panel strings, not the text itself; the text is fetched each time a name
    // is asked for.
    int16_t fKindName;
};

// The music library takes the file through a link of a name of its own, so that the library keeps a
// file it can find again when the export's own name is reused.
class MusicLibraryExportLauncher : public GenericFileExportLauncher {
public:
    MusicLibraryExportLauncher() : GenericFileExportLauncher(kLaunchMusicLibrary) {}
    uint32_t GetLaunchAppCreator() const override { return uint32_t(FourCharCode("hook")); }
    int32_t DoLaunch(const TFSSpec& file, const TCFString&) override
    {
        // Tested before anything else so that a missing file is reported as kErrFileNotFound;
        // MakeAliasFile() returns the same empty string for a missing file as for a link it could
        // not make.
        if (OpenablePath(file).empty())
            return kErrFileNotFound;
        // Without this test a link would be made first and Open() would then fail for want of an
        // opener.
        if (!CanLaunch())
            return kErrParam;
        const std::string alias = MakeAliasFile(file);
        if (alias.empty())
            return kErrParam;
        const int32_t result = Open(alias);
        // The link is removed only when nothing was started. After a successful start it has to
        // stay, because the program is not waited for and may open the path later.
        if (result != kNoErr)
            ::unlink(alias.c_str());
        return result;
    }
};

// The movie-editing targets: the desktop's default application too, named as such.
class MovieEditorExportLauncher : public GenericFileExportLauncher {
public:
    // Only the name and the creator code differ from the generic launcher; checking and starting
    // are inherited.
    MovieEditorExportLauncher() : GenericFileExportLauncher(kLaunchMovieEditor) {}
    uint32_t GetLaunchAppCreator() const override { return uint32_t(FourCharCode("Hway")); }
};

// No disc-authoring application takes files here; the check box says so.
class DiscAuthoringExportLauncher : public ExportLauncher {
public:
    bool CanLaunch() const override { return false; }
    TCFString GetDisabledReason() const override { return Text(kLaunchNoDiscAuthoring); }
    TCFString GetDefaultLaunchAppName() const override { return Text(kLaunchDiscAuthoring); }
    int32_t DoLaunch(const TFSSpec&, const TCFString&) override { return kErrParam; }
};

// The words of a desktop entry's command line, with its quoting undone.
QStringList SplitExec(const QString& line)
{
    QStringList words;
    QString word;
    bool quoted = false;
    // Set once a word has had a quoted part, so that an empty pair of quotes still counts: run ""
    // %f gives three words, the second of them empty. Without it the empty word would vanish and
    // the later arguments would move up.
    bool any = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            // The bounds test keeps a backslash that ends the line as a plain character instead of
            // reading past the end.
            if (c == QLatin1Char('\\') && i + 1 < line.size()) {
                word += line[++i];
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                word += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            any = true;
        } else if (c.isSpace()) {
            if (any || !word.isEmpty())
                words << word;
            word.clear();
            any = false;
        } else {
            word += c;
        }
    }
    // The last word has no white space after it to end it, so it is added here.
    if (any || !word.isEmpty())
        words << word;
    return words;
}

// The default handler of web or mail addresses, opening the file itself.
class AppRefExportLauncher : public ExportLauncher {
public:
    // Only the pointer to the scheme is kept, so the string must outlive the launcher; the callers
    // below pass literals.
    AppRefExportLauncher(const char* scheme, int16_t kindName) : fScheme(scheme), fKindName(kindName) {}
    bool CanLaunch() const override { return Application().IsValid(); }
    TCFString GetDisabledReason() const override
    {
        return CanLaunch() ? TCFString() : Text(kLaunchNoApplication).PlugParams(Text(fKindName));
    }
    TCFString GetLaunchAppName() const override
    {
        // Empty when no handler is found or its entry has no name; GetLaunchCheckBoxTitle() then
        // falls back to the kind of application.
        return TCFString(QString::fromStdString(Application().name));
    }
    TCFString GetDefaultLaunchAppName() const override { return Text(fKindName); }
    int32_t DoLaunch(const TFSSpec& file, const TCFString&) override
    {
        const std::string path = OpenablePath(file);
        if (path.empty())
            return kErrFileNotFound;
        // The handler may have disappeared since CanLaunch() was asked. Application() then returns
        // an invalid one, which OpenWithApplication() refuses with kErrParam.
        return OpenWithApplication(Application(), path);
    }

private:
    DesktopApplication Application() const
    {
        // The scheme "mailto" becomes the type "x-scheme-handler/mailto", the form under which
        // desktops register handlers of addresses.
        return FindDefaultApplication(std::string("x-scheme-handler/") + fScheme);
    }
    const char* fScheme;
    int16_t fKindName;
};

// Formats whose files no application is offered for.
class DisabledExportLauncher : public ExportLauncher {
public:
    bool CanLaunch() const override { return false; }
    TCFString GetDisabledReason() const override { return Text(kLaunchNotForFormat); }
    // Nothing is started and the result is still kNoErr, so CanLaunch() is what tells a caller
    // that no application takes the file.
    int32_t DoLaunch(const TFSSpec&, const TCFString&) override { return kNoErr; }
};

// Each code must have at least four characters, trailing spaces included, and case matters. The
// first letter goes into the highest byte: "Web " becomes 0x57656220.
bool IsOneOf(uint32_t format, std::initializer_list<const char*> codes)
{
    for (const char* code : codes) {
        // The casts to uint8_t keep a character above 127 from being sign-extended over the bytes
        // beside it.
        const uint32_t value = uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 |
                               uint32_t(uint8_t(code[2])) << 8 | uint32_t(uint8_t(code[3]));
        if (value == format)
            return true;
    }
    return false;
}

}  // namespace

// No code stands in two of the lists, so the order of the tests does not affect the result; a code
// added to a second list would go to the launcher tested first. Every code not listed, 0 included,
// gets the disabled launcher.
ExportLauncher* ExportLauncher::GetLauncherForFormat(uint32_t format)
{
    // Made on first use, under the language's one-time guard.
    static GenericFileExportLauncher sGeneric;
    static MusicLibraryExportLauncher sMusicLibrary;
    static MovieEditorExportLauncher sMovieEditor;
    static DiscAuthoringExportLauncher sDiscAuthoring;
    static AppRefExportLauncher sMail("mailto", kLaunchMailClient);
    static AppRefExportLauncher sWeb("http", kLaunchWebBrowser);
    static DisabledExportLauncher sDisabled;
    if (IsOneOf(format, {"PSP ", "PSPA", "PSPH"}))
        return &sGeneric;
    if (IsOneOf(format, {"iPod", "iPdM", "aac ", "alac", "ITun", "iPhn", "ApTV"}))
        return &sMusicLibrary;
    if (IsOneOf(format, {"IMov", "IMHD"}))
        return &sMovieEditor;
    if (IsOneOf(format, {"IDVD"}))
        return &sDiscAuthoring;
    if (IsOneOf(format, {"Emal"}))
        return &sMail;
    if (IsOneOf(format, {"Web "}))
        return &sWeb;
    if (IsOneOf(format, {"MooV", "mpg4", "h264", "3gpp", "dvc!", "Dvc+", "HD72", "HD18", "DivX", "ASF_",
                         "WINM", "AIFF", "WAVE"}))
        return &sGeneric;
    return &sDisabled;
}

uint32_t ExportLauncher::GetLaunchAppCreator() const
{
    return uint32_t(FourCharCode("RORO"));
}

TCFString ExportLauncher::GetDefaultLaunchAppName() const
{
    return Text(kLaunchVideoPlayer);
}

// Tries the application's own name, then the name of its kind, and uses the plain title only if
// both are empty. In this code only the mail and web launchers can supply an application's own
// name.
TCFString ExportLauncher::GetLaunchCheckBoxTitle() const
{
    TCFString name = GetLaunchAppName();
    if (name.Ref().isEmpty())
        name = GetDefaultLaunchAppName();
    if (name.Ref().isEmpty())
        return Text(kLaunchCheckBoxPlain);
    return Text(kLaunchCheckBoxNamed).PlugParams(name);
}

// Files are searched in the order of the list built first, and within one file the defaults come
// before the added associations. An added association in an earlier file therefore wins over a
// default in a later one. An entry that cannot be used is skipped and the search goes on.
ExportLauncher::DesktopApplication ExportLauncher::FindDefaultApplication(const std::string& mimeType)
{
    // The desktop's choice as xdg-mime keeps it: the first entry listed for the type whose program is
    // installed.
    QStringList lists;
    // Qt lists the user's own folder before the system's, so the user's choice is met first.
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::ConfigLocation))
        lists << folder + QStringLiteral("/mimeapps.list");
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
        lists << folder + QStringLiteral("/mimeapps.list") << folder + QStringLiteral("/defaults.list");
    const QString type = QString::fromStdString(mimeType);
    for (const QString& list : lists) {
        if (!QFile::exists(list))
            continue;
        QSettings settings(list, QSettings::IniFormat);
        for (const char* group : {"Default Applications", "Added Associations"}) {
            settings.beginGroup(QLatin1String(group));
            // QSettings returns a value with commas as a list of strings. Joining with semicolons
            // brings both forms to one, which the split below takes apart: "a.desktop;b.desktop"
            // gives two candidates in that order. A type that is not listed gives an empty string
            // and no candidates.
            const QString ids = settings.value(type).toStringList().join(QLatin1Char(';'));
            settings.endGroup();
            for (const QString& id : ids.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                // Returns the first match in the search order, so an entry in the user's folder
                // hides a system entry of the same name.
                const QString entry =
                    QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id.trimmed());
                if (entry.isEmpty())
                    continue;
                QSettings desktop(entry, QSettings::IniFormat);
                desktop.beginGroup(QStringLiteral("Desktop Entry"));
                DesktopApplication application;
                application.name = desktop.value(QStringLiteral("Name")).toString().toStdString();
                for (const QString& word :
                     SplitExec(desktop.value(QStringLiteral("Exec")).toStringList().join(QLatin1Char(','))))
                    application.exec.push_back(word.toStdString());
                // IsValid() has to come first, since front() on an empty command line is
                // undefined. The program is looked up because an entry can remain after its
                // program has been removed.
                if (application.IsValid() &&
                    !QStandardPaths::findExecutable(QString::fromStdString(application.exec.front()))
                         .isEmpty())
                    return application;
            }
        }
    }
    return {};
}

int32_t ExportLauncher::OpenWithApplication(const DesktopApplication& application, const std::string& path)
{
    if (!application.IsValid() || !FitsOpener(path, kMaxPathBytes))
        return kErrParam;
    const QString url = QUrl::fromLocalFile(QString::fromStdString(path)).toString();
    std::vector<std::string> arguments;
    bool placed = false;
    // Word 0 is the program itself, which is resolved separately below.
    for (size_t i = 1; i < application.exec.size(); ++i) {
        const std::string& word = application.exec[i];
        // There is just one file, so the single and the list form of a code come to the same
        // thing.
        if (word == "%f" || word == "%F") {
            arguments.push_back(path);
            placed = true;
        } else if (word == "%u" || word == "%U") {
            arguments.push_back(url.toStdString());
            placed = true;
        } else if (word.size() == 2 && word[0] == '%') {
            // The entry's other field codes (icon, name, location) have no value here.
        } else {
            // A doubled percent sign inside a longer word stands for one: 100%% becomes 100%.
            arguments.push_back(QString::fromStdString(word)
                                    .replace(QStringLiteral("%%"), QStringLiteral("%"))
                                    .toStdString());
        }
    }
    // An entry without a place for a file still receives it, as the last argument.
    if (!placed)
        arguments.push_back(path);
    const QString program = QStandardPaths::findExecutable(QString::fromStdString(application.exec.front()));
    if (program.isEmpty())
        return kErrParam;
    return StartDetached(program.toStdString(), arguments) ? kNoErr : kErrParam;
}

bool ExportLauncher::StartDetached(const std::string& program, const std::vector<std::string>& arguments)
{
    QStringList list;
    for (const std::string& argument : arguments) {
        // A program receives its arguments as C strings, which end at the first zero byte; such an
        // argument would arrive cut short, so nothing is started.
        if (argument.find('\0') != std::string::npos)
            return false;
        list << QString::fromStdString(argument);
    }
    return QProcess::startDetached(QString::fromStdString(program), list);
}

// The link points to the absolute path, which is needed because it lies in another folder than the
// export. Removing the link is up to the caller.
std::string ExportLauncher::MakeAliasFile(const TFSSpec& file)
{
    const std::string target = OpenablePath(file);
    if (target.empty())
        return {};
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::tempPath();
    // Only the last extension is kept, so take.final.mov gives .mov. With it, an opener that goes
    // by the name still recognises the type.
    const QString suffix = QFileInfo(QString::fromStdString(target)).suffix();
    const std::string tail = suffix.isEmpty() ? std::string() : "." + suffix.toStdString();
    const std::string stem = QDir(folder).filePath(QStringLiteral("quilvar-export-")).toStdString();
    // The link is made at its own name in one step: symlink() never replaces nor follows what is
    // there, so a name someone else took only means trying another.
    for (int attempt = 0; attempt < kAliasTries; ++attempt) {
        const std::string alias = stem + platform::RandomName(kAliasRandomLetters) + tail;
        // Checked before the link is made, with the same limit as FitsOpener(), so that Open()
        // does not turn down a link that already exists.
        if (alias.size() > kMaxPathBytes)
            return {};
        if (::symlink(target.c_str(), alias.c_str()) == 0)
            return alias;
        // Only a taken name is worth another try; errors such as a folder that cannot be written
        // to would come back with any name.
        if (errno != EEXIST)
            return {};
    }
    return {};
}
