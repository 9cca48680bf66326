/*
 * Describes a media asset's sound as 16-bit PCM and supplies the AIFF or WAVE writer for it.
 */
#include "export/tracks/CAIFFExporter.h"

#include "core/types/UTimeConversion.h"
#include "export/tracks/CSoundStreamWriters.h"
#include "platform/Errors.h"

namespace {
using platform::FourCharCode;
}

CAIFFExporter::CAIFFExporter(IMediaConverterAsset* asset, const VeskoExportSettingsData*, bool wave)
    : CSoundFileExporter(asset, wave ? FourCharCode("WAVE") : FourCharCode("AIFF")), fWave(wave)
{
    PrepareFromAsset(0, 0);
}

// False with no error tells that there is nothing to edit, not that something failed.
bool CAIFFExporter::EditSettings(int32_t* error)
{
    if (error != nullptr)
        *error = kNoErr;
    return false;
}

void CAIFFExporter::GetDestInfo(VeskoDestInfo& info)
{
    info = VeskoDestInfo{};
    info.audioFormat = fWave ? FourCharCode("WAVE") : FourCharCode("twos");
    info.channels = fChannels;
    info.sampleRate = fSampleRate;
    info.audioDataRate = fSampleRate * fChannels * 16;
}

std::unique_ptr<CSoundStreamWriter> CAIFFExporter::MakeWriter(CBigFile& file)
{
    // Multiplying first keeps fractions of a second: 900000 ticks at 44100 Hz give 441000 frames,
    // in stereo 1764000 bytes.
    const int64_t expected =
        fDuration * fSampleRate / kTicksPerSecond90K * fChannels * int64_t(sizeof(int16_t));
    const SoundFileTags tags = SourceTags();
    return std::make_unique<CPCMStreamWriter>(file, !fWave, fSampleRate, fChannels, expected, &tags);
}
