#include "support/TestFiles.h"

#include "platform/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <random>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

TempFolder::TempFolder() : TempFolder(fs::temp_directory_path()) {}

TempFolder::TempFolder(const fs::path& parent)
{
    std::string name = parent / "quilvar-test-XXXXXX";
    if (!mkdtemp(name.data()))
        throw std::runtime_error("cannot make " + name);
    fPath = name;
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    fs::remove_all(fPath, ignored);
}

PrivateHome::PrivateHome() : PrivateHome(false) {}

PrivateHome::PrivateHome(bool inherited)
    : fFolder(inherited && std::getenv("HOME") ? fs::path(std::getenv("HOME")) : fs::temp_directory_path())
{
    setenv("HOME", fFolder.Path().c_str(), 1);
    for (const char* variable :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
        const fs::path folder = fFolder / variable;
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms::owner_all);
        setenv(variable, folder.c_str(), 1);
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // The noise sox makes for test sounds is seeded the same on every run, so that a failure is met
    // again on the next run.
    setenv("SOX_OPTS", "-R", 1);
}

void TemporaryFilesInMemory()
{
    if (platform::IsMemoryBacked("/dev/shm"))
        setenv("TMPDIR", "/dev/shm", 1);
}

fs::path ProgramFolder()
{
    return fs::read_symlink("/proc/self/exe").parent_path();
}

namespace {

// Up to `size` bytes, fewer only at the end of the file or where reading fails (a folder, say), as a
// stream would end there.
size_t ReadUpTo(int descriptor, void* into, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(descriptor, static_cast<char*>(into) + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += size_t(got);
    }
    return done;
}

// The whole file into a container of bytes: in one read of the size the file states, then on to its end
// for a file that states none (as /proc does) or grows meanwhile. Fuzz entries read their input files back
// on every run, so this makes the system's calls itself rather than through a stream.
template <class Bytes>
Bytes ReadWhole(const fs::path& file)
{
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        throw std::runtime_error("cannot read " + file.string());
    struct stat status {};
    const size_t stated =
        ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) ? size_t(status.st_size) : 0;
    Bytes bytes(stated, 0);
    bytes.resize(ReadUpTo(descriptor, bytes.data(), bytes.size()));
    if (bytes.size() == stated) {
        char more[4096];
        while (const size_t got = ReadUpTo(descriptor, more, sizeof more))
            bytes.insert(bytes.end(), more, more + got);
    }
    ::close(descriptor);
    return bytes;
}

}  // namespace

std::string ReadText(const fs::path& file)
{
    return ReadWhole<std::string>(file);
}

std::vector<uint8_t> ReadBytes(const fs::path& file)
{
    return ReadWhole<std::vector<uint8_t>>(file);
}

void WriteText(const fs::path& file, std::string_view text)
{
    constexpr int kFlags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
    constexpr mode_t kMode = 0666;  // less the user's mask, as a stream makes it
    int descriptor = ::open(file.c_str(), kFlags, kMode);
    if (descriptor < 0 && errno == ENOENT && file.has_parent_path()) {
        fs::create_directories(file.parent_path());
        descriptor = ::open(file.c_str(), kFlags, kMode);
    }
    if (descriptor < 0)
        throw std::runtime_error("cannot write " + file.string());
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = ::write(descriptor, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        done += size_t(put);
    }
    if (::close(descriptor) != 0 || done != text.size())
        throw std::runtime_error("cannot write " + file.string());
}

void WriteBytes(const fs::path& file, std::span<const uint8_t> bytes)
{
    WriteText(file, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

std::vector<std::string> SortedNames(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<uint8_t> RandomBytes(size_t size, unsigned seed)
{
    std::vector<uint8_t> bytes(size);
    std::minstd_rand random(seed);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(random() >> 8);
    return bytes;
}
