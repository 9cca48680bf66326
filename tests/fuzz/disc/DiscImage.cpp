// Image and movie files dropped on a disc from outside (the input is the files,
// tests/support/InputFiles.h): recognising an image, a cue/bin track as a CD-ROM track's data and an
// MPEG file as a Video CD track, whose sectors' payloads and subheaders are read. Whatever they hold, a
// recognised image names a volume and a sector size that exists, a track fills exactly the sectors it is
// asked for, and a movie takes the sectors its bytes need. A cue sheet's data file of a sector or more is
// extended with zeros to the least length a sheet takes, so that seeds of a few sectors hold a whole image; a
// shorter one stays, to be refused.
#include "disc/CDataBinCue.h"
#include "disc/CDataMPEG.h"
#include "disc/UDiscImage.h"
#include "disc/UVCDImage.h"
#include "images/cd/UCueUtils.h"

#include "core/LException.h"
#include "support/FuzzRequire.h"
#include "support/InputFiles.h"
#include "support/TestFiles.h"

#include <algorithm>

namespace {

constexpr const char* kNames[] = {"image.cue", "image.bin", "image.nrg",
                                  "image.iso", "movie.mpg", "image.img"};
constexpr const char* kDataFiles[] = {"image.bin", "image.img"};
constexpr size_t kLeastExtended = 2048;

void Detect(const TFSSpec& file)
{
    tDiscImageDescription description;
    try {
        if (!UDiscImage::DetectDiscImageType(file, description))
            return;
    } catch (const LException&) {
        return;
    }
    FuzzRequire(description.hasPartitionMap || description.hasHFS || description.hasHFSPlus ||
                description.hasUFS || description.hasMSDOS || description.hasISO9660 || description.hasUDF);
    const int32_t sizes[] = {2048, 2336, 2352, 2448};
    FuzzRequire(std::find(std::begin(sizes), std::end(sizes), description.sectorSize) != std::end(sizes));
    FuzzRequire(description.imageSize >= 0 && description.numTracks >= 1 && description.numTracks <= 99);
}

void ReadTrack(const TFSSpec& cue)
{
    CDataBinCue track;
    try {
        track.UseFSSpec(&cue, reinterpret_cast<void*>(intptr_t{1}));
        const int32_t size = track.GetSectorSize();
        FuzzRequire(size == 2048 || size == 2352);
        const int64_t sectors = track.GetNumSectors();
        FuzzRequire(sectors >= 0);
        // The buffer holds exactly the sectors asked for: the sanitizer sees any byte written past it.
        for (const int64_t first : {int64_t{0}, sectors / 2, std::max<int64_t>(sectors - 2, 0)}) {
            std::vector<uint8_t> buffer(size_t(size) * 4);
            track.ReadSectors(buffer.data(), first, 4);
        }
        TCFString name, text, detail;
        track.GetDescription(name, text, &detail);
    } catch (const LException&) {
    }
}

void TakeMovie(const TFSSpec& movie, int64_t bytes)
{
    CDataMPEG data;
    try {
        data.UseFSSpec(&movie, nullptr);
    } catch (const LException&) {
        FuzzRequire(data.GetNumSectors() == 0);
        return;
    }
    FuzzRequire(CDataMPEG::SniffStream(movie) != CDataMPEG::Stream::kNone);
    const int64_t stream = (bytes + CDataMPEG::kFormTwoSectorSize - 1) / CDataMPEG::kFormTwoSectorSize;
    FuzzRequire(data.GetNumSectors() ==
                std::max<int64_t>(CDataMPEG::kMinTrackSectors,
                                  CDataMPEG::kFrontMargin + stream + CDataMPEG::kRearMargin));
    // The payloads a Video CD image takes, each one exactly a sector: the sanitizer sees any byte past it.
    // Each gets the subheader of what it carries; the margins are empty.
    const int64_t sectors = data.GetNumSectors();
    for (const int64_t first : {int64_t{0}, int64_t{CDataMPEG::kFrontMargin}, sectors / 2, sectors - 1}) {
        std::vector<uint8_t> payload(static_cast<size_t>(CDataMPEG::kFormTwoSectorSize));
        data.ReadPayloads(payload.data(), first, 1);
        const uint8_t submode = UVCDImage::PayloadSubheader(payload).submode;
        FuzzRequire((submode & 0x20) != 0);
        if (first < CDataMPEG::kFrontMargin)
            FuzzRequire(std::all_of(payload.begin(), payload.end(), [](uint8_t b) { return b == 0; }));
    }
    // Placed on a disc, each whole sector is an intact Mode 2 sector at its address.
    data.SetTrackNumber(2);
    data.SetTrackStart(400);
    for (const int64_t first : {int64_t{0}, int64_t{CDataMPEG::kFrontMargin}, sectors - 1}) {
        std::vector<uint8_t> raw(static_cast<size_t>(CDataMPEG::kRawSectorSize));
        data.ReadSectors(raw.data(), first, 1);
        FuzzRequire(raw[15] == 2 && raw[16] == 1 && (raw[18] & 0x20) != 0);
    }
    TCFString title, detail, more;
    data.GetDescription(title, detail, &more);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const InputFolder folder;
    const auto where = folder / "drop";
    const InputFiles files = WriteInput(where, {data, size}, kNames);
    for (const char* name : kDataFiles)
        if (const auto found = files.find(name);
            found != files.end() && found->second.size() >= kLeastExtended)
            ExtendWithZeros(where / name, UCueUtils::kMinDataFileSize, kCDSectorsStep);
    const auto spec = [&](const char* name) { return TFSSpec::FromPOSIXPath((where / name).string()); };
    for (const char* image : {"image.cue", "image.nrg", "image.iso"})
        if (files.count(image))
            Detect(spec(image));
    if (files.count("image.cue"))
        ReadTrack(spec("image.cue"));
    if (const auto movie = files.find("movie.mpg"); movie != files.end())
        TakeMovie(spec("movie.mpg"), int64_t(movie->second.size()));
    return 0;
}
