/*
 * Opens DVD-Video folders through the copy engine, describes their titles, and works out how many
 * sectors a job copies and how they fit a target. AddDisc opens a source, builds its description
 * and appends both to parallel arrays, so one index picks the open source in `handles` and its
 * description in `discs`; a change to one array has to be made to the other. Sizing runs
 * downwards: TrySettings asks GetTotalSourceSize, which asks GetAudioSize for the audio left out,
 * and FitOf turns the total into a ratio. Job sizes count sectors of 2048 bytes, while the sizes
 * stored in descriptions are bytes.
 */
#include "dvdcopy/QuilvarAnalyzer.h"

#include "core/LException.h"
#include "core/Log.h"
#include "dvdcopy/CDvdTranscode.h"
#include "dvdcopy/CQuilvarTranscoder.h"
#include "dvdcopy/FileList.h"
#include "dvdcopy/ScrambleCheck.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include <strings.h>

using namespace dvdcopy;
// Written in the copy engine's terms: its results, strings and stream records.
using namespace dvdengine;

namespace {

// "VTS_nn_0.IFO".
constexpr size_t kTitleSetIfoNameLength = 12;

// Whether `path` is the information file of a title set (0: the video manager) whose backup the
// analysis read in its place, as players do.
bool ReadFromBackup(const std::string& path, const std::vector<int32_t>& fromBackup)
{
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so a bare name is taken
    // whole.
    const std::string name = path.substr(path.find_last_of('/') + 1);
    int32_t set = -1;
    // For "VTS_07_0.IFO" the text from offset 6 is "_0.IFO", and atoi reads from offset 4 up to
    // the underscore, giving set 7. A name of neither form, such as a VOB's, leaves -1 and is
    // answered with false.
    if (strcasecmp(name.c_str(), "VIDEO_TS.IFO") == 0)
        set = 0;
    else if (name.size() == kTitleSetIfoNameLength && strncasecmp(name.c_str(), "VTS_", 4) == 0 &&
             strcasecmp(name.c_str() + 6, "_0.IFO") == 0)
        set = std::atoi(name.c_str() + 4);
    return set >= 0 && std::find(fromBackup.begin(), fromBackup.end(), set) != fromBackup.end();
}

// BuildDiscInfo walks the titles longest first: one stays a main title while it lasts more than
// three quarters of the title before it, or at least 2400 seconds (40 minutes).
constexpr double kMainShareOfPrevious = 0.75;
constexpr double kAlwaysMainSeconds = 2400;
constexpr int32_t kTitleOverhead = 80;
constexpr int64_t kBytesPerSector = 2048;

// Every stream is a track of its own, numbered by its place: two of one coding, channels and language are
// two tracks, either of which can be dropped.
template <typename Track>
void AddStreams(const std::vector<DvdCheckStream>& streams, QuilvarTrackList<Track>& list)
{
    for (size_t k = 0; k < streams.size(); ++k) {
        Track track;
        // Keeps the low 16 bits of the engine's language and moves them to the upper half, leaving
        // the lower half zero: 0x656E becomes 0x656E0000.
        track.language = static_cast<uint32_t>(streams[k].language & 0xFFFF) << 16;
        track.streamNumber = static_cast<uint32_t>(k + 1);
        // For other track types this branch is discarded at compile time, so they need neither a
        // format nor a channel count.
        if constexpr (std::is_same_v<Track, QuilvarAudioTrack>) {
            track.format = QuilvarAudioTrack::FormatOfStreamCode(streams[k].format);
            track.channels = static_cast<uint32_t>(streams[k].channels);
        }
        list.AddTrack(track);
    }
}

std::vector<TrackSelector> AudioSelectors(const QuilvarTrackSet& tracks)
{
    std::vector<TrackSelector> selectors(static_cast<size_t>(tracks.audio.Count()));
    for (int32_t i = 0; i < tracks.audio.Count(); ++i)
        tracks.audio[i].ConvertToTrackSelector(selectors[static_cast<size_t>(i)]);
    return selectors;
}

bool SameNameCaseBlind(const std::string& a, const std::string& b)
{
    // The sizes are compared first because this form of std::equal takes the length from `a` alone
    // and would read past the end of a shorter `b`. The casts keep negative char values out of
    // toupper, which is undefined for them.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

// Whether the disc in the folder has menus to show: a menu VOB of the disc (VIDEO_TS.VOB) or of a title
// set (VTS_nn_0.VOB) that holds anything. Authoring tools leave both out of a disc without menus.
bool HasMenus(const std::filesystem::path& holding)
{
    // With an error code, a folder that cannot be opened gives an empty walk instead of an
    // exception, and the disc then counts as one without menus.
    std::error_code error;
    for (const auto& folder : std::filesystem::directory_iterator(holding, error)) {
        if (!SameNameCaseBlind(folder.path().filename().string(), "VIDEO_TS") || !folder.is_directory(error))
            continue;
        for (const auto& file : std::filesystem::directory_iterator(folder.path(), error)) {
            std::string name = file.path().filename().string();
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            // Twelve characters with this start and end leave exactly two for the set number:
            // VTS_01_0.VOB matches, the title VOB VTS_01_1.VOB does not.
            const bool menu = name == "VIDEO_TS.VOB" ||
                              (name.size() == 12 && name.starts_with("VTS_") && name.ends_with("_0.VOB"));
            // When file_size fails it returns the largest value of its type, which is above 0, so
            // `error` has to be looked at after the call.
            if (menu && file.is_regular_file(error) && file.file_size(error) > 0 && !error)
                return true;
        }
    }
    return false;
}

}  // namespace

// Sorts positions rather than the engine's titles, so the record keeps its order and each title's
// number can still be taken from its place in it. The old title list is dropped first, which lets
// a description be built again.
void BuildDiscInfo(IDvdCheck& checker, DvdCheckDisc& record, QuilvarDiscInfo& disc)
{
    disc.titles.RemoveAll();
    std::vector<size_t> order(record.titles.size());
    std::iota(order.begin(), order.end(), 0);
    // Titles of equal length keep their disc order because the sort is stable. Lengths are
    // compared without their sign, as they are below where the duration is stored.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return std::fabs(record.titles[a].playSeconds) > std::fabs(record.titles[b].playSeconds);
    });
    // Once closed, the latch never opens again. Titles of 6000, 5000, 1500 and 1400 seconds give
    // two main titles: 5000 is above 0.75 * 6000 = 4500, but 1500 is neither above 3750 nor at
    // least 2400. The last is not main either, though 1400 is above 0.75 * 1500 = 1125. `previous`
    // is the last title kept; skipped ones do not count.
    double previous = 0;
    bool latchOpen = true;
    int32_t mainCount = 0;
    int32_t otherCount = 0;
    for (size_t position : order) {
        const DvdCheckTitle& engineTitle = record.titles[position];
        // The engine numbers titles from 1 in record order. Skipped titles still use up their
        // number, so the numbers in the description may have gaps.
        const int32_t number = static_cast<int32_t>(position) + 1;
        int32_t flags = 0;
        if (checker.GetTitleAudioInfo(&record, number, &flags, nullptr, nullptr) != S_OK ||
            (flags & kTitleIsReal) == 0)
            continue;
        QuilvarTitleInfo title(number);
        AddStreams(engineTitle.audio, title.audio);
        AddStreams(engineTitle.subpictures, title.subtitles);
        // The ratio is height over width: 9/16 = 0.5625 for a wide picture, 3/4 = 0.75 otherwise.
        title.aspectRatio = (flags & kTitleIsWide) != 0 ? 0.5625 : 0.75;
        title.videoStandard = (flags & kTitleIsNotNtsc) != 0 ? 2 : 1;
        title.duration = std::fabs(engineTitle.playSeconds);
        // The longest title is always a main title, even one that lasts no time, so that every disc
        // with a picture has one.
        if (latchOpen && mainCount > 0 &&
            !(title.duration > kMainShareOfPrevious * previous || title.duration >= kAlwaysMainSeconds))
            latchOpen = false;
        title.isMain = latchOpen;
        // Main and other titles are counted apart, each from 0, so an ordinal identifies a title
        // only together with `isMain`.
        title.ordinal = title.isMain ? mainCount++ : otherCount++;
        disc.titles.Add(title);
        previous = title.duration;
    }
    uint32_t sectors = 0;
    int32_t other = 0;
    // When the engine cannot tell the total, the description's size stays as it was. The product
    // is taken in 64 bits, since a disc's bytes overflow 32.
    if (checker.GetTotalSize(&record, &sectors, &other) == S_OK)
        disc.size = int64_t{sectors} * 2048;
}

AnalyzerGlue::AnalyzerGlue(const char* path, bool deviceExport_)
    : sourcePath(path), deviceExport(deviceExport_)
{
}

AnalyzerGlue::~AnalyzerGlue()
{
    // The record is released through the checker while both members still exist. This also runs
    // for a glue that Open gives up halfway, whose record may be unfilled or only partly read.
    checker.RemoveStruct(&discRecord);
}

int32_t AnalyzerGlue::Open(const char* sourcePath, bool deviceExport, std::unique_ptr<AnalyzerGlue>& out,
                           std::string* damagedFile, std::string* missingFile, std::string* shortFile)
{
    // The caller's pointer is emptied at once and set only after the last check, so on any failure
    // it holds nothing.
    out.reset();
    if (sourcePath == nullptr)
        return kNoSource;
    std::unique_ptr<AnalyzerGlue> glue(new AnalyzerGlue(sourcePath, deviceExport));
    std::wstring wide = WideFromNarrow(sourcePath);
    if (wide.size() > kConversionLimit)
        return kNoSource;
    wide += L"/";
    HRESULT result = glue->fileServer.GetDVDStorage(wide.c_str(), glue->storage.Out());
    if (result != S_OK)
        return result;
    // The engine can report success and still hand over no storage, so the pointer is tested apart
    // from the result.
    if (!glue->storage)
        return kNotADvdStorage;
    result = glue->checker.ReadDvdDisc2(&glue->discRecord, glue->storage.Get());
    if (result != S_OK) {
        // The names are copied out here because the glue, and the record holding them, is
        // destroyed on return.
        if (damagedFile != nullptr)
            *damagedFile = glue->discRecord.damagedFile;
        if (missingFile != nullptr)
            *missingFile = glue->discRecord.missingFile;
        if (shortFile != nullptr)
            *shortFile = glue->discRecord.shortFile;
        return result;
    }
    // A protected source is refused here, before any mode could place its files as they are.
    result = CheckSourceNotScrambled(sourcePath);
    if (result != S_OK)
        return result;
    out = std::move(glue);
    return 0;
}

int32_t AnalyzerGlue::GetDiscInfo(QuilvarDiscInfo& disc)
{
    BuildDiscInfo(checker, discRecord, disc);
    return 0;
}

int32_t AnalyzerGlue::CalcTitleSizeInBlocks(int titleNumber) const
{
    // Titles are numbered from 1. The -1 cannot be mistaken for a size, since the sum below is
    // clamped to 0 or more.
    if (titleNumber < 1 || titleNumber > static_cast<int>(discRecord.titles.size()))
        return -1;
    // Summed in 64 bits and clamped at the end. Cells running from 0 to 1000 and from 1000 to 1500
    // give 80 + 1000 + 500 = 1580.
    int64_t size = kTitleOverhead;
    for (const DvdCheckCell& cell : discRecord.titles[static_cast<size_t>(titleNumber - 1)].cells)
        size += int64_t{cell.lastSector} - cell.firstSector;
    return static_cast<int32_t>(std::clamp<int64_t>(size, 0, INT32_MAX));
}

int32_t AnalyzerGlue::CalcAudioSizeGlue(const TrackSelector* selectors, int count, int titleNumber, bool flag,
                                        int32_t& droppedAudio, int32_t& keptAudio, double& duration)
{
    // The words have to outlive the engine call, which gets a bare pointer to them. The count
    // passed with them is that of the selectors, not of the words, and it drops to 0 together with
    // the pointer when there are no words.
    const std::vector<int32_t> words = SelectorWords(selectors, count);
    CDvdTranscode transcode;
    return transcode.CalcAudioSize(discRecord, titleNumber, flag, words.empty() ? nullptr : words.data(),
                                   words.empty() ? 0 : count, droppedAudio, keptAudio, duration);
}

QuilvarAnalyzer::~QuilvarAnalyzer()
{
    while (handles.Count() > 0)
        handles.Remove(0);
}

int32_t QuilvarAnalyzer::AddDisc(const char* sourcePath)
{
    // The names of an earlier attempt are cleared first, so after this call they speak of this
    // source alone.
    damagedFile.clear();
    missingFile.clear();
    shortFile.clear();
    try {
        std::unique_ptr<AnalyzerGlue> glue;
        int32_t result =
            AnalyzerGlue::Open(sourcePath, deviceExport, glue, &damagedFile, &missingFile, &shortFile);
        if (result != 0)
            return result;
        QuilvarDiscInfo disc;
        glue->GetDiscInfo(disc);
        disc.hasMenus = HasMenus(sourcePath);
        // A source without a single usable title is turned away here; its glue closes when it goes
        // out of scope, before anything was appended.
        bool anyMain = false;
        for (int32_t t = 0; t < disc.titles.Count(); ++t)
            anyMain = anyMain || disc.titles[t].isMain;
        if (!anyMain)
            return kNoMainTitle;
        // Both arrays grow together and only after every check has passed, so the new source and
        // its description get the same index.
        Disc handle;
        handle.glue = std::move(glue);
        handles.Add(handle);
        discs.Add(disc);
        return 0;
    } catch (const LException& e) {
        return static_cast<int32_t>(e.GetErrorCode());
    } catch (...) {
        LogCaught();
        return 1;
    }
}

bool QuilvarAnalyzer::ReadsBackups() const
{
    for (int32_t i = 0; i < handles.Count(); ++i)
        if (!handles[i].glue->Record().fromBackup.empty())
            return true;
    return false;
}

dvdengine::TransferFailure
QuilvarAnalyzer::FirstUnmended(const std::vector<dvdengine::TransferFailure>& failures) const
{
    for (const dvdengine::TransferFailure& failure : failures) {
        bool mended = false;
        // A failure is forgiven when one source meets all three conditions: it was a read, its
        // path starts with that source's path, and that source's analysis used the backup of this
        // very information file. A failed write is therefore always reported.
        for (int32_t i = 0; i < handles.Count() && !mended; ++i) {
            const std::string source = handles[i].glue->SourcePath();
            mended = failure.kind == dvdengine::TransferFailure::Kind::Read &&
                     failure.path.rfind(source, 0) == 0 &&
                     ReadFromBackup(failure.path, handles[i].glue->Record().fromBackup);
        }
        if (!mended)
            return failure;
    }
    return {};
}

void QuilvarAnalyzer::RemoveDisc(int32_t i)
{
    if (i < 0 || i >= handles.Count())
        return;
    // Later sources move down by one in both arrays, so an index taken before the removal may
    // point at another source after it.
    handles.Remove(i);
    discs.Remove(i);
}

int32_t QuilvarAnalyzer::GetAudioSize(const QuilvarSettings& settings, int32_t* droppedAudio,
                                      int32_t* keptAudio, double* duration)
{
    if (handles.Count() == 0)
        return kNoSource;
    int32_t dropped = 0;
    int32_t kept = 0;
    double seconds = 0;
    int32_t result = 0;
    try {
        // A whole-disc job is asked about in one call with title number 0; any other job is summed
        // title by title from the normalized list.
        if ((settings.copyMode == QuilvarSettings::kCopyWholeDisc ||
             settings.copyMode == QuilvarSettings::kCopyWholeDiscFirstAudio) &&
            settings.discs.Count() == 1) {
            std::vector<TrackSelector> selectors;
            // The list is sorted longest first, so this picks the first audio track of the longest
            // title. Without such a track the selectors stay empty, as they are for a plain
            // whole-disc copy.
            if (settings.copyMode == QuilvarSettings::kCopyWholeDiscFirstAudio &&
                discs[0].titles.Count() > 0 && discs[0].titles[0].audio.Count() > 0) {
                selectors.resize(1);
                discs[0].titles[0].audio[0].ConvertToTrackSelector(selectors[0]);
            }
            result = Handle(0).CalcAudioSizeGlue(selectors.data(), static_cast<int>(selectors.size()), 0,
                                                 false, dropped, kept, seconds);
        } else {
            std::unique_ptr<QuilvarSelectedTitleList> list = settings.GetNormalizedTitleList(nullptr);
            for (int32_t i = 0; i < list->Count(); ++i) {
                const QuilvarSelectedTitle& entry = (*list)[i];
                // Both indices are checked before use, as the settings could name a source that
                // has since been removed. The titles summed before the bad entry stay in the
                // results.
                if (entry.disc < 0 || entry.disc >= handles.Count() || entry.title < 0 ||
                    entry.title >= discs[entry.disc].titles.Count()) {
                    result = kNoSource;
                    break;
                }
                std::vector<TrackSelector> selectors = AudioSelectors(entry);
                // Each title's figures go into their own variables and are added only on success,
                // so a title that fails adds nothing to the sums.
                int32_t titleDropped = 0;
                int32_t titleKept = 0;
                double titleSeconds = 0;
                result = Handle(entry.disc)
                             .CalcAudioSizeGlue(selectors.data(), static_cast<int>(selectors.size()),
                                                discs.GetTitle(entry.disc, entry.title).titleNumber, false,
                                                titleDropped, titleKept, titleSeconds);
                if (result != 0)
                    break;
                dropped += titleDropped;
                kept += titleKept;
                seconds += titleSeconds;
            }
        }
    } catch (const LException& e) {
        result = static_cast<int32_t>(e.GetErrorCode());
    } catch (...) {
        LogCaught();
        result = kAnalysisFailed;
    }
    // The outputs are written on failure too, then holding what was summed so far; the return
    // value tells whether they are complete.
    if (droppedAudio != nullptr)
        *droppedAudio = dropped;
    if (keptAudio != nullptr)
        *keptAudio = kept;
    if (duration != nullptr)
        *duration = seconds;
    return result;
}

int32_t QuilvarAnalyzer::GetTotalSourceSize(const QuilvarSettings& settings, int32_t* keptAudio,
                                            double* duration)
{
    if (handles.Count() == 0)
        return kNoSource;
    int32_t dropped = 0;
    int32_t result = GetAudioSize(settings, &dropped, keptAudio, duration);
    if (result < 0)
        return result;
    std::unique_ptr<QuilvarSelectedTitleList> list = settings.GetNormalizedTitleList(nullptr);
    // The titles are summed even for a whole-disc copy, where the disc's size replaces the sum
    // afterwards. A bad entry in the list thus fails either kind of job.
    int64_t sum = 0;
    for (int32_t i = 0; i < list->Count(); ++i) {
        const QuilvarSelectedTitle& entry = (*list)[i];
        if (entry.disc < 0 || entry.disc >= handles.Count() || entry.title < 0 ||
            entry.title >= discs[entry.disc].titles.Count())
            return kNoSource;
        int32_t size =
            Handle(entry.disc).CalcTitleSizeInBlocks(discs.GetTitle(entry.disc, entry.title).titleNumber);
        // -1 is no size: the title is not on its source.
        if (size < 0)
            return kNoSource;
        sum += size;
    }
    // A disc copied whole is copied file by file, menus and all: it is the size of its files.
    if (settings.copyMode == QuilvarSettings::kCopyWholeDisc && discs.Count() == 1)
        sum = discs[0].size / kBytesPerSector;
    // The audio left out is taken off the total: 2000000 sectors with 150000 dropped leave
    // 1850000. The clamp keeps the result out of the negative range, which callers read as an
    // error.
    return static_cast<int32_t>(std::clamp<int64_t>(sum - dropped, 0, INT32_MAX));
}

QuilvarCompressionInfo QuilvarAnalyzer::TrySettings(const QuilvarSettings& settings, int32_t targetSectors,
                                                    int64_t fixedSectors)
{
    QuilvarCompressionInfo info;
    int32_t kept = 0;
    double duration = 0;
    int32_t source = GetTotalSourceSize(settings, &kept, &duration);
    if (source < 0) {
        // An error is no size: the job cannot be said to fit.
        info.error = source;
        info.ratio = 0;
        info.compressionStep = info.qualityStep = 10;
        return info;
    }
    return FitOf(source, fixedSectors, targetSectors);
}

int64_t QuilvarAnalyzer::VideoRoom(int64_t targetSectors, int64_t fixedSectors)
{
    // What the copy's converter is handed once the volume has its sectors, and what it keeps back of
    // that for what a shrink cannot foresee: the copy's own reserves, taken as the copy takes them.
    const int64_t room = std::max<int64_t>(targetSectors - fixedSectors, 0);
    // ConverterSectors takes bytes, so the sectors are multiplied up first. Fixed sectors larger
    // than the target leave a room of 0 rather than a negative one.
    const int32_t converter = CQuilvarTranscoder::ConverterSectors(room * kBytesPerSector);
    return std::max<int64_t>(dvdcopy::CompressedBudget(converter), 0);
}

QuilvarCompressionInfo QuilvarAnalyzer::FitOf(int32_t source, int64_t fixed, int32_t targetSectors)
{
    QuilvarCompressionInfo info;
    int64_t used = 0;
    int32_t step = 0;
    // A job that fits is copied as it is, and keeps none of the reserves of a shrink back.
    if (source + fixed <= int64_t{targetSectors}) {
        used = source;
        info.ratio = 1.0;
    } else {
        // Capped at the source, so the ratio cannot pass 1. With 4000000 source sectors and a
        // video room of 2200000 the ratio is 0.55, and the step is 10 - 5 = 5, as the cast drops
        // the fraction of 5.5. The steps run from 0 (no shrink) to 10.
        used = std::min<int64_t>(VideoRoom(targetSectors, fixed), source);
        info.ratio = source > 0 ? static_cast<double>(used) / source : 0.0;
        step = 10 - static_cast<int32_t>(info.ratio * 10);
    }
    // The size is in bytes and includes the fixed sectors, which the ratio leaves out.
    info.size = (fixed + used) * kBytesPerSector;
    info.compressionStep = info.qualityStep = step;
    return info;
}
