#include "export/tracks/CFLACTrackExporter.h"

#include "core/LException.h"
#include "core/types/CBigFile.h"
#include "export/tracks/TrackExportDescriptions.h"
#include "export/tracks/UTrackExportDialogs.h"
#include "platform/Errors.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <array>
#include <memory>

namespace {

using platform::FourCharCode;

constexpr uint32_t kCreator = uint32_t(FourCharCode("VAd3"));
constexpr uint32_t kFileType = uint32_t(FourCharCode("fLaC"));
constexpr size_t kMaxTagBytes = 4080;
constexpr unsigned kPaddingBytes = 4096;
// Widened samples handed to the encoder at a time, so that the buffer stays on the stack.
constexpr int kPieceSamples = 2048;
constexpr int16_t kStrFLACDescription = 26;
constexpr int16_t kStrOutputPrefix = 8;

constexpr std::array<int32_t, 8> kFlacSampleRates = {8000, 16000, 22050, 24000, 32000, 44100, 48000, 96000};

struct LevelSettings {
    bool midSide = false;
    unsigned blockSize = 4608;
    unsigned maxLPCOrder = 8;
    unsigned minPartition = 3;
    unsigned maxPartition = 3;
    bool exhaustive = false;
};

// Levels 0 to 8; any other level works as 5.
constexpr std::array<LevelSettings, 9> kLevels = {{
    {false, 1152, 0, 2, 2, false},
    {true, 1152, 0, 2, 2, false},
    {true, 1152, 0, 0, 3, false},
    {false, 4608, 6, 3, 3, false},
    {true, 4608, 8, 3, 3, false},
    {true, 4608, 8, 3, 3, false},
    {true, 4608, 8, 0, 4, false},
    {true, 4608, 8, 0, 6, true},
    {true, 4608, 12, 0, 6, true},
}};

void Check(FLAC__bool ok)
{
    if (!ok)
        LException::Throw(kErrAssertion);
}

std::string TagText(const TCFString& text)
{
    std::string utf8 = text.UTF8();
    if (utf8.size() > kMaxTagBytes) {
        size_t cut = kMaxTagBytes;
        // Between characters.
        while (cut > 0 && (uint8_t(utf8[cut]) & 0xC0) == 0x80)
            --cut;
        utf8.resize(cut);
    }
    return utf8;
}

}  // namespace

// The encoder of one export and the output it writes to; libFLAC calls back into it.
struct CFLACTrackExporter::Encoder {
    explicit Encoder(CBigFile& out) : file(out) {}
    ~Encoder()
    {
        if (encoder)
            FLAC__stream_encoder_delete(encoder);
        for (FLAC__StreamMetadata* block : blocks)
            FLAC__metadata_object_delete(block);
    }
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    static FLAC__StreamEncoderWriteStatus Write(const FLAC__StreamEncoder*, const FLAC__byte buffer[],
                                                size_t bytes, unsigned, unsigned, void* client)
    {
        auto* self = static_cast<Encoder*>(client);
        try {
            self->file.WriteSome(buffer, int32_t(bytes));
            return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
        } catch (...) {
            // Kept for the exporter's thread: no exception crosses the library.
            self->writeError = CurrentExceptionCode();
            return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
        }
    }
    static FLAC__StreamEncoderSeekStatus Seek(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* client)
    {
        auto* self = static_cast<Encoder*>(client);
        try {
            self->file.SetMark(int64_t(offset));
            return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
        } catch (...) {
            self->writeError = CurrentExceptionCode();
            return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
        }
    }
    static FLAC__StreamEncoderTellStatus Tell(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* client)
    {
        auto* self = static_cast<Encoder*>(client);
        *offset = FLAC__uint64(self->file.GetMark());
        return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
    }

    void ThrowWriteError() const
    {
        if (writeError != kNoErr)
            LException::Throw(writeError);
    }

    CBigFile& file;
    FLAC__StreamEncoder* encoder = nullptr;
    std::vector<FLAC__StreamMetadata*> blocks;
    int32_t writeError = kNoErr;
};

CFLACTrackExporter::CFLACTrackExporter(TrackExportFormat format, const TFSSpec& target)
    : CTrackExporter(format, target), fSettings(trackformats::kFLAC)
{
}

CFLACTrackExporter::~CFLACTrackExporter() = default;

TCFString CFLACTrackExporter::GetSuffixedName(const TCFString& baseName)
{
    return baseName + TCFString(".flac");
}

bool CFLACTrackExporter::EditSettings(CDisc*, CTrack*)
{
    if (!UTrackExportDialogs::RunFLACSettings(fSettings))
        return false;
    fSettings.SaveToPrefs();
    AdoptSettings();
    return true;
}

void CFLACTrackExporter::AdoptSettings()
{
    fSampleRate = fSettings.sampleRate > 0 ? fSettings.sampleRate : 44100;
    fChannels = fSettings.channels > 0 ? fSettings.channels : 2;
}

TrackPCMFormat CFLACTrackExporter::GetUserSettings() const
{
    TrackPCMFormat format;
    format.rate = fSampleRate;
    format.channels = fChannels;
    return format;
}

TCFString CFLACTrackExporter::GetDescription()
{
    using namespace trackdescriptions;
    return TCFString::Res(kExportStrings, kStrOutputPrefix) +
           TCFString::Res(kExportStrings, kStrFLACDescription)
               .PlugParams(Channels(fChannels), Rate(fSampleRate),
                           TCFString::CFPrintf("%d", int(fSettings.CompressionLevel)));
}

void CFLACTrackExporter::Initialize(Encoder& state)
{
    state.encoder = FLAC__stream_encoder_new();
    if (!state.encoder)
        LException::Throw(kErrNilPointer);
    FLAC__StreamEncoder* encoder = state.encoder;
    const int64_t totalSamples = TrackSectors() * 2352 / 4 * fSampleRate / 44100;
    Check(FLAC__stream_encoder_set_channels(encoder, unsigned(fChannels)));
    Check(FLAC__stream_encoder_set_bits_per_sample(encoder, 16));
    if (std::find(kFlacSampleRates.begin(), kFlacSampleRates.end(), fSampleRate) == kFlacSampleRates.end())
        Check(FLAC__stream_encoder_set_streamable_subset(encoder, false));
    Check(FLAC__stream_encoder_set_sample_rate(encoder, unsigned(fSampleRate)));
    const int32_t level = fSettings.CompressionLevel;
    const LevelSettings& chosen = level >= 0 && level <= 8 ? kLevels[size_t(level)] : kLevels[5];
    Check(FLAC__stream_encoder_set_do_exhaustive_model_search(encoder, chosen.exhaustive));
    if (fChannels == 2)
        Check(FLAC__stream_encoder_set_do_mid_side_stereo(encoder, chosen.midSide));
    Check(FLAC__stream_encoder_set_blocksize(encoder, chosen.blockSize));
    Check(FLAC__stream_encoder_set_max_lpc_order(encoder, chosen.maxLPCOrder));
    Check(FLAC__stream_encoder_set_min_residual_partition_order(encoder, chosen.minPartition));
    Check(FLAC__stream_encoder_set_max_residual_partition_order(encoder, chosen.maxPartition));
    Check(FLAC__stream_encoder_set_total_samples_estimate(encoder, FLAC__uint64(totalSamples)));

    // The tags, then room to add more later without rewriting the file.
    FLAC__StreamMetadata* comment = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
    if (!comment)
        LException::Throw(kErrNilPointer);
    state.blocks.push_back(comment);
    const auto add = [comment](const char* key, const TCFString& value) {
        if (value.IsEmpty())
            return;
        FLAC__StreamMetadata_VorbisComment_Entry entry;
        Check(FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, key,
                                                                             TagText(value).c_str()));
        Check(FLAC__metadata_object_vorbiscomment_append_comment(comment, entry, false));
    };
    add("TITLE", TrackText(0));
    add("ARTIST", TrackText(1));
    add("ALBUM", AlbumTitle());
    FLAC__StreamMetadata* padding = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING);
    if (!padding)
        LException::Throw(kErrNilPointer);
    state.blocks.push_back(padding);
    padding->length = kPaddingBytes;
    Check(FLAC__stream_encoder_set_metadata(encoder, state.blocks.data(), unsigned(state.blocks.size())));
    if (FLAC__stream_encoder_init_stream(encoder, &Encoder::Write, &Encoder::Seek, &Encoder::Tell, nullptr,
                                         &state) != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        LException::Throw(kErrAssertion);
}

void CFLACTrackExporter::PushSourceData(Encoder& state, std::span<const uint8_t> bytes)
{
    const size_t frameBytes = size_t(2 * fChannels);
    const size_t framesPerPiece = size_t(kPieceSamples / fChannels);
    std::array<FLAC__int32, kPieceSamples> wide{};
    size_t frames = bytes.size() / frameBytes;
    const uint8_t* at = bytes.data();
    while (frames > 0) {
        const size_t piece = std::min(frames, framesPerPiece);
        const size_t samples = piece * size_t(fChannels);
        for (size_t i = 0; i < samples; ++i)
            wide[i] = FLAC__int32(int16_t(at[2 * i] | (at[2 * i + 1] << 8)));
        state.writeError = kNoErr;
        const FLAC__bool ok =
            FLAC__stream_encoder_process_interleaved(state.encoder, wide.data(), unsigned(piece));
        state.ThrowWriteError();
        Check(ok);
        at += piece * frameBytes;
        frames -= piece;
    }
}

void CFLACTrackExporter::ExportTrack()
{
    CTrackSampleSource source(*fTrack, GetUserSettings(), fProgress);
    Encoder state(OpenOutput(kCreator, kFileType));
    Initialize(state);
    source.Run([this, &state](std::span<const uint8_t> bytes) { PushSourceData(state, bytes); });
    state.writeError = kNoErr;
    const FLAC__bool finished = FLAC__stream_encoder_finish(state.encoder);
    state.ThrowWriteError();
    Check(finished);
}
