// A Video CD track copied to a file from a medium from outside: the input is a start sector, a length,
// whether a file of that name is there already, and the medium's raw sectors. Whatever they hold, a copy
// that finishes holds the stream bytes of every sector in order, and one that fails leaves the
// destination as it was and nothing else beside it.
#include "recording/UMPEGExtractor.h"

#include "core/LException.h"
#include "platform/Errors.h"
#include "platform/scsi/CdSector.h"
#include "recording/CRecorder.h"
#include "support/FuzzRequire.h"
#include "support/InputFiles.h"
#include "support/TestFiles.h"

#include <cstring>
#include <filesystem>

namespace {

constexpr size_t kRawSector = 2352;
constexpr size_t kHead = 3;

// A recorder whose medium is the input's sectors; reading past them fails as a drive's read does.
class InputMedium : public CRecorder {
public:
    explicit InputMedium(std::span<const uint8_t> sectors) : fSectors(sectors) {}
    void ReadSectors(int64_t address, int32_t count, int32_t sectorSize, void* buffer) override
    {
        const int64_t have = int64_t(fSectors.size() / kRawSector);
        if (sectorSize != int32_t(kRawSector) || address < 0 || count < 0 || address + count > have)
            LException::Throw(kErrIO);
        std::memcpy(buffer, fSectors.data() + size_t(address) * kRawSector, size_t(count) * kRawSector);
    }

private:
    std::span<const uint8_t> fSectors;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kHead)
        return 0;
    const long start = data[0];
    const long length = data[1];
    const bool existing = (data[2] & 1) != 0;
    const std::span<const uint8_t> medium(data + kHead, size - kHead);

    static const InputFolder folder;
    const auto where = folder / "out";
    const std::vector<uint8_t> before = {'o', 'l', 'd'};
    InputFiles files;
    if (existing)
        files["track.mpg"] = before;
    WriteInputFiles(where, files);
    const auto target = where / "track.mpg";

    InputMedium recorder(medium);
    bool finished = true;
    try {
        UMPEGExtractor::ExtractTrack(recorder, start, length, TFSSpec::FromPOSIXPath(target.string()),
                                     nullptr);
    } catch (const LException&) {
        finished = false;
    }
    if (finished) {
        std::vector<uint8_t> expected;
        for (long s = start; s < start + length; ++s) {
            const std::span<const uint8_t> sector = medium.subspan(size_t(s) * kRawSector, kRawSector);
            FuzzRequire(platform::scsi::cd::ModeOf(sector) == 2);
            const auto stream = sector.subspan(UMPEGExtractor::kStreamOffset, UMPEGExtractor::kStreamBytes);
            expected.insert(expected.end(), stream.begin(), stream.end());
        }
        FuzzRequire(ReadBytes(target) == expected);
        files["track.mpg"] = expected;
    }
    // Nothing half-written is left, and a file that was there is replaced only by a finished copy.
    FuzzRequire(InputFilesUnchanged(where, files));
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(where))
        ++entries;
    FuzzRequire(entries == files.size());
    return 0;
}
