/*
 * Writes one track as an AIFF or WAVE file with the sample format the user chose. ExportTrack
 * reserves room for the header, streams the converted samples behind it and fills the header in at
 * the end, when the file length is known. FinishOutput then adds titles to AIFF files. The
 * settings are resolved in one place, so the description and the written file agree.
 */
#include "export/tracks/CAIFFTrackExporter.h"

#include "audio/files/CSoundFileMetaData.h"
#include "core/LException.h"
#include "core/types/CBigFile.h"
#include "disc/CDataAudio.h"
#include "disc/CDataAudioDiscSegment.h"
#include "disc/CDataSound.h"
#include "disc/CTrack.h"
#include "export/tracks/TrackExportDescriptions.h"
#include "platform/Errors.h"

#include <vector>

namespace {

using platform::FourCharCode;
namespace headers = USoundFileHeaders;

constexpr uint32_t kCreator = uint32_t(FourCharCode("RORO"));
constexpr int16_t kStrSampleBits = 5;
constexpr int16_t kStrFloatingPoint = 6;
constexpr int16_t kStrOutputPrefix = 8;
constexpr int16_t kStrAIFFNote = 41;
constexpr int16_t kStrWAVENote = 42;

headers::SampleShape ShapeOf(const TrackPCMFormat& format)
{
    return {format.rate, format.channels, format.bits, format.isFloat};
}

void WriteHeader(CBigFile& file, const std::vector<uint8_t>& header)
{
    // Goes to offset 0, over the reserved bytes, while the samples behind them stay.
    file.Write(header.data(), int32_t(header.size()), 0);
}

}  // namespace

CAIFFTrackExporter::CAIFFTrackExporter(TrackExportFormat format, const TFSSpec& target)
    : CTrackExporter(format, target)
{
    // Past this check a format that is not WAVE must be AIFF, which the rest of the class relies
    // on.
    if (!trackformats::IsAIFF(format) && !trackformats::IsWAVE(format))
        LException::Throw(kErrParam);
}

bool CAIFFTrackExporter::IsWAVE() const
{
    return trackformats::IsWAVE(fFormat);
}

TCFString CAIFFTrackExporter::GetSuffixedName(const TCFString& baseName)
{
    return baseName + TCFString(IsWAVE() ? ".wav" : ".aif");
}

// A rate or channel count of 0 or less keeps the source's own value, while bits and float are
// taken from the settings in each case.
TrackPCMFormat CAIFFTrackExporter::GetUserSettings() const
{
    TrackPCMFormat format = kTrackSourceFormat;
    if (fSettings.rate > 0)
        format.rate = fSettings.rate;
    if (fSettings.channels > 0)
        format.channels = fSettings.channels;
    format.isFloat = fSettings.isFloat;
    format.bits = fSettings.bits;
    // Float samples come in 32 or 64 bits only, so a setting of 16 bits with float gives 32.
    if (format.isFloat && format.bits != 64)
        format.bits = 32;
    // AIFF samples are big-endian, WAVE samples little-endian.
    format.bigEndian = !IsWAVE();
    // AIFF keeps 8-bit samples signed, WAVE stores them unsigned.
    format.isSigned = !(IsWAVE() && !format.isFloat && format.bits <= 8);
    return format;
}

TCFString CAIFFTrackExporter::GetDescription()
{
    using namespace trackdescriptions;
    const TrackPCMFormat format = GetUserSettings();
    TCFString text = TCFString::Res(kExportStrings, kStrOutputPrefix);
    text += TCFString::Res(kSoundStrings, kStrSampleBits).PlugParams(TCFString::CFPrintf("%d", format.bits));
    if (format.isFloat)
        text += TCFString(" ") + TCFString::Res(kSoundStrings, kStrFloatingPoint);
    text += TCFString(", ") + Channels(format.channels) + TCFString(", ") + Rate(format.rate);
    text += TCFString("\n") + TCFString::Res(kExportStrings, IsWAVE() ? kStrWAVENote : kStrAIFFNote);
    return text;
}

// Takes the sizes from the file's present length, so it must run after the last sample is written.
// The same holds for the WAVE header.
void CAIFFTrackExporter::WriteAIFFHeader(CBigFile& file, const headers::SampleShape& shape,
                                         const headers::ChannelLayoutWords& layout)
{
    WriteHeader(file, headers::AIFFHeader(file.GetLength(), shape, layout));
}

void CAIFFTrackExporter::WriteWAVEHeader(CBigFile& file, const headers::SampleShape& shape,
                                         uint32_t channelMask)
{
    WriteHeader(file, headers::WAVEHeader(file.GetLength(), shape, channelMask));
}

void CAIFFTrackExporter::ExportTrack()
{
    const TrackPCMFormat format = GetUserSettings();
    const bool wave = IsWAVE();
    // Mono, stereo and discrete layouts name no speakers, so WAVE files keep the plain header.
    constexpr uint32_t kChannelMask = 0;
    // Must match the size of the header written at the end: a larger header would overwrite the
    // first samples, a smaller one leave zeros in front of them. That is why the same channel
    // count and mask are used in both places.
    const size_t headerSize =
        wave ? headers::WAVEHeaderSize(format.channels, kChannelMask) : headers::kAIFFHeaderSize;
    CTrackSampleSource source(*fTrack, format, fProgress);
    CBigFile& file = OpenOutput(kCreator, uint32_t(wave ? FourCharCode("WAVE") : FourCharCode("AIFF")));
    const std::vector<uint8_t> placeholder(headerSize, 0);
    file.WriteSome(placeholder.data(), int32_t(placeholder.size()));
    // Counts the header as well, since the limit applies to the whole file.
    int64_t length = int64_t(headerSize);
    const int64_t most = wave ? headers::kMaxWAVELength : headers::kMaxFileLength;
    // The check comes before each write, so a block that would pass the limit is not written and
    // the exception ends the export.
    source.Run([&file, &length, most](std::span<const uint8_t> bytes) {
        // Stopped before the header's 32-bit sizes would lie.
        if (length + int64_t(bytes.size()) > most)
            LException::Throw(headers::kErrTooLargeForHeader);
        file.WriteSome(bytes.data(), int32_t(bytes.size()));
        length += int64_t(bytes.size());
    });
    if (wave) {
        WriteWAVEHeader(file, ShapeOf(format), kChannelMask);
    } else {
        headers::ChannelLayoutWords layout;
        layout.tag = headers::DefaultLayoutTag(format.channels);
        WriteAIFFHeader(file, ShapeOf(format), layout);
    }
}

void CAIFFTrackExporter::FinishOutput(const TFSSpec& written)
{
    if (IsWAVE())
        return;
    // The titles go into an ID3 chunk, which only AIFF files carry.
    auto* audio = dynamic_cast<CDataAudio*>(fTrack->GetTrackData());
    if (audio == nullptr)
        return;
    // A disc segment is looked up by disc ID and track number, so it is tried before the path that
    // needs a source file.
    if (auto* segment = dynamic_cast<CDataAudioDiscSegment*>(audio)) {
        CSoundFileMetaData::AddMetaInfo(written, segment->GetDiscID(), segment->GetTrackNum());
        return;
    }
    TFSSpec source;
    // Sound without a file of its own gets no titles. The region is 0 unless the data is a
    // CDataSound.
    if (audio->GetFSSpec(source)) {
        auto* sound = dynamic_cast<CDataSound*>(audio);
        CSoundFileMetaData::AddMetaInfo(written, source, sound != nullptr ? sound->GetRegion() : 0);
    }
}
