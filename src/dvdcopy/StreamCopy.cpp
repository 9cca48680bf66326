#include "dvdcopy/CDvdTranscode.h"

#include "dvdcopy/WriteBehind.h"
#include "dvdengine/remux/Pack.h"

#include "dvdengine/FileLayer.h"
#include "dvdengine/remux/RemuxResults.h"
#include "dvdengine/streams/FolderStreams.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>

namespace dvdcopy {

// Written in the copy engine's terms: its results, strings and stream records.
using namespace dvdengine;

namespace {

constexpr uint32_t kBlockBytes = 32768;
constexpr uint32_t kSector = 2048;
// Every tenth block asks the receiver whether to go on.
constexpr int kAskEvery = 10;
// A file copied straight into another asks after each piece: within a second even at the pace of a slow
// memory stick (the page cache takes the writes only so far ahead of it), and some five hundred times a
// gigabyte, at no cost worth counting. Its first piece is a block, as the loop of blocks asks after its
// first: a stop told there still ends every file larger than a block before its end.
constexpr uint64_t kFilePieceBytes = uint64_t{2} << 20;

uint64_t SizeOf(IStream* stream)
{
    tagSTATSTG status;
    if (stream->Stat(&status, STATFLAG_NONAME) != S_OK)
        return 0;
    return status.cbSize;
}

}  // namespace

TestMatrix& TheTestMatrix()
{
    static TestMatrix matrix;
    return matrix;
}

CString OverTargetText(int64_t needed, int64_t available, bool written)
{
    CString text;
    text.Format("The copy %s %lld sectors, more than the %lld available", written ? "came to" : "needs",
                static_cast<long long>(needed), static_cast<long long>(std::max<int64_t>(available, 0)));
    return text;
}

bool VideoIsNot420(IStream* stream)
{
    // The first sequence starts the first VOBU: a few dozen packs hold its header and extension.
    constexpr ULONG kPacks = 64;
    std::vector<uint8_t> packs(size_t{kPacks} * 2048);
    ULONG got = 0;
    if (stream == nullptr || FAILED(stream->Read(packs.data(), ULONG(packs.size()), &got)))
        return false;
    packs.resize(got - got % 2048);
    const int chroma = remux::SequenceChromaFormat(packs);
    return chroma != 0 && chroma != 1;
}

HRESULT CDvdTranscode::DvdTranscodeInit(void* user, TranscodeProgress callback)
{
    progressUser = user;
    progressCallback = callback;
    return S_OK;
}

HRESULT CDvdTranscode::GetLastErrorInfoStr(wchar_t** text)
{
    if (text == nullptr)
        return E_POINTER;
    std::wstring wide = WideFromNarrow(errorText.c_str());
    if (wide.size() > kConversionLimit)
        wide.resize(kConversionLimit);
    *text = static_cast<wchar_t*>(std::malloc((wide.size() + 1) * sizeof(wchar_t)));
    if (*text == nullptr)
        return E_OUTOFMEMORY;
    std::wmemcpy(*text, wide.c_str(), wide.size() + 1);
    return S_OK;
}

HRESULT CDvdTranscode::DvdSetVolumeLabel(const wchar_t* label)
{
    volumeLabel = label != nullptr ? label : L"";
    return S_OK;
}

HRESULT CDvdTranscode::DvdGetTovaskOTFError(int32_t* code)
{
    if (code != nullptr)
        *code = otfError;
    return otfError != 0 ? S_OK : S_FALSE;
}

HRESULT CDvdTranscode::TestSetMat(const int32_t* values)
{
    TestMatrix& matrix = TheTestMatrix();
    std::lock_guard<std::mutex> lock(matrix.mutex);
    matrix.inUse = values != nullptr;
    if (values != nullptr)
        std::copy(values, values + 5, matrix.values);
    return S_OK;
}

void CDvdTranscode::CloseProgress()
{
    volumeLabel = "DVDVideo";
    Notify(-1, -1, nullptr, kProgressEnd);
    progressUser = nullptr;
    progressCallback = nullptr;
}

int32_t CDvdTranscode::Notify(int32_t position, int32_t maximum, void* pointer, int32_t kind)
{
    if (progressCallback == nullptr || progressUser == nullptr)
        return 1;
    return progressCallback(progressUser, position, maximum, pointer, kind);
}

HRESULT CDvdTranscode::CopyBlocks(IStream* source, IStream* destination, uint64_t sourceBytes, bool padded,
                                  bool countRead, uint32_t* copied)
{
    // Two files of folders are copied the one into the other, without a block passing through here.
    auto* sourceFile = dynamic_cast<FileStream*>(source);
    auto* destinationFile = dynamic_cast<FileStream*>(destination);
    if (sourceFile != nullptr && destinationFile != nullptr)
        return CopyFiles(*sourceFile, *destinationFile, sourceBytes, padded, countRead, copied);
    unsigned char buffer[kBlockBytes];
    HRESULT result = S_OK;
    uint64_t bytesRead = 0;
    for (int block = 0;; ++block) {
        ULONG got = 0;
        HRESULT read = source->Read(buffer, kBlockBytes, &got);
        if (FAILED(read)) {
            result = read;
            break;
        }
        if (got == 0)
            break;
        bytesRead += got;
        ULONG length = got;
        if (padded && got % kSector != 0) {
            length = (got + kSector - 1) / kSector * kSector;
            std::memset(buffer + got, 0, length - got);
        }
        ULONG written = 0;
        HRESULT wrote = destination->Write(buffer, length, &written);
        // Whatever the volume said (full, gone, read-only), the destination did not take the data.
        if (FAILED(wrote)) {
            result = kCopyWriteFailed;
            break;
        }
        if (copied != nullptr)
            *copied += written / kSector;
        if (block % kAskEvery == 0) {
            int32_t position = progressTotal + (countRead ? static_cast<int32_t>(bytesRead / kSector) : 0);
            if (Notify(position, -1, nullptr, kProgressPosition) == 0)
                result = E_ABORT;
        }
        if (written < length) {
            result = kCopyWriteFailed;
            break;
        }
        if (result != S_OK)
            break;
    }
    return CopyEnded(result, sourceBytes, bytesRead);
}

HRESULT CDvdTranscode::CopyEnded(HRESULT result, uint64_t sourceBytes, uint64_t bytesRead)
{
    if (bytesRead == sourceBytes) {
        // A cancel that came with the last block leaves a whole copy; a failed write does not.
        if (result == E_ABORT)
            result = S_OK;
        return result;
    }
    if (result == S_OK || result == S_FALSE || result == E_FAIL) {
        CString line;
        line.Format("Expected %llu bytes, read %llu", static_cast<unsigned long long>(sourceBytes),
                    static_cast<unsigned long long>(bytesRead));
        DebugLog(line.c_str());
        result = kCopyReadIncomplete;
    }
    return result;
}

HRESULT CDvdTranscode::CopyFiles(FileStream& source, FileStream& destination, uint64_t sourceBytes,
                                 bool padded, bool countRead, uint32_t* copied)
{
    bool stopped = false;
    const FileStream::Copied done =
        source.CopyRestTo(destination, kBlockBytes, kFilePieceBytes, [&](uint64_t bytes) {
            const int32_t position = progressTotal + (countRead ? static_cast<int32_t>(bytes / kSector) : 0);
            stopped = stopped || Notify(position, -1, nullptr, kProgressPosition) == 0;
            return !stopped;
        });
    HRESULT result = done.stopped ? E_ABORT : done.read;
    // Whatever the volume said (full, gone, read-only), the destination did not take the data.
    if (done.written != S_OK)
        result = kCopyWriteFailed;
    uint64_t written = done.bytes;
    if (result == S_OK && padded && done.bytes % kSector != 0) {
        const unsigned char zeros[kSector] = {};
        const auto padding = static_cast<ULONG>(kSector - done.bytes % kSector);
        ULONG put = 0;
        if (FAILED(destination.Write(zeros, padding, &put)) || put < padding)
            result = kCopyWriteFailed;
        written += put;
    }
    if (copied != nullptr)
        *copied += static_cast<uint32_t>(written / kSector);
    return CopyEnded(result, sourceBytes, done.bytes);
}

HRESULT CDvdTranscode::CopyStream(IStream* source, IStream* destination, uint32_t* byteSize, bool count)
{
    if (source == nullptr || destination == nullptr)
        return S_FALSE;
    uint64_t bytes = SizeOf(source);
    int32_t sectors = static_cast<int32_t>((bytes + kSector - 1) / kSector);
    if (byteSize != nullptr)
        *byteSize = static_cast<uint32_t>(bytes);
    if (sectors == 0 || !copyAll)
        return S_OK;
    DebugLog("Copying stream");
    HRESULT result = CopyBlocks(source, destination, bytes, true, count, nullptr);
    if (count)
        progressTotal += sectors;
    return result;
}

HRESULT CDvdTranscode::CopyFromTo(IStorage* source, const CString& name, const CString& destinationPath,
                                  bool mustExist, uint32_t* copied)
{
    if (copied != nullptr)
        *copied = 0;
    if (source == nullptr)
        return E_POINTER;
    bool toCopy = copyAll || !LRMatch("*.VOB", name.c_str());
    TComPtr<IStream> input;
    HRESULT opened = source->CreateStream(_bstr_t(name), 0, 0, 0, input.Out());
    if (FAILED(opened) || !input)
        return mustExist ? kCopyFileMissing : S_OK;
    uint64_t bytes = SizeOf(input.Get());
    int32_t sectors = static_cast<int32_t>(bytes / kSector);
    if (bytes == 0)
        return S_OK;
    HRESULT result = S_OK;
    uint32_t written = 0;
    if (toCopy) {
        TComPtr<IStream> output;
        if (fileServer.GetFileStream(_bstr_t(destinationPath), output.Out(), 0) != S_OK || !output)
            result = kCopyWriteFailed;
        else {
            DebugLog((CString("Copying ") + name).c_str());
            result = CopyBlocks(input.Get(), output.Get(), bytes, false, true, &written);
        }
    }
    progressTotal += sectors;
    if (copied != nullptr)
        *copied = written;
    errorText = result == kCopyWriteFailed ? destinationPath : name;
    return result;
}

HRESULT CDvdTranscode::WriteToFile(const char* path, const unsigned char* data, uint32_t length)
{
    int descriptor = QlvOpen(path, O_RDWR | O_CREAT | O_TRUNC);
    if (descriptor < 0)
        return E_FAIL;
    int64_t written = QlvWrite(descriptor, data, length);
    int closed = QlvClose(descriptor);
    return written == int64_t{length} && closed == 0 ? S_OK : E_FAIL;
}

HRESULT CDvdTranscode::DLGetCellList(const unsigned char* ifo, uint32_t length, int menu,
                                     std::unique_ptr<uint32_t[]>& list)
{
    auto be32 = [&](size_t at) {
        return (uint32_t{ifo[at]} << 24) | (uint32_t{ifo[at + 1]} << 16) | (uint32_t{ifo[at + 2]} << 8) |
               ifo[at + 3];
    };
    size_t count = 0;
    size_t table = 0;
    const size_t where = menu != 0 ? 216 : 224;
    if (ifo != nullptr && length >= where + 4) {
        table = size_t{be32(where) & 0xFFFFFF} * kSector;
        if (table != 0 && table + 8 <= length && (ifo[table] != 0 || ifo[table + 1] != 0)) {
            uint32_t end = be32(table + 4);
            count = end >= 7 ? (end - 7) / 12 : 0;
            // Only the entries that the image holds.
            count = std::min(count, (length - table - 8) / 12);
        }
    }
    list = std::make_unique<uint32_t[]>(count + 2);
    uint32_t found = 0;
    uint32_t previousStart = 0;
    uint32_t previousCell = 0xFFFFFFFF;
    for (size_t i = 0; i < count; ++i) {
        size_t entry = table + 8 + i * 12;
        uint32_t cell = (uint32_t{ifo[entry]} << 8 | ifo[entry + 1]) << 8 | ifo[entry + 2];
        uint32_t start = be32(entry + 4);
        if (cell != previousCell && start >= previousStart)
            list[1 + found++] = start;
        previousCell = cell;
        previousStart = start;
    }
    list[0] = found;
    list[1 + found] = 0;
    return S_OK;
}

}  // namespace dvdcopy

namespace dvdcopy {

namespace {

// Every 64th block of a re-quantising copy asks the receiver whether to go on.
constexpr int kAskEveryTranscoded = 64;

// Counts what the re-muxer reads, so that how far it got does not depend on the source still answering
// for its position once it has ended. The re-muxer is the only reader of the source.
class CountedStream : public TComObject<IStream, IID_IStream> {
public:
    explicit CountedStream(IStream* source) : fSource(source) {}

    HRESULT Read(void* buffer, ULONG count, ULONG* read) override
    {
        ULONG got = 0;
        HRESULT result = fSource->Read(buffer, count, &got);
        fPosition += got;
        if (read != nullptr)
            *read = got;
        return result;
    }
    HRESULT Seek(_LARGE_INTEGER offset, DWORD origin, _ULARGE_INTEGER* position) override
    {
        if (offset == 0 && origin == STREAM_SEEK_CUR) {
            if (position != nullptr)
                *position = fPosition;
            return S_OK;
        }
        _ULARGE_INTEGER reached = 0;
        HRESULT result = fSource->Seek(offset, origin, &reached);
        if (result == S_OK)
            fPosition = reached;
        if (position != nullptr)
            *position = reached;
        return result;
    }
    HRESULT Write(const void* buffer, ULONG count, ULONG* written) override
    {
        return fSource->Write(buffer, count, written);
    }
    HRESULT SetSize(_ULARGE_INTEGER size) override { return fSource->SetSize(size); }
    HRESULT CopyTo(IStream* target, _ULARGE_INTEGER count, _ULARGE_INTEGER* read,
                   _ULARGE_INTEGER* written) override
    {
        return fSource->CopyTo(target, count, read, written);
    }
    HRESULT Commit(DWORD flags) override { return fSource->Commit(flags); }
    HRESULT Revert() override { return fSource->Revert(); }
    HRESULT LockRegion(_ULARGE_INTEGER offset, _ULARGE_INTEGER length, DWORD lockType) override
    {
        return fSource->LockRegion(offset, length, lockType);
    }
    HRESULT UnlockRegion(_ULARGE_INTEGER offset, _ULARGE_INTEGER length, DWORD lockType) override
    {
        return fSource->UnlockRegion(offset, length, lockType);
    }
    HRESULT Stat(tagSTATSTG* record, DWORD flags) override { return fSource->Stat(record, flags); }
    HRESULT Clone(IStream** out) override { return fSource->Clone(out); }

private:
    IStream* fSource;
    _ULARGE_INTEGER fPosition = 0;
};

// Where the source's reading has got to, in sectors.
int32_t SectorsRead(IStream* stream)
{
    _ULARGE_INTEGER position = 0;
    if (stream->Seek(0, STREAM_SEEK_CUR, &position) != S_OK)
        return 0;
    return static_cast<int32_t>(position / kSector);
}

void ForwardPreview(void* context, _fakeinfoheader* picture)
{
    static_cast<CDvdTranscode*>(context)->ShowPreview(picture);
}

}  // namespace

void CDvdTranscode::ShowPreview(void* picture)
{
    Notify(-1, -1, picture, kProgressPosition);
}

HRESULT CDvdTranscode::TranscodeStream(IStream* source, IStream* destination, int32_t sourceSectors,
                                       int32_t& target, int32_t audioMask, _TAG_VOBULIST** vobuList,
                                       bool resetPreview)
{
    if (source == nullptr || destination == nullptr)
        return S_FALSE;
    DebugLog("Transcode stream");
    TComPtr<IStream> counted(new CountedStream(source));
    source = counted.Get();
    const int32_t limit = std::max(target, outputLimit);
    TComPtr<IStream> encoder(CopyDVDStream(source, 0, static_cast<uint32_t>(sourceSectors),
                                           static_cast<uint32_t>(std::max(target, 0)), 511,
                                           static_cast<uint32_t>(audioMask), 0xFFFFFFFF, 0, vobuList));
    if (!encoder)
        return E_FAIL;
    if (auto* vobbler = dynamic_cast<CVobbler*>(encoder.Get())) {
        if (shrinkEstimate != nullptr && shrinkEstimate->Measured())
            vobbler->UseShrinkEstimate(*shrinkEstimate);
        if (outputLimit > 0)
            vobbler->SetOutputLimit(static_cast<uint32_t>(outputLimit));
        if (std::any_of(audioPackIds.begin(), audioPackIds.end(), [](uint8_t id) { return id != 0; }))
            vobbler->SetAudioStreamIds(audioPackIds);
        // Asked on this thread, within the reads below, while a rate-control step waits for its VOBUs:
        // they are read long before they are done, so the reads alone would see a stop only once the
        // whole step was re-quantised. A receiver that said stop once is not asked again.
        vobbler->SetStopProbe([this, source, stopped = false]() mutable {
            stopped =
                stopped || Notify(progressTotal + SectorsRead(source), -1, nullptr, kProgressPosition) == 0;
            return stopped;
        });
    }
    if (previews)
        SetPreviewCallback(encoder.Get(), this, ForwardPreview);
    HRESULT result = S_OK;
    target = 0;
    // The blocks are written behind the re-muxer, which goes on with the next ones meanwhile; the
    // re-muxer's packs are handed over where they lie and copied into their block there.
    auto* vobbler = dynamic_cast<CVobbler*>(encoder.Get());
    std::vector<remux::HeldPack> packs;
    WriteBehind writer(destination);
    for (int block = 0;; ++block) {
        uint8_t* buffer = writer.Block();
        if (buffer == nullptr)
            break;
        ULONG got = 0;
        HRESULT read = S_OK;
        if (vobbler != nullptr) {
            read = vobbler->ReadPacks(WriteBehind::kBlockBytes / remux::kPackSize, packs);
            got = static_cast<ULONG>(packs.size() * remux::kPackSize);
        } else {
            read = encoder->Read(buffer, WriteBehind::kBlockBytes, &got);
        }
        if (FAILED(read)) {
            result = read;
            break;
        }
        if (got == 0)
            break;
        if (vobbler != nullptr)
            writer.QueuePacks(std::move(packs));
        else
            writer.Queue(got);
        if (block % kAskEveryTranscoded == 0 &&
            Notify(progressTotal + SectorsRead(source), -1, nullptr, kProgressPosition) == 0) {
            result = E_ABORT;
            break;
        }
    }
    // A stopped or failed copy is removed: what is still queued of it need not be written.
    if (result != S_OK)
        writer.Drop();
    if (writer.Finish() != S_OK) {
        result = kCopyWriteFailed;
    } else {
        target = static_cast<int32_t>(writer.Written() / kSector);
    }
    int32_t read = SectorsRead(source);
    if (result == S_OK || result == S_FALSE || result == E_FAIL) {
        if (read >= sourceSectors)
            result = S_OK;
        else {
            CString line;
            line.Format("Expected %d sectors, read %d", sourceSectors, read);
            DebugLog(line.c_str());
            result = kCopyReadIncomplete;
        }
    }
    if (result == S_OK && target == 0 && read > 0)
        result = kCopyWriteFailed;
    // A stream that outgrew its room is a copy that does not fit, and says so; the job never reports it
    // as a failure without a reason.
    if (result == E_OVERBUDGET) {
        errorText = OverTargetText(target, limit, true);
        result = kCopyOverTarget;
    }
    if (resetPreview)
        SetPreviewCallback(encoder.Get(), nullptr, nullptr);
    progressTotal += read;
    Notify(progressTotal, -1, nullptr, kProgressPosition);
    return result;
}

HRESULT CDvdTranscode::TranscodeFile(const wchar_t* sourceFile, const wchar_t* destinationFile)
{
    compress = true;
    for (int32_t kind : {1, 8, 4})
        Notify(-1, -1, nullptr, kind);
    TComPtr<IStream> input;
    TComPtr<IStream> output;
    HRESULT result = S_FALSE;
    if (fileServer.GetFileStream(sourceFile, input.Out(), 1) == S_OK && input &&
        fileServer.GetFileStream(destinationFile, output.Out(), 0) == S_OK && output) {
        int32_t sectors = static_cast<int32_t>(SizeOf(input.Get()) / kSector);
        Notify(-1, sectors, nullptr, kProgressPosition);
        int32_t target = sectors / 2;
        _TAG_VOBULIST* list = nullptr;
        result = TranscodeStream(input.Get(), output.Get(), sectors, target, kAllAudio, &list, true);
        if (list != nullptr)
            FreeVOBUList(list);
        output.Reset();
        // A failed copy leaves no partial file behind.
        if (result != S_OK)
            DeleteFile(destinationFile);
    }
    CloseProgress();
    return result;
}

}  // namespace dvdcopy
