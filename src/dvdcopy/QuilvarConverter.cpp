/*
 * Runs a copy job through the copy engine, either as a whole disc in one engine call or as a
 * compilation of chosen titles. QuilvarConverter::Run admits one job at a time in the process,
 * picks the road from the copy mode, and turns thrown codes and exceptions into a result. On the
 * compilation road a CompilationGlue holds the engine's compilation, a CompilerDVDGlue holds each
 * source open through that glue's transcoder, and titles are cached, added and then transcoded
 * together. MacProgress carries the engine's progress to the receiver, while QuilvarFileCloser
 * closes descriptors left open by the whole-disc road.
 */
#include "dvdcopy/QuilvarConverter.h"

#include "core/LException.h"
#include "core/Log.h"
#include "core/ScopeExit.h"
#include "platform/Errors.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>

using namespace dvdcopy;
// Written in the copy engine's terms: its results, strings and stream records.
using namespace dvdengine;

namespace {

constexpr int32_t kFinalResultKind = 9999999;
constexpr int32_t kNoAnswerBits = 0x10 | 0x20;
constexpr uint32_t kCompilationFlags = 1;
constexpr uint32_t kWholeDiscFlags = 1;
constexpr int kFirstTitleSetInNames = 15;

// Only one conversion runs in the process at a time; our threads run truly in parallel.
std::atomic<bool> sBusy{false};

// The registered closer and the descriptors it holds: the file layer reports from every thread.
std::mutex sCloserMutex;
// Not owned: it points at the closer that registered itself, or is null. It and that closer's
// descriptors are touched only under sCloserMutex.
QuilvarFileCloser* sCloser = nullptr;

// Passes the file layer's reports on to the two free functions, which take the lock and find the
// registered closer themselves. This object holds no state, so one static instance serves every
// closer.
class CloserRegistry : public IOpenFileRegistry {
public:
    void Opened(int descriptor) override { QuilvarLibOpenedFD(descriptor); }
    void Closed(int descriptor) override { QuilvarLibClosedFD(descriptor); }
};
CloserRegistry sRegistry;
IOpenFileRegistry* sPreviousRegistry = nullptr;

// Claims the process-wide flag for as long as the object lives, so every way out of Run gives it
// back, exceptions included.
class BusyFlag {
public:
    BusyFlag()
    {
        // Test and claim are one atomic step, so of two threads starting together only one gets
        // the flag. `expected` has to be a variable because a failed exchange writes the current
        // value into it.
        bool expected = false;
        taken = sBusy.compare_exchange_strong(expected, true);
    }
    ~BusyFlag()
    {
        // Only the holder clears the flag; a refused second job would otherwise release the claim
        // of the one still running.
        if (taken)
            sBusy.store(false);
    }
    // A copy would carry `taken` with it and clear the flag while the first object still relied on
    // it.
    BusyFlag(const BusyFlag&) = delete;
    BusyFlag& operator=(const BusyFlag&) = delete;

    bool taken = false;
};

// A path for the engine; an int32_t is thrown when it is longer than the engine takes.
std::wstring EnginePath(const char* path)
{
    std::wstring wide = WideFromNarrow(path);
    if (path == nullptr || *path == 0 || wide.size() > kConverterPathLimit)
        throw int32_t{kConverterBadDestination};
    return wide;
}

std::vector<TrackSelector> SelectorsOf(const QuilvarTrackSet& tracks, bool audio)
{
    // The selectors are sized up front and filled in place, so each keeps the position of its
    // track in the selection.
    std::vector<TrackSelector> selectors(
        static_cast<size_t>(audio ? tracks.audio.Count() : tracks.subtitles.Count()));
    for (size_t i = 0; i < selectors.size(); ++i) {
        if (audio)
            tracks.audio[static_cast<int32_t>(i)].ConvertToTrackSelector(selectors[i]);
        else
            tracks.subtitles[static_cast<int32_t>(i)].ConvertToTrackSelector(selectors[i]);
    }
    return selectors;
}

// Clears what an unfinished job left in the destination's VIDEO_TS; a finished disc there stays, and
// the engine refuses to write over it.
void ClearUnfinished(const char* destination)
{
    if (!FileExists(_bstr_t(VideoTsFolderOf(destination) + "/VIDEO_TS.IFO")))
        ClearTranscodeFolder(WideFromNarrow(destination).c_str());
}

const TrackSelector* DataOf(const std::vector<TrackSelector>& selectors)
{
    // An empty vector's data() may be any pointer, so null is given explicitly to stand for no
    // selection.
    return selectors.empty() ? nullptr : selectors.data();
}

}  // namespace

int32_t MapEngineResult(int32_t result)
{
    // Only these two codes are translated. Any other value passes through unchanged, S_OK
    // included.
    if (result == E_ABORT)
        return kConverterCancelled;
    if (result == E_FAIL)
        return kConverterFailed;
    return result;
}

// MacProgress

int32_t MacProgress::StaticProc(void* user, int32_t current, int32_t max, void*, int32_t flags)
{
    // These calls are turned away before `user` is looked at, so they never reach the receiver.
    if (flags == kFinalResultKind || (flags & kNoAnswerBits) != 0)
        return 0;
    auto* progress = static_cast<MacProgress*>(user);
    if (progress == nullptr)
        return 1;
    // A failing receiver stops the job rather than letting the exception into the engine.
    try {
        // The receiver hears of a maximum only when it changes, and before the first position
        // measured against it. A call without a maximum goes on using the last one.
        if (max > 0 && static_cast<uint32_t>(max) != progress->lastMax) {
            progress->lastMax = static_cast<uint32_t>(max);
            progress->SetMax(progress->lastMax);
        }
        // Without a known maximum, or with a negative position, there is nothing to show; 1 lets
        // the job go on.
        if (current < 0 || progress->lastMax == 0)
            return 1;
        // The position is capped at the maximum: 1200 of 1000 is passed on as 1000. The receiver's
        // false becomes 0, the answer that stops the job.
        return progress->SetCurrent(std::min(static_cast<uint32_t>(current), progress->lastMax)) ? 1 : 0;
    } catch (...) {
        LogCaught();
        return 0;
    }
}

// QuilvarFileCloser

QuilvarFileCloser::QuilvarFileCloser()
{
    // The first closer alive takes the registration. One made while another is registered stays
    // idle: its list gets no descriptors and its destructor leaves the registry alone.
    std::lock_guard<std::mutex> lock(sCloserMutex);
    if (sCloser != nullptr)
        return;
    sCloser = this;
    // The registry in place before is kept, so that the destructor can put it back.
    sPreviousRegistry = SetOpenFileRegistry(&sRegistry);
}

QuilvarFileCloser::~QuilvarFileCloser()
{
    // The closer is unregistered and its list taken under the lock, and the files are closed after
    // the lock is released. Reports from other threads can then no longer reach this object, nor
    // wait on slow closes.
    std::vector<int32_t> left;
    {
        std::lock_guard<std::mutex> lock(sCloserMutex);
        if (sCloser == this) {
            sCloser = nullptr;
            SetOpenFileRegistry(sPreviousRegistry);
            sPreviousRegistry = nullptr;
        }
        left.swap(descriptors);
    }
    for (int32_t fd : left)
        ::close(fd);
}

// Gives the descriptor's place in the list, or -1. The lock ends with the call, so the place may
// be out of date as soon as another thread opens or closes a file.
int32_t QuilvarFileCloser::Find(int fd) const
{
    std::lock_guard<std::mutex> lock(sCloserMutex);
    const auto found = std::find(descriptors.begin(), descriptors.end(), fd);
    return found == descriptors.end() ? -1 : static_cast<int32_t>(found - descriptors.begin());
}

bool QuilvarFileCloser::IsRegistered() const
{
    std::lock_guard<std::mutex> lock(sCloserMutex);
    return sCloser == this;
}

void QuilvarLibOpenedFD(int fd)
{
    std::lock_guard<std::mutex> lock(sCloserMutex);
    if (sCloser == nullptr)
        return;
    std::vector<int32_t>& list = sCloser->descriptors;
    // A descriptor is listed once however often it is reported; a second entry would have the
    // destructor close the same number twice.
    if (std::find(list.begin(), list.end(), fd) == list.end())
        list.push_back(fd);
}

// The system reuses descriptor numbers, so a closed one has to leave the list: otherwise the
// destructor could close a file that was opened later under the same number.
void QuilvarLibClosedFD(int fd)
{
    std::lock_guard<std::mutex> lock(sCloserMutex);
    if (sCloser == nullptr)
        return;
    std::vector<int32_t>& list = sCloser->descriptors;
    list.erase(std::remove(list.begin(), list.end(), fd), list.end());
}

// The whole-disc road

int32_t TranscodeFullDiscGlue(MacProgress* progress, const char* sourcePath, const char* destinationPath,
                              int32_t targetSectors, const TrackSelector* audio, int audioCount,
                              const TrackSelector* subtitles, int subtitleCount, uint32_t flags,
                              int64_t* smallestTarget, std::string* failedFile)
{
    std::wstring source, destination;
    // EnginePath throws a plain int32_t, which is turned into a return value here. Both paths are
    // checked before anything is created or cleared on disk.
    try {
        source = EnginePath(sourcePath);
        destination = EnginePath(destinationPath);
    } catch (int32_t code) {
        return code;
    }
    // Emptying the destination first must never empty the source.
    if (WritesOverSource(sourcePath, destinationPath))
        return kCopySameFolder;
    // The closer outlives the front end, so that only what the engine itself left open is closed.
    QuilvarFileCloser closer;
    CDvdTranscode transcode;
    ::mkdir(destinationPath, 0755);
    ClearUnfinished(destinationPath);
    transcode.DvdTranscodeInit(progress, MacProgress::StaticProc);
    // The words are kept in named vectors because the engine gets bare pointers into them, which
    // have to hold until the transcode returns.
    const std::vector<int32_t> audioWords = SelectorWords(audio, audioCount);
    const std::vector<int32_t> subtitleWords = SelectorWords(subtitles, subtitleCount);
    const int32_t result = transcode.TranscodeFullDisc(
        source.c_str(), destination.c_str(), nullptr, GUID{}, targetSectors,
        audioWords.empty() ? nullptr : audioWords.data(), audioWords.empty() ? 0 : audioCount,
        subtitleWords.empty() ? nullptr : subtitleWords.data(), subtitleWords.empty() ? 0 : subtitleCount,
        flags);
    // Handed over whatever the result, while the engine's name of the file at fault is copied only
    // on failure.
    if (smallestTarget != nullptr)
        *smallestTarget = transcode.smallestTarget;
    if (failedFile != nullptr && result != S_OK)
        *failedFile = transcode.errorText;
    return result;
}

// The compilation road

CompilationGlue::CompilationGlue(MacProgress* progress, const char* destinationPath)
    : transcoder(std::make_unique<CDvdTranscode>()), destination(EnginePath(destinationPath))
{
    // A constructor that throws gets no destructor call, so a failure to begin leaves only the
    // transcoder to be freed, by its own pointer. The destination is cleared last, so a
    // compilation that never began leaves it untouched.
    transcoder->DvdTranscodeInit(progress, MacProgress::StaticProc);
    const HRESULT begun = transcoder->BeginCompilation(&compilation);
    if (begun != S_OK)
        throw int32_t{begun};
    ClearUnfinished(destinationPath);
}

CompilationGlue::~CompilationGlue()
{
    ReleaseTitles();
}

void CompilationGlue::ReleaseTitles()
{
    // Can be called more than once: RunCompilation calls it and the destructor calls it again,
    // when `done` and the emptied list leave nothing to do. An open compilation is cancelled
    // before its cached titles are deleted, as it was built from them.
    if (!done && compilation != nullptr)
        transcoder->CancelCompilation(compilation);
    compilation = nullptr;
    done = true;
    for (void* cached : cachedTitles)
        transcoder->DeleteCachedTitle(cached);
    cachedTitles.clear();
}

int32_t CompilationGlue::AddTitle(const CompilerDVDGlue& source, int titleNumber, const TrackSelector* audio,
                                  int audioCount, const TrackSelector* subtitles, int subtitleCount)
{
    // After the transcode or the release there is no compilation left to add to.
    if (done)
        return kConverterBusy;
    void* cached = nullptr;
    // The number passed beside the title's own is shifted by 15, so title 3 is cached with 18.
    HRESULT result = transcoder->CacheDVDTitle(source.Dvd(), titleNumber, nullptr,
                                               titleNumber + kFirstTitleSetInNames, 0, &cached);
    if (result != S_OK)
        return result;
    const std::vector<int32_t> audioWords = SelectorWords(audio, audioCount);
    const std::vector<int32_t> subtitleWords = SelectorWords(subtitles, subtitleCount);
    // An exception is turned into a result here, so that the cached title is deleted below on that
    // path as well.
    try {
        result = transcoder->AddCompilationTitle(compilation, cached, &source.Source().Record(), 0,
                                                 audioWords.empty() ? nullptr : audioWords.data(),
                                                 audioWords.empty() ? 0 : audioCount,
                                                 subtitleWords.empty() ? nullptr : subtitleWords.data(),
                                                 subtitleWords.empty() ? 0 : subtitleCount, 0, 0);
    } catch (...) {
        result = CaughtEngineFailure();
    }
    if (result != S_OK) {
        transcoder->DeleteCachedTitle(cached);
        return result;
    }
    // From here on the cached title belongs to the list and lives until ReleaseTitles, as the
    // transcode still needs it.
    cachedTitles.push_back(cached);
    return S_OK;
}

int32_t CompilationGlue::Transcode(int32_t targetSectors, uint32_t flags)
{
    if (done)
        return kConverterBusy;
    // The transcode releases the compilation whatever its result.
    void* handle = compilation;
    // Given up before the call, so that ReleaseTitles does not cancel the handle a second time
    // even if the engine throws. The cached titles stay listed and are still deleted there.
    compilation = nullptr;
    done = true;
    return transcoder->TranscodeTitle(handle, destination.c_str(), nullptr, GUID{}, targetSectors, flags);
}

CompilerDVDGlue::CompilerDVDGlue(CompilationGlue& compilation_, AnalyzerGlue& source_)
    : compilation(compilation_), source(source_)
{
    const std::wstring path = EnginePath(source.SourcePath());
    HRESULT result = compilation.Transcoder().OpenDVDPath(path.c_str(), &dvd);
    if (result != S_OK)
        throw int32_t{result};
    // The destructor does not run when the constructor throws, so a DVD that opened but whose main
    // titles cannot be read has to be closed by hand.
    result = compilation.Transcoder().GetMainTitles(dvd, &mainTitleCount, mainTitles);
    if (result != S_OK) {
        compilation.Transcoder().CloseDVD(dvd);
        dvd = nullptr;
        throw int32_t{result};
    }
}

CompilerDVDGlue::~CompilerDVDGlue()
{
    // Closing goes through the compilation's transcoder, so the CompilationGlue has to outlive
    // each of its sources.
    if (dvd != nullptr)
        compilation.Transcoder().CloseDVD(dvd);
}

// QuilvarConverter

QuilvarConverter::QuilvarConverter(const QuilvarAnalyzer& analyzer_, const QuilvarSettings& settings_,
                                   MacProgress* progress_)
    : progress(progress_), analyzer(&analyzer_), settings(settings_)
{
}

int32_t QuilvarConverter::Run(const char* destinationFolder, int32_t targetSectors)
{
    // The analyser needs at least one source: RunWholeDisc takes the first one without asking
    // again.
    if (analyzer->Count() == 0)
        return kConverterBusy;
    BusyFlag busy;
    if (!busy.taken)
        return kConverterBusy;
    if (destinationFolder == nullptr || *destinationFolder == 0)
        return kErrParam;
    // The results of the last job are reset only once this one holds the flag, so a call refused
    // as busy leaves them alone.
    smallestTarget = 0;
    failedFile.clear();
    const std::string destination(destinationFolder);
    if (destination.size() > kConverterPathLimit)
        return kConverterBadDestination;
    // A custom selection may amount to one of the other modes. The mode worked out here is handed
    // on, since settings.copyMode would still say custom.
    const int32_t mode = settings.copyMode == QuilvarSettings::kCopyCustom
                             ? settings.ComputeEffectiveCopyMode()
                             : settings.copyMode;
    int32_t result = S_OK;
    try {
        // The whole-disc road takes exactly one disc; the same mode with several discs goes
        // through the compilation.
        if ((mode == QuilvarSettings::kCopyWholeDisc || mode == QuilvarSettings::kCopyWholeDiscFirstAudio) &&
            settings.discs.Count() == 1)
            result = RunWholeDisc(destination, targetSectors, mode);
        else
            result = RunCompilation(destination, targetSectors);
    } catch (int32_t code) {
        result = code;
    } catch (const LException& failure) {
        result = failure.GetErrorCode();
    } catch (...) {
        LogCaught();
        return kConverterUnexpected;
    }
    // RunCompilation stores the engine's file name however it ends, so the name is dropped here
    // after a success.
    if (result == S_OK)
        failedFile.clear();
    return MapEngineResult(result);
}

int32_t QuilvarConverter::RunWholeDisc(const std::string& destination, int32_t targetSectors, int32_t mode)
{
    std::vector<TrackSelector> audio;
    // The titles are sorted longest first, so the one track kept is the first audio track of the
    // longest title. Without one, no audio selection is passed at all.
    if (mode == QuilvarSettings::kCopyWholeDiscFirstAudio && analyzer->discs.Count() > 0 &&
        analyzer->discs[0].titles.Count() > 0 && analyzer->discs[0].titles[0].audio.Count() > 0) {
        audio.emplace_back();
        analyzer->discs[0].titles[0].audio[0].ConvertToTrackSelector(audio.back());
    }
    AnalyzerGlue& source = *analyzer->handles[0].glue;
    return TranscodeFullDiscGlue(progress, source.SourcePath(), destination.c_str(), targetSectors,
                                 DataOf(audio), static_cast<int>(audio.size()), nullptr, 0, kWholeDiscFlags,
                                 &smallestTarget, &failedFile);
}

int32_t QuilvarConverter::RunCompilation(const std::string& destination, int32_t targetSectors)
{
    std::unique_ptr<QuilvarSelectedTitleList> list = settings.GetDenormalizedTitleList(nullptr);
    // An empty list stands for the selection it abbreviates: every title with all its tracks.
    if (list->Count() == 0) {
        // Normalize fills in the titles, and the track lists are then written out disc by disc,
        // because AddTitle is handed explicit selectors for each title.
        list->Normalize(settings.discs, settings.deviceExport);
        for (int32_t i = 0; i < settings.discs.Count(); ++i)
            list->DenormalizeTracks(settings.discs[i]);
    }
    // Checked for every source, even one that no entry uses, and before CompilationGlue is made,
    // because its constructor clears the destination.
    for (int32_t i = 0; i < analyzer->Count(); ++i)
        if (WritesOverSource(analyzer->handles[i].glue->SourcePath(), destination.c_str()))
            return kCopySameFolder;

    auto compilation = std::make_unique<CompilationGlue>(progress, destination.c_str());
    std::vector<std::unique_ptr<CompilerDVDGlue>> sources;
    // The engine's order of release: the compilation and its titles first, then the sources.
    // The engine's name of the file behind a failure is kept, however the job ends.
    ScopeExit release([&] {
        // The guard is declared last and so runs first on every way out, with both the compilation
        // and the sources still alive. Releasing the titles comes before the sources are reset,
        // and those still find the transcoder they close through.
        failedFile = compilation->Transcoder().errorText;
        compilation->ReleaseTitles();
        for (auto& source : sources)
            source.reset();
    });

    for (int32_t i = 0; i < analyzer->Count(); ++i) {
        // Looks for the disc's first entry, so a source that no entry uses is never opened.
        int32_t first = -1;
        for (int32_t e = 0; e < list->Count() && first < 0; ++e)
            if ((*list)[e].disc == i)
                first = e;
        if (first < 0)
            continue;
        sources.push_back(std::make_unique<CompilerDVDGlue>(*compilation, *analyzer->handles[i].glue));
        const QuilvarDiscInfo& disc = analyzer->discs[i];
        // Titles are added disc by disc, in list order within each: entries of discs 0, 1, 0 go in
        // as the first, the third and then the second.
        for (int32_t e = first; e < list->Count(); ++e) {
            const QuilvarSelectedTitle& entry = (*list)[e];
            if (entry.disc != i)
                continue;
            // Thrown rather than returned, but with the same outcome: the guard releases
            // everything and Run returns the code.
            if (entry.title < 0 || entry.title >= disc.titles.Count())
                throw int32_t{kErrParam};
            const std::vector<TrackSelector> audio = SelectorsOf(entry, true);
            const std::vector<TrackSelector> subtitles = SelectorsOf(entry, false);
            const int32_t added = compilation->AddTitle(
                *sources.back(), disc.titles[entry.title].titleNumber, DataOf(audio),
                static_cast<int>(audio.size()), DataOf(subtitles), static_cast<int>(subtitles.size()));
            if (added != S_OK)
                throw int32_t{added};
        }
    }
    const int32_t result = compilation->Transcode(targetSectors, kCompilationFlags);
    // Read here, before the guard releases the titles, and kept for failed transcodes too. The
    // sources have to stay open until the transcode above has returned.
    smallestTarget = compilation->Transcoder().smallestTarget;
    return result;
}
