#include "audio/files/CSoundFile.h"

#include "audio/files/CAC3File.h"
#include "audio/files/CAIFFFile.h"
#include "audio/files/CFlacSoundFile.h"
#include "audio/files/CMP2File.h"
#include "audio/files/CMPEGAudioFile.h"
#include "audio/files/COggVorbisSoundFile.h"
#include "audio/files/CQTSoundFile.h"
#include "audio/files/CSD2File.h"
#include "audio/files/CWaveSoundFile.h"
#include "audio/files/ChannelMix.h"
#include "audio/files/TMP3_TagInformation.h"
#include "audio/files/USoundFileHeaders.h"
#include "audio/pipeline/BlockCache.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/types/ByteSwap.h"
#include "core/types/CBigFile.h"
#include "core/types/Extended80.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

CSoundFile::ImageTrackProbe& ImageProbe()
{
    static CSoundFile::ImageTrackProbe probe;
    return probe;
}

constexpr int64_t kQTHeaderBytes = 60;

}  // namespace

// ---- Class-wide

void CSoundFile::SetImageTrackProbe(ImageTrackProbe probe)
{
    ImageProbe() = std::move(probe);
}

int32_t CSoundFile::CalculateChunksPerSecond(int32_t a, int32_t b)
{
    for (int32_t n = 100; n >= 50; --n)
        if (a % n == 0 && b % n == 0)
            return n;
    return 0;
}

void CSoundFile::SwapAudioBytes(void* data, int32_t byteCount, int32_t bytesPerSample)
{
    switch (bytesPerSample) {
    case 1: return;
    case 2: SwapBytesShort(data, byteCount); return;
    case 3: SwapBytes24(data, byteCount); return;
    case 4: SwapBytesLong(data, byteCount); return;
    case 8: SwapBytes64(data, byteCount); return;
    default: LException::Throw(kErrParam);
    }
}

// ---- Construction

CSoundFile::CSoundFile(const AudioStreamBasicDescription& outputMode) : fOutputMode(outputMode)
{
    fSlots.fill(-1);
}

CSoundFile::~CSoundFile() = default;

void CSoundFile::Initialize(const TFSSpec& file)
{
    if (fFile)
        LException::Throw(kErrParam);
    auto opened = std::make_unique<CBigFile>(file, true);
    opened->Open(kFileReadPermission);
    fFile = std::move(opened);
    ParseSound();
    SetupConverter();
}

void CSoundFile::ParseSound()
{
    LException::Throw(kErrParam);
}

void CSoundFile::DataEndsAt(int64_t frames)
{
    if (frames < 0 || frames >= fNativeFrameCount)
        return;
    fNativeFrameCount = frames;
    if (fConverter)
        fOutputFrameCount = fRatio.OutputFrames(frames);
    fMark = std::min(fMark, GetSoundDataLength());
}

void CSoundFile::SetupConverter()
{
    const double nativeRate = fNativeMode.mSampleRate;
    const double outputRate = fOutputMode.mSampleRate;
    if (!(nativeRate >= 1 && outputRate >= 1 && nativeRate <= INT32_MAX && outputRate <= INT32_MAX) ||
        fNativeMode.mBytesPerFrame == 0 || fOutputMode.mBytesPerFrame == 0 || fNativeFrameCount < 0)
        LException::Throw(kErrBadFileFormat);
    fRatio = RateRatioOf(nativeRate, outputRate);
    LayChunks();
    fOutputFrameCount = fRatio.OutputFrames(fNativeFrameCount);

    fConverter = std::make_unique<CAudioConverter>(&fNativeMode, &fOutputMode);
    fConverter->SetEvenTies(NativeSamplesAreCodecFloats());
    if (!fRatio.IsOne()) {
        fConverter->SetPrimeMethod(0);
        fConverter->SetQuality(127);
        std::tie(fLeading, fTrailing) = fConverter->GetPrimeInfo();
    }
    const auto nativeChannels = int32_t(fNativeMode.mChannelsPerFrame);
    const auto outputChannels = int32_t(fOutputMode.mChannelsPerFrame);
    if (outputChannels != nativeChannels && nativeChannels <= kMostMixedChannels &&
        outputChannels <= kMostMixedChannels) {
        // Mixed down rather than cut to the first channels: a 5.1 file's dialogue is in its centre. Made
        // into more channels, each keeps its place and the new ones are silent, as a stereo file's right
        // channel must not become the low frequencies.
        fConverter->SetMixMatrix(ChannelMixMatrix(nativeChannels, outputChannels, NativeChannelOrder()));
    } else if (outputChannels != nativeChannels) {
        std::vector<int32_t> map(std::min<uint32_t>(fOutputMode.mChannelsPerFrame, 48));
        for (size_t c = 0; c < map.size(); ++c)
            map[c] = int32_t(c % fNativeMode.mChannelsPerFrame);
        map.resize(fOutputMode.mChannelsPerFrame, 0);
        fConverter->SetChannelMap(map.data());
    }
    // Room for the most chunks a rate stream is fed at once: some 64 KB of native sound.
    fStreamFeedMost = std::clamp<uint32_t>(kStreamFeedBytes / std::max<uint32_t>(fNativeBytesPerChunk, 1), 1,
                                           kStreamFeedChunks);
    const uint64_t nativeBytes = uint64_t(fNativeBytesPerChunk) * fStreamFeedMost;
    const uint64_t cacheBytes = uint64_t(kCacheSlots) * fOutputBytesPerChunk;
    if (nativeBytes > INT32_MAX || cacheBytes > INT32_MAX)
        LException::Throw(kErrBadFileFormat);
    fNativeBufferBytes = size_t(nativeBytes);
    fChunkCacheBytes = size_t(cacheBytes);
}

void CSoundFile::LayChunks()
{
    // Rates that share a divisor between 50 and 100 take chunks of that many a second, whose native and
    // output frames start at the same time: any chunk converts from its own start. Others take chunks of
    // about a hundredth of a second, and a stream that starts at one starts where a native frame and an
    // output frame last fell together before it.
    const auto outputRate = int64_t(fOutputMode.mSampleRate);
    const bool whole = fNativeMode.mSampleRate == std::floor(fNativeMode.mSampleRate);
    const int32_t together =
        whole && fNativeMode.mSampleRate <= INT32_MAX
            ? CalculateChunksPerSecond(int32_t(outputRate), int32_t(fNativeMode.mSampleRate))
            : 0;
    if (together != 0) {
        fChunksPerSecond = together;
        fOutputFramesPerChunk = uint32_t(outputRate / together);
        fNativeFramesPerChunk = uint32_t(int64_t(fNativeMode.mSampleRate) / together);
    } else {
        constexpr int64_t kChunksASecond = 100;
        fOutputFramesPerChunk = uint32_t(std::max<int64_t>(1, outputRate / kChunksASecond));
        fChunksPerSecond = int32_t(std::max<int64_t>(1, outputRate / fOutputFramesPerChunk));
        // The native frames of a chunk's time, rounded up: what the stream is fed a chunk at a time.
        fNativeFramesPerChunk = uint32_t(std::max<int64_t>(
            1, (int64_t(fOutputFramesPerChunk) * fRatio.native + fRatio.output - 1) / fRatio.output));
    }
    fNativeBytesPerChunk = fNativeMode.mBytesPerFrame * fNativeFramesPerChunk;
    fOutputBytesPerChunk = fOutputMode.mBytesPerFrame * fOutputFramesPerChunk;
}

void CSoundFile::MakeBuffers()
{
    // Made on the first read, not when the file is opened: a file opened only to be described or
    // probed never needs them.
    try {
        fNativeBuffer.assign(fNativeBufferBytes, 0);
        fChunkCache.assign(fChunkCacheBytes, 0);
    } catch (const std::bad_alloc&) {
        fNativeBuffer.clear();
        fChunkCache.clear();
        LException::Throw(kErrNilPointer);
    }
}

// ---- Reading

void CSoundFile::ReadCDFrames(int64_t firstFrame, int32_t frameCount, char* destination)
{
    ReadCDBytes(destination, int32_t(int64_t(frameCount) * fOutputMode.mBytesPerFrame),
                firstFrame * fOutputMode.mBytesPerFrame);
}

void CSoundFile::ReadCDBytes(char* destination, int32_t byteCount, int64_t position)
{
    if (byteCount < 0 || position < 0)
        LException::Throw(kErrParam);
    if (fOutputBytesPerChunk == 0)
        LException::Throw(kErrParam);  // not initialised
    CopyFromBlocks(destination, byteCount, position, fOutputBytesPerChunk,
                   [this](int64_t chunk) { return LoadCDChunk(chunk); });
}

void CSoundFile::SetSoundMark(int64_t position)
{
    fMark = std::clamp<int64_t>(position, 0, GetSoundDataLength());
}

void CSoundFile::ReadSoundBytes(char* destination, int32_t byteCount)
{
    ReadCDBytes(destination, byteCount, fMark);
    fMark += byteCount;
}

const uint8_t* CSoundFile::LoadCDChunk(int64_t chunk)
{
    if (fChunkCache.size() != fChunkCacheBytes)
        MakeBuffers();
    bool held = false;
    const int index = PickBlockSlot(fSlots, chunk, held);
    uint8_t* slot = fChunkCache.data() + size_t(index) * fOutputBytesPerChunk;
    if (held)
        return slot;
    try {
        if (chunk * int64_t(fOutputFramesPerChunk) >= fOutputFrameCount) {
            std::memset(slot, 0, fOutputBytesPerChunk);
            return slot;
        }
        const AudioStreamBasicDescription& in = fNativeMode;
        const AudioStreamBasicDescription& out = fOutputMode;
        const bool sameFormat =
            in.mSampleRate == out.mSampleRate && in.mFormatID == out.mFormatID &&
            (in.mFormatFlags & ~kSoundFlagBigEndian) == (out.mFormatFlags & ~kSoundFlagBigEndian) &&
            in.mBytesPerPacket == out.mBytesPerPacket && in.mFramesPerPacket == out.mFramesPerPacket &&
            in.mBytesPerFrame == out.mBytesPerFrame && in.mChannelsPerFrame == out.mChannelsPerFrame &&
            in.mBitsPerChannel == out.mBitsPerChannel;
        if (sameFormat) {
            ReadNativeFrames(chunk * fNativeFramesPerChunk, int32_t(fNativeFramesPerChunk), slot);
            if ((in.mFormatFlags ^ out.mFormatFlags) & kSoundFlagBigEndian)
                SwapAudioBytes(slot, int32_t(fOutputBytesPerChunk),
                               int32_t(out.mBytesPerFrame / out.mChannelsPerFrame));
            return slot;
        }
        ConvertChunk(chunk, slot);
    } catch (...) {
        fSlots[size_t(index)] = -1;  // not left claiming a chunk it does not hold
        throw;
    }
    return slot;
}

void CSoundFile::ReadNativeSpan(int64_t first, uint32_t frames, uint8_t* into)
{
    const uint32_t bytesPerFrame = fNativeMode.mBytesPerFrame;
    if (first >= 0) {
        ReadNativeFrames(first, int32_t(frames), into);
        return;
    }
    // Before the first frame there is silence: the native format's zero.
    const auto before = uint32_t(std::min<int64_t>(-first, frames));
    const AudioStreamBasicDescription& in = fNativeMode;
    const bool unsigned8 = !(in.mFormatFlags & (kSoundFlagFloat | kSoundFlagSigned)) &&
                           in.mBytesPerFrame == in.mChannelsPerFrame;
    std::memset(into, unsigned8 ? 0x80 : 0, size_t(before) * bytesPerFrame);
    if (frames > before)
        ReadNativeFrames(0, int32_t(frames - before), into + size_t(before) * bytesPerFrame);
}

void CSoundFile::ConvertChunk(int64_t chunk, uint8_t* slot)
{
    const uint32_t bytesPerFrame = fNativeMode.mBytesPerFrame;
    if (fLeading == 0 && fTrailing == 0) {
        // Only the format differs: the chunk on its own.
        ReadNativeSpan(chunk * fNativeFramesPerChunk, fNativeFramesPerChunk, fNativeBuffer.data());
        fConverter->Reset();
        uint32_t produced = fOutputBytesPerChunk;
        fConverter->ConvertBuffer(fNativeBuffer.data(), slot, fNativeFramesPerChunk * bytesPerFrame,
                                  produced);
        if (produced < fOutputBytesPerChunk)
            std::memset(slot + produced, 0, fOutputBytesPerChunk - produced);
        return;
    }
    // Across rates the conversion streams while chunks come in order; any other chunk starts it afresh
    // with its prime frames before it, and gives what the stream would have given. A stream that goes on
    // is fed more chunks at a time, so that reading straight through costs few
    // reads and filter calls, while a lone chunk costs little more than itself.
    if (chunk != fStreamChunk) {
        // From the last frame before the chunk's first at which both rates' frames fall together.
        const int64_t first = chunk * int64_t(fOutputFramesPerChunk);
        const int64_t together = first / fRatio.output;
        fConverter->StreamStart(first - together * fRatio.output);
        fStreamFed = together * fRatio.native - fLeading;
        fStreamFeed = 1;
    }
    fStreamChunk = -1;  // until the chunk is whole
    uint32_t have = fConverter->StreamConvert(nullptr, 0, slot, fOutputBytesPerChunk);
    for (int guard = 0; have < fOutputBytesPerChunk; ++guard) {
        if (guard > 1000)
            LException::Throw(kErrAssertion);
        const uint32_t frames = fNativeFramesPerChunk * fStreamFeed;
        ReadNativeSpan(fStreamFed, frames, fNativeBuffer.data());
        fStreamFed += frames;
        have += fConverter->StreamConvert(fNativeBuffer.data(), frames * bytesPerFrame, slot + have,
                                          fOutputBytesPerChunk - have);
        fStreamFeed = std::min(2 * fStreamFeed, fStreamFeedMost);
    }
    fStreamChunk = chunk + 1;
}

void CSoundFile::ReadNativeFrames(int64_t, int32_t, void*)
{
    LException::Throw(kErrParam);
}

// ---- Description

int64_t CSoundFile::GetSoundDataLength() const
{
    return fOutputFrameCount * fOutputMode.mBytesPerFrame;
}

void CSoundFile::GetSoundInfo(tSoundInfo* info) const
{
    info->channels = int16_t(fOutputMode.mChannelsPerFrame);
    info->bitsPerChannel = int16_t(fOutputMode.mBitsPerChannel);
    info->sampleRate = int32_t(fOutputMode.mSampleRate);
    info->frameCount = fOutputFrameCount;
    info->bytesPerFrame = int32_t(fOutputMode.mBytesPerFrame);
    info->one = 1;
    info->formatFlags = fOutputMode.mFormatFlags;
}

TCFString CSoundFile::GetTrackTitle() const
{
    if (!fTitle.IsEmpty())
        return fTitle;
    return GetName().RemoveSuffix();
}

void CSoundFile::TakeTexts(const TCFString& title, const TCFString& artist, const TCFString& album)
{
    if (!title.IsEmpty())
        fTitle = title;
    if (!artist.IsEmpty())
        fArtist = artist;
    if (!album.IsEmpty())
        fAlbum = album;
}

void CSoundFile::TakeID3Chunk(int64_t position, uint32_t size)
{
    if (size > 0x1000000 || size < 10)
        return;
    std::vector<uint8_t> data;
    try {
        data.resize(size);
    } catch (const std::bad_alloc&) {
        LException::Throw(kErrNilPointer);
    }
    fFile->Read(data.data(), int32_t(size), position);
    // The chunk may be padded past the tag: the tag's own size tells where it ends.
    const int32_t tagSize = TMP3_ID3v2Tag::CheckStartOfTag(data.data());
    if (tagSize < 0 || uint32_t(tagSize) > size)
        return;
    const TMP3_ID3v2Tag tag(data.data(), tagSize);
    TakeTexts(tag.GetTitle(), tag.GetArtist(), tag.GetAlbum());
}

void CSoundFile::ReadStoredBytes(int64_t dataStart, int64_t dataSize, char* destination, int32_t byteCount,
                                 int64_t position)
{
    if (position < 0 || byteCount < 0)
        LException::Throw(kErrParam);
    // Bounded by the sample data as well as the file: trailing chunks are no sound.
    const int64_t held = fFile->GetLength() - dataStart;
    const int64_t end = std::min(dataSize, held);
    // The file now ends before its data does, cut while it is read: the sound ends there, and is said to
    // end early, rather than going on as silence.
    if (held < dataSize && position + byteCount > held && fNativeMode.mBytesPerFrame > 0) {
        SetEndsEarly();
        DataEndsAt(std::max<int64_t>(held, 0) / fNativeMode.mBytesPerFrame);
    }
    const int64_t stored = std::clamp<int64_t>(end - position, 0, byteCount);
    if (stored > 0)
        fFile->Read(destination, int32_t(stored), dataStart + position);
    std::memset(destination + stored, 0, size_t(byteCount - stored));
}

void CSoundFile::UpdateFileInfo()
{
    if (fFile)
        fFile->UpdateFileInfo();
}

TFSSpec CSoundFile::GetFSSpec() const
{
    return fFile ? fFile->GetFSSpec() : TFSSpec();
}

TCFString CSoundFile::GetName() const
{
    return fFile ? fFile->GetName() : TCFString();
}

void CSoundFile::GetDescription(TCFString& name, TCFString& kind) const
{
    name = GetName();
    kind = TCFString();
}

int16_t CSoundFile::GetMarkers(int16_t, int16_t, uint32_t*) const
{
    return 0;
}

// ---- The AIFF-C view

int64_t CSoundFile::GetQTDataLength() const
{
    return GetSoundDataLength() + kQTHeaderBytes;
}

void CSoundFile::ReadQTData(void* destination, int32_t byteCount, int64_t position)
{
    if (byteCount < 1)
        return;
    auto* out = static_cast<char*>(destination);
    if (position >= kQTHeaderBytes) {
        ReadCDBytes(out, byteCount, position - kQTHeaderBytes);
        return;
    }
    if (position < 0)
        LException::Throw(kErrParam);
    // Its 32-bit sizes would wrap round past what they can count.
    if (GetQTDataLength() > USoundFileHeaders::kMaxFileLength)
        LException::Throw(USoundFileHeaders::kErrTooLargeForHeader);
    uint8_t header[kQTHeaderBytes] = {};
    platform::Writer<platform::ByteOrder::kBigEndian> w(std::span<uint8_t>(header, sizeof header));
    const auto data = uint32_t(GetSoundDataLength());
    w.Bytes({reinterpret_cast<const uint8_t*>("FORM"), 4});
    w.U32(data + 52);
    w.Bytes({reinterpret_cast<const uint8_t*>("AIFCCOMM"), 8});
    w.U32(24);
    w.U16(uint16_t(fOutputMode.mChannelsPerFrame));
    w.U32(uint32_t(fOutputFrameCount));
    w.U16(uint16_t(fOutputMode.mBitsPerChannel));
    uint8_t rate[10];
    PutExtended80(rate, fOutputMode.mSampleRate);
    w.Bytes(rate);
    w.U32(AIFCCompressionType(int32_t(fOutputMode.mBitsPerChannel), int32_t(fOutputMode.mFormatFlags)));
    w.U16(0);
    w.Bytes({reinterpret_cast<const uint8_t*>("SSND"), 4});
    w.U32(data + 8);
    const auto count = int32_t(std::min<int64_t>(byteCount, kQTHeaderBytes - position));
    std::memcpy(out, header + position, size_t(count));
    if (byteCount > count)
        ReadCDBytes(out + count, byteCount - count, 0);
}

// ---- The factory

std::unique_ptr<CSoundFile> CSoundFile::OpenSoundFile(const TFSSpec& file,
                                                      const AudioStreamBasicDescription& mode)
{
    const auto open = [&](std::unique_ptr<CSoundFile> reader) {
        reader->Initialize(file);
        return reader;
    };
    // The tests of these readers open a reader for CD audio on the file: for that mode the reader a test
    // made is the one returned, rather than the file opened and parsed a second time.
    const bool cdAudio = IsSameSoundMode(mode, kSoundModeCD);
    try {
        tSoundInfo info;
        int64_t dataSize = 0;
        uint32_t compression = 0;
        if (CAIFFFile::IsValidAIFFFile(file, info, dataSize, compression))
            return open(std::make_unique<CAIFFFile>(mode));
        if (CSD2File::IsValidSD2File(file, info, dataSize, compression))
            return open(std::make_unique<CSD2File>(mode));
        if (CWaveSoundFile::IsValidWaveFile(file, info, dataSize, compression))
            return open(std::make_unique<CWaveSoundFile>(mode));
        if (cdAudio) {
            if (std::unique_ptr<CMPEGAudioFile> reader = CMPEGAudioFile::OpenIfValid(file, mode))
                return reader;
        } else if (CMPEGAudioFile::IsValidMP3File(file, nullptr)) {
            return open(std::make_unique<CMPEGAudioFile>(mode));
        }
        if (CMP2File::IsValidMP2File(file, nullptr))
            return open(std::make_unique<CMP2File>(mode));
        if (CAC3File::IsValidAC3File(file, nullptr))
            return open(std::make_unique<CAC3File>(mode));
        if (ImageProbe())
            if (std::unique_ptr<CSoundFile> track = ImageProbe()(file, mode))
                return track;
        if (cdAudio) {
            if (std::unique_ptr<COggVorbisSoundFile> reader = COggVorbisSoundFile::OpenIfValid(file, mode))
                return reader;
            if (std::unique_ptr<CFlacSoundFile> reader = CFlacSoundFile::OpenIfValid(file, mode))
                return reader;
        } else {
            if (COggVorbisSoundFile::IsValidOggVorbisFile(file, info, dataSize))
                return open(std::make_unique<COggVorbisSoundFile>(mode));
            if (CFlacSoundFile::IsValidFlacFile(file, info, dataSize))
                return open(std::make_unique<CFlacSoundFile>(mode));
        }
    } catch (...) {
        // A reader that accepted the file and then failed: the movie reader may still read it, though
        // not past a read that the device failed, nor with the memory that this one lacked.
        const int32_t code = CurrentExceptionCode();
        if (HandlingReadError() || code == kErrNotEnoughMemory || code == kErrNilPointer)
            throw;
        LogCaught();
    }
    auto movie = std::make_unique<CQTSoundFile>(mode);
    movie->Initialize(file);
    return movie;
}
