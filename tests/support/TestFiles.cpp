#include "support/TestFiles.h"

#include "platform/Files.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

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

PrivateHome::PrivateHome()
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

std::string ReadText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    return std::move(text).str();
}

std::vector<uint8_t> ReadBytes(const fs::path& file)
{
    const std::string text = ReadText(file);
    const auto* first = reinterpret_cast<const uint8_t*>(text.data());
    return {first, first + text.size()};
}

void WriteText(const fs::path& file, std::string_view text)
{
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    if (!out.write(text.data(), static_cast<std::streamsize>(text.size())).flush())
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
