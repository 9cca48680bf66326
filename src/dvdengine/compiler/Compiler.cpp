// The compiler's plain functions: handles, their lifetimes and the small choices made at this level
// (main titles, masks, menu and navigation settings, placement of the video manager's files).

#include "dvdengine/compiler/Compiler.h"

#include "dvdengine/Strings.h"
#include "dvdengine/reader/DvdCopy.h"
#include "platform/DvdAudioCoding.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace dvdengine {

namespace {

// The handle must be a pointer from BeginCompilation; null passes through unchanged and is for the
// caller to test.
CCompiler* AsCompiler(void* handle)
{
    return static_cast<CCompiler*>(handle);
}

CCachedTitle* AsTitle(void* handle)
{
    return static_cast<CCachedTitle*>(handle);
}

// Times are in ticks of 90,000 a second: 14 x 60 x 90,000. A title must be longer than this, not
// just as long.
constexpr uint64_t kMainTitleMinimum = 75600000;  // 14 minutes
// Also the most entries GetMainTitles writes, so the caller's array needs room for this many.
constexpr size_t kMaxMainCandidates = 16;

// The sum, in ticks, decides whether a title is admitted and where the list ends; the score
// decides the order.
struct Candidate {
    uint32_t title = 0;
    uint64_t sum = 0;
    uint64_t score = 0;
};

// Play time of the title's counted chains and the number of seamless-playback breaks in them.
Candidate MeasureForMain(const CDVD& dvd, uint32_t title)
{
    Candidate candidate{title, 0, 0};
    CDVDATR attributes;
    const auto pgcs = dvd.ExtractTitle(title, attributes, true, 0);
    // A title that cannot be extracted keeps a sum of 0 and so falls under the minimum in
    // GetMainTitles.
    if (!pgcs)
        return candidate;
    uint64_t sum = 0, breaks = 1;
    for (const auto& srp : pgcs->pgcs) {
        if (srp->blockType > 1)
            continue;
        const CPGCI& pgc = srp->pgc;
        // One chain with random play rules out the whole title: the time added by earlier chains
        // is dropped too.
        if (pgc.randomPlay || pgc.randomPrograms != 0) {
            sum = 0;
            break;
        }
        sum += pgc.time.Ticks();
        // This also discards the time of earlier chains, and the test for 0 below ends the loop
        // before later chains could add time again.
        if (pgc.cells.empty() || pgc.stillTime != 0)
            sum = 0;
        // The first and last cells are left out: of five cells, those at 1, 2 and 3 count. Adding
        // to i, not subtracting from size(), keeps an empty list from wrapping around.
        for (size_t i = 1; i + 1 < pgc.cells.size(); ++i)
            if (!pgc.cells[i].seamless)
                ++breaks;
        if (sum == 0)
            break;
    }
    candidate.sum = sum;
    // The count starts at 1, so up to three breaks cost nothing. With four, two hours (648,000,000
    // ticks) are divided by 5 and score 129,600,000, behind an unbroken 30-minute title with
    // 162,000,000.
    if (breaks <= 4)
        breaks = 1;
    candidate.score = sum / breaks;
    return candidate;
}

// Which stream number each audio entry stands for, and which packs carry each stream number, from the
// title's chains before any selection changed them. The packs of an entry are those of its coding mode
// with the number its control gives.
void ResolveAudioStreams(CCachedTitle& title)
{
    if (!title.pgcs)
        return;
    title.audioNumbers = title.pgcs->AudioStreamNumbers();
    title.audioPackIds = {};
    for (const auto& srp : title.pgcs->pgcs) {
        const auto& controls = srp->pgc.audioControl;
        for (size_t i = 0; i < controls.size(); ++i) {
            const int32_t number = title.audioNumbers[i];
            if (number < 0 || !(controls[i] & 0x8000) || i >= title.attributes.audioCount)
                continue;
            // The first chain to fill a stream's entry decides; later chains leave it. A control
            // of 0x8200 passes the test above and gives number 2.
            if (!title.audioPackIds[size_t(number)])
                title.audioPackIds[size_t(number)] =
                    dvdaudio::StreamNumber(title.attributes.audio[i].codingMode, (controls[i] >> 8) & 7u);
        }
    }
}

// Applies a DVD title's angle, audio and sub-picture masks and its kept part to its chains and VOBUs.
HRESULT ApplyTitleSelection(CCachedTitle& title)
{
    title.pgcs->SetAngles(title.angleMask, &title.vobus);
    // By the numbering of the untouched chains, so that preparing the compilation again keeps the same
    // streams.
    title.pgcs->SetAudio(title.audioMask, title.audioNumbers);
    title.pgcs->SetSubtitle(title.subpictureMask);
    // AddTitleToCompilation stores an end of 0 as kKeepToEnd; with a start of 0, either value
    // means the whole title.
    const bool part = title.keepStart != 0 || (title.keepEnd != 0 && title.keepEnd != kKeepToEnd);
    if (!part)
        return S_OK;
    // A cut needs exactly one angle: mask 0x0001 passes, 0x0003 and 0 fail. The masks above have
    // already been applied when this fails.
    if (__builtin_popcount(title.angleMask) != 1)
        return E_FAIL;
    title.pgcs->CutTitle(&title.vobus, title.keepStart, title.keepEnd);
    return S_OK;
}

}  // namespace

// On success the handle holds a reference to the volume until CloseDVD. An exception from the
// import reaches the caller, with the output pointer left unwritten.
HRESULT OpenDVD(IStorage* volume, void** dvd)
{
    if (!volume || !dvd)
        return E_POINTER;
    auto handle = std::make_unique<DVDHandle>();
    volume->AddRef();
    // Stored before the import, so that CloseDVD can give the reference back if the import throws.
    handle->storage = volume;
    try {
        handle->dvd.Import(volume, true);
    } catch (...) {
        // CloseDVD deletes the handle itself, so the unique_ptr must let go of it first.
        CloseDVD(handle.release());
        throw;
    }
    *dvd = handle.release();
    return S_OK;
}

HRESULT CloseDVD(void* dvd)
{
    auto* handle = static_cast<DVDHandle*>(dvd);
    if (!handle)
        return S_OK;
    if (handle->storage)
        handle->storage->Release();
    delete handle;
    return S_OK;
}

// Lists the likely main titles in falling order of score. With a null array it only counts, but
// each call measures every title again.
HRESULT GetMainTitles(void* dvd, uint32_t* titles, uint32_t* count)
{
    auto* handle = static_cast<DVDHandle*>(dvd);
    if (!handle || !count)
        return E_POINTER;
    std::vector<Candidate> kept;
    const uint32_t titleCount = handle->dvd.GetTitleCount();
    for (uint32_t t = 1; t <= titleCount; ++t) {
        const Candidate candidate = MeasureForMain(handle->dvd, t);
        if (candidate.sum <= kMainTitleMinimum)
            continue;
        if (kept.size() < kMaxMainCandidates) {
            kept.push_back(candidate);
            continue;
        }
        // In a full list a longer title replaces the shortest, so play time, not score, decides
        // who stays.
        auto shortest = std::min_element(
            kept.begin(), kept.end(), [](const Candidate& a, const Candidate& b) { return a.sum < b.sum; });
        if (shortest->sum < candidate.sum)
            *shortest = candidate;
    }
    // Keeps the result from being empty: title 1 is listed, and as the first entry it is not held
    // to the length test below.
    if (kept.empty())
        kept.push_back({1, 0, 0});

    uint32_t listed = 0;
    uint64_t shortestListed = 0;
    while (!kept.empty()) {
        auto best = kept.begin();
        for (auto it = kept.begin(); it != kept.end(); ++it)
            if (it->score > best->score)
                best = it;
        // Copied first, because erase invalidates the iterator.
        const Candidate taken = *best;
        kept.erase(best);
        // The first title under four fifths of the shortest listed ends the list. After 120
        // minutes, 100 pass (500 against 480), then 79 fail (395 against 400), and whatever
        // remains is dropped even if longer.
        if (listed > 0 && taken.sum * 5 < shortestListed * 4)
            break;
        if (listed == 0 || taken.sum < shortestListed)
            shortestListed = taken.sum;
        if (titles)
            titles[listed] = taken.title;
        ++listed;
    }
    *count = listed;
    return S_OK;
}

// Only records the path; the file is not opened here. Kind 0 marks a DVD title and is refused. The
// caller gives the handle back through DeleteCachedTitle.
HRESULT CacheVideo(int32_t kind, const wchar_t* path, bool deleteWithTitle, void** cached)
{
    if (kind == 0 || !path || !cached)
        return E_POINTER;
    auto* title = new CCachedTitle;
    title->kind = kind;
    title->sourcePath = std::wstring(path).substr(0, 2047);
    if (deleteWithTitle)
        title->fileToDelete = path;
    *cached = title;
    return S_OK;
}

HRESULT CacheGetType(void* cached, int32_t* kind)
{
    if (!cached || !kind)
        return E_POINTER;
    *kind = AsTitle(cached)->kind;
    return S_OK;
}

HRESULT GetOriginalValues(void* cached, uint32_t* titleSet, uint32_t* title)
{
    const CCachedTitle* cachedTitle = AsTitle(cached);
    if (!cachedTitle)
        return E_POINTER;
    const bool dvd = cachedTitle->kind == 0;
    if (titleSet)
        *titleSet = dvd ? cachedTitle->sourceTitleSet : 0;
    // For other kinds the caller's title value stays as it was, while the title set is written as
    // 0.
    if (title && dvd)
        *title = cachedTitle->sourceTitle;
    return S_OK;
}

HRESULT DeleteCachedTitle(void* cached)
{
    if (cached)
        AsTitle(cached)->Release();
    return S_OK;
}

HRESULT BeginCompilation(void** compilation)
{
    if (!compilation)
        return E_POINTER;
    *compilation = new CCompiler;
    return S_OK;
}

HRESULT AddTitleToCompilation(void* compilation, void* cached, uint16_t angleMask, uint8_t audioMask,
                              uint32_t subpictureMask, uint32_t start, uint32_t end)
{
    CCompiler* compiler = AsCompiler(compilation);
    CCachedTitle* title = AsTitle(cached);
    if (!compiler || !title)
        return E_POINTER;
    // Tested before the title is touched, so a full compilation leaves its stored selection
    // unchanged.
    if (compiler->titleCount >= kMaxCompilationTitles)
        return E_FAIL;
    // The selection is stored on the caller's title too, where the next call with the same title
    // overwrites it.
    title->angleMask = angleMask;
    title->audioMask = audioMask;
    title->subpictureMask = subpictureMask;
    title->keepStart = start;
    title->keepEnd = end == 0 ? kKeepToEnd : end;
    CCachedTitle* added = title->Clone();
    // Must happen before CompPrepareCompilation, whose masks change the chains these numbers are
    // read from.
    ResolveAudioStreams(*added);
    compiler->titles[compiler->titleCount] = added;
    ++compiler->titleCount;
    return S_OK;
}

HRESULT SetCompilationMenuButton(void* compilation, int32_t x, int32_t y, int32_t width, int32_t height,
                                 uint32_t colour1, uint32_t colour2, uint8_t value)
{
    CCompiler* compiler = AsCompiler(compilation);
    if (!compiler)
        return E_POINTER;
    if (compiler->buttonCount >= kMaxMenuButtons)
        return E_FAIL;
    compiler->buttons[compiler->buttonCount++] = MenuButton{x, y, width, height, colour1, colour2, value};
    return S_OK;
}

HRESULT SetCompilationMenuBitmap(void* compilation, _fakeinfoheader*, _fakeinfoheader*,
                                 const uint32_t* palette16, int32_t standard)
{
    CCompiler* compiler = AsCompiler(compilation);
    if (!compiler)
        return static_cast<HRESULT>(0xFFFFFFFFu);
    // The menu file lies in a folder of its own, made for this compilation and readable by its user
    // only, so that no other program can put a file in its place.
    if (compiler->menuFolder.empty()) {
        const char* temporary = std::getenv("TMPDIR");
        std::string folder = std::string(temporary && *temporary ? temporary : "/tmp") + "/DMA.XXXXXX";
        // mkdtemp fills in the six X in place and returns null on failure; the folder then stays
        // empty, no menu file is named, and the next call tries again.
        if (mkdtemp(folder.data()))
            compiler->menuFolder = folder;
    }
    if (!compiler->menuFolder.empty()) {
        std::vector<wchar_t> name(4096, L'\0');
        // With unique 0 the name in the folder is plain DMA, as in /tmp/DMA.a1B2c3/DMA, and later
        // calls arrive at the same one.
        GetTempFileName(CString(compiler->menuFolder.c_str()), CString("DMA"), 0, name.data());
        compiler->menuFile = std::wstring(name.data()).substr(0, 1023);
    }

    bool pal = standard == 1;
    // With standard 0 the first DVD title decides, by its first chain's frame rate, so titles must
    // be added before this call. Without a DVD title the result is not PAL.
    if (standard == 0) {
        for (uint32_t i = 0; i < compiler->titleCount; ++i) {
            const CCachedTitle* title = compiler->titles[i];
            if (title->kind != 0)
                continue;
            pal = title->pgcs && !title->pgcs->pgcs.empty() && title->pgcs->pgcs[0]->pgc.time.fps25;
            break;
        }
    }
    compiler->pal = pal ? 1 : 0;
    // Null keeps the present palette; otherwise 16 entries are read.
    if (palette16)
        std::copy(palette16, palette16 + 16, compiler->palette.begin());
    return static_cast<HRESULT>(0xFFFFFFFFu);
}

HRESULT CompSetNavigation(void* compilation, uint32_t flag1, uint32_t flag2, uint32_t stillSeconds)
{
    CCompiler* compiler = AsCompiler(compilation);
    if (!compiler)
        return E_POINTER;
    compiler->navigation1 = flag1 != 0;
    compiler->navigation2 = flag2 != 0;
    // 255 is kept for an argument of 0: 10 stays 10, and 300 is cut to 254.
    compiler->stillTime = stillSeconds == 0 ? 255 : std::min<uint32_t>(stillSeconds, 254);
    return S_OK;
}

// Applies the selections first, so that measuring and then scheduling see the reduced chains. A
// failure returns at once and does not undo selections already applied.
HRESULT CompPrepareCompilation(void* compilation, uint32_t target, uint32_t* titleCount, uint32_t flags,
                               uint32_t* needed, IDVDBuild_Progress* progress)
{
    CCompiler* compiler = AsCompiler(compilation);
    if (!compiler)
        return E_POINTER;
    // Written before anything below can fail, so the caller has the count even with an error.
    if (titleCount)
        *titleCount = compiler->titleCount;
    for (uint32_t i = 0; i < compiler->titleCount; ++i) {
        CCachedTitle& title = *compiler->titles[i];
        if (title.kind != 0) {
            title.processingFlags = flags;
            continue;
        }
        if (!title.pgcs)
            return E_FAIL;
        const HRESULT selected = ApplyTitleSelection(title);
        if (FAILED(selected))
            return selected;
    }
    compiler->PrepareSpaceScheduler();
    if (const HRESULT measured = compiler->MeasureTitles(target, progress); FAILED(measured))
        return measured;
    const HRESULT scheduled = compiler->SpaceScheduler(target, needed);
    if (FAILED(scheduled))
        return scheduled;
    if (progress) {
        progress->SetBitmap(nullptr);
        progress->SetSteps(static_cast<int32_t>(compiler->titleCount), nullptr, 0);
        // Each title is one step, with its size in sectors divided by 512. At 2,048 bytes a sector
        // that is mebibytes: 1,024,000 sectors give 2,000.
        for (uint32_t i = 0; i < compiler->titleCount; ++i)
            progress->SetStepInfo(static_cast<int32_t>(i),
                                  static_cast<int32_t>(compiler->titles[i]->size >> 9), nullptr, 0);
        progress->SetCurrentStep(0);
    }
    return S_OK;
}

HRESULT CompSetNewVTSSize(void* compilation, uint32_t titleSet, uint32_t sectors)
{
    CCompiler* compiler = AsCompiler(compilation);
    // Title sets count from 1 in the order the titles were added, so title set 1 is titles[0]; 0
    // must be refused before the subtraction below.
    if (!compiler || titleSet == 0 || titleSet > compiler->titleCount)
        return E_INVALIDARG;
    compiler->titles[titleSet - 1]->size = sectors;
    return S_OK;
}

HRESULT CompAdjustCompRate(void* compilation, uint32_t target)
{
    CCompiler* compiler = AsCompiler(compilation);
    if (!compiler)
        return E_POINTER;
    // Repeats only the scheduling step of CompPrepareCompilation; nothing is selected or measured
    // again, and the needed size is not asked for.
    return compiler->SpaceScheduler(target, nullptr);
}

HRESULT CompPrepareVideoTS(void* compilation, uint32_t startSector)
{
    CCompiler* compiler = AsCompiler(compilation);
    if (!compiler)
        return E_POINTER;
    // Only notes the sector; no file is placed or written here.
    compiler->videoTSStart = startSector;
    return S_OK;
}

HRESULT CancelCompilation(void* compilation)
{
    // Deleting null does nothing, so a null handle is accepted. The handle must not be used
    // afterwards.
    delete AsCompiler(compilation);
    return S_OK;
}

}  // namespace dvdengine
