#pragma once

#include "media/convert/codecs/MKDL.h"
#include "media/convert/threads/CMPEGAudioMediaEncoder.h"

#include <cstdint>

// MPEG-1 audio (Layer II for video discs) through the codec adapter; writes buffer type 6.
class CMPEGAudioMediaEncoderNano : public CMPEGAudioMediaEncoder {
public:
    explicit CMPEGAudioMediaEncoderNano(const TMediaSettingsAudio& settings);
    ~CMPEGAudioMediaEncoderNano() override;

    int32_t EncodeSelf() override;
    // Up to `samples` 16-bit samples, big-endian; the count read, 0 at the end.
    virtual int32_t DoAudioRead(void* buffer, int32_t samples);
    virtual int32_t DoAudioWrite(const void* bytes, int32_t length);

    static int32_t StaticAudioReadProc(MKDL::Params* params, void* buffer, int32_t samples);
    static int32_t StaticAudioWriteProc(MKDL::Params* params, const void* bytes, int32_t length);

    int32_t GetSamplesRead() const { return fSamplesRead; }

private:
    int32_t fSamplesRead = 0;
    MKDL::Params fParams;
};
