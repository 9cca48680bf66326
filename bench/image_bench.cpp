// Saves a DVD-Video folder as a disc image the way the application's image recorder does, through the
// write thread and the sector ring, and reports what it cost:
//   image_bench FOLDER IMAGE
// FOLDER holds VIDEO_TS. The image is a UDF 1.02 and ISO 9660 bridge volume of 2,048-byte sectors laid
// out for DVD-Video players. Prints its seconds, the MB/s of image written and the peak memory; on
// failure it prints the error and exits 1, and IMAGE is then as it was before.
#include "builders/udf/CUDFBuilder.h"
#include "core/LException.h"
#include "core/threads/LXThread.h"
#include "core/types/TFSSpec.h"
#include "platform/Errors.h"
#include "platform/MainLoop.h"
#include "recording/CChunk.h"
#include "recording/CDemoRecorder.h"
#include "recording/RecordableDisc.h"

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

// The volume of a folder, built while it is written.
class FolderData : public CRecordableTrackData {
public:
    explicit FolderData(const fs::path& folder)
    {
        fBuilder.SetIsDVDFromVideoTS(true);
        const int32_t result =
            fBuilder.AddHFSNode(nullptr, TFSSpec::FromPOSIXPath(folder.string()), nullptr, true);
        if (result != kNoErr)
            LException::Throw(result);
    }
    int64_t GetNumSectors() override { return fBuilder.GetNumSectors(); }
    int32_t GetSectorSize() override { return fBuilder.GetSectorSize(); }
    CBuilder* GetVolumeBuilder() override { return &fBuilder; }
    int64_t GetLayerBreak() override { return fBuilder.GetLayerBreak(); }
    void PrepareToWrite(CProgressIndicator* progress) override { fBuilder.PrepareToBuild(progress); }
    void DoneWriting() override { fBuilder.DoneBuilding(); }
    void ReadSectors(uint8_t*, int64_t, int32_t) override { LException::Throw(kErrParam); }

private:
    CUDFBuilder fBuilder;
};

class FolderTrack : public CRecordableTrack {
public:
    explicit FolderTrack(const fs::path& folder) : fData(folder) {}
    CRecordableTrackData* GetRecordableData() override { return &fData; }

private:
    FolderData fData;
};

class FolderDisc : public CRecordableDisc {
public:
    explicit FolderDisc(const fs::path& folder) : fTrack(folder) {}
    int16_t GetNumTracks() override { return 1; }
    CRecordableTrack* NthRecordableTrack(int16_t n) override { return n == 1 ? &fTrack : nullptr; }
    int16_t GetDiscType() override { return 21; }
    int16_t GetTOCType() override { return kVideoTOC; }

private:
    FolderTrack fTrack;
};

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
    case kErrPermission: return "the image cannot be written in its folder";
    default: return "the save failed";
    }
}

int Fail(int32_t code, const std::string& detail = {})
{
    std::printf("failed with %" PRId32 " (0x%08" PRIX32 "): %s%s%s\n", code, static_cast<uint32_t>(code),
                Meaning(code), detail.empty() ? "" : ": ", detail.c_str());
    return kJobFailed;
}

// The most memory the process has held at once, in MB.
int64_t PeakMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmHWM:"))
            return std::strtoll(line.c_str() + 6, nullptr, 10) / 1024;
    return -1;
}

int Bench(const fs::path& folder, const fs::path& image)
{
    if (!fs::is_directory(folder / "VIDEO_TS"))
        return Fail(kErrFolderNotFound, folder.string() + " holds no VIDEO_TS folder");
    const auto start = std::chrono::steady_clock::now();
    int32_t result = kNoErr;
    std::string detail;
    int64_t ringMegabytes = 0;
    try {
        FolderDisc disc(fs::canonical(folder));
        const std::unique_ptr<CDiscChunks> ring = CDiscChunks::CreateFromPreferences(128);
        ringMegabytes = ring->GetTotalBytes() >> 20;
        CImageFileRecorder recorder(true);
        const fs::path target = fs::absolute(image);
        result = recorder.CreateDiscImage(&disc, nullptr, TFSSpec::FromPOSIXPath(target.string()),
                                          DiskImageOptions());
    } catch (const LException& failure) {
        result = failure.GetErrorCode();
        detail = failure.GetErrorString().UTF8();
    }
    if (result != kNoErr)
        return Fail(result, detail);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double megabytes = double(fs::file_size(image)) / 1e6;
    std::printf("%.3f s, %.1f MB/s, peak %" PRId64 " MB, ring %" PRId64 " MB\n", seconds,
                megabytes / std::max(seconds, 1e-6), PeakMegabytes(), ringMegabytes);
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
