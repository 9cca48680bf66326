// Fitting a compilation to its target: every title gets a budget in sectors, audio and sub-pictures
// are copied as they are, and video budgets shrink, highest bit rate first, until the sum fits.

#include "dvdengine/Strings.h"
#include "dvdengine/compiler/Compiler.h"

#include <algorithm>
#include <optional>
#include <sys/stat.h>

namespace dvdengine {

namespace {

constexpr uint64_t kReserveSectors = 0x4000;
constexpr uint64_t kReserveDivisor = 400;
constexpr uint32_t kSmallCutRate = 2000000;
constexpr uint32_t kBigCutMinimumVideo = 100;
constexpr uint64_t kBitsPerSector = 2048 * 8;

uint32_t Clamp32(uint64_t value)
{
    return static_cast<uint32_t>(std::min<uint64_t>(value, UINT32_MAX));
}

// Bits per second of `sectors` over `seconds`; a title under one second counts as one second long,
// so that the rate stays defined.
uint32_t RateOf(uint64_t sectors, uint32_t seconds)
{
    return Clamp32(sectors * kBitsPerSector / std::max<uint32_t>(seconds, 1));
}

uint64_t AudioCost(const CAST_SPST_ATR& stream)
{
    if (stream.channelsMinusOne > 4)
        return 56250;
    switch (stream.codingMode) {
    case 4: return 192000;
    case 6:
    case 7: return 64000;
    default: return 37500;
    }
}

uint32_t AudioShare(const CCachedTitle& title)
{
    const uint64_t seconds = title.playTime / kTicksPerSecond;
    if (title.kind != 0)
        return Clamp32(seconds * 37500 / 2048);
    uint64_t share = 0;
    const size_t streams = std::min<size_t>(title.attributes.audioCount, title.attributes.audio.size());
    for (size_t i = 0; i < streams; ++i)
        share += seconds * AudioCost(title.attributes.audio[i]) / 2048;
    share += seconds * title.attributes.subpictureCount / 2;
    return Clamp32(share);
}

// The video share and rate of a title from its budget; a budget below the audio is raised to it.
void Reshare(CCachedTitle& title)
{
    if (title.audioShare >= title.scheduledSize)
        title.scheduledSize = title.audioShare + 1;
    title.videoShare = title.scheduledSize - title.audioShare;
}

uint32_t VideoRate(const CCachedTitle& title)
{
    return RateOf(title.videoShare, title.playTime / kTicksPerSecond);
}

}  // namespace

void GetTitleInfo(CPGCI_LU& pgcs, uint32_t& size, uint32_t& playTime, uint32_t& rate, bool& sequential)
{
    pgcs.UpdatePlayTime();
    uint64_t sectors = 0, ticks = 0;
    sequential = true;
    for (const auto& srp : pgcs.pgcs) {
        if (srp->blockType > 1)
            continue;
        const CPGCI& pgc = srp->pgc;
        if (pgc.randomPlay || pgc.randomPrograms != 0 || pgc.stillTime != 0)
            sequential = false;
        for (const CC_PBI& cell : pgc.cells) {
            ticks += cell.time.Ticks();
            const CVOBUExt* first = cell.firstVOBU;
            if (!first)
                continue;
            for (const CVOBUExt* vobu = first; vobu; vobu = vobu->Next()) {
                if (vobu->vobId == first->vobId && vobu->cellId == first->cellId)
                    sectors += static_cast<uint64_t>(std::max<int32_t>(vobu->lastSectorOffset, -1) + 1);
                if (vobu == cell.lastVOBU)
                    break;
            }
        }
    }
    size = Clamp32(sectors);
    playTime = Clamp32(ticks);
    const uint32_t seconds = playTime / kTicksPerSecond;
    rate = playTime == 0 ? 0 : RateOf(sectors, seconds);
}

void CCompiler::PrepareSpaceScheduler()
{
    for (uint32_t i = 0; i < titleCount; ++i) {
        CCachedTitle& title = *titles[i];
        bool sequential = true;
        if (title.kind == 0) {
            if (title.pgcs)
                GetTitleInfo(*title.pgcs, title.size, title.playTime, title.rate, sequential);
        } else {
            uint32_t aspect = 0, frame = 0;
            if (FAILED(title.GetVideoInfo(title.size, title.playTime, title.rate, aspect, frame))) {
                title.size = title.playTime = title.rate = 0;
                sequential = false;
            }
        }
        title.scheduledSize = title.size;
        // A title of a low rate shrinks too, if less: the measure tells how far, as it does for a title
        // set of a disc copied whole, and a title that fits such a copy fits as the main title.
        title.compressible = title.rate > 0 && sequential;
    }
}

namespace {

// The sectors of the menu file, 0 without one; nullopt when it cannot be read.
std::optional<uint64_t> MenuSectors(const std::wstring& menuFile)
{
    if (menuFile.empty())
        return 0;
    struct stat status {};
    if (stat(CString(menuFile.c_str()).c_str(), &status) != 0)
        return std::nullopt;
    return (uint64_t(status.st_size) + 2047) / 2048;
}

}  // namespace

void CCompiler::ReserveFor(uint32_t target)
{
    const uint64_t menu = MenuSectors(menuFile).value_or(0);
    reserveSectors = std::min(kReserveSectors, menu + target / kReserveDivisor);
}

namespace {

// The most a title set's information file comes to: its fixed tables, each in sectors of its own, and the
// tables that grow with the title, a VOBU's address and a cell's description and address at a time.
constexpr uint64_t kTitleSetIfoTables = 6;
constexpr uint64_t kBytesPerVobu = 4;
constexpr uint64_t kBytesPerCell = 40;
// The time map: an entry a time unit of at least a second, at most 2,048 of them.
constexpr uint64_t kBytesPerTimeEntry = 4;
constexpr uint64_t kTimeEntries = 2048;
// The video manager's: its fixed tables, and a title set's attributes a time.
constexpr uint64_t kManagerIfoTables = 3;
constexpr uint64_t kBytesPerTitleSet = 800;

uint64_t SectorsFor(uint64_t bytes)
{
    return (bytes + 2047) / 2048;
}

uint64_t TitleSetIfoSectors(const CCachedTitle& title)
{
    uint64_t vobus = 0, cells = 0;
    for (const CVOBUExt* vobu = title.vobus; vobu; vobu = vobu->Next())
        ++vobus;
    if (title.pgcs)
        for (const auto& srp : title.pgcs->pgcs)
            cells += srp->pgc.cells.size();
    const uint64_t entries = std::min<uint64_t>(kTimeEntries, title.playTime / kTicksPerSecond + 1);
    return kTitleSetIfoTables +
           SectorsFor(kBytesPerVobu * vobus + kBytesPerCell * cells + kBytesPerTimeEntry * entries);
}

}  // namespace

uint64_t CCompiler::InformationSectors() const
{
    uint64_t sectors = 2 * (kManagerIfoTables + SectorsFor(kBytesPerTitleSet * titleCount));
    for (uint32_t i = 0; i < titleCount; ++i)
        sectors += 2 * TitleSetIfoSectors(*titles[i]);
    return sectors;
}

uint64_t CCompiler::AsIsSectors() const
{
    const std::optional<uint64_t> menu = MenuSectors(menuFile);
    if (!menu)
        return UINT64_MAX;
    uint64_t sectors = *menu + InformationSectors();
    for (uint32_t i = 0; i < titleCount; ++i) {
        const CCachedTitle& title = *titles[i];
        // A video file is converted: its size is only an estimate.
        if (title.kind != 0)
            return UINT64_MAX;
        sectors += title.written ? title.scheduledSize : title.WholeSize();
    }
    return sectors;
}

uint64_t CCompiler::NeededSectors() const
{
    uint64_t needed = reserveSectors + InformationSectors();
    for (uint32_t i = 0; i < titleCount; ++i)
        needed += titles[i]->scheduledSize;
    return needed;
}

void CCompiler::FinishSpaceScheduler(uint32_t index, uint32_t written)
{
    if (index >= titleCount)
        return;
    titles[index]->scheduledSize = written;
    titles[index]->compressible = 0;
    titles[index]->written = 1;
}

namespace {

// The least a measured title reaches as the control steps, and the least at all, held at its floor.
uint64_t SmallestOf(const CCachedTitle& title)
{
    return std::min<uint64_t>(title.WholeSize(), title.shrink.Reachable());
}

uint64_t FloorOf(const CCachedTitle& title)
{
    return std::min<uint64_t>(title.WholeSize(), title.shrink.Floor());
}

// The video share of a measured title's budget. Its measure counts its sound, which the budget is
// never raised to hold as the rates' guess of it: that guess, above a title of sound that is most of
// its size, left a plan at the least size a refusal had named over its target.
void ShareMeasured(CCachedTitle& title)
{
    title.videoShare = title.scheduledSize - std::min(title.scheduledSize, title.audioShare);
}

}  // namespace

HRESULT CCompiler::ScheduleAtFloor()
{
    const uint64_t menu = MenuSectors(menuFile).value_or(0);
    uint64_t sectors = menu + InformationSectors();
    for (uint32_t i = 0; i < titleCount; ++i) {
        const CCachedTitle& title = *titles[i];
        sectors += title.compressible ? FloorOf(title) : title.scheduledSize;
    }
    floorNeeded = sectors;
    if (sectors > asIsTarget)
        return kCompilationDoesNotFit;
    atFloor = true;
    reserveSectors = menu;
    for (uint32_t i = 0; i < titleCount; ++i) {
        CCachedTitle& title = *titles[i];
        if (!title.compressible)
            continue;
        title.scheduledSize = Clamp32(FloorOf(title));
        ShareMeasured(title);
    }
    return S_OK;
}

HRESULT CCompiler::SpaceScheduler(uint32_t target, uint32_t* needed)
{
    // Once held at their floors the titles stay there: what the written ones left over is room for the
    // rest, not for a plan with the reserves.
    if (atFloor) {
        const HRESULT held = ScheduleAtFloor();
        if (needed)
            *needed = Clamp32(NeededSectors());
        return held;
    }
    ReserveFor(target);
    smallestNeeded = 0;
    fitsAsItIs = asIsTarget != 0 && AsIsSectors() <= asIsTarget;
    if (fitsAsItIs)
        for (uint32_t i = 0; i < titleCount; ++i)
            if (!titles[i]->written)
                titles[i]->scheduledSize = titles[i]->size;
    const uint64_t first = NeededSectors();
    if (needed)
        *needed = Clamp32(fitsAsItIs ? std::min(first, AsIsSectors()) : first);
    if (first <= target || fitsAsItIs)
        return S_OK;
    if (titleCount == 0) {
        OutputDebugString("No compressable title left");
        return kCompilationDoesNotFit;
    }

    std::array<uint32_t, kMaxCompilationTitles> videoRate{};
    uint32_t compressibleCount = 0;
    CCachedTitle* only = nullptr;
    for (uint32_t i = 0; i < titleCount; ++i) {
        CCachedTitle& title = *titles[i];
        title.audioShare = AudioShare(title);
        Reshare(title);
        videoRate[i] = VideoRate(title);
        if (title.compressible) {
            ++compressibleCount;
            only = &title;
        }
    }
    if (compressibleCount == 0) {
        OutputDebugString("No compressable title left");
        return kCompilationDoesNotFit;
    }

    const auto fits = [&] { return NeededSectors() <= target; };
    // Measured titles share the room above their smallest sizes by what each can give up, as a whole
    // disc's title sets do; the least the compilation can come to is known before anything is written.
    const bool measured = std::all_of(titles.begin(), titles.begin() + titleCount, [](const CCachedTitle* t) {
        return !t->compressible || t->shrink.Measured();
    });
    if (measured) {
        uint64_t fixed = reserveSectors + InformationSectors(), least = 0, room = 0;
        for (uint32_t i = 0; i < titleCount; ++i) {
            const CCachedTitle& title = *titles[i];
            if (!title.compressible) {
                fixed += title.scheduledSize;
                continue;
            }
            least += SmallestOf(title);
            room += title.WholeSize() - SmallestOf(title);
        }
        smallestNeeded = fixed + least;
        if (smallestNeeded > target)
            return ScheduleAtFloor();
        const uint64_t left = target - smallestNeeded;
        for (uint32_t i = 0; i < titleCount; ++i) {
            CCachedTitle& title = *titles[i];
            if (!title.compressible)
                continue;
            const uint64_t give = title.WholeSize() - SmallestOf(title);
            const uint64_t share = room == 0 ? 0 : std::min(give, give * left / room);
            title.scheduledSize = Clamp32(SmallestOf(title) + share);
            ShareMeasured(title);
        }
        return fits() ? S_OK : kCompilationDoesNotFit;
    }
    if (compressibleCount == 1) {
        const uint64_t excess = NeededSectors() - std::min<uint64_t>(NeededSectors(), target);
        only->scheduledSize =
            excess < only->scheduledSize ? only->scheduledSize - static_cast<uint32_t>(excess) : 1;
        Reshare(*only);
        return fits() ? S_OK : kCompilationDoesNotFit;
    }

    while (!fits()) {
        int32_t picked = -1;
        for (uint32_t i = 0; i < titleCount; ++i) {
            const CCachedTitle& title = *titles[i];
            if (title.compressible && title.videoShare > kBigCutMinimumVideo &&
                (picked < 0 || videoRate[i] > videoRate[static_cast<uint32_t>(picked)]))
                picked = static_cast<int32_t>(i);
        }
        // Every compressible title is down to its floor: budgets over the target are no result.
        if (picked < 0)
            return kCompilationDoesNotFit;
        for (uint32_t i = 0; i < titleCount; ++i) {
            CCachedTitle& title = *titles[i];
            const uint64_t scheduled = title.scheduledSize;
            if (i == static_cast<uint32_t>(picked))
                title.scheduledSize = static_cast<uint32_t>(scheduled * 14 / 16);
            else if (videoRate[i] > kSmallCutRate && !title.written)
                title.scheduledSize = static_cast<uint32_t>(scheduled * 15 / 16);
        }
        for (uint32_t i = 0; i < titleCount; ++i) {
            Reshare(*titles[i]);
            videoRate[i] = VideoRate(*titles[i]);
        }
    }
    return S_OK;
}

}  // namespace dvdengine
