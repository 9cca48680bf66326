#include "dvdengine/reader/DvdDisc.h"

#include "core/types/Formatting.h"
#include "dvdengine/DVDStorage.h"
#include "dvdengine/FileLayer.h"
#include "dvdengine/vr/IfoReaders.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace dvdengine {

namespace {

constexpr int32_t kPlaceholderChapters = 99;
constexpr int32_t kTitleSetOnlyTitles = 30;

TComPtr<IStream> OpenElement(IStorage* storage, const wchar_t* name, DWORD kind, DWORD titleSet = 0)
{
    TComPtr<IStream> stream;
    if (storage == nullptr || storage->CreateStream(name, STGM_READ, kind, titleSet, stream.Out()) != S_OK)
        stream.Reset();
    return stream;
}

}  // namespace

bool ReadElement(IStorage* storage, const wchar_t* name, DWORD kind, std::vector<uint8_t>& bytes)
{
    TComPtr<IStream> stream = OpenElement(storage, name, kind);
    return stream && ReadWholeStream(stream.Get(), kIfoLimit, bytes);
}

CString TitleSetFileName(const char* format, int32_t vtsNumber)
{
    CString name;
    name.Format(format, vtsNumber);
    return name;
}

// --- Storage helpers

HRESULT EnumerateElements(IStorage* storage, const std::function<bool(const CString&, DWORD)>& visit)
{
    if (storage == nullptr)
        return E_POINTER;
    TComPtr<IEnumSTATSTG> elements;
    const HRESULT result = storage->EnumElements(0, nullptr, 0, elements.Out());
    if (result != S_OK)
        return result;
    if (!elements)
        return E_FAIL;
    // A new enumerator starts at the first element: a reset would list the folder a second time.
    for (;;) {
        tagSTATSTG record;
        ULONG fetched = 0;
        if (elements->Next(1, &record, &fetched) != S_OK || fetched == 0)
            return S_FALSE;
        const CString name(record.pwcsName);
        SysFreeString(record.pwcsName);
        if (visit(name, record.type))
            return S_OK;
    }
}

HRESULT VerifyDVDContentFile(IStorage* storage)
{
    return EnumerateElements(storage, [](const CString& name, DWORD type) {
        if (type != STGTY_STREAM || name.empty() || (name[0] != 'V' && name[0] != 'v'))
            return false;
        const size_t dot = name.find('.');
        CString extension(dot == std::string::npos ? "" : name.substr(dot + 1));
        return extension.MakeUpper() == "IFO";
    });
}

CString PathBS(IStorage* storage)
{
    CString path;
    tagSTATSTG record;
    if (storage != nullptr && storage->Stat(&record, STATFLAG_DEFAULT) == S_OK)
        path = CString(record.pwcsName);
    path.TrimRight("/");
    return path + "/";
}

int64_t StreamSize(IStream* stream)
{
    if (stream == nullptr)
        return -1;
    tagSTATSTG record;
    if (stream->Stat(&record, STATFLAG_NONAME) != S_OK)
        return -1;
    return static_cast<int64_t>(record.cbSize);
}

int64_t StreamSize(IStorage* storage, const wchar_t* name)
{
    TComPtr<IStream> stream = OpenElement(storage, name, 0);
    return StreamSize(stream.Get());
}

int64_t StreamSize(IStorage* storage, int32_t vtsNumber)
{
    TComPtr<IStream> stream = OpenElement(storage, L"", kStreamOfTitleSet, static_cast<DWORD>(vtsNumber));
    return StreamSize(stream.Get());
}

bool ReadWholeStream(IStream* stream, int64_t limit, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    const int64_t size = StreamSize(stream);
    if (size < 0 || size > limit)
        return false;
    bytes.assign(static_cast<size_t>(size), 0);
    if (stream->Seek(0, STREAM_SEEK_SET, nullptr) != S_OK)
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        ULONG read = 0;
        const HRESULT result =
            stream->Read(bytes.data() + done, static_cast<ULONG>(bytes.size() - done), &read);
        if (FAILED(result) || read == 0)
            return false;
        done += read;
    }
    return true;
}

// --- Byte helpers

int32_t Lbs16(int32_t n)
{
    return (n + 15) & ~15;
}

double _DVDVR_GetPB_TM(const uint8_t* bytes)
{
    const int rate = bytes[3] >> 6;
    const int frames = ((bytes[3] >> 4) & 3) * 10 + (bytes[3] & 15);
    const double frame = rate == 1 ? 0.04 : rate == 3 ? 1.0 / 30 : 1.0;
    return BCD2Decimal(bytes[0]) * 3600.0 + BCD2Decimal(bytes[1]) * 60.0 + BCD2Decimal(bytes[2]) +
           frames * frame;
}

bool IsNV_PCK(const uint8_t* pack)
{
    auto startCode = [pack](size_t at, uint8_t id) {
        return pack[at] == 0 && pack[at + 1] == 0 && pack[at + 2] == 1 && pack[at + 3] == id;
    };
    return startCode(0, 0xBA) && startCode(14, 0xBB) && startCode(38, 0xBF) &&
           ((pack[42] << 8) | pack[43]) == 980 && pack[44] == 0;
}

// --- Files

cFile::cFile(const char* path, bool forWriting) : fPath(path)
{
    fDescriptor = QlvOpen(fPath, forWriting ? O_RDWR | O_CREAT | O_TRUNC : O_RDONLY);
    fState = fDescriptor > 0 ? 1 : 2;
}

cFile::~cFile()
{
    Close();
}

void cFile::Close()
{
    if (fDescriptor >= 0)
        QlvClose(fDescriptor);
    fDescriptor = -1;
    if (fState == 1)
        fState = 0;
}

bool cFile::Write(const void* data, int64_t n)
{
    if (!IsOpen())
        return false;
    if (QlvWrite(fDescriptor, data, n) != n) {
        Close();
        fState = 2;
        return false;
    }
    fWritten = true;
    return true;
}

bool FileExists(const char* path)
{
    const int descriptor = QlvOpen(CString(path), O_RDONLY);
    if (descriptor < 0)
        return false;
    QlvClose(descriptor);
    return true;
}

int64_t FileLength(const char* path)
{
    const int descriptor = QlvOpen(CString(path), O_RDONLY);
    if (descriptor < 0)
        return 0;
    const off_t length = ::lseek(descriptor, 0, SEEK_END);
    QlvClose(descriptor);
    return length > 0 ? length : 0;
}

// --- The analysis

CDvdDisc::CDvdDisc(DvdCheckDisc& disc) : fDisc(disc) {}

CDvdDisc::~CDvdDisc() = default;

DvdCheckTitle* CDvdDisc::Title(int32_t n)
{
    if (n <= 0)
        return &fDisc.menuTitle;
    if (n > static_cast<int32_t>(fDisc.titles.size()))
        return nullptr;
    return &fDisc.titles[static_cast<size_t>(n - 1)];
}

int32_t CDvdDisc::SetActiveTitle(int32_t n)
{
    if (n > fDisc.titleCount)
        return fActiveTitle;
    fActiveTitle = n;
    return fActiveTitle;
}

void CDvdDisc::SetTitles(int32_t n)
{
    fDisc.titles.assign(n > 0 ? static_cast<size_t>(n) : 0, DvdCheckTitle{});
    fDisc.titleCount = static_cast<int32_t>(fDisc.titles.size());
}

void CDvdDisc::Delete()
{
    fDisc = DvdCheckDisc{};
}

HRESULT CDvdDisc::AnalyzeDisc(IStorage* storage)
{
    fDisc.discKind = kDiscKindVideoManager;
    fDisc.cellIdBound = 1;
    fDisc.recordingAreaEnd = kDvdPlusVrAreaStart;
    AnalyzeVRMI(storage);
    if (!AnalyzeVMGM(storage))
        return fDisc.damagedFile.empty() ? AnalyzeTitleSetsOnly(storage) : kDvdInformationFileDamaged;

    const int32_t bound = fDisc.dvdPlusVr == 1 ? 4 : 99;
    int32_t total = 0;
    int32_t analysed = 0;
    for (; analysed < bound; ++analysed) {
        if (!AnalyzeVTSI(storage, analysed, total, false)) {
            if (analysed == 0)
                fDisc.dvdPlusVr = 0;
            break;
        }
        if (analysed > 0)
            fDisc.dvdPlusVr = 0;
    }
    // Each title set the video manager declares must analyse, and so must every one its titles name.
    if (analysed < fVideoManager->vtsCount || analysed == 0)
        return fDisc.damagedFile.empty() ? kDvdTitleSetsDoNotAnalyse : kDvdInformationFileDamaged;

    const CString folder = PathBS(storage);
    for (DvdCheckTitle& title : fDisc.titles) {
        SetTitleName(title, (folder + CString(title.name)).c_str());
        if (fDisc.dvdPlusVr != 0) {
            title.firstSector += kDvdPlusVrAreaStart;
            if (title.lastSector > 0)
                title.lastSector += kDvdPlusVrAreaStart;
        }
    }
    if (fDisc.dvdPlusVr != 0) {
        // The list was sized at two records a recording; what the video manager's title search table
        // did not fill is no title. Every title it did name is kept: none of the recordings is lost.
        int32_t keep = 0;
        while (keep < fDisc.titleCount / 2 && fDisc.titles[static_cast<size_t>(keep)].vtsNumber != 0)
            ++keep;
        if (keep < fDisc.titleCount) {
            fDisc.titles.resize(static_cast<size_t>(keep));
            fDisc.titleCount = keep;
        }
    }
    for (const DvdCheckTitle& title : fDisc.titles)
        if (title.vtsNumber < 1 || title.vtsNumber > analysed)
            return kDvdTitleSetsDoNotAnalyse;
    return S_OK;
}

HRESULT CDvdDisc::AnalyzeTitleSetsOnly(IStorage* storage)
{
    const HRESULT found = EnumerateElements(storage, [&](const CString& element, DWORD type) {
        CString name = element;
        if (type == STGTY_STORAGE || !IsLike(name.MakeUpper(), "VTS_??_0.IFO"))
            return false;
        if (name[4] < '0' || name[4] > '9' || name[5] < '0' || name[5] > '9')
            return false;
        const int32_t vtsNumber = (name[4] - '0') * 10 + (name[5] - '0');
        if (vtsNumber < 1)
            return false;
        SetTitles(kTitleSetOnlyTitles);
        for (int32_t i = 0; i < kTitleSetOnlyTitles; ++i) {
            DvdCheckTitle& title = fDisc.titles[static_cast<size_t>(i)];
            title.vtsNumber = vtsNumber;
            title.vtsTitleNumber = i + 1;
            SetTitleChapter(title, kPlaceholderChapters);
        }
        int32_t total = 0;
        if (!AnalyzeVTSI(storage, vtsNumber - 1, total, true))
            return false;
        const int32_t count = std::clamp(total, 0, kTitleSetOnlyTitles);
        fDisc.titles.resize(static_cast<size_t>(count));
        fDisc.titleCount = count;
        fDisc.discKind = kDiscKindTitleSetOnly;
        const CString folder = PathBS(storage);
        for (DvdCheckTitle& title : fDisc.titles)
            SetTitleName(title, (folder + CString(title.name)).c_str());
        return true;
    });
    return found == S_OK ? S_OK : kDvdTitleSetsDoNotAnalyse;
}

void CDvdDisc::AnalyzeVRMI(IStorage* storage)
{
    std::vector<uint8_t> bytes;
    if (!ReadElement(storage, L"VIDEO_RM\\VIDEO_RM.IFO", kStreamBelowRoot, bytes) || bytes.empty())
        return;
    fRecordingManager = std::make_unique<CVRMI>(static_cast<uint32_t>(bytes.size()), *this);
    std::copy(bytes.begin(), bytes.end(), fRecordingManager->Data());
    if (fRecordingManager->ReadData() == 0)
        return;
    const int32_t last = fRecordingManager->maxRecordingLast;
    if (last > 0)
        fDisc.recordingAreaEnd =
            Lbs16(static_cast<int32_t>(std::min<int64_t>(int64_t{last} + 16385, INT32_MAX - 15)));
    fDisc.dvdPlusVr = 1;
}

template <class Parse>
CDvdDisc::Parsed CDvdDisc::ParseWithBackup(IStorage* storage, const CString& ifoName, int32_t titleSet,
                                           Parse parse)
{
    // What a parse that fails part of the way leaves behind is not the next file's to inherit.
    const std::vector<DvdCheckTitle> titles = fDisc.titles;
    const int32_t titleCount = fDisc.titleCount;
    const int32_t activeTitle = fActiveTitle;
    const int32_t cellIdBound = fDisc.cellIdBound;
    bool present = false;
    for (const bool backup : {false, true}) {
        CString name = ifoName;
        if (backup)
            name.replace(name.size() - 3, 3, "BUP");
        std::vector<uint8_t> bytes;
        if (!ReadElement(storage, _bstr_t(name), 0, bytes))
            continue;
        present = true;
        fDisc.titles = titles;
        fDisc.titleCount = titleCount;
        fActiveTitle = activeTitle;
        fDisc.cellIdBound = cellIdBound;
        if (parse(bytes)) {
            if (backup)
                fDisc.fromBackup.push_back(titleSet);
            return Parsed::kParsed;
        }
    }
    return present ? Parsed::kDamaged : Parsed::kMissing;
}

bool CDvdDisc::AnalyzeVMGM(IStorage* storage)
{
    {
        tagSTATSTG record;
        CString path;
        if (storage->Stat(&record, STATFLAG_DEFAULT) == S_OK)
            path = CString(record.pwcsName);
        SetTitleName(fDisc.menuTitle, (path + "VIDEO_TS.VOB").c_str());
    }
    const Parsed parsed =
        ParseWithBackup(storage, "VIDEO_TS.IFO", 0, [this](const std::vector<uint8_t>& bytes) {
            fVideoManager = std::make_unique<_DVDVR_CVMGI>(static_cast<uint32_t>(bytes.size()), *this);
            std::copy(bytes.begin(), bytes.end(), fVideoManager->Data());
            return fVideoManager->ReadData() != 0;
        });
    if (parsed == Parsed::kDamaged)
        fDisc.damagedFile = "VIDEO_TS.IFO";
    if (parsed != Parsed::kParsed)
        return false;
    if (fVideoManager->hasMenuVobs && StreamSize(storage, L"VIDEO_TS.VOB") < 0) {
        NoteMissing("VIDEO_TS.VOB");
        return false;
    }
    return true;
}

void CDvdDisc::NoteMissing(const CString& name)
{
    if (fDisc.missingFile.empty())
        fDisc.missingFile = name;
}

bool CDvdDisc::AnalyzeVTSI(IStorage* storage, int32_t vtsIndex, int32_t& titleTotal, bool titleSetOnly)
{
    const int32_t vtsNumber = vtsIndex + 1;
    const CString ifoName = TitleSetFileName("VTS_%02d_0.IFO", vtsNumber);
    bool hasMenuVobs = false;
    bool hasTitleVobs = false;
    int32_t maxVobuStart = 0;
    const Parsed parsed =
        ParseWithBackup(storage, ifoName, vtsNumber, [&](const std::vector<uint8_t>& bytes) {
            _DVDVR_CVTSI reader(static_cast<uint32_t>(bytes.size()), *this, vtsIndex);
            std::copy(bytes.begin(), bytes.end(), reader.Data());
            const bool read = reader.ReadData();
            if (read)
                titleTotal += reader.pttTitleCount;
            hasMenuVobs = !titleSetOnly && reader.hasMenuVobs;
            hasTitleVobs = reader.hasTitleVobs;
            maxVobuStart = reader.maxVobuStart;
            return read;
        });
    if (parsed == Parsed::kDamaged && fDisc.damagedFile.empty() && !titleSetOnly)
        fDisc.damagedFile = ifoName;
    bool result = parsed == Parsed::kParsed;
    // A menu VOB that opens does not make up for an information file that does not parse.
    if (result && hasMenuVobs) {
        const CString menu = TitleSetFileName("VTS_%02d_0.VOB", vtsNumber);
        result = StreamSize(storage, _bstr_t(menu)) >= 0;
        if (!result && !titleSetOnly)
            NoteMissing(menu);
    }
    if (result && hasTitleVobs) {
        const int64_t vobBytes = StreamSize(storage, vtsNumber);
        int64_t longestTitle = 0;
        for (const DvdCheckTitle& title : fDisc.titles) {
            if (title.vtsNumber != vtsNumber)
                continue;
            int64_t sectors = 0;
            for (const DvdCheckCell& cell : title.cells)
                sectors += int64_t{cell.lastSector} - cell.firstSector + 1;
            longestTitle = std::max(longestTitle, sectors);
        }
        const int64_t expected =
            std::min<int64_t>(int64_t{maxVobuStart} * 2048,
                              static_cast<int64_t>(0.9 * 2048 * static_cast<double>(longestTitle)));
        result = vobBytes > 0 && (expected <= 0 || vobBytes >= expected);
        if (vobBytes < 0 && !titleSetOnly)
            NoteMissing(TitleSetFileName("VTS_%02d_1.VOB", vtsNumber));
        else if (!result && !titleSetOnly && fDisc.shortFile.empty())
            fDisc.shortFile = TitleSetFileName("VTS_%02d_1.VOB", vtsNumber);
    }
    return result;
}

}  // namespace dvdengine
