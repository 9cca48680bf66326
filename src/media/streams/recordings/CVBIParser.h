#pragma once

// The vertical-blanking services of a recording (teletext, closed captions, wide-screen signalling,
// VPS), gathered from their PES packets, decoded from the data units of EN 301 775 and from the
// recorder's private unit, and handed line by line to a client.

#include "core/types/Int64.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class BitIO;

enum CVBIParserClientDataFormat : int32_t {
    kVBITeletext = 1,        // 45 bytes
    kVBIVPS = 2,             // 20 bytes from standard units, 15 from private ones
    kVBIWideScreen = 4,      // 2 bytes
    kVBIClosedCaptions = 5,  // 2 bytes
};

enum VBIParserDataFormat : int32_t {
    kVBIParserETSI = 1,  // PES payload in the layout of EN 301 775
};

enum AVFrameType : int32_t { kAVFrameVBI = 1 };

class AVFrame {
public:
    virtual ~AVFrame() = default;
};

class AVFrameVBI : public AVFrame {
public:
    Int64 fFrameTime = -1;
    Int64 fPESTime = -1;  // the last PTS the parser saw
};

class AVFramePool {
public:
    // A new frame for kind 1, else null.
    std::unique_ptr<AVFrameVBI> GetAVFrame(AVFrameType type, int32_t kind);
};

class CVBIParserClient {
public:
    virtual ~CVBIParserClient() = default;
    virtual void VBIDataArrived(AVFrameVBI* frame, CVBIParserClientDataFormat format, int32_t fieldParity,
                                int32_t lineOffset, uint8_t dataUnitId, const void* data, int32_t length) = 0;
};

namespace vbi {
constexpr int32_t kGatheringBytes = 65536;
constexpr int32_t kWSSHistory = 8;
constexpr uint32_t kPrivateTag = 0x4B765269;  // 'KvRi'
}  // namespace vbi

class CVBIParser {
public:
    explicit CVBIParser(CVBIParserClient* client);
    virtual ~CVBIParser() = default;

    virtual void ParseData(VBIParserDataFormat format, const void* data, int32_t length, int32_t expected,
                           bool start, Int64 pts, Int64 time);
    virtual void DecodeETSI(AVFrameVBI* frame);
    virtual void ResetETSIBuffer();
    virtual void ResetWSSHistory();
    // The private units that follow the recorder's tag, while more than 10 bytes remain.
    virtual void ETSIUserDefinedE200(AVFrameVBI* frame, BitIO& in, uint8_t identifier);
    virtual void ETSITxtDataField(AVFrameVBI* frame, uint8_t unitId, const uint8_t* unit, int32_t length);
    virtual void ETSIVpsDataField(AVFrameVBI* frame, uint8_t unitId, const uint8_t* unit, int32_t length);
    virtual void ETSIWssDataField(AVFrameVBI* frame, uint8_t unitId, const uint8_t* unit, int32_t length);
    virtual void ETSICcDataField(AVFrameVBI* frame, uint8_t unitId, const uint8_t* unit, int32_t length);

    // Bit 7 set when the byte has an even number of set bits: odd parity for a 7-bit character.
    static uint8_t AddParityBit(uint8_t byte);

private:
    void PrivateUnit(AVFrameVBI* frame, int32_t parity, int32_t line, int32_t type, const uint8_t* data,
                     int32_t count);
    void PrivateWSS(AVFrameVBI* frame, int32_t parity, int32_t line, const uint8_t* data, int32_t count);
    void PrivateVPS(AVFrameVBI* frame, int32_t parity, int32_t line, bool biphase, const uint8_t* data,
                    int32_t count);

    CVBIParserClient* fClient = nullptr;
    std::vector<uint8_t> fBuffer;
    int32_t fFilled = 0;
    int32_t fExpected = 0;
    Int64 fLastPTS = -1;
    AVFramePool fPool;
    std::array<uint16_t, vbi::kWSSHistory> fWSSHistory{};
    int32_t fWSSIndex = 0;
};
