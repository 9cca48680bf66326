#pragma once

// The demultiplexer thread of a program-stream recording: packs and PES packets read from the source,
// and the chosen video and audio streams handed to the same GOP, audio and step-keeping logic as a
// transport stream's. Streams that were not chosen are passed over whole.

#include "media/streams/recordings/CMediaDemuxerTS.h"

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

private:
    int32_t SkipLength();

    uint8_t fVideoStreamID = 0xE0;
    uint8_t fAudioStreamID = 0;
    uint8_t fAudioSubstreamID = 0;
    int32_t fStrayStartCodes = 0;
    bool fZeroByteRead = false;
    std::vector<uint8_t> fPacket;
    TSPESBufferNoQueue fPES{kTSPESBufferProgram, 65535};
};
