/*
 * Supplies the FLAC side of a media asset's sound export: its settings, the description of the
 * result and the writer. Settings from a container win over the preferences, and the adopted rate
 * and channels feed both the description and the writer.
 */
#include "export/tracks/CFlacExporter.h"

#include "core/LException.h"
#include "export/tracks/CSoundStreamWriters.h"
#include "export/tracks/UTrackExportDialogs.h"
#include "platform/Errors.h"

namespace {
constexpr uint32_t kFlacFormat = platform::FourCharCode("flac");
constexpr uint32_t kDestFormat = platform::FourCharCode("fLaC");
}  // namespace

CFlacExporter::CFlacExporter(IMediaConverterAsset* asset, const VeskoExportSettingsData* settings)
    : CSoundFileExporter(asset, kFlacFormat), fSettings(kFlacFormat)
{
    if (settings != nullptr && !settings->empty())
        fSettings.LoadFromQTContainer(*settings);
    // Comes after the container is loaded, because that may change the rate and channels passed
    // here.
    PrepareFromAsset(fSettings.sampleRate, fSettings.channels);
}

CFlacExporter::~CFlacExporter() = default;

VeskoExportSettingsData CFlacExporter::CopySettings() const
{
    return fSettings.SaveAsQTContainer();
}

bool CFlacExporter::EditSettings(int32_t* error)
{
    // Cleared first, so a cancelled dialog returns false with no error.
    if (error != nullptr)
        *error = kNoErr;
    if (!UTrackExportDialogs::RunFLACSettings(fSettings))
        return false;
    fSettings.SaveToPrefs();
    AdoptRateAndChannels(fSettings.sampleRate, fSettings.channels);
    return true;
}

void CFlacExporter::GetDestInfo(VeskoDestInfo& info)
{
    info = VeskoDestInfo{};
    info.audioFormat = kDestFormat;
    info.channels = fChannels;
    info.sampleRate = fSampleRate;
    // An estimate of half the 16-bit PCM rate: 44100 Hz stereo gives 705600 bits per second.
    info.audioDataRate = fSampleRate * fChannels * 8;
}

std::unique_ptr<CSoundStreamWriter> CFlacExporter::MakeWriter(CBigFile& file)
{
    CFLACStreamWriter::Format format;
    format.rate = fSampleRate;
    format.channels = fChannels;
    format.level = fSettings.CompressionLevel;
    // fDuration counts 1/90000 s: 900000 ticks at 48000 Hz make 480000 samples.
    format.totalSamples = fDuration * fSampleRate / 90000;
    const SoundFileTags tags = SourceTags();
    return std::make_unique<CFLACStreamWriter>(file, format, &tags);
}
