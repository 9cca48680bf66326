#pragma once

// PES packets rebuilt from the transport packets of one PID, each handed whole to a receiver.

#include "core/types/Int64.h"
#include "media/streams/ts/TSDemux.h"

#include <cstdint>
#include <memory>
#include <vector>

enum TSPESBufferType : int32_t {
    kTSPESBufferProgram = 0,
    kTSPESBufferVideo = 1,
    kTSPESBufferAudio = 2,
    kTSPESBufferVBI = 3,
};

namespace pes {
// Status bits stamped on a PES when it is handed over.
constexpr int32_t kStatusUnitStart = 8;
constexpr int32_t kStatusBroken = 2;
// The source ended in this PES with nothing to show that it is whole: its length not met, or, without
// one, its last packet full of data where a muxer pads the packet that ends a PES.
constexpr int32_t kStatusMayBeCut = 16;
}  // namespace pes

// One PES packet's payload and header values.
class TSPESBufferCommon {
public:
    explicit TSPESBufferCommon(TSPESBufferType type) : fType(type) {}
    virtual ~TSPESBufferCommon() = default;
    virtual void Clear(int32_t seed);

    TSPESBufferType fType = kTSPESBufferProgram;
    int32_t fLength = 0;
    int32_t fStatus = 0;
    int32_t fPID = ts::kNoPID;
    Int64 fPCR = -1;
    Int64 fPTS = -1;
    Int64 fDTS = -1;
    // PES_packet_length less the header bytes after it: the data bytes the PES holds; 0 = unbounded.
    uint16_t fPESLength = 0;
    // Where in the data packets were lost, in order: a video PES goes on around a loss.
    std::vector<int32_t> fGaps;
};

class TSPESBufferNoQueue : public TSPESBufferCommon {
public:
    TSPESBufferNoQueue(TSPESBufferType type, int32_t capacity);
    void Clear(int32_t seed) override;
    virtual void SetSeed(int32_t seed) { fSeed = seed; }
    virtual uint8_t* Buffer() { return fStorage.data(); }
    virtual int32_t BufferSize() const { return int32_t(fStorage.size()); }
    virtual int32_t GetSeed() const { return fSeed; }
    const uint8_t* Buffer() const { return fStorage.data(); }
    // Appends what fits; answers the bytes taken.
    int32_t Append(const uint8_t* bytes, int32_t n);

private:
    int32_t fSeed = 0;
    std::vector<uint8_t> fStorage;
};

// Who takes the finished PES packets: the recording demultiplexer.
class TSPESReceiver {
public:
    virtual ~TSPESReceiver() = default;
    virtual int32_t PESArrived(int32_t pid, TSPESBufferNoQueue* buffer) = 0;
};

class TSDemuxPESClientNoQueue : public TSDemuxClient {
public:
    TSDemuxPESClientNoQueue(int32_t clientID, TSPESBufferType type, int32_t capacity, TSPESReceiver* receiver,
                            bool splitMPEGAudio);

    void StreamBroken() override { DoReset(pes::kStatusBroken); }
    void Reset() override { DoReset(0); }
    // Hands over the PES being gathered at the end of the stream: it is as complete as it will get, and
    // marked kStatusMayBeCut when the stream may have been cut in it.
    void Flush() override;
    // The stream goes on under another PID, from that PID's next unit start: a PES that its length
    // shows to be cut short is dropped as broken, one without a length is as whole as it gets.
    void MoveToNewPID();
    int32_t AdaptationFieldArrived(int32_t, const uint8_t*, int32_t, bool) override { return 0; }
    int32_t GoodPacketArrived(int32_t pid, const uint8_t* payload, int32_t length, bool unitStart) override;
    // A video PES keeps what came around a lost or damaged packet and marks the place, so that only
    // the slices it touched are lost; other streams lose the PES.
    void BadPacketArrived(int32_t) override;

    virtual void TransferAllData(bool all) { fTransferAll = all; }
    virtual void SetPCR(long long pcr) { fPCR = pcr; }
    virtual void DataArrived(int32_t pid, const uint8_t* payload, int32_t length, bool unitStart);
    virtual void DoReset(int32_t status);
    virtual void FlushBuffer(int32_t pid);

    const TSPESBufferNoQueue& PESBuffer() const { return *fBuffer; }

private:
    // The PES header at the start of a unit: where the data start, and the time stamps.
    enum class HeaderResult { kGood, kNoStartCode, kBeyondPacket };
    struct Header {
        int32_t dataStart = 0;
        Int64 pts = -1;
        Int64 dts = -1;
        uint16_t pesLength = 0;
    };
    HeaderResult ReadHeader(const uint8_t* payload, int32_t length, Header& header) const;
    // A loss at the end of the PES at its successor's unit start, where the PES was whole.
    void ForgetLossAfterItsEnd();
    void SplitAudioFrame(int32_t pid);

    TSPESReceiver* fReceiver = nullptr;
    bool fStarted = false;
    bool fSplitMPEGAudio = false;
    bool fTransferAll = false;
    std::unique_ptr<TSPESBufferNoQueue> fBuffer;
    int32_t fStatus = 0;
    long long fPCR = -1;
    bool fLastPacketFull = false;
    bool fGapAfterFullPacket = false;  // the packet before the latest loss was full of data
};
