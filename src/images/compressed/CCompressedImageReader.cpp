/*
 * Presents a compressed or encrypted disk image as a reader with a fixed length and random access.
 * Identify sorts files by their header and trailer bytes, so that unsuitable ones are turned away
 * before a passphrase is asked for. Open then builds a CCompressedFile, keeps it for the life of
 * the reader and turns exceptions into result codes. ReadAt serves reads from that one file under
 * a lock, and OpenCompressedImageReader adds messages for the user.
 */
#include "images/compressed/CCompressedImageReader.h"

#include "core/LException.h"
#include "core/Log.h"
#include "core/types/UFSSpec.h"
#include "images/compressed/CCompressedFile.h"
#include "images/compressed/UImagePasswords.h"
#include "platform/Errors.h"
#include "platform/Files.h"

#include <fcntl.h>
#include <unistd.h>

#include <limits>

namespace {

constexpr int64_t kSmallestImage = 4096;

enum class Container { kNone, kCompressed, kEncrypted, kNewerEncrypted };

// Succeeds only when the whole span is filled. pread may return less than asked, so the loop goes
// on from there; end of file and errors both count as failure.
bool ReadAtFile(int descriptor, int64_t offset, std::span<uint8_t> into)
{
    size_t done = 0;
    while (done < into.size()) {
        const ssize_t got =
            ::pread(descriptor, into.data() + done, into.size() - done, off_t(offset + int64_t(done)));
        if (got <= 0)
            return false;
        done += size_t(got);
    }
    return true;
}

// Judged by the bytes alone: a trailer at the end or the start, or an encryption header.
Container Identify(const std::string& path)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return Container::kNone;
    Container kind = Container::kNone;
    const off_t length = ::lseek(descriptor, 0, SEEK_END);
    // Read once and used twice: whole as an encryption header, and its last kTrailerSize bytes as
    // a trailer. kHeaderSize must therefore not be smaller than kTrailerSize.
    std::vector<uint8_t> tail(imagecrypt::kHeaderSize);
    std::vector<uint8_t> head(udif::kTrailerSize);
    // The length test comes first so that the offset of the tail cannot be negative. It also
    // catches a failed lseek, which returns -1.
    if (length >= kSmallestImage && ReadAtFile(descriptor, length - off_t(tail.size()), tail) &&
        ReadAtFile(descriptor, 0, head)) {
        imagecrypt::CryptHdr header;
        std::copy(tail.begin(), tail.end(), header.bytes.begin());
        udif::Trailer trailer;
        if (header.IsVersion1())
            kind = Container::kEncrypted;
        else if (imagecrypt::CryptHdr::IsVersion2Start(head))
            kind = Container::kNewerEncrypted;
        else if (udif::Trailer::Parse(std::span<const uint8_t>(tail).last(udif::kTrailerSize), trailer) ||
                 udif::Trailer::Parse(head, trailer))
            kind = Container::kCompressed;
    }
    ::close(descriptor);
    return kind;
}

}  // namespace

CCompressedImageReader::CCompressedImageReader(std::unique_ptr<CCompressedFile> file, const char* kind,
                                               int64_t length)
    : fFile(std::move(file)), fKind(kind), fLength(length)
{
}

CCompressedImageReader::~CCompressedImageReader()
{
    // An exception must not leave a destructor, as that would end the program, so a failing Close
    // is only logged.
    try {
        fFile->Close();
    } catch (...) {
        LogCaught();
    }
}

// Also true for the newer encrypted layout, which Open refuses with a code of its own, so the user
// can be told why.
bool CCompressedImageReader::Recognises(const std::string& path)
{
    return Identify(path) != Container::kNone;
}

int32_t CCompressedImageReader::Open(const std::string& path, std::unique_ptr<CImageReader>& reader,
                                     const std::string& passphrase, std::string* why)
{
    // Cleared first, so a failed call leaves no earlier reader behind.
    reader.reset();
    try {
        const Container kind = Identify(path);
        if (kind == Container::kNone)
            return kErrNotADiscImage;
        if (kind == Container::kNewerEncrypted)
            return imagecrypt::kErrNewerEncryptedLayout;
        const TFSSpec spec = TFSSpec::FromPOSIXPath(path);
        std::string key = passphrase;
        // The user is asked only when the image is encrypted and the caller gave no passphrase. A
        // refusal comes back as the result code.
        if (kind == Container::kEncrypted && key.empty())
            if (const int32_t result = UImagePasswords::GetImagePass(spec, key, true))
                return result;
        auto file = std::make_unique<CCompressedFile>(spec, CCompressedFile::kFormatRead, key);
        file->OpenFork(kFileReadPermission, false);
        const char* name = file->IsCompressedOpen()
                               ? (file->IsOpenEncoded() ? "encrypted compressed" : "compressed")
                               : "encrypted";
        // Neither compressed nor encrypted means the bytes would be those of a plain file, which
        // is not this reader's business.
        if (!file->IsCompressedOpen() && !file->IsOpenEncoded())
            return kErrNotADiscImage;
        // Fetched before the move: within the constructor call, file could already be empty when
        // its length was asked for.
        const int64_t length = file->GetLength();
        reader.reset(new CCompressedImageReader(std::move(file), name, length));
        return kNoErr;
    } catch (const LException& failure) {
        // Only an LException has text for why; other exceptions yield just a code.
        LogCaught();
        if (why != nullptr)
            *why = failure.GetErrorString().UTF8();
        return failure.GetErrorCode();
    } catch (...) {
        LogCaught();
        return CurrentExceptionCode();
    }
}

bool CCompressedImageReader::IsValidPassword(const TFSSpec& file, const std::string& passphrase)
{
    return CEncryptedFile::IsValidPassword(file, passphrase);
}

// Returns for kNoErr and throws for any other code. kErrNilPointer is the code a wrong passphrase
// arrives as, hence its wording.
void CCompressedImageReader::FailDIError(int32_t code)
{
    switch (code) {
    case kNoErr: return;
    case kErrNilPointer:
        LException::Throw(
            code, TCFString("The passphrase does not open this disk image, or the image is damaged."));
    case imagecrypt::kErrNewerEncryptedLayout:
        LException::Throw(code,
                          TCFString("This encrypted disk image uses a newer layout that cannot be read."));
    case kErrFileDamaged:
    case kErrParam: LException::Throw(code, TCFString("The disk image is damaged or is not a disk image."));
    default: LException::Throw(code);
    }
}

int32_t CCompressedImageReader::ReadAt(int64_t offset, std::span<uint8_t> into)
{
    // Reads are all or nothing: with a length of 1000, 200 bytes at 900 are refused because only
    // 100 remain. Subtracting the offset, rather than adding the size to it, avoids overflow. An
    // empty read at the very end succeeds.
    if (offset < 0 || offset > fLength || int64_t(into.size()) > fLength - offset)
        return kErrEndOfFile;
    // The file keeps a single mark and a single set of buffers, so concurrent reads would disturb
    // one another.
    std::lock_guard hold(fLock);
    try {
        // Read takes a 32-bit signed count, so large requests are split: 3 GiB become three reads
        // of 1 GiB. If a later piece fails, the earlier ones have already been written to the
        // span.
        constexpr size_t kLargestRead = size_t(1) << 30;
        for (size_t done = 0; done < into.size();) {
            const size_t count = std::min(kLargestRead, into.size() - done);
            fFile->Read(into.data() + done, int32_t(count), offset + int64_t(done));
            done += count;
        }
        return kNoErr;
    } catch (...) {
        LogCaught();
        return CurrentExceptionCode();
    }
}

int32_t OpenCompressedImageReader(const std::string& path, std::unique_ptr<CImageReader>& reader,
                                  std::string& message, const std::string& passphrase)
{
    // A file of another kind leaves message untouched, as does success.
    if (!CCompressedImageReader::Recognises(path))
        return kErrNotADiscImage;
    std::string why;
    const int32_t result = CCompressedImageReader::Open(path, reader, passphrase, &why);
    // Only for damage is the exception's own text passed on. Without such text the general wording
    // at the end is used.
    if (result == kErrFileDamaged && !why.empty())
        message = why;
    else if (result == kErrNilPointer)
        message = "the passphrase does not open this encrypted disk image, or the image is damaged";
    else if (result == imagecrypt::kErrNewerEncryptedLayout)
        message = "this encrypted disk image has a newer layout that cannot be read";
    else if (result == kErrUserCanceled)
        message = "the encrypted disk image was not given its passphrase";
    else if (result != kNoErr)
        message = "the compressed disk image is damaged";
    return result;
}
