#pragma once

// The demultiplexer thread of a program-stream recording: packs and PES packets read from the source,
// and the chosen video and audio streams handed to the same GOP, audio and step-keeping logic as a
// transport stream's. Streams that were not chosen are passed over whole.

#include "media/streams/recordings/CMediaDemuxerTS.h"

#include <cstddef>
#include <span>
#include <vector>

class CFileInfo;

class CMediaDemuxerPS : public CMediaDemuxerTS {
public:
    // The audio stream is the one the audio description records; no audio description, no audio.
    CMediaDemuxerPS(const CFileInfo* video, const CFileInfo* audio);
    // The same choice from the audio description's format ('m1a ', 'm2a ', 'ac-3', 'lpcm'; 0 for none) and
    // recorded stream id.
    CMediaDemuxerPS(bool video, uint32_t audioFormat, int32_t audioStreamID);

    int32_t EncodeSelf() override;

    uint8_t GetAudioStreamID() const { return fAudioStreamID; }
    uint8_t GetAudioSubstreamID() const { return fAudioSubstreamID; }

protected:
    // The code of the next start code read (0x1xx), or 0 once the source has ended.
    virtual int32_t ScanToNextStartCode();
    virtual int32_t DoPack();
    virtual int32_t DoSystemHeader();
    virtual int32_t DoUnusedPacket();
    virtual int32_t DoPacket(uint8_t streamId);

    // The bytes that a packet found damaged gave back are read again before the source's.
    int32_t GetData(void* destination, int32_t n) override;
    const uint8_t* GetDataInPlace(int32_t n) override;

private:
    int32_t SkipLength();
    // The packet whose length field has just been read, `count` bytes as it claims: where the source
    // queue holds it, else in fPacket. No packet holds a pack header or another packet, and the next
    // start code begins where it ends: a claim that runs on past one was damaged, and the packet is cut
    // there (`count` becomes its bytes), what follows being read again as the stream goes on. Null
    // where the source ended inside a packet and nothing in it says the claim was wrong: a cut stream.
    // A length of 0, which no packet of a program stream has, claims nothing: the packet runs to the
    // next start code of the stream's own, or to its end.
    const uint8_t* ReadClaimed(int32_t& count);
    // Up to n bytes, fewer only where the source ends; the count read.
    int32_t ReadUpTo(uint8_t* to, int32_t n);
    // The bytes, the replayed ones first, that can be looked at before they are read.
    const uint8_t* Peek(int32_t& n);
    // Puts bytes back in front of those still to be read.
    void Replay(std::span<const uint8_t> bytes);

    uint8_t fVideoStreamID = 0xE0;
    uint8_t fAudioStreamID = 0;
    uint8_t fAudioSubstreamID = 0;
    int32_t fStrayStartCodes = 0;
    bool fZeroByteRead = false;
    std::vector<uint8_t> fPacket;
    std::vector<uint8_t> fReplay;
    size_t fReplayAt = 0;
    TSPESBufferNoQueue fPES{kTSPESBufferProgram, 65535};
};
