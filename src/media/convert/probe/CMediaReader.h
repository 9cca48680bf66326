#pragma once

// A readable stream made from a media file: the bytes of a plain file, the MPEG payload of a Video CD
// track file, a byte range of either, or several ranges read one after the other. Readers throw
// LException on read errors.

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

struct OffsetSizePair {
    int64_t offset = 0;
    int64_t size = 0;
};

// What a recording's reader knows of its programme (TiVo recordings carry it in their header).
struct CMediaReaderContentDescription {
    TCFString title;
    TCFString seriesTitle;
    TCFString episodeTitle;
    TCFString description;
    TCFString channelCallSign;
    TCFString startTimeText;
};

class VeskoMediaAssetMovie;

class CMediaReader {
public:
    virtual ~CMediaReader() = default;

    // A movie asset that wants the scene changes the reader meets (VOB sets record their cells).
    virtual void SetMovieAsset(VeskoMediaAssetMovie* asset) { fMovieAsset = asset; }
    virtual TCFString GetName() const { return TCFString(); }
    // The unit the reader's source is best read in.
    virtual int32_t GetBlockSize() const { return 512; }
    // A reader that is only read from the start on may take a faster road (VOB sets unit by unit).
    virtual void SetSequencialOnly(bool sequentialOnly) { fSequentialOnly = sequentialOnly; }
    bool IsSequentialOnly() const { return fSequentialOnly; }
    // Reads at a position: the count read, fewer only at the end.
    virtual int32_t Read(void* buffer, int32_t count, int64_t position);
    virtual int32_t VerifyIntegrity() { return 0; }

    // Readers of recordings fill the description and answer true; plain files have none.
    virtual bool GetMediaReaderContentDescription(CMediaReaderContentDescription&) { return false; }

    virtual void Open() = 0;
    virtual void Close() = 0;
    virtual int64_t GetLength() const = 0;
    virtual void SetMark(int64_t mark) = 0;
    virtual int64_t GetMark() const = 0;
    // Reads at the mark and advances it: the count read, 0 at the end.
    virtual int32_t ReadSome(void* buffer, int32_t length) = 0;

    // A reader of the byte range start to end of the file's stream (all of it when end is not above
    // start). The kind of reader follows the file: a Video CD track file gives its MPEG payload.
    static std::unique_ptr<CMediaReader> CreateMediaReader(const TFSSpec& file, bool sequentialOnly,
                                                           int64_t start, int64_t end);
    static std::unique_ptr<CMediaReader> CreateMediaReader(const TFSSpec& file, bool sequentialOnly,
                                                           const std::vector<OffsetSizePair>& ranges);
    // A RIFF CDXA file of 2352-byte sectors.
    static bool IsVCDFile(const TFSSpec& file);

    // Readers of kinds this library does not know (recorder files, VOB sets) come from above: a
    // factory answers a reader of the file's stream cut to the ranges (none: all of it), or null for
    // files it does not take. Returns the one installed before.
    using Factory = std::function<std::unique_ptr<CMediaReader>(const TFSSpec& file, bool sequentialOnly,
                                                                const std::vector<OffsetSizePair>& ranges)>;
    static Factory InstallFactory(Factory factory);

protected:
    bool fSequentialOnly = false;
    VeskoMediaAssetMovie* fMovieAsset = nullptr;
};

// Bytes in memory, which must outlive the reader.
class CMemoryMediaReader : public CMediaReader {
public:
    explicit CMemoryMediaReader(std::span<const uint8_t> bytes) : fBytes(bytes) {}
    void Open() override {}
    void Close() override {}
    int64_t GetLength() const override { return int64_t(fBytes.size()); }
    void SetMark(int64_t mark) override;
    int64_t GetMark() const override { return fMark; }
    int32_t ReadSome(void* buffer, int32_t length) override;

private:
    std::span<const uint8_t> fBytes;
    int64_t fMark = 0;
};

// Reads a reader's whole stream into `into` from `offset`: fewer bytes only at the end.
int64_t ReadMediaBytes(CMediaReader& reader, int64_t offset, std::span<uint8_t> into);
