/*
 * Gives access to a CD image's first data track as if it were a plain run of user data, with sync,
 * headers and other stored extras left out. Opening by path checks that the files exist, reads the
 * image's description and passes it to the overload that picks the track, checks its sector layout
 * and opens the data file. The reader made there owns the descriptor and closes it when destroyed.
 * ReadAt translates offsets in the user data into offsets in the data file, and ReadStored fetches
 * the bytes.
 */
#include "images/cd/CTrackImageReader.h"

#include "images/cd/UCueUtils.h"
#include "images/cd/UNeroUtils.h"
#include "platform/Files.h"
#include "platform/scsi/DriveMedium.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int32_t kMode1UserData = 16;       // sync and header
constexpr int32_t kMode2Form1UserData = 24;  // sync, header and subheader
constexpr int32_t kMode2RawUserData = 8;     // the subheader of a 2336-byte sector

}  // namespace

CTrackImageReader::~CTrackImageReader()
{
    if (fDescriptor >= 0)
        ::close(fDescriptor);
}

bool CTrackImageReader::IsMultitrackImage(const std::string& path)
{
    // A drive's disc read as an image is one volume, and its name is no file's.
    if (platform::scsi::IsUnmountedDrive(path))
        return false;
    const TFSSpec spec = TFSSpec::FromPOSIXPath(path);
    const TCFString name = spec.GetName().Lowercase();
    if (name.HasSuffix(".cue") || UCueUtils::IsValidBinSpec(spec, true))
        return true;
    // Only a Nero image of the version read here: any other file of that name is read as what it is.
    if (!name.HasSuffix(".nrg"))
        return false;
    platform::File file;
    int64_t length = 0;
    std::array<uint8_t, 4> mark{};
    // The length is compared with the footer size before the read, so the offset cannot be
    // negative for a very short file.
    return file.Open(path, platform::OpenMode::kRead) == kNoErr && file.GetSize(length) == kNoErr &&
           length >= UNeroUtils::kFooterSize &&
           file.ReadAllAt(length - UNeroUtils::kFooterSize, mark) == kNoErr &&
           std::memcmp(mark.data(), "NER5", mark.size()) == 0;
}

int32_t CTrackImageReader::Open(const std::string& path, std::unique_ptr<CImageReader>& reader,
                                std::string& message)
{
    message.clear();
    const int32_t error = Open(path, reader);
    switch (error) {
    case kNoErr: break;
    case kErrFileNotFound: message = "the image or the data file its cue sheet needs is missing"; break;
    case kErrNotADiscImage: message = "the image has no data track with a volume"; break;
    case kErrParam:
    case kErrNilPointer:
        message = "the cue sheet or Nero image is damaged or of a kind that is not read";
        break;
    default: message = "the image cannot be read"; break;
    }
    return error;
}

int32_t CTrackImageReader::Open(const std::string& path, std::unique_ptr<CImageReader>& reader)
{
    reader.reset();
    const TFSSpec spec = TFSSpec::FromPOSIXPath(path);
    TFSSpec bin;
    // The data file's spec is not used further; it is looked up so that a cue sheet without its
    // data file is reported as a missing file, before the description is read.
    if (UCueUtils::IsValidCueName(spec.GetName()) && spec.Exists() &&
        UCueUtils::CueSpecToBinSpec(spec, bin, true) != kNoErr)
        return kErrFileNotFound;
    if (!spec.Exists())
        return kErrFileNotFound;
    CImageFileInfo info;
    if (const int32_t error = CImageFileInfo::InitWithFile(spec, info))
        return error;
    return Open(info, reader);
}

int32_t CTrackImageReader::UserDataOffset(uint32_t sectorSize, uint8_t mode)
{
    switch (sectorSize) {
    case 2048: return 0;
    case 2336: return mode == 2 ? kMode2RawUserData : -1;
    case 2352:
    // A 2448-byte sector is a 2352-byte one followed by 96 bytes of subchannel data, so the user
    // data starts at the same place in both.
    case 2448: return mode == 1 ? kMode1UserData : mode == 2 ? kMode2Form1UserData : -1;
    default: return -1;
    }
}

int32_t CTrackImageReader::Open(const CImageFileInfo& info, std::unique_ptr<CImageReader>& reader)
{
    // Cleared first, so the caller holds no reader from an earlier call when an error is returned.
    reader.reset();
    const int16_t track = info.DataTrackIndexToTrackIndex(1);
    if (track == 0)
        return kErrNotADiscImage;
    ImageFileTrackInfo record;
    if (const int32_t error = info.GetTrackInfo(track, record))
        return error;
    const int32_t userOffset = UserDataOffset(record.sectorSize, record.mode);
    if (userOffset < 0)
        return kErrNotADiscImage;
    const std::string path = info.GetFSSpec().GetPOSIXPath();
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return platform::ErrorFromErrno(errno);
    // The constructor is private, which rules out std::make_unique. From here on the reader's
    // destructor closes the descriptor.
    reader.reset(
        new CTrackImageReader(descriptor, record.offset, record.numSectors, record.sectorSize, userOffset));
    return kNoErr;
}

int32_t CTrackImageReader::ReadStored(int64_t offset, uint8_t* into, size_t count)
{
    size_t done = 0;
    while (done < count) {
        // pread may return fewer bytes than asked, so the loop goes on from what has arrived. On
        // an error, the buffer may already be partly filled.
        const ssize_t got = ::pread(fDescriptor, into + done, count - done, offset + int64_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return platform::ErrorFromErrno(errno);
        if (got == 0)
            return kErrEndOfFile;  // the data file is shorter than its description
        done += size_t(got);
    }
    return kNoErr;
}

int32_t CTrackImageReader::ReadAt(int64_t offset, std::span<uint8_t> into)
{
    // Written as a subtraction because offset plus size could overflow. An empty read exactly at
    // the end succeeds.
    if (offset < 0 || int64_t(into.size()) > Length() - offset)
        return kErrEndOfFile;
    // Sectors that hold nothing but user data lie end to end, so one read covers the whole range.
    if (fSectorSize == uint32_t(kSectorSize))
        return ReadStored(fTrackOffset + offset, into.data(), into.size());
    size_t done = 0;
    while (done < into.size()) {
        const int64_t at = offset + int64_t(done);
        const int64_t sector = at / kSectorSize;
        const int64_t within = at % kSectorSize;
        const size_t count = std::min(into.size() - done, size_t(kSectorSize - within));
        // For Mode 1 sectors of 2352 bytes, offset 5000 is sector 2, byte 904: it is stored at 2 *
        // 2352 + 16 + 904 = 5624 from the track's start, and at most 1144 bytes are read before
        // the next sector.
        const int64_t stored = fTrackOffset + sector * fSectorSize + fUserOffset + within;
        if (const int32_t error = ReadStored(stored, into.data() + done, count))
            return error;
        done += count;
    }
    return kNoErr;
}
