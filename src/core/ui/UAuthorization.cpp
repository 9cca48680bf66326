#include "core/ui/UAuthorization.h"

#include "core/Failure.h"
#include "core/threads/LXArgvList.h"
#include "core/threads/LXChildProcess.h"
#include "core/threads/LXThread.h"
#include "platform/Errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

#include <array>

namespace {

constexpr const char* kPkexec = "/usr/bin/pkexec";
constexpr const char* kChown = "/usr/bin/chown";
constexpr const char* kChmod = "/usr/bin/chmod";
constexpr const char* kTrue = "/usr/bin/true";
// pkexec's own results: the user dismissed the dialog; not authorised or no agent.
constexpr int32_t kPkexecDismissed = 126;
constexpr int32_t kPkexecRefused = 127;
constexpr int kDelayTries = 4;
constexpr int kDelayMilliseconds = 500;

// The folders whose programs may run as administrator: the system's, never ours.
constexpr std::array<const char*, 4> kSystemFolders = {"/usr/bin/", "/usr/sbin/", "/bin/", "/sbin/"};

class PkexecRunner : public IPrivilegedRunner {
public:
    int32_t RunPrivileged(const std::vector<std::string>& argv) override
    {
        LXArgvList arguments;
        for (const std::string& argument : PkexecArguments(argv))
            arguments.AddArg(argument.c_str());
        try {
            LXChildProcess child(arguments, -1, 1, 2);
            const int32_t status = child.GetResult(true);
            if (status == kPkexecDismissed)
                return kErrAuthorizationCanceled;
            if (status == kPkexecRefused || status == kChildCannotRun)
                return kErrAuthorizationDenied;
            return status;
        } catch (const LException&) {
            return kErrAuthorizationToolExecuteFailure;
        }
    }
};

PkexecRunner sPkexec;
IPrivilegedRunner* sRunner = &sPkexec;
bool sAllowInteraction = true;

// Each try stats the path and asks whether the change has arrived.
int32_t DelayFor(const std::string& path, const std::function<bool(const struct stat&)>& arrived)
{
    for (int attempt = 0; attempt < kDelayTries; ++attempt) {
        struct stat info {};
        if (stat(path.c_str(), &info) != 0)
            return -1;
        if (arrived(info))
            return kNoErr;
        if (attempt + 1 < kDelayTries)
            LXThreadSleep(kDelayMilliseconds);
    }
    return kErrParam;
}

int32_t RunOrRefuse(const std::string& tool, const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{tool};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const int32_t status = sRunner->RunPrivileged(argv);
    if (status == kErrAuthorizationCanceled)
        sAllowInteraction = false;
    return status;
}

}  // namespace

std::vector<std::string> PkexecArguments(const std::vector<std::string>& argv)
{
    std::vector<std::string> arguments{kPkexec};
    arguments.insert(arguments.end(), argv.begin(), argv.end());
    return arguments;
}

IPrivilegedRunner* SetPrivilegedRunner(IPrivilegedRunner* runner)
{
    IPrivilegedRunner* const before = sRunner;
    sRunner = runner ? runner : &sPkexec;
    return before == &sPkexec ? nullptr : before;
}

void UAuthorization::SetInteractionAllowed(bool allowed)
{
    sAllowInteraction = allowed;
}

bool UAuthorization::InteractionAllowed()
{
    return sAllowInteraction;
}

bool UAuthorization::IsAllowedTool(const std::string& tool)
{
    const QString path = QString::fromStdString(tool);
    if (!QDir::isAbsolutePath(path) || QDir::cleanPath(path) != path)
        return false;
    const QString own = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (!own.isEmpty() && (path.startsWith(own + "/") || path == own))
        return false;
    bool inSystemFolder = false;
    for (const char* folder : kSystemFolders)
        inSystemFolder = inSystemFolder || path.startsWith(QString::fromLatin1(folder));
    const QFileInfo info(path);
    return inSystemFolder && info.isFile() && info.isExecutable();
}

int32_t UAuthorization::Authenticate(const TCFString&)
{
    // The authorization agent keeps the right for a while; asking again costs nothing then.
    if (!sAllowInteraction)
        return kErrAuthorizationCanceled;
    return RunOrRefuse(kTrue, {});
}

int32_t UAuthorization::ExecutePrivCmd(const std::string& tool, const std::vector<std::string>& arguments,
                                       const TCFString&)
{
    if (!IsAllowedTool(tool))
        return kErrAuthorizationInvalidTool;
    if (!sAllowInteraction)
        return kErrAuthorizationCanceled;
    return RunOrRefuse(tool, arguments);
}

int32_t BSDDelayForChown(const std::string& path, int uid, int gid)
{
    return DelayFor(path, [&](const struct stat& info) {
        return info.st_uid == static_cast<uid_t>(uid) && info.st_gid == static_cast<gid_t>(gid);
    });
}

int32_t BSDDelayForChmod(const std::string& path, uint16_t mode)
{
    return DelayFor(path, [&](const struct stat& info) { return (info.st_mode & 07777) == mode; });
}

int32_t BSDMakeFolderContentsRoot(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return -1;
    // "--" ends the options, so that a path that starts with "-" stays a path.
    int32_t status = UAuthorization::ExecutePrivCmd(kChown, {"-R", "0:0", "--", path}, TCFString());
    if (status == kNoErr)
        status = BSDDelayForChown(path, 0, 0);
    if (status == kNoErr)
        status = UAuthorization::ExecutePrivCmd(kChmod, {"-R", "0755", "--", path}, TCFString());
    if (status == kNoErr)
        status = BSDDelayForChmod(path, 0755);
    if (status > 0)
        return kErrParam;  // the tool failed
    return status;
}
