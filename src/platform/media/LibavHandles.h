#pragma once

// For the writers of this folder: owners of the codec library's objects, and the program's error code
// for one of its failures.

#include "platform/AsideFile.h"
#include "platform/Errors.h"
#include "platform/Files.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

namespace platform::media {

struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
// An output container with the file it has open.
struct OutputFree {
    void operator()(AVFormatContext* f) const
    {
        if (f->pb != nullptr)
            avio_closep(&f->pb);
        avformat_free_context(f);
    }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using OutputPtr = std::unique_ptr<AVFormatContext, OutputFree>;

// The movie being written at `path`; removed unless it was finished.
struct Output {
    AVFormatContext* context = nullptr;
    std::string path;
    bool finished = false;
    Output() = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    ~Output()
    {
        if (context != nullptr) {
            if (context->pb != nullptr)
                avio_closep(&context->pb);
            avformat_free_context(context);
        }
        if (!finished && !path.empty())
            ::unlink(path.c_str());
    }
};

// A failure of the library as the program's code; `missing` is the one for a path that is not there
// (a file read, a folder written into). The library's own failures are input or output errors.
inline int32_t ErrorFromAV(int error, int32_t missing)
{
    if (error == AVERROR(ENOENT))
        return missing;
    if (error == AVERROR(ENOMEM))
        return kErrNotEnoughMemory;
    if (error < 0 && error > -4096)
        return ErrorFromErrno(-error);
    return kErrIO;
}

// Writes a movie beside `path` (`write` gets the name to write to and answers 0 or a code) and renames
// it into place once whole: an older file is replaced only by a finished one, and a failed write leaves
// nothing behind.
template <class Write>
int32_t WriteMovieAside(const std::string& path, Write&& write)
{
    AsideFile aside;
    if (const int32_t created = aside.Create(path))
        return created == kErrFileNotFound ? kErrFolderNotFound : created;
    const int32_t result = write(aside.OpenablePath().c_str());
    return result != kNoErr ? result : aside.Commit();
}

}  // namespace platform::media
