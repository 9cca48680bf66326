#pragma once

#include "core/types/TFSSpec.h"
#include "media/convert/probe/CMediaReader.h"

#include <cstdint>
#include <string>
#include <vector>

// A TiVo recording: a header that carries the programme's description as an XML document, then an
// MPEG program stream. The reader's positions and length cover the stream only.
//
// The header, all numbers big-endian: "TiVo"; a 16-bit format number above 3; 4 bytes not read; the
// 32-bit offset of the stream; a 16-bit count of chunks; then the chunks from byte 16, each a 32-bit
// size (its 12-byte head included), a 32-bit size of its data, a 16-bit id and a 16-bit kind, and its
// data. The first chunk of kind 0 is the description.
class CMediaReaderTivoFile : public CMediaReader {
public:
    static constexpr int32_t kBlockSize = 2048;
    static constexpr int32_t kWindowCapacity = 0x100000;
    static constexpr int32_t kHeaderSize = 16;
    static constexpr int32_t kChunkHeadSize = 12;
    static constexpr uint16_t kMetadataChunk = 0;
    // A description larger than this is no recording's.
    static constexpr uint32_t kMaxMetadataSize = 0x1000000;

    explicit CMediaReaderTivoFile(const TFSSpec& file);
    ~CMediaReaderTivoFile() override;

    // `quick`: the first six bytes only; else the file must also open with a stream.
    static bool IsTivoFile(const TFSSpec& file, bool quick);

    TCFString GetName() const override { return fFile.GetName(); }
    int32_t GetBlockSize() const override { return kBlockSize; }
    // A file that cannot be opened, or whose header names no stream, leaves the reader closed: reads
    // then fail.
    void Open() override;
    void Close() override;
    bool IsOpen() const { return fDescriptor > 0; }
    int64_t GetLength() const override { return fStreamLength; }
    void SetMark(int64_t mark) override { fMark = mark; }
    int64_t GetMark() const override { return fMark; }
    int32_t ReadSome(void* buffer, int32_t length) override;
    // Title, series, episode, description, channel and start time from the header's description;
    // false when it has none or no programme. A document that does not parse throws -13342.
    bool GetMediaReaderContentDescription(CMediaReaderContentDescription& description) override;
    // 0, -50 for a negative position, -39 at or past the end or when nothing could be read; 'asrt'
    // when not open.
    virtual int32_t CheckBuffer(int64_t position);

    int64_t GetStreamOffset() const { return fStreamOffset; }
    // The start time of a description ("2026-12-31T17:00:00Z", UTC) in the user's words; empty when it
    // does not have that form.
    static TCFString FormatStartTime(const std::string& text);

private:
    // The stream's offset and the description's text from the open file; false when the header
    // names no stream inside the file.
    bool ReadHeader(int64_t& streamOffset, std::string* metadata) const;

    TFSSpec fFile;
    int fDescriptor = 0;
    int64_t fStreamOffset = 0;
    int64_t fStreamLength = 0;
    std::vector<uint8_t> fWindow;  // made on the first read
    int32_t fWindowLength = 0;
    int64_t fMark = 0;
    int64_t fWindowStart = 0;
};
