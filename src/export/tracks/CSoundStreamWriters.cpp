/*
 * Turns interleaved 16-bit samples, low byte first, into FLAC, Ogg Vorbis, or plain PCM in AIFF-C
 * and WAVE files. Each writer starts its stream in the constructor, takes sound through Push and
 * needs Finish to complete the file; destruction alone only frees memory. FLAC and PCM return to
 * the start of the file at the end to fill in what is known only then, so they need a file that
 * can seek, while Ogg Vorbis writes strictly forward. The two codec writers keep their library
 * objects in a State that cleans up even when the constructor throws halfway.
 */
#include "export/tracks/CSoundStreamWriters.h"

#include "audio/files/USoundFileHeaders.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/types/CBigFile.h"
#include "export/tracks/CAudioEncoderSettings.h"
#include "export/tracks/TrackExportDescriptions.h"
#include "platform/Errors.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

namespace {

// Counts UTF-8 bytes, not characters, and applies to each tag value without its key.
constexpr size_t kMaxTagBytes = 4080;
constexpr size_t kMaxEncoderNameBytes = 255;
constexpr int16_t kStrEncoderName = 22;
constexpr unsigned kPaddingBytes = 4096;
// Widened samples handed to the FLAC encoder at a time, so that the buffer stays on the stack.
constexpr int kPieceSamples = 2048;

// Rates for which the encoder keeps to FLAC's streamable subset; with another rate the constructor
// lifts that restriction.
constexpr std::array<int32_t, 8> kFlacSampleRates = {8000, 16000, 22050, 24000, 32000, 44100, 48000, 96000};

struct LevelSettings {
    bool midSide = false;
    unsigned blockSize = 4608;
    unsigned maxLPCOrder = 8;
    unsigned minPartition = 3;
    unsigned maxPartition = 3;
    bool exhaustive = false;
};

// Indexed by the compression level, 0 to 8. A maximum LPC order of 0 leaves the encoder with its
// fixed predictors only, and levels 4 and 5 are the same here.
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

// Turns a refusal by the FLAC library, which reports it as false, into an exception, so that no
// setting is silently ignored.
void Check(FLAC__bool ok)
{
    if (!ok)
        LException::Throw(kErrAssertion);
}

// At most `most` bytes, cut between characters.
std::string Cut(std::string text, size_t most)
{
    if (text.size() > most) {
        size_t cut = most;
        // Bytes of the form 10xxxxxx continue a UTF-8 character. If a two-byte character occupies
        // bytes 4079 and 4080 and the limit is 4080, the byte at 4080 is a continuation, so the
        // cut moves back to 4079 and the whole character goes. Reading text[cut] is in range
        // because the text is longer than the limit.
        while (cut > 0 && (uint8_t(text[cut]) & 0xC0) == 0x80)
            --cut;
        text.resize(cut);
    }
    return text;
}

int16_t Sample(const uint8_t* at)
{
    // Low byte first whatever the machine: the bytes 0x00 0x80 make 0x8000, which becomes -32768.
    return int16_t(at[0] | (at[1] << 8));
}

}  // namespace

// ---- FLAC ----------------------------------------------------------------------------------------------

struct CFLACStreamWriter::State {
    explicit State(CBigFile& out) : file(out) {}
    // The encoder keeps pointers to the metadata blocks without owning them, so it is deleted
    // before they are. This also runs when the writer's constructor throws, as the State is
    // complete by then.
    ~State()
    {
        if (encoder)
            FLAC__stream_encoder_delete(encoder);
        for (FLAC__StreamMetadata* block : blocks)
            FLAC__metadata_object_delete(block);
    }
    // A copy would free the same encoder and blocks twice.
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // The library's output callback; client is the State handed over at initialisation. Bytes go
    // to the file's current mark, which Seek below may have moved.
    static FLAC__StreamEncoderWriteStatus Write(const FLAC__StreamEncoder*, const FLAC__byte buffer[],
                                                size_t bytes, unsigned, unsigned, void* client)
    {
        auto* self = static_cast<State*>(client);
        try {
            self->file.WriteSome(buffer, int32_t(bytes));
            return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
        } catch (...) {
            LogCaught();
            // Kept for the caller: no exception crosses the library.
            self->writeError = CurrentExceptionCode();
            return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
        }
    }
    // Lets the encoder return to the stream information at the front when it finishes and enter
    // the final sample count, frame sizes and checksum.
    static FLAC__StreamEncoderSeekStatus Seek(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* client)
    {
        auto* self = static_cast<State*>(client);
        try {
            self->file.SetMark(int64_t(offset));
            return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
        } catch (...) {
            LogCaught();
            self->writeError = CurrentExceptionCode();
            return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
        }
    }
    static FLAC__StreamEncoderTellStatus Tell(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* client)
    {
        auto* self = static_cast<State*>(client);
        try {
            *offset = FLAC__uint64(self->file.GetMark());
            return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
        } catch (...) {
            LogCaught();
            self->writeError = CurrentExceptionCode();
            return FLAC__STREAM_ENCODER_TELL_STATUS_ERROR;
        }
    }
    // The file's error before the library's own.
    void Checked(FLAC__bool ok)
    {
        // When the disk is full, for example, Write keeps the file's error and the library merely
        // answers false. Throwing the kept code first gives the caller the real cause instead of
        // kErrAssertion.
        if (writeError != kNoErr)
            LException::Throw(writeError);
        Check(ok);
    }

    CBigFile& file;
    FLAC__StreamEncoder* encoder = nullptr;
    // Owned here until the encoder is gone; the encoder is given the vector's pointers.
    std::vector<FLAC__StreamMetadata*> blocks;
    int32_t writeError = kNoErr;
    int32_t channels = 2;
};

// Everything is set before the stream is initialised, because the library refuses settings
// afterwards. Initialising already writes the stream's header and metadata to the file.
CFLACStreamWriter::CFLACStreamWriter(CBigFile& file, const Format& format, const SoundFileTags* tags)
    : fState(std::make_unique<State>(file))
{
    State& state = *fState;
    state.channels = format.channels;
    state.encoder = FLAC__stream_encoder_new();
    if (!state.encoder)
        LException::Throw(kErrNilPointer);
    FLAC__StreamEncoder* encoder = state.encoder;
    Check(FLAC__stream_encoder_set_channels(encoder, unsigned(format.channels)));
    Check(FLAC__stream_encoder_set_bits_per_sample(encoder, 16));
    // 44100 is in the list and keeps the subset's limits on the other parameters; 88200 is not, so
    // they are lifted.
    if (std::find(kFlacSampleRates.begin(), kFlacSampleRates.end(), format.rate) == kFlacSampleRates.end())
        Check(FLAC__stream_encoder_set_streamable_subset(encoder, false));
    Check(FLAC__stream_encoder_set_sample_rate(encoder, unsigned(format.rate)));
    // A level outside 0 to 8, such as -1, is treated as level 5.
    const LevelSettings& chosen =
        format.level >= 0 && format.level <= 8 ? kLevels[size_t(format.level)] : kLevels[5];
    Check(FLAC__stream_encoder_set_do_exhaustive_model_search(encoder, chosen.exhaustive));
    // Mid and side are derived from a left and a right channel, so the choice has a meaning for
    // stereo alone.
    if (format.channels == 2)
        Check(FLAC__stream_encoder_set_do_mid_side_stereo(encoder, chosen.midSide));
    Check(FLAC__stream_encoder_set_blocksize(encoder, chosen.blockSize));
    Check(FLAC__stream_encoder_set_max_lpc_order(encoder, chosen.maxLPCOrder));
    Check(FLAC__stream_encoder_set_min_residual_partition_order(encoder, chosen.minPartition));
    Check(FLAC__stream_encoder_set_max_residual_partition_order(encoder, chosen.maxPartition));
    // An estimate of 0 means unknown to the library, so a negative count is passed as 0.
    Check(FLAC__stream_encoder_set_total_samples_estimate(
        encoder, FLAC__uint64(std::max<int64_t>(format.totalSamples, 0))));

    if (tags != nullptr) {
        FLAC__StreamMetadata* comment = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
        if (!comment)
            LException::Throw(kErrNilPointer);
        // Listed before it is filled, so the destructor frees it if adding a tag throws.
        state.blocks.push_back(comment);
        const auto add = [comment](const char* key, const TCFString& value) {
            if (value.IsEmpty())
                return;
            FLAC__StreamMetadata_VorbisComment_Entry entry;
            Check(FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(
                &entry, key, Cut(value.UTF8(), kMaxTagBytes).c_str()));
            // With the copy flag false the block takes over the entry's memory and frees it with
            // itself, so the entry must not be freed here.
            Check(FLAC__metadata_object_vorbiscomment_append_comment(comment, entry, false));
        };
        add("TITLE", tags->title);
        add("ARTIST", tags->artist);
        add("ALBUM", tags->album);
    }
    // Room to add tags later without rewriting the file.
    FLAC__StreamMetadata* padding = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING);
    if (!padding)
        LException::Throw(kErrNilPointer);
    state.blocks.push_back(padding);
    // Padding has no content to fill in; its length is all the encoder needs.
    padding->length = kPaddingBytes;
    Check(FLAC__stream_encoder_set_metadata(encoder, state.blocks.data(), unsigned(state.blocks.size())));
    // The State's address goes to the callbacks, and it stays valid because the State lives on the
    // heap and cannot be copied. Checked follows instead of Check because the header may already
    // have failed to reach the file.
    const FLAC__StreamEncoderInitStatus init =
        FLAC__stream_encoder_init_stream(encoder, &State::Write, &State::Seek, &State::Tell, nullptr, &state);
    state.Checked(init == FLAC__STREAM_ENCODER_INIT_STATUS_OK);
}

CFLACStreamWriter::~CFLACStreamWriter() = default;

// Widens the samples to the 32-bit integers the library takes, in pieces that fit the fixed
// buffer. In stereo a piece is 2048 / 2 = 1024 frames, so 65536 bytes, or 16384 frames, take 16
// pieces; with six channels a piece is 341 frames. Bytes after the last whole frame are dropped.
void CFLACStreamWriter::Push(std::span<const uint8_t> samples)
{
    State& state = *fState;
    const size_t frameBytes = size_t(2 * state.channels);
    const size_t framesPerPiece = size_t(kPieceSamples / state.channels);
    std::array<FLAC__int32, kPieceSamples> wide{};
    size_t frames = samples.size() / frameBytes;
    const uint8_t* at = samples.data();
    while (frames > 0) {
        const size_t piece = std::min(frames, framesPerPiece);
        const size_t count = piece * size_t(state.channels);
        for (size_t i = 0; i < count; ++i)
            wide[i] = FLAC__int32(Sample(at + 2 * i));
        // Cleared so that Checked judges this call alone and not an error kept from an earlier
        // one.
        state.writeError = kNoErr;
        state.Checked(FLAC__stream_encoder_process_interleaved(state.encoder, wide.data(), unsigned(piece)));
        at += piece * frameBytes;
        frames -= piece;
    }
}

void CFLACStreamWriter::Finish()
{
    State& state = *fState;
    state.writeError = kNoErr;
    // Encodes the samples still waiting for a full block, then updates the stream information
    // through Seek and Write, so file errors can still surface here.
    state.Checked(FLAC__stream_encoder_finish(state.encoder));
}

// ---- Ogg Vorbis ----------------------------------------------------------------------------------------

struct COggVorbisStreamWriter::State {
    // Both structures are initialised at once, so the destructor can clear them even if the
    // encoder setup is refused.
    explicit State(CBigFile& out) : file(out)
    {
        vorbis_info_init(&info);
        vorbis_comment_init(&comment);
    }
    ~State()
    {
        // The analysis objects exist only once the constructor has got that far. They are cleared
        // in reverse order of their making, and the info goes last because the analysis state
        // refers to it.
        if (analysing) {
            ogg_stream_clear(&stream);
            vorbis_block_clear(&block);
            vorbis_dsp_clear(&dsp);
        }
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // The page points into the stream's own buffers, so it has to be written before the next call
    // on that stream.
    void WritePage(const ogg_page& page)
    {
        file.WriteSome(page.header, int32_t(page.header_len));
        file.WriteSome(page.body, int32_t(page.body_len));
    }
    // The header pages are written at once, so that the first sound begins a page of its own; sound
    // packets fill pages as readers expect (a page of one short packet may end no packet with a
    // position), and the end of the stream writes what is left.
    void FlushPages()
    {
        ogg_page page;
        while (ogg_stream_flush(&stream, &page) != 0)
            WritePage(page);
    }
    void WriteFullPages()
    {
        ogg_page page;
        // The library hands out a page only when enough data has gathered or the stream ends;
        // packets of an unfinished page wait inside for later calls.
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
    bool finished = false;
};

namespace {

// Variable bit rate is steered by the quality level alone, managed bit rate by its maximum,
// nominal and minimum. False means the library has no mode for this rate, channel count and
// setting; the caller clears the info in either case.
bool SetUpVorbis(vorbis_info* info, const COggVorbisSettings& settings, int32_t rate, int32_t channels)
{
    const int made = settings.IsVBR
                         ? vorbis_encode_setup_vbr(info, channels, rate, settings.QualityLevel)
                         : vorbis_encode_setup_managed(info, channels, rate, settings.MaxBitRate,
                                                       settings.NominalBitRate, settings.MinBitRate);
    return made == 0 && vorbis_encode_setup_init(info) == 0;
}

}  // namespace

COggVorbisStreamWriter::COggVorbisStreamWriter(CBigFile& file, const COggVorbisSettings& settings,
                                               int32_t rate, int32_t channels, const SoundFileTags* tags)
    : fState(std::make_unique<State>(file)), fChannels(channels)
{
    State& state = *fState;
    // The channel count is tested as well because Push divides by it.
    if (channels < 1 || !SetUpVorbis(&state.info, settings, rate, channels))
        LException::Throw(kErrParam);
    const std::string encoder =
        Cut(TCFString::Res(trackdescriptions::kExportStrings, kStrEncoderName).UTF8(), kMaxEncoderNameBytes);
    vorbis_comment_add_tag(&state.comment, "ENCODER", encoder.c_str());
    if (tags != nullptr) {
        const std::pair<const char*, const TCFString*> entries[] = {
            {"TITLE", &tags->title}, {"ARTIST", &tags->artist}, {"ALBUM", &tags->album}};
        for (const auto& [key, value] : entries)
            if (!value->IsEmpty())
                vorbis_comment_add_tag(&state.comment, key, Cut(value->UTF8(), kMaxTagBytes).c_str());
    }
    if (vorbis_analysis_init(&state.dsp, &state.info) != 0)
        LException::Throw(kErrParam);
    vorbis_block_init(&state.dsp, &state.block);
    std::random_device seed;
    // Ogg tells logical streams apart by this serial number, so a random one keeps files that are
    // later joined from clashing. The mask keeps it non-negative as an int.
    ogg_stream_init(&state.stream, int(seed() & 0x7FFFFFFF));
    // From here on the destructor clears the analysis objects and the stream too.
    state.analysing = true;
    ogg_packet identification, comments, codebooks;
    // A decoder needs these three packets before any sound and in exactly this order:
    // identification, comments, codebooks.
    vorbis_analysis_headerout(&state.dsp, &state.comment, &identification, &comments, &codebooks);
    ogg_stream_packetin(&state.stream, &identification);
    ogg_stream_packetin(&state.stream, &comments);
    ogg_stream_packetin(&state.stream, &codebooks);
    state.FlushPages();
}

COggVorbisStreamWriter::~COggVorbisStreamWriter() = default;

void COggVorbisStreamWriter::Push(std::span<const uint8_t> samples)
{
    const int frames = int(samples.size() / size_t(2 * fChannels));
    // Necessary, not just a shortcut: passing 0 frames on to Encode would end the stream.
    if (frames == 0)
        return;
    // The library lends one float array per channel, so the interleaved samples are spread out
    // here. Dividing by 32768 maps 16384 to 0.5 and -32768 to -1.0, which keeps each value from -1
    // to just under 1.
    float** buffer = vorbis_analysis_buffer(&fState->dsp, frames);
    const uint8_t* at = samples.data();
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < fChannels; ++c, at += 2)
            buffer[c][f] = float(Sample(at)) / 32768.0f;
    Encode(frames);
}

void COggVorbisStreamWriter::Finish()
{
    // A second call does nothing, so the end of the stream is signalled once.
    if (fState->finished)
        return;
    fState->finished = true;
    // No frames end the stream.
    Encode(0);
}

// Reports the frames just placed in the analysis buffer, then drains what is ready: blocks become
// packets through the bitrate manager, and packets become pages. Sound too short for a block stays
// in the library until a later call. With 0 frames the library releases that remainder and marks
// the last packet.
void COggVorbisStreamWriter::Encode(int frames)
{
    State& state = *fState;
    vorbis_analysis_wrote(&state.dsp, frames);
    while (vorbis_analysis_blockout(&state.dsp, &state.block) == 1) {
        vorbis_analysis(&state.block, nullptr);
        vorbis_bitrate_addblock(&state.block);
        ogg_packet packet;
        while (vorbis_bitrate_flushpacket(&state.dsp, &packet) != 0) {
            ogg_stream_packetin(&state.stream, &packet);
            // After the last packet no later call would push out a partly filled page, so all that
            // remains is written now.
            if (packet.e_o_s)
                state.FlushPages();
            else
                state.WriteFullPages();
        }
    }
}

// Finds the rate by setting up an encoder description and discarding it, without encoding
// anything. 0 means the settings do not suit this rate and channel count.
int32_t COggVorbisStreamWriter::NominalBitRate(const COggVorbisSettings& settings, int32_t rate,
                                               int32_t channels)
{
    vorbis_info info;
    vorbis_info_init(&info);
    const int32_t nominal = SetUpVorbis(&info, settings, rate, channels) ? int32_t(info.bitrate_nominal) : 0;
    vorbis_info_clear(&info);
    return nominal;
}

// ---- AIFF-C and WAVE -----------------------------------------------------------------------------------

namespace {

// An expected length may be this share short (1 in so many) of what is written.
constexpr int64_t kExpectedLengthSlack = 50;

}  // namespace

// Reserves the header's room with zeros, since the sizes in it are known only at Finish. The
// choice between WAVE and RF64 has to be made now because it decides how much room is reserved. It
// allows for a fiftieth more sound than expected: 4,250,000,000 bytes are judged as 4,335,000,000.
CPCMStreamWriter::CPCMStreamWriter(CBigFile& file, bool aiff, int32_t rate, int32_t channels,
                                   int64_t expectedBytes, const SoundFileTags* tags)
    : fFile(file), fAIFF(aiff), fRate(rate), fChannels(channels)
{
    using namespace USoundFileHeaders;
    if (tags != nullptr) {
        // The tags are turned into finished chunks here, so the caller's tags are not needed after
        // construction.
        const TextTags texts{tags->title.UTF8(), tags->artist.UTF8(), tags->album.UTF8()};
        fTextChunks = aiff ? AIFFTextChunks(texts) : WAVETextChunks(texts);
    }
    // The length is a decoder's estimate: RF64 a little before the sizes run out, not just after.
    fRF64 = !aiff && NeedsRF64(channels, 0, expectedBytes + expectedBytes / kExpectedLengthSlack);
    const size_t header = aiff ? kAIFFHeaderSize : WAVEHeaderSize(channels, 0, fRF64);
    const std::vector<uint8_t> placeholder(header, 0);
    fFile.SetMark(0);
    fFile.WriteSome(placeholder.data(), int32_t(placeholder.size()));
}

void CPCMStreamWriter::Push(std::span<const uint8_t> samples)
{
    // Rounds down to whole frames: 10 bytes of stereo, at 4 bytes a frame, become 8.
    const size_t whole = samples.size() / size_t(2 * fChannels) * size_t(2 * fChannels);
    if (whole == 0)
        return;
    // WAVE stores the low byte first, just as the samples arrive, so they go out unchanged.
    if (!fAIFF) {
        fFile.WriteSome(samples.data(), int32_t(whole));
        return;
    }
    // AIFF-C gets the high byte first, so 0x34 0x12 is written as 0x12 0x34. The swap goes through
    // a buffer of its own because the input is read-only, and the buffer is kept between calls for
    // reuse.
    fSwapped.resize(whole);
    for (size_t i = 0; i < whole; i += 2) {
        fSwapped[i] = samples[i + 1];
        fSwapped[i + 1] = samples[i];
    }
    fFile.WriteSome(fSwapped.data(), int32_t(whole));
}

void CPCMStreamWriter::Finish()
{
    using namespace USoundFileHeaders;
    // The text chunks follow the sound, at the file's present end, so Push must not be called
    // after this.
    if (!fTextChunks.empty())
        fFile.Write(fTextChunks.data(), int32_t(fTextChunks.size()), fFile.GetLength());
    // Measured after the text chunks are added, so it includes them; the trailing count lets the
    // header tell the sound's bytes from theirs.
    const int64_t length = fFile.GetLength();
    const auto trailing = int64_t(fTextChunks.size());
    SampleShape shape;
    shape.rate = fRate;
    shape.channels = fChannels;
    shape.bits = 16;
    ChannelLayoutWords layout;
    layout.tag = DefaultLayoutTag(fChannels);
    // Built with the same channels and RF64 choice as the reserved room, so that it fills that
    // room and does not run into the samples. The channel layout matters to AIFF-C only.
    const std::vector<uint8_t> header =
        fAIFF ? AIFFHeader(length, shape, layout, trailing) : WAVEHeader(length, shape, 0, fRF64, trailing);
    // Written last: until this succeeds the file begins with zeros and is not a readable sound
    // file.
    fFile.Write(header.data(), int32_t(header.size()), 0);
}
