/*
 * Copies CD audio in runs of sectors into an AIFF or headerless file that replaces its target only
 * when complete. ExtractTrack brings the track online and hands WriteAIFFFile two callbacks, one
 * that reads sectors and one that adds the titles. StAsideFile holds the unfinished file and turns
 * error codes into exceptions, so a failure or cancellation during the copy unwinds before the
 * target is touched. CAudioCDTrack supplies the sectors from a disc in a drive, looked up by disc
 * id.
 */
#include "audio/sources/UAudioExtractor.h"

#include "audio/files/CSoundFileMetaData.h"
#include "audio/sources/CAudioExtractor.h"
#include "audio/sources/UCDDriverPool.h"
#include "audio/sources/UGreatestHits.h"
#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/ScopeExit.h"
#include "platform/AsideFile.h"
#include "platform/Errors.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace {

constexpr int32_t kSectorsPerWrite = CAudioExtractor::kBlocksPerFill;
// 44,100 as an 80-bit extended number.
constexpr uint8_t kRate44100[10] = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};

// Most significant byte first, as AIFF wants it: 18 becomes 00 00 00 12 in hexadecimal.
void Put32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(value >> (24 - 8 * i));
}

// The new file, made beside the target through the one aside file and removed unless it took the
// target's place.
class StAsideFile {
public:
    explicit StAsideFile(const std::string& target)
    {
        const size_t slash = target.rfind('/');
        fName = slash == std::string::npos ? target : target.substr(slash + 1);
        if (const int32_t error = fAside.Create(target))
            Fail(error, "Could not make the file");
    }
    StAsideFile(const StAsideFile&) = delete;
    StAsideFile& operator=(const StAsideFile&) = delete;

    const std::string& Path() const { return fAside.Path(); }
    // The file being written, named through its open descriptor: a name in the folder could be
    // replaced by then.
    std::string OpenablePath() const { return fAside.OpenablePath(); }

    void Reserve(int64_t bytes)
    {
        // Room is only asked for: a file system that cannot reserve still writes.
        (void)fAside.Output().Allocate(bytes);
    }
    void Write(const uint8_t* bytes, size_t count)
    {
        if (const int32_t error = fAside.Output().WriteAt(fWritten, std::span<const uint8_t>(bytes, count)))
            Fail(error, "Could not write the file");
        fWritten += int64_t(count);
    }
    // Flushes the data but keeps the descriptor open, since OpenablePath names the file through
    // it.
    void Close()
    {
        if (const int32_t error = fAside.Output().Sync())
            Fail(error, "Could not write the file");
    }
    void PutInPlace()
    {
        if (const int32_t error = fAside.Commit())
            Fail(error, "Could not put in place the file");
    }

private:
    [[noreturn]] void Fail(int32_t error, const char* what) const
    {
        LException::Throw(error, TCFString::CFPrintf("%s \"%s\".", what, fName.c_str()));
    }

    std::string fName;
    platform::AsideFile fAside;
    int64_t fWritten = 0;
};

}  // namespace

void UAIFFWriter::MakeHeader(uint8_t* header, int32_t sectors)
{
    const uint32_t bytes = uint32_t(sectors) * uint32_t(kSectorSize);
    std::memcpy(header, "FORM", 4);
    // A chunk size leaves out the chunk's own 8 bytes of id and size: 54 header bytes less 8 give
    // 46. One sector of 2,352 bytes makes 2,398 here and 2,360 for SSND, which counts its two zero
    // fields of 4 bytes.
    Put32(header + 4, bytes + 46);
    std::memcpy(header + 8, "AIFFCOMM", 8);
    Put32(header + 16, 18);
    header[20] = 0;
    header[21] = 2;
    Put32(header + 22, uint32_t(sectors) * uint32_t(CAudioReader::kFramesPerBlock));
    header[26] = 0;
    header[27] = 16;
    std::memcpy(header + 28, kRate44100, sizeof kRate44100);
    std::memcpy(header + 38, "SSND", 4);
    Put32(header + 42, bytes + 8);
    Put32(header + 46, 0);
    Put32(header + 50, 0);
}

void UAIFFWriter::WriteAIFFFile(const SectorSource& source, const TFSSpec& file, int32_t sectors,
                                CProgressIndicator* progress, bool raw, const Finisher& finish)
{
    // The size check below admits at most 1,826,091 sectors: with the header these take
    // 4,294,966,086 bytes, and one more would pass the 32-bit limit. It holds for raw files too.
    const std::string target = file.GetPOSIXPath();
    // The header's sizes are 32-bit.
    if (target.empty() || sectors < 0 || int64_t(sectors) * kSectorSize + kHeaderSize > int64_t(UINT32_MAX))
        LException::Throw(kErrParam);
    StAsideFile aside(target);
    aside.Reserve(int64_t(sectors) * kSectorSize + (raw ? 0 : kHeaderSize));
    if (!raw) {
        uint8_t header[kHeaderSize];
        MakeHeader(header, sectors);
        aside.Write(header, sizeof header);
    }
    std::vector<uint8_t> buffer(size_t(kSectorsPerWrite) * kSectorSize);
    // The last pass takes what remains; with 0 sectors the loop is skipped, and a file of the
    // header alone, or an empty one when raw, still goes on to replace the target.
    for (int32_t done = 0; done < sectors;) {
        if (progress)
            progress->CheckCancelCondition();
        const int32_t count = std::min(kSectorsPerWrite, sectors - done);
        source(buffer.data(), count);
        aside.Write(buffer.data(), size_t(count) * kSectorSize);
        done += count;
        if (progress)
            progress->UpdateProgress(count);
    }
    // The last chance to cancel: past this point the file is completed and replaces the target.
    if (progress)
        progress->CheckCancelCondition();
    aside.Close();
    // Runs before the rename, so a finisher that throws leaves the target as it was, and the
    // titles are already written when the new file appears.
    if (finish)
        finish(TFSSpec::FromPOSIXPath(aside.OpenablePath()));
    aside.PutInPlace();
}

void UAudioExtractor::ExtractTrack(IExtractableTrack& track, const TFSSpec& file,
                                   CProgressIndicator* progress, bool cdTrack)
{
    // However the copy ends, the disc's tray is unlocked again.
    ScopeExit done([&track] {
        // The guard also runs during unwinding, where an escaping exception would end the program.
        // It is set before BringOnline, so a failure there is covered too.
        try {
            track.DoneWriting();
        } catch (...) {
            LogCaught();
        }
    });
    track.BringOnline(progress);
    if (progress)
        progress->SetString(TCFString(kExtractionStrings, cdTrack ? kStrExtractingCDTrack : kStrExtracting)
                                .PlugParams(TCFString(), file.GetName()),
                            false);
    UAIFFWriter::WriteAIFFFile([&](uint8_t* buffer, int32_t count) { track.ReadSectors(buffer, count); },
                               file, track.GetNumSectors(), progress, false,
                               [&](const TFSSpec& aside) { track.AddMetaInfo(aside); });
}

CAudioCDTrack::CAudioCDTrack(uint32_t discID, int16_t trackIndex) : fDiscID(discID)
{
    int32_t start = 0;
    int32_t end = 0;
    if (discID == 0 || !UCDDriverPool::GetTrackStartStop(discID, trackIndex, start, end))
        LException::Throw(kErrNoSuchVolume);
    // With the first audio track at index 2, index 4 gives 3: data tracks ahead of the audio are
    // not counted.
    fSourceTrackNum = int16_t(trackIndex - UCDDriverPool::FirstAudioTrackNum(discID) + 1);
    fReader.SetSegment(UCDDriverPool::DriverFromDiscID(discID), start, end);
}

void CAudioCDTrack::BringOnline(CProgressIndicator* /*progress*/)
{
    UGreatestHits::AskForDiscFromAnyThread(fDiscID, TCFString(UGreatestHits::kRequester));
    // The disc may now be in another drive than at construction, so the driver is looked up again
    // while the bounds are kept.
    fReader.SetSegment(UCDDriverPool::DriverFromDiscID(fDiscID), fReader.GetStart(), fReader.GetEnd());
}

void CAudioCDTrack::ReadSectors(uint8_t* buffer, int32_t count)
{
    const int32_t frames = count * CAudioReader::kFramesPerBlock;
    // No position is passed, only kNextFrame, so calls must come in track order. A short read is
    // an error, or the file would hold less audio than its header declares.
    if (fReader.Read(buffer, frames, CCDSegmentReader::kNextFrame) != frames)
        LException::Throw(kErrIO, TCFString("The track ended before its last sector."));
}

void CAudioCDTrack::DoneWriting()
{
    UCDDriverPool::UnlockDisc(fDiscID);
}

void CAudioCDTrack::AddMetaInfo(const TFSSpec& file)
{
    CSoundFileMetaData::AddMetaInfo(file, fDiscID, fSourceTrackNum);
}
