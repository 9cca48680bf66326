#pragma once

#include "audio/files/CMP2Decoder.h"
#include "audio/files/CSoundFile.h"

#include <array>
#include <memory>
#include <vector>

class MP2FrameScanner;

// Elementary MPEG audio files of Layers I and II: the decoder's float samples in stereo at the file's
// rate, in the machine's byte order, from sixteen decoded packets of one frame each (1,152 or 384 audio
// frames); a single-channel stream has its samples on both channels. Opening walks the frames once, so the
// length is the frames the file holds and any packet is found without guessing.
class CMP2File : public CSoundFile {
public:
    explicit CMP2File(const AudioStreamBasicDescription& outputMode);
    ~CMP2File() override;

    // Whether the file starts with frames of Layer I or II, nothing but frames for its first 16 KB. Never
    // throws. The info, when given, tells the first frames and the frames the file holds.
    static bool IsValidMP2File(const TFSSpec& file, MP2Info* info);

    void GetDescription(TCFString& name, TCFString& kind) const override;
    bool NativeSamplesAreCodecFloats() const override { return true; }
    bool ShouldPrecache() const override { return GetNativeMode().mSampleRate != 44100; }
    // A file of less than 4 KB, or one that does not start with frames: -208.
    void ParseSound() override;
    void ReadNativeFrames(int64_t firstFrame, int32_t frameCount, void* destination) override;
    virtual void ReadNativeBytes(char* destination, int32_t byteCount, int64_t position);
    // The packet's slot; what cannot be found or decoded is silence.
    virtual const uint8_t* LoadMP2Packet(int64_t packet);

    const MP2Info& GetInfo() const { return fInfo; }

private:
    // Decodes the frame of `length` bytes at `offset` into `into`.
    void DecodeAt(int64_t offset, int32_t length, uint8_t* into);

    MP2Info fInfo;
    std::array<int64_t, kCacheSlots> fSlots;
    std::vector<uint8_t> fPackets;
    std::unique_ptr<CMP2Decoder> fDecoder;
    std::unique_ptr<MP2FrameScanner> fScanner;
    std::vector<uint8_t> fPriming;  // where frames decoded only for their filter state go
    int32_t fPacketBytes = 0;
    int64_t fNextPacket = 0;  // the packet after the last one decoded, and where its frame begins
    int64_t fNextOffset = 0;
};
