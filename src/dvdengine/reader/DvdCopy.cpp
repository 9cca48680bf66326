#include "dvdengine/reader/DvdCopy.h"

#include "dvdengine/reader/DvdCheck.h"
#include "dvdengine/reader/DvdDisc.h"
#include "dvdengine/remux/VobuList.h"
#include "dvdengine/vr/IfoReaders.h"
#include "platform/AsideFile.h"
#include "platform/ByteStream.h"
#include "platform/DvdAudioCoding.h"
#include "platform/Errors.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <functional>

namespace dvdengine {

namespace {

constexpr int64_t kSectorBytes = 2048;
constexpr uint32_t kUserOperationsKept = 0x01FFF027;
constexpr uint32_t kTimeMapEntryLimit = 2048;
constexpr size_t kLengthTableSize = 101;

// Every field of a file in memory goes through these, which refuse what lies outside the file.
uint32_t Get32(std::span<const uint8_t> bytes, uint64_t offset)
{
    platform::BigEndianReader reader(bytes);
    reader.Seek(static_cast<size_t>(std::min<uint64_t>(offset, SIZE_MAX)));
    return reader.U32();
}

uint16_t Get16(std::span<const uint8_t> bytes, uint64_t offset)
{
    platform::BigEndianReader reader(bytes);
    reader.Seek(static_cast<size_t>(std::min<uint64_t>(offset, SIZE_MAX)));
    return reader.U16();
}

uint8_t Get8(std::span<const uint8_t> bytes, uint64_t offset)
{
    platform::BigEndianReader reader(bytes);
    reader.Seek(static_cast<size_t>(std::min<uint64_t>(offset, SIZE_MAX)));
    return reader.U8();
}

// A writer over just the field, so that nothing outside it can change.
platform::BigEndianWriter FieldWriter(std::span<uint8_t> bytes, uint64_t offset, size_t count)
{
    if (!platform::detail::Fits(bytes.size(), static_cast<size_t>(std::min<uint64_t>(offset, SIZE_MAX)),
                                count))
        platform::Fail(kErrEndOfFile);
    return platform::BigEndianWriter(bytes.subspan(static_cast<size_t>(offset), count));
}

void Put32(std::span<uint8_t> bytes, uint64_t offset, uint32_t value)
{
    FieldWriter(bytes, offset, 4).U32(value);
}

void Put16(std::span<uint8_t> bytes, uint64_t offset, uint16_t value)
{
    FieldWriter(bytes, offset, 2).U16(value);
}

// The 4-byte field at `offset`, refused outside the file.
std::span<uint8_t> Field(std::span<uint8_t> bytes, uint64_t offset)
{
    Get32(bytes, offset);
    return bytes.subspan(static_cast<size_t>(offset), 4);
}

class Unmapped : public std::exception {};

// The start of the table whose sector pointer is at `pointer`; 0 for none.
uint64_t TableAt(std::span<const uint8_t> bytes, uint64_t pointer)
{
    return uint64_t{Get32(bytes, pointer)} * kSectorBytes;
}

HRESULT Guarded(const std::function<void()>& work)
{
    try {
        work();
        return S_OK;
    } catch (const std::exception&) {
        return E_FAIL;
    }
}

_TAG_VOBULIST* Mapped(_TAG_VOBULIST* found)
{
    if (found == nullptr)
        throw Unmapped();
    return found;
}

// A start address looked up from the cursor, else from the start of the list; it must map.
_TAG_VOBULIST* MapStart(std::span<uint8_t> bytes, uint64_t field, _TAG_VOBULIST* cursor, _TAG_VOBULIST* list)
{
    _TAG_VOBULIST* found = _DVDVR_ChangeAdr(cursor, Field(bytes, field), false);
    return Mapped(found != nullptr ? found : _DVDVR_ChangeAdr(list, Field(bytes, field), false));
}

// A program chain's user operations masked, and its cells translated. Every cell address must map.
void PatchChain(std::span<uint8_t> bytes, uint64_t chain, _TAG_VOBULIST* list)
{
    Put32(bytes, chain + 8, Get32(bytes, chain + 8) & kUserOperationsKept);
    const uint16_t playback = Get16(bytes, chain + 232);
    const uint8_t cells = Get8(bytes, chain + 3);
    if (list == nullptr || playback == 0 || cells == 0)
        return;
    _TAG_VOBULIST* cursor = list;
    for (uint32_t i = 0; i < cells; ++i) {
        const uint64_t entry = chain + playback + 24 * uint64_t{i};
        cursor = MapStart(bytes, entry + 8, cursor, list);
        if (Get32(bytes, entry + 12) != 0)
            _DVDVR_ChangeAdr(cursor, Field(bytes, entry + 12), true);
        Mapped(_DVDVR_ChangeAdr(cursor, Field(bytes, entry + 16), false));
        cursor = Mapped(_DVDVR_ChangeAdr(cursor, Field(bytes, entry + 20), true));
    }
}

void PatchAddressMap(std::span<uint8_t> bytes, uint64_t map, _TAG_VOBULIST* list)
{
    const uint32_t count = Get32(bytes, map) / 4;
    _TAG_VOBULIST* cursor = list;
    for (uint32_t i = 0; i < count; ++i) {
        _TAG_VOBULIST* found = _DVDVR_ChangeAdr(cursor, Field(bytes, map + 4 + 4 * uint64_t{i}), false);
        if (found == nullptr)
            break;
        cursor = found;
    }
}

void PatchCellAddresses(std::span<uint8_t> bytes, uint64_t table, _TAG_VOBULIST* list)
{
    const uint32_t count = Get32(bytes, table + 4) / 12;
    _TAG_VOBULIST* cursor = list;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t entry = table + 8 + 12 * uint64_t{i};
        // An entry past the table's stored end would be the next table's bytes.
        Get32(bytes, entry + 8);
        _TAG_VOBULIST* found = MapStart(bytes, entry + 4, cursor, list);
        cursor = Mapped(_DVDVR_ChangeAdr(found, Field(bytes, entry + 8), true));
    }
}

void PatchTimeMaps(std::span<uint8_t> bytes, uint64_t table, _TAG_VOBULIST* list)
{
    const uint16_t maps = Get16(bytes, table);
    for (uint32_t i = 0; i < maps; ++i) {
        const uint64_t map = table + Get32(bytes, table + 8 + 4 * uint64_t{i});
        const uint16_t entries = Get16(bytes, map + 2);
        if (entries > kTimeMapEntryLimit) {
            Put16(bytes, table, 1);
            return;
        }
        _TAG_VOBULIST* cursor = list;
        for (uint32_t e = 0; e < entries; ++e) {
            const uint64_t at = map + 4 + 4 * uint64_t{e};
            const uint32_t value = Get32(bytes, at);
            _TAG_VOBULIST* found = cursor;
            while (found != nullptr && found->sourceSector != (value & 0x7FFFFFFF))
                found = found->next;
            if (found == nullptr)
                break;
            Put32(bytes, at, (value & 0x80000000) | (found->outputSector & 0x7FFFFFFF));
            cursor = found;
        }
    }
}

// The header's title-set length and VOB starts; the new last sector minus the old one.
int32_t PatchHeader(std::span<uint8_t> bytes, int64_t ifoSectors, int64_t titleSectors, int64_t menuSectors)
{
    const int64_t oldLast = Get32(bytes, 12);
    const int64_t newLast = titleSectors + menuSectors + 2 * ifoSectors - 1;
    Put32(bytes, 12, static_cast<uint32_t>(newLast));
    if (menuSectors > 0)
        Put32(bytes, 192, static_cast<uint32_t>(ifoSectors));
    Put32(bytes, 196, static_cast<uint32_t>(ifoSectors + menuSectors));
    return static_cast<int32_t>(newLast - oldLast);
}

// Each program chain of a chain table at `table` (8-byte search entries from offset 8).
void ForEachChain(std::span<uint8_t> bytes, uint64_t table, const std::function<void(uint64_t)>& visit)
{
    const uint16_t chains = Get16(bytes, table);
    for (uint32_t j = 0; j < chains; ++j)
        visit(table + Get32(bytes, table + 8 + 8 * uint64_t{j} + 4));
}

int64_t Sectors(int64_t bytes)
{
    return bytes > 0 ? bytes / kSectorBytes : 0;
}

int64_t NewLength(_TAG_VOBULIST* list, int64_t source)
{
    if (list == nullptr)
        return source;
    while (list->next != nullptr)
        list = list->next;
    return list->outputSector;
}

CDvdIfoTitleSet* TitleSetOf(CDvdIfo* handle, int32_t k)
{
    if (handle == nullptr || k < 1 || k > static_cast<int32_t>(handle->titleSets.size()))
        return nullptr;
    return &handle->titleSets[static_cast<size_t>(k - 1)];
}

std::span<uint8_t> Used(CIfo& ifo)
{
    return std::span<uint8_t>(ifo.bytes).first(
        static_cast<size_t>(std::clamp<int64_t>(ifo.length, 0, static_cast<int64_t>(ifo.bytes.size()))));
}

}  // namespace

// --- Files

bool CIfo::readFrom(IStorage* storage, const char* name)
{
    if (!ReadElement(storage, _bstr_t(name), 0, bytes))
        return false;
    length = static_cast<int32_t>(bytes.size());
    fileName = name;
    return true;
}

bool CIfo::writeTo(const char* path) const
{
    // Written through the one aside file beside the target and put in its place only when whole, so that
    // an existing file is replaced by a finished one or not at all.
    platform::AsideFile aside;
    if (aside.Create(path) != kNoErr)
        return false;
    // The permissions of a file the program makes, whatever the umask.
    ::fchmod(aside.Descriptor(), 0644);
    bool written = false;
    {
        cFile file(aside.OpenablePath().c_str(), true);
        const int64_t count = std::clamp<int64_t>(length, 0, static_cast<int64_t>(bytes.size()));
        written = file.IsOpen() && file.Write(bytes.data(), count);
    }
    return written && aside.Commit() == kNoErr;
}

// --- Patching

_TAG_VOBULIST* _DVDVR_ChangeAdr(_TAG_VOBULIST* cursor, std::span<uint8_t> field, bool isEnd)
{
    uint32_t address = Get32(field, 0);
    const bool end = isEnd && address > 0;
    if (end)
        ++address;
    for (; cursor != nullptr; cursor = cursor->next)
        if (cursor->sourceSector == address) {
            Put32(field, 0, end ? cursor->outputSector - 1 : cursor->outputSector);
            return cursor;
        }
    return nullptr;
}

HRESULT PatchVTSI(std::span<uint8_t> bytes, int64_t ifoSectors, _TAG_VOBULIST* list, int64_t newTitleSectors,
                  int64_t newMenuSectors, int32_t* delta)
{
    return Guarded([&] {
        if (list != nullptr) {
            if (const uint64_t map = TableAt(bytes, 228))
                PatchAddressMap(bytes, map, list);
            if (const uint64_t table = TableAt(bytes, 224))
                PatchCellAddresses(bytes, table, list);
            if (const uint64_t table = TableAt(bytes, 212))
                PatchTimeMaps(bytes, table, list);
        }
        if (const uint64_t table = list != nullptr ? TableAt(bytes, 204) : 0)
            ForEachChain(bytes, table, [&](uint64_t chain) { PatchChain(bytes, chain, list); });
        const int32_t change = PatchHeader(bytes, ifoSectors, newTitleSectors, newMenuSectors);
        if (delta != nullptr)
            *delta = change;
    });
}

HRESULT PatchVTSM(std::span<uint8_t> bytes, int64_t ifoSectors, _TAG_VOBULIST* list, int64_t titleSectors,
                  int64_t newMenuSectors, int32_t* delta)
{
    return Guarded([&] {
        if (list != nullptr) {
            if (const uint64_t map = TableAt(bytes, 220))
                PatchAddressMap(bytes, map, list);
            if (const uint64_t table = TableAt(bytes, 216))
                PatchCellAddresses(bytes, table, list);
        }
        if (const uint64_t units = list != nullptr ? TableAt(bytes, 208) : 0) {
            const uint16_t count = Get16(bytes, units);
            for (uint32_t i = 0; i < count; ++i) {
                const uint64_t unit = units + Get32(bytes, units + 8 + 8 * uint64_t{i} + 4);
                ForEachChain(bytes, unit, [&](uint64_t chain) { PatchChain(bytes, chain, list); });
            }
        }
        const int32_t change = PatchHeader(bytes, ifoSectors, titleSectors, newMenuSectors);
        if (delta != nullptr)
            *delta = change;
    });
}

HRESULT PatchVMGI(std::span<uint8_t> bytes, int64_t ifoSectors, const int32_t* lengths, int32_t)
{
    if (lengths == nullptr)
        return E_POINTER;
    bool hasTitles = false;
    const HRESULT result = Guarded([&] {
        // The category, regions included, stays as the source has it.
        Put32(bytes, 34, Get32(bytes, 34));
        Put32(bytes, 12, static_cast<uint32_t>(lengths[0] - 1));
        if (Get32(bytes, 192) != 0)
            Put32(bytes, 192, static_cast<uint32_t>(ifoSectors));
        const uint64_t table = TableAt(bytes, 196);
        if (table == 0)
            return;
        hasTitles = true;
        const uint16_t titles = Get16(bytes, table);
        for (uint32_t i = 0; i < titles; ++i) {
            const uint64_t entry = table + 8 + 12 * uint64_t{i};
            const uint8_t set = Get8(bytes, entry + 6);
            if (set < 1 || set >= kLengthTableSize)
                throw Unmapped();
            int64_t start = 0;
            for (uint32_t v = 0; v < set; ++v)
                start += lengths[v];
            Put32(bytes, entry + 8, static_cast<uint32_t>(start));
        }
    });
    if (result != S_OK)
        return result;
    return hasTitles ? 1 : 0;
}

HRESULT RemoveStreams(std::span<uint8_t> bytes, uint32_t audioMask, uint32_t subpictureMask)
{
    return Guarded([&] {
        const uint64_t table = TableAt(bytes, 204);
        if (table == 0)
            return;
        ForEachChain(bytes, table, [&](uint64_t chain) {
            const _DVDVR_CVirtFile view(bytes.data(), static_cast<uint32_t>(bytes.size()));
            const std::array<int32_t, 8> numbers =
                AudioStreamNumbers(view, static_cast<uint32_t>(chain + 12));
            for (uint32_t i = 0; i < 8; ++i)
                if (numbers[i] >= 0 && ((audioMask >> numbers[i]) & 1) == 0)
                    Put16(bytes, chain + 12 + 2 * uint64_t{i}, 0);
            for (uint32_t j = 0; j < 32; ++j) {
                const uint64_t control = chain + 28 + 4 * uint64_t{j};
                const uint8_t first = Get8(bytes, control);
                const uint32_t number = (first & 0x1F) != 0 ? first & 0x1F : Get8(bytes, control + 1) & 0x1F;
                if ((first & 0x80) != 0 && ((subpictureMask >> number) & 1) == 0)
                    Put32(bytes, control, 0);
            }
        });
    });
}

// --- The copy operations

HRESULT CDvdCheck::DvdCopyOpen(DvdCheckDisc* disc, IStorage* storage, CDvdIfo** handle)
{
    if (handle == nullptr)
        return E_POINTER;
    auto* copy = new CDvdIfo();
    *handle = copy;
    copy->disc = disc;
    if (storage != nullptr) {
        storage->AddRef();
        copy->storage = TComPtr<IStorage>(storage);
    }
    // The files the analysis read: a backup where the information file failed its checks.
    const auto fileOf = [disc](int32_t k) {
        return InformationFileName(disc != nullptr ? *disc : DvdCheckDisc{}, k);
    };
    if (!copy->vmg.readFrom(storage, fileOf(0).c_str()) || copy->vmg.bytes.size() < 64)
        return kDvdIfoUnreadable;
    copy->vmgMenuSectors = copy->newVmgMenuSectors = Sectors(StreamSize(storage, L"VIDEO_TS.VOB"));
    copy->vtsCount = Get16(copy->vmg.bytes, 62);
    if (copy->vtsCount > 99) {
        copy->vtsCount = 0;
        return kDvdIfoUnreadable;
    }
    for (int32_t k = 1; k <= copy->vtsCount; ++k) {
        CDvdIfoTitleSet set;
        CString name = fileOf(k);
        if (!set.ifo.readFrom(storage, name.c_str()))
            return kDvdTitleSetIfoUnreadable;
        set.titleSectors = set.newTitleSectors = Sectors(StreamSize(storage, k));
        name.Format("VTS_%02d_0.VOB", k);
        set.menuSectors = set.newMenuSectors = Sectors(StreamSize(storage, _bstr_t(name)));
        copy->titleSets.push_back(std::move(set));
    }
    return S_OK;
}

HRESULT CDvdCheck::DvdCopyGetVtsN(CDvdIfo* handle, int32_t* count)
{
    if (handle != nullptr && count != nullptr)
        *count = handle->vtsCount;
    return S_OK;
}

HRESULT CDvdCheck::DvdCopyGetVTS(CDvdIfo* handle, int32_t k, uint8_t** bytes, int32_t* length)
{
    if (handle == nullptr || bytes == nullptr || length == nullptr)
        return E_POINTER;
    CIfo* ifo = k == 0 ? &handle->vmg : nullptr;
    if (CDvdIfoTitleSet* set = TitleSetOf(handle, k))
        ifo = &set->ifo;
    if (ifo == nullptr)
        return E_INVALIDARG;
    *bytes = ifo->bytes.data();
    *length = ifo->length;
    return S_OK;
}

HRESULT CDvdCheck::DvdCopySetGAP(CDvdIfo* handle, int32_t k, int32_t sectors, const int32_t* table)
{
    if (handle == nullptr)
        return E_POINTER;
    if (k == 0) {
        handle->titleSetStarts = table;
        return S_OK;
    }
    CDvdIfoTitleSet* set = TitleSetOf(handle, k);
    if (set == nullptr || sectors < 0 ||
        int64_t{sectors} * kSectorBytes > static_cast<int64_t>(set->ifo.bytes.size()))
        return E_INVALIDARG;
    set->ifo.length = static_cast<int32_t>(int64_t{sectors} * kSectorBytes);
    return S_OK;
}

HRESULT CDvdCheck::DvdCopyChangeVtsM(CDvdIfo* handle, int32_t k, _TAG_VOBULIST* menuList)
{
    CDvdIfoTitleSet* set = TitleSetOf(handle, k);
    if (set == nullptr)
        return E_INVALIDARG;
    set->newMenuSectors = NewLength(menuList, set->menuSectors);
    return PatchVTSM(Used(set->ifo), set->ifo.length / kSectorBytes, menuList, set->titleSectors,
                     set->newMenuSectors, nullptr);
}

HRESULT CDvdCheck::DvdCopyChangeVts(CDvdIfo* handle, int32_t k, _TAG_VOBULIST* titleList, int32_t)
{
    CDvdIfoTitleSet* set = TitleSetOf(handle, k);
    if (set == nullptr)
        return E_INVALIDARG;
    set->newTitleSectors = NewLength(titleList, set->titleSectors);
    const HRESULT patched = PatchVTSI(Used(set->ifo), set->ifo.length / kSectorBytes, titleList,
                                      set->newTitleSectors, set->newMenuSectors, nullptr);
    if (patched != S_OK)
        return patched;
    int32_t lengths[kLengthTableSize] = {};
    if (handle->titleSetStarts != nullptr) {
        std::copy_n(handle->titleSetStarts, kLengthTableSize, lengths);
    } else {
        lengths[0] =
            static_cast<int32_t>(handle->newVmgMenuSectors + 2 * (handle->vmg.length / kSectorBytes));
        for (size_t j = 0; j < handle->titleSets.size() && j + 1 < kLengthTableSize; ++j) {
            const CDvdIfoTitleSet& other = handle->titleSets[j];
            lengths[j + 1] = static_cast<int32_t>(
                other.newMenuSectors + 2 * (other.ifo.length / kSectorBytes) + other.newTitleSectors);
        }
    }
    const HRESULT result =
        PatchVMGI(Used(handle->vmg), handle->vmg.length / kSectorBytes, lengths, handle->vtsCount);
    return FAILED(result) ? result : S_OK;
}

HRESULT CDvdCheck::DvdCopySetStreams(CDvdIfo* handle, int32_t k, uint32_t audioMask, uint32_t subpictureMask)
{
    CDvdIfoTitleSet* set = TitleSetOf(handle, k);
    if (set == nullptr)
        return E_INVALIDARG;
    return RemoveStreams(Used(set->ifo), audioMask, subpictureMask);
}

HRESULT CDvdCheck::DvdCopyWrite(CDvdIfo* handle, const wchar_t* folder)
{
    if (handle == nullptr || folder == nullptr)
        return E_POINTER;
    const CString prefix(folder);
    if (!handle->vmg.writeTo((prefix + "VIDEO_TS.IFO").c_str()) ||
        !handle->vmg.writeTo((prefix + "VIDEO_TS.BUP").c_str()))
        return E_FAIL;
    for (int32_t k = 1; k <= static_cast<int32_t>(handle->titleSets.size()); ++k) {
        CString name;
        for (const char* format : {"%sVTS_%02d_0.IFO", "%sVTS_%02d_0.BUP"}) {
            name.Format(format, prefix.c_str(), k);
            if (!handle->titleSets[static_cast<size_t>(k - 1)].ifo.writeTo(name.c_str()))
                return E_FAIL;
        }
    }
    return S_OK;
}

HRESULT CDvdCheck::DvdCopyClose(CDvdIfo** handle)
{
    if (handle != nullptr) {
        delete *handle;
        *handle = nullptr;
    }
    return S_OK;
}

HRESULT AudioPackIds(std::span<const uint8_t> bytes, std::array<uint8_t, 8>& ids)
{
    ids = {};
    std::span<uint8_t> view(const_cast<uint8_t*>(bytes.data()), bytes.size());
    return Guarded([&] {
        const uint64_t table = TableAt(bytes, 204);
        if (table == 0)
            return;
        const uint32_t streams = std::min<uint32_t>(Get16(bytes, 0x202), 8);
        ForEachChain(view, table, [&](uint64_t chain) {
            const _DVDVR_CVirtFile file(bytes.data(), static_cast<uint32_t>(bytes.size()));
            const std::array<int32_t, 8> numbers =
                AudioStreamNumbers(file, static_cast<uint32_t>(chain + 12));
            for (uint32_t i = 0; i < streams; ++i) {
                const uint16_t control = Get16(bytes, chain + 12 + 2 * uint64_t{i});
                if (numbers[i] < 0 || numbers[i] > 7 || (control & 0x8000) == 0 || ids[size_t(numbers[i])])
                    continue;
                ids[size_t(numbers[i])] =
                    dvdaudio::StreamNumber(Get8(bytes, 0x204 + 8 * uint64_t{i}) >> 5u, (control >> 8) & 7u);
            }
        });
    });
}

}  // namespace dvdengine
