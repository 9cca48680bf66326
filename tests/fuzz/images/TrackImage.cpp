// A cue sheet with its data file, or a Nero image, from outside (the input is the files,
// tests/support/InputFiles.h). Whatever they hold, each track read as a file of its own gives the bytes
// of the data file where the description places it, and the data track's 2,048-byte sectors are the
// user data of its stored sectors.
#include "images/cd/CBinFile.h"
#include "images/cd/CTrackImageReader.h"

#include "core/LException.h"
#include "support/FuzzRequire.h"
#include "support/InputFiles.h"
#include "support/TestFiles.h"

#include <algorithm>

namespace {

constexpr const char* kNames[] = {"image.cue", "image.bin", "image.nrg", "image.img", "IMAGE.BIN"};
constexpr int64_t kMostBytesRead = 256 * 1024;

// The data file's bytes at `offset`, or nothing past its end.
std::span<const uint8_t> Stored(const std::vector<uint8_t>& file, int64_t offset, int64_t count)
{
    if (offset < 0 || offset > int64_t(file.size()))
        return {};
    return std::span<const uint8_t>(file).subspan(
        size_t(offset), size_t(std::min<int64_t>(count, int64_t(file.size()) - offset)));
}

const std::vector<uint8_t>* DataFile(const InputFiles& files, const CImageFileInfo& info)
{
    const auto found = files.find(info.GetFSSpec().GetName().UTF8());
    return found == files.end() ? nullptr : &found->second;
}

void ReadTracks(const CImageFileInfo& info, const std::vector<uint8_t>& data)
{
    for (int16_t t = 1; t <= int16_t(info.NumTracks()); ++t) {
        try {
            CBinFile track(info, t);
            track.OpenFork(kFileReadPermission, false);
            const int64_t length = track.GetLength();
            FuzzRequire(length == int64_t(info.GetNumSectors(t)) * info.GetSectorSize(t));
            const std::span<const uint8_t> expected = Stored(data, info.GetTrackOffset(t), length);
            std::vector<uint8_t> bytes(size_t(std::min<int64_t>(int64_t(expected.size()), kMostBytesRead)));
            track.Read(bytes.data(), int32_t(bytes.size()), 0);
            FuzzRequire(std::equal(bytes.begin(), bytes.end(), expected.begin()));
            track.Close();
        } catch (const LException&) {
        }
    }
}

void ReadDataTrack(const CImageFileInfo& info, const std::vector<uint8_t>& data)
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
        const std::span<const uint8_t> expected =
            Stored(data, info.GetTrackOffset(t) + s * sectorSize + user, CImageReader::kSectorSize);
        // A sector fails only where the data file ends short of it.
        FuzzRequire((result == kNoErr) == (expected.size() == sector.size()));
        if (result == kNoErr)
            FuzzRequire(std::equal(sector.begin(), sector.end(), expected.begin()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const InputFolder folder;
    const InputFiles files = WriteInput(folder / "image", {data, size}, kNames);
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
        if (const std::vector<uint8_t>* bin = DataFile(files, info)) {
            ReadTracks(info, *bin);
            ReadDataTrack(info, *bin);
        }
    }
    return 0;
}
