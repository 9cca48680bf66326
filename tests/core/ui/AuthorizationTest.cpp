#include "core/Failure.h"
#include "core/ui/UAuthorization.h"
#include "platform/Errors.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <gmock/gmock.h>

#include <sys/stat.h>

namespace {

// Records each privileged run and answers a fixed status; with `act`, does what the tool would have
// done without the rights.
class FakeRunner : public IPrivilegedRunner {
public:
    explicit FakeRunner(int32_t status, std::function<void(const std::vector<std::string>&)> act = nullptr)
        : fStatus(status), fAct(std::move(act)), fBefore(SetPrivilegedRunner(this))
    {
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
    std::vector<std::vector<std::string>> fRuns;

private:
    int32_t fStatus = 0;
    std::function<void(const std::vector<std::string>&)> fAct;
    IPrivilegedRunner* fBefore = nullptr;
};

}  // namespace

TEST(Authorization, ToolsRunThroughPkexecWithTheirArgumentsAsAVector)
{
    EXPECT_EQ(PkexecArguments({"/usr/bin/chown", "-R", "0:0", "--", "-odd name; rm x"}),
              (std::vector<std::string>{"/usr/bin/pkexec", "/usr/bin/chown", "-R", "0:0", "--",
                                        "-odd name; rm x"}));
}

TEST(Authorization, OnlySystemToolsMayRunAsAdministrator)
{
    FakeRunner runner(0);
    const std::string own = QCoreApplication::applicationFilePath().toStdString();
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
    EXPECT_EQ(BSDMakeFolderContentsRoot(path), kErrParam);
    ASSERT_GE(idle.fRuns.size(), 1u);
    EXPECT_EQ(idle.fRuns[0], (std::vector<std::string>{"/usr/bin/chown", "-R", "0:0", "--", path}));
    if (idle.fRuns.size() > 1) {
        EXPECT_EQ(idle.fRuns[1], (std::vector<std::string>{"/usr/bin/chmod", "-R", "0755", "--", path}));
    }
    const size_t runs = idle.fRuns.size();
    EXPECT_EQ(BSDMakeFolderContentsRoot(folder.Path().string() + "/missing"), -1);
    EXPECT_EQ(idle.fRuns.size(), runs);
}

TEST(Authorization, TheWaitsSeeAChangeMadeMeanwhile)
{
    const TempFolder folder;
    const std::string path = folder.Path().string() + "/file";
    WriteText(path, "x");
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
    FakeRunner failing(1);
    EXPECT_EQ(BSDMakeFolderContentsRoot(folder.Path().string()), kErrParam);
    FakeRunner refused(kErrAuthorizationDenied);
    EXPECT_EQ(BSDMakeFolderContentsRoot(folder.Path().string()), kErrAuthorizationDenied);
}
