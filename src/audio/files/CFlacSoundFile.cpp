#include "audio/files/CFlacSoundFile.h"

#include "audio/files/CSoundFileMetaData.h"
#include "audio/files/SoundFileKinds.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/types/CBigFile.h"
#include "core/types/UFSSpec.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

constexpr int64_t kSmallestFile = 4096;
constexpr int64_t kCommentBytes = 1 << 20;
// No frame is shorter than this (its header, a constant subframe and its check) nor holds more samples
// of a channel than that.
constexpr int64_t kLeastFrameBytes = 8;
constexpr int64_t kLargestBlock = 65536;

CFlacSoundFile& Reader(void* data)
{
    return *static_cast<CFlacSoundFile*>(data);
}

FLAC__StreamDecoderReadStatus ReadCall(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                       void* data)
{
    // A read that failed stops the decoder, which its caller then throws for.
    const int64_t got = Reader(data).FlacRead(buffer, int64_t(*bytes));
    if (got < 0)
        return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    if (got == 0 && Reader(data).FlacAtEnd()) {
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    std::memset(buffer + got, 0, *bytes - size_t(got));
    *bytes = size_t(got);
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderSeekStatus SeekCall(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* data)
{
    Reader(data).FlacSeek(int64_t(offset));
    return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
}

FLAC__StreamDecoderTellStatus TellCall(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* data)
{
    *offset = FLAC__uint64(std::max<int64_t>(Reader(data).FlacTell(), 0));
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus LengthCall(const FLAC__StreamDecoder*, FLAC__uint64* length, void* data)
{
    *length = FLAC__uint64(Reader(data).FlacLength());
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool EofCall(const FLAC__StreamDecoder*, void* data)
{
    return Reader(data).FlacAtEnd();
}

FLAC__StreamDecoderWriteStatus WriteCall(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                         const FLAC__int32* const buffer[], void* data)
{
    try {
        const FLAC__FrameHeader& in = frame->header;
        CFlacSoundFile::FrameHeader header;
        header.frames = in.blocksize;
        header.channels = in.channels;
        header.bits = in.bits_per_sample;
        header.rate = in.sample_rate;
        if (in.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER)
            header.firstSample = int64_t(in.number.sample_number);
        else
            header.frameNumber = int64_t(in.number.frame_number);
        Reader(data).FlacWrite(buffer, header);
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    } catch (...) {
        LogCaught();
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
}

void MetadataCall(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* data)
{
    if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO) {
        const FLAC__StreamMetadata_StreamInfo& info = metadata->data.stream_info;
        Reader(data).FlacStreamInfo(info.total_samples, info.sample_rate, info.channels, info.bits_per_sample,
                                    info.max_framesize);
    }
}

// A damaged frame needs no answer: the decoder gives it as silence, or finds the next frame after a lost
// sync, and the reader goes on with what it gives.
void ErrorCall(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

}  // namespace

struct CFlacSoundFile::State {
    FLAC__StreamDecoder* decoder = nullptr;
    ~State()
    {
        if (decoder)
            FLAC__stream_decoder_delete(decoder);
    }
};

CFlacSoundFile::CFlacSoundFile(const AudioStreamBasicDescription& outputMode)
    : CDecodedSoundFile(outputMode), fState(std::make_unique<State>())
{
    fDecoded.reserve(1024);
}

CFlacSoundFile::~CFlacSoundFile() = default;

bool CFlacSoundFile::HasFlacExtension(const TFSSpec& file)
{
    return HasSuffixIgnoringCase(file, ".flac");
}

void CFlacSoundFile::FlacStreamInfo(uint64_t totalSamples, uint32_t rate, uint32_t channels, uint32_t bits,
                                    uint32_t maxFrameBytes)
{
    // Told again when the decoder starts over from the file's start; the first telling stands.
    if (fHasStreamInfo)
        return;
    fTotalSamples = totalSamples;
    fRate = rate;
    fChannels = channels;
    fBits = bits;
    fMaxFrameBytes = maxFrameBytes;
    fHasStreamInfo = true;
}

int64_t CFlacSoundFile::FirstSampleOf(const FrameHeader& header) const
{
    // A stream of fixed block size numbers its frames, each as long as the first.
    if (header.firstSample >= 0)
        return header.firstSample;
    return header.frameNumber >= 0 ? header.frameNumber * fFirstFrame.frames : -1;
}

void CFlacSoundFile::NoteSurveyed(const FrameHeader& header)
{
    if (fSurveyedFrames++ == 0 && fFirstFrame.frames == 0)
        fFirstFrame = header;
    const int64_t first = FirstSampleOf(header);
    if (first < 0)
        return;
    const int64_t end = first + header.frames;
    // A frame counts only when it follows the one before it, or starts the stream: a false sync in the
    // data that passed its header's check would not carry on a run.
    if (first == 0 || first == fLastSurveyedEnd)
        fSurveyedEnd = end;
    fLastSurveyedEnd = end;
}

void CFlacSoundFile::FlacWrite(const int32_t* const* channels, const FrameHeader& header)
{
    if (fTake == Take::kSurveyed)
        NoteSurveyed(header);
    if (fTake != Take::kDecoded)
        return;
    const uint32_t frames = header.frames;
    const uint32_t channelCount = header.channels;
    const uint32_t bits = header.bits;
    const int64_t firstSample = FirstSampleOf(header);
    // The stream's own channel count: a frame with another would not fit the frames of the mode.
    const uint32_t count = GetNativeMode().mChannelsPerFrame;
    // Frames the decoder lost (their sync or their header damaged) leave silence of their length, so
    // that what follows them keeps its time.
    const size_t sampleBytes = fDeepSamples ? 4 : 2;
    constexpr int64_t kLongestGap = 1 << 20;
    if (firstSample >= 0 && fNextSample >= 0 && firstSample > fNextSample) {
        const int64_t gap = std::min(firstSample - fNextSample, kLongestGap);
        fDecoded.resize(fDecoded.size() + size_t(gap) * count * sampleBytes, 0);
    }
    if (firstSample >= 0)
        fNextSample = firstSample + frames;
    else if (fNextSample >= 0)
        fNextSample += frames;
    const size_t at = fDecoded.size();
    // Made silent: a channel the frame lacks stays so.
    fDecoded.resize(at + size_t(frames) * count * sampleBytes);
    // A channel at a time, its shift chosen once: this runs for every sample of the file.
    const auto interleave = [&](const int32_t* in, auto* to, auto sample) {
        for (uint32_t f = 0; f < frames; ++f, to += count)
            *to = sample(in[f]);
    };
    const uint32_t used = std::min(count, channelCount);
    if (fDeepSamples) {
        // Deeper streams keep every bit, placed at the top of 32: a frame of fewer bits scales up alike.
        auto* const out = reinterpret_cast<int32_t*>(fDecoded.data() + at);
        const uint32_t shift = 32 - std::clamp<uint32_t>(bits, 4, 32);
        for (uint32_t c = 0; c < used; ++c)
            interleave(channels[c], out + c, [shift](int32_t s) { return int32_t(uint32_t(s) << shift); });
        return;
    }
    auto* const out = reinterpret_cast<int16_t*>(fDecoded.data() + at);
    for (uint32_t c = 0; c < used; ++c) {
        if (bits > 15) {
            const uint32_t shift = bits - 16;
            interleave(channels[c], out + c, [shift](int32_t s) { return int16_t(s >> shift); });
        } else {
            const uint32_t shift = 16 - bits;
            interleave(channels[c], out + c, [shift](int32_t s) { return int16_t(s << shift); });
        }
    }
}

void CFlacSoundFile::ParseSound()
{
    fFilePosition = 0;
    fFileLength = File()->GetLength();
    fState->decoder = FLAC__stream_decoder_new();
    if (!fState->decoder)
        LException::Throw(kErrBadFileFormat);
    fHasStreamInfo = false;
    if (FLAC__stream_decoder_init_stream(fState->decoder, ReadCall, SeekCall, TellCall, LengthCall, EofCall,
                                         WriteCall, MetadataCall, ErrorCall,
                                         this) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        LException::Throw(kErrBadFileFormat);
    fTake = Take::kDiscarded;
    while (!fHasStreamInfo && FLAC__stream_decoder_process_single(fState->decoder) &&
           FLAC__stream_decoder_get_state(fState->decoder) != FLAC__STREAM_DECODER_END_OF_STREAM) {
    }
    ThrowHeldReadError();
    if (!fHasStreamInfo)
        LException::Throw(kErrBadFileFormat);
    SurveyFirstFrame();
    if (fChannels < 1 || fChannels > 8 || fRate < 1 || fBits < 4 || fBits > 32)
        LException::Throw(kErrBadFileFormat);
    // STREAMINFO's count is a claim: the frames at the file's end tell how much sound it holds.
    const int64_t end = SurveyEnd(fFirstFrame.frames ? fAudioStart : fFileLength);
    int64_t frames = int64_t(fTotalSamples);
    if (end >= 0) {
        if (end < frames)
            SetEndsEarly();
        frames = end;
    } else {
        // With no frame there to bear it out, the count is held to the most that the file's bytes
        // could carry.
        const int64_t most =
            std::max<int64_t>(0, fFileLength - fAudioStart) / kLeastFrameBytes * kLargestBlock;
        if (frames > most) {
            SetEndsEarly();
            frames = most;
        }
    }
    fTake = Take::kDecoded;
    // Decoding starts over from the file's start.
    if (!FLAC__stream_decoder_reset(fState->decoder))
        LException::Throw(kErrBadFileFormat);
    fNextSample = -1;
    fDecoded.clear();
    fDecodedStart = 0;
    fDecoderPosition = 0;
    fDeepSamples = fBits > 16;
    SetNativeMode(CreateSoundMode(int32_t(fRate), int32_t(fChannels), fDeepSamples ? 32 : 16, 12), frames);
    MakeChunkCache();
    ParseMetaData();
}

void CFlacSoundFile::SurveyFirstFrame()
{
    fTake = Take::kSurveyed;
    fFirstFrame = {};
    fSurveyedFrames = 0;
    fLastSurveyedEnd = -1;
    fSurveyedEnd = -1;
    // The metadata blocks after STREAMINFO are passed on the way to it.
    constexpr int kMostCalls = 1000;
    FLAC__uint64 position = 0;
    for (int call = 0; call < kMostCalls && fSurveyedFrames == 0; ++call) {
        if (!FLAC__stream_decoder_get_decode_position(fState->decoder, &position))
            position = 0;
        if (!FLAC__stream_decoder_process_single(fState->decoder) ||
            FLAC__stream_decoder_get_state(fState->decoder) == FLAC__STREAM_DECODER_END_OF_STREAM)
            break;
    }
    ThrowHeldReadError();
    fAudioStart = int64_t(position);
    if (fFirstFrame.frames == 0)
        return;  // no frame: STREAMINFO is all there is to go by
    fRate = fFirstFrame.rate;
    fChannels = fFirstFrame.channels;
    fBits = fFirstFrame.bits;
}

int64_t CFlacSoundFile::SurveyEnd(int64_t audioStart)
{
    // Enough for a few of the largest frames the encoder may write, at most a few MiB.
    constexpr int64_t kLeastTail = 256 << 10;
    constexpr int64_t kMostTail = 4 << 20;
    const int64_t tail = std::clamp<int64_t>(4 * int64_t(fMaxFrameBytes), kLeastTail, kMostTail);
    fSurveyedEnd = -1;
    fLastSurveyedEnd = -1;
    fSurveyedFrames = 0;
    const FrameHeader first = fFirstFrame;
    fTake = Take::kSurveyed;
    FLAC__stream_decoder_flush(fState->decoder);
    fFilePosition = std::max(audioStart, fFileLength - tail);
    // The frames ahead are found from wherever the read starts: the decoder looks for the next sync.
    // Every call consumes input, so the loop ends with the file; the bound is for a stream that never
    // says it has.
    for (int64_t call = 0; call < tail; ++call)
        if (!FLAC__stream_decoder_process_single(fState->decoder) ||
            FLAC__stream_decoder_get_state(fState->decoder) == FLAC__STREAM_DECODER_END_OF_STREAM)
            break;
    ThrowHeldReadError();
    fFirstFrame = first;
    // A tail of a single frame has no run to show; its end is still the best word there is.
    return fSurveyedEnd >= 0 ? fSurveyedEnd : fLastSurveyedEnd;
}

void CFlacSoundFile::ParseMetaData()
{
    if (fFileLength < 128)
        return;
    uint8_t magic[4];
    File()->Read(magic, 4, 0);
    if (std::memcmp(magic, "fLaC", 4) != 0)
        return;
    // The blocks are walked through the file, so comments behind a large picture are found too.
    TCFString title, artist, album;
    int64_t at = 4;
    while (at + 4 <= fFileLength) {
        uint8_t header[4];
        File()->Read(header, 4, at);
        const bool last = header[0] & 0x80;
        const int type = header[0] & 0x7F;
        const int64_t length = int64_t(header[1]) << 16 | int64_t(header[2]) << 8 | header[3];
        if (at + 4 + length > fFileLength)
            break;
        if (type == 4 && length > 7 && length <= kCommentBytes) {
            std::vector<uint8_t> comments(static_cast<size_t>(length));
            File()->Read(comments.data(), int32_t(length), at + 4);
            try {
                platform::Reader<platform::ByteOrder::kLittleEndian> block(comments);
                block.Skip(block.U32());  // the vendor
                const uint32_t count = block.U32();
                std::vector<std::string_view> list;
                try {
                    for (uint32_t n = 0; n < count; ++n) {
                        const uint32_t size = block.U32();
                        const std::span<const uint8_t> text = block.Bytes(size);
                        list.emplace_back(reinterpret_cast<const char*>(text.data()), text.size());
                    }
                } catch (const LException&) {
                    // A comment that runs past its block ends the list.
                }
                const CSoundFileMetaData tags = CSoundFileMetaData::OfVorbisComments(list);
                title = tags.title;
                artist = tags.artist;
                album = tags.album;
            } catch (const LException&) {
                // A block too short for its vendor and count has no comments.
            }
        }
        if (last)
            break;
        at += 4 + length;
    }
    TakeTexts(title, artist, album);
}

void CFlacSoundFile::ReadUncached(int64_t firstFrame, int32_t frameCount, void* destination)
{
    auto* out = static_cast<uint8_t*>(destination);
    const size_t bytes = size_t(frameCount) * GetNativeMode().mBytesPerFrame;
    if (!fState->decoder) {
        std::memset(out, 0, bytes);
        return;
    }
    if (firstFrame != fDecoderPosition) {
        fDecoded.clear();
        fDecodedStart = 0;
        // The seek decodes the frame it lands in, which starts there.
        fNextSample = firstFrame;
        if (!FLAC__stream_decoder_seek_absolute(fState->decoder, FLAC__uint64(firstFrame))) {
            fNextSample = -1;
            // A decoder whose seek failed must be flushed before it decodes again.
            FLAC__stream_decoder_flush(fState->decoder);
            fDecoded.clear();
            fDecoderPosition = -1;
            ThrowHeldReadError();
            std::memset(out, 0, bytes);
            return;
        }
        fDecoderPosition = firstFrame;
    }
    fDecoderPosition += frameCount;
    size_t filled = 0;
    // A bound on calls that give no sound, should a damaged stream never end.
    constexpr int kMostSilentCalls = 1000;
    int silentCalls = 0;
    while (filled < bytes) {
        const size_t buffered = fDecoded.size() - fDecodedStart;
        if (buffered > 0) {
            const size_t take = std::min(buffered, bytes - filled);
            std::memcpy(out + filled, fDecoded.data() + fDecodedStart, take);
            filled += take;
            fDecodedStart += take;
            if (fDecodedStart == fDecoded.size()) {
                fDecoded.clear();
                fDecodedStart = 0;
            }
            continue;
        }
        // A frame the decoder found damaged comes as silence, and after a lost sync it finds the next
        // frame: decoding goes on after either, or one bad frame would silence the rest of the file. A
        // call that gives no sound (a resync, metadata) is followed by the next until the stream ends.
        if (!FLAC__stream_decoder_process_single(fState->decoder)) {
            if (FLAC__stream_decoder_get_state(fState->decoder) == FLAC__STREAM_DECODER_ABORTED) {
                // Decoded again from a seek, should the reader be asked once more.
                FLAC__stream_decoder_flush(fState->decoder);
                fDecoderPosition = -1;
                ThrowHeldReadError();
            }
            break;
        }
        if (!fDecoded.empty())
            continue;
        if (FLAC__stream_decoder_get_state(fState->decoder) == FLAC__STREAM_DECODER_END_OF_STREAM) {
            // The stream ended here, short of its length: the sound ends with it.
            const int64_t reached = firstFrame + int64_t(filled / GetNativeMode().mBytesPerFrame);
            if (reached < GetNativeFrameCount()) {
                SetEndsEarly();
                DataEndsAt(reached);
            }
            break;
        }
        if (++silentCalls > kMostSilentCalls)
            break;
    }
    std::memset(out + filled, 0, bytes - filled);
}

void CFlacSoundFile::GetDescription(TCFString& name, TCFString& kind) const
{
    name = GetName().RemoveSuffix();
    kind = TCFString(soundkinds::kLaterList, soundkinds::kFLAC);
}

std::unique_ptr<CFlacSoundFile> CFlacSoundFile::OpenIfValid(const TFSSpec& file,
                                                            const AudioStreamBasicDescription& mode)
{
    return OpenTestedReader<CFlacSoundFile>(
        file, mode, [&] { return HasFlacExtension(file) && UFSSpec::GetLength(file) >= kSmallestFile; });
}

bool CFlacSoundFile::IsValidFlacFile(const TFSSpec& file, tSoundInfo& info, int64_t& dataSize)
{
    info = {};
    dataSize = 0;
    const std::unique_ptr<CFlacSoundFile> reader = OpenIfValid(file, kSoundModeCD);
    if (!reader)
        return false;
    FillSoundInfo(*reader, info);
    dataSize = int64_t(info.bytesPerFrame) * info.frameCount;
    return true;
}
