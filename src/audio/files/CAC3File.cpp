/*
 * Reads AC-3 files and serves them as stereo sound in 64-bit samples. IsValidAC3File tests a file
 * without opening it as a sound, while ParseSound prepares one for reading; both find the first
 * frame with CheckAC3Buffer, which decodes its header through ParseAc3, and both count frames with
 * FrameCount. ParseSound must run before samples are read, because it creates the decoder and
 * fills fInfo, on which ReadNativeBytes depends. GetAC3Length and ReadAC3Data bypass the decoder
 * and deal with the file's own bytes.
 */
#include "audio/files/CAC3File.h"

#include "audio/files/SoundMode.h"
#include "core/Log.h"

#include "audio/pipeline/CAC3DecoderSocket.h"
#include "audio/pipeline/CBigFileSocket.h"
#include "core/BitIO.h"
#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/types/CBigFile.h"
#include "core/types/UFSSpec.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kSampleRates[] = {48000, 44100, 32000};
constexpr int32_t kBitRates[] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                 192, 224, 256, 320, 384, 448, 512, 576, 640};
// Front and rear channels of each audio coding mode.
constexpr int kCodingModes[8][2] = {{1, 1}, {1, 0}, {2, 0}, {3, 0}, {2, 1}, {3, 1}, {2, 2}, {3, 2}};
// Also the size of the head that is examined. The longest frame the tables allow, 640 kbit/s at 32
// kHz, takes 3840 bytes, so the head still reaches the start of a second frame.
constexpr int64_t kSmallestFile = 4096;
constexpr int32_t kPacketFrames = 1536;
// A frame of two 64-bit samples takes 16 bytes, so a decoded packet is 24576 bytes.
constexpr int32_t kPacketBytes = kPacketFrames * 16;

void SwapPairs(uint8_t* bytes, size_t count)
{
    // An odd last byte stays where it is.
    for (size_t i = 0; i + 1 < count; i += 2)
        std::swap(bytes[i], bytes[i + 1]);
}

// The stream's frame count, from the index of its frames or their average length.
int32_t FrameCount(CBigFile& file, const AC3Info& info, std::vector<uint64_t>& index)
{
    const int64_t length = file.GetLength();
    if (length < kSmallestFile || length >= (int64_t(1) << 31))
        LException::Throw(kErrBadFileFormat);
    TRackPtr<CDataPullSocket> bytes(new CBigFilePullSocket(&file, 1));
    index = CAC3DecoderSocket::CollectChunks(bytes, uint32_t(info.gap));
    // The count is one less than the entries, so fewer than two say nothing about frames. The
    // estimate below then divides the length by gap plus frame, with at least 1 as divisor against
    // a division by zero.
    if (index.size() >= 2)
        return int32_t(index.size() - 1);
    // Frames of one size throughout, as the decoder finds them.
    return int32_t(std::min<int64_t>(length / std::max<int64_t>(info.gap + info.frameLength, 1), INT32_MAX));
}

}  // namespace

int32_t CAC3File::ParseAc3(const uint8_t* buffer, uint32_t size, AC3Info& info)
{
    info = {};
    if (!buffer || size < 8)
        return kErrParam;
    // At most 56 bits are read below, 7 bytes, which is why 8 bytes of input are enough.
    BitIO bits(const_cast<uint8_t*>(buffer), long(std::min<uint32_t>(size, 16)),
               long(std::min<uint32_t>(size, 16)));
    if (bits.GetBits(16) != 0x0B77)
        return kErrParam;
    bits.GetBits(16);
    const uint32_t rateCode = bits.GetBits(2);
    const uint32_t rateIndex = bits.GetBits(5);
    const uint32_t odd = bits.GetBits(1);
    if (rateCode == 3 || rateIndex > 18)
        return kErrParam;
    info.sampleRate = kSampleRates[rateCode];
    const int32_t kbits = kBitRates[rateIndex];
    info.bitRate = kbits * 1000;
    // A frame holds 1536 samples, which makes 96000 * kbits / rate words of 16 bits. 448 kbit/s at
    // 48000 Hz gives 896 words, 1792 bytes. At 44100 Hz the division leaves a remainder: 128
    // kbit/s gives 278 words, or 279 when the odd bit is set.
    const uint32_t words = uint32_t(96000 * kbits) / info.sampleRate;
    const bool remainder = uint32_t(96000 * kbits) % info.sampleRate != 0;
    info.frameLength = 2 * (words + (odd && remainder ? 1 : 0));
    // Refuses later stream versions, among them E-AC-3, which begins with the same sync word but
    // has a different header.
    if (bits.GetBits(5) > 8)
        return kErrParam;
    bits.GetBits(3);
    const uint32_t mode = bits.GetBits(3);
    // Front channels go in the top byte, rear channels in the next, and 0x100 marks the LFE
    // channel. Mode 7 with LFE gives 0x03020100 and 6 channels.
    info.channelLayout = uint32_t(kCodingModes[mode][0]) << 24 | uint32_t(kCodingModes[mode][1]) << 16;
    info.channels = int16_t(kCodingModes[mode][0] + kCodingModes[mode][1]);
    // These mix fields are present only in some modes. Their values are not used, but they must be
    // skipped exactly, or the LFE bit below is read from the wrong place.
    if ((mode & 1) && mode != 1)
        bits.GetBits(2);
    if (mode & 4)
        bits.GetBits(2);
    if (mode == 2)
        bits.GetBits(2);
    if (bits.GetBits(1)) {
        info.channelLayout |= 0x100;
        ++info.channels;
    }
    // A header knows only its own frame; callers that need the real number replace this with
    // FrameCount.
    info.frameCount = 1;
    return 0;
}

bool CAC3File::CheckAC3Buffer(uint8_t* buffer, uint32_t size, AC3Info* info)
{
    AC3Info found;
    uint32_t at = 0;
    bool swapped = false;
    bool synced = false;
    // Looks for the sync word at even offsets in the first 40 bytes only.
    for (uint32_t word = 0; word < 20 && at + 2 <= size; ++word, at += 2) {
        if (buffer[at] == 0x0B && buffer[at + 1] == 0x77) {
            synced = true;
            break;
        }
        if (buffer[at] == 0x77 && buffer[at + 1] == 0x0B) {
            synced = swapped = true;
            // Swaps the caller's buffer in place, so it stays swapped after the return. The offset
            // is even, so the pairs line up with the sync word.
            SwapPairs(buffer, size);
            break;
        }
    }
    if (!synced || ParseAc3(buffer + at, size - at, found) != 0)
        return false;
    found.gap = int32_t(at);
    found.byteSwapped = swapped;
    // The next frame, where the first one ends: its gap is what every frame has before it.
    if (!swapped) {
        // With the first frame at 8 and 1792 bytes long, the search starts at 1800; a sync word at
        // 1808 gives a gap of 8. If no valid second frame turns up, the first one's offset remains
        // as the gap.
        const uint32_t next = at + (found.frameLength & ~1u);
        for (uint32_t word = 0, p = next; word < 20 && p + 8 <= size; ++word, p += 2)
            if (buffer[p] == 0x0B && buffer[p + 1] == 0x77) {
                AC3Info second;
                if (ParseAc3(buffer + p, size - p, second) == 0) {
                    second.gap = int32_t(p - next);
                    found = second;
                }
                break;
            }
    }
    if (info)
        *info = found;
    return true;
}

bool CAC3File::HasAC3Extension(const TFSSpec& file)
{
    return file.GetName().HasSuffix(TCFString(".ac3"));
}

bool CAC3File::IsValidAC3File(const TFSSpec& file, AC3Info* info)
{
    if (info)
        *info = {};
    try {
        // Either the type code or the extension is enough to go on; the content decides after
        // that.
        if (file.GetFileType() != TypeCode("AC-3") && !HasAC3Extension(file))
            return false;
        CBigFile probe(file, true);
        probe.Open(kFileReadPermission);
        if (probe.GetLength() < kSmallestFile)
            return false;
        std::vector<uint8_t> head(kSmallestFile);
        probe.Read(head.data(), int32_t(head.size()), 0);
        AC3Info found;
        if (!CheckAC3Buffer(head.data(), uint32_t(head.size()), &found))
            return false;
        // Frames are counted only for a caller that wants the details, which spares the others a
        // walk through the file.
        if (info) {
            std::vector<uint64_t> index;
            found.frameCount = FrameCount(probe, found, index);
            *info = found;
        }
        return true;
    } catch (...) {
        if (HandlingReadError())
            throw;  // the file may well be of this kind: it cannot be read
        LogCaught();
        // A file whose frames cannot be walked is not one this reader can serve.
        if (info)
            *info = {};
        return false;
    }
}

CAC3File::CAC3File(const AudioStreamBasicDescription& outputMode) : CSoundFile(outputMode) {}

CAC3File::~CAC3File() = default;

void CAC3File::GetDecodeParams(int& mode, double& drcHigh, double& drcLow, double& gain) const
{
    // Without the settings (a tool, a test), what they start as: full dynamic-range control.
    const int32_t stereo = gPrefs ? gPrefs->GetAC3StereoOutputMode() : 0;
    // A mono stream ignores the stereo preference, of which only the low two bits count.
    mode = fInfo.channels < 2 ? 0x2001 : (stereo & 3) == 1 ? 0x2400 : 0x2002;
    drcHigh = gPrefs ? gPrefs->GetDolbyDRCHigh() : 1.0;
    drcLow = gPrefs ? gPrefs->GetDolbyDRCLow() : 1.0;
    gain = 1.0;
}

void CAC3File::ParseSound()
{
    // The old state goes first, so a parse that throws does not leave the previous stream's
    // details behind.
    fInfo = {};
    fDecoder.Release();
    CBigFile& file = *File();
    if (file.GetLength() < kSmallestFile)
        LException::Throw(kErrBadFileFormat);
    std::vector<uint8_t> head(kSmallestFile);
    file.Read(head.data(), int32_t(head.size()), 0);
    AC3Info info;
    if (!CheckAC3Buffer(head.data(), uint32_t(head.size()), &info))
        LException::Throw(kErrBadFileFormat);
    std::vector<uint64_t> index;
    info.frameCount = FrameCount(file, info, index);
    // Must come before GetDecodeParams, which chooses the mode from fInfo.channels.
    fInfo = info;
    int mode = 0;
    double drcHigh = 0, drcLow = 0, gain = 0;
    GetDecodeParams(mode, drcHigh, drcLow, gain);
    // Two channels whatever the stream holds: the decoder mixes it down to stereo.
    fDecoder = new CAC3DecoderSocket(TRackPtr<CDataPullSocket>(new CBigFilePullSocket(&file, 1)), 2, false,
                                     drcHigh, drcLow, gain);
    // Two channels of 64 bits are the 16 bytes per frame that kPacketBytes and ReadNativeFrames
    // count on; they have to change together.
    AudioStreamBasicDescription native = CreateSoundMode(int32_t(fInfo.sampleRate), 2, 64, 9);
    SetNativeMode(native, int64_t(fInfo.frameCount) * kPacketFrames);
}

void CAC3File::ReadNativeFrames(int64_t firstFrame, int32_t frameCount, void* destination)
{
    ReadNativeBytes(static_cast<char*>(destination), frameCount * 16, firstFrame * 16);
}

void CAC3File::ReadNativeBytes(char* destination, int32_t byteCount, int64_t position)
{
    if (position < 0 || byteCount < 0)
        LException::Throw(kErrParam);
    while (byteCount > 0) {
        // A request may start inside a packet and span several. Position 30000 falls in packet 1
        // at offset 5424, so this round copies at most 19152 bytes and the next starts on a packet
        // boundary.
        const int64_t packet = position / kPacketBytes;
        const int64_t offset = position - packet * kPacketBytes;
        const auto count = int32_t(std::min<int64_t>(byteCount, kPacketBytes - offset));
        if (packet < fInfo.frameCount) {
            const double* samples = fDecoder->LoadAC3Packet(packet);
            std::memcpy(destination, reinterpret_cast<const char*>(samples) + offset, size_t(count));
        } else {
            // Past the last frame the caller gets silence instead of an error, since zero bytes
            // are samples of 0.0.
            std::memset(destination, 0, size_t(count));
        }
        destination += count;
        position += count;
        byteCount -= count;
    }
}

int64_t CAC3File::GetAC3Length()
{
    // Takes off one gap per frame, which leaves the bytes of the frames themselves.
    return File()->GetLength() - int64_t(fInfo.gap) * fInfo.frameCount;
}

void CAC3File::ReadAC3Data(void* destination, int32_t count, int64_t position)
{
    if (count <= 0)
        return;
    File()->Read(destination, count, position);
}

void CAC3File::GetDescription(TCFString& name, TCFString& kind) const
{
    name = GetName();
    const int front = int(fInfo.channelLayout >> 24);
    const int rear = int((fInfo.channelLayout >> 16) & 0xFF);
    // Two independent mono channels are written "1+1"; other layouts use a slash, such as "3/2 +
    // LFE" for 0x03020100.
    const bool dualMono = front == 1 && rear == 1;
    kind = TCFString::CFPrintf("Dolby Digital %d%c%d%s", front, dualMono ? '+' : '/', rear,
                               (fInfo.channelLayout & 0x100) ? " + LFE" : "");
}
