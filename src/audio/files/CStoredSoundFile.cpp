/*
 * Turns requests for frames into byte reads within the sample data the parser located, and copies
 * a reader's native format into a tSoundInfo.
 */
#include "audio/files/CStoredSoundFile.h"

void CStoredSoundFile::ReadNativeFrames(int64_t firstFrame, int32_t frameCount, void* destination)
{
    const uint32_t bytes = GetNativeMode().mBytesPerFrame;
    // With 6-byte frames, 100 frames from frame 10 become 600 bytes at position 60; the byte count
    // must fit 32 bits.
    ReadNativeBytes(static_cast<char*>(destination), int32_t(int64_t(frameCount) * bytes),
                    firstFrame * bytes);
}

void CStoredSoundFile::ReadNativeBytes(char* destination, int32_t byteCount, int64_t position)
{
    ReadStoredBytes(fDataStart, fDataSize, destination, byteCount, position);
}

void FillSoundInfo(const CSoundFile& reader, tSoundInfo& info)
{
    const AudioStreamBasicDescription& mode = reader.GetNativeMode();
    info.channels = int16_t(mode.mChannelsPerFrame);
    info.bitsPerChannel = int16_t(mode.mBitsPerChannel);
    info.sampleRate = int32_t(mode.mSampleRate);
    // ProbeForCDAudio multiplies this by bytesPerFrame for its data size.
    info.frameCount = reader.GetNativeFrameCount();
    info.bytesPerFrame = int32_t(mode.mBytesPerFrame);
    info.one = 1;
    info.formatFlags = mode.mFormatFlags;
}
