/*
 * Runs small system programs through LXChildProcess and compares exit codes, signals, output files
 * and environment with what a caller should see. Command lines are split by LXArgvList, whose
 * rules are tested first because later tests build their children from such lines. Most children
 * are waited for through GetResult(true). Others are polled, left to the periodical clean-up, or
 * awaited by several threads, to show who may collect a child's result and when.
 */
#include "ThreadTesting.h"

#include "core/threads/LPeriodical.h"
#include "core/threads/LXChildProcess.h"
#include "platform/Errors.h"

#include "support/ErrorOf.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using testing::ElementsAre;

namespace {

// Splits the line and hands back copies of the words. It also checks on each call that Argv() ends
// with a null pointer, which the exec family needs to find the end of the arguments.
std::vector<std::string> Words(const char* line, int32_t* background = nullptr)
{
    LXArgvList list;
    const int32_t ampersand = list.AddTokenized(line);
    if (background)
        *background = ampersand;
    std::vector<std::string> words;
    for (int32_t i = 0; i < list.Count(); ++i)
        words.emplace_back(list[i]);
    EXPECT_EQ(list.Argv()[list.Count()], nullptr);
    return words;
}

// Waits for the child's end and answers its result. A descriptor of -1 leaves the child with this
// program's own one; standard error is always passed on as 2.
int32_t RunChild(std::initializer_list<const char*> arguments, int stdinFD = 0, int stdoutFD = 1)
{
    LXArgvList list;
    for (const char* argument : arguments)
        list.AddArg(argument);
    LXChildProcess child(list, stdinFD, stdoutFD, 2);
    return child.GetResult(true);
}

// A descriptor for writing to a new file, closed with the object.
struct OutputFile {
    explicit OutputFile(const std::filesystem::path& path)
        : fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600))
    {
    }
    ~OutputFile() { close(fd); }
    int fd = -1;
};

}  // namespace

TEST(LXArgvList, SplitsLikeAPlainShellWithoutExpanding)
{
    EXPECT_THAT(Words("plain \"double quoted\" 'single quoted'\tlast"),
                ElementsAre("plain", "double quoted", "single quoted", "last"));
    // A double quote counts only at the start of a word: a"b c" is split at its blank and keeps
    // both quote marks. Variables, wildcards and semicolons stay plain text.
    EXPECT_THAT(Words("a\"b c\" $HOME *;x"), ElementsAre("a\"b", "c\"", "$HOME", "*;x"));
    EXPECT_THAT(Words("'unclosed quote"), ElementsAre("unclosed quote"));
    // Empty quotes make one empty argument, whereas a line of blanks makes none.
    EXPECT_THAT(Words("''"), ElementsAre(""));
    int32_t background = 0;
    EXPECT_THAT(Words("sleep 1 &", &background), ElementsAre("sleep", "1"));
    EXPECT_EQ(background, 1);
    // Only an ampersand standing alone at the end asks for the background. Here "&b" and "&&"
    // remain words, and the 1 left by the line before has to be overwritten with 0.
    EXPECT_THAT(Words("a &b &&", &background), ElementsAre("a", "&b", "&&"));
    EXPECT_EQ(background, 0);
    EXPECT_THAT(Words(" \t "), ElementsAre());
}

TEST(LXChildProcess, ReportsExitCodesSignalsAndUnrunnablePrograms)
{
    EXPECT_EQ(RunChild({"/bin/sh", "-c", "exit 3"}), 3);
    EXPECT_EQ(RunChild({"/bin/true"}), 0);
    EXPECT_EQ(RunChild({"/no/such/program"}), kChildCannotRun);
    const TempFolder folder;
    WriteText(folder / "not-executable", "#!/bin/sh\n");
    // A file that exists but cannot be executed gives the same answer as a missing one.
    EXPECT_EQ(RunChild({(folder / "not-executable").c_str()}), kChildCannotRun);

    LXArgvList killer;
    // The single quotes keep the shell's script in one argument, and $$ reaches the shell
    // unexpanded, so the shell kills itself.
    killer.AddTokenized("/bin/sh -c 'kill -KILL $$'");
    LXChildProcess child(killer);
    EXPECT_EQ(child.GetResult(true), kChildEndedBySignal);
    EXPECT_EQ(child.GetTerminationSignal(), SIGKILL);
    // The system hands out a child's status once only, so a second call has to answer from what
    // the first one stored.
    EXPECT_EQ(child.GetResult(true), kChildEndedBySignal);

    // Without a program path the constructor throws, so no object is left to ask for a result.
    EXPECT_EQ(ErrorOf([] { LXChildProcess(nullptr, nullptr, nullptr, 0, 1, 2); }), kErrParam);
    EXPECT_EQ(ErrorOf([] { LXChildProcess("", nullptr, nullptr, 0, 1, 2); }), kErrParam);
}

TEST(LXChildProcess, PassesArgumentsUntouchedAndRedirects)
{
    const TempFolder folder;
    {
        WriteText(folder / "input", "from the file\n");
        const int input = open((folder / "input").c_str(), O_RDONLY | O_CLOEXEC);
        // All three children write through this one descriptor and share its file offset, so their
        // output lines up in the order they ran.
        const OutputFile output(folder / "output");
        // printf repeats its format for each argument left over, so the five arguments come out as
        // five pieces, each ending in a bar.
        EXPECT_EQ(
            RunChild({"/usr/bin/printf", "%s|", "two words", "$HOME", "a;b", "'q'", "*"}, -1, output.fd), 0);
        EXPECT_EQ(RunChild({"/bin/cat"}, input, output.fd), 0);
        // The child inherits this program's input, made empty here: a test runner may hand its tests an
        // input that other programs write to.
        const int saved = dup(0);
        const int empty = open("/dev/null", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(empty, 0);
        // The copy made by dup2 does not inherit close-on-exec, so descriptor 0 stays open in the
        // child.
        dup2(empty, 0);
        // Reads the end of the empty input at once and adds nothing to the output.
        EXPECT_EQ(RunChild({"/bin/cat"}, -1, output.fd), 0);
        dup2(saved, 0);
        close(saved);
        close(empty);
        close(input);
    }
    EXPECT_EQ(ReadText(folder / "output"), "two words|$HOME|a;b|'q'|*|from the file\n");
}

TEST(LXChildProcess, ChildGetsOnlyTheStandardDescriptorsAndItsName)
{
    // A descriptor left open without close-on-exec by some other part of the program.
    const int stray = open("/dev/null", O_RDONLY);
    // Below 3 it would be a standard descriptor, which the child is meant to get.
    ASSERT_GE(stray, 3);
    // The shell looks at its own open descriptors; with stray at 5 it tests that /proc/$$/fd/5 is
    // absent and exits with 0 if so.
    const std::string probe = "[ ! -e /proc/$$/fd/" + std::to_string(stray) + " ]";
    EXPECT_EQ(RunChild({"/bin/sh", "-c", probe.c_str()}), 0);
    close(stray);

    const TempFolder folder;
    {
        const OutputFile output(folder / "env");
        EXPECT_EQ(RunChild({"/usr/bin/env"}, 0, output.fd), 0);
    }
    const std::string environment = ReadText(folder / "env");
    EXPECT_THAT(environment, testing::HasSubstr("_=/usr/bin/env\n"));
    // First and last match coincide, so the entry appears once: a value inherited from this
    // program is replaced, not joined by a second one.
    EXPECT_EQ(environment.find("_="), environment.rfind("_="));
}

TEST(LXChildProcess, SystemRunsInForegroundOrBackground)
{
    EXPECT_EQ(LXChildProcess::System(""), kChildCannotRun);
    EXPECT_EQ(LXChildProcess::System("  \t"), kChildCannotRun);
    EXPECT_EQ(LXChildProcess::System("/bin/sh -c 'exit 7'"), 7);
    // The final ampersand makes System return without waiting for the 0.2 seconds to pass.
    EXPECT_EQ(LXChildProcess::System("/bin/sleep 0.2 &"), kChildStillRunning);

    // Nobody waits for the background child: the event cycle's periodical reaps it once it has ended.
    // Looking does not reap: WNOWAIT leaves an ended child to be waited for.
    auto childrenLeft = [] {
        siginfo_t info{};
        // waitid succeeds as long as there is a child, running or ended, and fails once none is
        // left. The question covers every child of the test program, not just the last one.
        return waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (childrenLeft() && std::chrono::steady_clock::now() < deadline) {
        // Stands in for a turn of the event cycle, which this test does not run.
        LPeriodical::DevoteTimeToRepeaters(EventRecord());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_FALSE(childrenLeft());
}

TEST(LXChildProcess, PollingLeavesTheChildRunning)
{
    LXArgvList sleeper;
    sleeper.AddTokenized("/bin/sleep 30");
    LXChildProcess child(sleeper);
    EXPECT_EQ(child.GetResult(false), kChildStillRunning);
    // The clean-up must pass over a child that still runs; the poll after it shows that the child
    // was neither ended nor forgotten.
    EXPECT_EQ(LXChildProcess::PerformMainThreadCleanups(), true);
    EXPECT_EQ(child.GetResult(false), kChildStillRunning);
    // If the signal could not be sent, the waiting call below would sit out the full 30 seconds.
    ASSERT_EQ(kill(child.GetProcessID(), SIGTERM), 0);
    EXPECT_EQ(child.GetResult(true), kChildEndedBySignal);
    EXPECT_EQ(child.GetTerminationSignal(), SIGTERM);
}

TEST(LXChildProcessThread, OnlyOneThreadWaitsForAChild)
{
    LXArgvList sleeper;
    sleeper.AddTokenized("/bin/sleep 30");
    LXChildProcess child(sleeper);
    std::atomic<int32_t> results[2] = {0, 0};
    std::atomic<int> finished = 0;
    auto wait = [&](int index) {
        results[index] = child.GetResult(true);
        ++finished;
    };
    // Either thread may get to the child first, so the results are compared without regard to
    // order.
    std::thread first(wait, 0), second(wait, 1);
    // Whichever thread comes second is refused at once; the first one waits on.
    for (int tries = 0; tries < 500 && finished == 0; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(finished, 1);
    // Polling is still allowed while another thread waits; only a second waiting call is refused.
    EXPECT_EQ(child.GetResult(false), kChildStillRunning);
    // Ends the child and with it the first thread's wait; otherwise the join would last as long as
    // the sleep.
    kill(child.GetProcessID(), SIGKILL);
    first.join();
    second.join();
    EXPECT_THAT((std::vector<int32_t>{results[0], results[1]}),
                testing::UnorderedElementsAre(kChildAwaitedElsewhere, kChildEndedBySignal));
}

class LXChildProcessLayerThread : public ThreadLayerTest {};

TEST_F(LXChildProcessLayerThread, KilledWaiterWakesAndTheChildStays)
{
    LXArgvList sleeper;
    sleeper.AddTokenized("/bin/sleep 30");
    LXChildProcess child(sleeper);
    std::atomic<bool> waiting = false;
    std::atomic<int32_t> thrown = 0;
    auto* runner = new FunctionThread([&] {
        // Set just ahead of the call, since nothing can be reported from inside the wait.
        waiting = true;
        thrown = CodeOf([&] { child.GetResult(true); });
    });
    LXThread* thread = runner->GetThread();
    const int32_t id = runner->Start();
    ASSERT_TRUE(WaitOnMain([&] { return waiting.load(); }));
    // The worker uses child and thrown from this stack frame, so the kill waits for its end.
    EXPECT_EQ(thread->Delete(kErrUserCanceled, true), 0);
    EXPECT_EQ(thrown, kErrUserCanceled);
    // A turn of the main thread joins the ended thread.
    EXPECT_TRUE(WaitForEnd(id));
    LXThreadYield();

    // The kill ended the wait, not the child. The waiter has also given up its claim, so this
    // thread can wait for the child below and gets its real result.
    EXPECT_EQ(child.GetResult(false), kChildStillRunning);
    kill(child.GetProcessID(), SIGKILL);
    EXPECT_EQ(child.GetResult(true), kChildEndedBySignal);
}
