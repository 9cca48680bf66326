/*
 * Reads a window of a media file block by block, swaps bytes if asked, and writes the blocks to
 * the producer's queue, ending with an end-of-data mark. Construction makes the reader and the
 * block; Initialize must then open the reader, and the queue must be set before Produce runs. A
 * block takes one of three ways: through the caption inserter, directly into a queue buffer, or
 * through fBlock as a fallback. Initialize returns reader errors as codes, while Produce lets them
 * out as exceptions.
 */
#include "media/convert/threads/CFileProducer.h"

#include "core/Log.h"
#include "media/convert/CClosedCaptionInserter.h"

#include "core/LException.h"
#include "core/types/ByteSwap.h"
#include "media/convert/UPauseEncoder.h"
#include "media/convert/threads/CMediaEncoderBufferQueues.h"
#include "media/convert/threads/CMediaEncoderProgressHandler.h"
#include "platform/Errors.h"

#include <algorithm>
#include <new>
#include <span>
#include <string>

namespace {

constexpr size_t kMaxNameBytes = 127;

}  // namespace

void SwapMediaBlock(uint8_t* data, int64_t length, eMediaProducerDataSwapType swap)
{
    // Units are counted from the start of each block, so a block has to hold a whole number of
    // them for the next one to start on a unit. The default read size of 30,000 divides by 2, 3, 4
    // and 8.
    switch (swap) {
    case kMediaProducerSwap16: SwapBytesShort(data, length); break;
    case kMediaProducerSwap24: SwapBytes24(data, length); break;
    case kMediaProducerSwap32: SwapBytesLong(data, length); break;
    case kMediaProducerSwap64: SwapBytes64(data, length); break;
    case kMediaProducerNoSwap: break;
    }
}

CFileProducer::CFileProducer(const TFSSpec* file, MediaEncoderBufferType type, int32_t readSize,
                             int64_t start, int64_t end)
    : fType(type), fReadSize(readSize)
{
    // Setup comes first because it rejects a null file, which the next line dereferences.
    Setup(file);
    fReader = CMediaReader::CreateMediaReader(*file, true, start, end);
}

CFileProducer::CFileProducer(const TFSSpec* file, MediaEncoderBufferType type, int32_t readSize,
                             const std::vector<OffsetSizePair>& ranges)
    : fType(type), fReadSize(readSize)
{
    Setup(file);
    fReader = CMediaReader::CreateMediaReader(*file, true, ranges);
}

CFileProducer::~CFileProducer()
{
    Finalize();
}

void CFileProducer::Setup(const TFSSpec* file)
{
    if (!file || fReadSize <= 0)
        LException::Throw(kErrParam);
    // The non-throwing new lets a failed allocation surface as an LException like the other errors
    // here.
    fBlock.reset(new (std::nothrow) uint8_t[static_cast<size_t>(fReadSize)]());
    if (!fBlock)
        LException::Throw(kErrNilPointer);
    std::string name = file->GetName().UTF8();
    if (name.size() > kMaxNameBytes)
        name.resize(kMaxNameBytes);
    SetThreadName(("CFileProducer " + name).c_str());
}

void CFileProducer::SetMovieAsset(IMediaConverterAsset* asset)
{
    fMovieAsset = asset;
}

void CFileProducer::SetClosedCaptions(std::unique_ptr<CClosedCaptionInserter> captions)
{
    fCaptions = std::move(captions);
}

void CFileProducer::SetBounds(int64_t start, int64_t length, eMediaProducerDataSwapType swap)
{
    fStart = start;
    fLength = length;
    fSwap = swap;
}

int32_t CFileProducer::Initialize()
{
    try {
        fReader->Open();
    } catch (const LException& failure) {
        return failure.GetErrorCode();
    }
    return 0;
}

void CFileProducer::Finalize()
{
    // The destructor calls this, so no exception may leave it; a failed close is logged instead.
    try {
        if (fReader)
            fReader->Close();
    } catch (...) {
        LogCaught();
    }
}

int32_t CFileProducer::Produce()
{
    if (!fQueues)
        LException::Throw(kErrNilPointer);
    const int64_t length = fReader->GetLength();
    int64_t end = fStart + fLength;
    // A length of 0 or less runs to the end of the stream. Start 100 and length 50 in a stream of
    // 120 bytes gives 150, cut to 120.
    end = end <= fStart ? length : std::min(end, length);
    if (fStart < 0)
        LException::Throw(kErrParam);
    fReader->SetMark(fStart);
    int64_t position = fReader->GetMark();
    fMaxPosition = end;
    CMediaEncoderProgressHandler* handler = GetProgressHandler();
    while (position < end) {
        UPauseEncoder::BlockWhilePaused();
        const auto want = static_cast<int32_t>(std::min<int64_t>(fReadSize, end - position));
        // Shared by all three ways, so the length check and the byte swap happen before the queue
        // or the inserter sees the data.
        const auto read = [&](uint8_t* to, int32_t) {
            const int32_t got = fReader->ReadSome(to, want);
            // The reader promised `end` bytes: a stream that stops short is damaged, not finished.
            if (got <= 0 || got > want)
                LException::Throw(kErrEndOfFile);
            SwapMediaBlock(to, got, fSwap);
            return got;
        };
        // The inserter's output may differ in size from its input or be empty, so it goes through
        // fCaptioned rather than directly into a queue buffer.
        if (fCaptions) {
            const int32_t got = read(fBlock.get(), want);
            fCaptioned.clear();
            fCaptions->Put(std::span<const uint8_t>(fBlock.get(), size_t(got)), fCaptioned);
            if (!fCaptioned.empty())
                fQueues->WriteData(fCaptioned.data(), int32_t(fCaptioned.size()), fType, true);
        } else if (!fQueues->WriteInPlace(want, fType, read)) {
            // The block is read here for the first time: this relies on WriteInPlace not having
            // called the reader when it returns false.
            const int32_t got = read(fBlock.get(), want);
            fQueues->WriteData(fBlock.get(), got, fType, true);
        }
        // The reader's own mark sets the progress, so a short read simply leaves more for the next
        // pass.
        position = fReader->GetMark();
        if (handler)
            handler->ProgressChanged(position, end);
    }
    // Whatever the inserter still holds has to be written before the end-of-data mark.
    if (fCaptions) {
        fCaptioned.clear();
        fCaptions->Finish(fCaptioned);
        if (!fCaptioned.empty())
            fQueues->WriteData(fCaptioned.data(), int32_t(fCaptioned.size()), fType, true);
    }
    fQueues->FlushWriteBuffer();
    fQueues->WriteEOD();
    return 0;
}
