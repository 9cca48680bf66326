// The optical drives as sysfs describes them, on a machine without the udev database. The input is one
// block device a line, "name|vendor|model|revision|dev|generic,generic", and becomes a sysfs tree. Every
// drive listed is a device sr<number> of the tree, each once, in the order of their nodes, with its
// generic node one name under /dev and texts of one line without trailing blanks.
#include "platform/scsi/Discovery.h"
#include "support/TestFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void Require(bool holds)
{
    if (!holds)
        std::abort();
}

// Gives at most `most` parts, the last of which keeps any further separators: "a|b|c" with a limit
// of 2 gives "a" and "b|c". An empty part at the very end is dropped.
std::vector<std::string> Split(const std::string& text, char separator, size_t most)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (parts.size() + 1 < most && std::getline(in, part, separator))
        parts.push_back(part);
    // Reading up to a NUL takes the rest of the text, newlines included, but stops at a NUL in the
    // input.
    if (std::getline(in, part, '\0'))
        parts.push_back(part);
    return parts;
}

bool IsDriveName(const std::string& name)
{
    return name.size() > 2 && name.starts_with("sr") &&
           name.find_first_not_of("0123456789", 2) == std::string::npos;
}

// A name that passes is a single path component, so paths built from it stay under the tree, and
// no NUL cuts them short in c_str().
bool IsOneName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

bool IsCleanText(const std::string& text)
{
    return text.find('\n') == std::string::npos &&
           (text.empty() || (text.back() != ' ' && text.back() != '\r'));
}

// Plain calls rather than the library's: the tree is made and removed for every input.
void Put(const std::string& path, const std::string& text)
{
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0)
        return;
    [[maybe_unused]] const ssize_t written = ::write(file, text.data(), text.size());
    ::close(file);
}

// Tries unlink first and goes on only for EISDIR, which Linux answers for a directory; a missing
// path therefore returns at once. A folder is emptied before rmdir, which refuses one with
// entries.
void Remove(const std::string& path)
{
    if (::unlink(path.c_str()) == 0 || errno != EISDIR)
        return;
    if (DIR* folder = ::opendir(path.c_str())) {
        while (const dirent* entry = ::readdir(folder))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                Remove(path + "/" + entry->d_name);
        ::closedir(folder);
    }
    ::rmdir(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool inMemory = (TemporaryFilesInMemory(), true);
    (void)inMemory;
    static const TempFolder folder;
    static const std::string root = (folder / "sys").string();
    static const std::string blocks = root + "/class/block";
    static const bool rooted = (fs::create_directories(blocks), true);
    (void)rooted;
    // The tree of the last input stays; only the devices that differ are made anew.
    static std::map<std::string, std::vector<std::string>> onDisk;
    std::map<std::string, std::vector<std::string>> wanted;
    std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
    // Takes up to four devices; when a name comes twice, its first line wins.
    for (std::string line; std::getline(lines, line) && wanted.size() < 4;) {
        std::vector<std::string> fields = Split(line, '|', 6);
        if (!fields.empty() && IsOneName(fields[0]) && !wanted.count(fields[0]))
            wanted.emplace(fields[0], std::move(fields));
    }
    // Stale devices go before new ones are made, because a device whose fields changed keeps its
    // name and mkdir would fail on the old folder.
    for (auto old = onDisk.begin(); old != onDisk.end();) {
        const auto found = wanted.find(old->first);
        if (found != wanted.end() && found->second == old->second) {
            ++old;
            continue;
        }
        Remove(blocks + "/" + old->first);
        old = onDisk.erase(old);
    }
    // Names whose folders really exist, kept or new; the expected drive count comes from these and
    // not from what the input asked for.
    std::set<std::string> made;
    for (const auto& [name, fields] : wanted) {
        if (onDisk.count(name)) {
            made.insert(name);
            continue;
        }
        const std::string block = blocks + "/" + name;
        // This can fail for a name longer than the file system allows. The device is then left out
        // of both made and onDisk, and Remove clears a block folder whose device folder failed.
        if (::mkdir(block.c_str(), 0700) != 0 || ::mkdir((block + "/device").c_str(), 0700) != 0) {
            Remove(block);
            continue;
        }
        made.insert(name);
        onDisk.emplace(name, fields);
        const char* files[] = {"/device/vendor", "/device/model", "/device/rev", "/dev"};
        // Field 0 is the name, so field i goes to files[i - 1]. A short line such as "sr0|A|B"
        // writes vendor and model and leaves rev and dev absent.
        for (size_t i = 1; i < fields.size() && i <= 4; ++i)
            Put(block + files[i - 1], fields[i] + "\n");
        if (fields.size() > 5 && ::mkdir((block + "/device/scsi_generic").c_str(), 0700) == 0)
            for (const std::string& generic : Split(fields[5], ',', 4))
                if (IsOneName(generic))
                    ::mkdir((block + "/device/scsi_generic/" + generic).c_str(), 0700);
    }

    const std::vector<platform::scsi::DriveInfo> drives = platform::scsi::DrivesFromSysfs(root);
    // With sr0, sda and sr1 made, two drives are expected; missing attribute files do not take a
    // drive off the list.
    const size_t expected = size_t(std::count_if(made.begin(), made.end(), IsDriveName));
    Require(drives.size() == expected);
    std::set<platform::scsi::DriveRef> refs;
    for (size_t i = 0; i < drives.size(); ++i) {
        const auto& drive = drives[i];
        Require(drive.node.starts_with("/dev/") && made.count(drive.node.substr(5)) &&
                IsDriveName(drive.node.substr(5)));
        // Strictly ascending order also rules out duplicates. The order is that of text, so sr10
        // comes before sr2.
        Require(i == 0 || drives[i - 1].node < drive.node);
        // Refs must be unique within the list, and looking one up from the node must give the same
        // value.
        Require(drive.ref != platform::scsi::kNoDevice && refs.insert(drive.ref).second &&
                platform::scsi::RefForNode(drive.node) == drive.ref);
        Require(drive.sgNode.empty() ||
                (drive.sgNode.starts_with("/dev/") && IsOneName(drive.sgNode.substr(5))));
        Require(IsCleanText(drive.vendor) && IsCleanText(drive.model) && IsCleanText(drive.revision));
        Require(!drive.simulated);
    }
    return 0;
}
