/*
 * Runs system tools as administrator through pkexec and turns their results into the program's
 * error codes. Authenticate and ExecutePrivCmd reach the current runner through RunOrRefuse, while
 * Open reads a file's bytes from a privileged dd through a pipe. When the user dismisses the
 * authorization dialog, sAllowInteraction is cleared, and all three then refuse until
 * SetInteractionAllowed turns it on again. BSDMakeFolderContentsRoot chains chown and chmod and,
 * after each, stats the path until the change shows.
 */
#include "core/ui/UAuthorization.h"

#include "core/Failure.h"
#include "core/threads/LXArgvList.h"
#include "core/threads/LXChildProcess.h"
#include "core/threads/LXThread.h"
#include "platform/Errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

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

CPkexecRunner sPkexec;
// Points at sPkexec or at the runner set last and is never null, so it is used without a test. A
// runner set from outside is not deleted here.
IPrivilegedRunner* sRunner = &sPkexec;
bool sAllowInteraction = true;

// Each try stats the path and asks whether the change has arrived.
int32_t DelayFor(const std::string& path, const std::function<bool(const struct stat&)>& arrived)
{
    // Four tries with a pause between them and none after the last, so the pauses add up to 1.5
    // seconds at most.
    for (int attempt = 0; attempt < kDelayTries; ++attempt) {
        struct stat info {};
        // A path that can't be examined ends the wait at once with -1, while kErrParam below means
        // that the change never showed.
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
    // A dismissal is remembered, so the commands that follow don't bring the dialog up again after
    // the user has said no.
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

namespace {

LXArgvList ArgvWith(const std::string& pkexec, const std::vector<std::string>& argv)
{
    LXArgvList arguments;
    arguments.AddArg(pkexec.c_str());
    for (const std::string& argument : argv)
        arguments.AddArg(argument.c_str());
    return arguments;
}

}  // namespace

int32_t CPkexecRunner::RunPrivileged(const std::vector<std::string>& argv)
{
    std::unique_ptr<LXChildProcess> child;
    const int32_t started = StartPrivileged(argv, 1, child);
    if (started != kNoErr)
        return started;
    // GetResult(true) waits for the tool to end, so this call lasts as long as the tool runs.
    return StatusOf(child->GetResult(true));
}

int32_t CPkexecRunner::StartPrivileged(const std::vector<std::string>& argv, int output,
                                       std::unique_ptr<LXChildProcess>& child)
{
    // Without pkexec nothing can run as administrator; its own "cannot run" would read as a refusal.
    if (access(fPkexec.c_str(), X_OK) != 0)
        return kErrAuthorizationToolExecuteFailure;
    try {
        child = std::make_unique<LXChildProcess>(ArgvWith(fPkexec, argv), -1, output, 2);
        return kNoErr;
    } catch (const LException&) {
        return kErrAuthorizationToolExecuteFailure;
    }
}

// Translates the result of a child that has ended. Whatever is not one of the four special values
// passes through unchanged, so 0 stays success and 1 stays the tool's own exit status.
int32_t CPkexecRunner::StatusOf(int32_t result)
{
    if (result == kPkexecDismissed)
        return kErrAuthorizationCanceled;
    if (result == kPkexecRefused)
        return kErrAuthorizationDenied;
    if (result == kChildEndedBySignal || result == kChildStatusLost)
        return kErrAuthorizationToolExecuteFailure;
    return result;
}

// Null puts the built-in runner back, and the built-in runner is answered as null. Passing the
// answer to a later call therefore restores what was set before.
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
    // The path must equal its cleaned form, because the folder test below only looks at how it
    // begins: "/usr/bin/../../tmp/x" begins with "/usr/bin/" but cleans to "/tmp/x", so it is
    // turned down here.
    if (!QDir::isAbsolutePath(path) || QDir::cleanPath(path) != path)
        return false;
    // applicationDirPath() needs an application object, so it is asked only when there is one.
    const QString own = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (!own.isEmpty() && (path.startsWith(own + "/") || path == own))
        return false;
    bool inSystemFolder = false;
    for (const char* folder : kSystemFolders)
        inSystemFolder = inSystemFolder || path.startsWith(QString::fromLatin1(folder));
    const QFileInfo info(path);
    return inSystemFolder && info.isFile() && info.isExecutable();
}

// Tries the folders in the order of kSystemFolders, so "dd" gives "/usr/bin/dd" before "/bin/dd".
// The answer is empty when no folder has the tool, or when the name is empty or holds a slash.
std::string UAuthorization::SystemTool(const std::string& name)
{
    if (name.empty() || name.find('/') != std::string::npos)
        return {};
    for (const char* folder : kSystemFolders)
        if (IsAllowedTool(folder + name))
            return folder + name;
    return {};
}

namespace {

// The errno of a privileged run's failure.
int ErrnoOf(int32_t status)
{
    if (status == kErrAuthorizationToolExecuteFailure)
        return ENOSYS;
    // Negative values are the authorization codes and read as a refused access; a positive one is
    // the exit status of a tool that ran and failed. Callers pass failures only, since 0 would
    // come out as EIO too.
    return status < 0 ? EACCES : EIO;
}

// Sets errno last, so a close() made before the call can't overwrite it.
int FailOpen(int error)
{
    errno = error;
    return -1;
}

}  // namespace

// Answers a descriptor that the caller must close, or -1 with errno set. It is the read end of a
// pipe and not the file itself, so it can't be sought in. Only reading is offered: write access or
// a flag that creates, truncates or appends gives EINVAL.
int UAuthorization::Open(const std::string& path, int flags, uint16_t)
{
    if (path.empty() || (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC | O_APPEND)))
        return FailOpen(EINVAL);
    if (!sAllowInteraction)
        return FailOpen(EACCES);
    const std::string dd = SystemTool("dd");
    if (dd.empty())
        return FailOpen(ENOSYS);
    int ends[2] = {-1, -1};
    // Close-on-exec keeps programs started elsewhere from inheriting the write end, which would
    // hold back the end of the stream.
    if (pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    std::unique_ptr<LXChildProcess> child;
    // "if=" makes the path an operand whatever it holds.
    int32_t status = sRunner->StartPrivileged({dd, "if=" + path, "status=none"}, ends[1], child);
    // This process must give up its own write end, or the pipe would never report its end and the
    // poll below could wait forever on a tool that wrote nothing.
    close(ends[1]);
    // A runner that reports success without a child counts as failed, because the status is asked
    // of the child further down.
    if (status == kNoErr && !child)
        status = kErrAuthorizationToolExecuteFailure;
    if (status != kNoErr) {
        close(ends[0]);
        return FailOpen(ErrnoOf(status));
    }
    // Bytes arrive once the file is open; the end of the stream before any byte is either an empty file
    // or a failure, which the tool's status tells apart.
    pollfd ready{ends[0], POLLIN, 0};
    // Waits without a time limit for bytes or for the end of the stream, and polls again only
    // after a signal interrupted it.
    while (poll(&ready, 1, -1) < 0 && errno == EINTR) {
    }
    int available = 0;
    // Waiting bytes show that the file was opened, so the descriptor goes back without waiting for
    // the tool's result.
    if (ioctl(ends[0], FIONREAD, &available) == 0 && available > 0)
        return ends[0];
    status = sRunner->StatusOf(child->GetResult(true));
    // The tool succeeded without writing, so the file is empty and the caller's first read answers
    // 0.
    if (status == kNoErr)
        return ends[0];
    close(ends[0]);
    if (status == kErrAuthorizationCanceled)
        sAllowInteraction = false;
    return FailOpen(ErrnoOf(status));
}

int32_t UAuthorization::Authenticate(const TCFString&)
{
    // The authorization agent keeps the right for a while; asking again costs nothing then.
    if (!sAllowInteraction)
        return kErrAuthorizationCanceled;
    // The tool does nothing itself; it is run only so that pkexec asks for the authorization.
    return RunOrRefuse(kTrue, {});
}

int32_t UAuthorization::ExecutePrivCmd(const std::string& tool, const std::vector<std::string>& arguments,
                                       const TCFString&)
{
    // Tested before the interaction flag, so a tool that is not allowed gets its own error even
    // while interaction is off.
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
    // The mask drops the file type: a folder of mode 0755 has an st_mode of 040755, which would
    // not equal `mode` as it stands.
    return DelayFor(path, [&](const struct stat& info) { return (info.st_mode & 07777) == mode; });
}

// Gives the folder and all it holds to user and group 0 with mode 0755. Each step runs only if the
// one before answered kNoErr, so the mode is left alone when the change of owner fails or does not
// show in time. The waits look at `path` itself.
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
    // A positive status is a tool's exit status and no error code of the program: a chown that
    // ends with 1 comes back as kErrParam. Negative codes go to the caller unchanged.
    if (status > 0)
        return kErrParam;  // the tool failed
    return status;
}
