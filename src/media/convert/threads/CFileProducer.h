#pragma once

#include "core/types/TFSSpec.h"
#include "media/convert/probe/CMediaReader.h"
#include "media/convert/threads/CMediaEncoderBuffer.h"
#include "media/convert/threads/CMediaLeafThread.h"

#include <cstdint>
#include <memory>
#include <vector>

class IMediaConverterAsset;

// How a file producer reorders the bytes of each block it reads.
enum eMediaProducerDataSwapType : int32_t {
    kMediaProducerNoSwap = 0,
    kMediaProducerSwap16 = 1,
    kMediaProducerSwap24 = 2,
    kMediaProducerSwap32 = 3,
    kMediaProducerSwap64 = 4,
};

// Copies a byte range, or a list of byte ranges, of a media file into its queue, each read as its
// own buffer(s), optionally byte-swapped. A stream that ends before the bytes it promised fails with
// -39 rather than passing for a whole one.
class CClosedCaptionInserter;

class CFileProducer : public CMediaProducer {
public:
    static constexpr int32_t kDefaultReadSize = 30000;
    // MPEG streams are read in large blocks: a re-multiplex is bound by how fast its input arrives, and
    // each block costs a read and a trip through the queue.
    static constexpr int32_t kStreamReadSize = 256 * 1024;
    static constexpr int32_t kStreamReadBuffers = 16;

    CFileProducer(const TFSSpec* file, MediaEncoderBufferType type, int32_t readSize, int64_t start,
                  int64_t end);
    CFileProducer(const TFSSpec* file, MediaEncoderBufferType type, int32_t readSize,
                  const std::vector<OffsetSizePair>& ranges);
    ~CFileProducer() override;

    // The movie asset a recorder file's reader needs; kept for the readers that take one.
    virtual void SetMovieAsset(IMediaConverterAsset* asset);
    IMediaConverterAsset* GetMovieAsset() const { return fMovieAsset; }
    // Opens the reader: 0 or the error of opening.
    int32_t Initialize() override;
    // Closes the reader; errors are dropped.
    void Finalize() override;
    int32_t Produce() override;

    // Captions to carry into the video elementary stream as it is read.
    void SetClosedCaptions(std::unique_ptr<CClosedCaptionInserter> captions);

    // A window of the stream; length 0 runs to its end.
    void SetBounds(int64_t start, int64_t length, eMediaProducerDataSwapType swap);

private:
    // Checks the arguments, makes the read block and names the thread after the file.
    void Setup(const TFSSpec* file);

    std::unique_ptr<CMediaReader> fReader;
    std::unique_ptr<CClosedCaptionInserter> fCaptions;
    std::vector<uint8_t> fCaptioned;
    IMediaConverterAsset* fMovieAsset = nullptr;
    MediaEncoderBufferType fType = kMediaBufferNone;
    int32_t fReadSize = 0;
    std::unique_ptr<uint8_t[]> fBlock;
    int64_t fStart = 0;
    int64_t fLength = 0;
    eMediaProducerDataSwapType fSwap = kMediaProducerNoSwap;
};

// Reverses each `swap`-sized unit of the block in place; a tail shorter than a unit stays as it is.
void SwapMediaBlock(uint8_t* data, int64_t length, eMediaProducerDataSwapType swap);
