/*
 * Turns an MPEG movie into the raw Mode 2 Form 2 sectors of a track, taken from a file on disk or
 * from a stream that is made while it is read. UseFSSpec or UseVirtualFile sets the source and its
 * byte count, and the track's length and the place of its data follow from that count. ReadSectors
 * needs the start address to be set first; it gets the payloads from ReadPayloads and has
 * UVCDImage build the sectors around them. A disk file is opened anew for each read, while a
 * virtual stream stays open between reads.
 */
#include "disc/CDataMPEG.h"

#include "core/Failure.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/types/Formatting.h"
#include "disc/UVCDImage.h"
#include "media/convert/VirtualFileContents.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <vector>

namespace {

// GetDescription picks a string from this list by the numeric value of Stream, so the order of
// that enum has to match the list.
constexpr int16_t kKindStrings = 8241;
constexpr uint8_t kPackStart = 0xBA;
constexpr uint8_t kSequenceStart = 0xB3;
// In a pack header, MPEG-2 marks the byte after the start code with 01 in its top bits, MPEG-1 with 0010.
constexpr uint8_t kMPEG2PackMarker = 0x40;
constexpr uint8_t kMPEG1PackMarker = 0x20;

}  // namespace

CDataMPEG::Stream CDataMPEG::SniffStream(const TFSSpec& file)
{
    std::ifstream in(file.GetPOSIXPath(), std::ios::binary);
    std::array<char, 5> head{};
    // A file shorter than five bytes fails this read and counts as no stream.
    if (!in.read(head.data(), head.size()))
        return Stream::kNone;
    const auto byte = [&](size_t at) { return uint8_t(head[at]); };
    if (byte(0) != 0 || byte(1) != 0 || byte(2) != 1)
        return Stream::kNone;
    if (byte(3) == kSequenceStart)
        return Stream::kVideo;
    if (byte(3) != kPackStart)
        return Stream::kNone;
    // A fifth byte of 0x44 gives 0x44 & 0xC0 = 0x40, MPEG-2; 0x21 gives 0x21 & 0xF0 = 0x20,
    // MPEG-1.
    if ((byte(4) & 0xC0) == kMPEG2PackMarker)
        return Stream::kMPEG2Program;
    if ((byte(4) & 0xF0) == kMPEG1PackMarker)
        return Stream::kMPEG1Program;
    return Stream::kNone;
}

CDataMPEG::CDataMPEG() = default;

CDataMPEG::~CDataMPEG()
{
    CloseVirtualFile();
}

void CDataMPEG::CloseVirtualFile() noexcept
{
    if (!fVirtualOpen)
        return;
    // Cleared before Close, so that a Close that throws is not tried again by DoneWriting or the
    // destructor.
    fVirtualOpen = false;
    try {
        fVirtualFile->Close();
    } catch (...) {
        LogCaught();
        // Closing ends the encoder's job; a failure there was already reported by the read that met it.
    }
}

void CDataMPEG::UseVirtualFile(std::unique_ptr<VirtualFileContents> file, const TCFString& name, int64_t size,
                               bool pal)
{
    if (!file || size < 0 || fHasFile)
        LException::Throw(kErrParam);
    fVirtualFile = std::move(file);
    fVirtualRead = 0;
    fHasFile = true;
    fBytes = size;
    fStream = Stream::kMPEG1Program;
    fPAL = pal;
    fEntryPoints = {};
    SetTrackTitle(&name);
    fChanged = true;
}

int64_t CDataMPEG::StreamSectors() const
{
    // Rounds up: 2,324 bytes take one sector, 2,325 take two, and an empty file takes none.
    return (fBytes + kFormTwoSectorSize - 1) / kFormTwoSectorSize;
}

int64_t CDataMPEG::GetNumSectors()
{
    if (!fHasFile)
        return 0;
    // 1,000 stream sectors give 30 + 1,000 + 45 = 1,075; 100 give 175, which is raised to 300.
    return std::max<int64_t>(kMinTrackSectors, kFrontMargin + StreamSectors() + kRearMargin);
}

void CDataMPEG::UseFSSpec(const TFSSpec* file, void* which)
{
    if (file == nullptr) {
        CTrackData::UseFSSpec(file, which);
        return;
    }
    // Every check comes before the first assignment, so a file that is refused leaves the track's
    // fields as they were.
    if (!file->Exists())
        LException::Throw(kErrFileNotFound);
    if (file->IsFolder())
        LException::Throw(kErrNotAFile);
    const Stream stream = SniffStream(*file);
    if (stream == Stream::kNone)
        LException::Throw(kErrBadFileFormat, QuotedName(file->GetName()) +
                                                 TCFString(" is not an MPEG program or video stream, which "
                                                           "is what a Video CD track holds."));
    std::error_code failure;
    const auto bytes = std::filesystem::file_size(file->GetPOSIXPath(), failure);
    if (failure)
        LException::Throw(kErrIO);
    fFile = *file;
    fHasFile = true;
    fBytes = int64_t(bytes);
    fStream = stream;
    fChanged = true;
}

bool CDataMPEG::GetFSSpec(TFSSpec& file)
{
    if (fHasFile && !fVirtualFile)
        file = fFile;
    return fHasFile && !fVirtualFile;
}

bool CDataMPEG::RequiresFSSpec(const TFSSpec& file)
{
    return fHasFile && !fVirtualFile && fFile == file;
}

void CDataMPEG::GetDescription(TCFString& title, TCFString& detail, TCFString* more)
{
    title = !GetTitle().IsEmpty() ? GetTitle() : (fHasFile && !fVirtualFile ? fFile.GetName() : TCFString());
    detail = fStream == Stream::kNone ? TCFString() : TCFString::Res(kKindStrings, int16_t(fStream));
    if (more != nullptr)
        *more = fHasFile ? BytesToSmartMBString(Int64(fBytes), true) : TCFString();
}

void CDataMPEG::PrepareToWrite(CProgressIndicator* /*progress*/)
{
    // The track's length was fixed from the file's size; a file that changed since would not fit it.
    if (!fHasFile)
        LException::Throw(kErrParam);
    if (fVirtualFile) {
        // A stream is made once: a second write of it would read past what the encoder made.
        if (fVirtualRead != 0 || fVirtualOpen)
            LException::Throw(kErrParam,
                              TCFString("The movie “^0” was already written; encode the disc again.")
                                  .PlugParams(GetTitle()));
        return;
    }
    std::error_code failure;
    const auto bytes = std::filesystem::file_size(fFile.GetPOSIXPath(), failure);
    if (failure)
        LException::Throw(kErrFileNotFound);
    if (int64_t(bytes) != fBytes)
        LException::Throw(
            kErrParam,
            TCFString("The MPEG file “^0” changed after it was added.").PlugParams(fFile.GetName()));
}

void CDataMPEG::ReadSectors(uint8_t* buffer, int64_t first, int32_t count)
{
    if (fTrackStart < 0)
        LException::Throw(kErrParam,
                          TCFString("The movie “^0” was not placed on the disc.").PlugParams(GetTitle()));
    // A negative count would turn into a huge size here; it becomes an empty buffer instead, and
    // ReadPayloads then throws kErrParam for it.
    std::vector<uint8_t> payloads(size_t(std::max(count, 0)) * kFormTwoSectorSize);
    ReadPayloads(payloads.data(), first, count);
    // With 1,000 stream sectors this is 1,029: sectors 0 to 29 and those from 1,030 on are empty,
    // and 1,029 is built as the last of the stream. An empty file gives 29, so no sector counts as
    // stream.
    const int64_t lastStream = kFrontMargin + StreamSectors() - 1;
    for (int32_t i = 0; i < count; ++i) {
        const int64_t s = first + i;
        const std::span<uint8_t> sector(buffer + size_t(i) * kRawSectorSize, kRawSectorSize);
        const int32_t address = int32_t(fTrackStart + s);
        if (s < kFrontMargin || s > lastStream)
            UVCDImage::MakeEmptyForm2Sector(sector, address, GetFileNumber());
        else
            UVCDImage::MakeStreamSector(sector,
                                        std::span<const uint8_t>(payloads).subspan(
                                            size_t(i) * kFormTwoSectorSize, kFormTwoSectorSize),
                                        address, GetFileNumber(), s == lastStream);
    }
}

void CDataMPEG::ReadPauseSectors(uint8_t* buffer, int64_t first, int32_t count)
{
    // Here `first` counts from the start of the pause: a track at 1,000 with a pause of 150 has
    // its pause sectors at 850 to 999. They carry file number 0, not the movie's.
    const int64_t pauseStart = fTrackStart - GetTrackPause();
    if (fTrackStart < 0 || first < 0 || count < 0 || pauseStart + first < 0)
        LException::Throw(kErrParam);
    for (int32_t i = 0; i < count; ++i)
        UVCDImage::MakeEmptyForm2Sector(
            std::span<uint8_t>(buffer + size_t(i) * kRawSectorSize, kRawSectorSize),
            int32_t(pauseStart + first + i), 0);
}

void CDataMPEG::ReadPayloads(uint8_t* buffer, int64_t first, int32_t count)
{
    if (!fHasFile || first < 0 || count < 0 || first + count > GetNumSectors())
        LException::Throw(kErrParam);
    // Zeroed first, because the code below fills just the part that overlaps the stream; the
    // margins and the tail of the last sector keep these zeros.
    std::memset(buffer, 0, size_t(count) * kFormTwoSectorSize);
    const int64_t dataSectors = StreamSectors();
    // For first 28 and count 4, `from` is 30 and `to` is 32: two sectors are read from offset 0 of
    // the stream and land two payloads into the buffer.
    const int64_t from = std::max<int64_t>(first, kFrontMargin);
    const int64_t to = std::min<int64_t>(first + count, kFrontMargin + dataSectors);
    if (from >= to)
        return;
    const int64_t offset = (from - kFrontMargin) * kFormTwoSectorSize;
    // The last sector may be partly filled: of 5,000 bytes, the third sector starts at 4,648 and
    // holds 352.
    const int64_t bytes = std::min<int64_t>((to - from) * kFormTwoSectorSize, fBytes - offset);
    if (fVirtualFile) {
        ReadVirtual(buffer + (from - first) * kFormTwoSectorSize, offset, bytes);
        return;
    }
    std::ifstream in(fFile.GetPOSIXPath(), std::ios::binary);
    in.seekg(offset);
    if (!in || !in.read(reinterpret_cast<char*>(buffer + (from - first) * kFormTwoSectorSize), bytes))
        LException::Throw(kErrIO);
}

void CDataMPEG::ReadVirtual(uint8_t* out, int64_t offset, int64_t bytes)
{
    // The stream only goes forward: the write path reads each sector once, in order.
    if (offset != fVirtualRead)
        LException::Throw(
            kErrParam,
            TCFString("The movie “^0” can only be read once, from its start.").PlugParams(GetTitle()));
    // Opened at the first read that reaches the stream's bytes; reads that lie wholly in the
    // margins return from ReadPayloads before this.
    if (!fVirtualOpen) {
        fVirtualFile->Open();
        fVirtualOpen = true;
    }
    fVirtualFile->Read(out, bytes);
    // Counted after a successful read and not reset by closing, so PrepareToWrite can tell that
    // the stream was used.
    fVirtualRead += bytes;
    if (fVirtualRead == fBytes)
        CloseVirtualFile();
}

void CDataMPEG::DoneWriting()
{
    // Does nothing for a stream read to its end, which is closed by then; it matters for one that
    // was left part way.
    CloseVirtualFile();
    CTrackData::DoneWriting();
}
