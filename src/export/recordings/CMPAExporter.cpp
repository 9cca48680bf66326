/*
 * Extracts the sound of TV recordings into audio files, copying its frames or transcoding MPEG
 * audio to MP3. DoExport gives a Worker the file to write; the Worker checks the recording, opens
 * source and output, and copies one kept range after another. ExtractMPA does this for a list of
 * files: it first gathers the suitable recordings and their sizes, then converts each and puts the
 * new file in the recording's place. Stopping is noticed between frames and ends in an exception,
 * as failures do.
 */
#include "export/recordings/CMPAExporter.h"

#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/types/UFSSpec.h"
#include "core/types/UHFS.h"
#include "core/types/USafeFileName.h"
#include "core/types/Utilities.h"
#include "export/ExportTexts.h"
#include "export/recordings/CAACTranscoder.h"
#include "export/recordings/CCachedBigFile.h"
#include "export/recordings/CMPDataSource.h"
#include "export/recordings/CMPProvider.h"
#include "media/convert/UMediaConvertedItems.h"
#include "media/convert/probe/CFileInfo.h"
#include "media/convert/probe/KavriMetaInfo.h"
#include "platform/Errors.h"
#include "platform/Files.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

[[noreturn]] void Refuse(int16_t why)
{
    LException::Throw(kErrParam, TCFString(exporttexts::kList, why));
}

// Sound frames of a TV recording may lie up to a chunk of the recording before the first picture of a
// range: the reading starts that far back.
constexpr int64_t kAudioLead = CMPDataSource::kChunkSize;

}  // namespace

// Does the work of a single export. It uses the owner's ranges, progress and abort flag, so the
// owner must outlive it.
class CMPAExporter::Worker {
public:
    Worker(CMPAExporter& owner, const TFSSpec& aside) : fOwner(owner), fAside(aside) {}
    void Run();

private:
    void Write(const uint8_t* data, int32_t length);
    void WriteTranscoded();
    void CopyRange();

    CMPAExporter& fOwner;
    TFSSpec fAside;
    ESXAudioInfo fAudioInfo;
    // Null when the frames are copied unchanged.
    std::unique_ptr<CMP3Transcoder> fTranscoder;
    // Declared before fAudio, which is given a plain pointer to it: members are destroyed in
    // reverse order, so the source outlasts its reader.
    std::unique_ptr<CMPDataSource> fSource;
    std::unique_ptr<CMPProvider> fAudio;
    std::unique_ptr<CCachedBigFile> fFile;
    int64_t fTotal = 1;
};

void CMPAExporter::Worker::Write(const uint8_t* data, int32_t length)
{
    fFile->WriteSome(data, length);
}

void CMPAExporter::Worker::WriteTranscoded()
{
    // One source frame can complete several output frames or none, so the queue is emptied each
    // time.
    std::vector<uint8_t> made;
    while (fTranscoder->TakeFrame(made))
        Write(made.data(), int32_t(made.size()));
}

void CMPAExporter::Worker::CopyRange()
{
    const KavriMarkerListItem& range = fOwner.fRanges.Current();
    fAudio->Reset();
    // The lead is cut off at the start of the recording: a range that begins less than kAudioLead
    // into it is read from 0.
    fAudio->SetMark(std::max<int64_t>(0, range.start - kAudioLead));
    // An abort just leaves the loop; Run tells it apart from a normal end and throws.
    while (!fOwner.Aborted()) {
        int32_t length = 0, kind = 0;
        int64_t pts = 0;
        uint8_t* frame = fAudio->NextFrame(length, pts, kind, false);
        if (frame == nullptr)
            return;
        if (fTranscoder) {
            fTranscoder->TranscodeFromMP2(frame, length);
            WriteTranscoded();
        } else {
            Write(frame, length);
        }
        fOwner.ReportProgress(fOwner.fRanges.ConvertAbsolutePosition(fAudio->GetMark()), fTotal);
        // Tested after the frame was written, so the frame that reaches the end of the range is
        // kept whole.
        if (fAudio->GetMark() >= range.end)
            return;
    }
}

void CMPAExporter::Worker::Run()
{
    ESXVideoInfo video;
    if (CMPProvider::GetFileInfo(fOwner.fRecording, -1, video, fAudioInfo) != kNoErr)
        Refuse(exporttexts::kRecordingUnreadable);
    // ExtensionFor also serves as the list of supported sound kinds: null means the kind cannot be
    // extracted.
    if (ExtensionFor(fAudioInfo.codec) == nullptr || fAudioInfo.pid < 0)
        Refuse(exporttexts::kRecordingSoundKinds);
    // AC-3 sound is copied unchanged even when MP3 was asked for.
    if (fAudioInfo.codec == esx::kMPEGAudio && fOwner.fMP3) {
        fTranscoder = std::make_unique<CMP3Transcoder>();
        if (const int32_t result = fTranscoder->Init(fAudioInfo.sampleRate, fAudioInfo.bitRate);
            result != kNoErr)
            LException::Throw(result, TCFString(exporttexts::kList, exporttexts::kRecordingNoMP3Encoder));
    }
    fSource = std::make_unique<CMPDataSource>();
    if (fSource->InitWithFile(fOwner.fRecording) != kNoErr)
        Refuse(exporttexts::kRecordingUnreadable);
    fAudio = std::make_unique<CMPProvider>(fOwner.AbortFlag());
    fAudio->InitWithDataSource(fSource.get(), fAudioInfo.codec, fAudioInfo.pid);

    // Opened only after the checks and the encoder's start, so a recording refused above leaves
    // the output file untouched.
    fFile = CCachedBigFile::OpenNew(fAside);
    try {
        fOwner.fRanges.Begin(fAudio->GetLength());
        // At least 1, so the progress total is not zero even when nothing is kept.
        fTotal = std::max<int64_t>(1, fOwner.fRanges.KeptLength());
        fOwner.ReportProgress(0, fTotal);
        while (!fOwner.Aborted() && fOwner.fRanges.SetNextMarker())
            CopyRange();
        // CopyRange returns quietly on an abort, so without this test a partial file would be
        // closed as if it were complete.
        if (fOwner.Aborted())
            LException::Throw(kErrUserCanceled);
        if (fTranscoder) {
            // Drained once after the last range, not after each: samples held at the end of one
            // range are encoded together with the start of the next.
            fTranscoder->TranscodeFromMP2(nullptr, 0);
            WriteTranscoded();
        }
        // The length includes bytes still in the buffer, so the test is right before the file is
        // closed.
        if (fFile->GetLength() == 0)
            Refuse(exporttexts::kRecordingNoSound);
        // Closed here and not left to the destructor, because this call flushes the last bytes and
        // throws if that fails.
        fFile->Close();
    } catch (...) {
        try {
            // A second failure is only logged, so that the first one reaches the caller.
            fFile->Close();
        } catch (...) {
            LogCaught();
        }
        throw;
    }
}

CMPAExporter::CMPAExporter(const TFSSpec& recording, const TCFString& title, const KavriMarkers* markers,
                           bool mp3)
    : fRecording(recording), fTitle(title), fMP3(mp3)
{
    fRanges.Setup(recording, markers);
}

CMPAExporter::~CMPAExporter() = default;

void CMPAExporter::DoExport(const TFSSpec& target)
{
    Run(fRecording, target, [this](const TFSSpec& aside) {
        // The worker lives only inside this call, so the output is closed by the time the call
        // returns.
        Worker worker(*this, aside);
        worker.Run();
    });
}

const char* CMPAExporter::ExtensionFor(uint32_t audioKind)
{
    switch (audioKind) {
    case esx::kMPEGAudio: return ".mpa";
    case esx::kAC3Audio: return ".ac3";
    default: return nullptr;
    }
}

// `start` and `range` place this export within the caller's indicator, in the caller's own unit;
// ExtractMPA passes KiB.
void CMPAExporter::ConvertTS2MPA(CProgressIndicator* indicator, int64_t start, int64_t range,
                                 const TFSSpec& source, const TFSSpec& target, const TCFString& title,
                                 bool mp3)
{
    // The old target stays until the new one is whole, so it frees no room for it.
    FileUtilities::CheckVolumeFreeSpace(UFSSpec::GetLength(source), nullptr, target.GetVolume(),
                                        kExtractRoomList, kExtractRoomIndex);
    CMPAExporter exporter(source, title, nullptr, mp3);
    exporter.SetProgressIndicator(indicator, start, range);
    exporter.DoExport(target);
}

namespace {

struct MPASourceInfo {
    // Position in the caller's list, needed because unsuitable files are left out and the two
    // lists do not run in step.
    size_t index = 0;
    TCFString title;
    uint32_t audioKind = 0;
    int64_t kiB = 0;
};

TCFString TitleOf(const TFSSpec& file)
{
    KavriMetaInfo meta;
    // An unreadable or empty recording title falls back to the file name without its suffix.
    if (meta.InitWithFile(file) && !meta.recordingTitle.IsEmpty())
        return meta.recordingTitle;
    return file.GetName().RemoveSuffix();
}

TFSSpec InConvertedItems(const TCFString& name)
{
    return UFSSpec::MakeUniqueName(UMediaConvertedItems::GetItemSpec(name, 0));
}

struct DestroyIndicator {
    // Lets unique_ptr take down the indicator also when an export throws.
    void operator()(CProgressIndicator* indicator) const { CProgressIndicator::DestroyIfAny(indicator); }
};

}  // namespace

void CMPAExporter::ExtractMPA(std::vector<TFSSpec>& files, bool onlyWithoutVideo, const Extraction& how)
{
    // The list is complete before any export starts, because the indicator needs the total size
    // when it is made.
    std::vector<MPASourceInfo> list;
    int64_t totalKiB = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        if (!CFileInfo::IsTSFile(files[i], nullptr))
            continue;
        ESXVideoInfo video;
        ESXAudioInfo audio;
        // The same conditions that Worker::Run refuses: here such a file is skipped, so it does
        // not end the whole batch.
        if (CMPProvider::GetFileInfo(files[i], -1, video, audio) != kNoErr || audio.pid < 0 ||
            ExtensionFor(audio.codec) == nullptr)
            continue;
        if (onlyWithoutVideo && video.codec != 0)
            continue;
        // Counted as at least 1, so a tiny file still has a share of the progress: 500 bytes give
        // 1, 5000 give 4.
        const int64_t kiB = std::max<int64_t>(1, UFSSpec::GetLength(files[i]) / 1024);
        list.push_back({i, TitleOf(files[i]), audio.codec, kiB});
        totalKiB += kiB;
    }
    if (list.empty())
        return;

    std::unique_ptr<CProgressIndicator, DestroyIndicator> indicator(
        how.progress ? how.progress(TCFString::Res(kExtractTitleList, kExtractTitleIndex), totalKiB)
                     : nullptr);
    int64_t doneKiB = 0;
    for (const MPASourceInfo& entry : list) {
        const TCFString name = USafeFileName::Make(entry.title + TCFString(ExtensionFor(entry.audioKind)));
        // The caller may choose the place; otherwise the file goes to the converted items under a
        // unique name.
        const TFSSpec target = how.place ? how.place(name) : InConvertedItems(name);
        if (indicator)
            indicator->SetString(SubstituteParams(TCFString::Res(kExtractStatusList, kExtractStatusIndex),
                                                  {entry.title, TCFString(), TCFString(), TCFString()}),
                                 false);
        // An exception ends the batch here: entries already converted keep their new files, and
        // this one and the later ones still name their recordings.
        ConvertTS2MPA(indicator.get(), doneKiB, entry.kiB, files[entry.index], target, entry.title, how.mp3);
        // Only a file that was written whole stands for the recording.
        files[entry.index] = target;
        // Advances by the share given to this file, so the next export's progress starts where
        // this one's range ended.
        doneKiB += entry.kiB;
    }
}
