#pragma once

#include "media/convert/codecs/MKDL.h"
#include "media/convert/threads/CMediaEncoder.h"

#include <array>
#include <cstdint>

// Decodes an MPEG audio elementary stream from its source queue into big-endian 16-bit PCM of the
// stream's own rate and channels.
class CMPEGAudioMediaDecoder : public CMediaEncoder {
public:
    static constexpr int32_t kReadAheadBytes = 4096;

    CMPEGAudioMediaDecoder(int32_t sampleRate, int32_t channels);
    ~CMPEGAudioMediaDecoder() override;

    int32_t EncodeSelf() override;
    virtual int32_t DecoderRead(void* buffer, int32_t n);
    virtual int32_t DecoderWrite(int32_t sampleRate, int32_t channels, const void* samples, int32_t bytes);
    // Before the end of the source, tops the read-ahead buffer up to `n` bytes (at most its size).
    virtual void CheckReadBuffer(int32_t n);

    static int32_t StaticDecoderRead(MKDL::Params* params, void* buffer, int32_t count);
    static int32_t StaticDecoderWrite(MKDL::Params* params, int32_t sampleRate, int32_t channels,
                                      const void* samples, int32_t bytes);

    int32_t GetSampleRate() const { return fSampleRate; }
    int32_t GetChannels() const { return fChannels; }

private:
    int32_t fSampleRate = 0;
    int32_t fChannels = 0;
    MKDL::Params fParams;
    std::array<uint8_t, kReadAheadBytes> fReadAhead{};
    int32_t fReadAheadCount = 0;
    int32_t fReadAheadOffset = 0;
};
