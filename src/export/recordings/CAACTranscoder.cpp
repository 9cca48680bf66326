/*
 * Turns MPEG audio frames into AAC or MP3 frames by decoding each to 16-bit stereo samples and
 * encoding those again. Init must have returned 0 first, as it creates the decoder and encoder
 * that the other calls use unchecked. Finished frames gather in the shared queue fReady, which the
 * caller empties with TakeFrame after each call. A null frame ends the stream and drains the
 * encoder; a second null frame does nothing.
 */
#include "export/recordings/CAACTranscoder.h"

#include "core/LException.h"
#include "media/convert/codecs/CMP3Encoder.h"
#include "platform/Errors.h"
#include "platform/media/AacEncoder.h"

#include <array>
#include <iterator>
#include <span>

namespace {
constexpr int32_t kErrNoCodec = -8961;
constexpr int32_t kStereo = 2;
}  // namespace

CMPEGAudioTranscoder::~CMPEGAudioTranscoder() = default;

bool CMPEGAudioTranscoder::TakeFrame(std::vector<uint8_t>& frame)
{
    if (fReady.empty())
        return false;
    // The bytes are moved out before the emptied entry is dropped, so no frame is copied.
    frame = std::move(fReady.front());
    fReady.pop_front();
    return true;
}

// Adds to the end of `stereo` without clearing it; the MP3 transcoder relies on this to join new
// samples to those it still holds.
void CMPEGAudioTranscoder::DecodeStereo(const uint8_t* frame, int32_t length, std::vector<int16_t>& stereo)
{
    std::vector<int16_t> samples;
    if (fDecoder->DecodeFrame(std::span<const uint8_t>(frame, size_t(length)), samples) != kNoErr)
        LException::Throw(kErrIO);
    if (fDecoder->Channels() == 1) {
        stereo.reserve(stereo.size() + samples.size() * 2);
        // Each mono sample is written for left and right: 3, 5 becomes 3, 3, 5, 5.
        for (int16_t sample : samples) {
            stereo.push_back(sample);
            stereo.push_back(sample);
        }
    } else if (fDecoder->Channels() == kStereo) {
        stereo.insert(stereo.end(), samples.begin(), samples.end());
    }
}

namespace {

// The 7-byte header of an AAC LC frame of `length` bytes, without a checksum.
std::array<uint8_t, 7> ADTSHeader(int32_t sampleRate, int32_t channels, size_t length)
{
    static constexpr int32_t kRates[] = {96000, 88200, 64000, 48000, 44100, 32000,
                                         24000, 22050, 16000, 12000, 11025, 8000};
    uint32_t index = 4;
    // The position in kRates is the number written into the header, so the order must not change:
    // 48000 gives 3.
    for (uint32_t i = 0; i < std::size(kRates); ++i)
        if (kRates[i] == sampleRate)
            index = i;
    // The header's length field counts the header too and has 13 bits, spread over three bytes. A
    // 200-byte frame gives 207: 0 in the top two bits, 25 in the middle byte and 7 in the low
    // three bits. The total must stay below 8192.
    const size_t total = length + 7;
    return {0xFF,
            0xF1,
            uint8_t(1 << 6 | index << 2 | (uint32_t(channels) >> 2 & 1)),
            uint8_t((uint32_t(channels) & 3) << 6 | uint32_t(total >> 11 & 3)),
            uint8_t(total >> 3),
            uint8_t((total & 7) << 5 | 0x1F),
            0xFC};
}

}  // namespace

CAACTranscoder::CAACTranscoder() = default;
CAACTranscoder::~CAACTranscoder() = default;

int32_t CAACTranscoder::Init(int32_t sampleRate, int32_t bitRate, bool adts)
{
    fSampleRate = sampleRate;
    fADTS = adts;
    // When no decoder can be made, Init returns before there is an encoder, so the object must not
    // be used after a failure.
    fDecoder = platform::media::MpegFrameDecoder::Create();
    if (!fDecoder)
        return kErrNoCodec;
    return platform::media::AacEncoder::Create(sampleRate, kStereo, bitRate, fEncoder);
}

void CAACTranscoder::TranscodeFromMP2(const uint8_t* frame, int32_t length)
{
    std::vector<std::vector<uint8_t>> frames;
    int32_t result = kNoErr;
    if (frame == nullptr) {
        // The encoder is finished only once, however often the end is announced.
        if (fDrained)
            return;
        fDrained = true;
        result = fEncoder->Finish(frames);
    } else {
        std::vector<int16_t> stereo;
        DecodeStereo(frame, length, stereo);
        result = fEncoder->Encode(stereo, frames);
    }
    if (result != kNoErr)
        LException::Throw(result);
    // One source frame may complete no AAC frame or several; each gets a header of its own.
    for (auto& made : frames) {
        if (fADTS) {
            const std::array<uint8_t, 7> header = ADTSHeader(fSampleRate, kStereo, made.size());
            made.insert(made.begin(), header.begin(), header.end());
        }
        fReady.push_back(std::move(made));
    }
}

CMP3Transcoder::CMP3Transcoder() = default;
CMP3Transcoder::~CMP3Transcoder() = default;

int32_t CMP3Transcoder::Init(int32_t sampleRate, int32_t bitRate)
{
    fDecoder = platform::media::MpegFrameDecoder::Create();
    if (!fDecoder || !CMP3Encoder::IsAvailable())
        return kErrNoCodec;
    fEncoder = std::make_unique<CMP3Encoder>();
    return fEncoder->Init(sampleRate, sampleRate, CMP3Encoder::GetClosestMP3Bitrate(bitRate), kStereo,
                          kStereo, false, true);
}

void CMP3Transcoder::TranscodeFromMP2(const uint8_t* frame, int32_t length)
{
    std::vector<uint8_t> out(static_cast<size_t>(CMP3Encoder::kOutputBufferSize));
    // Counts the samples of both channels together, as they lie interleaved in fHeld.
    constexpr size_t kFrameSamples = size_t(CMP3Encoder::kSamplesPerFrame) * kStereo;
    if (frame == nullptr) {
        if (fDrained)
            return;
        fDrained = true;
        if (!fHeld.empty()) {
            // A call that returns normally leaves less than one frame in fHeld, so this only
            // lengthens it, filling the last frame with silence. Without it the end of the sound
            // would be lost.
            fHeld.resize(kFrameSamples, 0);
            if (const int32_t made = fEncoder->EncodeFrame(fHeld.data(), out.data()); made > 0)
                fReady.emplace_back(out.begin(), out.begin() + made);
            fHeld.clear();
        }
        // Whole-frame output gives at most one frame a call: flushing goes on until nothing comes.
        constexpr int32_t kMostHeldFrames = 64;
        // The fixed limit ends the loop even if the encoder went on giving frames.
        for (int32_t i = 0; i < kMostHeldFrames; ++i) {
            const int32_t made = fEncoder->EncodeFrame(nullptr, out.data());
            if (made <= 0)
                break;
            fReady.emplace_back(out.begin(), out.begin() + made);
        }
        return;
    }
    DecodeStereo(frame, length, fHeld);
    size_t used = 0;
    while (fHeld.size() - used >= kFrameSamples) {
        const int32_t made = fEncoder->EncodeFrame(fHeld.data() + used, out.data());
        used += kFrameSamples;
        if (made < 0)
            LException::Throw(kErrIO);
        // Zero is no failure: the encoder has taken the samples but completed no frame yet.
        if (made > 0)
            fReady.emplace_back(out.begin(), out.begin() + made);
    }
    // The rest waits at the front for the next source frame. Erasing once after the loop avoids
    // moving the samples for every encoded frame.
    fHeld.erase(fHeld.begin(), fHeld.begin() + std::ptrdiff_t(used));
}
