// Numbered segment files from outside read as one file: a VOB set (VTS_01_1.VOB and on) and a segmented
// image (image.iso.001 and on); the input is the files (tests/support/InputFiles.h). Whatever they hold
// and whichever numbers are missing, the set reads as its segments one after the other from the first
// there is up to the first gap; a VOB set read-only begins at a navigation pack or at its start.
#include "images/cd/CSegmentedFile.h"
#include "images/cd/CVOBFile.h"

#include "core/LException.h"
#include "support/FuzzRequire.h"
#include "support/InputFiles.h"
#include "support/TestFiles.h"

#include <algorithm>

namespace {

constexpr const char* kNames[] = {"VTS_01_1.VOB",  "VTS_01_2.VOB",  "VTS_01_3.VOB",  "VTS_01_5.VOB",
                                  "image.iso.001", "image.iso.002", "image.iso.003", "image.iso.005"};
constexpr int64_t kPackSize = 2048;

// The segments from the first present one on, up to the first missing number.
std::vector<uint8_t> Joined(const InputFiles& files, std::initializer_list<const char*> names)
{
    std::vector<uint8_t> joined;
    bool started = false;
    for (const char* name : names) {
        const auto found = files.find(name);
        if (found == files.end()) {
            if (started)
                break;
            continue;
        }
        started = true;
        joined.insert(joined.end(), found->second.begin(), found->second.end());
    }
    return joined;
}

template <class File>
std::vector<uint8_t> ReadWhole(File& file)
{
    std::vector<uint8_t> bytes(size_t(file.GetLength()));
    if (!bytes.empty())
        file.Read(bytes.data(), int32_t(bytes.size()), 0);
    return bytes;
}

bool IsNavPack(std::span<const uint8_t> pack)
{
    static const uint8_t kSystemHeader[] = {0x00, 0x00, 0x01, 0xBB};
    return pack.size() >= 18 &&
           std::equal(std::begin(kSystemHeader), std::end(kSystemHeader), pack.begin() + 14);
}

void CheckVobSet(const std::filesystem::path& folder, const InputFiles& files)
{
    const std::vector<uint8_t> joined =
        Joined(files, {"VTS_01_1.VOB", "VTS_01_2.VOB", "VTS_01_3.VOB", "VTS_01_4.VOB", "VTS_01_5.VOB"});
    try {
        CVOBFile set(TFSSpec::FromPOSIXPath((folder / "VTS_01_1.VOB").string()));
        set.OpenFork(kFileReadPermission, false);
        const std::vector<uint8_t> bytes = ReadWhole(set);
        set.Close();
        FuzzRequire(bytes.size() <= joined.size());
        const size_t start = joined.size() - bytes.size();
        FuzzRequire(std::equal(bytes.begin(), bytes.end(), joined.begin() + ptrdiff_t(start)));
        FuzzRequire(start == 0 ||
                    (start % kPackSize == 0 && IsNavPack(std::span<const uint8_t>(joined).subspan(start))));
    } catch (const LException&) {
        FuzzRequire(joined.empty());
    }
}

void CheckSegmentedImage(const std::filesystem::path& folder, const InputFiles& files)
{
    const std::vector<uint8_t> joined =
        Joined(files, {"image.iso.001", "image.iso.002", "image.iso.003", "image.iso.004", "image.iso.005"});
    CSegmentedFile image(TFSSpec::FromPOSIXPath((folder / "image.iso").string()), 4096);
    if (!files.count("image.iso.001")) {
        FuzzRequire(image.NumChunks() == 0);
        return;
    }
    image.Open(kFileReadPermission);
    FuzzRequire(image.GetLength() == int64_t(joined.size()));
    FuzzRequire(ReadWhole(image) == joined);
    image.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const InputFolder folder;
    const InputFiles files = WriteInput(folder / "set", {data, size}, kNames);
    CheckVobSet(folder / "set", files);
    CheckSegmentedImage(folder / "set", files);
    return 0;
}
