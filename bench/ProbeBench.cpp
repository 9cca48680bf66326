// Describes media files as the program does when they are dropped, and reports each one's kind, streams,
// length and the seconds the description took:
//   probe_bench FILE...
#include "media/convert/probe/CFileInfo.h"

#include <array>
#include <chrono>
#include <cstdio>

namespace {

std::array<char, 5> FourChar(uint32_t code)
{
    std::array<char, 5> text{};
    for (int i = 0; i < 4; ++i) {
        const char c = char(code >> (24 - 8 * i));
        text[size_t(i)] = c >= ' ' && c <= '~' ? c : '.';
    }
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: probe_bench FILE...\n");
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const CFileInfo info(TFSSpec::FromPOSIXPath(argv[i]));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const FileMediaInfo& media = info.MediaInfo();
        std::printf("%s format=%.4s video=%.4s %dx%d audio=%.4s streams=%d duration=%.3f seconds=%.4f\n",
                    argv[i], FourChar(media.mMediaFormat).data(), FourChar(media.mVideo.mCodec).data(),
                    int(media.mVideo.mWidth), int(media.mVideo.mHeight),
                    FourChar(media.mAudio.mFormat).data(), int(info.GetAudioCount()),
                    double(info.GetDuration()) / 90000, seconds);
    }
    return 0;
}
