/*
 * Carries one track export from the choice of its target to the finished file. ExtractTrack logs
 * the settings and the outcome around WriteTrack, which refuses the source as target, brings the
 * source online, and runs the subclass's ExportTrack on a worker thread. That thread shares its
 * state with the main one through fDisc, fTrack, fProgress and fOutput, so these are set before it
 * starts. The main thread then calls FinishOutput, commits the file under the target's name and
 * offers it to the launcher.
 */
#include "export/tracks/CTrackExporter.h"

#include "audio/files/CSoundFileMetaData.h"
#include "core/CProgressIndicator.h"
#include "core/GivenUpFailure.h"
#include "core/LException.h"
#include "core/ScopeExit.h"
#include "core/types/UFSSpec.h"
#include "core/types/USafeFileName.h"
#include "disc/CDataAudio.h"
#include "disc/CDataSound.h"
#include "disc/CDisc.h"
#include "disc/CTrack.h"
#include "disc/CTrackData.h"
#include "export/tracks/CAIFFTrackExporter.h"
#include "export/tracks/CFLACTrackExporter.h"
#include "export/tracks/COggVorbisTrackExporter.h"
#include "export/tracks/CQTTrackExporter.h"
#include "export/tracks/CTrackOutputFile.h"
#include "export/tracks/CWAVTrackExporter.h"
#include "platform/Errors.h"
#include "platform/Log.h"
#include "recording/CChunk.h"
#include "recording/CThreadSafeProgressIndicator.h"
#include "recording/WorkerThread.h"

#include <filesystem>
#include <optional>

namespace {

constexpr int16_t kTrackStrings = 247;
constexpr int16_t kStrExportingTrack = 4;
constexpr int16_t kStrExportOntoSource = 5;
constexpr int16_t kExportStrings = 8127;
constexpr int16_t kStrNoOptions = 33;

// Four chunks of a second each: reading and encoding overlap while memory stays small.
constexpr int32_t kRingSectorsPerChunk = 75;
// The ring's sound data comes to 4 * 75 sectors * 2352 bytes = 705,600 bytes.
constexpr uint16_t kRingChunks = 4;

}  // namespace

CTrackExporter::CTrackExporter(TrackExportFormat format, const TFSSpec& target)
    : fFormat(format), fTarget(target)
{
}

CTrackExporter::~CTrackExporter() = default;

std::unique_ptr<CTrackExporter> CTrackExporter::CreateExporter(TrackExportFormat format,
                                                               const TFSSpec& target)
{
    using namespace trackformats;
    if (IsAIFF(format))
        return std::make_unique<CAIFFTrackExporter>(format, target);
    if (IsWAVE(format))
        return std::make_unique<CWAVTrackExporter>(format, target);
    if (format == kFLAC)
        return std::make_unique<CFLACTrackExporter>(format, target);
    if (format == kOggVorbis)
        return std::make_unique<COggVorbisTrackExporter>(format, target);
    if (format == kAAC || format == kAACPreset || format == kAACPortable)
        return std::make_unique<CAACTrackExporter>(format, target);
    if (format == kAppleLossless)
        return std::make_unique<CAppleLosslessTrackExporter>(format, target);
    // An unknown code ends in an exception, so a caller never gets a null exporter.
    LException::Throw(kErrParam);
}

bool CTrackExporter::EditSettings(CDisc*, CTrack*)
{
    return false;
}

TCFString CTrackExporter::GetDescription()
{
    return TCFString::Res(kExportStrings, kStrNoOptions);
}

// Only the folder of the present target is kept. The name is made valid before the subclass adds
// its extension, and the free name is looked for last, with the extension on. Call it before
// ExtractTrack, which builds its output file from fTarget.
void CTrackExporter::MakeUniqueTargetFSSpec(const TCFString& baseName)
{
    const TFSSpec folder =
        TFSSpec::FromPOSIXPath(std::filesystem::path(fTarget.GetPOSIXPath()).parent_path().string());
    const TFSSpec wanted =
        USafeFileName::ItemInFolder(folder, GetSuffixedName(USafeFileName::Make(baseName)));
    fTarget = UFSSpec::MakeUniqueName(wanted);
}

void CTrackExporter::RefuseSourceAsTarget()
{
    TFSSpec source;
    // A track that has no file of its own, such as one on a CD, cannot collide with the target.
    if (!fTrack->GetTrackData()->GetFSSpec(source))
        return;
    std::error_code error;
    // Comparing the specs misses a second name of the same file, such as a link, which equivalent
    // finds. With an error code it returns false instead of throwing, so a target that does not
    // exist yet passes.
    const bool same = source == fTarget ||
                      std::filesystem::equivalent(source.GetPOSIXPath(), fTarget.GetPOSIXPath(), error);
    if (same)
        LException::Throw(
            kErrParam,
            TCFString::Res(kTrackStrings, kStrExportOntoSource).PlugParams(TCFString(), fTarget.GetName()));
}

void CTrackExporter::ExtractTrack(CDisc* disc, CTrack* track, CProgressIndicator* progress)
{
    // What a report of a failed export needs to meet it again.
    TFSSpec source;
    // The log comes before WriteTrack's own null checks, so the track is tested here as well.
    if (track != nullptr && track->GetTrackData() != nullptr)
        track->GetTrackData()->GetFSSpec(source);
    platform::Log("track export settings: format " + platform::FourCharText(int32_t(fFormat)) + ", " +
                  GetDescription().UTF8() + "\n  source " +
                  (source.IsValid() ? source.GetPOSIXPath() : std::string("the disc's track")) +
                  "\n  target " + fTarget.GetPOSIXPath());
    try {
        WriteTrack(disc, track, progress);
    } catch (...) {
        platform::Log("track export failed: " + platform::DescribeCaught());
        throw;
    }
    platform::Log("track export: done");
}

void CTrackExporter::WriteTrack(CDisc* disc, CTrack* track, CProgressIndicator* progress)
{
    if (track == nullptr || track->GetTrackData() == nullptr)
        LException::Throw(kErrParam);
    // ExportTrack takes no arguments and finds its track and disc in these fields.
    // RefuseSourceAsTarget reads fTrack too, so it has to come after them.
    fDisc = disc;
    fTrack = track;
    fProgress = progress;
    RefuseSourceAsTarget();
    CTrackData* data = track->GetTrackData();
    // Not named again below, but CTrackSampleSource reaches the ring through CDiscChunks::cChunks,
    // so it must live until the worker has ended.
    const CDiscChunks ring(kRingSectorsPerChunk, kRingChunks);
    data->BringOnline(progress);
    // A CD's tray is let go again however the export ends.
    ScopeExit done([data] { data->DoneWriting(); });
    if (progress)
        progress->SetString(
            TCFString::Res(kTrackStrings, kStrExportingTrack).PlugParams(TCFString(), fTarget.GetName()),
            false);
    // This only checks the target's folder; the file itself is made when ExportTrack calls
    // OpenOutput.
    fOutput = std::make_unique<CTrackOutputFile>(fTarget);
    platform::Log("track export: writing");
    std::optional<GivenUpFailure> failure;
    const int32_t result = RunWhileMainServes(
        [this](CProgressIndicator* proxy) {
            // The worker reports through the proxy; the caller's own indicator is put back once
            // the run is over.
            fProgress = proxy;
            ExportTrack();
            // Closing inside the run lets a failure of the last writes count as a failed export,
            // before anything takes the target's name.
            fOutput->Close();
            // The file takes its name once the worker is done: a Stop confirmed until then keeps it out.
            CThreadSafeProgressIndicator::CheckCancelBeforeKeeping(proxy);
            return int32_t(kNoErr);
        },
        progress, &failure);
    fProgress = progress;
    if (result != kNoErr) {
        // Dropping the uncommitted output removes what was written, and must happen before the
        // failure is raised and leaves this method.
        fOutput.reset();
        // Raised again with the words and the place that raised it on the export's thread.
        RaiseGivenUpFailure(result, failure);
    }
    try {
        FinishOutput(fOutput->GetAside());
        fOutput->Commit();
    } catch (...) {
        fOutput.reset();
        throw;
    }
    fOutput.reset();
    ExecuteLauncher();
}

// Does nothing by default; a format overrides it to patch the closed file while it still lies
// aside.
void CTrackExporter::FinishOutput(const TFSSpec&) {}

int32_t CTrackExporter::ExecuteLauncher()
{
    // The export is already in place here, so the code DoLaunch returns does not change its
    // outcome.
    if (fLauncher != nullptr && fLauncher->CanLaunch())
        fLauncher->DoLaunch(fTarget, TCFString());
    return kNoErr;
}

CBigFile& CTrackExporter::OpenOutput(uint32_t creator, uint32_t type)
{
    // fOutput exists only while WriteTrack runs. A second call in one export discards the file
    // made by the first and starts a new one.
    if (!fOutput)
        LException::Throw(kErrFileNotOpen);
    return fOutput->Open(creator, type);
}

CBigFile& CTrackExporter::Output()
{
    if (!fOutput)
        LException::Throw(kErrFileNotOpen);
    return fOutput->File();
}

TCFString CTrackExporter::TrackText(int32_t item) const
{
    // Missing data gives an empty text, which the tag writers leave out, rather than an error.
    return fTrack != nullptr && fTrack->GetTrackData() != nullptr
               ? fTrack->GetTrackData()->GetCDTextInfo(item)
               : TCFString();
}

TCFString CTrackExporter::AlbumTitle() const
{
    return fDisc != nullptr ? fDisc->GetCDTextInfo(0, 0) : TCFString();
}

int64_t CTrackExporter::TrackSectors() const
{
    return fTrack != nullptr ? fTrack->GetNumSectors() : 0;
}
