/*
 * Chooses applications for creator codes and files, starts them or hands files and URLs to the
 * desktop, and helps with bundles, file URLs and temporary files. A choice gathers candidates from
 * the companion lists and the MIME types, ranks them and lets PickBest take one desktop entry. The
 * search asks the platform layer directly; starting, opening and the question whether a program
 * runs go through sLauncher, which SetDesktopLauncher can exchange. Most calls answer an error
 * code, while LaunchBestApp passes its errors to FailOSErr.
 */
#include "core/ui/ULaunchUtils.h"

#include "core/Failure.h"
#include "core/types/UHFS.h"
#include "platform/Errors.h"
#include "platform/Resources.h"
#include "platform/windowing/Desktop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

#include <sys/stat.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Hands URLs and files to the desktop's default applications, and starts applications by their
// desktop entries.
class DesktopServicesLauncher : public IDesktopLauncher {
public:
    int32_t OpenURL(const std::string& url) override
    {
        return platform::OpenURL(QString::fromStdString(url)) ? kNoErr : kErrFileNotFound;
    }
    int32_t OpenFile(const std::string& path) override
    {
        return platform::OpenWithDefaultApplication(path) ? kNoErr : kErrFileNotFound;
    }
    int32_t LaunchApplication(const std::string& desktopEntry, const std::vector<std::string>& files) override
    {
        // Looked up first so that an entry that is not installed gives kErrFileNotFound, and one
        // that is there but does not start gives kErrIO.
        if (!platform::FindDesktopApplication(desktopEntry))
            return kErrFileNotFound;
        return platform::LaunchDesktopEntry(desktopEntry, files) ? kNoErr : kErrIO;
    }
    bool IsApplicationRunning(const std::string& desktopEntry) override
    {
        const auto application = platform::FindDesktopApplication(desktopEntry);
        return application && platform::IsProgramRunning(application->program);
    }
};

DesktopServicesLauncher sDesktopServices;
// Not owned: a launcher put in here must live until another replaces it.
IDesktopLauncher* sLauncher = &sDesktopServices;

// A candidate's rank: what it stands for first, then its standing in the user's lists, then the newest
// program; the first of equals stays.
struct Candidate {
    int32_t rank = 0;
    platform::DesktopApplication application;
};

int32_t StandingRank(platform::DesktopApplication::Standing standing)
{
    return static_cast<int32_t>(standing);
}

// The companions of the creator as candidates: a named entry above any application of a named type.
void AddCompanions(uint32_t creator, int32_t above, std::vector<Candidate>& candidates)
{
    // Must be greater than the largest value of Standing, or an application found by type could
    // draw level with a named entry.
    constexpr int32_t kNamedEntry = 3;
    for (const std::string& companion : ULaunchUtils::CompanionsForCreator(creator)) {
        if (companion.ends_with(".desktop")) {
            if (const auto application = platform::FindDesktopApplication(companion))
                candidates.push_back({above + kNamedEntry, *application});
        } else {
            for (const auto& application : platform::ApplicationsForMimeType(companion))
                candidates.push_back({above + StandingRank(application.standing), application});
        }
    }
}

// Leaves desktopEntry untouched when there are no candidates. Among candidates of equal rank and
// program time the one added first wins, so the order of the lists still counts.
int32_t PickBest(const std::vector<Candidate>& candidates, std::string& desktopEntry)
{
    const Candidate* best = nullptr;
    for (const Candidate& candidate : candidates)
        if (!best || candidate.rank > best->rank ||
            (candidate.rank == best->rank &&
             candidate.application.programTime > best->application.programTime))
            best = &candidate;
    if (!best)
        return kErrFileNotFound;
    desktopEntry = best->application.id;
    return kNoErr;
}

// Any failure of stat counts as absent. Links are followed, so one whose target is gone counts as
// absent too.
bool Exists(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

}  // namespace

IDesktopLauncher* SetDesktopLauncher(IDesktopLauncher* launcher)
{
    IDesktopLauncher* const before = sLauncher;
    sLauncher = launcher ? launcher : &sDesktopServices;
    // The built-in launcher is reported as null, so the result can be passed back in later to
    // restore the earlier state.
    return before == &sDesktopServices ? nullptr : before;
}

std::vector<std::string> ULaunchUtils::CompanionsForCreator(uint32_t creator)
{
    if (creator == 0)
        return {};
    // The user's list first: this desktop has no standard counterpart for some companions, and the user
    // may name one.
    QStringList lines;
    QFile own(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
              "/quilvar/companions.txt");
    // A list that cannot be opened is no error; the search goes on with the compiled-in one.
    if (own.open(QIODevice::ReadOnly | QIODevice::Text))
        lines = QString::fromUtf8(own.readAll()).split(u'\n');
    if (const auto file = platform::GetCompiledFile("launch/companions.txt"))
        lines << QString::fromUtf8(reinterpret_cast<const char*>(file->data()), qsizetype(file->size()))
                     .split(u'\n');
    for (const QString& line : lines) {
        // Six characters are the least that can hold a four-character code, a space and one
        // character of a companion.
        if (line.startsWith(u'#') || line.size() < 6)
            continue;
        // Taken by position and not by splitting at spaces, so a code may itself contain spaces.
        const QByteArray code = line.left(4).toLatin1();
        const char text[5] = {code[0], code[1], code[2], code[3], 0};
        if (uint32_t(platform::FourCharCode(text)) != creator)
            continue;
        std::vector<std::string> companions;
        for (const QString& word : line.mid(4).split(u' ', Qt::SkipEmptyParts))
            companions.push_back(word.trimmed().toStdString());
        // The first matching line ends the search even when it names nothing, so a user's line
        // replaces the compiled-in one for that code and is not merged with it.
        return companions;
    }
    return {};
}

int32_t ULaunchUtils::FindBestApp(uint32_t creator, std::string& desktopEntry)
{
    std::vector<Candidate> candidates;
    AddCompanions(creator, 0, candidates);
    return PickBest(candidates, desktopEntry);
}

int32_t ULaunchUtils::FindBestAppForFile(const TFSSpec& file, uint32_t creator, std::string& desktopEntry)
{
    const std::string path = file.GetPOSIXPath();
    if (path.empty() || !Exists(path))
        return kErrFileNotFound;
    // The creator's companions come before every application that only takes the file's type.
    constexpr int32_t kAboveTypes = 10;
    std::vector<Candidate> candidates;
    if (creator != 0)
        AddCompanions(creator, kAboveTypes, candidates);
    for (const auto& application : platform::ApplicationsForMimeType(platform::MimeTypeOfFile(path)))
        candidates.push_back({StandingRank(application.standing), application});
    return PickBest(candidates, desktopEntry);
}

bool ULaunchUtils::IsRunning(uint32_t creator)
{
    std::string entry;
    // Asks only about the application FindBestApp would start; another companion that happens to
    // run does not count.
    return FindBestApp(creator, entry) == kNoErr && sLauncher->IsApplicationRunning(entry);
}

void ULaunchUtils::LaunchBestApp(uint32_t creator)
{
    if (creator == 0)
        return;
    std::string entry;
    // A creator without an installed companion ends here, before anything is started.
    FailOSErr(FindBestApp(creator, entry));
    FailOSErr(sLauncher->LaunchApplication(entry, {}));
}

int32_t ULaunchUtils::LaunchFileFromFinder(const TFSSpec& file)
{
    const std::string path = file.GetPOSIXPath();
    if (path.empty() || !Exists(path))
        return kErrFileNotFound;
    return sLauncher->OpenFile(path);
}

bool ULaunchUtils::FindBundleForPath(const std::string& path, std::string& bundlePath)
{
    bundlePath.clear();
    const QString text = QString::fromStdString(path);
    // "/Contents/" has 10 characters, so this is the last position where it can begin. A shorter
    // path would give a negative start, which lastIndexOf counts from the end.
    const qsizetype from = text.size() - 10;
    if (from > 0) {
        // The last match gives the innermost bundle: in "/a/X.app/Contents/MacOS/x" it is found at
        // 8, and the first 8 characters are "/a/X.app".
        const qsizetype hit = text.lastIndexOf(QStringLiteral("/Contents/"), from, Qt::CaseInsensitive);
        if (hit > 0) {
            bundlePath = text.left(hit).toStdString();
            return true;
        }
    }
    // The path may be the bundle itself, which shows only by the Contents folder on disk; the
    // search above looks at the text alone.
    if (QFileInfo(text + "/Contents").isDir()) {
        bundlePath = path;
        return true;
    }
    return false;
}

int32_t ULaunchUtils::ConvertToFileURL(const TFSSpec& item, std::string& url, int64_t size)
{
    url.clear();
    const std::string path = item.GetPOSIXPath();
    if (path.empty() || !Exists(path))
        return kErrFileNotFound;
    const std::string text = QUrl::fromLocalFile(QString::fromStdString(path)).toEncoded().toStdString();
    // Leaves room for a closing null in a buffer of `size`: 4096 admits 4095 characters. A longer
    // URL is refused whole, never cut, and url stays empty.
    if (static_cast<int64_t>(text.size()) >= size)
        return kErrFileNotFound;
    url = text;
    return kNoErr;
}

int32_t UURLAccess::LaunchURL(const TCFString& text)
{
    // Strict parsing refuses malformed text where Qt's default mode would try to repair it. Only
    // the blanks around the text are forgiven.
    const QUrl url(text.Ref().trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.scheme().isEmpty())
        return kErrFileNotFound;
    return sLauncher->OpenURL(url.toEncoded().toStdString());
}

bool ULaunchUtils::IsOnLocalVolume(const TFSSpec& item)
{
    // An item without a path counts as not local.
    return !item.GetPOSIXPath().empty() && !UHFS::IsRemote(item.GetVolume());
}

int32_t GetAppFSSpec(TFSSpec& application)
{
    // On Linux this link leads to the program file of the running process, whatever name or folder
    // it was started from.
    const QString program = QFileInfo("/proc/self/exe").symLinkTarget();
    if (program.isEmpty())
        return kErrFileNotFound;
    application = TFSSpec::FromPOSIXPath(program.toStdString());
    return kNoErr;
}

bool IsDirectory(const char* path)
{
    struct stat info {};
    // A null path gives false, and a link to a folder counts as a folder.
    return path && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

int32_t GetUniquePathInFolder(const std::string& folder, const std::string& base,
                              const std::string& extension, std::string& name)
{
    // The extension may come with or without its dot: base "disc" with "toc" or ".toc" gives
    // "disc.toc", then "disc_1.toc".
    const std::string suffix = extension.empty() ? "" : (extension[0] == '.' ? extension : "." + extension);
    // Tries 100 names, the plain one and the suffixes 1 to 99; `name` is set only when one is
    // free. The name is not reserved, so the caller must still expect a collision when creating
    // it.
    for (int n = 0; n <= 99; ++n) {
        const std::string candidate = base + (n == 0 ? "" : "_" + std::to_string(n)) + suffix;
        if (!Exists(folder + "/" + candidate)) {
            name = candidate;
            return kNoErr;
        }
    }
    return kErrFileNotFound;
}

int32_t MakeTempFile(const std::string& base, const std::string& extension, TFSSpec& file)
{
    // Cleared first, so that a failure leaves no earlier file in the result.
    file = TFSSpec();
    const std::string folder = QDir::tempPath().toStdString();
    std::string name;
    // Another process may take the name between the choice and the creation: O_EXCL finds out.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Chosen anew in each attempt, so a name taken in the meantime is passed over.
        const int32_t result = GetUniquePathInFolder(folder, base, extension, name);
        if (result != kNoErr)
            return result;
        const std::string path = folder + "/" + name;
        // Mode 0600 lets only the owner read and write the file.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            // The empty file stays on disk and holds the name; the caller opens it again by path
            // and removes it.
            close(fd);
            file = TFSSpec::FromPOSIXPath(path);
            return kNoErr;
        }
        // Only a taken name is worth another attempt; other errors, such as a folder that cannot
        // be written, would come back.
        if (errno != EEXIST)
            return kErrIO;
    }
    return kErrDuplicateName;
}
