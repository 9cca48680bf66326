/*
 * Supplies the Ogg Vorbis side of a media asset's sound export. The constructor layers a given
 * container over the stored preferences before it prepares the asset; an accepted dialog saves the
 * settings and adopts their rate and channels, which the description and the writer then use.
 */
#include "export/tracks/COggVorbisExporter.h"

#include "core/LException.h"
#include "export/tracks/CSoundStreamWriters.h"
#include "export/tracks/UTrackExportDialogs.h"
#include "platform/Errors.h"

namespace {
// The first code keys the preferences and the container's root atom, the second only labels the
// output. They differ just in case, and the root is matched exactly, so they cannot be swapped.
constexpr uint32_t kOggFormat = platform::FourCharCode("oggv");
constexpr uint32_t kDestFormat = platform::FourCharCode("OggV");
}  // namespace

COggVorbisExporter::COggVorbisExporter(IMediaConverterAsset* asset, const VeskoExportSettingsData* settings)
    : CSoundFileExporter(asset, kOggFormat), fSettings(kOggFormat)
{
    if (settings != nullptr && !settings->empty())
        fSettings.LoadFromQTContainer(*settings);
    PrepareFromAsset(fSettings.sampleRate, fSettings.channels);
}

COggVorbisExporter::~COggVorbisExporter() = default;

VeskoExportSettingsData COggVorbisExporter::CopySettings() const
{
    return fSettings.SaveAsQTContainer();
}

bool COggVorbisExporter::EditSettings(int32_t* error)
{
    // A cancelled dialog thus reports false together with kNoErr.
    if (error != nullptr)
        *error = kNoErr;
    if (!UTrackExportDialogs::RunOggVorbisSettings(fSettings))
        return false;
    fSettings.SaveToPrefs();
    AdoptRateAndChannels(fSettings.sampleRate, fSettings.channels);
    return true;
}

void COggVorbisExporter::GetDestInfo(VeskoDestInfo& info)
{
    info = VeskoDestInfo{};
    info.audioFormat = kDestFormat;
    info.channels = fChannels;
    info.sampleRate = fSampleRate;
    info.audioDataRate = COggVorbisStreamWriter::NominalBitRate(fSettings, fSampleRate, fChannels);
}

std::unique_ptr<CSoundStreamWriter> COggVorbisExporter::MakeWriter(CBigFile& file)
{
    // An asset has no CD-Text: only the encoder's name is written.
    const SoundFileTags tags = SourceTags();
    // `tags` ends with this method, so the writer may use the pointer only while it is being
    // constructed.
    return std::make_unique<COggVorbisStreamWriter>(file, fSettings, fSampleRate, fChannels, &tags);
}
