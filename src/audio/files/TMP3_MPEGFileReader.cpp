/*
 * Turns an MPEG audio file into sample frames that can be read in order or from any position.
 * Start passes over tags, takes the first frame as the model for the rest, and lets Scan check the
 * following frames and build a seek index. ReadAudioFrames then pulls samples through ReadDecoded,
 * which calls Feed when the decoder runs dry, while Seek uses the index and Prime to restart the
 * decoder midway. fPointer counts decoded sample frames from the start of the audio; the public
 * positions leave out the fSkip frames of encoder and decoder delay. An MPEG frame is a packet of
 * fSamplesPerFrame such sample frames.
 */
#include "audio/files/TMP3_MPEGFileReader.h"

#include "core/LException.h"
#include "core/threads/EventRecord.h"
#include "core/threads/LXThread.h"
#include "core/types/CBigFile.h"
#include "platform/ByteStream.h"
#include "platform/media/Mp3Decoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

constexpr int32_t kErrMemory = -108;
// A longer tag at the front is passed over unparsed, and one at the end is not taken as a tag.
constexpr int32_t kMostTagBytes = 0x1000000;
// Serves both ends: how far junk in front is searched for a frame, and the most junk accepted
// after the last one.
constexpr int32_t kJunkWindow = 16384;
// Scan remembers this many frame lengths, which bounds how far back ReferenceFrame can look.
constexpr int32_t kRingSize = 256;
constexpr int32_t kDecoderPhase = 8;

// Bit rates in kbit/s by index 1 to 14.
constexpr int32_t kMPEG1Layer1[] = {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448};
constexpr int32_t kMPEG1Layer2[] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
constexpr int32_t kMPEG1Layer3[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr int32_t kMPEG2Layer1[] = {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256};
constexpr int32_t kMPEG2Layer23[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};

// Rows follow the header's version field and columns its frequency field. Compute turns the
// reserved version 1 away before its zeros could be used as a divisor.
constexpr double kRates[4][3] = {
    {11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};

// Entry n is what byte n leaves after its eight bits have gone through the polynomial 0x8005,
// highest bit first, so that Add can take a whole byte per step.
std::array<uint16_t, 256> MakeCRCTable()
{
    std::array<uint16_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint16_t crc = uint16_t(n << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = uint16_t((crc & 0x8000) ? (crc << 1) ^ 0x8005 : crc << 1);
        table[n] = crc;
    }
    return table;
}

// Put together byte by byte, so `p` needs no alignment.
uint32_t Big32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

}  // namespace

// ---- CRC

void TMP3_CRC16::Add(const uint8_t* data, int32_t count)
{
    // The table is built at the first call. The sum carries on from call to call, which lets
    // CrossCheckCRC leave out bytes in the middle.
    static const std::array<uint16_t, 256> table = MakeCRCTable();
    for (int32_t i = 0; i < count; ++i)
        fValue = uint16_t((fValue << 8) ^ table[((fValue >> 8) ^ data[i]) & 0xFF]);
}

// ---- Frame headers

const int32_t* TMP3_FrameDescriptor::BitRates() const
{
    // The header counts layers backwards: 3 is Layer I, 2 is Layer II and 1 is Layer III. Version
    // 3 is MPEG-1. The tables begin at rate index 1, so callers reject 0 and 15 and subtract one.
    if (version == 3)
        return layer == 3 ? kMPEG1Layer1 : layer == 2 ? kMPEG1Layer2 : kMPEG1Layer3;
    return layer == 3 ? kMPEG2Layer1 : kMPEG2Layer23;
}

// Samples per frame divided by 8 bits and by the slot size: 1152 / 8 = 144, and for Layer I 384 /
// 8 / 4 = 12.
int32_t TMP3_FrameDescriptor::Coefficient() const
{
    if (layer == 3)
        return 12;
    if (layer == 2 || version == 3)
        return 144;
    return 72;  // Layer III of the lower sampling frequencies: half the samples
}

// Fills the descriptor field by field and gives 0 or an error, after which the fields are only
// partly set. For 0xFFFB9064 it finds MPEG-1 Layer III without CRC, 128,000 bit/s, 44,100 Hz and
// two channels: 144 * 128000 / 44100 gives 417 slots, a frame of 417 bytes and 32 bytes of side
// information.
int32_t TMP3_FrameDescriptor::Compute(uint32_t word)
{
    if ((word & 0xFFE00000) != 0xFFE00000)
        return kMP3NoSyncErr;
    header = word;
    version = (word >> 19) & 3;
    layer = (word >> 17) & 3;
    if (version == 1 || layer == 0)
        return kMP3BadHeaderErr;
    hasCRC = ((word >> 16) & 1) == 0;
    const uint32_t rateIndex = (word >> 12) & 15;
    // Index 0 means a free bit rate, from which no frame length can be worked out.
    if (rateIndex == 0)
        return kMP3BadHeaderErr;
    if (rateIndex == 15)
        return kMP3BadBitRateErr;
    bitRate = BitRates()[rateIndex - 1] * 1000.0;
    const uint32_t frequency = (word >> 10) & 3;
    if (frequency == 3)
        return kMP3BadHeaderErr;
    sampleRate = kRates[version][frequency];
    padding = (word >> 9) & 1;
    channelMode = (word >> 6) & 3;
    // The bit rates that MPEG-1 Layer II allows with each channel mode; the lower sampling frequencies
    // allow every one.
    if (layer == 2 && version == 3 && bitRate != 64000 &&
        ((channelMode != 3 && bitRate < 96000) || (channelMode == 3 && bitRate > 192000)))
        return kMP3BadBitRateErr;
    channels = channelMode == 3 ? 1 : 2;
    samplesPerFrame = layer == 3 ? 384 : (layer == 2 || version == 3) ? 1152 : 576;
    slotSize = layer == 3 ? 4 : 1;
    // Kept without the padding slot, because CrossCompute adds each frame's own padding to it.
    slots = int32_t(std::floor(Coefficient() * bitRate / sampleRate));
    frameLength = (slots + (padding ? 1 : 0)) * slotSize;
    sideInfoLength = layer != 1 ? 0 : version == 3 ? (channels == 1 ? 17 : 32) : (channels == 1 ? 9 : 17);
    return 0;
}

// Measures another frame against this one and gives its length, or a negative error. Sync,
// version, layer, frequency and channel mode must agree. The bit rate may vary in Layer III alone,
// and the CRC, padding and mode extension bits are not compared, which Prime relies on for the
// headers it makes.
int32_t TMP3_FrameDescriptor::CrossCompute(uint32_t word) const
{
    uint32_t mask = 0xFFFE0CC0;
    if (layer != 1)
        mask |= 0x0000F000;
    // A word that still has the sync bits is a frame of another kind; one without them is no frame
    // at all.
    if ((word & mask) != (header & mask))
        return (word & 0xFFE00000) == 0xFFE00000 ? kMP3HeaderMismatchErr : kMP3LostSyncErr;
    const uint32_t rateIndex = (word >> 12) & 15;
    const int32_t pad = (word >> 9) & 1;
    // The common case needs no division: 417 slots give 417 bytes, or 418 with padding.
    if (rateIndex == ((header >> 12) & 15))
        return (slots + pad) * slotSize;
    if (rateIndex == 0 || rateIndex == 15)
        return kMP3HeaderMismatchErr;
    const double rate = BitRates()[rateIndex - 1] * 1000.0;
    return (int32_t(std::floor(Coefficient() * rate / sampleRate)) + pad) * slotSize;
}

// The sum covers the last two header bytes and the side information, but not the stored sum at
// bytes 4 and 5. A frame without a CRC, or of another layer, passes unchecked.
bool TMP3_FrameDescriptor::CrossCheckCRC(const uint8_t* frame, int32_t length) const
{
    if (layer != 1 || !hasCRC)
        return true;
    if (length < 6 + sideInfoLength)
        return false;
    TMP3_CRC16 crc;
    crc.Add(frame + 2, 2);
    crc.Add(frame + 6, sideInfoLength);
    return crc.GetCRC() == (uint16_t(frame[4]) << 8 | frame[5]);
}

int32_t TMP3_FrameDescriptor::CrossCalcReferenceFrameIndex(const uint8_t* frame, const int16_t* lengths,
                                                           int32_t ringSize, int32_t index) const
{
    return ReferenceFrame(BackPointer(frame), lengths, ringSize, index);
}

// How many bytes before this frame its main data begins: 9 bits in MPEG-1, so up to 511, and 8
// bits otherwise, up to 255. The caller must have the bytes just after the header and CRC at hand.
int32_t TMP3_FrameDescriptor::BackPointer(const uint8_t* frame) const
{
    if (layer != 1)
        return 0;
    const uint8_t* at = frame + (hasCRC ? 6 : 4);
    return version == 3 ? (at[0] << 1 | at[1] >> 7) : at[0];
}

// Walks back from `index`, taking off the main data each earlier frame holds, until `back` is used
// up. With frames of 417 bytes, no CRC and 32 bytes of side information each holds 381, so a back
// pointer of 500 leads to index - 2. If the data runs out first, the answer is frame 0.
int32_t TMP3_FrameDescriptor::ReferenceFrame(int32_t back, const int16_t* lengths, int32_t ringSize,
                                             int32_t index) const
{
    if (layer != 1 || index == 0 || back == 0)
        return index;
    for (int32_t k = index - 1; k >= 1; --k) {
        // A full turn back, the slot holds the length of a later frame, so the walk ends here.
        if (k % ringSize == index % ringSize)
            return k;
        back -= lengths[k % ringSize] - 4 - sideInfoLength - (hasCRC ? 2 : 0);
        if (back <= 0)
            return k;
    }
    return 0;
}

// A value the frame does not give stays -1. `frames` comes out in sample frames, unlike
// fRecordedFrames, which counts MPEG frames. `frame` must hold frameLength bytes.
bool TMP3_FrameDescriptor::IsXingFrame(const uint8_t* frame, int32_t& bytes, int32_t& frames) const
{
    bytes = frames = -1;
    if (layer != 1)
        return false;
    int32_t at = sideInfoLength + 4 + (hasCRC ? 2 : 0);
    if (at + 8 > frameLength || std::memcmp(frame + at, "Xing", 4) != 0)
        return false;
    // The flags are a big-endian word whose low byte says which fields follow, so a field's place
    // depends on those before it.
    const uint8_t flags = frame[at + 7];
    at += 8;
    if (flags & 1) {
        if (at + 4 > frameLength)
            return false;
        frames = int32_t(Big32(frame + at)) * samplesPerFrame;
        at += 4;
    }
    if (flags & 2) {
        if (at + 4 > frameLength)
            return false;
        bytes = int32_t(Big32(frame + at));
    }
    return true;
}

// ---- The reader

TMP3_MPEGFileReader::TMP3_MPEGFileReader(CBigFile& file, bool strongChecking, int32_t bufferSize,
                                         int32_t blockSize, int32_t minimumBlocks)
    : fStrongChecking(strongChecking), fStream(file, bufferSize, blockSize, minimumBlocks),
      fInitialBufferSize(bufferSize)
{
}

TMP3_MPEGFileReader::~TMP3_MPEGFileReader() = default;

// Held fixed after Start, because SeekDecoded finds its index entry by dividing by the same
// quantum that Scan used.
void TMP3_MPEGFileReader::SetIndexFrameQuant(int32_t quantum)
{
    if (fState == kCreated)
        fQuantum = std::clamp(quantum, 1, 64);
}

TMP3_TagInformation* TMP3_MPEGFileReader::GetTagInformation(int32_t index) const
{
    return index >= 0 && index < int32_t(fTags.size()) ? fTags[size_t(index)] : nullptr;
}

int32_t TMP3_MPEGFileReader::Start(bool requireLayerIII)
{
    if (fState != kCreated)
        return kMP3StateErr;
    // Set before anything can fail, so that each early return leaves the reader unusable and a
    // second Start is refused.
    fState = kFailed;
    const int32_t fileLength = fStream.GetFileLength();
    uint8_t last[128] = {};
    const bool haveLast = fileLength >= 128;
    // Read past the buffer, so the stream still stands at the front for the tag and header checks.
    if (haveLast && fStream.ReadUncached(last, fileLength - 128, 128) != 128)
        return kMP3ShortDataErr;
    if (fStream.RequestData(10, true, false) < 10)
        return kMP3ShortDataErr;
    const int32_t tagSize = TMP3_ID3v2Tag::CheckStartOfTag(fStream.Deref(0));
    if (tagSize > 0) {
        if (tagSize > fileLength)
            return kMP3ShortDataErr;
        if (tagSize <= kMostTagBytes) {
            // ParseTag wants the whole tag in one piece, so the buffer may grow to hold it.
            // LimitBuffer takes that growth back at the end.
            const int32_t got = fStream.RequestData(tagSize, true, true);
            if (got < 0)
                return got;
            if (got < tagSize)
                return kMP3ShortDataErr;
            auto tag = std::make_unique<TMP3_ID3v2Tag>(nullptr, 0);
            // A tag that does not parse is not listed, but it is passed over all the same.
            if (tag->ParseTag(fStream.Deref(0), tagSize) == 0) {
                fV2 = std::move(tag);
                fTags.push_back(fV2.get());
            }
            fStream.FlushData(tagSize);
        } else {
            fStream.Seek(tagSize);
        }
    }
    if (fStream.RequestData(4, true, false) < 4)
        return kMP3ShortDataErr;
    int32_t result = fFirst.Compute(Big32(fStream.Deref(0)));
    if (result == kMP3NoSyncErr && fUnknownHeaders) {
        const int32_t window = fStream.RequestData(kJunkWindow, true, false);
        if (window < 0)
            return window;
        int32_t found = -1;
        // Looks for eleven set bits, the start of a frame header. The first match is the only one
        // tried: if it is no valid header, Start gives up.
        for (int32_t i = 0; i + 1 < window; ++i)
            if (*fStream.Deref(i) == 0xFF && (*fStream.Deref(i + 1) & 0xE0) == 0xE0) {
                found = i;
                break;
            }
        if (found < 0)
            return kMP3NoSyncErr;
        fStream.FlushData(found);
        if (fStream.RequestData(4, true, false) < 4)
            return kMP3ShortDataErr;
        result = fFirst.Compute(Big32(fStream.Deref(0)));
    }
    if (result != 0)
        return result;
    // The whole frame has to be buffered, as both the CRC check and TakeInformationFrame look
    // inside it.
    if (fStream.RequestData(fFirst.frameLength, true, false) < fFirst.frameLength)
        return kMP3ShortDataErr;
    if (!fFirst.CrossCheckCRC(fStream.Deref(0), fFirst.frameLength))
        return kMP3LostSyncErr;
    if (requireLayerIII && fFirst.layer != 1)
        return kMP3WrongLayerErr;
    // This may consume the frame and put the next one in fFirst, so the audio start and the sizes
    // below are taken afterwards.
    TakeInformationFrame();
    fAudioStart = fStream.Tell();
    fAudioLength = fStream.LeftTillEOF();
    fSamplesPerFrame = fFirst.samplesPerFrame;
    fBytesPerOutputFrame = fFirst.channels * int32_t(fFloatSamples ? sizeof(float) : sizeof(int16_t));
    try {
        // Room for one decoded MPEG frame: 1152 frames of 16-bit stereo take 4608 bytes.
        fOutput.assign(size_t(fSamplesPerFrame) * size_t(fBytesPerOutputFrame), 0);
    } catch (const std::bad_alloc&) {
        return kErrMemory;
    }
    using platform::media::Mp3Decoder;
    fDecoder = Mp3Decoder::Create(fFloatSamples ? Mp3Decoder::Samples::kFloat : Mp3Decoder::Samples::kShort);
    if (!fDecoder)
        return kMP3NoDecoderErr;
    // The 128 bytes count as a tag only if the first frame of audio still fits before them. The
    // cut comes before the footer test below, which looks at the new end.
    if (haveLast && fileLength - fFirst.frameLength - fAudioStart > 127 && std::memcmp(last, "TAG", 3) == 0) {
        fV1 = std::make_unique<TMP3_ID3v1Tag>(last);
        fTags.push_back(fV1.get());
        fStream.CutFromEOF(128);
        fAudioLength -= 128;
    }
    // A tag at the end, told by its footer (before the 128-byte tag when there is one).
    if (fStream.LeftTillEOF() - fFirst.frameLength >= 20) {
        uint8_t footer[10];
        const int32_t end = fStream.GetFileLength();
        if (fStream.ReadUncached(footer, end - 10, 10) == 10) {
            const int32_t size = TMP3_ID3v2Tag::CheckEndOfTag(footer);
            // The tag must leave room for the first frame of audio.
            if (size > 0 && size <= fStream.LeftTillEOF() - fFirst.frameLength && size <= kMostTagBytes) {
                std::vector<uint8_t> bytes(static_cast<size_t>(size));
                auto tag = std::make_unique<TMP3_ID3v2Tag>(nullptr, 0);
                // The cut waits for the parse: a tag that fails it stays in the stream, and Scan
                // judges those bytes as frames.
                if (fStream.ReadUncached(bytes.data(), end - size, size) == size &&
                    tag->ParseTag(bytes.data(), size) == 0) {
                    fAppended = std::move(tag);
                    fTags.push_back(fAppended.get());
                    fStream.CutFromEOF(size);
                    fAudioLength -= size;
                }
            }
        }
    }
    // Without the scan there is no index and no frame count, and fState does not become kReading.
    // The tags and the first frame's description are set by now.
    if (!fStrongChecking)
        return -1;
    if (const int32_t scanned = Scan())
        return scanned;
    // Needs the frame counts that Scan has just made.
    Trim();
    if (fStream.Seek(fAudioStart) != fAudioStart)
        return kMP3StateErr;
    // Feed and Prime ask for data without letting the buffer grow, so fInitialBufferSize has to
    // hold the largest frame.
    if (const int32_t limited = fStream.LimitBuffer(fInitialBufferSize); limited < 0)
        return limited;
    Clear();
    fPointer = 0;
    fState = kReading;
    return 0;
}

// Looks for an encoder's record in the first frame and, when there is one, consumes that frame so
// that it is not heard as sound. A value that was not found stays -1.
void TMP3_MPEGFileReader::TakeInformationFrame()
{
    fRecordedFrames = fEncoderDelay = fEncoderPadding = -1;
    // The record follows the side information: for MPEG-1 stereo without CRC at 4 + 32 = 36.
    const int32_t at = 4 + (fFirst.hasCRC ? 2 : 0) + fFirst.sideInfoLength;
    if (fFirst.frameLength < at + 8)
        return;
    platform::Reader<platform::ByteOrder::kBigEndian> in(
        {fStream.Deref(at), size_t(fFirst.frameLength - at)});
    const std::span<const uint8_t> tag = in.Bytes(4);
    // The other encoders' record stands 32 bytes after the frame header, whatever the side information;
    // it names no delays, so the frame is only passed over.
    constexpr int32_t kVBRIRecord = 36;
    const bool vbri = fFirst.layer == 1 && fFirst.frameLength >= kVBRIRecord + 4 &&
                      std::memcmp(fStream.Deref(kVBRIRecord), "VBRI", 4) == 0;
    if (!vbri && std::memcmp(tag.data(), "Xing", 4) != 0 && std::memcmp(tag.data(), "Info", 4) != 0)
        return;
    if (!vbri) {
        try {
            constexpr uint32_t kHasFrames = 1, kHasBytes = 2, kHasTable = 4, kHasQuality = 8;
            const uint32_t flags = in.U32();
            // Capped so that the unsigned count cannot turn negative and be taken for unknown.
            if (flags & kHasFrames)
                fRecordedFrames = int32_t(std::min<uint32_t>(in.U32(), INT32_MAX));
            // Each field is there only if its flag is set; skipping the wrong amount would put the
            // delays out of place.
            in.Skip((flags & kHasBytes ? 4 : 0) + (flags & kHasTable ? 100 : 0) +
                    (flags & kHasQuality ? 4 : 0));
            const std::span<const uint8_t> encoder = in.Bytes(9);
            // Its revision and method, low-pass, peak, two gains, flags and bit rate precede the delays.
            in.Skip(12);
            // Two 12-bit numbers in three bytes: 0x240480 is a delay of 0x240 = 576 and a padding
            // of 0x480 = 1152.
            const uint32_t delays = uint32_t(in.U8()) << 16 | uint32_t(in.U8()) << 8 | in.U8();
            // Only encoders known to write the record are taken at their word; others leave the field to
            // chance.
            for (const char* known : {"LAME", "Lavf", "Lavc"})
                if (std::memcmp(encoder.data(), known, 4) == 0) {
                    fEncoderDelay = int32_t(delays >> 12);
                    fEncoderPadding = int32_t(delays & 0xFFF);
                }
        } catch (const LException&) {
            // A frame too short for the record: it is still no sound.
        }
    }
    fStream.FlushData(fFirst.frameLength);
    // The frames of sound are measured against the first of them: an encoder may give the information
    // frame a channel mode of its own.
    TMP3_FrameDescriptor next;
    // Tested left to right: the length and CRC mean something only after Compute has succeeded. If
    // a test fails, fFirst stays as it was and Scan decides what follows.
    if (fStream.RequestData(4, true, false) == 4 && next.Compute(Big32(fStream.Deref(0))) == 0 &&
        next.layer == fFirst.layer &&
        fStream.RequestData(next.frameLength, true, false) == next.frameLength &&
        next.CrossCheckCRC(fStream.Deref(0), next.frameLength))
        fFirst = next;
}

// Works out which of the decoded frames are the sound that was encoded. Without recorded delays
// the whole of it counts.
void TMP3_MPEGFileReader::Trim()
{
    fAudioFrames = fDecodedFrames;
    fSkip = 0;
    if (fEncoderDelay < 0)
        return;
    // The decoder gives each sample this many frames late; the encoder counted its padding with it.
    constexpr int64_t kDecoderDelay = 529;
    const int64_t frames = fRecordedFrames >= 0 ? fRecordedFrames : fMPEGFrames;
    // With 100 MPEG frames of 1152, a delay of 576 and a padding of 1152, the end is 115200 - 1152
    // + 529 = 114577 and the skip 576 + 529 = 1105. That leaves 113472 frames, which is 115200
    // less delay and padding. The end cannot pass what the decoder will give.
    const int64_t end =
        std::min(frames * fSamplesPerFrame - fEncoderPadding + kDecoderDelay, int64_t(fDecodedFrames));
    fSkip = int32_t(std::clamp<int64_t>(fEncoderDelay + kDecoderDelay, 0, std::max<int64_t>(end, 0)));
    fAudioFrames = int32_t(std::max<int64_t>(end - fSkip, 0));
}

// Goes through the audio once from fAudioStart, checks each frame against fFirst, and adds an
// index entry every fQuantum frames. It gives 0 or the error that stopped it, and leaves the
// stream at its end, so Start has to seek back.
int32_t TMP3_MPEGFileReader::Scan()
{
    std::array<int16_t, kRingSize> lengths{};
    std::array<int16_t, kRingSize> backPointers{};
    int32_t i = 0;
    fIndex.clear();
    fIndex.reserve(128);
    while (fStream.LeftTillEOF() > 0) {
        const int32_t headerBytes = fStream.RequestData(4, true, false);
        if (headerBytes < 0)
            return headerBytes;
        // One to three bytes cannot be a header. They are cut off when allowed, so that Feed does
        // not meet them later.
        if (headerBytes < 4) {
            if (!fExtraPadBytes)
                return kMP3ShortDataErr;
            fStream.CutFromEOF(headerBytes);
            fAudioLength -= headerBytes;
            break;
        }
        const int32_t length = fFirst.CrossCompute(Big32(fStream.Deref(0)));
        // Junk at the end is accepted only where the sync is gone, little of the file is left and
        // at least 50 frames have passed, so that a file which is not MPEG audio is still refused.
        if (length == kMP3LostSyncErr && fUnknownTrailers && fStream.LeftTillEOF() <= kJunkWindow &&
            i >= 50) {
            const int32_t rest = fStream.LeftTillEOF();
            fStream.CutFromEOF(rest);
            fAudioLength -= rest;
            break;
        }
        if (length < 0)
            return length;
        if (length < 4)
            return kMP3LostSyncErr;
        const int32_t got = fStream.RequestData(length, true, false);
        if (got < 0)
            return got;
        // Only the last frame can come up short. With more than 12 bytes of it present it is kept,
        // and Feed makes up the missing bytes with zeros.
        if (got < length) {
            if (!fCutOffTail || got <= 12)
                return kMP3ShortDataErr;
            fMissingTail = length - got;
        }
        if (!fFirst.CrossCheckCRC(fStream.Deref(0), got))
            return kMP3LostSyncErr;
        const int32_t offset = fStream.Tell() - fAudioStart;
        lengths[size_t(i % kRingSize)] = int16_t(std::min(length, 32767));
        // A frame too short to hold its back pointer is taken to borrow nothing.
        backPointers[size_t(i % kRingSize)] =
            int16_t(got >= 6 + (fFirst.hasCRC ? 2 : 0) ? fFirst.BackPointer(fStream.Deref(0)) : 0);
        if (i % fQuantum == 0) {
            // A frame's sound also rests on the two frames before it: the overlap of their transforms
            // and the synthesis filter's memory. Decoding for frame i starts at frame i - 2, given the
            // main data that frame borrows from those before it (see Prime).
            IndexEntry entry;
            entry.frame = std::max(i - 2, 0);
            // Starts as the place of frame i and is moved back over the two frames before it. With
            // a quantum of 10, the entry made at i = 20 is number 2, belongs to frame 18, and its
            // offset is less by the lengths of frames 18 and 19.
            entry.offset = offset;
            for (int32_t k = entry.frame; k < i; ++k)
                entry.offset -= lengths[size_t(k % kRingSize)];
            const int32_t reference = fFirst.ReferenceFrame(backPointers[size_t(entry.frame % kRingSize)],
                                                            lengths.data(), kRingSize, entry.frame);
            // Moved further back to the first frame whose main data is needed; it equals the
            // offset when nothing is borrowed.
            entry.reservoir = entry.offset;
            for (int32_t k = reference; k < entry.frame; ++k)
                entry.reservoir -= lengths[size_t(k % kRingSize)];
            try {
                fIndex.push_back(entry);
            } catch (const std::bad_alloc&) {
                return kErrMemory;
            }
        }
        fStream.FlushData(got);
        ++i;
    }
    fMPEGFrames = i;
    fDecodedFrames = int32_t(std::min<int64_t>(int64_t(i) * fSamplesPerFrame, INT32_MAX));
    return 0;
}

// Forgets what was fed and held, but leaves the stream and the decoder alone; Rewind and Prime
// reset those themselves.
void TMP3_MPEGFileReader::Clear()
{
    fPending = 0;
    fOutputRead = 0;
    fOutputFill = 0;
    fInputEnded = false;
}

// Hands the decoder one MPEG frame and, at the end of the stream, tells it that no more will come.
// Gives 0 or a negative error.
int32_t TMP3_MPEGFileReader::Feed()
{
    const int32_t headerBytes = fStream.RequestData(4, false, false);
    if (headerBytes < 0)
        return Fail(headerBytes);
    if (headerBytes == 4) {
        const int32_t length = fFirst.CrossCompute(Big32(fStream.Deref(0)));
        if (length < 0)
            return Fail(length);
        const int32_t got = fStream.RequestData(length, false, false);
        if (got < 0)
            return Fail(got);
        if (fDecoder->Fill(fStream.Deref(0), got) != got)
            return Fail(kMP3DecoderErr);
        fStream.FlushData(got);
        // Sample frames owed by the decoder. ReadDecoded counts them down and uses them to tell a
        // finished stream from a decoder that stopped early.
        fPending += fSamplesPerFrame;
    }
    // Four bytes or fewer cannot hold another frame, so the input ends with this call.
    if (fStream.LeftTillEOF() <= 4) {
        static const uint8_t kZeros[128] = {};
        // The zeros bring a cut-off last frame up to the length its header names, so that the
        // decoder can finish it.
        for (int32_t missing = fMissingTail; missing > 0;) {
            const int32_t piece = std::min(missing, 128);
            if (fDecoder->Fill(kZeros, piece) != piece)
                return Fail(kMP3DecoderErr);
            missing -= piece;
        }
        fDecoder->SetInputEof();
        fInputEnded = true;
    }
    return 0;
}

// Gives the trimmed sound and returns how many frames were real. What remains of `count` is filled
// with silence: with 100 frames left and 300 asked for, 100 are read and 200 zeroed.
int32_t TMP3_MPEGFileReader::ReadAudioFrames(void* destination, int32_t count)
{
    // ReadDecoded answers for these cases with its own error, zero or silence.
    if (!Usable() || count <= 0)
        return ReadDecoded(destination, count);
    // At the start of the audio the lead-in is still ahead. It has to be decoded and dropped, not
    // jumped over, as the decoder builds up its state from it.
    if (fState == kReading && fPointer < fSkip)
        if (const int32_t skipped = ReadDecoded(nullptr, fSkip - fPointer); skipped < 0)
            return skipped;
    const int32_t take = std::clamp(fAudioFrames - GetAudioFramePointer(), 0, count);
    const int32_t got = take > 0 ? ReadDecoded(destination, take) : 0;
    if (got < 0)
        return got;
    if (destination)
        std::memset(static_cast<uint8_t*>(destination) + size_t(got) * size_t(fBytesPerOutputFrame), 0,
                    size_t(count - got) * size_t(fBytesPerOutputFrame));
    return got;
}

// Reads from the untrimmed stream at fPointer. A null destination decodes and discards, which is
// how the lead-in and the last stretch of a seek are passed.
int32_t TMP3_MPEGFileReader::ReadDecoded(void* destination, int32_t count)
{
    if (fState == kEnded) {
        if (destination && count > 0)
            std::memset(destination, 0, size_t(count) * size_t(fBytesPerOutputFrame));
        return 0;
    }
    if (fState != kReading)
        return kMP3StateErr;
    if (count <= 0)
        return 0;
    auto* out = static_cast<uint8_t*>(destination);
    int32_t delivered = 0;
    // In ticks of about 1/60 second: a long read lets other threads run before its next decode,
    // after 2 ticks at first and then 4 ticks after each pause.
    uint32_t deadline = TickCount() + 2;
    // Hands out what an earlier decode left in fOutput. Once that is used up both marks return to
    // 0, which the end test below relies on.
    const auto copyHeld = [&] {
        const int32_t held = fOutputFill - fOutputRead;
        const int32_t take = std::min(held, count - delivered);
        if (take > 0 && out)
            std::memcpy(out + size_t(delivered) * size_t(fBytesPerOutputFrame),
                        fOutput.data() + size_t(fOutputRead) * size_t(fBytesPerOutputFrame),
                        size_t(take) * size_t(fBytesPerOutputFrame));
        fOutputRead += take;
        delivered += take;
        if (fOutputRead == fOutputFill)
            fOutputRead = fOutputFill = 0;
    };
    while (delivered < count) {
        copyHeld();
        if (delivered == count)
            break;
        bool produced = false;
        if (fPending > 0) {
            // A whole MPEG frame goes straight to the caller when it fits; otherwise it is decoded
            // into fOutput and handed out in parts. fOutput is empty by now, since copyHeld has
            // drained it without filling the request.
            const bool direct = out && count - delivered >= fSamplesPerFrame;
            uint8_t* into = direct ? out + size_t(delivered) * size_t(fBytesPerOutputFrame) : fOutput.data();
            if (TickCount() > deadline) {
                LXThread::Yield(nullptr);
                deadline = TickCount() + 4;
            }
            int bytes = 0;
            const auto status = fDecoder->DecodeFrame(into, fSamplesPerFrame * fBytesPerOutputFrame, bytes);
            if (status == platform::media::Mp3Decoder::Status::kFailed)
                return Fail(kMP3DecoderErr);
            // Held to what is owed, so that fPending cannot fall below zero.
            const int32_t frames = std::min(bytes / fBytesPerOutputFrame, fPending);
            fPending -= frames;
            if (frames > 0) {
                produced = true;
                if (direct)
                    delivered += frames;
                else
                    fOutputFill = frames;
            } else if (fInputEnded) {
                // Everything fed must come out; a decoder that stops short has failed.
                return Fail(kMP3DecoderErr);
            }
        }
        // Goes round again to hand out what was decoded before anything more is fed.
        if (produced)
            continue;
        // The end needs all three: nothing held, no more input and nothing owed. The rest of the
        // destination is silence, as it is for later reads in kEnded.
        if (fOutputFill == 0 && fInputEnded && fPending == 0) {
            fState = kEnded;
            if (out)
                std::memset(out + size_t(delivered) * size_t(fBytesPerOutputFrame), 0,
                            size_t(count - delivered) * size_t(fBytesPerOutputFrame));
            break;
        }
        if (!fInputEnded)
            if (const int32_t fed = Feed(); fed < 0)
                return fed;
    }
    // Discarded frames count as well, so fPointer remains the place in the stream.
    fPointer += delivered;
    return delivered;
}

int32_t TMP3_MPEGFileReader::Rewind()
{
    if (!Usable())
        return kMP3StateErr;
    if (fStream.Seek(fAudioStart) != fAudioStart)
        return Fail(kMP3StateErr);
    // Clears what the decoder remembers of the frames last read, which would otherwise sound into
    // the first one.
    fDecoder->Reset();
    Clear();
    fPointer = 0;
    fState = kReading;
    return 0;
}

int32_t TMP3_MPEGFileReader::Seek(int32_t target)
{
    if (!Usable())
        return kMP3StateErr;
    // The target is a place in the trimmed sound; fSkip turns it into one in the decoded stream.
    return SeekDecoded(std::clamp(target, 0, fAudioFrames) + fSkip);
}

int32_t TMP3_MPEGFileReader::SeekDecoded(int32_t target)
{
    target = std::clamp(target, 0, fDecodedFrames);
    if (target == fPointer || fIndex.empty())
        return 0;
    // A short way forward is simply decoded. Going back, or further ahead than one quantum (11,520
    // frames for 10 MPEG frames of 1152), starts from the index.
    if (target < fPointer || target - fPointer > fQuantum * fSamplesPerFrame) {
        // A target at the very end would name a frame past the last one, so it is held to the
        // last.
        const int32_t frame = std::min(target / fSamplesPerFrame, std::max(fMPEGFrames - 1, 0));
        const size_t entry = std::min(size_t(frame / fQuantum), fIndex.size() - 1);
        if (const int32_t primed = Prime(fIndex[entry]); primed < 0)
            return Fail(primed);
        fState = kReading;
    }
    // Prime stops before the target and the rest is decoded and dropped. With a quantum of 10 and
    // 1152 samples, target 30,000 lies in MPEG frame 26 and uses entry 2, for frame 18. Two silent
    // frames put fPointer at 16 * 1152 = 18432, and 11,568 frames are discarded.
    const int32_t skipped = ReadDecoded(nullptr, target - fPointer);
    return skipped < 0 ? skipped : 0;
}

// Brings the decoder to an index entry as if it had read up to there. It gathers the borrowed main
// data, resets the decoder, feeds it silent frames with that data at their end, and leaves the
// stream at the entry's own frame for Feed. A negative result means the decoder is not ready for
// use.
int32_t TMP3_MPEGFileReader::Prime(const IndexEntry& at)
{
    // The main data that the entry's frame borrows from the frames before it.
    if (fStream.Seek(fAudioStart + at.reservoir) != fAudioStart + at.reservoir)
        return kMP3StateErr;
    const int32_t sideEnd = 4 + (fFirst.hasCRC ? 2 : 0) + fFirst.sideInfoLength;
    std::vector<uint8_t> borrowed;
    for (int32_t offset = at.reservoir; offset < at.offset;) {
        if (fStream.RequestData(4, false, false) < 4)
            return kMP3ShortDataErr;
        const int32_t length = fFirst.CrossCompute(Big32(fStream.Deref(0)));
        // A frame that ends inside its side information has no main data to copy.
        if (length < sideEnd)
            return length < 0 ? length : kMP3LostSyncErr;
        if (fStream.RequestData(length, false, false) < length)
            return kMP3ShortDataErr;
        // Only the main data is gathered, since a back pointer does not count headers and side
        // information.
        borrowed.insert(borrowed.end(), fStream.Deref(sideEnd), fStream.Deref(0) + length);
        fStream.FlushData(length);
        offset += length;
    }
    // The frames walked must end exactly at the entry, or the borrowed data would belong to
    // another frame.
    if (fStream.Tell() != fAudioStart + at.offset)
        return kMP3StateErr;
    int32_t back = 0;
    if (at.frame > 0 && fStream.RequestData(sideEnd, false, false) >= sideEnd)
        back = std::min(fFirst.BackPointer(fStream.Deref(0)), int32_t(borrowed.size()));
    fDecoder->Reset();
    // Must come before the filling below, which adds to fPending.
    Clear();
    // The decoder cannot decode a frame whose borrowed main data it has not seen, and such a frame leaves
    // its state where it was; how many come at a fresh start depends on the stream. And its state
    // follows the frames it has decoded: the rounding of its sums shifts with the granules and time
    // slots it has been through, in steps that repeat every kDecoderPhase frames. So it is given silent
    // frames of its own that it decodes in full, as many as bring it in step with a straight read, and
    // the last of them carries the borrowed main data at its end.
    const int32_t silent = at.frame == 0 ? 0 : (at.frame - 1) % kDecoderPhase + 1;
    uint32_t header =
        (fFirst.header | 0x00010000) & ~uint32_t(0x0000F230);  // no CRC, padding, mode extension
    header |= 14u << 12;  // the highest bit rate, to hold the most main data
    const int32_t length = fFirst.CrossCompute(header);
    // The filler must hold its header, its side information and the borrowed bytes. At 44,100 Hz
    // an MPEG-1 Layer III stereo filler has 1044 bytes, which leaves 1008 for at most 511.
    if (length < 4 + fFirst.sideInfoLength + back)
        return kMP3StateErr;
    std::vector<uint8_t> filler(size_t(length), 0);
    // The rest of the filler stays zero, side information included, so it codes no sound.
    for (int shift = 24, k = 0; shift >= 0; shift -= 8, ++k)
        filler[size_t(k)] = uint8_t(header >> shift);
    for (int32_t n = 1; n <= silent; ++n) {
        // The borrowed bytes go at the very end of the last filler, because the real frame counts
        // back from where that one stops.
        if (n == silent)
            std::copy(borrowed.end() - back, borrowed.end(), filler.end() - back);
        if (fDecoder->Fill(filler.data(), length) != length)
            return kMP3DecoderErr;
        fPending += fSamplesPerFrame;
    }
    // The silent frames stand in for the ones just before the entry. Counting from there lets
    // SeekDecoded drop their output along with the rest before the target.
    fPointer = (at.frame - silent) * fSamplesPerFrame;
    return 0;
}
