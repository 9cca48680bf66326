/*
 * Presents two mono files, left and right, as one stereo source. The constructor finds and opens
 * both halves, then the concrete class calls Describe, for which ReadLayout checks that the halves
 * match and gives the sample format, frame count and a data offset for each file. ReadStoredFrames
 * relies on that layout to read the same frames from both files and weave them together.
 * CloseSoundItemFiles records the identity of both files, which ReopenFiles uses to open them
 * again.
 */
#include "audio/items/CSplitSoundItem.h"

#include "audio/files/CSD2File.h"
#include "audio/files/CSoundFileMetaData.h"
#include "audio/items/CAiffFile.h"
#include "audio/items/CSd2FileItem.h"
#include "audio/items/CSoundItem.h"
#include "audio/items/CWaveFile.h"
#include "audio/items/USoundItem.h"
#include "audio/items/USplitFile.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/types/CBigFile.h"
#include "core/types/UFSSpec.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Does not return, so the code after a failed check can rely on the condition it tested.
[[noreturn]] void Report(int16_t message, const TCFString& name)
{
    ReportTAErrAndThrow(kSoundFileMessages, message, name);
}

template <int32_t size>
void Interleave(uint8_t* out, const uint8_t* left, const uint8_t* right, int32_t frames)
{
    // Runs from the last frame to the first so that an input may start at the same address as the
    // output: frame i is written at twice its own offset, past the input frames still to be read.
    // With 2-byte samples, frame 3 is read at byte 6 and written at bytes 12 (left) and 14
    // (right). Both samples are copied out before either is stored, which matters at frame 0,
    // where input and output coincide.
    for (int32_t i = frames - 1; i >= 0; --i) {
        uint8_t l[size];
        uint8_t r[size];
        std::memcpy(l, left + int64_t(i) * size, size);
        std::memcpy(r, right + int64_t(i) * size, size);
        std::memcpy(out + int64_t(i) * 2 * size, l, size);
        std::memcpy(out + int64_t(i) * 2 * size + size, r, size);
    }
}

// The stereo layout of two mono files of the same format.
SoundFileLayout StereoOf(const SoundFileDescription& left)
{
    SoundFileLayout layout = WholeFileLayout(left);
    layout.channels = 2;
    return layout;
}

// Both files described; each must be mono.
std::pair<SoundFileDescription, SoundFileDescription> DescribePair(DescribeSoundFile describe, CBigFile& left,
                                                                   CBigFile& right, const TCFString& name)
{
    SoundFileDescription first = DescribeFile(describe, left);
    // The left file is checked before the right one is described, so a left file that is not mono
    // is reported whatever state the right one is in.
    if (first.info.channels != 1)
        Report(kStrSplitNotMono, name);
    SoundFileDescription second = DescribeFile(describe, right);
    if (second.info.channels != 1)
        Report(kStrSplitNotMono, name);
    return {std::move(first), std::move(second)};
}

SoundFileLayout PairLayout(DescribeSoundFile describe, CBigFile& left, CBigFile& right, const TCFString& name)
{
    const auto [l, r] = DescribePair(describe, left, right, name);
    // AIFF files are matched by their stored format, WAVE files by the sample type it gives: both come
    // to the same samples.
    if (l.info.bytesPerFrame != r.info.bytesPerFrame || l.info.compression != r.info.compression ||
        l.info.sampleType != r.info.sampleType || l.info.frameCount != r.info.frameCount ||
        l.info.sampleRate != r.info.sampleRate)
        Report(kStrSplitMismatch, name);
    SoundFileLayout layout = StereoOf(l);
    // The two headers may differ in length, for example samples at byte 54 on the left and at byte
    // 80 on the right, so the right file keeps an offset of its own.
    layout.rightDataOffset = int64_t(r.info.dataOffset);
    return layout;
}

SoundFileLayout PairRegionLayout(DescribeSoundFile describe, CBigFile& left, CBigFile& right, int32_t index,
                                 const TCFString& title, const TCFString& name)
{
    const auto [l, r] = DescribePair(describe, left, right, name);
    // Each kind of mismatch has its own message here. The bounds of the chosen region are compared
    // below, in place of the frame counts that PairLayout compares.
    if (l.info.bytesPerFrame != r.info.bytesPerFrame || l.info.sampleType != r.info.sampleType)
        Report(kStrSplitMismatch, name);
    if (l.info.sampleRate != r.info.sampleRate)
        Report(kStrSplitRatesDiffer, name);
    // The negative test must come first, because the cast to size_t would turn -1 into a huge
    // number. The index has to exist in both lists before either is accessed.
    if (index < 0 || size_t(index) >= l.regions.size() || size_t(index) >= r.regions.size())
        Report(kStrSplitRegionsDiffer, name);
    const QelRegionRec& a = l.regions[size_t(index)];
    const QelRegionRec& b = r.regions[size_t(index)];
    if (a.start != b.start || a.end != b.end || a.extraFrame != b.extraFrame)
        Report(kStrSplitRegionsDiffer, name);
    SoundFileLayout layout = RegionLayout(l, index, title);
    layout.channels = 2;
    // The right file's region starts at its own sample data plus the frames before it: with data
    // at byte 54, 2 bytes a frame and a start of 1000, that is byte 2054.
    layout.rightDataOffset = int64_t(r.info.dataOffset) + int64_t(b.start) * r.info.bytesPerFrame;
    return layout;
}

// The format of both files' resources: each mono, the two alike.
SoundFileLayout Sd2PairLayout(const CBigFile& left, const CBigFile& right, const TCFString& name)
{
    const CSD2File::CoreFormat l = CSD2File::ReadCoreResources(left.GetFSSpec());
    const CSD2File::CoreFormat r = CSD2File::ReadCoreResources(right.GetFSSpec());
    if (l.channels != 1 || r.channels != 1)
        Report(kStrSplitNotMono, name);
    if (l.sampleSize != r.sampleSize || l.sampleRate != r.sampleRate)
        Report(kStrSplitMismatch, name);
    // Keeps the conversion to int below within range; a fractional rate loses its fraction there.
    if (!(l.sampleRate >= 1 && l.sampleRate <= 10'000'000))
        LException::Throw(kErrBadFileFormat);
    SoundFileLayout layout;
    layout.sampleType = CSd2FileItem::SampleTypeForSize(l.sampleSize);
    layout.channels = 2;
    layout.sampleRate = int(l.sampleRate);
    return layout;
}

}  // namespace

// ---- The pair ---------------------------------------------------------------------------------------------

CSplitSoundItem::CSplitSoundItem(const Kind& kind, DescribeSoundFile describe, const TFSSpec& file,
                                 int32_t index)
    : CStoredFramesSource(kind, index, kRegionOfPairKind), fDescribe(describe), fGiven(file)
{
    TCFString baseName, extension;
    TFSSpec left, right;
    if (!USplitFile::HasSplitName(file, baseName, extension, left, right))
        Report(kStrNoSplitPartner, file.GetName());
    fLeft = std::make_unique<CBigFile>(left, false);
    fLeft->Open(kFileReadPermission);
    fRight = std::make_unique<CBigFile>(right, false);
    fRight->Open(kFileReadPermission);
    // The lengths are compared only when a pair is first opened. A copy does not repeat the test,
    // and the Sound Designer II layouts go by the shorter file.
    if (fLeft->GetLength() != fRight->GetLength())
        Report(kStrSplitMismatch, baseName + extension);
    fTimeStamp = GetTimeStamp();
    fFileType = CSoundItem::GetOneSoundItemFileType(*fLeft);
    // Metadata only names the item: a pair whose tags cannot be read is still heard.
    try {
        const CSoundFileMetaData record(file, index);
        // The title has to be set before the concrete class calls Describe, since the region
        // layouts take their name from Title().
        SetTitle(record.title);
        fArtist = record.artist;
    } catch (...) {
        LogCaught();
        SetTitle(TCFString());
        fArtist = TCFString();
    }
}

CSplitSoundItem::CSplitSoundItem(const CSplitSoundItem& other)
    : CRack(other), CStoredFramesSource(other), fDescribe(other.fDescribe), fGiven(other.fGiven),
      fLeft(std::make_unique<CBigFile>(other.fLeft->GetFSSpec(), false)),
      fRight(std::make_unique<CBigFile>(other.fRight->GetFSSpec(), false))
{
    // A copy opens both files through file objects of its own, so closing one item leaves the
    // other readable. The file IDs and stamps of the original are not carried over, as each item
    // deletes its own IDs in its destructor.
    fLeft->Open(kFileReadPermission);
    fRight->Open(kFileReadPermission);
    fTimeStamp = GetTimeStamp();
    fFileType = CSoundItem::GetOneSoundItemFileType(*fLeft);
}

CSplitSoundItem::~CSplitSoundItem()
{
    CSoundItem::DeleteOneSoundItemFileID(*fLeft, &fLeftID);
    CSoundItem::DeleteOneSoundItemFileID(*fRight, &fRightID);
}

SoundFileLayout CSplitSoundItem::ReadLayout(bool)
{
    // The update flag makes no difference here; both files are described afresh on every call.
    if (IsRegion())
        return PairRegionLayout(fDescribe, *fLeft, *fRight, GetRegionIndex(), Title(), RegionPairName());
    return PairLayout(fDescribe, *fLeft, *fRight, GetFileName());
}

void CSplitSoundItem::ReadStoredFrames(uint8_t* out, int64_t position, int32_t count)
{
    const int32_t sampleSize = GetSampleType().GetSize();
    const int32_t frameSize = GetFrameSize();
    // Limits a piece so that both halves fit in the scratch buffer: 4096 bytes and 4-byte frames,
    // for instance, would give 512 frames. The minimum of 1 keeps the loop moving.
    const int32_t step = std::max(kScratchBytes / (2 * frameSize), 1);
    for (int32_t done = 0; done < count;) {
        const int32_t piece = std::min(step, count - done);
        // Positions count stereo frames, but each file holds one sample per frame, so the offset
        // uses the sample size: frame 1000 of 16-bit sound lies 2000 bytes into the samples of
        // both files.
        const int64_t at = (position + done) * sampleSize;
        // The left samples go to the start of the scratch and the right ones a whole piece of
        // stereo frames further on, so the two reads cannot overlap.
        uint8_t* right = fScratch.data() + int64_t(piece) * frameSize;
        fLeft->Read(fScratch.data(), piece * sampleSize, Layout().dataOffset + at);
        fRight->Read(right, piece * sampleSize, Layout().rightDataOffset + at);
        InterleaveBuffer2(out + int64_t(done) * frameSize, fScratch.data(), right, piece, sampleSize);
        done += piece;
    }
}

void CSplitSoundItem::InterleaveBuffer2(void* out, const void* left, const void* right, int32_t frames,
                                        int32_t sampleSize)
{
    auto* o = static_cast<uint8_t*>(out);
    const auto* l = static_cast<const uint8_t*>(left);
    const auto* r = static_cast<const uint8_t*>(right);
    // The usual sample sizes get a copy loop whose size is fixed at compile time; other sizes go
    // byte by byte.
    switch (sampleSize) {
    case 1: Interleave<1>(o, l, r, frames); return;
    case 2: Interleave<2>(o, l, r, frames); return;
    case 3: Interleave<3>(o, l, r, frames); return;
    case 4: Interleave<4>(o, l, r, frames); return;
    default:
        for (int32_t i = frames - 1; i >= 0; --i)
            for (int32_t b = sampleSize - 1; b >= 0; --b) {
                // Both bytes are read before either is written, and the loops run backwards, for
                // the same reason as in Interleave.
                const uint8_t fromRight = r[int64_t(i) * sampleSize + b];
                const uint8_t fromLeft = l[int64_t(i) * sampleSize + b];
                o[(int64_t(i) * 2 + 1) * sampleSize + b] = fromRight;
                o[int64_t(i) * 2 * sampleSize + b] = fromLeft;
            }
    }
}

TCFString CSplitSoundItem::GetFileName() const
{
    return USplitFile::GetBaseName(fLeft->GetName());
}

TCFString CSplitSoundItem::RegionPairName() const
{
    const TCFString name = fLeft->GetName();
    // Drops the last two characters, so "Kick.L" gives "Kick"; a name of two characters or fewer
    // is kept whole rather than becoming empty.
    return name.Length() > 2 ? name.Substring(0, name.Length() - 2) : name;
}

bool CSplitSoundItem::RequiresFSSpec(const TFSSpec& file) const
{
    return file == fLeft->GetFSSpec() || file == fRight->GetFSSpec();
}

uint32_t CSplitSoundItem::GetTimeStamp() const
{
    // The later of the two times, so saving either half anew moves the stamp forward.
    return std::max(TimeStampOf(fLeft->GetFSSpec()), TimeStampOf(fRight->GetFSSpec()));
}

int64_t CSplitSoundItem::GetFileLength() const
{
    int64_t length = 0;
    for (const CBigFile* file : {fLeft.get(), fRight.get()})
        length += UFSSpec::GetLength(file->GetFSSpec(), true) + UFSSpec::GetLength(file->GetFSSpec(), false);
    return length;
}

void CSplitSoundItem::CloseSoundItemFiles()
{
    // Everything needed to find the files again is recorded while they are still open; closing
    // comes last.
    fTimeStamp = GetTimeStamp();
    fLeftID = CSoundItem::GetOneSoundItemFileID(*fLeft);
    fRightID = CSoundItem::GetOneSoundItemFileID(*fRight);
    fLeftStamp = FileStamp::Of(fLeft->GetFSSpec().GetPOSIXPath());
    fRightStamp = FileStamp::Of(fRight->GetFSSpec().GetPOSIXPath());
    // The type is taken from the left file and serves for both halves when they are reopened.
    fFileType = CSoundItem::GetOneSoundItemFileType(*fLeft);
    fLeft->Close();
    fRight->Close();
}

bool CSplitSoundItem::ReopenFiles()
{
    const bool moved = CSoundItem::ReopenOneSoundItemFile(*fLeft, &fLeftID, &fLeftStamp, fFileType);
    CSoundItem::ReopenOneSoundItemFile(*fRight, &fRightID, &fRightStamp, fFileType);
    return moved;
}

TFSSpec CSplitSoundItem::MainFile() const
{
    return fLeft->GetFSSpec();
}

// ---- The classes ----------------------------------------------------------------------------------------

CAiffSplitFile::CAiffSplitFile(const TFSSpec& file)
    : CSplitSoundItem({kAiffSplitFileType, kAiffSplitFileKind, false}, &CAiffFile::GetAIFFInfo, file, 0)
{
    // Called here and not in the shared constructor, where a virtual call would still reach
    // CSplitSoundItem::ReadLayout. For the two Sound Designer II classes that would mean using a
    // null describe function.
    Describe(false);
}

CAiffSplitRegion::CAiffSplitRegion(const TFSSpec& file, int32_t regionIndex)
    : CSplitSoundItem({kAiffSplitRegionType, kAiffSplitRegionKind, true}, &CAiffFile::GetAIFFInfo, file,
                      regionIndex)
{
    Describe(false);
}

CWaveSplitFile::CWaveSplitFile(const TFSSpec& file)
    : CSplitSoundItem({kWaveSplitFileType, kWaveSplitFileKind, false}, &CWaveFile::GetWaveInfo, file, 0)
{
    Describe(false);
}

CWaveSplitRegion::CWaveSplitRegion(const TFSSpec& file, int32_t regionIndex)
    : CSplitSoundItem({kWaveSplitRegionType, kWaveSplitRegionKind, true}, &CWaveFile::GetWaveInfo, file,
                      regionIndex)
{
    Describe(false);
}

CSd2SplitFile::CSd2SplitFile(const TFSSpec& file)
    : CSplitSoundItem({kSd2SplitFileType, kSd2SplitFileKind, false}, nullptr, file, 0)
{
    Describe(false);
}

SoundFileLayout CSd2SplitFile::ReadLayout(bool)
{
    SoundFileLayout layout = Sd2PairLayout(LeftFile(), RightFile(), GetFileName());
    const int64_t shorter = std::min(LeftFile().GetLength(), RightFile().GetLength());
    // The frame count comes from the file size, since the samples fill the file: 1,000,001 bytes
    // of 16-bit sound give 500,000 frames and the odd byte is left out. The result is capped at
    // what an int32_t can hold.
    layout.frameCount = int32_t(
        std::min<int64_t>(shorter / layout.sampleType.GetSize(), std::numeric_limits<int32_t>::max()));
    layout.markers =
        CSd2FileItem::MarkersWithin(LeftFile().GetFSSpec(), 0, uint32_t(std::numeric_limits<int32_t>::max()));
    return layout;
}

CSd2SplitRegion::CSd2SplitRegion(const TFSSpec& file, int32_t regionID)
    : CSplitSoundItem({kSd2SplitRegionType, kSd2SplitRegionKind, true}, nullptr, file, regionID)
{
    Describe(false);
}

SoundFileLayout CSd2SplitRegion::ReadLayout(bool update)
{
    SoundFileLayout layout = Sd2PairLayout(LeftFile(), RightFile(), RegionPairName());
    // The first reading looks for the region in the file the caller named, an update in the left
    // file.
    const TFSSpec listFile = update ? LeftFile().GetFSSpec() : GivenFile();
    const std::optional<CSD2File::RegionEntry> region = CSD2File::FindRegion(listFile, GetRegionIndex());
    // A region missing on an update throws its own error code, while one missing on the first
    // reading is reported with the file's name.
    if (!region && update)
        LException::Throw(CSd2FileItem::kErrRegionGone);
    if (!region)
        Report(kStrNoSuchSd2Region, listFile.GetName());
    const int64_t sampleSize = layout.sampleType.GetSize();
    const int64_t shorter = std::min(LeftFile().GetLength(), RightFile().GetLength());
    // A region beyond the samples would fail only when its last frames are read.
    if (region->end > uint32_t(std::numeric_limits<int32_t>::max()) ||
        int64_t(region->end) * sampleSize > shorter)
        LException::Throw(kErrBadFileFormat);
    // On the first reading a title from the metadata wins over the region's name; an update takes
    // the name now in the region list.
    layout.regionName = !update && !Title().IsEmpty() ? Title() : region->name;
    // One offset serves both files, as both have the same sample size and no header. The end is
    // exclusive: frames 1000 to 5000 of 24-bit sound start at byte 3000, count 4000 and need files
    // of at least 15,000 bytes.
    layout.dataOffset = layout.rightDataOffset = int64_t(region->start) * sampleSize;
    layout.frameCount = int32_t(region->end - region->start);
    layout.startFrame = int32_t(region->start);
    layout.markers = CSd2FileItem::MarkersWithin(LeftFile().GetFSSpec(), region->start, region->end);
    return layout;
}
