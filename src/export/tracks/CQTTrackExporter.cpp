/*
 * Turns a CD track into AAC or Apple Lossless in an MPEG-4 file by way of the movie export
 * component. ExportTrack pushes the samples through the component, which writes its bytes through
 * FileSink; FinishOutput then works on the written file, making it an M4A file and adding the
 * tags. Errors cross the component as result codes and are exceptions on either side of it.
 */
#include "export/tracks/CQTTrackExporter.h"

#include "audio/files/CITunesMetaData.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/types/CBigFile.h"
#include "export/atoms/UQTUtilsMPEG4Audio.h"
#include "export/atoms/UQTUtilsMovieFile.h"
#include "export/tracks/CTrackSampleSource.h"
#include "export/tracks/TrackExportDescriptions.h"
#include "platform/Errors.h"
#include "platform/media/MovieExportComponent.h"

namespace {

using namespace platform::media;
using platform::FourCharCode;

constexpr uint32_t kCreator = uint32_t(FourCharCode("hook"));
constexpr uint32_t kFileType = uint32_t(FourCharCode("M4A "));
constexpr int16_t kStrOutputPrefix = 8;
constexpr int16_t kStrAACName = 36;
constexpr int16_t kStrLosslessName = 38;
constexpr int16_t kStrAACUse = 43;
constexpr int16_t kStrLosslessUse = 46;
constexpr int16_t kStrPortableUse = 60;

// Turns a component's or utility's result code into the exception that ends the export.
void Check(int32_t result)
{
    if (result != kNoErr)
        LException::Throw(result);
}

// The muxer's bytes into the output file; its errors (a full disk) end the export as they are.
class FileSink : public ExportByteSink {
public:
    explicit FileSink(CBigFile& file) : fFile(file) {}
    int32_t Write(std::span<const uint8_t> data, int64_t offset) override
    {
        // The interface reports failure by its return value, so nothing thrown may leave this
        // method. The exception is logged here because only its code travels on.
        try {
            fFile.Write(data.data(), int32_t(data.size()), offset);
            return kNoErr;
        } catch (...) {
            LogCaught();
            return CurrentExceptionCode();
        }
    }

private:
    CBigFile& fFile;
};

ExportComponentSettings ComponentSettings(bool lossless, int32_t bitRate, int64_t sectors)
{
    ExportComponentSettings settings;
    // The handheld players' form of MPEG-4: sound alone makes it an M4A file.
    settings.container = ExportContainerKind::kIPod;
    settings.audio.codec = lossless ? ExportAudioCodec::kALAC : ExportAudioCodec::kAAC;
    settings.audio.sampleRate = kTrackSourceFormat.rate;
    settings.audio.channels = kTrackSourceFormat.channels;
    // A bit rate has meaning for AAC alone; lossless passes 0.
    settings.audio.bitRate = lossless ? 0 : bitRate;
    settings.audio.inputBigEndian = false;
    // Room in front of the media data for the movie atom and its tags, so that players can start at
    // once: 16 bytes of index a 1024-frame packet, and up to 2 KiB to spare.
    constexpr int64_t kCDSectorSize = 2352;
    // Four bytes are one 16-bit stereo frame, so a sector holds 588.
    const int64_t frames = sectors * kCDSectorSize / 4;
    // Rounds down to whole KiB after adding 2047, which leaves 1024 to 2047 bytes beyond the
    // index. For 13500 sectors (three minutes): 7938000 frames, 7751 full packets, 124016 bytes of
    // index, 125952 bytes of room. An empty track still gets 1024.
    settings.movieAtomRoom = ((frames / 1024) * 16 + 2047) / 1024 * 1024;
    return settings;
}

}  // namespace

CQTTrackExporter::CQTTrackExporter(TrackExportFormat format, const TFSSpec& target)
    : CTrackExporter(format, target)
{
    using namespace trackformats;
    // IsLossless treats whatever is not Apple Lossless as AAC, so other formats have to be turned
    // away here.
    if (format != kAAC && format != kAACPreset && format != kAACPortable && format != kAppleLossless)
        LException::Throw(kErrParam);
}

CQTTrackExporter::~CQTTrackExporter() = default;

bool CQTTrackExporter::IsLossless() const
{
    return fFormat == trackformats::kAppleLossless;
}

bool CQTTrackExporter::CheckAvailability()
{
    // Both the container and the codec of this format are needed; either one alone cannot produce
    // the file.
    return MovieExportComponent::IsContainerAvailable(ExportContainerKind::kIPod) &&
           MovieExportComponent::IsAudioCodecAvailable(IsLossless() ? ExportAudioCodec::kALAC
                                                                    : ExportAudioCodec::kAAC);
}

TCFString CQTTrackExporter::GetDescription()
{
    using namespace trackdescriptions;
    // The portable format shares the AAC name and differs only in the line on its use.
    const int16_t use = IsLossless()                            ? kStrLosslessUse
                        : fFormat == trackformats::kAACPortable ? kStrPortableUse
                                                                : kStrAACUse;
    return TCFString::Res(kExportStrings, kStrOutputPrefix) +
           TCFString::Res(kExportStrings, IsLossless() ? kStrLosslessName : kStrAACName) + TCFString(", ") +
           Channels(kTrackSourceFormat.channels) + TCFString(", ") + Rate(kTrackSourceFormat.rate) +
           TCFString("\n") + TCFString::Res(kExportStrings, use);
}

void CQTTrackExporter::ExportTrack()
{
    CTrackSampleSource source(*fTrack, kTrackSourceFormat, fProgress);
    // The component is given this sink by reference. Being declared before the component, the sink
    // is destroyed after it and stays valid for any write until then.
    FileSink sink(OpenOutput(kCreator, kFileType));
    std::unique_ptr<MovieExportComponent> component;
    Check(MovieExportComponent::Open(ComponentSettings(IsLossless(), fBitRate, TrackSectors()), sink,
                                     component));
    constexpr size_t kFrameBytes = 4;
    source.Run([&component](std::span<const uint8_t> bytes) {
        // PutSamples takes a count of frames, not bytes: 4096 bytes are 1024 frames. A failure
        // throws out of the callback and so stops Run.
        Check(component->PutSamples(bytes, int32_t(bytes.size() / kFrameBytes)));
    });
    // Comes after the last samples and is checked as well, so a failure while completing the file
    // also ends the export.
    Check(component->Finish());
}

void CQTTrackExporter::FinishOutput(const TFSSpec& written)
{
    CITunesMetaData meta;
    const TCFString title = TrackText(0);
    const TCFString artist = TrackText(1);
    const TCFString album = AlbumTitle();
    // Empty texts are left out, so that no blank tags are written.
    if (!title.IsEmpty())
        meta.AddTitle(title);
    if (!artist.IsEmpty())
        meta.AddArtist(artist);
    if (!album.IsEmpty())
        meta.AddAlbum(album);
    // A file that cannot be made a whole M4A file is not kept under the M4A name.
    Check(UQTUtilsMPEG4Audio::ConvertFileToM4A(written));
    // Tags go in after the conversion, into the file in its final form; with no text at all this
    // step is skipped.
    if (!title.IsEmpty() || !artist.IsEmpty() || !album.IsEmpty())
        Check(UQTUtilsMovieFile::AddMetaData(written, meta.GetMetaAtom()));
}

TCFString CAACTrackExporter::GetSuffixedName(const TCFString& baseName)
{
    // Only the portable format gets ".mp4"; kAAC and kAACPreset both end in ".m4a".
    return baseName + TCFString(fFormat == trackformats::kAACPortable ? ".mp4" : ".m4a");
}

TCFString CAppleLosslessTrackExporter::GetSuffixedName(const TCFString& baseName)
{
    return baseName + TCFString(".m4a");
}
