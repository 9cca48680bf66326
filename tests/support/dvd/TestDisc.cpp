#include "support/dvd/TestDisc.h"

#include "support/Shell.h"
#include "support/TestFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <mutex>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

const char* FormatName(TestDiscOptions::Format format)
{
    return format == TestDiscOptions::Format::Ntsc ? "ntsc" : "pal";
}

const char* KindOption(TestDiscOptions::Kind kind)
{
    switch (kind) {
    case TestDiscOptions::Kind::Authored: return "";
    case TestDiscOptions::Kind::TwoAngles: return " --angles 2";
    case TestDiscOptions::Kind::PlusVr: return " --plus-vr";
    case TestDiscOptions::Kind::Jumppad: return " --jumppad";
    case TestDiscOptions::Kind::UnusedTitleSet: return " --unused-title-set";
    case TestDiscOptions::Kind::ZeroLengthCell: return " --zero-length-cell";
    case TestDiscOptions::Kind::TwoChains: return " --two-chains";
    case TestDiscOptions::Kind::CommandMenu: return " --command-menu vmgm";
    case TestDiscOptions::Kind::TitleSetMenuJump: return " --command-menu titleset";
    }
    return "";
}

// A disc made by an older script is not reused, so the key holds the bytes of the scripts that made it.
uint64_t Digest(std::initializer_list<fs::path> scripts)
{
    uint64_t digest = 14695981039346656037ull;
    for (const fs::path& file : scripts)
        for (const char c : ReadText(file)) {
            digest ^= static_cast<unsigned char>(c);
            digest *= 1099511628211ull;
        }
    return digest;
}

fs::path EncoderDiscScript()
{
    return TestDiscScript().parent_path() / "make-encoder-disc";
}

// The digest ends a folder name as "_" and 16 hexadecimal digits.
constexpr size_t kDigestLength = 17;

std::string FolderName(const std::string& arguments, uint64_t digest)
{
    std::string name;
    for (const char c : arguments) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
        else if ((c == ' ' || c == ';') && !name.empty() && name.back() != '_')
            name += '_';
    }
    char suffix[24];
    snprintf(suffix, sizeof suffix, "_%016llx", static_cast<unsigned long long>(digest));
    return name + suffix;
}

// Holds an exclusive lock on a file for as long as it lives, so that test processes running side by
// side make a disc once between them.
class FileLock {
public:
    explicit FileLock(const fs::path& file)
        : fDescriptor(open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644))
    {
        if (fDescriptor < 0 || flock(fDescriptor, LOCK_EX) != 0)
            throw std::runtime_error("cannot lock " + file.string());
    }
    ~FileLock()
    {
        if (fDescriptor >= 0)
            close(fDescriptor);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fDescriptor = -1;
};

// The disc in the cache under the build tree that `command`, given a folder to write, makes; made
// there first when it is not, by one test process while the others wait. `arguments` and `digest` name it.
fs::path MakeDisc(const std::string& command, const std::string& arguments, uint64_t digest)
{
    const fs::path cache = ProgramFolder().parent_path() / "test-discs";
    fs::create_directories(cache);
    const fs::path disc = cache / FolderName(arguments, digest);
    const FileLock lock(cache / (disc.filename().string() + ".lock"));
    // Folders left by a process that ended while making this disc, and this disc as older scripts made it:
    // the same name with another digest.
    const std::string name = disc.filename().string();
    const std::string optionsPart = name.substr(0, name.size() - kDigestLength);
    for (const auto& entry : fs::directory_iterator(cache)) {
        const std::string other = entry.path().filename().string();
        const bool older = other != name && other.size() == name.size() && other.starts_with(optionsPart) &&
                           other.find('.') == std::string::npos;
        if (older || other.starts_with(name + ".making-"))
            fs::remove_all(entry.path());
    }

    if (fs::is_directory(disc))
        return disc;

    std::string temporary = (cache / (disc.filename().string() + ".making-XXXXXX")).string();
    if (!mkdtemp(temporary.data()))
        throw std::runtime_error("cannot make " + temporary);
    const ShellResult made = Shell(command + " " + Quoted(temporary));
    std::error_code ignored;
    if (made.status != 0) {
        fs::remove_all(temporary, ignored);
        throw std::runtime_error(command + " failed:\n" + made.output);
    }
    fs::permissions(temporary, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
    fs::rename(temporary, disc);
    return disc;
}

// A disc that this process has asked for before, else the cache's, by its key.
const fs::path& CachedDisc(const std::string& key, const std::string& command, uint64_t digest)
{
    static std::mutex mutex;
    static std::map<std::string, fs::path> made;
    const std::lock_guard<std::mutex> hold(mutex);
    auto found = made.find(key);
    if (found == made.end())
        found = made.emplace(key, MakeDisc(command, key, digest)).first;
    return found->second;
}

}  // namespace

std::string TestDiscOptions::Arguments() const
{
    std::string arguments = std::string(" --format ") + FormatName(format) + " --titles " +
                            std::to_string(titles) + " --seconds " + std::to_string(seconds) +
                            " --chapters " + std::to_string(chapters) + " --title-sets " +
                            std::to_string(titleSets) + " --languages " + std::to_string(languages);
    if (encoder == Encoder::Mpeg2enc)
        arguments += " --encoder mpeg2enc";
    if (mainSeconds > 0)
        arguments += " --main-seconds " + std::to_string(mainSeconds);
    if (!coding.empty())
        arguments += " --coding " + coding;
    if (subtitles)
        arguments += " --subtitles";
    if (menu)
        arguments += " --menu";
    if (wide)
        arguments += " --aspect 16:9";
    if (sizeMB > 0)
        arguments += " --size-mb " + std::to_string(sizeMB);
    if (picture == Picture::Footage)
        arguments += " --picture footage";
    else if (picture == Picture::Cartoon)
        arguments += " --picture cartoon";
    else if (picture == Picture::SceneCuts)
        arguments += " --picture scene-cuts";
    if (bitrateKbps > 0)
        arguments += " --bitrate " + std::to_string(bitrateKbps);
    if (!audio.empty())
        arguments += " --audio " + Quoted(audio);
    return arguments + KindOption(kind);
}

fs::path TestDiscScript()
{
    return TEST_DISC_SCRIPT;
}

const fs::path& TestDisc(const TestDiscOptions& options)
{
    static const uint64_t digest = Digest({TestDiscScript(), TestDiscScript().parent_path() / "fixtures.py"});
    const std::string arguments = options.Arguments();
    return CachedDisc(arguments, "python3 " + Quoted(TestDiscScript()) + arguments, digest);
}

const fs::path& EncoderDisc(const std::string& kind)
{
    static const uint64_t digest = Digest({EncoderDiscScript()});
    // A key of its own, apart from every make-test-disc disc's, which starts with its options.
    return CachedDisc("encoder " + kind, Quoted(EncoderDiscScript()) + " " + Quoted(kind), digest);
}

void CopyLowerCased(const fs::path& disc, const fs::path& copy)
{
    fs::create_directories(copy);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(disc)) {
        std::string relative = fs::relative(entry.path(), disc).string();
        for (char& c : relative)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (entry.is_directory())
            fs::create_directories(copy / relative);
        else
            fs::copy_file(entry.path(), copy / relative);
    }
}
