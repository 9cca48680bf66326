// A cue sheet with its data file, or a Nero image, from outside (the input is the files,
// tests/support/InputFiles.h). Whatever they hold, each track read as a file of its own gives the bytes
// of the data file where the description places it, and the data track's 2,048-byte sectors are the
// user data of its stored sectors. A data file of a sector or more is extended with zeros to the least
// length that a sheet takes, so that seeds of a few sectors hold a whole image; a shorter one stays as
// it is, to be refused.
#include "images/cd/CBinFile.h"
#include "images/cd/CTrackImageReader.h"
#include "images/cd/UCueUtils.h"

#include "core/LException.h"
#include "support/FuzzRequire.h"
#include "support/InputFiles.h"
#include "support/TestFiles.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

constexpr const char* kNames[] = {"image.cue", "image.bin", "image.nrg", "image.img", "IMAGE.BIN"};
constexpr const char* kDataFiles[] = {"image.bin", "image.img", "IMAGE.BIN"};
constexpr int64_t kMostBytesRead = 256 * 1024;
constexpr size_t kLeastExtended = 2048;

// A data file as the program reads it: the input's bytes, then zeros up to its length.
struct DataFile {
    std::span<const uint8_t> bytes;
    int64_t length = 0;

    // The count of bytes the file holds from `offset` on, at most `count`.
    int64_t Available(int64_t offset, int64_t count) const
    {
        return offset < 0 || offset > length ? 0 : std::min(count, length - offset);
    }
    // How many of the `count` bytes from `offset` on are worth reading: those the input gave and a few
    // sectors of the zeros behind them.
    int64_t WorthReading(int64_t offset, int64_t count) const
    {
        constexpr int64_t kZerosRead = 2 * 2352;
        const int64_t given = std::max<int64_t>(int64_t(bytes.size()) - std::max<int64_t>(offset, 0), 0);
        return std::min({Available(offset, count), kMostBytesRead, given + kZerosRead});
    }
    // Whether `read` are the file's bytes from `offset` on.
    bool Holds(std::span<const uint8_t> read, int64_t offset) const
    {
        if (read.empty())
            return true;
        if (Available(offset, int64_t(read.size())) != int64_t(read.size()))
            return false;
        const int64_t from = std::min<int64_t>(offset, int64_t(bytes.size()));
        const auto stored = size_t(std::min<int64_t>(int64_t(bytes.size()) - from, int64_t(read.size())));
        // Each byte of the zeros equals the one before it, the first is 0.
        const std::span<const uint8_t> zeros = read.subspan(stored);
        return std::memcmp(read.data(), bytes.data() + from, stored) == 0 &&
               (zeros.empty() ||
                (zeros[0] == 0 && std::memcmp(zeros.data(), zeros.data() + 1, zeros.size() - 1) == 0));
    }
};

std::optional<DataFile> FindDataFile(const InputFiles& files, const CImageFileInfo& info)
{
    const std::string name = info.GetFSSpec().GetName().UTF8();
    const auto found = files.find(name);
    if (found == files.end())
        return std::nullopt;
    const std::vector<uint8_t>& bytes = found->second;
    const bool extended =
        bytes.size() >= kLeastExtended &&
        std::find(std::begin(kDataFiles), std::end(kDataFiles), name) != std::end(kDataFiles);
    return DataFile{
        bytes, extended ? int64_t(ExtendedLength(bytes.size(), UCueUtils::kMinDataFileSize, kCDSectorsStep))
                        : int64_t(bytes.size())};
}

void ReadTracks(const CImageFileInfo& info, const DataFile& data)
{
    for (int16_t t = 1; t <= int16_t(info.NumTracks()); ++t) {
        try {
            CBinFile track(info, t);
            track.OpenFork(kFileReadPermission, false);
            const int64_t length = track.GetLength();
            FuzzRequire(length == int64_t(info.GetNumSectors(t)) * info.GetSectorSize(t));
            const int64_t offset = info.GetTrackOffset(t);
            std::vector<uint8_t> bytes(size_t(data.WorthReading(offset, length)));
            track.Read(bytes.data(), int32_t(bytes.size()), 0);
            FuzzRequire(data.Holds(bytes, offset));
            track.Close();
        } catch (const LException&) {
        }
    }
}

void ReadDataTrack(const CImageFileInfo& info, const DataFile& data)
{
    std::unique_ptr<CImageReader> reader;
    if (CTrackImageReader::Open(info, reader) != kNoErr)
        return;
    const int16_t t = info.DataTrackIndexToTrackIndex(1);
    const uint32_t sectorSize = info.GetSectorSize(t);
    const int32_t user = CTrackImageReader::UserDataOffset(sectorSize, info.GetTrackMode(t));
    FuzzRequire(user >= 0 && reader->Length() == int64_t(info.GetNumSectors(t)) * CImageReader::kSectorSize);
    std::vector<uint8_t> sector(CImageReader::kSectorSize);
    const int64_t sectors = std::min<int64_t>(reader->Length() / CImageReader::kSectorSize, 64);
    for (int64_t s = 0; s < sectors; ++s) {
        const int32_t result = reader->ReadAt(s * CImageReader::kSectorSize, sector);
        const int64_t offset = info.GetTrackOffset(t) + s * sectorSize + user;
        // A sector fails only where the data file ends short of it.
        FuzzRequire((result == kNoErr) ==
                    (data.Available(offset, CImageReader::kSectorSize) == CImageReader::kSectorSize));
        if (result == kNoErr)
            FuzzRequire(data.Holds(sector, offset));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const InputFolder folder;
    const InputFiles files = WriteInput(folder / "image", {data, size}, kNames);
    for (const char* name : kDataFiles)
        if (const auto found = files.find(name);
            found != files.end() && found->second.size() >= kLeastExtended)
            ExtendWithZeros(folder / "image" / name, UCueUtils::kMinDataFileSize, kCDSectorsStep);
    for (const char* description : {"image.cue", "image.nrg"}) {
        const auto path = folder / "image" / description;
        if (!files.count(description))
            continue;
        CImageFileInfo info;
        try {
            if (CImageFileInfo::InitWithFile(TFSSpec::FromPOSIXPath(path.string()), info) != kNoErr)
                continue;
        } catch (const LException&) {
            continue;
        }
        FuzzRequire(info.NumTracks() <= CImageFileInfo::kMaxTracks);
        if (const std::optional<DataFile> bin = FindDataFile(files, info)) {
            ReadTracks(info, *bin);
            ReadDataTrack(info, *bin);
        }
    }
    return 0;
}
