#pragma once

#include "core/types/TFSSpec.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

class CFileInfo;
class CMediaReader;

// Reads the video of an MPEG file for previews: an elementary stream as it is, a program stream as
// the payloads of its video packets, a transport stream as the payloads of its video PID from the
// start of the video on.
class CMPEGReader {
public:
    // The largest PES packet, which a program-stream read may return whole.
    static constexpr int32_t kMaxPacket = 65535 + 6;

    CMPEGReader(const TFSSpec& file, const CFileInfo* description);
    // A reader of a stream whose kind is already known (for a transport stream, with its video PID;
    // -2 finds it).
    CMPEGReader(const TFSSpec& file, uint32_t mediaFormat, uint32_t videoCodec, int32_t videoPID);
    virtual ~CMPEGReader();
    CMPEGReader(const CMPEGReader&) = delete;
    CMPEGReader& operator=(const CMPEGReader&) = delete;

    // Opens the file; -50 for a file that is no MPEG program, elementary or transport stream.
    virtual void Initialize();
    virtual int64_t GetLength() const { return fLength; }
    virtual bool GetIsMuxed() const { return fMuxed; }
    virtual bool GetIsTS() const { return fTransport; }
    virtual void SetPosition(int64_t position);
    // Up to buffer.size() bytes of video; 0 at the end. A program-stream read needs room for a whole
    // packet (kMaxPacket) and throws -39 at a navigation pack that names no reference picture; a
    // transport-stream read needs room for one packet (188 bytes). Smaller buffers get -50.
    virtual int32_t Read(std::span<uint8_t> buffer);

private:
    int32_t ReadElementary(std::span<uint8_t> buffer);
    int32_t ReadProgram(std::span<uint8_t> buffer);
    int32_t ReadTransport(std::span<uint8_t> buffer);
    bool ReadExactly(uint8_t* to, int32_t count);
    // Takes the bytes held after the place in the block into the window of the last four, up to and with
    // the one that ends a start code; true when one did.
    bool ScanHeld(uint32_t& window);
    void Seek(int64_t position);
    int64_t Mark() const;
    void Skip(int64_t count);
    int64_t Remaining() const;
    bool StartsVideo(std::span<const uint8_t> payload) const;
    bool LooksLikeTransportStream();
    int32_t FindVideoPID();

    TFSSpec fFile;
    std::unique_ptr<CMediaReader> fReader;
    const CFileInfo* fDescription = nullptr;
    bool fKindKnown = false;
    int64_t fLength = 0;
    bool fMuxed = false;
    bool fTransport = false;
    int32_t fVideoPID = -2;
    uint32_t fMediaFormat = 0;
    uint32_t fVideoCodec = 0;
    uint32_t fLastCode = 0;
    int32_t fLastLength = 0;
    bool fStarted = false;
    // The block of the file last read, and the place in it.
    std::vector<uint8_t> fBlock;
    int64_t fBlockStart = 0;
    size_t fBlockAt = 0;
    size_t fBlockFill = 0;
    std::vector<uint8_t> fPending;
};
