/*
 * Runs a CD track through a sample source into a FLAC stream writer on the output file. The source
 * converts to the same rate and channels that the writer is told, so both must come from the same
 * adopted settings.
 */
#include "export/tracks/CFLACTrackExporter.h"

#include "core/LException.h"
#include "core/types/CBigFile.h"
#include "export/tracks/CSoundStreamWriters.h"
#include "export/tracks/TrackExportDescriptions.h"
#include "export/tracks/UTrackExportDialogs.h"
#include "platform/Errors.h"

namespace {

using platform::FourCharCode;

constexpr uint32_t kCreator = uint32_t(FourCharCode("VAd3"));
constexpr uint32_t kFileType = uint32_t(FourCharCode("fLaC"));
constexpr int16_t kStrFLACDescription = 26;
constexpr int16_t kStrOutputPrefix = 8;

}  // namespace

CFLACTrackExporter::CFLACTrackExporter(TrackExportFormat format, const TFSSpec& target)
    : CEncodedTrackExporter(format, target, &UTrackExportDialogs::RunFLACSettings)
{
}

CFLACTrackExporter::~CFLACTrackExporter() = default;

TCFString CFLACTrackExporter::GetSuffixedName(const TCFString& baseName)
{
    return baseName + TCFString(".flac");
}

TCFString CFLACTrackExporter::GetDescription()
{
    using namespace trackdescriptions;
    // Uses the adopted rate and channels, not those in fSettings, where 0 may stand for the
    // source's.
    return TCFString::Res(kExportStrings, kStrOutputPrefix) +
           TCFString::Res(kExportStrings, kStrFLACDescription)
               .PlugParams(Channels(fChannels), Rate(fSampleRate),
                           TCFString::CFPrintf("%d", int(fSettings.CompressionLevel)));
}

void CFLACTrackExporter::ExportTrack()
{
    CTrackSampleSource source(*fTrack, GetUserSettings(), fProgress);
    CFLACStreamWriter::Format format;
    format.rate = fSampleRate;
    format.channels = fChannels;
    format.level = fSettings.CompressionLevel;
    // A sector of 2352 bytes holds 588 four-byte frames, and the count is then scaled to the
    // output rate: 75 sectors are 44100 frames, or 48000 at 48 kHz.
    format.totalSamples = TrackSectors() * 2352 / 4 * fSampleRate / 44100;
    const SoundFileTags tags{TrackText(0), TrackText(1), AlbumTitle()};
    CFLACStreamWriter writer(OpenOutput(kCreator, kFileType), format, &tags);
    source.Run([&writer](std::span<const uint8_t> bytes) { writer.Push(bytes); });
    // Must follow the last Push, since it closes the stream.
    writer.Finish();
}
