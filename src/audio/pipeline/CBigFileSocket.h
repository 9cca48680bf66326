#pragma once

#include "audio/pipeline/CDataSocket.h"

#include <cstdint>

class CBigFile;

// Frames read from an open file. The file is not owned: it must stay open while the socket is used.
// Sequential reads go on at the file's mark. Reads stop at the last whole frame; a read that starts past
// the end is -50.
class CBigFilePullSocket : public CDataPullSocket {
public:
    CBigFilePullSocket(CBigFile* file, int32_t frameSize);

    int32_t Read(void* buffer, int32_t frames, int64_t position) override;
    int64_t GetFrameCount() const override;

private:
    CBigFile* fFile = nullptr;
};

// Frames written into an open file, at the mark or at a frame position. Not owned, as above.
class CBigFilePushSocket : public CDataPushSocket {
public:
    CBigFilePushSocket(CBigFile* file, int32_t frameSize);

    int32_t Write(const void* buffer, int32_t frames, int64_t position) override;

private:
    CBigFile* fFile = nullptr;
};
