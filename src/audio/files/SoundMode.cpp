#include "audio/files/SoundMode.h"

#include "platform/Errors.h"

#include <bit>
#include <cstring>

AudioStreamBasicDescription CreateSoundMode(int32_t rate, int32_t channels, int32_t bits, int32_t flags)
{
    AudioStreamBasicDescription mode;
    mode.mSampleRate = double(rate);
    mode.mFormatID = kAudioFormatLinearPCM;
    mode.mFormatFlags = uint32_t(flags);
    mode.mBytesPerFrame = uint32_t(channels * ((bits + 7) / 8));
    mode.mBytesPerPacket = mode.mBytesPerFrame;
    mode.mFramesPerPacket = 1;
    mode.mChannelsPerFrame = uint32_t(channels);
    mode.mBitsPerChannel = uint32_t(bits);
    return mode;
}

AudioStreamBasicDescription SoundMode_BN(const AudioStreamBasicDescription& mode)
{
    AudioStreamBasicDescription swapped = mode;
    swapped.mSampleRate = std::bit_cast<double>(__builtin_bswap64(std::bit_cast<uint64_t>(mode.mSampleRate)));
    for (uint32_t* field : {&swapped.mFormatID, &swapped.mFormatFlags, &swapped.mBytesPerPacket,
                            &swapped.mFramesPerPacket, &swapped.mBytesPerFrame, &swapped.mChannelsPerFrame,
                            &swapped.mBitsPerChannel, &swapped.mReserved})
        *field = __builtin_bswap32(*field);
    return swapped;
}

bool IsSameSoundMode(const AudioStreamBasicDescription& a, const AudioStreamBasicDescription& b)
{
    return a.mSampleRate == b.mSampleRate && a.mFormatID == b.mFormatID && a.mFormatFlags == b.mFormatFlags &&
           a.mBytesPerPacket == b.mBytesPerPacket && a.mFramesPerPacket == b.mFramesPerPacket &&
           a.mBytesPerFrame == b.mBytesPerFrame && a.mChannelsPerFrame == b.mChannelsPerFrame &&
           a.mBitsPerChannel == b.mBitsPerChannel;
}

uint32_t ClassicPCMFormat(int32_t bits, int32_t flags)
{
    const auto code = [](const char (&c)[5]) { return uint32_t(platform::FourCharCode(c)); };
    const bool big = (flags & kSoundFlagBigEndian) != 0;
    if (flags & kSoundFlagFloat) {
        if (bits == 32)
            return big ? code("fl32") : code("23lf");
        if (bits == 64)
            return big ? code("fl64") : code("46lf");
        return code("lpcm");
    }
    switch (bits) {
    case 8: return (flags & kSoundFlagSigned) ? code("NONE") : code("raw ");
    case 16: return big ? code("twos") : code("sowt");
    case 24: return big ? code("in24") : code("42ni");
    case 32: return big ? code("in32") : code("23ni");
    default: return code("lpcm");
    }
}

uint32_t AIFCCompressionType(int32_t bits, int32_t flags)
{
    if (!(flags & kSoundFlagFloat) && (flags & kSoundFlagBigEndian) && (bits == 24 || bits == 32))
        return uint32_t(platform::FourCharCode("NONE"));
    return ClassicPCMFormat(bits, flags);
}
