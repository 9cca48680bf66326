// Writes a video disc project of the given movies, picture folders and music folders as a DVD-Video
// image, as the write of the window does: the assets are encoded and built into a volume whose sectors
// are then read in order into the image. The disc is NTSC unless --pal comes first; an item of the other
// standard is converted to the disc's, as a user who keeps the disc's standard answers the question. With
// --chapters the movies are chaptered every MINUTES, as the preference asks. Prints the size the project
// estimated before the encode and the size written, in sectors, and the time the estimate took. The
// image is written beside its place and renamed in whole, the encoded items go to a folder of the run's
// own beside it, removed at the end; SIGINT, SIGTERM and SIGHUP stop the job, leave neither and exit with
// 128 plus the signal.
//   videodisc_bench [--pal] [--chapters MINUTES] IMAGE THEMES_FOLDER ITEM...
#include "BenchSupport.h"
#include "authoring/themes/UVeskoThemes.h"
#include "core/LException.h"
#include "core/StopOnSignalProgress.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/threads/LXThread.h"
#include "disc/CTrack.h"
#include "media/convert/UMediaConvertedItems.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/Errors.h"
#include "platform/MainLoop.h"
#include "platform/StopSignals.h"
#include "videodisc/UVeskoMediaAsset.h"
#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/disc/CDataMediaAssetList.h"
#include "videodisc/disc/CVideoDisc.h"
#include "videodisc/encoder/MediaAssetEncoderServices.h"
#include "videodisc/encoder/UVeskoMediaAssetEncoder.h"

#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// The questions a writer without a window is asked: movies of both standards go on the disc, and movies
// of the other standard are converted to the disc's rather than the disc switched.
class KeepTheDiscsStandard : public MediaAssetEncoderServices {
public:
    int16_t PresentStopAlert(int16_t alertID, int16_t cancelItem) override
    {
        switch (alertID) {
        case kAlertMixedStandards: return kGoOn;
        case kAlertNTSCSourcesOnPAL:
        case kAlertPALSourcesOnNTSC: return kKeepStandard;
        default: return cancelItem;
        }
    }

private:
    static constexpr int16_t kGoOn = 1;
    static constexpr int16_t kKeepStandard = 2;
};

}  // namespace

int main(int argc, char** argv)
{
    platform::CatchStopSignals();
    bool pal = false;
    int32_t chapterMinutes = -1;
    for (;;) {
        if (argc > 1 && std::strcmp(argv[1], "--pal") == 0) {
            pal = true;
            --argc;
            ++argv;
        } else if (argc > 2 && std::strcmp(argv[1], "--chapters") == 0) {
            chapterMinutes = std::atoi(argv[2]);
            argc -= 2;
            argv += 2;
        } else {
            break;
        }
    }
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: videodisc_bench [--pal] [--chapters MINUTES] IMAGE THEMES_FOLDER ITEM...\n");
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication application(argc, argv);
    platform::InitializeMainLoop(argc, argv);
    if (LXThread::Init() != 0)
        return 1;
    CVeskoPrefs prefs(false);
    gPrefs = &prefs;
    prefs.SetVideoFormat(kVideoFormatDVD);
    prefs.SetTVFormat(pal ? kTVStandardPAL : kTVStandardNTSC);
    KeepTheDiscsStandard answers;
    SetMediaAssetEncoderServices(&answers);
    prefs.SetAudioFormat(2);
    // The preference a user sets for chapters at an interval; none unless asked, as for a new user.
    prefs.SetChapterMarkersInterval(chapterMinutes);
    const std::filesystem::path image = argv[1];
    // The run's own, removed when it ends, as is what a killed run left.
    const bench::AsideFolder items(image.parent_path() / "converted-items");
    UMediaConvertedItems::SetFolder(items.Path().string(),
                                    UMediaConvertedItems::Items::kRemovedWithTheFolder);
    UVeskoThemes::SetThemeDirsForTesting({argv[2]});
    UVeskoThemes::ResetThemes();
    try {
        // Songs without a cover show the program's own picture, which lies beside the themes.
        SetDefaultAudioImageSpec(TFSSpec::FromPOSIXPath(
            (std::filesystem::path(argv[2]).parent_path() / "pictures" / "SoundFile.png").string()));
        CVideoDisc disc(kDiscTypeVideo);
        disc.SetDiscName(TCFString("Bench"));
        for (int i = 3; i < argc; ++i) {
            CFileInfo info(TFSSpec::FromPOSIXPath(argv[i]));
            // A folder of more pictures or songs than one item holds becomes several, as in the window.
            for (std::unique_ptr<VeskoMediaAsset>& asset : UVeskoMediaAsset::CreateMediaAssets(info, false))
                disc.InsertAsset(asset.release(), 0x7FFF);
        }
        const auto estimating = std::chrono::steady_clock::now();
        // The figure a write starts from, once the trial encodes it asks for have ended.
        const int64_t estimate = disc.GetFinalEstimate();
        const std::chrono::duration<double> estimated = std::chrono::steady_clock::now() - estimating;
        StopOnSignalProgress stop;
        stop.CheckCancelCondition();
        disc.EncodeAndBuild(&stop);
        CTrackData& data = *disc.NthTrack(1)->GetTrackData();
        const int64_t written = data.GetNumSectors();
        bench::AsideOutput aside(image);
        std::ofstream out(aside.Path(), std::ios::binary);
        std::vector<uint8_t> buffer(size_t(512) * 2048);
        for (int64_t at = 0; at < data.GetNumSectors(); at += 512) {
            stop.CheckCancelCondition();
            const int32_t count = int32_t(std::min<int64_t>(512, data.GetNumSectors() - at));
            data.ReadSectors(buffer.data(), at, count);
            out.write(reinterpret_cast<const char*>(buffer.data()), std::streamsize(count) * 2048);
        }
        out.close();
        if (!out)
            throw LException(kErrIO);
        aside.Commit();
        disc.DoneWriting();
        std::printf("estimate %lld sectors\nwritten %lld sectors\nestimated in %.2f s\n",
                    static_cast<long long>(estimate), static_cast<long long>(written), estimated.count());
    } catch (const LException& failure) {
        SetMediaAssetEncoderServices(nullptr);
        if (const int signal = platform::StopSignal()) {
            std::fprintf(stderr, "videodisc_bench: stopped by signal %d\n", signal);
            return platform::ExitStatusForSignal(signal);
        }
        std::fprintf(stderr, "videodisc_bench: error %d %s\n", int(failure.GetErrorCode()),
                     failure.GetErrorString().UTF8().c_str());
        return 1;
    }
    SetMediaAssetEncoderServices(nullptr);
    gPrefs = nullptr;
    return 0;
}
