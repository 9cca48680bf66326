#include "dvdengine/compiler/DVD.h"

#include <cstdio>
#include <set>

namespace dvdengine {

namespace {

// Opens a file of the storage; a failed open leaves `stream` empty and returns the result.
HRESULT OpenFile(IStorage* storage, const wchar_t* name, TComPtr<IStream>& stream)
{
    return storage->CreateStream(name, STGM_READ, 0, 0, stream.Out());
}

}  // namespace

void CDVD::Import(IStorage* storage, bool tolerateMissingVMG)
{
    TComPtr<IStream> stream;
    const HRESULT opened = OpenFile(storage, L"VIDEO_TS.IFO", stream);
    const bool withVMG = SUCCEEDED(opened) && stream;
    if (!withVMG && !tolerateMissingVMG)
        ThrowBuildError(8195, L"DvdBuild", 4, 2, FAILED(opened) ? static_cast<uint32_t>(opened) : 0x80000008u,
                        FAILED(opened) ? 0 : 1);
    uint32_t sets = 99;
    if (withVMG) {
        vmgm.Import(stream.Get());
        stream.Reset();
        sets = vmgm.titleSets;
    } else if (stream) {
        // The open reported a failure and still gave a stream: nothing read from it can be trusted.
        ThrowBuildError(8194, L"DvdBuild", 4, 2, static_cast<uint32_t>(opened), 2);
    }
    for (uint32_t n = 1; n <= sets && n <= 99; ++n) {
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
        vts[n] = std::make_unique<CVTSI>(n);
        titleSetsInUse = n;
        vts[n]->Import(vtsStream.Get());
        if (!withVMG)
            vmgm.titleSearch.AddVTSI(vts[n].get());
    }
    if (!withVMG)
        vmgm.titleSets = titleSetsInUse;
}

uint32_t CDVD::GetVTS(uint32_t title, uint32_t* titleInSet) const
{
    if (title < 1 || title > GetTitleCount())
        return 0;
    const CTT_SRP& entry = vmgm.titleSearch.titles[title - 1];
    if (titleInSet)
        *titleInSet = entry.titleInSet;
    return entry.titleSet;
}

CVTSI* CDVD::CreateVTS()
{
    if (titleSetsInUse >= 99)
        ThrowBuildError(kIfoCountOutOfRange, L"DvdBuild", 5, 1, titleSetsInUse);
    const uint32_t n = ++titleSetsInUse;
    vts[n] = std::make_unique<CVTSI>(n);
    return vts[n].get();
}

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

CVOBUExt* CDVD::GetTitleVobuList(CPGCI_LU* pgcs, uint32_t title, BulkAlloc& alloc) const
{
    const CVTSI* set = GetVTSI(GetVTS(title, nullptr));
    if (!set || !pgcs || !set->titleHead)
        return nullptr;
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
        copy->prev = tail;
        if (tail)
            tail->next = copy;
        else
            head = copy;
        tail = copy;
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
