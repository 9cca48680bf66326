#include "platform/Disks.h"

#include "platform/Errors.h"
#include "platform/Files.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace platform {
namespace {

// Runs the desktop disk service's tool with `arguments` and answers its output. A device name is
// one component under /dev: nothing that could be taken for an option or another path.
int32_t RunDiskTool(const char* verb, const std::string& deviceName, std::string& output,
                    const char* option = "-b")
{
    std::vector<std::string> arguments;
    arguments.emplace_back("udisksctl");
    arguments.emplace_back(verb);
    arguments.emplace_back(option);
    arguments.push_back(deviceName.starts_with('/') ? deviceName : "/dev/" + deviceName);
    arguments.emplace_back("--no-user-interaction");
    output.clear();
    int pipe[2] = {-1, -1};
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return ErrorFromErrno(errno);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int started = ::posix_spawnp(&child, "udisksctl", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    if (started != 0) {
        ::close(pipe[0]);
        return kErrUnimplemented;
    }
    char buffer[512];
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        output.append(buffer, size_t(got));
    }
    ::close(pipe[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return kErrIO;
    if (!WIFEXITED(status))
        return kErrIO;
    // 127: the tool is there but its service (the system bus, the disk daemon) is not.
    return WEXITSTATUS(status) == 0 ? kNoErr : WEXITSTATUS(status) == 127 ? kErrUnimplemented : kErrIO;
}

// The tool ends its reports as sentences.
std::string WithoutSentenceEnd(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '.'))
        text.pop_back();
    return text;
}

bool IsDeviceName(const std::string& name)
{
    return !name.empty() && name[0] != '-' && name[0] != '.' && name.find('/') == std::string::npos;
}

}  // namespace

int32_t MountDisk(const std::string& deviceName, std::string& mountPoint)
{
    mountPoint.clear();
    if (!IsDeviceName(deviceName))
        return kErrParam;
    std::string output;
    if (const int32_t error = RunDiskTool("mount", deviceName, output))
        return error;
    // "Mounted /dev/sdb1 at /media/user/LABEL"
    const size_t at = output.find(" at ");
    if (at == std::string::npos)
        return kErrIO;
    mountPoint = WithoutSentenceEnd(output.substr(at + 4));
    return kNoErr;
}

int32_t UnmountDisk(const std::string& deviceName)
{
    if (!IsDeviceName(deviceName))
        return kErrParam;
    std::string output;
    return RunDiskTool("unmount", deviceName, output);
}

int32_t EjectDisk(const std::string& wholeDiskName)
{
    if (!IsDeviceName(wholeDiskName))
        return kErrParam;
    std::string output;
    return RunDiskTool("power-off", wholeDiskName, output);
}

int32_t AttachDiskImage(const std::string& imagePath, std::string& deviceName)
{
    deviceName.clear();
    if (!imagePath.starts_with('/'))
        return kErrParam;
    std::string output;
    if (const int32_t error = RunDiskTool("loop-setup", imagePath, output, "-f"))
        return error;
    // "Mapped file /path/image.img as /dev/loop0."
    const size_t at = output.rfind(" as /dev/");
    if (at == std::string::npos)
        return kErrIO;
    deviceName = WithoutSentenceEnd(output.substr(at + 9));
    return IsDeviceName(deviceName) ? kNoErr : kErrIO;
}

int32_t DetachDiskImage(const std::string& deviceName)
{
    if (!IsDeviceName(deviceName))
        return kErrParam;
    std::string output;
    return RunDiskTool("loop-delete", deviceName, output);
}

}  // namespace platform
