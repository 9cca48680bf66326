#pragma once

// The one object through which the DVD-copy job driver uses the copy engine. This holds the audio
// sizing, track selection and quality estimate; sources, whole-disc copies and compilations join it.

#include "dvdcopy/CProgress.h"
#include "dvdcopy/DebugLog.h"
#include "dvdcopy/EngineNames.h"
#include "dvdcopy/FileList.h"
#include "dvdcopy/FolderTree.h"
#include "dvdengine/DVDStorage.h"
#include "dvdengine/reader/DvdCheck.h"
#include "dvdengine/remux/CVobbler.h"
#include "dvdengine/remux/VobuList.h"
#include "dvdengine/streams/CWrappedStream.h"
#include "platform/media/PictureDecoder.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

namespace dvdengine {
class FileStream;
}

namespace dvdcopy {

// Words of a track selector (five 32-bit words each, as the job model's `TrackSelector`).
constexpr int kSelectorWords = 5;
constexpr int32_t kAllAudio = 255;
constexpr int32_t kAllSubPictures = -1;
// The quality estimate's default target, in sectors.
constexpr int32_t kDefaultQualityTarget = 2290000;

// Results of the copy primitives.
constexpr HRESULT kCopyReadIncomplete = -12093;
constexpr HRESULT kCopyWriteFailed = -12097;
constexpr HRESULT kCopyFileMissing = -12082;
// Results of the whole-disc copy.
constexpr HRESULT kCopySameFolder = E_ACCESSDENIED;
constexpr HRESULT kCopyDestinationUsed = -12085;
constexpr HRESULT kCopyNoSpace = -12086;
constexpr HRESULT kCopyNotDvd = -12088;
constexpr HRESULT kCopyOnTheFly = -12090;
constexpr HRESULT kCopyStopped = E_ABORT;

// Bits of the whole-disc copy's flags.
constexpr uint32_t kCopyAllFlag = 1u << 0;
constexpr uint32_t kOnTheFlyFlag = 1u << 2;
constexpr uint32_t kNoPreviewsFlag = 1u << 4;
constexpr uint32_t kNeverCompressFlag = 1u << 6;
constexpr uint32_t kRootFilesFlag = 1u << 7;

// Kinds of the progress callback's calls.
constexpr int32_t kProgressPosition = 0;
constexpr int32_t kProgressEnd = 2;

// The progress callback (`TranscodeProgress`): callback(user data, position, maximum, pointer, kind)
// → answer; 0 to a position cancels.
constexpr int32_t kProgressQuery = 0x20;
constexpr int32_t kProgressResult = 9999999;

// The copy would not fit the target, whole disc or compilation: a failure, never a success. A code of
// its own: -12094 already says that a source's title sets do not analyse.
constexpr HRESULT kCopyOverTarget = -12081;
// The error text of kCopyOverTarget, naming both sizes: what the copy needs (or, once written, came
// to) and what the target leaves for it.
CString OverTargetText(int64_t needed, int64_t available, bool written);
// The copy would not fit, and a title set of it cannot shrink at all: its video is not 4:2:0, the one
// chroma format DVD-Video allows and the re-quantiser shrinks. The least target is named as for
// kCopyOverTarget, and the error text names the file.
constexpr HRESULT kCopyVideoNotDvd = -12079;
// Whether the video at the start of `stream` (a title set's VOBs) is of a chroma format other than 4:2:0.
bool VideoIsNot420(IStream* stream);
// The on-the-fly stream takes no data.
constexpr HRESULT kCopyOnTheFlyWrite = -12087;

// Flags of a compilation transcode, besides those of the whole-disc copy.
constexpr uint32_t kTranscodeSingleFile = 1u << 10;

// Five values that a test can set through `TestSetMat`; no copy reads them.
struct TestMatrix {
    std::mutex mutex{};
    int32_t values[5] = {};
    bool inUse = false;
};
TestMatrix& TheTestMatrix();

// A source opened through the front end: kind 0 is a DVD opened by the engine's compiler.
struct DvdHandle {
    int32_t kind = 0;
    void* dvd = nullptr;
};

// The most main titles `GetMainTitles` reports.
constexpr int kMaxMainTitles = 256;
// All nine angles.
constexpr uint16_t kAllAngles = 0x1FF;

class CDvdTranscode {
public:
    CDvdTranscode() = default;
    virtual ~CDvdTranscode() = default;
    CDvdTranscode(const CDvdTranscode&) = delete;
    CDvdTranscode& operator=(const CDvdTranscode&) = delete;

    // Bits of the audio streams (0 to 7) that the selectors choose among the titles of the title set
    // (0: any) at the position `title` (from 1; 0: any). 255 when nothing is chosen.
    int32_t SelectAudio(const DvdCheckDisc& disc, int titleSet, int count, const int32_t* selectors, bool,
                        int title) const;
    // The same over the sub-picture streams (0 to 31); -1 when nothing is chosen.
    int32_t SelectSubPic(const DvdCheckDisc& disc, int titleSet, int count, const int32_t* selectors, bool,
                         int title) const;
    // The audio sectors one title (or, for a title outside the disc, every title) drops and keeps, and
    // its playing time. Title 0 picks the largest title and writes its number back. With bit 15 of
    // `countAndMode`, bits 8 to 14 are the kept streams; otherwise it counts the selectors.
    HRESULT CalcAudioSize(DvdCheckDisc& disc, int& title, bool, const int32_t* selectors, int countAndMode,
                          int32_t& dropped, int32_t& kept, double& seconds);
    // Audio size figures in sectors × 2: with `count` ≤ 0 one figure for the whole title; with mode bit
    // 0 eight, for the stream numbers 0 to 7; otherwise one for each of the `count` selectors that
    // `sizes` holds, stored in the selector's first word (a word that carries nothing).
    virtual HRESULT DvdGetAudioSize(DvdCheckDisc* disc, int title, int32_t* sizes, int32_t* count,
                                    uint32_t mode);
    // Quality 0 to 10 of re-quantised video for the kept audio in `target` sectors (≤ 0: the default);
    // `target` becomes what the copy needs.
    virtual HRESULT DvdTranscodeQuality(DvdCheckDisc* disc, const int32_t* selectors, int count, int title,
                                        uint32_t mode, int32_t* quality, int32_t* target);

    // A new copy of the error text (the file behind the last failure), freed by the caller with `free`.
    virtual HRESULT GetLastErrorInfoStr(wchar_t** text);
    // Null sets an empty label.
    virtual HRESULT DvdSetVolumeLabel(const wchar_t* label);
    // The on-the-fly mode's error code; 0 when there is one, 1 when there is none.
    virtual HRESULT DvdGetTovaskOTFError(int32_t* code);
    // Stores five values in the test matrix and switches it on, or off for null. No copy reads it.
    virtual HRESULT TestSetMat(const int32_t* values);

    // Copies one whole DVD-Video source (a folder holding VIDEO_TS, VIDEO_TS itself, or a disc image)
    // into the VIDEO_TS folder of `destination` (empty: this user's private folder in TMPDIR) within
    // `targetSectors` (0: one layer; -1: half the source), re-quantising the title sets that need it.
    // The audio selectors choose the streams kept; a failed job leaves no DVD-Video files behind.
    virtual HRESULT TranscodeFullDisc(const wchar_t* source, const wchar_t* destination, void* debugHook,
                                      const GUID& guid, int32_t targetSectors, const int32_t* audioSelectors,
                                      int audioCount, const int32_t* subpictureSelectors, int subpictureCount,
                                      uint32_t flags);

    // Sources and compilations. A storage holds DVD-Video content when it lists a file named V*.IFO
    // (any case): 0, else 1, or the enumeration's error.
    HRESULT VerifyDVDContentFile(IStorage* storage);
    // Accepts the storage or its VIDEO_TS sub-storage, which then takes its place; kCopyNotDvd else.
    HRESULT VerifyDVDContent(TComPtr<IStorage>& storage);
    virtual HRESULT OpenDVD(IStorage* storage, DvdHandle** handle);
    // The folder, or the VIDEO_TS folder inside it.
    virtual HRESULT OpenDVDPath(const wchar_t* path, DvdHandle** handle);
    virtual HRESULT CloseDVD(DvdHandle* handle);
    // The title through a progress object that forwards to this receiver.
    virtual HRESULT CacheDVDTitle(DvdHandle* dvd, int32_t title, const wchar_t* folder,
                                  int32_t titleSetInNames, int32_t scan, void** cached);
    // At most kMaxMainTitles numbers into `titles`.
    virtual HRESULT GetMainTitles(DvdHandle* dvd, int32_t* count, int32_t* titles);
    virtual HRESULT DeleteCachedTitle(void* cached);
    virtual HRESULT BeginCompilation(void** compilation);
    virtual HRESULT CancelCompilation(void* compilation);
    // A compilation has no menu text: nothing is done.
    virtual HRESULT SetCompilationMenu(void* compilation, const wchar_t* text, int32_t value);
    virtual HRESULT AddCompilationMenuButton(void* compilation, int32_t x, int32_t y, int32_t width,
                                             int32_t height, uint32_t colour1, uint32_t colour2,
                                             int32_t value);
    // Adds the cached title with the streams the selectors choose (all without selectors); an angle
    // mask of 0 keeps every angle.
    virtual HRESULT AddCompilationTitle(void* compilation, void* cached, const DvdCheckDisc* disc,
                                        uint32_t angleMask, const int32_t* audioSelectors, int audioCount,
                                        const int32_t* subpictureSelectors, int subpictureCount,
                                        int64_t start, int64_t end);
    virtual HRESULT SetCompilationMenuBMP(void* compilation, _fakeinfoheader* picture1,
                                          _fakeinfoheader* picture2, const uint32_t* palette,
                                          int32_t standard);
    virtual HRESULT GetGraphItems(void* cached, IStream** stream, uint32_t** table);
    // Not offered: E_NOTIMPL.
    virtual HRESULT AddCompilationVideo(void* compilation, const wchar_t* file, int32_t value, int64_t start,
                                        int64_t end);
    virtual HRESULT CacheGetType(void* cached, int32_t* kind);

    // One title (0 or less: the largest) of a DVD-Video source into one file, copied when `target` is 0,
    // else re-quantised toward `target` sectors (below 0: half the title).
    virtual HRESULT CopyTitle(const wchar_t* source, const wchar_t* destinationFile, int title, int target);
    // The first picture of a chapter: the low 16 bits are the title, the high 16 bits the chapter (from
    // 1; with bit 0x1000 in chapter - 1, a cell index). The chapter's first VOBU that holds an intra
    // picture goes to the registered picture decoder; with a null `picture` only the stream is checked.
    virtual HRESULT GetTitleBitmap(DvdCheckDisc* disc, int titleAndChapter, uint32_t, uint32_t,
                                   platform::media::DecodedPicture* picture);

    // The progress receiver of the next job.
    HRESULT DvdTranscodeInit(void* user, TranscodeProgress callback);
    // Tells the receiver that it is released, and forgets it.
    void CloseProgress();

    // Copies a whole stream, each block padded with zeros to whole sectors; only with copy-all.
    // `byteSize` gets the low 32 bits of the source's size; `count` adds its sectors to the progress.
    HRESULT CopyStream(IStream* source, IStream* destination, uint32_t* byteSize, bool count);
    // Copies the named file of the storage to the path (VOB files only with copy-all); `copied` gets the
    // sectors written. A missing file is an error only when it must exist.
    HRESULT CopyFromTo(IStorage* source, const CString& name, const CString& destinationPath, bool mustExist,
                       uint32_t* copied);
    // Re-quantises a VOB stream toward `target` sectors; `target` becomes the sectors written and
    // `vobuList` the engine's list of the new VOBUs (the caller frees it with `FreeVOBUList`).
    HRESULT TranscodeStream(IStream* source, IStream* destination, int32_t sourceSectors, int32_t& target,
                            int32_t audioMask, _TAG_VOBULIST** vobuList, bool resetPreview);
    // One VOB or MPEG program-stream file re-quantised to half its size.
    virtual HRESULT TranscodeFile(const wchar_t* sourceFile, const wchar_t* destinationFile);
    // Writes a memory block as the whole file.
    HRESULT WriteToFile(const char* path, const unsigned char* data, uint32_t length);
    // The cell start sectors of a title-set IFO image's title (or menu) cell address table: the count,
    // the starts, then a 0.
    HRESULT DLGetCellList(const unsigned char* ifo, uint32_t length, int menu,
                          std::unique_ptr<uint32_t[]>& list);

    // Copies one level of the root tree into the destination folder and returns the sector after the
    // last file, counting from `start`. Folders that cannot be made and files that cannot be opened
    // are skipped.
    uint32_t AddFilesToLayout(const _bstr_t& destination, IStorage* source, const _TAG_TREE* level,
                              uint32_t start);

    // Compiles the prepared compilation into `destination`/VIDEO_TS within `targetSectors` (0 or -1:
    // no limit), then releases the compilation whatever the result. A failed job leaves no DVD files.
    virtual HRESULT TranscodeTitle(void* compilation, const wchar_t* destination, unsigned long* debugHook,
                                   const GUID& guid, int32_t targetSectors, uint32_t flags);
    virtual HRESULT TranscodeTitleInt(void* compilation, const wchar_t* destination, unsigned long* debugHook,
                                      const GUID& guid, int32_t targetSectors, uint32_t flags);
    // A progress object for the receiver of this job, owned by the caller.
    CProgress* CreateProgress() const;

    // A GUID of {1, 2, ...} installs `hook` as the debug log; with Data3 0 as well, the job sends no
    // preview pictures.
    void ApplyGuidRule(const GUID& guid, const void* hook);

    // Hands a preview picture of the re-quantised video to the receiver.
    void ShowPreview(void* picture);

    _bstr_t volumeLabel{"DVDVideo"};
    int32_t otfError = 0;
    bool copyAll = false;
    bool compress = false;
    bool previews = true;
    int32_t progressTotal = 0;
    CString errorText{};
    // When a job does not fit its target before anything is written: the least target, in the caller's
    // sectors, that would hold it; 0 otherwise.
    int64_t smallestTarget = 0;
    // Where a compilation's next title set begins, and the sets of the one being written.
    uint32_t outputPosition = 0;
    uint32_t setStart = 0;
    uint32_t layoutStart = 0;

protected:
    // What every title set of one compilation is copied by: one file or a VIDEO_TS folder, and the
    // targets in sectors, after the margins, as asked and as given.
    struct TitleSetJob {
        bool single = false;
        const wchar_t* destination = nullptr;
        _bstr_t folder{};
        uint32_t adjusted = 0;
        uint32_t asked = 0;
        int32_t targetSectors = 0;
        uint32_t setCount = 0;
    };
    HRESULT CopyTitleSet(void* compilation, CProgress& progress, const TitleSetJob& job, uint32_t n);
    // The manager's menu VOB, IFO and backup of a compilation.
    HRESULT WriteManager(void* compilation, const CString& folder);

    // The callback's answer; 1 (go on) without a receiver.
    int32_t Notify(int32_t position, int32_t maximum, void* pointer, int32_t kind);

    CFileServer fileServer{};
    CDvdCheck discChecker{};

private:
    // The block loop of the copies; `padded` writes whole sectors, `countRead` adds the sectors read to
    // the position sent.
    HRESULT CopyBlocks(IStream* source, IStream* destination, uint64_t sourceBytes, bool padded,
                       bool countRead, uint32_t* copied);
    // The same for two files, copied straight from the one into the other.
    HRESULT CopyFiles(FileStream& source, FileStream& destination, uint64_t sourceBytes, bool padded,
                      bool countRead, uint32_t* copied);
    // What a copy that read `bytesRead` of `sourceBytes` and came to `result` gives.
    HRESULT CopyEnded(HRESULT result, uint64_t sourceBytes, uint64_t bytesRead);

    void* progressUser = nullptr;
    TranscodeProgress progressCallback = nullptr;

    // One title-set menu VOB copied or re-quantised, and its addresses patched.
    HRESULT TranscodeVtsM(IStorage* source, FileList& list, const CString& menuName,
                          const _bstr_t& destination, int titleSet, bool);
    // Title sets made mostly of still pictures keep their size.
    void DetectStillVts(FileList& list, DvdCheckDisc& disc);
    // The steps of the whole-disc copy after the destination has been checked.
    HRESULT CopyWholeDisc(const _bstr_t& source, const _bstr_t& root, const _bstr_t& videoTs,
                          int32_t targetSectors, const int32_t* audioSelectors, int audioCount,
                          uint32_t flags);
    // Reads and checks the source's structures into `disc`, released again on a failure.
    HRESULT ReadSourceDisc(IStorage* storage, FileList& list, DvdCheckDisc& disc,
                           const int32_t* audioSelectors, int audioCount);
    // The video manager's IFO, menu VOB and BUP of a whole-disc copy, taken as they are.
    HRESULT CopyManagerFiles(IStorage* storage, const DvdCheckDisc& disc, const _bstr_t& videoTs);
    HRESULT CopyTitleSets(IStorage* storage, FileList& list, DvdCheckDisc& disc, CDvdIfo* handle,
                          const _bstr_t& videoTs, int32_t target, const int32_t* audioSelectors,
                          int audioCount);
    CDvdIfo* copyHandle = nullptr;
    // What a sample of the stream being shrunk measured, for its rate control; null when not measured.
    const ShrinkEstimate* shrinkEstimate = nullptr;
    // How far past its target that copy may grow before it fails; 0: not past its target.
    int32_t outputLimit = 0;
    // Which packs carry each audio stream of the stream being re-quantised (all 0: the ids' low bits
    // are the stream numbers), so that a dropped stream loses its packs too.
    std::array<uint8_t, 8> audioPackIds{};
    // Measures how far each title set's title and menu VOBs shrink, for the budget; a file measured
    // already is not measured again. With `droppingOnly`, only the title VOBs of the sets whose choice of
    // streams drops one, which then know the room the drop frees. With a `target` (sectors), each file is
    // measured only as far as it needs to fit the least budget that target can leave it.
    HRESULT MeasureTitleSets(IStorage* storage, FileList& list, DvdCheckDisc& disc, int sets,
                             const int32_t* audioSelectors, int audioCount, bool droppingOnly = false,
                             int32_t target = 0);

    // The audio sectors of one title split by the mask. False when the engine has no estimates.
    bool SplitTitleAudio(DvdCheckDisc& disc, int title, int32_t mask, int32_t& dropped, int32_t& kept,
                         double* seconds);
    int32_t TitleMask(const DvdCheckDisc& disc, int title, const int32_t* selectors, int count) const;
};

// The output stream of the on-the-fly mode, which is not offered: it takes no data, commits nothing,
// and refuses the rest.
class CTovaskStream : public CRefusingStream {
public:
    CTovaskStream() = default;
    HRESULT Read(void* buffer, ULONG count, ULONG* read) override;
    // kCopyOnTheFlyWrite.
    HRESULT Write(const void* buffer, ULONG count, ULONG* written) override;
    HRESULT Seek(_LARGE_INTEGER offset, DWORD origin, _ULARGE_INTEGER* position) override;
    HRESULT Stat(tagSTATSTG* record, DWORD flags) override;
    HRESULT Commit(DWORD flags) override;

protected:
    ~CTovaskStream() override = default;
};

// Writes the seconds since `timer` to the debug log, with the label ("Time for last step " when empty)
// and, for `blocks` above 0, the blocks per second; then restarts the timer. Returns the line.
using StepTimer = std::chrono::steady_clock::time_point;
CString PrintTimeDiff(StepTimer& timer, const CString& label, int32_t blocks,
                      StepTimer now = std::chrono::steady_clock::now());

// The integer quality for h sectors of video per second: 0 to 9.
int32_t QualityOfRate(double h);

// The engine's result for the exception being handled, which it logs: memory that ran out is
// E_OUTOFMEMORY, so that the user is told so; anything else is the engine's general failure.
dvdengine::HRESULT CaughtEngineFailure() noexcept;

}  // namespace dvdcopy
