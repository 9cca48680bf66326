/*
 * Encodes a CD track to Ogg Vorbis by pushing converted samples from a sample source into a stream
 * writer. The description and the encoding draw on the same settings and adopted rate and
 * channels, so the text shown matches the file.
 */
#include "export/tracks/COggVorbisTrackExporter.h"

#include "core/LException.h"
#include "core/types/CBigFile.h"
#include "export/tracks/CSoundStreamWriters.h"
#include "export/tracks/TrackExportDescriptions.h"
#include "export/tracks/UTrackExportDialogs.h"
#include "platform/Errors.h"

namespace {

using platform::FourCharCode;

constexpr uint32_t kCreator = uint32_t(FourCharCode("VAd3"));
constexpr uint32_t kFileType = uint32_t(FourCharCode("OggS"));
constexpr int16_t kStrOutputPrefix = 8;
// Two texts, since a VBR export is described by one quality figure and a managed one by two bit
// rates.
constexpr int16_t kStrVBRDescription = 23;
constexpr int16_t kStrManagedDescription = 24;

}  // namespace

COggVorbisTrackExporter::COggVorbisTrackExporter(TrackExportFormat format, const TFSSpec& target)
    : CEncodedTrackExporter(format, target, &UTrackExportDialogs::RunOggVorbisSettings)
{
}

COggVorbisTrackExporter::~COggVorbisTrackExporter() = default;

TCFString COggVorbisTrackExporter::GetSuffixedName(const TCFString& baseName)
{
    return baseName + TCFString(".ogg");
}

TCFString COggVorbisTrackExporter::GetDescription()
{
    using namespace trackdescriptions;
    const TCFString prefix = TCFString::Res(kExportStrings, kStrOutputPrefix);
    // Quality is shown on a scale ten times the stored one: 0.7 reads "7.0".
    if (fSettings.IsVBR)
        return prefix + TCFString::Res(kExportStrings, kStrVBRDescription)
                            .PlugParams(Channels(fChannels), Rate(fSampleRate),
                                        TCFString::CFPrintf("%.1f", double(fSettings.QualityLevel) * 10));
    // Rates are stored in bits per second and shown in thousands, rounded toward zero: 160000
    // gives "160", and -1 gives "0".
    return prefix + TCFString::Res(kExportStrings, kStrManagedDescription)
                        .PlugParams(Channels(fChannels), Rate(fSampleRate),
                                    TCFString::CFPrintf("%d", int(fSettings.NominalBitRate / 1000)),
                                    TCFString::CFPrintf("%d", int(fSettings.MaxBitRate / 1000)));
}

void COggVorbisTrackExporter::ExportTrack()
{
    CTrackSampleSource source(*fTrack, GetUserSettings(), fProgress);
    const SoundFileTags tags{TrackText(0), TrackText(1), AlbumTitle()};
    // Declared after `tags`, so the tags are still alive for as long as the writer is.
    COggVorbisStreamWriter writer(OpenOutput(kCreator, kFileType), fSettings, fSampleRate, fChannels, &tags);
    source.Run([&writer](std::span<const uint8_t> bytes) { writer.Push(bytes); });
    // Needed once Run has delivered the last samples, to end the stream; if Run throws, it is not
    // reached.
    writer.Finish();
}
