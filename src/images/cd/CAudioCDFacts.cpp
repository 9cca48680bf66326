/*
 * Answers the sound converter's questions about audio CD sources by passing them on to UCDUtils.
 */
#include "images/cd/CAudioCDFacts.h"

#include "images/cd/UCDUtils.h"
#include "platform/Errors.h"

bool CAudioCDFacts::IsAudioCDVolume(int16_t volume)
{
    int16_t id = 0;
    // A failed lookup counts as no audio CD.
    return UCDUtils::GetFSIDForVolume(volume, &id) == kNoErr &&
           (id == UQTAudioConverter::kAudioCDFileSystem ||
            id == UQTAudioConverter::kAudioCDFileSystemSwapped);
}

uint32_t CAudioCDFacts::DiscIDForVolume(int16_t volume)
{
    return UCDUtils::GetDiscIDForVolume(volume);
}

uint32_t CAudioCDFacts::TrackForFile(const TFSSpec& file)
{
    return UCDUtils::GetTrackForFile(file);
}

void CAudioCDFacts::Install()
{
    // Static, so that the address handed over stays valid after this returns.
    static CAudioCDFacts facts;
    UQTAudioConverter::SetAudioCDFacts(&facts);
}
