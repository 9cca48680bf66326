/*
 * Starts a tool with posix_spawn, watches its progress from outside by polling, and disturbs it
 * once enough work shows, by a signal or by cutting its source. Progress is measured by file sizes
 * under a folder in one case and by the kernel's count of bytes read in the other. Both runs send
 * the tool's output to a log file, which is read back after the tool has been reaped. The last
 * function builds a whole test on RunAndSignal.
 */
#include "support/SignalledRun.h"

#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr auto kPollStep = std::chrono::milliseconds(5);

// Sizes are compared file by file and not summed. Files may vanish or be renamed during the walk,
// so errors are collected instead of thrown: one on a single file passes over that file, and one
// in the walk itself ends it with false.
bool SomethingHolds(const fs::path& folder, int64_t bytes)
{
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code sizeError;
        if (it->is_regular_file(sizeError) && int64_t(it->file_size(sizeError)) >= bytes && !sizeError)
            return true;
    }
    return false;
}

// A tool that exits with 130 and one killed by SIGINT (128 + 2) both give 130, as a shell would
// report them.
int StatusOf(int waited)
{
    return WIFEXITED(waited) ? WEXITSTATUS(waited) : 128 + WTERMSIG(waited);
}

// Starts `program` with `arguments`, standard input from nowhere and both outputs into `log`.
pid_t Spawn(const fs::path& program, const std::vector<std::string>& arguments, const fs::path& log,
            const fs::path& temporary = {})
{
    std::vector<std::string> words{program.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers are taken only once `words` is complete, since a later insertion could move the
    // strings they point into. The same holds for `variables` and envp below.
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    // An inherited TMPDIR is dropped when a new one is given, so that the tool does not find two
    // entries of that name.
    for (char** variable = environ; *variable; ++variable)
        if (temporary.empty() || std::string_view(*variable).substr(0, 7) != "TMPDIR=")
            variables.emplace_back(*variable);
    if (!temporary.empty())
        variables.push_back("TMPDIR=" + temporary.string());
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // The actions run in the order they were added, so standard error is duplicated after standard
    // output has been opened on the log. Both then share one file offset and do not overwrite each
    // other.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? child : -1;
}

// The bytes the process has read so far, from its source and whatever else it reads (little beside it):
// a reader that reads by offset moves no descriptor's position.
int64_t BytesRead(pid_t process)
{
    const std::vector<uint8_t> io = ReadBytes("/proc/" + std::to_string(process) + "/io");
    const std::string text(io.begin(), io.end());
    const auto at = text.find("rchar:");
    // Skips the six characters of "rchar:"; stoll passes over the space and stops at the line's
    // end. The -1 for a missing entry counts as not having read far enough yet.
    return at == std::string::npos ? -1 : std::stoll(text.substr(at + 6));
}

}  // namespace

CutRun RunAndCutWhileRead(const fs::path& program, const std::vector<std::string>& arguments,
                          const fs::path& source, int64_t readPast, int64_t cutTo)
{
    CutRun run;
    TempFolder logs;
    const fs::path log = logs / "output";
    const pid_t child = Spawn(program, arguments, log);
    if (child < 0) {
        run.output = "cannot start " + program.string();
        return run;
    }
    int waited = 0;
    bool ended = false;
    while (BytesRead(child) < readPast) {
        // A successful waitpid reaps the child and fills `waited`, so `ended` records that it must
        // not be waited for again.
        if ((ended = waitpid(child, &waited, WNOHANG) == child))
            break;
        std::this_thread::sleep_for(kPollStep);
    }
    if (!ended) {
        // The file is shortened in place, so a descriptor the tool already holds sees the new end.
        fs::resize_file(source, uintmax_t(cutTo));
        run.cut = true;
        waitpid(child, &waited, 0);
    }
    run.status = StatusOf(waited);
    const std::vector<uint8_t> text = ReadBytes(log);
    run.output.assign(text.begin(), text.end());
    return run;
}

std::vector<std::string> EverythingUnder(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().lexically_relative(folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

SignalledRun RunAndSignal(const fs::path& program, const std::vector<std::string>& arguments,
                          const fs::path& watched, int64_t bytes, int signal, double allowance,
                          const fs::path& temporary)
{
    SignalledRun run;
    TempFolder logs;
    const fs::path log = logs / "output";
    const pid_t child = Spawn(program, arguments, log, temporary);
    if (child < 0) {
        run.output = "cannot start " + program.string();
        return run;
    }

    int waited = 0;
    bool ended = false;
    // Growth is tested before the child's end, so a tool that has finished with a large enough
    // file still counts as grown. It remains unreaped then, and the signal below goes to a process
    // id that is still its own.
    while (!(run.grew = SomethingHolds(watched, bytes))) {
        if (waitpid(child, &waited, WNOHANG) == child) {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(kPollStep);
    }
    if (!ended) {
        ::kill(child, signal);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(allowance);
        // The wait comes before the clock in the condition, so the child is polled at least once
        // even with an allowance of zero.
        while (!(ended = waitpid(child, &waited, WNOHANG) == child) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(kPollStep);
        run.endedInTime = ended;
        if (!ended) {
            ::kill(child, SIGKILL);
            // SIGKILL cannot be caught, so this wait may block. The status then reads 137 (128 +
            // 9) unless the tool ended by itself just before.
            waitpid(child, &waited, 0);
        }
    }
    run.status = StatusOf(waited);
    const std::vector<uint8_t> text = ReadBytes(log);
    run.output.assign(text.begin(), text.end());
    // Listed only after the tool has ended, so that files it removes while stopping are not
    // reported as left.
    run.left = EverythingUnder(watched);
    return run;
}

void ExpectEachStopSignalLeavesTheOldOutput(
    const fs::path& program, const std::function<std::vector<std::string>(const fs::path&)>& arguments,
    const std::string& name)
{
    struct Case {
        int signal;
        int status;
    };
    constexpr int64_t kWorkShown = 1 << 20;
    constexpr double kStopAllowance = 2.0;
    // Ten bytes are far below the size waited for, so the old file cannot pass for the tool's
    // work.
    const std::vector<uint8_t> old(10, 7);
    // The statuses are 128 plus the signal's number: 2 for SIGINT, 15 for SIGTERM and 1 for
    // SIGHUP.
    for (const Case c : {Case{SIGINT, 130}, Case{SIGTERM, 143}, Case{SIGHUP, 129}}) {
        TempFolder folder;
        TempFolder temporary;
        const fs::path out = folder / name;
        WriteBytes(out, old);
        const SignalledRun run = RunAndSignal(program, arguments(out), folder.Path(), kWorkShown, c.signal,
                                              kStopAllowance, temporary.Path());
        // Without work shown no signal was sent, and the checks below would mean nothing.
        // ASSERT_TRUE returns from the function, so the remaining signals are not tried either.
        ASSERT_TRUE(run.grew) << run.output;
        EXPECT_TRUE(run.endedInTime) << "signal " << c.signal;
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_THAT(run.output, testing::HasSubstr("stopped"));
        EXPECT_THAT(run.left, testing::ElementsAre(name));
        EXPECT_EQ(ReadBytes(out), old);
        EXPECT_THAT(EverythingUnder(temporary.Path()), testing::IsEmpty());
    }
}
