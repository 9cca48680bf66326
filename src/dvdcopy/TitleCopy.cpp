/*
 * Copies one DVD title into a file, either unchanged or transcoded to a smaller size, and fetches
 * the picture of a chapter. CopyTitle has CDvdCheck read the disc structure, opens the title as a
 * stream and writes to a PendingFile, which takes the destination's name only after the copy
 * succeeded. GetTitleBitmap opens the same kind of stream, seeks to the chapter's cell and feeds
 * packs to an IntraVobuFinder until that has gathered a VOBU with an intra picture, which is then
 * decoded. Throughout the finder, S_FALSE means that more packs are wanted.
 */
#include "dvdcopy/CDvdTranscode.h"
#include "dvdcopy/ChapterPicture.h"

#include "dvdengine/FileLayer.h"
#include "dvdengine/remux/Pack.h"
#include "dvdengine/remux/RemuxResults.h"
#include "platform/AsideFile.h"
#include "platform/Errors.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace dvdcopy {

// Written in the copy engine's terms: its results, strings and stream records.
using namespace dvdengine;

namespace {

constexpr int64_t kSectorBytes = 2048;
// A chapter number less one that has this bit set names a cell directly in its low 12 bits:
// chapter 0x1003 gives 0x1002, which is cell 2.
constexpr int32_t kCellIndexBit = 0x1000;
constexpr int32_t kCellIndexMask = 0x0FFF;
constexpr uint8_t kSequenceHeaderCode = 0xB3;
constexpr uint8_t kPictureStartCode = 0x00;
constexpr int kIntraPicture = 1;

// The title with the most sectors (the first of equal ones), from 1; 0 for none.
int LargestTitle(const DvdCheckDisc& disc)
{
    int best = 0;
    // Starting at -1 lets a title win whose first and last sectors are equal, but not one whose
    // last sector comes before its first.
    int64_t bestSize = -1;
    for (size_t i = 0; i < disc.titles.size(); ++i) {
        const int64_t size = int64_t{disc.titles[i].lastSector} - disc.titles[i].firstSector;
        if (size > bestSize) {
            best = static_cast<int>(i + 1);
            bestSize = size;
        }
    }
    return best;
}

// A private file beside the destination, made through the one aside file, that becomes the destination
// only when it is finished.
class PendingFile {
public:
    explicit PendingFile(const CString& destination)
    {
        // The constructor has no result to return, so a failed Create shows as an empty path,
        // which valid() tests.
        if (fAside.Create(static_cast<const std::string&>(destination)) == kNoErr)
            fPath = CString(fAside.OpenablePath());
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    bool valid() const { return !fPath.empty(); }
    // Opens the very file made aside, whatever name is planted beside the destination.
    const CString& Path() const { return fPath; }
    bool Finish() { return fAside.Commit() == kNoErr; }

private:
    platform::AsideFile fAside;
    CString fPath{};
};

// The index of the chapter's first cell, or -1 when the title has no such chapter or cell.
int32_t ChapterCell(const DvdCheckTitle& title, int32_t chapter)
{
    if (chapter <= 1)
        return title.cells.empty() ? -1 : 0;
    const int32_t value = chapter - 1;
    int32_t cell = -1;
    if ((value & kCellIndexBit) != 0)
        cell = value & kCellIndexMask;
    else if (static_cast<size_t>(value) < title.chapters.size())
        cell = title.chapters[static_cast<size_t>(value)] & 0xFF;
    // Both ways of naming a cell, by index and through the chapter list, end in this one range
    // check.
    return cell >= 0 && static_cast<size_t>(cell) < title.cells.size() ? cell : -1;
}

}  // namespace

bool HoldsIntraPicture(const std::vector<uint8_t>& video)
{
    bool sequence = false;
    // The bound keeps video[i + 5] in range. It is written as a sum because size() - 5 would wrap
    // for a buffer shorter than five bytes.
    for (size_t i = 0; i + 5 < video.size(); ++i) {
        if (video[i] != 0 || video[i + 1] != 0 || video[i + 2] != 1)
            continue;
        // An intra picture counts only after a sequence header. Its type is in bits 5 to 3 of the
        // second byte after the start code: 0x4F >> 3 is 9, and 9 & 7 is 1, intra.
        if (video[i + 3] == kSequenceHeaderCode)
            sequence = true;
        // After the start code: 10 bits of temporal reference, then 3 bits of picture coding type.
        else if (video[i + 3] == kPictureStartCode && sequence && ((video[i + 5] >> 3) & 7) == kIntraPicture)
            return true;
    }
    return false;
}

// Takes the next pack in stream order. S_OK means that video now holds a VOBU with an intra
// picture, S_FALSE asks for another pack, and other results end the search. Once found, later
// packs change nothing, so the gathered bytes stay as they are for Video().
HRESULT IntraVobuFinder::Add(remux::ConstPack pack)
{
    if (found)
        return S_OK;
    const uint8_t id = remux::PackStreamId(pack);
    if (id == remux::kStreamNavigation) {
        // A navigation pack ends the VOBU before it.
        if (HoldsIntraPicture(video)) {
            found = true;
            return S_OK;
        }
        // Counts navigation packs that closed no usable VOBU, including one that arrives before
        // any video, and gives up past the limit.
        if (++vobus > kMaxVobus)
            return kCopyReadIncomplete;
        video.clear();
        return S_FALSE;
    }
    if (id != remux::kStreamVideo)
        return S_FALSE;
    remux::PesPacket pes;
    const HRESULT parsed = remux::ReadPesPacket(pack, pes);
    // Copy protection is reported to the caller, while a pack that fails to parse for another
    // reason is merely skipped.
    if (parsed == E_COPYPROTECTED)
        return parsed;
    if (parsed != S_OK)
        return S_FALSE;
    // At the size limit the VOBU is judged by what has been gathered; this payload is not added.
    if (video.size() + pes.payloadLength > kMaxVideoBytes) {
        found = HoldsIntraPicture(video);
        return found ? S_OK : kCopyReadIncomplete;
    }
    const auto payload = pack.subspan(pes.payloadOffset, pes.payloadLength);
    video.insert(video.end(), payload.begin(), payload.end());
    return S_FALSE;
}

HRESULT IntraVobuFinder::Finish() const
{
    // The last VOBU of a stream has no navigation pack after it to trigger the check in Add, so it
    // is checked here.
    return found || HoldsIntraPicture(video) ? S_OK : kCopyReadIncomplete;
}

HRESULT CDvdTranscode::CopyTitle(const wchar_t* source, const wchar_t* destinationFile, int title, int target)
{
    if (source == nullptr || destinationFile == nullptr)
        return E_POINTER;
    progressTotal = 0;
    const CString destination(destinationFile);
    // A title written into the folder it is read from could replace one of its files.
    const CString from(TrimSeparators(source));
    const CString folder(
        std::filesystem::path(static_cast<const std::string&>(destination)).parent_path().string());
    // The source may be given as the VIDEO_TS folder itself or as the folder that holds it, hence
    // two comparisons.
    if (SameItem(from, folder) || SameItem(from + "/VIDEO_TS", folder))
        return kCopySameFolder;

    CDvdCheck checker;
    DvdCheckDisc disc;
    HRESULT result = checker.ReadDvdDisc(&disc, _bstr_t(from));
    if (result == S_OK && (disc.discKind == 0 || disc.titles.empty()))
        result = kCopyNotDvd;
    if (result != S_OK) {
        checker.RemoveStruct(&disc);
        // No DVD structure is no success either.
        return result == S_FALSE ? kCopyNotDvd : result;
    }
    compress = false;
    copyAll = true;
    for (int32_t kind : {1, 8, 4})
        Notify(-1, -1, nullptr, kind);
    if (title <= 0)
        title = LargestTitle(disc);
    // Also catches the 0 that LargestTitle returns when it finds no title to pick.
    if (title < 1 || static_cast<size_t>(title) > disc.titles.size()) {
        checker.RemoveStruct(&disc);
        CloseProgress();
        return E_INVALIDARG;
    }
    const DvdCheckTitle& record = disc.titles[static_cast<size_t>(title - 1)];
    const int32_t size = std::max(0, record.lastSector - record.firstSector);

    TComPtr<IStream> input;
    if (checker.GetTitleStream(&disc, title, 0, 0, 0, input.Out()) != S_OK || !input) {
        errorText = CString(record.name);
        result = kCopyReadIncomplete;
    } else {
        // A negative target means half the title: 2,000,000 sectors give 1,000,000. A target of 0,
        // or a half that rounds down to 0, leads to the plain copy below.
        int32_t wanted = target < 0 ? size / 2 : target;
        Notify(-1, size, nullptr, kProgressPosition);
        PendingFile pending(destination);
        TComPtr<IStream> output;
        if (!pending.valid() || fileServer.GetFileStream(_bstr_t(pending.Path()), output.Out(), 0) != S_OK ||
            !output) {
            errorText = destination;
            result = kCopyWriteFailed;
        } else if (wanted <= 0) {
            result = CopyStream(input.Get(), output.Get(), nullptr, true);
        } else {
            _TAG_VOBULIST* vobus = nullptr;
            // The list may be set even when transcoding fails, so it is freed whatever the result.
            result = TranscodeStream(input.Get(), output.Get(), size, wanted, kAllAudio, &vobus, false);
            if (vobus != nullptr)
                FreeVOBUList(vobus);
        }
        // The stream is released before Finish, so that it no longer holds the file when that
        // takes the destination's name. After a failure Finish is not called.
        output.Reset();
        if (result == S_OK && !pending.Finish())
            result = kCopyWriteFailed;
    }
    // The stream was made from disc, so it is let go before the structure is removed.
    input.Reset();
    CloseProgress();
    checker.RemoveStruct(&disc);
    return result;
}

HRESULT CDvdTranscode::GetTitleBitmap(DvdCheckDisc* disc, int titleAndChapter, uint32_t, uint32_t,
                                      platform::media::DecodedPicture* picture)
{
    if (disc == nullptr)
        return E_POINTER;
    const int32_t title = titleAndChapter & 0xFFFF;
    // The high half is read as signed: 0x00030002 is chapter 3 of title 2, and 0xFFFF there is
    // chapter -1, which ChapterCell treats as the first.
    const int32_t chapter = static_cast<int16_t>((static_cast<uint32_t>(titleAndChapter) >> 16) & 0xFFFF);
    if (title < 1 || static_cast<size_t>(title) > disc->titles.size())
        return E_INVALIDARG;
    const DvdCheckTitle& record = disc->titles[static_cast<size_t>(title - 1)];
    TComPtr<IStream> stream;
    HRESULT result = discChecker.GetTitleStream(disc, title, 0, 0, 0, stream.Out());
    if (result != S_OK || !stream)
        return FAILED(result) ? result : kCopyReadIncomplete;
    const int32_t cell = ChapterCell(record, chapter);
    if (chapter > 1 && cell < 0)
        return E_INVALIDARG;
    if (cell > 0) {
        // Cell sectors count from the same origin as the title's, but the stream starts at the
        // title: a cell at 1500 in a title at 1000 lies 500 * 2048 = 1,024,000 bytes in.
        const int64_t offset =
            (int64_t{record.cells[static_cast<size_t>(cell)].firstSector} - record.firstSector) *
            kSectorBytes;
        if (offset < 0)
            return E_INVALIDARG;
        result = stream->Seek(offset, STREAM_SEEK_SET, nullptr);
        if (result != S_OK)
            return FAILED(result) ? result : kCopyReadIncomplete;
    }
    IntraVobuFinder finder;
    std::array<uint8_t, remux::kPackSize> pack{};
    for (result = S_FALSE; result == S_FALSE;) {
        ULONG got = 0;
        const HRESULT read = stream->Read(pack.data(), static_cast<ULONG>(pack.size()), &got);
        if (FAILED(read))
            return read;
        // A short read is taken as the end of the stream, and its partial pack is dropped.
        result = got < pack.size() ? finder.Finish() : finder.Add(remux::ConstPack(pack));
    }
    // With a null picture the caller learns only whether an intra picture was found.
    if (result != S_OK || picture == nullptr)
        return result;
    return platform::media::DecodeFirstPicture(finder.Video(), *picture);
}

CString PrintTimeDiff(StepTimer& timer, const CString& label, int32_t blocks, StepTimer now)
{
    const double seconds = std::chrono::duration<double>(now - timer).count();
    CString line;
    line.Format("%s%.0f s", label.empty() ? "Time for last step " : label.c_str(), seconds);
    if (blocks > 0) {
        CString speed;
        // Less than a second counts as one, which avoids dividing by zero: 500 blocks in 0.25 s
        // print as 500.00.
        speed.Format("  Speed: %3.2f  Blocks/sec", blocks / std::max(seconds, 1.0));
        line = line + speed;
    }
    DebugLog(line.c_str());
    // Restarts the timer, so the next call measures from here.
    timer = now;
    return line;
}

}  // namespace dvdcopy
