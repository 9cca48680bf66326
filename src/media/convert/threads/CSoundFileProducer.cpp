/*
 * Copies a sound file's samples from first to last into the queue, in blocks of at most fReadSize
 * bytes, and closes with the end-of-data mark. The constructor opens the file and allocates the
 * one block that each read fills anew; Produce then runs the whole copy. Its failures leave as
 * exceptions, so its return value is always 0.
 */
#include "media/convert/threads/CSoundFileProducer.h"

#include "audio/files/CSoundFile.h"
#include "core/LException.h"
#include "media/convert/UPauseEncoder.h"
#include "media/convert/threads/CMediaEncoderBufferQueues.h"
#include "media/convert/threads/CMediaEncoderProgressHandler.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cstdio>
#include <new>

CSoundFileProducer::CSoundFileProducer(const TFSSpec& file, MediaEncoderBufferType type, int32_t readSize,
                                       const AudioStreamBasicDescription& format)
    : fType(type), fReadSize(readSize)
{
    // A read size of 0 would keep n at 0 and the loop in Produce would not end.
    if (readSize <= 0)
        LException::Throw(kErrParam);
    fSoundFile = CSoundFile::OpenSoundFile(file, format);
    fBlock.reset(new (std::nothrow) char[static_cast<size_t>(readSize)]());
    if (!fBlock)
        LException::Throw(kErrNilPointer);
    char name[256] = {};
    std::snprintf(name, sizeof name, "CSoundFileProducer soundMode:%d fileName:%s",
                  static_cast<int>(format.mSampleRate), file.GetName().UTF8().c_str());
    SetThreadName(name);
}

CSoundFileProducer::~CSoundFileProducer() = default;

int32_t CSoundFileProducer::Produce()
{
    if (!fQueues)
        LException::Throw(kErrNilPointer);
    const int64_t length = fSoundFile->GetSoundDataLength();
    fSoundFile->SetSoundMark(0);
    fMaxPosition = length;
    CMediaEncoderProgressHandler* handler = GetProgressHandler();
    int64_t position = 0;
    while (position < length) {
        UPauseEncoder::BlockWhilePaused();
        // The last block is the remainder: 10000 bytes at a read size of 4096 go as 4096, 4096 and
        // 1808.
        const auto n = static_cast<int32_t>(std::min<int64_t>(fReadSize, length - position));
        // The sound layer delivers exactly n bytes or throws, so no stale bytes of an earlier block
        // can pass for sound.
        fSoundFile->ReadSoundBytes(fBlock.get(), n);
        // A file cut off reads on as silence, which would pass for its missing sound.
        if (fSoundFile->CutOff())
            LException::Throw(kErrEndOfFile);
        fQueues->WriteData(fBlock.get(), n, fType, true);
        if (handler)
            handler->ProgressChanged(position + n, length);
        position += n;
    }
    // Flushed first, so that the last samples precede the end mark; an empty sound still sends the
    // mark.
    fQueues->FlushWriteBuffer();
    fQueues->WriteEOD();
    return 0;
}
