/*
 * Holds one sound file open and serves its stored frames by turning frame positions into byte
 * offsets from the layout's data offset. Closing records the file's id, size, date and type, which
 * reopening then uses to get the same file back. A small formatter for numbers with one decimal
 * stands at the end.
 */
#include "audio/items/CSimpleSoundItem.h"

#include "audio/files/CSoundFileMetaData.h"
#include "audio/items/CSoundItem.h"
#include "core/Log.h"
#include "core/types/CBigFile.h"
#include "core/types/UFSSpec.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Bytes of one file read: a read of many frames of a wide format is made in pieces.
constexpr int64_t kLargestRead = 1 << 30;

}  // namespace

CSimpleSoundItem::CSimpleSoundItem(const Kind& kind, DescribeSoundFile describe, const TFSSpec& file,
                                   int32_t index)
    : CStoredFramesSource(kind, index, kRegionOfKind), fDescribe(describe),
      fFile(std::make_unique<CBigFile>(file, false))
{
    fFile->Open(kFileReadPermission);
    fFileType = CSoundItem::GetOneSoundItemFileType(*fFile);
    fTimeStamp = TimeStampOf(file);
    // Metadata only names the item: a file whose tags cannot be read is still heard.
    try {
        const CSoundFileMetaData record(file, index);
        fArtist = record.artist;
        SetTitle(record.title);
        fAlbum = record.album;
    } catch (...) {
        LogCaught();
        // All three texts are cleared together, so a failure part way through cannot leave an
        // artist without its title.
        fArtist = fAlbum = TCFString();
        SetTitle(TCFString());
    }
}

// The copy opens its own CBigFile, so closing either item leaves the other's file open. Its file
// id starts at 0 and is not taken from the original, since each destructor hands its own id to
// DeleteOneSoundItemFileID.
CSimpleSoundItem::CSimpleSoundItem(const CSimpleSoundItem& other)
    : CRack(other), CStoredFramesSource(other), fDescribe(other.fDescribe),
      fFile(std::make_unique<CBigFile>(other.fFile->GetFSSpec(), false))
{
    fFile->Open(kFileReadPermission);
    fFileType = CSoundItem::GetOneSoundItemFileType(*fFile);
    fTimeStamp = TimeStampOf(fFile->GetFSSpec());
}

CSimpleSoundItem::~CSimpleSoundItem()
{
    CSoundItem::DeleteOneSoundItemFileID(*fFile, &fFileID);
}

SoundFileLayout CSimpleSoundItem::ReadLayout(bool)
{
    const SoundFileDescription description = DescribeFile(fDescribe, *fFile);
    return IsRegion() ? RegionLayout(description, GetRegionIndex(), Title()) : WholeFileLayout(description);
}

void CSimpleSoundItem::ReadStoredFrames(uint8_t* out, int64_t position, int32_t count)
{
    const int64_t frameSize = GetFrameSize();
    const int64_t bytes = count * frameSize;
    // 300,000,000 frames of 8 bytes are 2,400,000,000 bytes, more than an int32_t holds; they are
    // read as two pieces of 1,073,741,824 bytes and one of 252,516,352.
    for (int64_t done = 0; done < bytes;) {
        const auto piece = int32_t(std::min(bytes - done, kLargestRead));
        fFile->Read(out + done, piece, Layout().dataOffset + position * frameSize + done);
        done += piece;
    }
}

TFSSpec CSimpleSoundItem::MainFile() const
{
    return fFile->GetFSSpec();
}

bool CSimpleSoundItem::RequiresFSSpec(const TFSSpec& file) const
{
    return file == fFile->GetFSSpec();
}

// Asks for the file's stamp anew; fTimeStamp keeps the one from opening or the last close.
uint32_t CSimpleSoundItem::GetTimeStamp() const
{
    return TimeStampOf(fFile->GetFSSpec());
}

int64_t CSimpleSoundItem::GetFileLength() const
{
    return UFSSpec::GetLength(fFile->GetFSSpec(), false);
}

void CSimpleSoundItem::CloseSoundItemFiles()
{
    // Everything reopening needs is collected while the file is still open, so Close must stay
    // last.
    fTimeStamp = GetTimeStamp();
    fFileID = CSoundItem::GetOneSoundItemFileID(*fFile);
    fFileStamp = FileStamp::Of(fFile->GetFSSpec().GetPOSIXPath());
    fFileType = CSoundItem::GetOneSoundItemFileType(*fFile);
    fFile->Close();
}

bool CSimpleSoundItem::ReopenFiles()
{
    return CSoundItem::ReopenOneSoundItemFile(*fFile, &fFileID, &fFileStamp, fFileType);
}

TCFString CSimpleSoundItem::GetFileName() const
{
    return fFile->GetName();
}

TCFString DoubleToString00x0(double value)
{
    constexpr double kLargest = 1e17;
    // Infinities are held to the limit, which fits an int64_t; NaN passes through the clamp and
    // becomes 0 on the next line. 12.25 gives 122.5 tenths, rounded to 122.
    const double tenths = std::nearbyint(std::clamp(value * 10, -kLargest, kLargest));
    const auto whole = int64_t(std::isnan(tenths) ? 0 : tenths);
    const std::string digits = std::to_string(whole < 0 ? -whole : whole);
    // At least two digits are needed, one for each side of the point: 5 tenths become "05" and
    // then "0.5". The sign comes from the rounded integer, so -0.04 shows as "0.0" without a
    // minus.
    const std::string padded = digits.size() < 2 ? "0" + digits : digits;
    const std::string text =
        (whole < 0 ? "-" : "") + padded.substr(0, padded.size() - 1) + "." + padded.back();
    return TCFString(text, kCFStringEncodingUTF8);
}
