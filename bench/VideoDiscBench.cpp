// Writes a video disc project of the given movies, picture folders and music folders as an image, as the
// write of the window does: the assets are encoded and built into a volume whose sectors are then read
// in order into the image. The disc is a NTSC DVD-Video disc unless --pal or --format (dvd, vcd, svcd or
// divx) says otherwise; a Video CD or Super Video CD is written as the bin and cue pair that IMAGE names.
// An item of the other standard is converted to the disc's, as a user who keeps the disc's standard
// answers the question, and a folder of more songs or pictures than an item holds becomes several items,
// as in the window. With --chapters the movies are chaptered every MINUTES, as the preference asks. A
// project larger than the disc it is made for is not written (exit 3) unless --over-disc answers the
// question the window asks. Prints the size the project estimated before the encode and the size
// written, in sectors, the time the estimate took, and each notice the disc posts ("notice: ..."). The
// image is written beside its place and renamed in whole, the encoded items go to a folder of the run's
// own beside it, removed at the end; SIGINT, SIGTERM and SIGHUP stop the job, leave neither and exit with
// 128 plus the signal.
//   videodisc_bench [--pal] [--format FORMAT] [--over-disc] [--chapters MINUTES] IMAGE THEMES_FOLDER ITEM...
#include "BenchSupport.h"
#include "authoring/themes/UVeskoThemes.h"
#include "core/LException.h"
#include "core/StopOnSignalProgress.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/threads/LXThread.h"
#include "disc/CTrack.h"
#include "disc/UDisc.h"
#include "disc/UVCDImage.h"
#include "export/divx/CDivXExporter.h"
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

#include <algorithm>
#include <array>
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

// What the disc tells the user, on the standard output.
class PrintNotices : public IDiscMessages {
public:
    void PostMessage(int16_t list, int16_t index, const std::array<TCFString, 4>& params) override
    {
        PostText(TCFString(list, index).PlugParams(params[0], params[1], params[2], params[3]));
    }
    void PostText(const TCFString& text) override { std::printf("notice: %s\n", text.UTF8().c_str()); }
};

struct Format {
    const char* name;
    int32_t videoFormat;
};
constexpr Format kFormats[] = {{"dvd", kVideoFormatDVD},
                               {"vcd", kVideoFormatVCD},
                               {"svcd", kVideoFormatSVCD},
                               {"divx", kVideoFormatDivX}};
constexpr int kExitOverItsDisc = 3;
constexpr int32_t kSectorsPerRead = 512;
constexpr int64_t kDataSectorBytes = 2048;

// The sectors of the disc's one data track, read in order into the image beside its place.
int64_t WriteDataImage(CVideoDisc& disc, const std::filesystem::path& image, CProgressIndicator& stop)
{
    CTrackData& data = *disc.NthTrack(1)->GetTrackData();
    bench::AsideOutput aside(image);
    std::ofstream out(aside.Path(), std::ios::binary);
    std::vector<uint8_t> buffer(size_t(kSectorsPerRead) * kDataSectorBytes);
    for (int64_t at = 0; at < data.GetNumSectors(); at += kSectorsPerRead) {
        stop.CheckCancelCondition();
        const int32_t count = int32_t(std::min<int64_t>(kSectorsPerRead, data.GetNumSectors() - at));
        data.ReadSectors(buffer.data(), at, count);
        out.write(reinterpret_cast<const char*>(buffer.data()), std::streamsize(count) * kDataSectorBytes);
    }
    out.close();
    if (!out)
        throw LException(kErrIO);
    aside.Commit();
    return data.GetNumSectors();
}

// A Video CD's bin and cue pair; the sectors the bin holds.
int64_t WriteCDImage(CVideoDisc& disc, const std::filesystem::path& image, CProgressIndicator& stop)
{
    std::string bin, cue;
    UVCDImage::BinCueNames(image.string(), bin, cue);
    UVCDImage::WriteBinCue(disc, bin, cue, &stop);
    return int64_t(std::filesystem::file_size(bin) / UVCDImage::kRawSectorSize);
}

}  // namespace

int main(int argc, char** argv)
{
    platform::CatchStopSignals();
    bool pal = false;
    bool overDisc = false;
    int32_t videoFormat = kVideoFormatDVD;
    int32_t chapterMinutes = -1;
    for (;;) {
        if (argc > 1 && std::strcmp(argv[1], "--pal") == 0) {
            pal = true;
            --argc;
            ++argv;
        } else if (argc > 1 && std::strcmp(argv[1], "--over-disc") == 0) {
            overDisc = true;
            --argc;
            ++argv;
        } else if (argc > 2 && std::strcmp(argv[1], "--format") == 0) {
            const auto format = std::find_if(std::begin(kFormats), std::end(kFormats), [&](const Format& f) {
                return std::strcmp(f.name, argv[2]) == 0;
            });
            if (format == std::end(kFormats))
                break;
            videoFormat = format->videoFormat;
            argc -= 2;
            argv += 2;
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
                     "usage: videodisc_bench [--pal] [--format dvd|vcd|svcd|divx] [--over-disc] [--chapters "
                     "MINUTES] IMAGE THEMES_FOLDER ITEM...\n");
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication application(argc, argv);
    platform::InitializeMainLoop(argc, argv);
    if (LXThread::Init() != 0)
        return 1;
    CVeskoPrefs prefs(false);
    gPrefs = &prefs;
    prefs.SetVideoFormat(videoFormat);
    // A DivX disc's files are made, sized and described by the DivX exporter, as in the program.
    CDivXExporter::InstallForDivXDiscs();
    PrintNotices notices;
    UDisc::SetMessages(&notices);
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
        std::printf("estimate %lld sectors\nestimated in %.2f s\n", static_cast<long long>(estimate),
                    estimated.count());
        std::fflush(stdout);
        // The question the window asks before it saves an image no disc of the project's kind holds.
        const CVideoDisc::IntendedDisc intended = disc.GetIntendedDisc();
        if (intended.sectors > 0 && estimate > intended.sectors && !overDisc) {
            std::printf("over its disc: %lld%% of %s\n",
                        static_cast<long long>(estimate * 100 / intended.sectors),
                        intended.name.UTF8().c_str());
            UDisc::SetMessages(nullptr);
            SetMediaAssetEncoderServices(nullptr);
            return kExitOverItsDisc;
        }
        StopOnSignalProgress stop;
        stop.CheckCancelCondition();
        disc.EncodeAndBuild(&stop);
        const int64_t written =
            disc.IsVideoCD() ? WriteCDImage(disc, image, stop) : WriteDataImage(disc, image, stop);
        disc.DoneWriting();
        std::printf("written %lld sectors\n", static_cast<long long>(written));
    } catch (const LException& failure) {
        UDisc::SetMessages(nullptr);
        SetMediaAssetEncoderServices(nullptr);
        if (const int signal = platform::StopSignal()) {
            std::fprintf(stderr, "videodisc_bench: stopped by signal %d\n", signal);
            return platform::ExitStatusForSignal(signal);
        }
        std::fprintf(stderr, "videodisc_bench: error %d %s\n", int(failure.GetErrorCode()),
                     failure.GetErrorString().UTF8().c_str());
        return 1;
    }
    UDisc::SetMessages(nullptr);
    SetMediaAssetEncoderServices(nullptr);
    gPrefs = nullptr;
    return 0;
}
