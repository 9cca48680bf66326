// The mounter's records: a folder a mount, holding the image's path and the mount point, in the
// user's runtime folder, where a crash or another copy of the program may leave anything. The input
// makes the records, each as
//   kind (0 folder, 1 link to a folder elsewhere, 2 plain file, 3 folder with a file of the user's),
//   flags (1 a mount point folder, 2 set up long ago, 4 names the test image), name length, name,
//   image path length, image path
// Whatever they hold, nothing is mounted, sweeping and ejecting remove only records, and nothing
// outside the records' folder and no file but the record's own goes.
#include "images/UImageMounter.h"
#include "support/TestFiles.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <utime.h>

namespace fs = std::filesystem;

namespace {

void Require(bool holds)
{
    if (!holds)
        std::abort();
}

constexpr time_t kOldTime = 1000;

void MakeOld(const fs::path& path)
{
    const utimbuf old{0, kOldTime};
    ::utime(path.c_str(), &old);
}

struct Places {
    Places()
    {
        fs::create_directories(folder / "run");
        fs::permissions(folder / "run", fs::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);
        WriteText(folder / "disc.iso", "an image");
        // A folder of the user's that looks like a record. It is made once: every run checks that it
        // is left as it was.
        fs::create_directories(elsewhere / "volume");
        WriteText(elsewhere / "image", Image());
        MakeOld(elsewhere);
    }
    std::string Image() const { return (folder / "disc.iso").string(); }
    TempFolder folder;
    fs::path elsewhere = folder / "elsewhere";
};

bool LeftAsItWas(const Places& places)
{
    struct stat status {};
    return ::stat(places.elsewhere.c_str(), &status) == 0 && status.st_mtime == kOldTime &&
           fs::is_directory(places.elsewhere / "volume") &&
           ReadText(places.elsewhere / "image") == places.Image() && fs::exists(places.folder / "disc.iso");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool inMemory = (TemporaryFilesInMemory(), true);
    (void)inMemory;
    static const Places places;
    std::string mounts;
    Require(UImageMounter::GetMountsFolder(mounts) == kNoErr);
    for (const auto& entry : fs::directory_iterator(mounts))
        fs::remove_all(entry.path());
    const fs::path& elsewhere = places.elsewhere;
    const std::string image = places.Image();

    std::vector<fs::path> kept;
    // Records past the first few add file operations to every run, not ways for the sweep to go wrong.
    constexpr int kMostRecords = 24;
    int records = 0;
    for (size_t at = 0; at + 3 <= size && records < kMostRecords; ++records) {
        const uint8_t kind = data[at] % 4, flags = data[at + 1];
        const size_t nameLength = std::min<size_t>(data[at + 2], size - at - 3);
        std::string name(reinterpret_cast<const char*>(data) + at + 3, nameLength);
        at += 3 + nameLength;
        const size_t pathLength = at < size ? std::min<size_t>(data[at], size - at - 1) : 0;
        std::string path =
            at < size ? std::string(reinterpret_cast<const char*>(data) + at + 1, pathLength) : "";
        at += 1 + pathLength;
        if (flags & 4)
            path = image;
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
            name.find('\0') != std::string::npos || name.starts_with("._") ||
            fs::exists(fs::path(mounts) / name))
            continue;
        const fs::path record = fs::path(mounts) / name;
        std::error_code error;
        if (kind == 1) {
            fs::create_directory_symlink(elsewhere, record, error);
            continue;
        }
        if (kind == 2) {
            WriteText(record, path);
            kept.push_back(record);
            continue;
        }
        fs::create_directory(record, error);
        if (error)
            continue;
        WriteText(record / "image", path);
        if (flags & 1)
            fs::create_directory(record / "volume", error);
        if (kind == 3) {
            WriteText(record / "notes", "the user's");
            kept.push_back(record / "notes");
        }
        if (flags & 2)
            MakeOld(record);
    }

    std::vector<std::string> attached;
    Require(UImageMounter::GetAttachedImages(attached) == kNoErr && attached.empty());
    std::string mountPoint;
    int16_t refNum = 0;
    Require(UImageMounter::FindMountedImage(image, mountPoint, refNum) == kErrNoSuchVolume);
    Require(UImageMounter::RemoveStaleMounts() == kNoErr);
    Require(UImageMounter::EjectImage(image) == kNoErr);
    for (const fs::path& path : kept)
        Require(fs::exists(fs::symlink_status(path)));
    Require(LeftAsItWas(places));
    return 0;
}
