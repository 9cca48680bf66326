#include "platform/scsi/MountMap.h"

#include "platform/Errors.h"

#include <charconv>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform::scsi {
namespace {

// The table writes blanks, tabs, line breaks and backslashes as a backslash and three octal digits.
std::string Decoded(std::string_view field)
{
    std::string text;
    text.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && field.size() - i > 3) {
            int value = 0;
            bool digits = true;
            for (size_t k = 1; k <= 3; ++k) {
                const char c = field[i + k];
                digits = digits && c >= '0' && c <= '7';
                value = value * 8 + (c - '0');
            }
            if (digits && value < 256) {
                text += char(value);
                i += 3;
                continue;
            }
        }
        text += field[i];
    }
    return text;
}

std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
            ++at;
        const size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t')
            ++at;
        if (at > start)
            fields.push_back(line.substr(start, at - start));
    }
    return fields;
}

bool Number(std::string_view text, unsigned& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

// One line: id parent major:minor root mount-point options [optional...] - type source super-options
std::vector<MountEntry> ParseMountInfo(std::string_view text)
{
    std::vector<MountEntry> mounts;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const auto fields = Fields(line);
        size_t separator = 6;
        while (separator < fields.size() && fields[separator] != "-")
            ++separator;
        if (fields.size() < 6 || separator + 2 >= fields.size())
            continue;
        const std::string_view numbers = fields[2];
        const size_t colon = numbers.find(':');
        unsigned major = 0, minor = 0;
        if (colon == std::string_view::npos || !Number(numbers.substr(0, colon), major) ||
            !Number(numbers.substr(colon + 1), minor))
            continue;
        MountEntry entry;
        entry.device = makedev(major, minor);
        entry.mountPoint = Decoded(fields[4]);
        entry.fileSystem = Decoded(fields[separator + 1]);
        entry.source = Decoded(fields[separator + 2]);
        mounts.push_back(std::move(entry));
    }
    return mounts;
}

int32_t ReadMountInfo(std::vector<MountEntry>& mounts)
{
    mounts.clear();
    std::ifstream table("/proc/self/mountinfo");
    if (!table)
        return kErrIO;
    std::stringstream text;
    text << table.rdbuf();
    if (table.bad())
        return kErrIO;
    mounts = ParseMountInfo(text.str());
    return kNoErr;
}

uint64_t SystemWholeDevice(uint64_t device)
{
    const std::string base =
        "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
    struct stat info {};
    if (::stat((base + "/partition").c_str(), &info) != 0)
        return device;
    std::ifstream parent(base + "/../dev");
    std::string numbers;
    unsigned parentMajor = 0, parentMinor = 0;
    if (!std::getline(parent, numbers) ||
        std::sscanf(numbers.c_str(), "%u:%u", &parentMajor, &parentMinor) != 2)
        return device;
    return makedev(parentMajor, parentMinor);
}

std::vector<MountEntry> MountsOfDevice(const std::vector<MountEntry>& mounts, uint64_t device,
                                       const WholeDeviceOf& wholeDevice)
{
    std::vector<MountEntry> found;
    if (device == 0)
        return found;
    for (const auto& mount : mounts)
        if (mount.device == device || wholeDevice(mount.device) == device)
            found.push_back(mount);
    return found;
}

uint64_t DeviceNumberOfNode(const std::string& node)
{
    struct stat info {};
    if (::stat(node.c_str(), &info) != 0)
        return 0;
    if (S_ISBLK(info.st_mode))
        return info.st_rdev;
    if (!S_ISCHR(info.st_mode))
        return 0;
    // A generic node (/dev/sg1) stands for the block device of the same SCSI device, if it has one.
    const std::filesystem::path blocks = "/sys/dev/char/" + std::to_string(major(info.st_rdev)) + ":" +
                                         std::to_string(minor(info.st_rdev)) + "/device/block";
    std::error_code error;
    for (const auto& block : std::filesystem::directory_iterator(blocks, error)) {
        std::ifstream numbers(block.path() / "dev");
        unsigned blockMajor = 0, blockMinor = 0;
        char colon = 0;
        if (numbers >> blockMajor >> colon >> blockMinor && colon == ':')
            return makedev(blockMajor, blockMinor);
    }
    return 0;
}

bool IsNodeMounted(const std::string& node)
{
    const uint64_t device = DeviceNumberOfNode(node);
    if (device == 0)
        return false;
    std::vector<MountEntry> mounts;
    // When the table cannot be read, nothing proves the device free: count it as mounted.
    if (ReadMountInfo(mounts) != kNoErr)
        return true;
    return !MountsOfDevice(mounts, SystemWholeDevice(device)).empty();
}

}  // namespace platform::scsi
