#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A new, empty folder that goes with everything in it when the object does.
class TempFolder {
public:
    TempFolder();
    // In `parent` rather than the system's temporary folder.
    explicit TempFolder(const std::filesystem::path& parent);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return fPath; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return fPath / name; }

private:
    std::filesystem::path fPath;
};

// Points the home and XDG folders at a temporary one and hides the user's desktop session, so that a
// test touches nothing of theirs.
// Puts back the home and desktop folders of the run once a test's private home has gone.
class SavedHome {
public:
    SavedHome()
    {
        for (const char* name : kNames)
            if (const char* value = std::getenv(name))
                fValues.emplace_back(name, value);
    }
    ~SavedHome()
    {
        for (const char* name : kNames)
            unsetenv(name);
        for (const auto& [name, value] : fValues)
            setenv(name.c_str(), value.c_str(), 1);
    }
    SavedHome(const SavedHome&) = delete;
    SavedHome& operator=(const SavedHome&) = delete;

private:
    static constexpr const char* kNames[] = {"HOME",           "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                             "XDG_CACHE_HOME", "XDG_STATE_HOME",  "XDG_RUNTIME_DIR"};
    std::vector<std::pair<std::string, std::string>> fValues;
};

class PrivateHome {
public:
    PrivateHome();
    // Inside the home the process was given when `inherited`: a child that a death test starts runs the
    // program again and leaves by _Exit, so its home goes with the parent's.
    explicit PrivateHome(bool inherited);

private:
    TempFolder fFolder;
};

// Points the temporary folder at one held in memory where the machine has one: for fuzz entries that
// write files for every input, which would otherwise wait for the disk each time.
void TemporaryFilesInMemory();

// Where the build puts its programs.
std::filesystem::path ProgramFolder();

std::vector<uint8_t> ReadBytes(const std::filesystem::path& file);
std::string ReadText(const std::filesystem::path& file);
// These make the missing parent folders.
void WriteBytes(const std::filesystem::path& file, std::span<const uint8_t> bytes);
void WriteText(const std::filesystem::path& file, std::string_view text);

// The names of a folder's entries, sorted.
std::vector<std::string> SortedNames(const std::filesystem::path& folder);

// The same bytes for the same seed.
std::vector<uint8_t> RandomBytes(size_t size, unsigned seed = 1);
