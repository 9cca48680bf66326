/*
 * Turns a path into a reader over a disc image's bytes. OpenImageReader tries the kinds in a fixed
 * order: the medium of an unmounted drive, a multitrack image, then the file opened plain, which
 * is offered to the compressed opener and, if that declines, searched for the marks of containers
 * that cannot be read. What matches none of these stays a plain reader. Errors travel as codes up
 * to CImageSourceReader, which turns those of its byte source into exceptions.
 */
#include "images/CImageReader.h"
#include "images/compressed/CCompressedImageReader.h"

#include "core/LException.h"
#include "images/cd/CTrackImageReader.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/scsi/DriveMedium.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The disc in a drive that the system does not mount, read as an image of the disc.
class CDriveMediumReader : public CImageReader {
public:
    explicit CDriveMediumReader(std::unique_ptr<platform::ByteSource> medium) : fMedium(std::move(medium)) {}
    const char* Kind() const override { return "disc"; }
    int64_t Length() const override { return fMedium->Length(); }
    int32_t ReadAt(int64_t offset, std::span<uint8_t> into) override { return fMedium->ReadAt(offset, into); }

private:
    std::unique_ptr<platform::ByteSource> fMedium;
};

// Signatures of the containers whose readers this build does not have, where each keeps it.
struct ContainerMark {
    const char* kind;
    bool atEnd;         // the signature sits at a fixed distance from the end of the file
    int64_t distance;   // from the start, or back from the end
    const char* bytes;  // compared over its length
};
// The first match wins. Marks at the end are measured from the file's length: in a file of 10,000
// bytes "koly" is looked for at byte 9,488.
constexpr std::array kContainers = {
    ContainerMark{"compressed disk image", true, 512, "koly"},
    ContainerMark{"encrypted disk image", false, 0, "encrcdsa"},
    ContainerMark{"encrypted disk image", true, 8, "cdsaencr"},
    ContainerMark{"Nero image", true, 12, "NER5"},
    ContainerMark{"Nero image", true, 8, "NERO"},
};

const char* RecognisedContainer(CImageReader& reader)
{
    for (const ContainerMark& mark : kContainers) {
        const size_t length = std::strlen(mark.bytes);
        const int64_t offset = mark.atEnd ? reader.Length() - mark.distance : mark.distance;
        // A file too short to hold the mark is passed over: at 300 bytes the 512-byte distance
        // gives offset -212.
        if (offset < 0 || offset + int64_t(length) > reader.Length())
            continue;
        // A mark may have at most 16 bytes, the size of this buffer. A failed read counts as no
        // match, so it is not reported from here.
        std::array<uint8_t, 16> bytes{};
        if (reader.ReadAt(offset, std::span(bytes).first(length)) == kNoErr &&
            std::memcmp(bytes.data(), mark.bytes, length) == 0)
            return mark.kind;
    }
    return nullptr;
}

// `extension` must be given in lower case, since only the path's characters are lowered before
// comparing.
bool EndsWith(const std::string& path, const char* extension)
{
    const size_t length = std::strlen(extension);
    if (path.size() < length)
        return false;
    // The cast to unsigned char matters for non-ASCII names, because tolower is undefined for
    // negative values other than EOF.
    for (size_t i = 0; i < length; ++i)
        if (std::tolower(static_cast<unsigned char>(path[path.size() - length + i])) != extension[i])
            return false;
    return true;
}

}  // namespace

int32_t CImageReader::ReadSectors(int64_t first, int32_t count, std::span<uint8_t> into)
{
    // The count is tested for a negative value before it is converted to size_t, where it would
    // become huge. A larger buffer is allowed; only its first `count` sectors are filled. For
    // example, first 16 and count 2 read 4,096 bytes from byte 32,768.
    if (first < 0 || count < 0 || into.size() < size_t(count) * kSectorSize)
        return kErrParam;
    return ReadAt(first * kSectorSize, into.first(size_t(count) * kSectorSize));
}

CPlainImageReader::~CPlainImageReader()
{
    if (fDescriptor >= 0)
        ::close(fDescriptor);
}

int32_t CPlainImageReader::Open(const std::string& path, std::unique_ptr<CImageReader>& reader)
{
    // Cleared first, so that a failed open leaves the caller with no reader instead of an earlier
    // one.
    reader.reset();
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return platform::ErrorFromErrno(errno);
    struct stat info = {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(descriptor);
        return kErrNotAFile;
    }
    // From here the reader owns the descriptor and closes it. The length is fixed now, so bytes
    // appended later are not seen.
    reader.reset(new CPlainImageReader(descriptor, info.st_size));
    return kNoErr;
}

int32_t CPlainImageReader::ReadAt(int64_t offset, std::span<uint8_t> into)
{
    // Subtracting from the length avoids the overflow that offset + size could give. A request
    // that runs past the end is refused whole: with 10,000 bytes, 2,048 at offset 8,192 fail
    // because 1,808 remain.
    if (offset < 0 || int64_t(into.size()) > fLength - offset)
        return kErrEndOfFile;
    size_t done = 0;
    // pread may return fewer bytes than asked, so the loop goes on from `done` until the span is
    // full. On an error the span may already be partly filled.
    while (done < into.size()) {
        const ssize_t got =
            ::pread(fDescriptor, into.data() + done, into.size() - done, offset + int64_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return platform::ErrorFromErrno(errno);
        if (got == 0)
            return kErrEndOfFile;  // the file shrank under us
        done += size_t(got);
    }
    return kNoErr;
}

int32_t OpenImageReader(const std::string& path, std::unique_ptr<CImageReader>& reader, std::string& message,
                        const std::string& passphrase)
{
    message.clear();
    if (platform::scsi::IsUnmountedDrive(path)) {
        std::unique_ptr<platform::ByteSource> medium;
        if (const int32_t error = platform::scsi::OpenDriveMedium(path, medium)) {
            message = error == kErrNoMedium ? "the drive holds no disc that can be read"
                                            : "the drive cannot be reached";
            return error;
        }
        reader = std::make_unique<CDriveMediumReader>(std::move(medium));
        return kNoErr;
    }
    // Cue/bin and Nero images: the volume is the image's first data track.
    if (CTrackImageReader::IsMultitrackImage(path))
        return CTrackImageReader::Open(path, reader, message);
    if (const int32_t error = CPlainImageReader::Open(path, reader)) {
        message = error == kErrFileNotFound ? "there is no such image"
                  : error == kErrNotAFile   ? "the image is not a file"
                  : error == kErrPermission ? "the image may not be read"
                                            : "the image cannot be opened";
        return error;
    }
    // Compressed and encrypted images have a reader of their own.
    if (const int32_t error = OpenCompressedImageReader(path, reader, message, passphrase);
        error != kErrNotADiscImage)
        return error;
    const char* kind = RecognisedContainer(*reader);
    // A cue sheet is text without a mark, so it is known by its name alone, and only when the
    // multitrack test above did not take it.
    if (!kind && EndsWith(path, ".cue"))
        kind = "cue sheet";
    if (kind) {
        // Dropped so that the caller cannot read the container's raw bytes as if they were a
        // volume.
        reader.reset();
        message = std::string("reading a ") + kind + " is not available in this build";
        return kErrUnimplemented;
    }
    return kNoErr;
}

int64_t CImageSourceReader::GetNumBlocks()
{
    // A partial block at the end is not counted.
    return fSource.Length() / fBlockSize;
}

void CImageSourceReader::ReadBlocks(int64_t first, int32_t count, void* buffer)
{
    if (first < 0 || count < 0)
        LException::Throw(kErrParam);
    // The count is widened to 64 bits before multiplying, so a large read does not overflow 32
    // bits.
    ReadBytes(first * fBlockSize, int64_t(count) * fBlockSize, buffer);
}

void CImageSourceReader::ReadBytes(int64_t offset, int64_t count, void* buffer)
{
    // Checked before the conversion to size_t below. `buffer` must have room for `count` bytes.
    if (count < 0)
        LException::Throw(kErrParam);
    const int32_t error = fSource.ReadAt(offset, {static_cast<uint8_t*>(buffer), size_t(count)});
    if (error)
        LException::Throw(error);
}
