#include "platform/MountInfo.h"

#include "platform/Errors.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {
namespace {

// The table of this process's mounts, read again only after it changed. Every lookup of a path's
// volume asks for it, so reading and parsing it each time would cost more than the lookup. The kernel
// marks the open table with an exceptional condition whenever a mount comes or goes, and a poll takes
// that mark away, so a poll that reports nothing means the copy kept is current. A forked child shares
// the open table's mark with its parent and opens its own.
class MountTable {
public:
    static MountTable& Shared()
    {
        static MountTable table;
        return table;
    }

    std::shared_ptr<const std::vector<MountEntry>> Read(int32_t& result)
    {
        std::lock_guard hold(fLock);
        if (fDescriptor >= 0 && fOwner != ::getpid()) {
            ::close(fDescriptor);
            fDescriptor = -1;
        }
        if (fDescriptor < 0) {
            fDescriptor = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
            fOwner = ::getpid();
            fEntries.reset();
        }
        result = kErrIO;
        if (fDescriptor < 0)
            return nullptr;
        pollfd watched{fDescriptor, POLLPRI, 0};
        if (::poll(&watched, 1, 0) != 0)
            fEntries.reset();
        if (!fEntries) {
            std::string text;
            if (!ReadWhole(text))
                return nullptr;
            fEntries = std::make_shared<const std::vector<MountEntry>>(ParseMountInfo(text));
        }
        result = kNoErr;
        return fEntries;
    }

private:
    bool ReadWhole(std::string& text)
    {
        if (::lseek(fDescriptor, 0, SEEK_SET) != 0)
            return false;
        char buffer[16384];
        for (;;) {
            const ssize_t got = ::read(fDescriptor, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return false;
            if (got == 0)
                return true;
            text.append(buffer, size_t(got));
        }
    }

    std::mutex fLock;
    int fDescriptor = -1;
    pid_t fOwner = 0;
    std::shared_ptr<const std::vector<MountEntry>> fEntries;  // none: to be read
};

}  // namespace

std::string DecodeMountField(std::string_view field)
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

namespace {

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

bool HasOption(std::string_view options, std::string_view option)
{
    while (!options.empty()) {
        const size_t comma = options.find(',');
        if (options.substr(0, comma) == option)
            return true;
        options = comma == std::string_view::npos ? std::string_view() : options.substr(comma + 1);
    }
    return false;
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
        // The optional fields end at the first "-", which comes after the six fixed ones.
        size_t separator = 0;
        while (separator < fields.size() && fields[separator] != "-")
            ++separator;
        if (separator < 6 || separator + 3 >= fields.size())
            continue;
        const std::string_view numbers = fields[2];
        const size_t colon = numbers.find(':');
        unsigned major = 0, minor = 0;
        if (colon == std::string_view::npos || !Number(numbers.substr(0, colon), major) ||
            !Number(numbers.substr(colon + 1), minor))
            continue;
        MountEntry entry;
        entry.device = makedev(major, minor);
        entry.root = DecodeMountField(fields[3]);
        entry.mountPoint = DecodeMountField(fields[4]);
        entry.fileSystem = DecodeMountField(fields[separator + 1]);
        entry.source = DecodeMountField(fields[separator + 2]);
        entry.readOnly = HasOption(fields[5], "ro") || HasOption(fields[separator + 3], "ro");
        mounts.push_back(std::move(entry));
    }
    return mounts;
}

int32_t ReadMountInfo(std::vector<MountEntry>& mounts)
{
    int32_t result = kNoErr;
    const auto table = CurrentMountInfo(result);
    mounts = table ? *table : std::vector<MountEntry>();
    return result;
}

std::shared_ptr<const std::vector<MountEntry>> CurrentMountInfo(int32_t& result)
{
    return MountTable::Shared().Read(result);
}

}  // namespace platform
