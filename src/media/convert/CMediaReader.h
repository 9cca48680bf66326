#pragma once

#include "core/types/TFSSpec.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class VeskoMediaAssetMovie;

// A byte range of a file.
struct OffsetSizePair {
    int64_t offset = 0;
    int64_t size = 0;
};

// A readable media stream: a file, a byte range of it, or several ranges read one after the other
// as one stream. Marks count from the start of the stream. Errors are thrown as LException.
class CMediaReader {
public:
    virtual ~CMediaReader() = default;

    virtual void SetMovieAsset(VeskoMediaAssetMovie*) {}
    virtual int64_t GetLength() = 0;
    virtual void Open() = 0;
    virtual void Close() = 0;
    virtual void SetMark(int64_t mark) = 0;
    virtual int64_t GetMark() const = 0;
    // Up to `length` bytes at the mark, which moves past them; 0 only at the end of the stream.
    virtual int32_t ReadSome(void* buffer, int32_t length) = 0;

    // A reader for the range start ... end of the file (the whole file when end is not above start).
    static std::unique_ptr<CMediaReader> CreateMediaReader(const TFSSpec& file, bool sequentialOnly,
                                                           int64_t start, int64_t end);
    // A reader for the ranges, in order, as one stream.
    static std::unique_ptr<CMediaReader> CreateMediaReader(const TFSSpec& file, bool sequentialOnly,
                                                           const std::vector<OffsetSizePair>& ranges);

    // Readers of special kinds (VOB sets, Video CD tracks, recorder files) live above the engine;
    // their owner installs a factory that answers a reader for the files it knows, else null, and the
    // plain-file reader serves the rest.
    using Factory = std::function<std::unique_ptr<CMediaReader>(
        const TFSSpec& file, bool sequentialOnly, const std::vector<OffsetSizePair>& ranges)>;
    static void SetFactory(Factory factory);
};
