#include "audio/pipeline/CAC3DecoderSocket.h"

#include "audio/pipeline/BlockCache.h"
#include "core/LException.h"
#include "platform/Errors.h"
#include "platform/media/Ac3Codec.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int32_t kErrNotAC3 = -208;
constexpr int32_t kErrCutShort = -39;
constexpr uint64_t kIndexedBytes = 0x100000;
constexpr int kSampleRates[3] = {48000, 44100, 32000};
constexpr int kBitrates[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                               192, 224, 256, 320, 384, 448, 512, 576, 640};

using platform::media::Ac3Channel;

// The channels of each output coding mode, in the order they are stored.
const std::vector<Ac3Channel>& LayoutOf(int mode)
{
    static const std::vector<Ac3Channel> kLayouts[8] = {
        {Ac3Channel::kLeft, Ac3Channel::kRight},
        {Ac3Channel::kCentre},
        {Ac3Channel::kLeft, Ac3Channel::kRight},
        {Ac3Channel::kLeft, Ac3Channel::kCentre, Ac3Channel::kRight},
        {Ac3Channel::kLeft, Ac3Channel::kRight, Ac3Channel::kSurround},
        {Ac3Channel::kLeft, Ac3Channel::kCentre, Ac3Channel::kRight, Ac3Channel::kSurround},
        {Ac3Channel::kLeft, Ac3Channel::kRight, Ac3Channel::kLeftSurround, Ac3Channel::kRightSurround},
        {Ac3Channel::kLeft, Ac3Channel::kCentre, Ac3Channel::kRight, Ac3Channel::kLeftSurround,
         Ac3Channel::kRightSurround},
    };
    static const std::vector<Ac3Channel> kNone;
    return mode >= 0 && mode < 8 ? kLayouts[mode] : kNone;
}

void SwapWords(uint8_t* bytes, size_t count)
{
    for (size_t i = 0; i + 1 < count; i += 2)
        std::swap(bytes[i], bytes[i + 1]);
}

// A decoded channel's samples into every `stride`-th double from `out`.
void InterleavePlane(const float* plane, size_t samples, double* out, size_t stride)
{
    for (size_t i = 0; i < samples; ++i)
        out[i * stride] = plane[i];
}

}  // namespace

std::optional<AC3FrameInfo> AC3FrameInfo::Parse(const uint8_t* bytes, size_t count)
{
    if (count < 7 || bytes[0] != 0x0B || bytes[1] != 0x77)
        return std::nullopt;
    const int fscod = bytes[4] >> 6;
    const int frmsizecod = bytes[4] & 0x3F;
    const int bsid = bytes[5] >> 3;
    if (fscod == 3 || frmsizecod > 37 || bsid > 10)
        return std::nullopt;
    AC3FrameInfo info;
    info.sampleRate = kSampleRates[fscod];
    info.kilobitsPerSecond = kBitrates[frmsizecod >> 1];
    const int words = 96000 * info.kilobitsPerSecond / info.sampleRate;
    const bool remainder = (96000 * info.kilobitsPerSecond) % info.sampleRate != 0;
    info.frameBytes = 2 * (words + ((frmsizecod & 1) && remainder ? 1 : 0));
    info.codingMode = bytes[6] >> 5;
    // The mixing levels that come between the coding mode and the LFE bit depend on the mode.
    int bit = 3;
    if ((info.codingMode & 1) && info.codingMode != 1)
        bit += 2;
    if (info.codingMode & 4)
        bit += 2;
    if (info.codingMode == 2)
        bit += 2;
    const int byte = 6 + bit / 8;
    info.lfe = ((bytes[byte] >> (7 - bit % 8)) & 1) != 0;
    return info;
}

int CAC3DecoderSocket::ModeToChanCount(bool lfe, int codingMode)
{
    return int(LayoutOf(codingMode).size()) + (lfe ? 1 : 0);
}

namespace {

std::vector<Ac3Channel> LayoutWith(int codingMode, bool lfe)
{
    std::vector<Ac3Channel> layout = LayoutOf(codingMode);
    if (lfe && !layout.empty())
        layout.push_back(Ac3Channel::kLfe);
    return layout;
}

}  // namespace

CAC3DecoderSocket::CAC3DecoderSocket(const TRackPtr<CDataPullSocket>& source, int codingMode, bool lfe,
                                     double drcHigh, double, double)
    : CAC3DecoderSocket(source, LayoutWith(codingMode, lfe), drcHigh)
{
}

CAC3DecoderSocket::CAC3DecoderSocket(const TRackPtr<CDataPullSocket>& source, std::vector<Ac3Channel> layout,
                                     double drcHigh)
    : CSoundPullSocket(CSoundTraits(CSampleType::kFloat64, int32_t(layout.size()), 44100)), fSource(source),
      fLayout(std::move(layout))
{
    if (!fSource || GetChannels() < 1)
        LException::Throw(kErrParam);
    fTags.fill(-1);
    fBuffer.assign(8192, 0);
    const int64_t length = fSource->GetFrameCount();
    if (fSource->ReadBounded(fBuffer.data(), kWindow, 0) != kWindow)
        LException::Throw(kErrNotAC3);
    fHeld = kWindow;
    int at = 0;
    for (; at <= 38; at += 2) {
        if (fBuffer[size_t(at)] == 0x0B && fBuffer[size_t(at) + 1] == 0x77)
            break;
        if (fBuffer[size_t(at)] == 0x77 && fBuffer[size_t(at) + 1] == 0x0B) {
            fSwapped = true;
            break;
        }
    }
    if (at > 38)
        LException::Throw(kErrNotAC3);
    fPrefix = at;
    uint8_t header[8];
    std::memcpy(header, fBuffer.data() + at, sizeof header);
    if (fSwapped)
        SwapWords(header, sizeof header);
    const std::optional<AC3FrameInfo> info = AC3FrameInfo::Parse(header, sizeof header);
    if (!info)
        LException::Throw(kErrNotAC3);
    fAverageFrameBytes = info->kilobitsPerSecond * 192000.0 / info->sampleRate;
    fFrameBytes = info->frameBytes;
    SetSampleRate(info->sampleRate);
    if (length == kOpenLength) {
        fFrames = kOpenLength;
    } else {
        fIndex = CollectChunks(fSource, uint32_t(fPrefix));
        fFrames = fIndex.size() < 2 ? length / (fPrefix + fFrameBytes) : int64_t(fIndex.size()) - 1;
        fHeld = 0;
    }
    // The codec mixes down to mono or stereo itself; any other layout is taken from the stream's own.
    const bool mono = fLayout == std::vector<Ac3Channel>{Ac3Channel::kCentre};
    const bool stereo = fLayout == std::vector<Ac3Channel>{Ac3Channel::kLeft, Ac3Channel::kRight};
    const int downmix = mono ? 1 : stereo ? 2 : 0;
    fDecoder = std::make_unique<platform::media::Ac3Decoder>(downmix, drcHigh);
    LoadAC3Packet(0);
}

CAC3DecoderSocket::~CAC3DecoderSocket() = default;

double* CAC3DecoderSocket::Slot(int slot)
{
    // Every slot is written whole before it is read, with silence where a frame gives nothing. A short
    // read uses few of them: a slot of six channels is 72 KB.
    std::unique_ptr<double[]>& samples = fCache[size_t(slot)];
    if (!samples)
        samples = std::make_unique_for_overwrite<double[]>(size_t(kFrameSamples) * size_t(GetChannels()));
    return samples.get();
}

int64_t CAC3DecoderSocket::GetFrameCount() const
{
    return Streaming() ? kOpenLength : fFrames * kFrameSamples;
}

std::vector<uint64_t> CAC3DecoderSocket::CollectChunks(const TRackPtr<CDataPullSocket>& source,
                                                       uint32_t prefix)
{
    std::vector<uint64_t> index;
    const int64_t length = source->GetFrameCount();
    if (length < kWindow)
        LException::Throw(kErrNotAC3);
    // The size of the frame whose header is at `at`: 0 when there is none, -1 when it cannot be read.
    const auto frameBytesAt = [&](uint64_t at) -> int {
        uint8_t header[8];
        if (at + 8 > uint64_t(length))
            return 0;
        if (source->ReadBounded(header, 8, int64_t(at)) != 8)
            return -1;
        if (header[0] == 0x77 && header[1] == 0x0B)
            SwapWords(header, sizeof header);
        const std::optional<AC3FrameInfo> info = AC3FrameInfo::Parse(header, sizeof header);
        return info ? info->frameBytes : 0;
    };
    uint64_t position = prefix;
    int previous = 0;
    uint64_t end = uint64_t(length);
    // Indexes frames from `position` while they lie below `limit`; answers whether their size stayed one.
    const auto scan = [&](uint64_t limit) {
        bool uniform = true;
        while (position + 8 < limit) {
            const int bytes = frameBytesAt(position);
            if (bytes < 0)
                LException::Throw(kErrCutShort);
            if (bytes == 0) {
                if (index.empty())
                    LException::Throw(kErrParam);
                // Padding after the last frame, or damage: the stream ends here instead of being refused.
                end = position;
                return false;
            }
            if (previous != 0 && bytes != previous) {
                uniform = false;
                limit = uint64_t(length);
            }
            index.push_back(position);
            position += prefix + uint64_t(bytes);
            previous = bytes;
        }
        return uniform;
    };
    if (scan(std::min<uint64_t>(uint64_t(length), kIndexedBytes)) && position + 8 < uint64_t(length)) {
        // The first MiB has frames of one size. Frames are then found by that size alone, which holds
        // only when the rest keeps it: a change of bit rate further on would put every frame after it
        // at the wrong place. Frames at each further MiB and the last one are looked at where that size
        // puts them; a lone damaged frame is told from a change by the frame after it.
        const uint64_t stride = prefix + uint64_t(previous);
        const uint64_t frames = uint64_t(length) / stride;
        const auto holds = [&](uint64_t frame) {
            return frame >= frames || frameBytesAt(frame * stride + prefix) == previous;
        };
        bool kept = true;
        for (uint64_t at = kIndexedBytes; kept && at < uint64_t(length); at += kIndexedBytes) {
            const uint64_t frame = std::min(at / stride, frames - 1);
            kept = holds(frame) || holds(frame + 1);
        }
        kept = kept && (holds(frames - 1) || holds(frames - 2));
        if (kept) {
            index.clear();
            return index;
        }
        scan(uint64_t(length));
    }
    index.push_back(std::min<uint64_t>(end, uint64_t(length)));
    return index;
}

bool CAC3DecoderSocket::FrameBytes(int64_t frame, uint8_t*& bytes, size_t& count)
{
    size_t unit = 0;
    int64_t start = 0;
    size_t skip = 0;
    if (fIndex.size() == size_t(fFrames) + 1) {
        start = int64_t(fIndex[size_t(frame)]);
        unit = size_t(std::min<uint64_t>(fIndex[size_t(frame) + 1] - fIndex[size_t(frame)], fBuffer.size()));
    } else {
        // Every frame has the first one's size, which a frame decoded since does not change.
        start = int64_t(fPrefix + fFrameBytes) * frame;
        unit = std::min(size_t(fPrefix + fFrameBytes), fBuffer.size());
        skip = size_t(fPrefix);
    }
    if (fSource->ReadBounded(fBuffer.data(), int32_t(unit), start) < int32_t(unit) || unit < skip + 2)
        return false;
    uint8_t* at = fBuffer.data() + skip;
    if (at[0] != (fSwapped ? 0x77 : 0x0B) || at[1] != (fSwapped ? 0x0B : 0x77))
        return false;
    bytes = at;
    count = unit - skip;
    return true;
}

const double* CAC3DecoderSocket::LoadAC3Packet(int64_t frame)
{
    bool held = false;
    const int slot = PickBlockSlot(fTags, frame, held);
    if (held)
        return Slot(slot);
    double* const out = Slot(slot);
    std::memset(out, 0, size_t(kFrameSamples) * size_t(GetChannels()) * sizeof(double));
    if ((!Streaming() && frame >= fFrames) || (Streaming() && fEndFrame > 0))
        return out;

    if (!Streaming()) {
        uint8_t* bytes = nullptr;
        size_t count = 0;
        // A frame's first block overlaps the frame before: after a seek that frame is decoded first
        // and dropped, so that a frame sounds the same however it was reached. The first frame has
        // none, and overlaps nothing: the codec starts afresh.
        if (frame != fLastDecoded + 1) {
            fDecoder->Reset();
            if (frame > 0 && FrameBytes(frame - 1, bytes, count))
                DecodeInto(-1, frame - 1, bytes, count);
        }
        if (FrameBytes(frame, bytes, count))
            DecodeInto(slot, frame, bytes, count);
        return out;
    }

    const size_t unit =
        std::min(size_t(fPrefix + int(std::ceil(fAverageFrameBytes))), fBuffer.size() - kWindow);
    if (fHeld < kWindow) {
        const int32_t got =
            fSource->ReadBounded(fBuffer.data() + fHeld, kWindow - fHeld, CDataSocket::kCurrentPosition);
        fHeld += std::max(got, 0);
    }
    if (fHeld < int64_t(unit)) {
        fEndFrame = frame;
        return out;
    }
    // The sync word where the frame should begin, or further on.
    const uint8_t first = fSwapped ? 0x77 : 0x0B;
    const uint8_t second = fSwapped ? 0x0B : 0x77;
    uint8_t* at = fBuffer.data() + fPrefix;
    const uint8_t* const end = fBuffer.data() + unit;
    size_t skip = 0;
    bool found = false;
    for (const uint8_t* p = at; p + 1 < end; ++p) {
        if (p[0] == first && p[1] == second) {
            skip = size_t(p - at);
            found = true;
            break;
        }
    }
    if (found)
        DecodeInto(slot, frame, at + skip, size_t(fHeld) - size_t(fPrefix) - skip);
    // What the frame used, never past what the window holds.
    const int consumed =
        int(std::min<int64_t>(int64_t(skip) + fPrefix + std::min(fFrameBytes, kMostFrameBytes), fHeld));
    if (consumed < fHeld)
        std::memmove(fBuffer.data(), fBuffer.data() + consumed, size_t(fHeld - consumed));
    fHeld -= consumed;
    return out;
}

void CAC3DecoderSocket::DecodeInto(int slot, int64_t frame, uint8_t* bytes, size_t count)
{
    std::vector<uint8_t>& standard = fFrame;
    standard.assign(bytes, bytes + std::min<size_t>(count, kMostFrameBytes));
    if (fSwapped)
        SwapWords(standard.data(), standard.size());
    const std::optional<AC3FrameInfo> info = AC3FrameInfo::Parse(standard.data(), standard.size());
    if (!info)
        return;
    const int frameBytes = std::min(info->frameBytes, kMostFrameBytes);
    if (Streaming()) {
        // The window moves by what each frame says it holds.
        fAverageFrameBytes = info->kilobitsPerSecond * 192000.0 / info->sampleRate;
        fFrameBytes = frameBytes;
    }
    if (size_t(frameBytes) > standard.size())
        return;
    standard.resize(size_t(frameBytes));
    // A frame that does not follow the last one decoded starts the codec afresh.
    if (frame != fLastDecoded + 1)
        fDecoder->Reset();
    fLastDecoded = frame;
    if (!fDecoder->DecodeFrame(standard) || slot < 0)
        return;
    const std::vector<Ac3Channel>& decoded = fDecoder->Channels();
    const std::vector<Ac3Channel>& wanted = fLayout;
    const int channels = GetChannels();
    double* const out = Slot(slot);
    const auto has = [&](Ac3Channel channel) {
        return std::find(decoded.begin(), decoded.end(), channel) != decoded.end();
    };
    // A one-channel stream sounds from both sides of a stereo output rather than leaving them silent.
    const bool monoOnly = has(Ac3Channel::kCentre) && !has(Ac3Channel::kLeft) && !has(Ac3Channel::kRight);
    for (size_t c = 0; c < wanted.size(); ++c) {
        Ac3Channel channel = wanted[c];
        if (monoOnly && (channel == Ac3Channel::kLeft || channel == Ac3Channel::kRight))
            channel = Ac3Channel::kCentre;
        const auto found = std::find(decoded.begin(), decoded.end(), channel);
        if (found == decoded.end())
            continue;  // the stream lacks it: silence
        InterleavePlane(fDecoder->Planes()[size_t(found - decoded.begin())].data(), kFrameSamples, out + c,
                        size_t(channels));
    }
}

int32_t CAC3DecoderSocket::Read(void* buffer, int32_t frames, int64_t position)
{
    if (position != kCurrentPosition)
        fPosition = position;
    const int channels = GetChannels();
    auto* out = static_cast<double*>(buffer);
    int32_t written = 0;
    while (written < frames) {
        if (fPosition < 0) {
            // Before the first frame there is silence.
            const auto n = int32_t(std::min<int64_t>(-fPosition, frames - written));
            std::fill_n(out, size_t(n) * size_t(channels), 0.0);
            out += int64_t(n) * channels;
            fPosition += n;
            written += n;
            continue;
        }
        const int64_t k = fPosition / kFrameSamples;
        if (Streaming() && fEndFrame > 0 && k > fEndFrame)
            break;
        const double* slot = LoadAC3Packet(k);
        const int64_t offset = fPosition - k * kFrameSamples;
        const auto n = int32_t(std::min<int64_t>(frames - written, kFrameSamples - offset));
        std::memcpy(out, slot + offset * channels, size_t(n) * size_t(channels) * sizeof(double));
        out += int64_t(n) * channels;
        fPosition += n;
        written += n;
    }
    return written;
}
