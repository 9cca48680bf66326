/*
 * Writes sound into a new AIFF-C file by putting a header for zero frames first, the sound behind
 * it, and the true sizes over that header later. The nested File is the byte sink: the base class
 * writes sound to it through fSink, while fFile reaches the same object for its length and for
 * closing. Begin must run before any sound is written, since it sets the data offset, and Finish
 * flushes before it closes because the flush rewrites the header.
 */
#include "audio/pipeline/CAIFFSoundOutputSocket.h"

#include "core/LException.h"
#include "core/Log.h"
#include "core/types/Extended80.h"
#include "platform/AsideFile.h"
#include "platform/Errors.h"
#include "platform/Files.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <fcntl.h>

namespace {

void PutBig32(uint8_t* at, uint32_t value)
{
    at[0] = uint8_t(value >> 24), at[1] = uint8_t(value >> 16), at[2] = uint8_t(value >> 8),
    at[3] = uint8_t(value);
}

// The compression code of a sample type in an AIFF-C file, or nothing.
const char* CompressionCode(CSampleType type)
{
    // The unswapped types are little-endian, and several of their codes are the big-endian code
    // spelled backwards: "sowt" is "twos" reversed, "23lf" is "fl32" reversed. The code must match
    // the byte order in memory, because samples are written without conversion.
    switch (type.type) {
    case CSampleType::k8Bit:
    case CSampleType::kSwapped8Bit: return "NONE";
    case CSampleType::k16Bit: return "sowt";
    case CSampleType::k24Bit: return "42ni";
    case CSampleType::k32Bit: return "23ni";
    case CSampleType::kFloat32: return "23lf";
    case CSampleType::kFloat64: return "46lf";
    case CSampleType::kUnsigned8Bit:
    case CSampleType::kSwappedUnsigned8Bit: return "raw ";
    case CSampleType::kSwapped16Bit: return "twos";
    // Big-endian integers of any size are "NONE", which every reader takes.
    case CSampleType::kSwapped24Bit:
    case CSampleType::kSwapped32Bit: return "NONE";
    case CSampleType::kSwappedFloat32: return "fl32";
    case CSampleType::kSwappedFloat64: return "fl64";
    default: return nullptr;
    }
}

}  // namespace

// The file as a byte sink, written through the one descriptor it was made with. A new file only: one
// that exists, or a link of that name, is refused and left alone.
class CAIFFSoundOutputSocket::File : public CDataPushSocket {
public:
    File(const std::string& path) : CDataPushSocket(1), fPath(path)
    {
        Check(fFile.Open(path, platform::OpenMode::kCreate, 0644));
    }
    // Through a descriptor of its own on the open file aside; its owner removes it.
    explicit File(const platform::AsideFile& aside)
        : CDataPushSocket(1), fFile(platform::File::Adopt(::fcntl(aside.Descriptor(), F_DUPFD_CLOEXEC, 0)))
    {
        // A failed fcntl gives -1, which is adopted as a file that is not open; errno still tells
        // why. fPath stays empty on this route.
        if (!fFile.IsOpen())
            Check(platform::ErrorFromErrno(errno));
    }

    int32_t Write(const void* buffer, int32_t frames, int64_t position) override
    {
        if (position == kCurrentPosition)
            position = fPosition;
        Check(fFile.WriteAt(position, {static_cast<const uint8_t*>(buffer), size_t(std::max(frames, 0))}));
        fPosition = position + frames;
        // The furthest byte ever written, so rewriting the header or earlier sound does not
        // shorten the length.
        fLength = std::max(fLength, fPosition);
        return frames;
    }
    int64_t Length() const { return fLength; }
    void Close()
    {
        if (fFile.IsOpen())
            Check(fFile.Close());
    }
    // What was made goes again.
    void Remove()
    {
        fFile.Close();
        // A file aside has no path here, so it is only closed and its owner decides what becomes
        // of it.
        if (!fPath.empty())
            platform::DeleteFile(fPath);
    }

private:
    static void Check(int32_t result)
    {
        if (result != kNoErr)
            LException::Throw(result);
    }

    std::string fPath;
    platform::File fFile;
    int64_t fPosition = 0;
    int64_t fLength = 0;
};

// ---- Sound file output ---------------------------------------------------------------------------------

CSoundFileOutputSocket::CSoundFileOutputSocket(const TRackPtr<CDataPushSocket>& sink,
                                               const CSoundTraits& traits, int64_t dataOffset)
    : CSoundPushSocket(traits), fSink(sink), fDataOffset(dataOffset)
{
}

int32_t CSoundFileOutputSocket::Write(const void* buffer, int32_t frames, int64_t position)
{
    // One sound frame must be a whole number of sink frames, or positions could not be converted
    // between the two.
    if (!fSink || fSink->GetFrameSize() < 1 || GetFrameSize() % fSink->GetFrameSize() != 0)
        ThrowError(kErrParam);
    const int64_t ratio = GetFrameSize() / fSink->GetFrameSize();
    int64_t at = kCurrentPosition;
    // For 16-bit stereo into a byte sink the ratio is 4, so position 10 behind a 60-byte header
    // lands at byte 100.
    if (position != kCurrentPosition)
        at = position * ratio + fDataOffset;
    else if (fFirstWrite)
        at = fDataOffset;
    fSink->Write(buffer, int32_t(int64_t(frames) * ratio), at);
    // Cleared only after the write succeeds, so a first write that threw is aimed at the data
    // offset again.
    fFirstWrite = false;
    return frames;
}

void CSoundFileOutputSocket::Flush(bool final)
{
    if (fSink)
        fSink->Flush(final);
}

// ---- AIFF-C --------------------------------------------------------------------------------------------

int64_t AIFFHeaderWrite(const TRackPtr<CDataPushSocket>& sink, const CSoundTraits& traits, int64_t frames,
                        int64_t position)
{
    if (!sink || sink->GetFrameSize() != 1)
        CDataSocket::ThrowError(kErrParam);
    const char* code = CompressionCode(traits.GetSampleType());
    if (!code)
        LException::Throw(CAIFFSoundOutputSocket::kErrNoCompressionCode);
    // 100 frames of 16-bit stereo make 400 data bytes. The outer size is then 452, everything
    // after the first 8 bytes of the file, and the sound chunk's size is 408, because it counts
    // its own offset and block size fields.
    const int64_t data = frames * traits.GetTraitsFrameSize();
    if (data > CAIFFSoundOutputSocket::kMostDataBytes || traits.GetChannels() > 0xFFFF ||
        traits.GetChannels() < 1)
        LException::Throw(kErrFileTooLarge);
    // Zeroed because some fields are never set below: the empty compression name with its pad
    // byte, and the sound chunk's offset and block size.
    std::array<uint8_t, CAIFFSoundOutputSocket::kHeaderBytes> header{};
    std::memcpy(&header[0], "FORM", 4);
    PutBig32(&header[4], uint32_t(data + 52));
    std::memcpy(&header[8], "AIFCCOMM", 8);
    // The 24 bytes are channels 2, frames 4, bits 2, rate 10, compression code 4, and an empty
    // name padded to 2.
    PutBig32(&header[16], 24);
    header[20] = uint8_t(traits.GetChannels() >> 8), header[21] = uint8_t(traits.GetChannels());
    PutBig32(&header[22], uint32_t(frames));
    const int bits = traits.GetSampleType().GetSize() * 8;
    header[26] = uint8_t(bits >> 8), header[27] = uint8_t(bits);
    PutExtended80(&header[28], double(std::max(traits.GetSampleRate(), 0)));
    std::memcpy(&header[38], code, 4);
    std::memcpy(&header[44], "SSND", 4);
    PutBig32(&header[48], uint32_t(data + 8));
    sink->Write(header.data(), int32_t(header.size()), position);
    return CAIFFSoundOutputSocket::kHeaderBytes;
}

CAIFFSoundOutputSocket::CAIFFSoundOutputSocket(const std::string& path, const CSoundTraits& traits)
    : CSoundFileOutputSocket({}, traits, 0)
{
    // Refused before a file is made.
    if (!CompressionCode(traits.GetSampleType()))
        LException::Throw(kErrNoCompressionCode);
    // The base class was built without a sink; Begin supplies it.
    Begin(new File(path));
}

CAIFFSoundOutputSocket::CAIFFSoundOutputSocket(const platform::AsideFile& aside, const CSoundTraits& traits)
    : CSoundFileOutputSocket({}, traits, 0)
{
    if (!CompressionCode(traits.GetSampleType()))
        LException::Throw(kErrNoCompressionCode);
    Begin(new File(aside));
}

void CAIFFSoundOutputSocket::Begin(File* file)
{
    // Takes over the raw pointer at once, so the object is owned before anything below can throw.
    fFile = TRackPtr<File>(file);
    try {
        fDataOffset = AIFFHeaderWrite(TRackPtr<CDataPushSocket>(fFile.Get()), *this, 0, 0);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the cleanup has
        // to happen here.
        fFile->Remove();
        throw;
    }
    fFirstWrite = true;
    fSink = TRackPtr<CDataPushSocket>(fFile.Get());
}

CAIFFSoundOutputSocket::~CAIFFSoundOutputSocket()
{
    // During unwinding the file is left with the header of its last flush, and its data may run
    // past what that header states.
    if (fFinished || !fFile || std::uncaught_exceptions() > 0)
        return;
    try {
        Finish();
    } catch (...) {
        LogCaught();
    }
}

int32_t CAIFFSoundOutputSocket::Write(const void* buffer, int32_t frames, int64_t position)
{
    if (fFinished)
        LException::Throw(kErrFileNotOpen);
    // Counted in bytes of sound without the header: position 100 of 16-bit stereo starts at 400.
    // The limit is checked before the sink is touched, so a refused write changes nothing.
    const int64_t start = position == kCurrentPosition ? (fFirstWrite ? 0 : fFile->Length() - fDataOffset)
                                                       : position * GetFrameSize();
    if (start < 0 || start + int64_t(frames) * GetFrameSize() > kMostDataBytes)
        LException::Throw(kErrFileTooLarge);
    return CSoundFileOutputSocket::Write(buffer, frames, position);
}

void CAIFFSoundOutputSocket::Flush(bool final)
{
    if (!fFinished) {
        // The count comes from the file's length, not from a running total: 460 bytes behind a
        // 60-byte header at 4 bytes a frame are 100 frames. An incomplete last frame is dropped by
        // the division.
        const int64_t frames = (fFile->Length() - fDataOffset) / std::max(GetFrameSize(), 1);
        if (frames >= 0)
            AIFFHeaderWrite(TRackPtr<CDataPushSocket>(fFile.Get()), *this, frames, 0);
    }
    CSoundFileOutputSocket::Flush(final);
}

void CAIFFSoundOutputSocket::Finish()
{
    if (fFinished)
        return;
    Flush(true);
    // Set after the flush, which rewrites the header only while this is false. If the flush
    // throws, the destructor still tries again; if the close throws, nothing is retried.
    fFinished = true;
    fFile->Close();
}
