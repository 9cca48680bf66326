#include "export/tracks/COggVorbisTrackExporter.h"

#include "core/LException.h"
#include "core/types/CBigFile.h"
#include "export/tracks/TrackExportDescriptions.h"
#include "export/tracks/UTrackExportDialogs.h"
#include "platform/Errors.h"

#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>

#include <random>
#include <string>

namespace {

using platform::FourCharCode;

constexpr uint32_t kCreator = uint32_t(FourCharCode("VAd3"));
constexpr uint32_t kFileType = uint32_t(FourCharCode("OggS"));
constexpr size_t kMaxTagBytes = 4080;
constexpr size_t kMaxEncoderNameBytes = 255;
constexpr int16_t kStrOutputPrefix = 8;
constexpr int16_t kStrEncoderName = 22;
constexpr int16_t kStrVBRDescription = 23;
constexpr int16_t kStrManagedDescription = 24;

std::string Cut(std::string text, size_t most)
{
    if (text.size() > most) {
        size_t cut = most;
        while (cut > 0 && (uint8_t(text[cut]) & 0xC0) == 0x80)
            --cut;
        text.resize(cut);
    }
    return text;
}

}  // namespace

// The library state of one export; cleared in the destructor whatever happened.
struct COggVorbisTrackExporter::Encoder {
    explicit Encoder(CBigFile& out) : file(out)
    {
        vorbis_info_init(&info);
        vorbis_comment_init(&comment);
    }
    ~Encoder()
    {
        if (analysing) {
            ogg_stream_clear(&stream);
            vorbis_block_clear(&block);
            vorbis_dsp_clear(&dsp);
        }
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
    }
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    void WritePage(const ogg_page& page)
    {
        file.WriteSome(page.header, int32_t(page.header_len));
        file.WriteSome(page.body, int32_t(page.body_len));
    }
    // The header pages are written at once, so that the first sound begins a page of its own; sound
    // packets fill pages as readers expect (a page of one packet may carry no position), and the end
    // of the stream writes what is left.
    void FlushPages()
    {
        ogg_page page;
        while (ogg_stream_flush(&stream, &page) != 0)
            WritePage(page);
    }
    void WriteFullPages()
    {
        ogg_page page;
        while (ogg_stream_pageout(&stream, &page) != 0) {
            WritePage(page);
            if (ogg_page_eos(&page))
                return;
        }
    }

    CBigFile& file;
    vorbis_info info{};
    vorbis_comment comment{};
    vorbis_dsp_state dsp{};
    vorbis_block block{};
    ogg_stream_state stream{};
    bool analysing = false;
};

COggVorbisTrackExporter::COggVorbisTrackExporter(TrackExportFormat format, const TFSSpec& target)
    : CTrackExporter(format, target), fSettings(trackformats::kOggVorbis)
{
}

COggVorbisTrackExporter::~COggVorbisTrackExporter() = default;

TCFString COggVorbisTrackExporter::GetSuffixedName(const TCFString& baseName)
{
    return baseName + TCFString(".ogg");
}

bool COggVorbisTrackExporter::EditSettings(CDisc*, CTrack*)
{
    if (!UTrackExportDialogs::RunOggVorbisSettings(fSettings))
        return false;
    fSettings.SaveToPrefs();
    AdoptSettings();
    return true;
}

void COggVorbisTrackExporter::AdoptSettings()
{
    fSampleRate = fSettings.sampleRate > 0 ? fSettings.sampleRate : 44100;
    fChannels = fSettings.channels > 0 ? fSettings.channels : 2;
}

TrackPCMFormat COggVorbisTrackExporter::GetUserSettings() const
{
    TrackPCMFormat format;
    format.rate = fSampleRate;
    format.channels = fChannels;
    return format;
}

TCFString COggVorbisTrackExporter::GetDescription()
{
    using namespace trackdescriptions;
    const TCFString prefix = TCFString::Res(kExportStrings, kStrOutputPrefix);
    if (fSettings.IsVBR)
        return prefix + TCFString::Res(kExportStrings, kStrVBRDescription)
                            .PlugParams(Channels(fChannels), Rate(fSampleRate),
                                        TCFString::CFPrintf("%.1f", double(fSettings.QualityLevel) * 10));
    return prefix + TCFString::Res(kExportStrings, kStrManagedDescription)
                        .PlugParams(Channels(fChannels), Rate(fSampleRate),
                                    TCFString::CFPrintf("%d", int(fSettings.NominalBitRate / 1000)),
                                    TCFString::CFPrintf("%d", int(fSettings.MaxBitRate / 1000)));
}

void COggVorbisTrackExporter::InitVorbisInfo(vorbis_info* info) const
{
    const int made = fSettings.IsVBR
                         ? vorbis_encode_setup_vbr(info, fChannels, fSampleRate, fSettings.QualityLevel)
                         : vorbis_encode_setup_managed(info, fChannels, fSampleRate, fSettings.MaxBitRate,
                                                       fSettings.NominalBitRate, fSettings.MinBitRate);
    if (made != 0 || vorbis_encode_setup_init(info) != 0)
        LException::Throw(kErrParam);
}

void COggVorbisTrackExporter::ExportTrack()
{
    CTrackSampleSource source(*fTrack, GetUserSettings(), fProgress);
    Encoder state(OpenOutput(kCreator, kFileType));
    InitVorbisInfo(&state.info);
    const std::string encoder =
        Cut(TCFString::Res(trackdescriptions::kExportStrings, kStrEncoderName).UTF8(), kMaxEncoderNameBytes);
    vorbis_comment_add_tag(&state.comment, "ENCODER", encoder.c_str());
    const std::pair<const char*, TCFString> tags[] = {
        {"TITLE", TrackText(0)}, {"ARTIST", TrackText(1)}, {"ALBUM", AlbumTitle()}};
    for (const auto& [key, value] : tags)
        if (!value.IsEmpty())
            vorbis_comment_add_tag(&state.comment, key, Cut(value.UTF8(), kMaxTagBytes).c_str());
    if (vorbis_analysis_init(&state.dsp, &state.info) != 0)
        LException::Throw(kErrParam);
    vorbis_block_init(&state.dsp, &state.block);
    std::random_device seed;
    ogg_stream_init(&state.stream, int(seed() & 0x7FFFFFFF));
    state.analysing = true;
    ogg_packet identification, comments, codebooks;
    vorbis_analysis_headerout(&state.dsp, &state.comment, &identification, &comments, &codebooks);
    ogg_stream_packetin(&state.stream, &identification);
    ogg_stream_packetin(&state.stream, &comments);
    ogg_stream_packetin(&state.stream, &codebooks);
    state.FlushPages();

    const int channels = fChannels;
    const auto push = [&state, channels](std::span<const uint8_t> bytes) {
        const int frames = int(bytes.size() / size_t(2 * channels));
        if (frames > 0) {
            float** buffer = vorbis_analysis_buffer(&state.dsp, frames);
            const uint8_t* at = bytes.data();
            for (int f = 0; f < frames; ++f)
                for (int c = 0; c < channels; ++c, at += 2)
                    buffer[c][f] = float(int16_t(at[0] | (at[1] << 8))) / 32768.0f;
        }
        // No frames end the stream.
        vorbis_analysis_wrote(&state.dsp, frames);
        while (vorbis_analysis_blockout(&state.dsp, &state.block) == 1) {
            vorbis_analysis(&state.block, nullptr);
            vorbis_bitrate_addblock(&state.block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&state.dsp, &packet) != 0) {
                ogg_stream_packetin(&state.stream, &packet);
                if (packet.e_o_s)
                    state.FlushPages();
                else
                    state.WriteFullPages();
            }
        }
    };
    source.Run([&push](std::span<const uint8_t> bytes) {
        if (!bytes.empty())
            push(bytes);
    });
    push({});
}
