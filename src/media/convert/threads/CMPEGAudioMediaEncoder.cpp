/*
 * Keeps the audio settings and expected sample count that a derived encoder works from.
 */
#include "media/convert/threads/CMPEGAudioMediaEncoder.h"

CMPEGAudioMediaEncoder::CMPEGAudioMediaEncoder(const TMediaSettingsAudio& settings) : fSettings(settings)
{
    SetThreadName("CMPEGAudioMediaEncoder");
}

void CMPEGAudioMediaEncoder::SetNumberOfSamples(int32_t samples)
{
    fNumberOfSamples = samples;
}
