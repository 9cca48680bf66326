/*
 * Builds a disc image as one run of raw 2,352-byte sectors, then writes the cue sheet that indexes
 * it. WriteBinCue drives the work: the builder's 2,048-byte sectors pass through DataTrackSink
 * into MakeRawDataSectors, while MPEG tracks are read already raw. Both end in ImageWriter, whose
 * sector count doubles as the address of the next sector, so sectors have to be put strictly in
 * disc order. Sectors made here get their header, subheader and checksums in FinishSector. The
 * image keeps a temporary name until Finish, and is removed again if the cue sheet fails.
 */
#include "disc/UVCDImage.h"

#include "builders/CISOBuilder.h"
#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/ScopeExit.h"
#include "disc/CDataMPEG.h"
#include "disc/CDataVCD.h"
#include "disc/CDisc.h"
#include "disc/CTrack.h"
#include "platform/AsideFile.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/scsi/CdSector.h"
#include "recording/CThreadSafeProgressIndicator.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

constexpr size_t kRaw = UVCDImage::kRawSectorSize;
// A raw sector opens with 12 sync bytes and a 4-byte header; the 4-byte subheader follows twice,
// so user data starts at 24.
constexpr size_t kSubheaderOffset = 16;
constexpr size_t kUserDataOffset = 24;
// Form 1 leaves 280 bytes after its data for EDC and ECC, Form 2 only 4.
constexpr size_t kForm1Data = 2048;
constexpr size_t kForm2Data = 2324;
constexpr int32_t kFramesPerSecond = 75;

// Submodes of an XA subheader.
constexpr uint8_t kSubEndOfRecord = 0x01;
constexpr uint8_t kSubVideo = 0x02;
constexpr uint8_t kSubAudio = 0x04;
constexpr uint8_t kSubData = 0x08;
constexpr uint8_t kSubForm2 = 0x20;
constexpr uint8_t kSubRealTime = 0x40;
constexpr uint8_t kSubEndOfFile = 0x80;
// Coding bytes of MPEG sectors.
constexpr uint8_t kCodingVideo = 0x0F;
constexpr uint8_t kCodingAudio = 0x7F;
// Channel of an MPEG track's stream sectors.
constexpr uint8_t kMPEGChannel = 1;

// Cue sheet time at 75 sectors a second: 4,650 sectors are 62 seconds, so 01:02:00. Cue indexes
// count from the start of the image file, so no 150-sector lead is added.
std::string MSF(int64_t sectors)
{
    char text[16] = {};
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", int(sectors / (60 * kFramesPerSecond)),
                  int(sectors / kFramesPerSecond % 60), int(sectors % kFramesPerSecond));
    return text;
}

// The image file under its temporary name until everything is in it.
class ImageWriter {
public:
    ImageWriter(const std::string& path, CProgressIndicator* progress) : fPath(path), fProgress(progress)
    {
        // Only the not-a-file result is passed on as it is; other failures to create the file are
        // reported as a permission error.
        if (const int32_t created = fAside.Create(path))
            LException::Throw(created == kErrNotAFile ? created : kErrPermission);
        fOut.open(fAside.OpenablePath(), std::ios::binary | std::ios::trunc);
        if (!fOut)
            LException::Throw(kErrPermission);
    }
    void Put(std::span<const uint8_t> sector)
    {
        fOut.write(reinterpret_cast<const char*>(sector.data()), std::streamsize(sector.size()));
        if (!fOut)
            LException::Throw(kErrDiskFull);
        // Progress is sent and a stop looked for once in 256 sectors, about 600 KB.
        if (++fSectors % kProgressSectors == 0 && fProgress != nullptr) {
            fProgress->SetProgress(fSectors);
            fProgress->CheckCancelCondition();
        }
    }
    // Also the address of the next sector to be put; callers fill sector headers from it.
    int64_t Sectors() const { return fSectors; }
    void Finish()
    {
        // Closing flushes what is still buffered, so a late write error shows up here, before the
        // file gets its final name.
        fOut.close();
        if (!fOut)
            LException::Throw(kErrIO);
        // The progress was last asked up to a report's sectors ago: a Stop since keeps the image out.
        CThreadSafeProgressIndicator::CheckCancelBeforeKeeping(fProgress);
        if (fAside.Commit() != kNoErr)
            LException::Throw(kErrIO);
    }
    // Takes back a finished image whose cue sheet could not be written.
    void Remove()
    {
        std::error_code ignored;
        std::filesystem::remove(fPath, ignored);
    }

private:
    // The final name, by which Remove finds the image after the commit.
    std::string fPath;
    // Declared before the stream, so that the stream is closed before an unfinished file is removed.
    platform::AsideFile fAside;
    std::ofstream fOut;
    CProgressIndicator* fProgress = nullptr;
    int64_t fSectors = 0;
    static constexpr int64_t kProgressSectors = 256;
};

// The data track's raw sectors, into the image.
class DataTrackSink : public CSectorSink {
public:
    DataTrackSink(ImageWriter& out, const CISOBuilder& builder) : fOut(out), fBuilder(builder) {}
    void PutSectors(std::span<const uint8_t> sectors) override
    {
        // Sized by whole sectors: 16 of them arrive as 32,768 bytes and leave as 37,632.
        std::vector<uint8_t> raw(sectors.size() / kForm1Data * kRaw);
        // The writer's count before this batch is the address of its first sector, so batches have
        // to arrive in order and without gaps.
        UVCDImage::MakeRawDataSectors(fBuilder, fOut.Sectors(), sectors, raw);
        for (size_t at = 0; at < raw.size(); at += kRaw)
            fOut.Put(std::span<const uint8_t>(raw).subspan(at, kRaw));
    }

private:
    // Both are borrowed and have to outlive the sink.
    ImageWriter& fOut;
    const CISOBuilder& fBuilder;
};

// The address is taken from the writer anew for each sector; a count of zero or less writes
// nothing.
void PutEmptyForm2(ImageWriter& out, int64_t count, uint8_t file)
{
    std::array<uint8_t, kRaw> raw{};
    for (int64_t i = 0; i < count; ++i) {
        UVCDImage::MakeEmptyForm2Sector(raw, int32_t(out.Sectors()), file);
        out.Put(raw);
    }
}

// The track's raw sectors, the very ones a recorder is handed.
void PutMPEGTrack(ImageWriter& out, CDataMPEG& data, int64_t length)
{
    constexpr int32_t kBlock = 64;
    const int64_t sectors = data.GetNumSectors();
    std::vector<uint8_t> raw(size_t(kBlock) * kRaw);
    for (int64_t s = 0; s < sectors; s += kBlock) {
        // The last block is cut to what is left: 130 sectors are read as 64, 64 and 2.
        const int32_t count = int32_t(std::min<int64_t>(kBlock, sectors - s));
        data.ReadSectors(raw.data(), s, count);
        for (int32_t i = 0; i < count; ++i)
            out.Put(std::span<const uint8_t>(raw).subspan(size_t(i) * kRaw, kRaw));
    }
    // When the track is longer than its data, empty sectors of the same file number fill it up, so
    // that the next track still begins at its calculated place.
    PutEmptyForm2(out, length - sectors, data.GetFileNumber());
}

}  // namespace

void UVCDImage::MakeRawDataSectors(const CISOBuilder& builder, int64_t first, std::span<const uint8_t> form1,
                                   std::span<uint8_t> raw)
{
    // Bytes beyond the last whole 2,048 are ignored.
    const size_t count = form1.size() / kForm1Data;
    if (raw.size() < count * kRaw)
        LException::Throw(kErrParam);
    for (size_t i = 0; i < count; ++i) {
        const int64_t sector = first + int64_t(i);
        std::span<uint8_t> out = raw.subspan(i * kRaw, kRaw);
        std::fill(out.begin(), out.end(), uint8_t(0));
        const tFileExtent* rawFile = nullptr;
        // Extents are half open: one that starts at 300 with 10 sectors covers 300 to 309.
        for (const tFileExtent& extent : builder.GetFileExtents())
            if (extent.node && builder.IsRawSectorFile(*extent.node) && sector >= extent.start &&
                sector < extent.start + extent.sectors)
                rawFile = &extent;
        if (!rawFile) {
            std::memcpy(out.data() + kUserDataOffset, form1.data() + i * kForm1Data, kForm1Data);
            FinishSector(out, int32_t(sector), false, 0, 0, kSubData, 0);
            continue;
        }
        std::ifstream in(rawFile->node->info.spec.GetPOSIXPath(), std::ios::binary);
        // The file holds whole raw sectors, so sector 305 of an extent that starts at 300 is read
        // from byte 11,760 (5 × 2,352).
        in.seekg((sector - rawFile->start) * int64_t(kRaw));
        // A file shorter than its extent fails here, before a partly read sector can reach the
        // image.
        if (!in || !in.read(reinterpret_cast<char*>(out.data()), kRaw))
            LException::Throw(kErrIO);
        // The item's subheaders and stream stay; its address becomes this sector's.
        FinishSector(out, int32_t(sector), true, out[kSubheaderOffset], out[kSubheaderOffset + 1],
                     out[kSubheaderOffset + 2], out[kSubheaderOffset + 3]);
    }
}

// The first video or audio packet among the pack's first three decides. The file number is left at
// 0, because MakeStreamSector puts in its own.
platform::scsi::cd::Mode2Subheader UVCDImage::PayloadSubheader(std::span<const uint8_t> payload)
{
    platform::scsi::cd::Mode2Subheader subheader;
    subheader.submode = kSubForm2;
    if (payload.size() < kForm2Data)
        return subheader;
    const uint8_t* pack = payload.data();
    if (pack[0] != 0 || pack[1] != 0 || pack[2] != 1 || pack[3] != 0xBA)
        return subheader;
    // An MPEG-2 pack has the bits 01 after its start code and a 14-byte header, followed by up to
    // 7 stuffing bytes counted in the low bits of byte 13. An MPEG-1 pack header is 12 bytes.
    size_t at = (pack[4] & 0xC0) == 0x40 ? 14 + (pack[13] & 7) : 12;
    // A packet's length can carry `at` past the payload, so the start code, id and two length
    // bytes have to fit before they are read. Length bytes 00 0C move `at` on by 18.
    for (int packets = 0; packets < 3 && at + 6 <= kForm2Data; ++packets) {
        if (pack[at] != 0 || pack[at + 1] != 0 || pack[at + 2] != 1)
            break;
        const uint8_t id = pack[at + 3];
        if (id >= 0xE0 && id <= 0xEF)
            return {0, kMPEGChannel, uint8_t(kSubForm2 | kSubRealTime | kSubVideo), kCodingVideo};
        // Private stream 1 (0xBD) is counted as audio along with the MPEG audio ids.
        if ((id >= 0xC0 && id <= 0xDF) || id == 0xBD)
            return {0, kMPEGChannel, uint8_t(kSubForm2 | kSubRealTime | kSubAudio), kCodingAudio};
        // A pack of padding or of the system header alone is still part of the stream: an empty sector
        // there would end the movie early for a player, which takes one as the track's end.
        at += 6 + (size_t(pack[at + 4]) << 8 | pack[at + 5]);
    }
    return {0, kMPEGChannel, uint8_t(kSubForm2 | kSubRealTime), 0};
}

void UVCDImage::FinishSector(std::span<uint8_t> sector, int32_t address, bool form2, uint8_t file,
                             uint8_t channel, uint8_t submode, uint8_t coding)
{
    // A negative address would turn into a huge one in the unsigned conversion below.
    if (sector.size() < kRaw || address < 0)
        LException::Throw(kErrParam);
    platform::scsi::cd::Mode2Subheader subheader;
    subheader.file = file;
    subheader.channel = channel;
    // `form2` overrules the form bit in the caller's submode: 0x28 without `form2` becomes 0x08.
    // FinishMode2Sector is told the form through this bit alone.
    subheader.submode = uint8_t(form2 ? submode | kSubForm2 : submode & ~kSubForm2);
    subheader.coding = coding;
    platform::scsi::cd::FinishMode2Sector(uint32_t(address), subheader, sector);
}

void UVCDImage::MakeEmptyForm2Sector(std::span<uint8_t> sector, int32_t address, uint8_t file)
{
    // A span that is too short is cleared only within its bounds, then refused by FinishSector.
    std::fill(sector.begin(), sector.begin() + std::min(sector.size(), kRaw), uint8_t(0));
    FinishSector(sector, address, true, file, 0, kSubForm2, 0);
}

void UVCDImage::MakeStreamSector(std::span<uint8_t> sector, std::span<const uint8_t> payload, int32_t address,
                                 uint8_t file, bool last)
{
    if (sector.size() < kRaw || payload.size() < kForm2Data)
        LException::Throw(kErrParam);
    std::fill(sector.begin(), sector.begin() + kRaw, uint8_t(0));
    std::copy_n(payload.begin(), kForm2Data, sector.begin() + kUserDataOffset);
    platform::scsi::cd::Mode2Subheader subheader = PayloadSubheader(payload);
    // The end bits add 0x81, so the submode of a last video sector goes from 0x62 to 0xE3.
    if (last)
        subheader.submode |= kSubEndOfRecord | kSubEndOfFile;
    FinishSector(sector, address, true, file, subheader.channel, subheader.submode, subheader.coding);
}

void UVCDImage::BinCueNames(const std::string& chosen, std::string& binPath, std::string& cuePath)
{
    std::string base = chosen;
    const size_t slash = base.rfind('/');
    const size_t dot = base.rfind('.');
    // The dot has to lie in the last part of the path: "/discs.img/film" has no extension to
    // remove. A name such as "/discs/.iso" stays whole too, since its dot comes right after the
    // slash.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) {
        std::string extension = base.substr(dot);
        for (char& c : extension)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        // Other endings belong to the name: "Film v1.2" becomes "Film v1.2.bin", while "Film.ISO"
        // becomes "Film.bin".
        if (extension == ".iso" || extension == ".img" || extension == ".bin" || extension == ".cue")
            base.erase(dot);
    }
    binPath = base + ".bin";
    cuePath = base + ".cue";
}

void UVCDImage::WriteBinCue(CDisc& disc, const std::string& binPath, const std::string& cuePath,
                            CProgressIndicator* progress)
{
    const int16_t tracks = disc.GetNumTracks();
    // A disc without tracks and one whose first track is of another kind end in the same parameter
    // error.
    auto* data = tracks > 0 ? dynamic_cast<CDataVCD*>(disc.NthTrack(1)->GetTrackData()) : nullptr;
    if (!data)
        LException::Throw(kErrParam);
    // Every later track is checked before the image file is created; the cast in the cue loop
    // relies on this.
    for (int16_t t = 2; t <= tracks; ++t) {
        if (!dynamic_cast<CDataMPEG*>(disc.NthTrack(t)->GetTrackData()))
            LException::Throw(kErrParam,
                              TCFString("Only MPEG tracks can follow the data track of a Video CD."));
        disc.NthTrack(t)->GetTrackData()->PrepareToWrite(nullptr);
    }
    // The track's own temporary files go whether or not the image is made.
    ScopeExit done([data] {
        // This also runs while another exception unwinds the function, when a second one leaving
        // it would end the program.
        try {
            data->DoneWriting();
        } catch (...) {
            LogCaught();
            // Nothing is left to undo; what could not be removed goes with the converted items.
        }
    });
    // The volume is finalized and prepared again before the track starts are taken and its sectors
    // built, so both come from the finished state.
    data->FinalizeVCD(&disc);
    data->PrepareToWriteAgain(nullptr);
    std::vector<int64_t> starts(static_cast<size_t>(tracks)), lengths(starts.size());
    disc.CalcTrackStarts(starts.data(), lengths.data());

    // The end of the last track, in sectors, the unit in which ImageWriter reports.
    if (progress != nullptr)
        progress->SetTotalToDo(starts.back() + lengths.back());
    ImageWriter out(binPath, progress);
    CISOBuilder& builder = *data->GetBuilder();
    DataTrackSink sink(out, builder);
    // No indicator is passed to the builder, because ImageWriter already counts these sectors.
    builder.BuildSectors(sink, 0, builder.GetNumSectors(), nullptr);
    // The data track's sectors past its volume, up to its least length.
    std::array<uint8_t, kRaw> raw{};
    // With 280 sectors built and a length of 300, addresses 280 to 299 are added as empty Form 1
    // sectors. The buffer is cleared each time, since FinishSector leaves the previous sector's
    // header and checksums in it.
    while (out.Sectors() < lengths[0]) {
        raw.fill(0);
        FinishSector(raw, int32_t(out.Sectors()), false, 0, 0, kSubData, 0);
        out.Put(raw);
    }
    std::string cue = "FILE \"" + std::filesystem::path(binPath).filename().string() + "\" BINARY\n";
    cue += "  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
    for (int16_t t = 2; t <= tracks; ++t) {
        auto* mpeg = static_cast<CDataMPEG*>(disc.NthTrack(t)->GetTrackData());
        const int64_t start = starts[size_t(t - 1)];
        // The gap between the last sector written and the track's start is its pause. With 1,000
        // sectors out and a start of 1,150, INDEX 00 is 00:13:25 and INDEX 01 is 00:15:25.
        const int64_t pause = start - out.Sectors();
        char line[64] = {};
        std::snprintf(line, sizeof line, "  TRACK %02d MODE2/2352\n", int(t));
        cue += line;
        if (pause > 0)
            cue += "    INDEX 00 " + MSF(out.Sectors()) + "\n";
        cue += "    INDEX 01 " + MSF(start) + "\n";
        // The MPEG track's raw sectors are written as they come, without FinishSector, so the
        // start the track knows has to agree with the one in the cue sheet.
        if (mpeg->GetTrackStart() != start)
            LException::Throw(kErrParam);
        PutEmptyForm2(out, pause, 0);
        PutMPEGTrack(out, *mpeg, lengths[size_t(t - 1)]);
    }
    out.Finish();
    const std::vector<uint8_t> cueBytes(cue.begin(), cue.end());
    const int32_t err = platform::WriteFileAtomically(cuePath, cueBytes);
    if (err != 0) {
        // The image already has its final name here, so it has to be deleted by that name.
        out.Remove();
        LException::Throw(err);
    }
}
