/*
 * Reads the information files of a DVD into a model of the video manager and its title sets, lends
 * out copies of single titles, takes new VOBU lists, and writes the information files again.
 * Import fills the manager's title table, through which GetVTS turns a disc title into a title set
 * and a number inside it. ExtractTitle clones that title's chains, and GetTitleVobuList then moves
 * the clones' cells onto copied VOBUs. For writing, CreateIFO runs once for the size and once for
 * the bytes, UpdateLBN notes where the files lie, and PatchLBN puts those positions into the built
 * image.
 */
#include "dvdengine/compiler/DVD.h"

#include "core/LException.h"
#include "core/Log.h"
#include "dvdengine/reader/DvdDisc.h"

#include <bitset>
#include <cctype>
#include <cstdio>
#include <set>
#include <unordered_map>

namespace dvdengine {

namespace {

// Opens a file of the storage; a failed open leaves `stream` empty and returns the result.
HRESULT OpenFile(IStorage* storage, const wchar_t* name, TComPtr<IStream>& stream)
{
    return storage->CreateStream(name, STGM_READ, 0, 0, stream.Out());
}

// Import runs on a throwaway object, so a file that opens but cannot be parsed is found out before
// the real model is touched.
template <class Info>
bool Imports(IStream* stream)
{
    try {
        auto probe = std::make_unique<Info>();
        probe->Import(stream);
        return true;
    } catch (...) {
        LogCaughtUnlessNotOfTheKind();
        return false;
    }
}

// The information file to read, as players choose it: the .IFO when it imports, else its .BUP when
// that does; else the .IFO again, whose own failure is then the one reported.
template <class Info>
std::wstring ImportableName(IStorage* storage, const std::wstring& ifo)
{
    const std::wstring backup = ifo.substr(0, ifo.size() - 3) + L"BUP";
    for (const std::wstring& name : {ifo, backup}) {
        TComPtr<IStream> stream;
        // The probe has read from this stream, so the name is returned rather than the stream, and
        // the caller opens it afresh.
        if (SUCCEEDED(OpenFile(storage, name.c_str(), stream)) && stream && Imports<Info>(stream.Get()))
            return name;
    }
    return ifo;
}

// The title set whose information file `name` names in any case ("vts_07_0.ifo" is 7), or 0.
uint32_t TitleSetOfIfoName(CString name)
{
    name.MakeUpper();
    // The length is checked first, which makes the fixed positions below valid. VTS_00_0.IFO also
    // yields 0, the same as a name that does not match.
    if (name.size() != 12 || name.compare(0, 4, "VTS_") != 0 || name.compare(6, 6, "_0.IFO") != 0 ||
        !std::isdigit(static_cast<unsigned char>(name[4])) ||
        !std::isdigit(static_cast<unsigned char>(name[5])))
        return 0;
    return uint32_t(name[4] - '0') * 10 + uint32_t(name[5] - '0');
}

// The title sets whose information files the storage lists, all of them when it cannot be listed. A
// source of title sets alone is looked through for all 99, and each name looked for in vain would cost a
// listing of the folder of its own.
std::bitset<100> ListedTitleSets(IStorage* storage)
{
    std::bitset<100> listed;
    const HRESULT result = EnumerateElements(storage, [&](const CString& name, DWORD) {
        // Names of other files set bit 0, which Import never tests because its loop starts at 1.
        // The highest number, 99, still fits the 100 bits.
        listed.set(TitleSetOfIfoName(name));
        return false;
    });
    if (FAILED(result))
        listed.set();
    return listed;
}

}  // namespace

// With a video manager, its count says how many title sets to read, and a missing one is an error.
// Without one, which `tolerateMissingVMG` must allow, the numbers 1 to 99 are tried, gaps are
// passed over, and the manager's title table is put together from the sets found.
void CDVD::Import(IStorage* storage, bool tolerateMissingVMG)
{
    TComPtr<IStream> stream;
    // This open only tells whether there is a manager; the file actually read may turn out to be
    // the backup.
    const HRESULT opened = OpenFile(storage, L"VIDEO_TS.IFO", stream);
    const bool withVMG = SUCCEEDED(opened) && stream;
    if (!withVMG && !tolerateMissingVMG)
        ThrowBuildError(8195, L"DvdBuild", 4, 2, FAILED(opened) ? static_cast<uint32_t>(opened) : 0x80000008u,
                        FAILED(opened) ? 0 : 1);
    uint32_t sets = 99;
    if (withVMG) {
        stream.Reset();
        const HRESULT reopened =
            OpenFile(storage, ImportableName<CVMGM>(storage, L"VIDEO_TS.IFO").c_str(), stream);
        if (FAILED(reopened) || !stream)
            ThrowBuildError(8195, L"DvdBuild", 4, 2,
                            FAILED(reopened) ? static_cast<uint32_t>(reopened) : 0x80000008u, 1);
        vmgm.Import(stream.Get());
        stream.Reset();
        sets = vmgm.titleSets;
    } else if (stream) {
        // The open reported a failure and still gave a stream: nothing read from it can be trusted.
        ThrowBuildError(8194, L"DvdBuild", 4, 2, static_cast<uint32_t>(opened), 2);
    }
    // With a manager every bit is set, so that a title set it counts but the storage lacks reaches
    // the open below and raises the error.
    const std::bitset<100> listed = withVMG ? std::bitset<100>().set() : ListedTitleSets(storage);
    for (uint32_t n = 1; n <= sets && n <= 99; ++n) {
        if (!listed.test(n))
            continue;  // its open would fail, and without a video manager a missing title set is passed over
        wchar_t name[16];
        std::swprintf(name, 16, L"VTS_%02u_0.IFO", n);
        TComPtr<IStream> vtsStream;
        const HRESULT result = OpenFile(storage, name, vtsStream);
        if (FAILED(result) || !vtsStream) {
            if (!withVMG)
                continue;
            ThrowBuildError(8195, L"DvdBuild", 5, 2,
                            FAILED(result) ? static_cast<uint32_t>(result) : 0x80000008u, n, 0,
                            FAILED(result) ? 3 : 4);
        }
        vtsStream.Reset();
        const HRESULT reopened = OpenFile(storage, ImportableName<CVTSI>(storage, name).c_str(), vtsStream);
        if (FAILED(reopened) || !vtsStream)
            ThrowBuildError(8195, L"DvdBuild", 5, 2,
                            FAILED(reopened) ? static_cast<uint32_t>(reopened) : 0x80000008u, n, 0, 3);
        vts[n] = std::make_unique<CVTSI>(n);
        // This is the highest number read, not a count: with sets 1 and 4 present it ends as 4,
        // and slots 2 and 3 are not filled.
        titleSetsInUse = n;
        vts[n]->Import(vtsStream.Get());
        if (!withVMG)
            vmgm.titleSearch.AddVTSI(vts[n].get());
    }
    if (!withVMG)
        vmgm.titleSets = titleSetsInUse;
}

// Titles count from 1, so title 3 is entry 2 of the table. A number out of range returns 0 and
// leaves `titleInSet` untouched.
uint32_t CDVD::GetVTS(uint32_t title, uint32_t* titleInSet) const
{
    if (title < 1 || title > GetTitleCount())
        return 0;
    const CTT_SRP& entry = vmgm.titleSearch.titles[title - 1];
    if (titleInSet)
        *titleInSet = entry.titleInSet;
    return entry.titleSet;
}

// The new set goes after the highest number in use, so gaps left by an import are not filled.
// `vts` keeps ownership of the returned set.
CVTSI* CDVD::CreateVTS()
{
    if (titleSetsInUse >= 99)
        ThrowBuildError(kIfoCountOutOfRange, L"DvdBuild", 5, 1, titleSetsInUse);
    const uint32_t n = ++titleSetsInUse;
    vts[n] = std::make_unique<CVTSI>(n);
    return vts[n].get();
}

// Row 0 means the manager, which has menu attributes alone, so `menu` counts only for title sets.
void CDVD::GetAttributes(CDVDATR& out, uint32_t row, bool menu) const
{
    if (row == 0) {
        vmgm.vmgi.menuAttributes.Clone(out);
        return;
    }
    const CVTSI* set = GetVTSI(row);
    if (!set)
        ThrowBuildError(8218, L"Vmgm", 5, 1, row);
    (menu ? set->mat.menuAttributes : set->mat.titleAttributes).Clone(out);
}

// Returns clones of the title's chains, or null when nothing qualifies. With `all`, whole blocks
// are taken and the key is ignored. Otherwise chains outside blocks are taken, and from a block
// either its first chain (key 0) or those whose mask equals the key. `attributes` may be filled
// even when null is returned.
std::unique_ptr<CPGCI_LU> CDVD::ExtractTitle(uint32_t title, CDVDATR& attributes, bool all,
                                             uint16_t parentalKey) const
{
    uint32_t k = 0;
    const uint32_t s = GetVTS(title, &k);
    if (s == 0)
        return nullptr;
    const CVTSI* set = GetVTSI(s);
    if (!set)
        ThrowBuildError(8218, L"Vmgm", 5, 1, s);
    GetAttributes(attributes, s, false);
    if (!all && parentalKey != 0 && vmgm.titleSearch.titles[title - 1].parentalMask != parentalKey)
        return nullptr;
    auto result = std::make_unique<CPGCI_LU>();
    for (const auto& srp : set->titles.pgcs) {
        // Chains carry the title's number within its set, so they are compared with `k`, not with
        // the disc-wide `title`.
        if (srp->titleNumber != k)
            continue;
        const bool inBlock = srp->blockType != 0 || srp->blockMode != 0;
        bool take = all || !inBlock;
        if (!all && inBlock)
            take = parentalKey == 0 ? (srp->blockType == 1 && srp->blockMode == 1)
                                    : srp->parentalMask == parentalKey;
        if (!take)
            continue;
        auto copy = srp->Clone();
        // A chain picked out of its block now stands alone, so its block marks and mask are
        // cleared; with `all` the block stays complete and keeps them.
        if (!all) {
            copy->blockMode = copy->blockType = 0;
            copy->parentalMask = 0;
        }
        result->pgcs.push_back(std::move(copy));
    }
    if (result->pgcs.empty())
        return nullptr;
    return result;
}

// Copies the VOBUs that the chains' cells use, in the set's order, and moves the cells' pointers
// to the copies. The copies come from `alloc`, which must outlive both the list and `pgcs`. The
// cells must still point at the set's own nodes, so a second call with the same `pgcs` would not
// move them again.
CVOBUExt* CDVD::GetTitleVobuList(CPGCI_LU* pgcs, uint32_t title, BulkAlloc& alloc) const
{
    const CVTSI* set = GetVTSI(GetVTS(title, nullptr));
    if (!set || !pgcs || !set->titleHead)
        return nullptr;
    // Cell ids start over in each VOB, so both ids are needed. A cell used by several chains is
    // entered once, and its VOBUs are copied once.
    std::set<std::pair<uint16_t, uint8_t>> ids;
    for (const auto& srp : pgcs->pgcs)
        for (const CC_PBI& cell : srp->pgc.cells)
            ids.insert({cell.vobId, cell.cellId});
    CVOBUExt* head = nullptr;
    CVOBUExt* tail = nullptr;
    for (CVOBUExt* node = set->titleHead; node; node = node->Next()) {
        if (!ids.count({node->vobId, node->cellId}))
            continue;
        CVOBUExt* copy = alloc.Take();
        node->Clone(*copy);
        LinkVOBU(head, tail, copy);
        for (const auto& srp : pgcs->pgcs)
            for (CC_PBI& cell : srp->pgc.cells) {
                for (CVOBUExt** reference : {&cell.firstVOBU, &cell.firstIlvuEndVOBU, &cell.lastVOBU})
                    if (*reference == node)
                        *reference = copy;
            }
    }
    return head;
}

}  // namespace dvdengine

namespace dvdengine {

namespace {

template <class Visit>
void ForEachUnit(CPGCI_UT& table, Visit visit)
{
    for (auto& unit : table.units)
        visit(*unit);
}

}  // namespace

// Replaces the VOBU list of one menu or title area and ties its cells to the new nodes. On entry
// the cells must point at nodes of `list`, since those addresses are the key to the copies. Title
// set 0 is the manager's menus, whatever `menu` says. Without `attributes`, the attributes and
// frame rates stay as they were.
void CDVD::SetAssets(uint32_t titleSet, bool menu, const CVOBUExt* list, const CDVDATR* attributes)
{
    CVTSI* set = titleSet ? GetVTSI(titleSet) : nullptr;
    if (titleSet && !set)
        ThrowBuildError(8218, L"Vmgm", 5, 1, titleSet);
    BulkAlloc& alloc = set ? set->alloc : vmgm.alloc;
    CVOBUExt*& head = !set ? vmgm.menuHead : menu ? set->menuHead : set->titleHead;
    CVOBUExt*& tail = !set ? vmgm.menuTail : menu ? set->menuTail : set->titleTail;
    CDVDATR& block = !set   ? vmgm.vmgi.menuAttributes
                     : menu ? set->mat.menuAttributes
                            : set->mat.titleAttributes;
    if (attributes)
        attributes->Clone(block);
    const bool pal = attributes && attributes->standard == 1;

    std::unordered_map<const CVOBUExt*, CVOBUExt*> copies;
    head = tail = nullptr;
    const CVOBUExt* previous = nullptr;
    for (const CVOBUExt* node = list; node; previous = node, node = node->Next()) {
        CVOBUExt* copy = alloc.Take();
        copy->sector = node->sector;
        copy->lastSectorOffset = node->lastSectorOffset;
        copy->startTime = node->startTime;
        copy->endTime = node->endTime;
        copy->vobId = node->vobId;
        copy->cellId = node->cellId;
        copy->value = node->value;
        // Flags are derived here, not copied. Nodes of VOB 1 with cells 1, 1, 2, 1 mark the first,
        // third and fourth, so a cell that resumes after another begins a new piece.
        if (!previous || previous->vobId != node->vobId || previous->cellId != node->cellId)
            copy->flags = CVOBUExt::kCellPieceStart;
        LinkVOBU(head, tail, copy);
        copies[node] = copy;
    }
    auto repoint = [&](CPGCI_LU& unit) {
        for (auto& srp : unit.pgcs) {
            for (CC_PBI& cell : srp->pgc.cells) {
                for (CVOBUExt** reference : {&cell.firstVOBU, &cell.firstIlvuEndVOBU, &cell.lastVOBU}) {
                    // A pointer to a node outside `list` becomes null, so no cell keeps pointing
                    // into the former list.
                    const auto found = copies.find(*reference);
                    *reference = found == copies.end() ? nullptr : found->second;
                }
                // The cell takes its ids from its first VOBU, which keeps both in step if the list
                // was renumbered.
                if (cell.firstVOBU) {
                    cell.vobId = cell.firstVOBU->vobId;
                    cell.cellId = cell.firstVOBU->cellId;
                }
                if (attributes)
                    cell.time.fps25 = pal;
            }
            if (attributes)
                srp->pgc.time.fps25 = pal;
        }
    };
    if (!set) {
        ForEachUnit(vmgm.menus, repoint);
        // The first-play chain lies outside the menu table and needs its own pass.
        repoint(vmgm.vmgi.firstPlay);
    } else if (menu) {
        ForEachUnit(set->menus, repoint);
    } else {
        repoint(set->titles);
    }
}

// Call it first with null `bytes`: that updates play times and returns the size in `sectors`. Then
// call it with a buffer, where `sectors` is input: 5 gives 10,240 zeroed bytes to build into.
// `pack` matters only in the first call, and only for a title set.
void CDVD::CreateIFO(uint32_t titleSet, std::vector<uint8_t>* bytes, uint32_t& sectors, bool pack)
{
    CVTSI* set = titleSet ? GetVTSI(titleSet) : nullptr;
    if (titleSet && !set)
        ThrowBuildError(8218, L"Vmgm", 5, 1, titleSet);
    if (bytes) {
        bytes->assign(size_t(sectors) * 2048, 0);
        if (set)
            set->Build(*bytes);
        else
            vmgm.Build(*bytes, this);
        return;
    }
    if (set) {
        uint32_t menuAudio = 0, menuSubpicture = 0, titleAudio = 0, titleSubpicture = 0;
        // The stream masks are gathered over all menu units before any unit is packed, so that the
        // units and the menu attributes are packed by the same masks.
        ForEachUnit(set->menus, [&](CPGCI_LU& unit) { unit.UpdatePlayTime(menuAudio, menuSubpicture); });
        set->titles.UpdatePlayTime(titleAudio, titleSubpicture);
        if (pack) {
            ForEachUnit(set->menus,
                        [&](CPGCI_LU& unit) { unit.SetStreamVectors(menuAudio, menuSubpicture); });
            set->mat.menuAttributes.SetStreamVectors(menuAudio, menuSubpicture);
            set->titles.SetStreamVectors(titleAudio, titleSubpicture);
            set->mat.titleAttributes.SetStreamVectors(titleAudio, titleSubpicture);
        }
        sectors = set->GetBlkSize();
        return;
    }
    ForEachUnit(vmgm.menus, [](CPGCI_LU& unit) { unit.UpdatePlayTime(); });
    vmgm.vmgi.firstPlay.UpdatePlayTime();
    // Title entries are updated from their sets, so changes to the sets belong before this call.
    for (CTT_SRP& title : vmgm.titleSearch.titles)
        title.Update(GetVTSI(title.titleSet));
    sectors = vmgm.GetBlkSize();
}

// Slot 0 holds the manager's placement. The information file's size stays 0 until PatchLBN
// supplies it.
void CDVD::UpdateLBN(uint32_t titleSet, uint32_t ifoStart, uint32_t menuStart, uint32_t menuSize,
                     uint32_t titleStart, uint32_t titleSize, uint32_t backupStart)
{
    if (titleSet > 99)
        ThrowBuildError(8218, L"Vmgm", 5, 1, titleSet);
    placement[titleSet] = {ifoStart, 0, menuStart, menuSize, titleStart, titleSize, backupStart};
}

// Needs an image already built and this set's UpdateLBN done; for the manager, the UpdateLBN of
// every title set as well, since their starts go into its title table.
void CDVD::PatchLBN(uint32_t titleSet, std::span<uint8_t> image, uint32_t sectors)
{
    if (titleSet > 99)
        ThrowBuildError(8218, L"Vmgm", 5, 1, titleSet);
    Placement& place = placement[titleSet];
    place.ifoSize = sectors;
    IfoOut bytes(image);
    const uint32_t s = place.ifoStart;
    // Positions are relative to the information file, and this one is the last sector of the
    // backup: start 1000, backup at 5000 and 10 sectors give 4009.
    bytes.U32(0x0C, place.backupStart + sectors - s - 1);
    // An absent menu is written as 0, not as a position.
    bytes.U32(0xC0, place.menuSize ? place.menuStart - s : 0);
    if (titleSet) {
        bytes.U32(0xC4, place.titleSize ? place.titleStart - s : 0);
        return;
    }
    const size_t table = size_t(bytes.In().U32(0xC4)) * 2048;
    const uint16_t count = bytes.In().U16(table);
    for (size_t i = 0; i < count; ++i) {
        // Entries are 12 bytes long after an 8-byte header, with the set number at byte 6 and its
        // start at byte 8. For `i` = 2 these lie at `table` + 38 and `table` + 40. A set starting
        // at 5000 with the manager at 300 is written as 4700.
        const uint8_t set = bytes.In().U8(table + 8 + 12 * i + 6);
        bytes.U32(table + 8 + 12 * i + 8, set <= 99 ? placement[set].ifoStart - placement[0].ifoStart : 0);
    }
}

}  // namespace dvdengine
