/*
 * Checks how UAuthorization decides whether a tool may run with administrator rights, and how
 * results and refusals come back. Calls pass through an IPrivilegedRunner, which the tests
 * replace: FakeRunner records the arguments and answers a fixed status, while CPkexecRunner is
 * given a small script in place of pkexec. No test with these runners needs real rights. Whether
 * interaction is allowed is state shared by the whole process, so tests set it again before
 * relying on it.
 */
#include "core/Failure.h"
#include "core/threads/LXArgvList.h"
#include "core/threads/LXChildProcess.h"
#include "core/ui/UAuthorization.h"
#include "platform/Errors.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"

#include <QCoreApplication>
#include <gmock/gmock.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace {

// Records each privileged run and answers a fixed status; with `act`, does what the tool would have
// done without the rights.
class FakeRunner : public IPrivilegedRunner {
public:
    explicit FakeRunner(int32_t status, std::function<void(const std::vector<std::string>&)> act = nullptr)
        : fStatus(status), fAct(std::move(act)), fBefore(SetPrivilegedRunner(this))
    {
        // A dismissal in an earlier test may have switched interaction off, and then calls would
        // end before they reach this runner.
        UAuthorization::SetInteractionAllowed(true);
    }
    ~FakeRunner() override
    {
        SetPrivilegedRunner(fBefore);
        UAuthorization::SetInteractionAllowed(true);
    }
    int32_t RunPrivileged(const std::vector<std::string>& argv) override
    {
        fRuns.push_back(argv);
        if (fAct)
            fAct(argv);
        return fStatus;
    }
    // Starts the tool itself, without the rights, unless the status is a refusal.
    int32_t StartPrivileged(const std::vector<std::string>& argv, int output,
                            std::unique_ptr<LXChildProcess>& child) override
    {
        fRuns.push_back(argv);
        // A negative status stands for a refusal: the call is recorded, no process starts and
        // child stays as it was. Other statuses start the tool, whose own result then counts.
        if (fStatus < 0)
            return fStatus;
        LXArgvList arguments;
        for (const std::string& argument : argv)
            arguments.AddArg(argument.c_str());
        child = std::make_unique<LXChildProcess>(arguments, -1, output, 2);
        return kNoErr;
    }
    std::vector<std::vector<std::string>> fRuns;

private:
    int32_t fStatus = 0;
    std::function<void(const std::vector<std::string>&)> fAct;
    IPrivilegedRunner* fBefore = nullptr;
};

}  // namespace

TEST(Authorization, ToolsRunThroughPkexecWithTheirArgumentsAsAVector)
{
    // The last argument holds spaces and a semicolon and must stay one element, since no shell
    // takes part. The -- before it keeps its leading dash from being read as an option.
    EXPECT_EQ(PkexecArguments({"/usr/bin/chown", "-R", "0:0", "--", "-odd name; rm x"}),
              (std::vector<std::string>{"/usr/bin/pkexec", "/usr/bin/chown", "-R", "0:0", "--",
                                        "-odd name; rm x"}));
}

TEST(Authorization, OnlySystemToolsMayRunAsAdministrator)
{
    FakeRunner runner(0);
    const std::string own = QCoreApplication::applicationFilePath().toStdString();
    // Refused in turn: this program itself, a name without a path, a path with a .. step, a tool
    // in another folder and one that does not exist. The empty run list below shows that they are
    // rejected before the runner is asked.
    for (const std::string& tool : {own, std::string("chmod"), std::string("/usr/bin/../bin/chmod"),
                                    std::string("/tmp/chmod"), std::string("/usr/bin/no-such-tool")}) {
        EXPECT_FALSE(UAuthorization::IsAllowedTool(tool)) << tool;
        EXPECT_EQ(UAuthorization::ExecutePrivCmd(tool, {}, "prompt"), kErrAuthorizationInvalidTool) << tool;
    }
    EXPECT_TRUE(runner.fRuns.empty());
    EXPECT_TRUE(UAuthorization::IsAllowedTool("/usr/bin/chmod"));
}

TEST(Authorization, AfterTheUserDismissesTheDialogNoFurtherOneIsShown)
{
    FakeRunner runner(kErrAuthorizationCanceled);
    EXPECT_EQ(UAuthorization::Authenticate("Allow it?"), kErrAuthorizationCanceled);
    EXPECT_EQ(UAuthorization::Authenticate("Allow it?"), kErrAuthorizationCanceled);
    EXPECT_EQ(UAuthorization::ExecutePrivCmd("/usr/bin/chmod", {"0644", "--", "x"}, ""),
              kErrAuthorizationCanceled);
    // Only the first call reached the runner. Its cancellation switched interaction off, so the
    // other two returned the same code on their own. Allowing interaction again makes the count 2.
    EXPECT_EQ(runner.fRuns.size(), 1u);
    UAuthorization::SetInteractionAllowed(true);
    UAuthorization::Authenticate("Allow it?");
    EXPECT_EQ(runner.fRuns.size(), 2u);
}

TEST(Authorization, AChangeThatNeverCameIsNotASuccess)
{
    const TempFolder folder;
    const std::string path = folder.Path().string() + "/-disc folder";
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    // The tools "succeed" and change nothing: the mode stays 0700 (and the owner, unless tests run as root).
    FakeRunner idle(0);
    // The runner answers 0, yet the call fails, because success depends on the folder's real owner
    // and mode and not on the status of the tool.
    EXPECT_EQ(BSDMakeFolderContentsRoot(path), kErrParam);
    ASSERT_GE(idle.fRuns.size(), 1u);
    EXPECT_EQ(idle.fRuns[0], (std::vector<std::string>{"/usr/bin/chown", "-R", "0:0", "--", path}));
    // When the tests run as root, the folder already belongs to 0:0, so chmod follows and its
    // arguments can be checked too. Otherwise the call may end after chown.
    if (idle.fRuns.size() > 1) {
        EXPECT_EQ(idle.fRuns[1], (std::vector<std::string>{"/usr/bin/chmod", "-R", "0755", "--", path}));
    }
    const size_t runs = idle.fRuns.size();
    // A missing folder is noticed first, so the number of runs stays the same.
    EXPECT_EQ(BSDMakeFolderContentsRoot(folder.Path().string() + "/missing"), -1);
    EXPECT_EQ(idle.fRuns.size(), runs);
}

TEST(Authorization, TheWaitsSeeAChangeMadeMeanwhile)
{
    const TempFolder folder;
    const std::string path = folder.Path().string() + "/file";
    WriteText(path, "x");
    // Carries out the change without special rights. For {"/usr/bin/chmod", "0604", path}, argv[1]
    // is read in base 8 and the last element is the file.
    FakeRunner chmodder(0, [](const std::vector<std::string>& argv) {
        chmod(argv.back().c_str(), static_cast<mode_t>(std::stoi(argv[1], nullptr, 8)));
    });
    EXPECT_EQ(UAuthorization::ExecutePrivCmd("/usr/bin/chmod", {"0604", path}, ""), 0);
    EXPECT_EQ(BSDDelayForChmod(path, 0604), 0);
    EXPECT_EQ(BSDDelayForChown(path, int(getuid()), int(getgid())), 0);
    EXPECT_EQ(BSDDelayForChown(folder.Path().string() + "/missing", 0, 0), -1);
}

TEST(Authorization, AToolThatFailsOrIsRefusedReportsIt)
{
    const TempFolder folder;
    // A positive status means the tool ran and failed, which becomes kErrParam. The negative code
    // of the second runner is passed on unchanged.
    FakeRunner failing(1);
    EXPECT_EQ(BSDMakeFolderContentsRoot(folder.Path().string()), kErrParam);
    // This runner replaces the one above while that still exists. They are destroyed in reverse
    // order, so each puts back the right predecessor.
    FakeRunner refused(kErrAuthorizationDenied);
    EXPECT_EQ(BSDMakeFolderContentsRoot(folder.Path().string()), kErrAuthorizationDenied);
}

namespace {

// Reads until the end of the stream or an error, then closes fd, so the caller must not use the
// descriptor again.
std::string ReadAll(int fd)
{
    std::string bytes;
    char buffer[4096];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, size_t(got));
    close(fd);
    return bytes;
}

// A stand-in for pkexec: records its arguments one per line, then ends with `status` or, for 0, runs
// them.
std::string FakePkexec(const TempFolder& folder, int status)
{
    // The status is part of the name, so scripts for different statuses can share a folder. Each
    // writes its arguments to a file beside itself, with .args added.
    const std::string path = (folder / ("pkexec-" + std::to_string(status))).string();
    // For status 0, exec replaces the shell with the tool, so output and exit status are those of
    // the tool. printf with "$@" keeps an argument with spaces on one line.
    WriteText(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n" +
                        (status ? "exit " + std::to_string(status) + "\n" : std::string("exec \"$@\"\n")));
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

}  // namespace

TEST(Authorization, APrivilegedReadGivesTheBytesOrAClearFailureNeverAnEmptyStream)
{
    StartThreadLayer();
    const TempFolder folder;
    const std::string dd = UAuthorization::SystemTool("dd");
    ASSERT_FALSE(dd.empty());
    // The name looks like a dd operand and shell code. It must arrive whole behind if=, as one
    // argument, and be taken only as a file name.
    const std::string path = (folder / "of=x; $(ls) ^1").string();
    WriteText(path, "sector data");
    WriteText(folder / "empty", "");
    FakeRunner runner(0);
    const int fd = UAuthorization::Open(path, O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ReadAll(fd), "sector data");
    ASSERT_EQ(runner.fRuns.size(), 1u);
    EXPECT_EQ(runner.fRuns[0], (std::vector<std::string>{dd, "if=" + path, "status=none"}));
    // An empty file still gives a valid descriptor whose first read reports the end. A failed read
    // differs from this by returning -1.
    const int empty = UAuthorization::Open((folder / "empty").string(), O_RDONLY, 0);
    ASSERT_GE(empty, 0);
    EXPECT_EQ(ReadAll(empty), "");

    struct Case {
        std::string path;
        int flags;
        int error;
        size_t runs;  // the privileged runs it makes
    };
    // The missing file is found out only by running dd, hence one run and EIO. The other four
    // cases ask for writing, creating or an empty path and are turned down with EINVAL before any
    // run.
    for (const Case& test : {Case{(folder / "missing").string(), O_RDONLY, EIO, 1},
                             Case{path, O_RDWR, EINVAL, 0}, Case{path, O_WRONLY, EINVAL, 0},
                             Case{path, O_RDONLY | O_CREAT, EINVAL, 0}, Case{"", O_RDONLY, EINVAL, 0}}) {
        const size_t before = runner.fRuns.size();
        errno = 0;
        EXPECT_EQ(UAuthorization::Open(test.path, test.flags, 0644), -1) << test.path;
        EXPECT_EQ(errno, test.error) << test.path;
        EXPECT_EQ(runner.fRuns.size() - before, test.runs) << test.path;
    }
    FakeRunner refused(kErrAuthorizationDenied);
    errno = 0;
    EXPECT_EQ(UAuthorization::Open(path, O_RDONLY, 0), -1);
    EXPECT_EQ(errno, EACCES);
}

TEST(Authorization, PkexecMissingOrRefusingIsAClearError)
{
    StartThreadLayer();
    const TempFolder folder;
    // CPkexecRunner does not do this in its constructor as FakeRunner does, so the test has to.
    UAuthorization::SetInteractionAllowed(true);
    CPkexecRunner missing((folder / "no-pkexec").string());
    EXPECT_EQ(missing.RunPrivileged({"/usr/bin/true"}), kErrAuthorizationToolExecuteFailure);
    // Checked only where pkexec is not installed; elsewhere these calls could open a real password
    // dialog.
    if (access("/usr/bin/pkexec", X_OK) != 0) {
        // This system's own state: without pkexec nothing runs as administrator, and says so.
        EXPECT_EQ(UAuthorization::ExecutePrivCmd("/usr/bin/true", {}, ""),
                  kErrAuthorizationToolExecuteFailure);
        errno = 0;
        EXPECT_EQ(UAuthorization::Open("/etc/hostname", O_RDONLY, 0), -1);
        EXPECT_EQ(errno, ENOSYS);
    }

    // Exit status 127 is reported as a denial. Status 126, used below, counts as a dismissal by
    // the user, which also switches interaction off.
    CPkexecRunner refusing(FakePkexec(folder, 127));
    EXPECT_EQ(refusing.RunPrivileged({"/usr/bin/chmod", "0644", "--", "a b; c"}), kErrAuthorizationDenied);
    // The second call writes the same script again and returns the same path. The .args file from
    // the run before is untouched by that.
    EXPECT_EQ(ReadText(FakePkexec(folder, 127) + ".args"), "/usr/bin/chmod\n0644\n--\na b; c\n");
    CPkexecRunner dismissing(FakePkexec(folder, 126));
    // Unlike FakeRunner, this class does not install itself, so the test keeps the former runner
    // and must put it back.
    IPrivilegedRunner* const before = SetPrivilegedRunner(&dismissing);
    errno = 0;
    EXPECT_EQ(UAuthorization::Open("/etc/hostname", O_RDONLY, 0), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_FALSE(UAuthorization::InteractionAllowed());
    // Needed after the dismissal: with interaction still off, the next Open would not reach the
    // runner.
    UAuthorization::SetInteractionAllowed(true);
    CPkexecRunner running(FakePkexec(folder, 0));
    SetPrivilegedRunner(&running);
    const std::string path = (folder / "data").string();
    WriteText(path, "through pkexec");
    const int fd = UAuthorization::Open(path, O_RDONLY, 0);
    // Put back before the ASSERT, which leaves the test at once on failure. The global pointer
    // would then still refer to the local runner after its end.
    SetPrivilegedRunner(before);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ReadAll(fd), "through pkexec");
}
