/*
 * Samples packs from the VOBs of a VIDEO_TS folder and stops at the first one that fails the
 * scramble check. The folder is found first, then its files are filtered by suffix, and each VOB
 * is opened and sampled on its own. A missing folder, or a file that cannot be opened or read,
 * counts as passed, so S_OK means only that no sampled pack was refused.
 */
#include "dvdcopy/ScrambleCheck.h"

#include "dvdengine/Com.h"
#include "dvdengine/remux/Pack.h"
#include "dvdengine/remux/RemuxResults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <system_error>

using namespace dvdengine;

namespace {

// Discs leave the first packs of a title clear now and then: the sample is spread over the file.
constexpr int64_t kSamplePlaces = 8;
constexpr int64_t kPacksPerPlace = 16;

bool EndsWithCaseBlind(const std::string& name, const char* suffix)
{
    const std::string tail(suffix);
    if (name.size() < tail.size())
        return false;
    for (size_t i = 0; i < tail.size(); ++i) {
        const char c = name[name.size() - tail.size() + i];
        // Only the name is folded to upper case, so the suffix must be passed in capitals.
        if ((c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c) != tail[i])
            return false;
    }
    return true;
}

std::filesystem::path VideoTSFolderOf(const std::string& holdingFolder)
{
    const std::filesystem::path folder(holdingFolder);
    const auto isVideoTS = [](const std::filesystem::path& path) {
        const std::string name = path.filename().string();
        // The length test turns the suffix match into a whole-name match: "video_ts" passes,
        // "MY_VIDEO_TS" does not.
        return name.size() == 8 && EndsWithCaseBlind(name, "VIDEO_TS");
    };
    if (isVideoTS(folder))
        return folder;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_directory(error) && isVideoTS(entry.path()))
            return entry.path();
    return {};
}

HRESULT CheckVob(const std::filesystem::path& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return S_OK;
    struct stat info {};
    HRESULT result = S_OK;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        // The division drops a partial pack at the end of the file.
        const int64_t packs = info.st_size / int64_t(remux::kPackSize);
        std::array<uint8_t, remux::kPackSize> pack{};
        for (int64_t place = 0; place < kSamplePlaces && result == S_OK; ++place) {
            // With 1000 packs the runs start at 0, 125, 250 and so on up to 875, 128 packs in all;
            // in a file under 128 packs they overlap.
            const int64_t first = packs * place / kSamplePlaces;
            for (int64_t n = first; n < first + kPacksPerPlace && n < packs && result == S_OK; ++n) {
                const ssize_t got =
                    ::pread(fd, pack.data(), pack.size(), off_t(n * int64_t(remux::kPackSize)));
                // A short or failed read ends this run only; the next place is still tried.
                if (got != ssize_t(pack.size()))
                    break;
                result = remux::CheckNotScrambled(remux::ConstPack(pack));
            }
        }
    }
    ::close(fd);
    return result;
}

}  // namespace

int32_t CheckSourceNotScrambled(const std::string& holdingFolder)
{
    const std::filesystem::path videoTS = VideoTSFolderOf(holdingFolder);
    if (videoTS.empty())
        return S_OK;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(videoTS, error)) {
        if (!EndsWithCaseBlind(entry.path().filename().string(), ".VOB"))
            continue;
        if (const HRESULT result = CheckVob(entry.path()); result != S_OK)
            return result;
    }
    return S_OK;
}
