/*
 * Opens a DVD source through a file server, has `CDvdDisc` analyse the storage into the caller's
 * record, and answers questions about titles, streams, sizes and files from that record.
 * `OpenSource` finds the storage, `ReadDvdDisc2` analyses it and leaves a reference in the record,
 * and the stream and extra-information queries refuse a record without one. Titles are numbered
 * from 1 and sit at index n - 1; several queries give title 0 a whole-disc or menu meaning. Stream
 * sizes are estimates from play time, not measurements.
 */
#include "dvdengine/reader/DvdCheck.h"

#include "dvdengine/FileLayer.h"
#include "dvdengine/reader/DvdDisc.h"
#include "dvdengine/reader/TitleStreams.h"
#include "dvdengine/vr/IfoReaders.h"
#include "platform/ByteStream.h"

#include <cmath>
#include <set>
#include <vector>

namespace dvdengine {

namespace {

// Once the list is full, a stream of a new kind is dropped, but one equal to a listed stream still
// adds its size.
constexpr size_t kDiscStreamLimit = 128;
constexpr size_t kLanguageLimit = 31;

// Without regard to case, as the files were found: a copy may have them lower-cased.
bool IsTitleFile(const CString& name)
{
    return LRMatch("VTS_*", name.c_str()) || LRMatch("VIDEO_TS.*", name.c_str());
}

// The path as a narrow string without trailing separators.
CString TrimmedPath(const wchar_t* path)
{
    // `OpenSource` appends one "/" to a folder's path, so separators already there have to go:
    // "D:\\" becomes "D:" and is opened as "D:/".
    CString text(path);
    text.TrimRight("\\/");
    return text;
}

double Seconds(const DvdCheckTitle& title)
{
    // Lengths are compared by magnitude, so a negative play time counts like the positive one.
    return std::fabs(title.playSeconds);
}

// The whole disc's streams, equal ones (language, format, channels) merged with their sizes added.
HRESULT DiscStreams(DvdCheckDisc& disc, DvdCheckStream* streams, int32_t* count, bool audio)
{
    std::vector<DvdCheckStream> list;
    for (const DvdCheckTitle& title : disc.titles) {
        const std::vector<DvdCheckStream>& own = audio ? title.audio : title.subpictures;
        // DVD-Video allows a title 8 audio and 32 sub-picture streams. A title with more is left
        // out of the totals as a whole.
        if (own.size() > (audio ? 8u : 32u))
            continue;
        for (DvdCheckStream stream : own) {
            // The size has to be worked out before merging, since it depends on this title's play
            // time. The merged entry keeps the stream number of the first stream found.
            stream.sizeKB =
                audio ? AudioSizeKB(stream, title.playSeconds) : SubpictureSizeKB(title.playSeconds);
            bool merged = false;
            for (DvdCheckStream& known : list)
                if (known.language == stream.language && known.format == stream.format &&
                    known.channels == stream.channels) {
                    known.sizeKB += stream.sizeKB;
                    merged = true;
                    break;
                }
            if (!merged && list.size() < kDiscStreamLimit)
                list.push_back(stream);
        }
    }
    // On entry `*count` is the capacity, on return the number of merged streams, which can be
    // larger: with room for 4 and 6 found, 4 are copied and 6 is returned.
    if (streams != nullptr)
        for (size_t i = 0; i < list.size() && i < static_cast<size_t>(std::max(*count, 0)); ++i)
            streams[i] = list[i];
    *count = static_cast<int32_t>(list.size());
    return S_OK;
}

HRESULT TitleStreams(DvdCheckDisc* disc, int32_t title, DvdCheckStream* streams, int32_t* count, bool audio)
{
    if (disc == nullptr || count == nullptr)
        return E_POINTER;
    if (title == 0 || title == -1)
        return DiscStreams(*disc, streams, count, audio);
    if (title < 0 || title > disc->titleCount)
        return E_INVALIDARG;
    const DvdCheckTitle& record = disc->titles[static_cast<size_t>(title - 1)];
    const std::vector<DvdCheckStream>& own = audio ? record.audio : record.subpictures;
    // Unlike for the whole disc, `*count` is not read as a capacity here: the array must have room
    // for all the title's streams. A call without `streams` gives that number first.
    if (streams != nullptr)
        for (size_t i = 0; i < own.size(); ++i) {
            streams[i] = own[i];
            streams[i].sizeKB =
                audio ? AudioSizeKB(own[i], record.playSeconds) : SubpictureSizeKB(record.playSeconds);
        }
    *count = static_cast<int32_t>(own.size());
    return S_OK;
}

}  // namespace

int32_t AudioSizeKB(const DvdCheckStream& stream, double playSeconds)
{
    // Kilobytes per second for one channel; the starting value serves the formats not listed.
    // `channels` is stored minus 1, so a minute of stereo AC-3 (0x80, channels 1) gives 9.4 × 2 ×
    // 60, about 1128 KB.
    double rate = 14.2;
    switch (stream.format) {
    case 0x80: rate = 9.4; break;
    case 0x88: rate = 15.7; break;
    case 0xA0: rate = 96.1; break;
    case 0xC0: rate = 14.1; break;
    default: break;
    }
    return static_cast<int32_t>(rate * (stream.channels + 1) * std::fabs(playSeconds));
}

int32_t SubpictureSizeKB(double playSeconds)
{
    // A flat 1.5 KB per second, whatever the stream: two hours (7200 s) give 10,800 KB.
    return static_cast<int32_t>(std::fabs(playSeconds) * 1.5);
}

HRESULT CDvdCheck::InitFileServer()
{
    // Made on first use and kept for later calls, so calling this again is harmless.
    if (!fFileServer)
        fFileServer = std::make_unique<CFileServer>();
    return S_OK;
}

// Tries an existing file as a disc image and anything else as a folder. The storage must hold the
// DVD files itself or in a VIDEO_TS sub-folder. The callers test `storage` rather than the result,
// so it is non-null on return only when the structure was found.
HRESULT CDvdCheck::OpenSource(const wchar_t* path, TComPtr<IStorage>& storage, HRESULT& serverAnswer)
{
    InitFileServer();
    const CString text = TrimmedPath(path);
    if (FExists(text))
        serverAnswer = fFileServer->GetImageStorage(_bstr_t(text), L"/", storage.Out());
    else
        serverAnswer = fFileServer->GetDVDStorage(_bstr_t(text + "/"), storage.Out());
    // S_FALSE means here that the server gave no storage; the caller then looks at `serverAnswer`
    // for the reason.
    if (!storage)
        return S_FALSE;
    if (VerifyDVDContentFile(storage.Get()) == S_OK)
        return S_OK;
    TComPtr<IStorage> sub;
    const HRESULT result = storage->OpenStorage(L"VIDEO_TS", nullptr, STGM_READ, nullptr, 0, sub.Out());
    // Let go before the checks below, so that each failing return leaves the caller's pointer
    // null.
    storage.Reset();
    if (result != S_OK)
        return result;
    if (!sub)
        return E_FAIL;
    if (VerifyDVDContentFile(sub.Get()) != S_OK)
        return E_FAIL;
    storage = sub;
    return S_OK;
}

HRESULT CDvdCheck::ReadDvdDisc(DvdCheckDisc* disc, const wchar_t* path)
{
    if (disc == nullptr)
        return E_POINTER;
    RemoveStruct(disc);
    const StFolderListings listings;
    TComPtr<IStorage> storage;
    HRESULT serverAnswer = S_FALSE;
    const HRESULT opened = OpenSource(path, storage, serverAnswer);
    if (storage)
        return ReadDvdDisc2(disc, storage.Get());
    // A storage was opened but held no DVD structure; that code matters more than the server's
    // answer.
    if (opened != S_FALSE)
        return opened;
    // The server reported success yet gave no storage. The record is still marked with a kind, and
    // the caller gets S_FALSE rather than a misleading S_OK.
    if (serverAnswer == S_OK) {
        disc->discKind = kDiscKindVideoManager;
        return S_FALSE;
    }
    return serverAnswer;
}

HRESULT CDvdCheck::ReadDvdDisc2(DvdCheckDisc* disc, IStorage* storage)
{
    if (disc == nullptr || storage == nullptr)
        return E_POINTER;
    // Repeated here because callers may come with a storage of their own, without passing through
    // `ReadDvdDisc`.
    RemoveStruct(disc);
    CDvdDisc context(*disc);
    const HRESULT result = context.AnalyzeDisc(storage);
    if (result == S_OK) {
        // The record gets a reference of its own, so the caller can release its storage after the
        // call. This happens on S_OK alone; any other result hands no storage to the record.
        storage->AddRef();
        disc->storage = TComPtr<IStorage>(storage);
    }
    return result;
}

HRESULT CDvdCheck::RemoveStruct(DvdCheckDisc* disc)
{
    if (disc != nullptr) {
        CDvdDisc context(*disc);
        context.Delete();
    }
    return S_OK;
}

HRESULT CDvdCheck::LooksLikeDVD(const wchar_t* path)
{
    TComPtr<IStorage> storage;
    HRESULT serverAnswer = S_FALSE;
    // The result is not needed: a storage that is still set has passed the content check.
    OpenSource(path, storage, serverAnswer);
    return storage ? S_OK : S_FALSE;
}

HRESULT CDvdCheck::GetTotalSize(DvdCheckDisc* disc, uint32_t* sectors, int32_t* manyAudioLarge)
{
    if (disc == nullptr)
        return E_POINTER;
    const StFolderListings listings;
    // Counted in sectors of 2048 bytes, rounded down file by file: a file of 5000 bytes adds 2.
    // The sum is 64-bit and is narrowed only when it is handed out.
    int64_t total = 0;
    if (disc->storage) {
        IStorage* storage = disc->storage.Get();
        EnumerateElements(storage, [&](const CString& name, DWORD type) {
            if (type != STGTY_STORAGE && IsTitleFile(name)) {
                const int64_t size = StreamSize(storage, _bstr_t(name));
                if (size > 0)
                    total += size / 2048;
            }
            return false;
        });
    } else {
        // Without a storage the folder is taken from the menu title's file name, up to and
        // including the last slash. A name without a slash gives an empty prefix, hence a pattern
        // relative to the current directory.
        CString folder(disc->menuTitle.name);
        const size_t slash = folder.rfind('/');
        folder = slash == std::string::npos ? CString() : CString(folder.substr(0, slash + 1));
        // The pattern takes eight-character names such as VTS_01_1 and VIDEO_TS; `IsTitleFile`
        // then drops other names that happen to fit.
        for (const CString& path : PartiallyInsensitiveGlob(folder + "V???????.*", false)) {
            const size_t at = path.rfind('/');
            const std::string name = path.substr(at == std::string::npos ? 0 : at + 1);
            if (name != "." && name != ".." && IsTitleFile(CString(name)))
                total += FileLength(path.c_str()) / 2048;
        }
    }
    if (sectors != nullptr)
        *sectors = static_cast<uint32_t>(total);
    // Set to 1 when some title has more than one audio stream and the total is above 1.5 ×
    // 2,285,000 = 3,427,500 sectors, about 7 billion bytes.
    if (manyAudioLarge != nullptr) {
        bool manyAudio = false;
        for (const DvdCheckTitle& title : disc->titles)
            manyAudio = manyAudio || title.audioCount > 1;
        *manyAudioLarge = manyAudio && static_cast<double>(total) / 2285000.0 > 1.5 ? 1 : 0;
    }
    return S_OK;
}

HRESULT CDvdCheck::GetTitleAudioInfo(DvdCheckDisc* disc, int32_t title, int32_t* flags, int32_t* sizes,
                                     int32_t* count)
{
    if (disc == nullptr)
        return E_POINTER;
    if (title == 0) {
        if (sizes == nullptr || count == nullptr)
            return E_POINTER;
        std::vector<int32_t> languages;
        // Calls itself for each title with `flags` alone, which computes the flags and skips the
        // sizes. Languages are gathered from the main titles in order of first appearance, without
        // repeats and without streams that name no language.
        for (int32_t n = 1; n <= disc->titleCount; ++n) {
            int32_t titleFlags = 0;
            if (GetTitleAudioInfo(disc, n, &titleFlags, nullptr, nullptr) != S_OK ||
                (titleFlags & kTitleIsMain) == 0)
                continue;
            for (const DvdCheckStream& stream : disc->titles[static_cast<size_t>(n - 1)].audio)
                if (stream.language != 0 && languages.size() < kLanguageLimit &&
                    std::find(languages.begin(), languages.end(), stream.language) == languages.end())
                    languages.push_back(stream.language);
        }
        *count = std::min(std::max(*count, 0), static_cast<int32_t>(languages.size()));
        // `*count` has just been cut to the smaller of capacity and codes found, so the copy stays
        // inside the caller's array: room for 2 with 3 codes found stores 2.
        std::copy(languages.begin(), languages.begin() + *count, sizes);
        return S_OK;
    }
    if (title < 0 || title > disc->titleCount)
        return S_FALSE;
    const std::vector<DvdCheckTitle>& titles = disc->titles;
    const DvdCheckTitle& own = titles[static_cast<size_t>(title - 1)];
    if (flags != nullptr) {
        double longest = 0;
        for (const DvdCheckTitle& other : titles)
            longest = std::max(longest, Seconds(other));
        // The low byte of the attributes already has the 16:9 and not-NTSC bits at the places of
        // `kTitleIsWide` and `kTitleIsNotNtsc`; the mask drops the angle count. An attribute value
        // of 0x0102 leaves 0x02.
        int32_t bits = own.attributes & 0xFF;
        // Any title with a cell is worth copying, however short: a disc of one 2-second clip is still a
        // disc someone wants copied. Only a chain that plays no picture at all is left out.
        if (own.cellCount > 0 || !own.cells.empty()) {
            // A repeat has the title set and sector range of an earlier title and a length within
            // 10 seconds of it. Looking at earlier titles only keeps the first of a group real;
            // comparing all would rule out every one of them.
            bool duplicate = false;
            for (int32_t n = 0; n < title - 1 && !duplicate; ++n) {
                const DvdCheckTitle& earlier = titles[static_cast<size_t>(n)];
                duplicate = earlier.vtsNumber == own.vtsNumber && earlier.firstSector == own.firstSector &&
                            earlier.lastSector == own.lastSector &&
                            std::fabs(Seconds(earlier) - Seconds(own)) < 10;
            }
            if (!duplicate) {
                bits |= kTitleIsReal;
                // Main means longer than half the longest title: with 6000 s as the longest, 3001
                // s qualifies and 3000 s does not. The second test matters when all lengths are 0,
                // where 0 > 0 would leave the disc without a main title.
                if (Seconds(own) > longest * 0.5 || Seconds(own) >= longest)
                    bits |= kTitleIsMain;
            }
        }
        // Independent of the real and main bits. A title at sectors 1000-2000 after one at 0-5000
        // of the same set has no range of its own; in the reverse order both get the bit, since
        // only earlier titles are compared.
        bool contained = false;
        for (int32_t n = 0; n < title - 1 && !contained; ++n) {
            const DvdCheckTitle& earlier = titles[static_cast<size_t>(n)];
            contained = earlier.vtsNumber == own.vtsNumber && own.firstSector >= earlier.firstSector &&
                        own.lastSector <= earlier.lastSector;
        }
        if (!contained)
            bits |= kTitleIsOwnRange;
        *flags = bits;
    }
    if (sizes != nullptr && count != nullptr) {
        *count = own.audioCount;
        // `sizes` needs room for every audio stream of the title; the incoming `*count` is not
        // consulted.
        for (size_t i = 0; i < own.audio.size(); ++i)
            sizes[i] = AudioSizeKB(own.audio[i], own.playSeconds);
    }
    return S_OK;
}

HRESULT CDvdCheck::GetTitleAudioInfo2(DvdCheckDisc* disc, int32_t title, DvdCheckStream* streams,
                                      int32_t* count)
{
    return TitleStreams(disc, title, streams, count, true);
}

HRESULT CDvdCheck::GetTitleSubPicInfo2(DvdCheckDisc* disc, int32_t title, DvdCheckStream* streams,
                                       int32_t* count)
{
    return TitleStreams(disc, title, streams, count, false);
}

}  // namespace dvdengine

namespace dvdengine {

namespace {

constexpr int64_t kThumbnailMinimum = 99999;
// Also keeps the program count within the single byte it gets in the output.
constexpr int32_t kExtraInfoChapterLimit = 100;

// The bytes [offset, offset + count) of the image, refused (platform::Fail) outside it.
std::span<const uint8_t> Slice(const _DVDVR_CVirtFile& file, uint64_t offset, uint64_t count)
{
    platform::BigEndianReader reader(file.Bytes());
    // Clamped before narrowing, so that where size_t has 32 bits a large offset cannot wrap round
    // to a valid one.
    reader.Seek(static_cast<size_t>(std::min<uint64_t>(offset, SIZE_MAX)));
    return reader.Bytes(static_cast<size_t>(count));
}

// A program chain picked for the output: its offset from the start of the information file and the
// two counts read from its header.
struct UsedChain {
    uint32_t offset = 0;
    uint32_t programs = 0;
    uint32_t cells = 0;
};

}  // namespace

IStream* GetThumbnailStream(DvdCheckDisc* disc, const wchar_t* name)
{
    if (disc == nullptr || !disc->storage)
        return nullptr;
    IStream* stream = nullptr;
    if (disc->storage->CreateStream(name, STGM_READ, 0, 0, &stream) != S_OK || stream == nullptr)
        return nullptr;
    // On success the reference passes to the caller, who must release it; a stream that is too
    // small is released here.
    if (StreamSize(stream) > kThumbnailMinimum)
        return stream;
    stream->Release();
    return nullptr;
}

HRESULT CDvdCheck::GetTitleStream(DvdCheckDisc* disc, int32_t title, int32_t angle, int32_t reserved1,
                                  int32_t reserved2, IStream** stream)
{
    if (disc == nullptr || stream == nullptr)
        return E_POINTER;
    *stream = nullptr;
    if (title < 0 || title > disc->titleCount || !disc->storage)
        return S_FALSE;
    // The menu files of every title set may be looked for, most of them missing.
    const StFolderListings listings;
    if (title == 0) {
        IStream* menu = nullptr;
        std::set<int32_t> tried;  // the titles of a set name its one menu file, which is looked for once
        for (const DvdCheckTitle& record : disc->titles) {
            if (!tried.insert(record.vtsNumber).second)
                continue;
            menu = GetThumbnailStream(disc, _bstr_t(TitleSetFileName("VTS_%02d_0.VOB", record.vtsNumber)));
            if (menu != nullptr)
                break;
        }
        // The disc-wide menu is the fallback, tried after no title set had a large enough menu
        // file.
        if (menu == nullptr)
            menu = GetThumbnailStream(disc, L"VIDEO_TS.VOB");
        if (menu != nullptr) {
            *stream = new MenuStream(menu);
            // Gives up this function's reference; `MenuStream` has to hold its own for the
            // returned stream to keep working.
            menu->Release();
            return S_OK;
        }
        // Without any usable menu, title 1 stands in for it.
        if (disc->titleCount < 1)
            return S_FALSE;
        title = 1;
    }
    const DvdCheckTitle& record = disc->titles[static_cast<size_t>(title - 1)];
    IStream* source = nullptr;
    if (disc->storage->CreateStream(L"", STGM_READ, kStreamOfTitleSet, static_cast<DWORD>(record.vtsNumber),
                                    &source) != S_OK ||
        source == nullptr)
        return S_FALSE;
    // Bit 1 of `discKind` is set for `kDiscKindTitleSetOnly` (3) and clear for
    // `kDiscKindVideoManager` (1), so this tells the view that the disc was read from one title
    // set alone.
    auto* view = new TitleStream(record, angle, reserved1, reserved2, disc->dvdPlusVr != 0,
                                 (disc->discKind & 2) != 0, source);
    source->Release();
    // The view is released rather than returned, and `*stream` stays null.
    if (!view->valid()) {
        view->Release();
        return S_FALSE;
    }
    *stream = view;
    return S_OK;
}

HRESULT CDvdCheck::GetTitleFile(DvdCheckDisc* disc, int32_t title, BSTR* name, int32_t* offset)
{
    if (disc == nullptr || name == nullptr || offset == nullptr || title < 1 || title > disc->titleCount)
        return E_FAIL;
    const StFolderListings listings;
    const DvdCheckTitle& record = disc->titles[static_cast<size_t>(title - 1)];
    // Takes off the amount by which a DVD+VR source's sectors were raised, giving a position
    // within the title set's VOBs.
    const int64_t start = int64_t{record.firstSector} - (disc->dvdPlusVr != 0 ? kDvdPlusVrAreaStart : 0);
    if (start <= 0) {
        *name = SysAllocString(record.name.wide());
        *offset = 0;
        return S_OK;
    }
    const CString path(record.name);
    const size_t slash = path.rfind('/');
    const CString folder(path.substr(0, slash == std::string::npos ? 0 : slash));
    // The VOBs of a set are treated as one run of bytes, and each file's length is taken off until
    // the start falls inside one. Sector 600,000 is byte 1,228,800,000; after a first VOB of
    // 1,073,739,776 bytes it lies in part 2 at 155,060,224. The products need 64 bits.
    int64_t remaining = start * 2048;
    CString file;
    // Part 0 is the set's menu, so the title VOBs run from 1 to 9.
    for (int32_t part = 1; part <= 9; ++part) {
        file.Format("%s/VTS_%02d_%d.VOB", folder.c_str(), record.vtsNumber, part);
        const int64_t length = FileLength(file.c_str());
        // Strictly less: a start equal to the length is the first byte of the next file.
        if (remaining < length) {
            *name = SysAllocString(_bstr_t(file).wide());
            *offset = static_cast<int32_t>(remaining);
            return S_OK;
        }
        remaining -= length;
    }
    // A damaged information file can place the title past the end of its VOBs.
    return E_FAIL;
}

HRESULT CDvdCheck::GetTitleExtraInfo(DvdCheckDisc* disc, int32_t title, uint8_t** buffer, int32_t* size)
{
    if (disc == nullptr || buffer == nullptr || size == nullptr)
        return E_POINTER;
    *buffer = nullptr;
    *size = 0;
    if (title < 1 || title > disc->titleCount || !disc->storage)
        return kDvdIfoUnreadable;
    const DvdCheckTitle& record = disc->titles[static_cast<size_t>(title - 1)];
    std::vector<uint8_t> bytes;
    // The name follows the analysis, so a title set that was read from its .BUP is read from it
    // again here.
    if (!ReadElement(disc->storage.Get(), _bstr_t(InformationFileName(*disc, record.vtsNumber)), 0, bytes))
        return kDvdIfoUnreadable;
    const _DVDVR_CVirtFile file(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // The caller's pointer and size are set after the last read, so an exception in this block
    // leaves them null and 0.
    try {
        // The title's chapter entries.
        const uint32_t ptt = file.TableOffset(200);
        if (ptt == 0)
            return kDvdIfoUnreadable;
        const uint32_t titles = file.GetWord(ptt);
        // The conversion turns a negative number into a huge one, which the range check then
        // refuses along with 0.
        const uint32_t t = static_cast<uint32_t>(record.vtsTitleNumber);
        if (t < 1 || t > titles)
            return kDvdIfoUnreadable;
        // Title t's offset, relative to the table, is at ptt + 4 + 4t: title 1's at ptt + 8, title
        // 2's at ptt + 12. A title ends where the next begins; the last one ends after the table's
        // last byte, whose offset is at ptt + 4.
        const uint64_t start = file.DVD_ReadMDWord(ptt + 4 + 4 * t);
        const uint64_t end =
            t < titles ? file.DVD_ReadMDWord(ptt + 8 + 4 * t) : file.DVD_ReadMDWord(ptt + 4) + 1;
        if (end < start)
            return kDvdIfoUnreadable;
        std::vector<uint32_t> chapterChains;
        // Entries are 4 bytes long and start with the chain number, which is the part kept.
        for (uint64_t entry = start; entry + 4 <= end && chapterChains.size() < kExtraInfoChapterLimit;
             entry += 4)
            chapterChains.push_back(
                file.GetWord(static_cast<uint32_t>(std::min<uint64_t>(ptt + entry, UINT32_MAX))));
        const uint32_t programCount = static_cast<uint32_t>(chapterChains.size());

        // The chains the chapters use, in table order.
        const uint32_t pgcit = file.TableOffset(204);
        if (pgcit == 0)
            return kDvdIfoUnreadable;
        const uint32_t chains = file.GetWord(pgcit);
        std::vector<UsedChain> used;
        size_t next = 0;
        // One pass serves chapters whose chain numbers do not fall. For 2, 2, 5 it skips chain 1,
        // takes chain 2 and steps over both its chapters, then takes chain 5. Each chain is thus
        // taken once.
        for (uint32_t j = 1; j <= chains && next < chapterChains.size(); ++j) {
            if (chapterChains[next] != j)
                continue;
            // Entries are 8 bytes from pgcit + 8, with the chain's offset in the second half:
            // chain 1's is at pgcit + 12. It is relative to the table, hence the addition.
            const uint64_t chain = uint64_t{pgcit} + file.DVD_ReadMDWord(pgcit + 8 + 8 * (j - 1) + 4);
            const uint32_t at = static_cast<uint32_t>(std::min<uint64_t>(chain, UINT32_MAX));
            used.push_back({at, file.GetByte(at + 2), file.GetByte(at + 3)});
            while (next < chapterChains.size() && chapterChains[next] == j)
                ++next;
        }
        // The last tables are read from `used[0]`, so at least one chain is required.
        if (used.empty())
            return kDvdIfoUnreadable;
        uint32_t cellTotal = 0;
        for (const UsedChain& chain : used)
            cellTotal += chain.cells;

        // 4 header bytes, one per program, 24 + 4 per cell, and 448 of stream tables. With 10
        // programs and 12 cells the map starts at 4, playback at 14, positions at 302 and the
        // tables at 350, for 798 bytes in all.
        const size_t total = 452 + programCount + 28 * size_t{cellTotal};
        std::vector<uint8_t> out(total, 0);
        out[1] = static_cast<uint8_t>(file.GetWord(596) & 0xFF);
        out[2] = static_cast<uint8_t>(programCount);
        out[3] = static_cast<uint8_t>(cellTotal);
        size_t map = 4;
        size_t playback = 4 + programCount;
        size_t position = 4 + programCount + 24 * size_t{cellTotal};
        uint32_t cellsBefore = 0;
        for (const UsedChain& chain : used) {
            std::span<const uint8_t> programs =
                Slice(file, uint64_t{chain.offset} + file.GetWord(chain.offset + 230), chain.programs);
            // Each chain counts its cells from its own start, so the cells of the chains before
            // are added: after a chain of 5 cells, entries 1 and 3 become 6 and 8. A chain may
            // have more programs than the title has chapters; the bound keeps the surplus out of
            // the cell data.
            for (uint8_t entry : programs)
                if (map < 4 + programCount)
                    out[map++] = static_cast<uint8_t>(entry + cellsBefore);
            std::span<const uint8_t> cells = Slice(
                file, uint64_t{chain.offset} + file.GetWord(chain.offset + 232), 24 * uint64_t{chain.cells});
            // Fits because the output was sized from the same cell counts.
            std::copy(cells.begin(), cells.end(), out.begin() + static_cast<ptrdiff_t>(playback));
            playback += cells.size();
            std::span<const uint8_t> positions = Slice(
                file, uint64_t{chain.offset} + file.GetWord(chain.offset + 234), 4 * uint64_t{chain.cells});
            std::copy(positions.begin(), positions.end(), out.begin() + static_cast<ptrdiff_t>(position));
            position += positions.size();
            cellsBefore += chain.cells;
        }
        const size_t tail = 4 + programCount + 28 * size_t{cellTotal};
        auto put = [&](size_t at, std::span<const uint8_t> from) {
            std::copy(from.begin(), from.end(), out.begin() + static_cast<ptrdiff_t>(at));
        };
        // The four blocks of 192, 128, 64 and 64 bytes fill the 448 exactly. The middle two come
        // from the first chain used, even when the title spans several.
        put(tail, Slice(file, 598, 192));
        put(tail + 192, Slice(file, uint64_t{used[0].offset} + 28, 128));
        put(tail + 320, Slice(file, uint64_t{used[0].offset} + 164, 64));
        put(tail + 384, Slice(file, 516, 64));
        // Allocated after the last read that can throw, so no exception can leak it.
        auto* memory = static_cast<uint8_t*>(CoTaskMemAlloc(total));
        if (memory == nullptr)
            return E_OUTOFMEMORY;
        std::copy(out.begin(), out.end(), memory);
        *buffer = memory;
        *size = static_cast<int32_t>(total);
        return S_OK;
    } catch (const std::exception&) {
        return kDvdIfoUnreadable;
    }
}

}  // namespace dvdengine
