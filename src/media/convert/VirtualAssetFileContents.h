#pragma once

#include "media/convert/VirtualFileContents.h"

#include <cstdint>
#include <vector>

class CMediaConverter;
class VeskoMediaAsset;

// One piece of a virtual file: a stretch of a job's virtual pass-2 output.
struct MediaConverterInfo {
    CMediaConverter* converter = nullptr;
    bool startPass = false;
    bool endPass = false;
    int64_t size = 0;
    int64_t remaining = 0;
};

// A file strung together from the pass-2 outputs of one or more jobs (a VOB of a title set, a Video
// CD track). Pieces of one job are read in order; the first starts the job's pass 2, the last ends it.
class VirtualAssetFileContents : public VirtualFileContents {
public:
    explicit VirtualAssetFileContents(VeskoMediaAsset* asset);
    ~VirtualAssetFileContents() override;

    void Open() override;
    // Fills `length` bytes from the pieces; throws when the pieces hold fewer (nothing stale is left
    // in the buffer for the reader to take as data) and what the job's pass throws.
    void Read(void* buffer, int64_t length) override;
    void Close() override;

    virtual void AddMediaConverter(CMediaConverter* converter, int64_t size, bool startPass, bool endPass);
    virtual int64_t GetLength() const;

    VeskoMediaAsset* GetAsset() const { return fAsset; }
    int32_t GetCurrentIndex() const { return fCurrent; }
    const std::vector<MediaConverterInfo>& GetPieces() const { return fPieces; }

private:
    void StartPieceIfFirst();

    VeskoMediaAsset* fAsset = nullptr;
    std::vector<MediaConverterInfo> fPieces;
    int32_t fCurrent = -1;
};
