// Saves a DVD-Video folder as a disc image the way the application's image recorder does, through the
// write thread and the sector ring, and reports what it cost:
//   image_bench FOLDER IMAGE
// FOLDER holds VIDEO_TS. The disc is the application's DVD-Video disc of the folder, and its image a UDF
// 1.02 and ISO 9660 bridge volume of 2,048-byte sectors laid out for DVD-Video players. Prints its seconds,
// the MB/s of image written and the peak memory; on failure it prints the error and exits 1, and IMAGE is
// then as it was before.
#include "BenchSupport.h"
#include "core/LException.h"
#include "core/threads/LXThread.h"
#include "core/types/TFSSpec.h"
#include "disc/CDVDDisc.h"
#include "disc/DiscTypes.h"
#include "platform/Errors.h"
#include "platform/MainLoop.h"
#include "recording/CChunk.h"
#include "recording/CDemoRecorder.h"
#include "recording/WriteOptions.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kUsageError = 2;
constexpr int kJobFailed = 1;

// The disc the application makes of a folder that holds VIDEO_TS: a DVD-Video disc of one UDF track.
std::unique_ptr<CDVDDisc> VideoDiscOf(const fs::path& folder)
{
    auto disc = std::make_unique<CDVDDisc>(kDiscTypeDVDFromVideoTS);
    disc->AddTrack(disc->CreateNewDataTrack(), 1);
    const TFSSpec spec = TFSSpec::FromPOSIXPath(folder.string());
    disc->ChooseData(&spec, nullptr);
    return disc;
}

const char* Meaning(int32_t code)
{
    switch (code) {
    case kErrDiskFull: return "the image's volume is full";
    case kErrFileTooLarge: return "the image is larger than the volume or the limits allow";
    case kErrEndOfFile: return "a source file became shorter while it was read";
    case kErrFileNotFound:
    case kErrFolderNotFound: return "a source file or folder is missing";
    case kErrParam: return "the folder is not a DVD-Video folder the layout can place";
    case kErrUserCanceled: return "the save was cancelled";
    // The one code serves both ends of the save.
    case kErrPermission: return "a source file cannot be read, or the image cannot be written in its folder";
    default: return "the save failed";
    }
}

// The failure's own message, which names the file or the limit, says more than the code's meaning.
int Fail(int32_t code, const std::string& message = {})
{
    bench::PrintFailure(code, message.empty() ? Meaning(code) : message.c_str(), {});
    return kJobFailed;
}

int Bench(const fs::path& folder, const fs::path& image)
{
    if (!fs::is_directory(folder / "VIDEO_TS"))
        return Fail(kErrFolderNotFound, folder.string() + " holds no VIDEO_TS folder");
    const auto start = std::chrono::steady_clock::now();
    int32_t result = kNoErr;
    std::string message;
    int64_t ringMegabytes = 0;
    try {
        const std::unique_ptr<CDVDDisc> disc = VideoDiscOf(fs::canonical(folder));
        const std::unique_ptr<CDiscChunks> ring = CDiscChunks::CreateFromPreferences(128);
        ringMegabytes = ring->GetTotalBytes() >> 20;
        CImageFileRecorder recorder(true);
        const fs::path target = fs::absolute(image);
        const StWriteFailureText failureText;
        result = recorder.CreateDiscImage(disc.get(), nullptr, TFSSpec::FromPOSIXPath(target.string()),
                                          DiskImageOptions());
        message = failureText.LastMessage().UTF8();
    } catch (const LException& failure) {
        result = failure.GetErrorCode();
        message = failure.GetErrorString().UTF8();
    }
    if (result != kNoErr)
        return Fail(result, message);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double megabytes = double(fs::file_size(image)) / 1e6;
    std::printf("%.3f s, %.1f MB/s, peak %" PRId64 " MB, ring %" PRId64 " MB\n", seconds,
                megabytes / std::max(seconds, 1e-6), bench::PeakMegabytes(), ringMegabytes);
    return kNoErr;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: image_bench FOLDER IMAGE\n");
        return kUsageError;
    }
    platform::InitializeMainLoop(argc, argv);
    if (const int error = LXThread::Init(); error != 0)
        return Fail(error, "the thread layer does not start");
    try {
        return Bench(argv[1], argv[2]);
    } catch (...) {
        return Fail(CurrentExceptionCode());
    }
}
