// Encodes the pictures of any movie into a PAL DVD MPEG-2 video elementary stream through the codec
// adapter, as the conversion does: each picture taken from the movie at its time, scaled to 720 x 576,
// handed to the encoder in place. Reports the seconds it took and the most memory held:
//   video_encode_bench IN OUT [--threads N] [--kbps N]
// OUT is written aside and renamed into place once whole, so a failure leaves nothing behind.
#include "BenchSupport.h"
#include "media/convert/codecs/MKDL.h"
#include "platform/Errors.h"
#include "platform/media/MovieFrames.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

using platform::media::MovieFrames;
using platform::media::YuvLayout;
using platform::media::YuvPlanes;

constexpr int32_t kWidth = 720;
constexpr int32_t kHeight = 576;
// Thousandths of a picture per second: 25000 / 1000 gives the 25 pictures a second that both the
// picture times and the picture count are worked out from.
constexpr int32_t kFrameRate = 25000;

// The state main shares with the two encoder callbacks, which get it back through mOwner. The
// movie and the open file are borrowed: main keeps the one and closes the other.
struct Run {
    MovieFrames* movie = nullptr;
    int64_t frames = 0;
    std::vector<uint8_t> picture;
    std::FILE* out = nullptr;
    bool writeFailed = false;

    static int32_t Read(MKDL::Params* params, MKDLReadFrameCallbackData* record)
    {
        auto& run = *static_cast<Run*>(params->mOwner);
        // Picture numbers start at 1, so with 250 frames number 250 is still delivered and 251
        // ends the stream.
        if (record->mFrameNumber > run.frames)
            return kErrEndOfFile;
        // Picture 1 is taken at 0 s and picture 26 at 25 / 25 = 1 s.
        const double seconds = (record->mFrameNumber - 1) / (kFrameRate / 1000.0);
        const YuvPlanes into =
            YuvPlanes::InBuffer(YuvLayout::kPlanar420, kWidth, kHeight, run.picture.data());
        if (run.movie->PictureAt(seconds, into) != kNoErr)
            return kErrEndOfFile;
        // The planes point into run.picture itself, so the next call overwrites what this one
        // handed out.
        for (int p = 0; p < 3; ++p)
            record->mPlanes[p] = into.planes[p];
        return 0;
    }

    static int32_t Write(MKDL::Params* params, const void* bytes, int32_t length)
    {
        auto& run = *static_cast<Run*>(params->mOwner);
        // A short write is also remembered in the run, so main reports failure even if the
        // encoder's own result says success.
        if (std::fwrite(bytes, 1, size_t(length), run.out) != size_t(length)) {
            run.writeFailed = true;
            return kErrDiskFull;
        }
        // Success here is the byte count, where Read answers 0.
        return length;
    }
};

int Usage()
{
    std::cerr << "usage: video_encode_bench IN OUT [--threads N] [--kbps N]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    int32_t threads = 0;
    int32_t kbps = 6000;
    for (int i = 3; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--threads") == 0)
            threads = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--kbps") == 0)
            kbps = std::atoi(argv[i + 1]);
        else
            return Usage();
    }
    // The time covers opening the movie as well as encoding and putting the output in place.
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<MovieFrames> movie;
    if (const int32_t opened = MovieFrames::Open(argv[1], movie); opened != kNoErr) {
        bench::PrintFailure(opened, "the movie does not open", argv[1]);
        return 1;
    }
    const std::filesystem::path target = argv[2];
    bench::AsideOutput aside(target);
    Run run;
    run.movie = movie.get();
    // The fraction is cut off: 10.03 s * 25 = 250.75 becomes 250 pictures.
    run.frames = int64_t(movie->Info().durationSeconds * kFrameRate / 1000);
    // One 4:2:0 picture: a full luma plane and two quarter-size chroma planes, 720 * 576 * 3 / 2 =
    // 622,080 bytes. Read fills it without checking its size, so it must be allocated before the
    // encoder runs.
    run.picture.resize(size_t(kWidth) * kHeight * 3 / 2);
    run.out = std::fopen(aside.Path().c_str(), "wb");
    if (!run.out) {
        bench::PrintFailure(kErrIO, "the output cannot be made", aside.Path().string());
        return 1;
    }

    MKDL::Params params;
    params.mKind = MKDL::kVideoEncoder;
    params.mOwner = &run;
    params.mReadProc = &Run::Read;
    params.mWriteProc = &Run::Write;
    params.mIsMPEG2 = 1;
    params.mWidth = kWidth;
    params.mHeight = kHeight;
    params.mFrameRate = kFrameRate;
    params.mFrameRateIndex = 3;
    params.mAspectIndex = 2;
    params.mVBVUnits = MKDL::kVBVUnitsMax;
    params.mGOPSize = 15;
    params.mAnchorDistance = 3;
    params.mBitRateMax = 9000000;
    params.mBitRateAverage = kbps * 1000;
    params.mVariableBitRate = 1;
    params.mProgressive = 1;
    params.mThreads = threads;
    // The work runs only after a successful start, but Finalize is called either way.
    int32_t result = MKDL_Initialize(&params);
    if (result == 0)
        result = MKDL_DoWork(&params);
    MKDL_Finalize(&params);
    // Closing flushes what is still buffered, so a full disk may show only here. It has to come
    // before the commit.
    const bool closed = std::fclose(run.out) == 0;
    if (result != 0 || !closed || run.writeFailed) {
        bench::PrintFailure(result != 0 ? result : kErrIO, "the encode failed", argv[1]);
        return 1;
    }
    aside.Commit();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.2f s, %lld pictures, peak %lld MB\n", seconds, static_cast<long long>(run.frames),
                static_cast<long long>(bench::PeakMegabytes()));
    return 0;
}
