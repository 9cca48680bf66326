#pragma once

#include "media/convert/settings/TMediaSettings.h"
#include "media/convert/threads/CMediaEncoder.h"

#include <cstdint>

// A thread that compresses the big-endian PCM of its source queue with a copy of the audio settings.
class CMPEGAudioMediaEncoder : public CMediaEncoder {
public:
    explicit CMPEGAudioMediaEncoder(const TMediaSettingsAudio& settings);

    // The samples expected, for progress.
    virtual void SetNumberOfSamples(int32_t samples);
    const TMediaSettingsAudio& GetSettings() const { return fSettings; }

protected:
    TMediaSettingsAudio fSettings;
    int32_t fNumberOfSamples = 0;
};
