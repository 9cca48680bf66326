#pragma once
// The records behind the compiler's handles: a cached title (one title made ready for copying, from a
// DVD or a video file) and a compilation (up to 36 titles becoming a new VIDEO_TS set).

#include "dvdengine/Com.h"
#include "dvdengine/compiler/DVD.h"
#include "dvdengine/remux/ShrinkEstimate.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dvdengine {

struct _TAG_VOBULIST;

// Reports the progress of a long step; implemented by the caller. `SetCurrent` answers false when the
// user asked to stop.
class IDVDBuild_Progress {
public:
    virtual void SetBitmap(struct _fakeinfoheader* picture) = 0;
    virtual void SetAdditionalStrings(const wchar_t* text1, int32_t value1, const wchar_t* text2,
                                      int32_t value2) = 0;
    virtual void SetSteps(int32_t count, const wchar_t* text, int32_t value) = 0;
    virtual void SetStepInfo(int32_t index, int32_t weight, const wchar_t* text, int32_t value) = 0;
    virtual void SetCurrentStep(int32_t index) = 0;
    virtual bool SetCurrent(int32_t value) = 0;
    virtual void WaitCursor(bool on) = 0;

protected:
    ~IDVDBuild_Progress() = default;
};

// The conversion of a video file into MPEG that feeds a video-file title. Supplied by whoever converts;
// nothing in the engine creates one.
class IVideoConversion {
public:
    // The MPEG program stream of the conversion, with one reference for the caller, or null.
    virtual IStream* Stream() = 0;
    virtual void Stop() = 0;

protected:
    ~IVideoConversion() = default;
};

constexpr uint32_t kKeepToEnd = 0x7FFFFFFF;
constexpr uint32_t kMaxCompilationTitles = 36;
constexpr uint32_t kMaxMenuButtons = 36;
constexpr int32_t kVideoKindAVI = 1;

// The title-VOB files of a copied title: "VTS_nn_p.VOB" in a folder, p from 1 to 9. Names are put
// together, never formatted, so a folder may hold any character.
struct VobFileNames {
    std::wstring folder;  // empty: the names lie in the source storage
    uint8_t titleSet = 0;

    bool Empty() const { return titleSet == 0; }
    // The name of part `part` (1 to 9), with the folder when there is one.
    std::wstring Part(int part) const;
};

class CCachedTitle {
public:
    CCachedTitle() = default;
    CCachedTitle(const CCachedTitle&) = delete;
    CCachedTitle& operator=(const CCachedTitle&) = delete;

    int32_t kind = 0;  // 0 a DVD title, else the caller's code of a video file kind
    uint32_t processingFlags = 0;
    uint32_t aspectCode = 0;      // video files: 36 for 4:3, 48 for 16:9
    uint32_t frameDuration = 0;   // video files: 3003 or 3600 ticks
    std::wstring sourcePath;      // video files
    VobFileNames vobFiles;        // DVD titles
    std::wstring fileToDelete;    // video files: deleted with the title, or empty
    IStorage* storage = nullptr;  // a DVD title left in its source; one reference
    std::unique_ptr<CPGCI_LU> pgcs;
    CDVDATR attributes;
    std::unique_ptr<BulkAlloc> vobuNodes = std::make_unique<BulkAlloc>();
    CVOBUExt* vobus = nullptr;  // the VOBUs of the title's cells, in stream order
    uint8_t sourceTitle = 0;
    uint8_t sourceTitleSet = 0;
    uint16_t angleMask = 0x1FF;
    uint8_t audioMask = 0xFF;
    uint32_t subpictureMask = 0xFFFFFFFF;
    // Of the source's chains as they were before any selection: the stream number of each audio entry
    // (-1: none) and the pack stream id of each stream number (0: not known).
    std::array<int32_t, 8> audioNumbers{-1, -1, -1, -1, -1, -1, -1, -1};
    std::array<uint8_t, 8> audioPackIds{};
    uint32_t keepStart = 0;
    uint32_t keepEnd = 0;
    uint32_t readThrough = 0;
    // The space scheduler's working values: sectors, ticks, bits per second.
    uint32_t size = 0;
    uint32_t playTime = 0;
    uint32_t rate = 0;
    uint32_t scheduledSize = 0;
    uint32_t audioShare = 0;
    uint32_t videoShare = 0;
    uint8_t compressible = 0;
    uint8_t written = 0;  // the title set is written: its size is fixed
    // How far its chosen streams shrink, measured on a sample before the budgets are shared; not
    // measured while the compilation fits as it is.
    ShrinkEstimate shrink{};
    // What the chosen streams give without shrinking, as measured; the title's size when not measured.
    uint64_t WholeSize() const
    {
        return shrink.Measured() ? std::min<uint64_t>(size, shrink.SizeAt(0)) : size;
    }
    std::atomic<IVideoConversion*> conversion{nullptr};

    // A copy sharing the title's files; the copy's cells point into its own VOBU list.
    CCachedTitle* Clone() const;
    // Drops one reference; the last one frees the title, and the last title of a family of clones
    // deletes the files that belong to it.
    void Release();
    void AddRef() { fReferences.fetch_add(1); }

    // The header of an AVI video file: size, frame duration in ticks, duration in units of 100 ns.
    // E_FAIL when the file cannot be read or is not such a file.
    HRESULT ParseAVIFile(uint32_t& width, uint32_t& height, uint32_t& frameTicks, uint64_t& duration) const;
    // Size estimate (sectors), play time (ticks), rate, aspect code and frame duration of a video-file
    // title; clamps the kept end to the file's duration. E_FAIL for a kind other than AVI (1).
    HRESULT GetVideoInfo(uint32_t& sizeOut, uint32_t& playTimeOut, uint32_t& rateOut, uint32_t& aspect,
                         uint32_t& frameTicks);

    // Appends a VOBU node (from the title's own allocator) at the end of its list, which it walks.
    CVOBUExt* AppendVOBU();

private:
    ~CCachedTitle();
    void DeleteOwnFiles();

    std::atomic<int32_t> fReferences{1};
    std::shared_ptr<std::atomic<int32_t>> fFileOwners = std::make_shared<std::atomic<int32_t>>(1);
};

struct MenuButton {
    int32_t x = 0, y = 0, width = 0, height = 0;
    uint32_t colour1 = 0, colour2 = 0;
    uint8_t value = 0;
};

// What the space scheduler says when the titles cannot be made to fit the target.
constexpr HRESULT kCompilationDoesNotFit = E_FAIL;

class CCompiler {
public:
    CCompiler();
    ~CCompiler();
    CCompiler(const CCompiler&) = delete;
    CCompiler& operator=(const CCompiler&) = delete;

    CDVD dvd;
    uint32_t titleCount = 0;
    std::array<CCachedTitle*, kMaxCompilationTitles> titles{};
    std::wstring menuFile;   // empty: the disc has no menu
    std::string menuFolder;  // the private folder that holds the menu file, when the compiler made it
    uint32_t buttonCount = 0;
    std::array<uint32_t, 16> palette{};
    std::array<MenuButton, kMaxMenuButtons> buttons{};
    uint8_t pal = 0;
    uint8_t deleteMenuFile = 0;
    uint8_t navigation1 = 0;
    uint8_t navigation2 = 0;
    uint32_t stillTime = 255;
    // The stream chain of the title set in work.
    IStream* sourceStream = nullptr;
    IStream* regionStream = nullptr;
    IStream* readAheadStream = nullptr;
    IStream* scanStream = nullptr;
    IStream* reencodeStream = nullptr;
    IStream* progressStream = nullptr;
    IStream* finalStream = nullptr;
    std::vector<CVOBU> idStorage;
    CVOBU* idList = nullptr;  // in idStorage
    _TAG_VOBULIST* reencodedVobus = nullptr;
    uint32_t videoTSStart = 0;

    // Builds the stream chain of title set `n` (compilation title n) and hands out its last stream.
    HRESULT GetVTSStream(uint32_t n, IDVDBuild_Progress* progress, IStream** out);

    // Completes title set `n` after its VOBs were written: its VOBU list takes the written sectors and
    // times, its chains go into the new disc, and its files are placed. A failed write ends it early.
    HRESULT FinishVTS(uint32_t n, uint32_t ifoStart, uint32_t menuStart, uint32_t titleStart,
                      uint32_t backupStart, HRESULT writeResult);

    // Writes the video manager's menu VOB from the menu file (none without one) and completes the video
    // manager's chains, menu VOBUs and placement. A failed read or write of the VOB is returned.
    HRESULT WriteVIDEO_TS_VOB(const wchar_t* path, uint32_t& sectors);
    // The menu file read through a stream that gives its navigation packs the buttons' highlights.
    HRESULT CreateMenuPatcher(IStream** out);

    // Measures every title and gives each a budget of its whole size.
    void PrepareSpaceScheduler();
    // Measures how far each title that may shrink shrinks, unless the compilation fits `target` as it
    // is. A stop asked for through the progress ends it with E_ABORT; a title that cannot be measured
    // is left to the scheduler's rates.
    HRESULT MeasureTitles(uint32_t target, IDVDBuild_Progress* progress);
    // Shrinks the budgets of the titles until the compilation fits `target` sectors. The result is S_OK
    // only when the scheduled sizes fit; kCompilationDoesNotFit otherwise, with the needed sectors
    // reported through `needed` either way. With every title that may shrink measured, the room above
    // their smallest sizes is shared in proportion to what each can give up, and `smallestNeeded` tells
    // the least the compilation comes to as the control steps; held at their floors the titles come to
    // `floorNeeded`, the least of all.
    HRESULT SpaceScheduler(uint32_t target, uint32_t* needed);
    // Holds every measured title that may shrink at its floor, within asIsTarget, and sets floorNeeded;
    // kCompilationDoesNotFit when even that is over it.
    HRESULT ScheduleAtFloor();
    // Fixes a written title (index from 0): it keeps `size` sectors and is never cut again.
    void FinishSpaceScheduler(uint32_t index, uint32_t size);
    // The reserve, the information files and backups, and the budgets.
    uint64_t NeededSectors() const;
    // The most the information files and their backups come to, the video manager's and each title
    // set's: their fixed tables and those that grow with the titles' VOBUs and cells.
    uint64_t InformationSectors() const;
    // 16,384 sectors for the menu and what a shrink cannot foresee, or on a small target the menu and a
    // four-hundredth of the target, whichever is less.
    void ReserveFor(uint32_t target);
    uint64_t reserveSectors = 0x4000;
    uint64_t smallestNeeded = 0;
    // A target that the titles may fill as they are, or each held at its floor (ShrinkEstimate::Floor),
    // with the menu and the information files they need and none of the reserves a shrink keeps back:
    // such a copy has nothing to foresee. 0 when the caller gives none. Within it as they are, nothing
    // is re-quantised.
    uint32_t asIsTarget = 0;
    // Whether the last schedule copies every title as it is, within asIsTarget.
    bool fitsAsItIs = false;
    // What the compilation comes to with every title that may shrink at its floor, once each is
    // measured (0 before); and whether the schedule holds them there, which it then keeps to.
    uint64_t floorNeeded = 0;
    bool atFloor = false;
    // The most the disc comes to with every title not yet written at its chosen streams' size: the
    // titles, the menu and the information files and backups made for them.
    uint64_t AsIsSectors() const;

    void ReleaseStreamChain();
};

// A source volume opened for the compiler: its model and its storage, of which it holds a reference.
struct DVDHandle {
    CDVD dvd;
    IStorage* storage = nullptr;
};

}  // namespace dvdengine
