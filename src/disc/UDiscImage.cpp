#include "disc/UDiscImage.h"

#include "core/LException.h"
#include "images/CImageReader.h"
#include "images/UFileSystemDetector.h"
#include "images/cd/CBinFile.h"
#include "images/cd/CTrackImageReader.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <string_view>

namespace {

// A volume needs at least its system area and a descriptor.
constexpr int64_t kMinVolumeSectors = 18;
constexpr int32_t kBlocksPerSector = 4;  // the detector counts 512-byte blocks

// The raw sector size of the first data track of a multi-track image; 2,048 when it has none.
int32_t StoredSectorSize(const TFSSpec& file, tDiscImageDescription& description)
{
    CImageFileInfo info;
    if (!CBinFile::IsValidMultitrackFile(file, info))
        return CImageReader::kSectorSize;
    description.numTracks = info.NumTracks();
    for (int16_t track = 1; track <= int16_t(info.NumTracks()); ++track)
        if (info.GetTrackMode(track) != 0)
            return int32_t(info.GetSectorSize(track));
    return CImageReader::kSectorSize;
}

}  // namespace

void tDiscImageDescription::ClearFileSystems()
{
    hfsName.fill(0);
    hfsPlusName = isoName = udfName = ufsName = msdosName = TCFString();
    hasHFS = hasHFSPlus = hasUFS = hasMSDOS = hasISO9660 = hasUDF = hasPartitionMap = false;
}

bool UDiscImage::DetectDiscImageType(const TFSSpec& file, tDiscImageDescription& description)
{
    return DetectDiscImageType(file.GetPOSIXPath(), description);
}

bool UDiscImage::DetectDiscImageType(const std::string& path, tDiscImageDescription& description)
{
    std::unique_ptr<CImageReader> image;
    std::string message;
    if (const int32_t error = OpenImageReader(path, image, message)) {
        if (error == kErrNotADiscImage)
            return false;
        LException::Throw(error, TCFString(message));
    }
    description.ClearFileSystems();
    description.kind = 0;
    description.pregap = 0;
    description.multiTrack = CTrackImageReader::IsMultitrackImage(path);
    description.numTracks = 1;
    description.sectorSize = description.multiTrack
                                 ? StoredSectorSize(TFSSpec::FromPOSIXPath(path), description)
                                 : CImageReader::kSectorSize;
    description.imageSize = image->Length();

    CImageSourceReader reader(*image);
    std::array<uint8_t, UFileSystemDetector::kBufferSize> buffer{};
    return FindFileSystem(&reader, description, buffer.data());
}

bool UDiscImage::FindFileSystem(CReader* reader, tDiscImageDescription& description, uint8_t* buffer)
{
    description.ClearFileSystems();
    if (reader->GetNumSectors() - description.pregap <= kMinVolumeSectors)
        return false;
    const int32_t first = description.pregap * kBlocksPerSector;
    int32_t start = 0;
    UFileSystemDetector::PartitionScheme scheme = UFileSystemDetector::kNoScheme;
    description.hasPartitionMap = UFileSystemDetector::GetPartitionScheme(reader, buffer, scheme, first) &&
                                  scheme != UFileSystemDetector::kNoScheme;
    std::array<uint8_t, 28> hfsName{};
    description.hasHFS = UFileSystemDetector::FindHFSVolume(reader, buffer, hfsName, start, first);
    if (description.hasHFS)
        std::copy_n(hfsName.begin(), std::min<size_t>(hfsName[0] + 1u, hfsName.size()),
                    description.hfsName.begin());
    description.hasHFSPlus =
        UFileSystemDetector::FindHFSPlusVolume(reader, buffer, description.hfsPlusName, start, first);
    description.hasUFS =
        UFileSystemDetector::FindUFSVolume(reader, buffer, description.ufsName, start, first);
    description.hasMSDOS =
        UFileSystemDetector::FindMSDOSVolume(reader, buffer, description.msdosName, start, first);
    description.hasISO9660 =
        UFileSystemDetector::FindISOVolume(reader, buffer, description.isoName, description.kind, first);
    // The UDF anchor is looked for at the start of the reader: a UDF volume is never behind a pregap.
    uint16_t revision = 0;
    description.hasUDF = description.pregap == 0 &&
                         UFileSystemDetector::FindUDFVolume(reader, buffer, description.udfName, revision);
    return description.hasPartitionMap || description.hasHFS || description.hasHFSPlus ||
           description.hasUFS || description.hasMSDOS || description.hasISO9660 || description.hasUDF;
}

namespace {

// The ones a chooser offers come first: the names of images made on Linux, and those of other systems
// that this program reads (a compressed disk image, a Nero image). The rest are other systems' names for
// plain images, taken when a file of that name is dropped or opened.
constexpr size_t kOfferedSuffixes = 7;
constexpr std::array<std::string_view, 10> kSuffixes = {"iso", "img", "udf", "dmg",   "nrg",
                                                        "bin", "cue", "cdr", "toast", "dvd"};

}  // namespace

std::span<const std::string_view> UDiscImage::DiskImageSuffixes()
{
    return kSuffixes;
}

std::span<const std::string_view> UDiscImage::OfferedDiskImageSuffixes()
{
    return std::span<const std::string_view>(kSuffixes).first(kOfferedSuffixes);
}

bool UDiscImage::IsDiskImageSpec(const TFSSpec& file)
{
    // Files here carry no type codes: the name's suffix is all there is to go by.
    const std::string name = file.GetName().UTF8();
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    std::string suffix = name.substr(dot + 1);
    std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return std::find(kSuffixes.begin(), kSuffixes.end(), suffix) != kSuffixes.end();
}

bool UDiscImage::IsHybridDescription(const tDiscImageDescription& description)
{
    return description.hasISO9660 && (description.hasHFS || description.hasHFSPlus || description.hasUFS);
}
