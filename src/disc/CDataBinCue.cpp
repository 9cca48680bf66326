#include "disc/CDataBinCue.h"

#include "core/Failure.h"
#include "core/LException.h"
#include "core/types/Formatting.h"
#include "images/CImageReader.h"
#include "images/UFileSystemDetector.h"
#include "images/cd/CTrackImageReader.h"
#include "images/cd/UCueUtils.h"
#include "platform/Errors.h"
#include "recording/CRecorder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kUserSize = 2048;
constexpr int32_t kRawSize = 2352;
constexpr int32_t kMode2RawSize = 2336;
constexpr int32_t kRawHeaderSize = 16;
constexpr uint32_t kGenericImageKind = 0x47496D67;  // 'GImg'
constexpr std::array<uint8_t, kRawHeaderSize> kMode2Header = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                              0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x02};

// The user data of the track's stored sectors, for the file-system tests.
class CTrackUserData : public platform::ByteSource {
public:
    CTrackUserData(CBinFile& track, int32_t userOffset)
        : fTrack(track), fStored(int32_t(track.GetSectorSize())), fUserOffset(userOffset)
    {
    }
    int64_t Length() const override { return int64_t(fTrack.GetNumSectors()) * kUserSize; }
    int32_t ReadAt(int64_t offset, std::span<uint8_t> into) override
    {
        if (offset < 0 || int64_t(into.size()) > Length() - offset)
            return kErrEndOfFile;
        try {
            size_t done = 0;
            while (done < into.size()) {
                const int64_t at = offset + int64_t(done);
                const int64_t sector = at / kUserSize;
                const int32_t within = int32_t(at % kUserSize);
                const size_t count = std::min(into.size() - done, size_t(kUserSize - within));
                fTrack.Read(into.data() + done, int32_t(count), sector * fStored + fUserOffset + within);
                done += count;
            }
        } catch (const LException& error) {
            return error.GetErrorCode();
        }
        return kNoErr;
    }

private:
    CBinFile& fTrack;
    int32_t fStored = 0;
    int32_t fUserOffset = 0;
};

}  // namespace

CDataBinCue::~CDataBinCue()
{
    if (fTrack)
        fTrack->Close();
}

namespace {
CDataBinCue::ImageChooser& Chooser()
{
    static CDataBinCue::ImageChooser chooser;
    return chooser;
}
}  // namespace

bool CBinCueFilter::FileAccepted(const TFSSpec& file, const FInfo& /*finderInfo*/)
{
    return UCueUtils::IsValidBinOrCueSpec(file, nullptr, nullptr);
}

void CDataBinCue::SetImageChooser(ImageChooser chooser)
{
    Chooser() = std::move(chooser);
}

void CDataBinCue::SelectData()
{
    if (!Chooser())
        LException::Throw(kErrUnimplemented);
    CBinCueFilter filter;
    TFSSpec chosen;
    if (!Chooser()(chosen, filter))
        LException::Throw(kErrQuietCancel);
    UseFSSpec(&chosen, nullptr);
}

void CDataBinCue::UseFSSpec(const TFSSpec* file, void* track)
{
    if (!file) {
        SelectData();
        return;
    }
    const TCFString name = file->GetName();
    if (UCueUtils::IsValidCueName(name) && !UCueUtils::IsValidBinOrCueSpec(*file, nullptr, nullptr))
        LException::Throw(kErrNotADiscImage, name);
    CImageFileInfo layout;
    // Nothing is added for a file that is not a usable image: a track without sectors would be written.
    if (!CBinFile::IsValidMultitrackFile(*file, layout))
        LException::Throw(kErrNotADiscImage, name);
    int32_t number = int32_t(reinterpret_cast<intptr_t>(track));
    if (number < 1 || number > int32_t(layout.NumTracks()))
        number = 1;
    auto opened = std::make_unique<CBinFile>(layout, number);
    opened->OpenFork(kFileReadPermission, false);
    if (fTrack)
        fTrack->Close();
    fTrack = std::move(opened);
    fFile = *file;
    SetTrackPause(fTrack->GetPregapSize());
    SplitPauses(fTrack->GetPregapSize(), fTrack->GetPostgapSize());
    DescribeTrack();
    SetChanged(true);
}

void CDataBinCue::DescribeTrack()
{
    fDescription = tDiscImageDescription();
    fDescription.sectorSize = int32_t(fTrack->GetSectorSize());
    fDescription.kind = kGenericImageKind;
    fDescription.imageSize = int64_t(fTrack->GetSectorSize()) * fTrack->GetNumSectors();
    fDescription.multiTrack = true;
    fDescription.numTracks = fTrack->GetNumTracks();
    const uint8_t mode = fTrack->GetTrackMode();
    const int32_t userOffset = CTrackImageReader::UserDataOffset(fTrack->GetSectorSize(), mode);
    if (mode == 0 || userOffset < 0)
        return;
    CTrackUserData data(*fTrack, userOffset);
    CImageSourceReader reader(data);
    std::array<uint8_t, UFileSystemDetector::kBufferSize> buffer{};
    fDescription.pregap = int32_t(reader.GetPregap());
    UDiscImage::FindFileSystem(&reader, fDescription, buffer.data());
}

bool CDataBinCue::RequiresFSSpec(const TFSSpec& file)
{
    return fTrack && fFile.GetPOSIXPath() == file.GetPOSIXPath();
}

bool CDataBinCue::GetFSSpec(TFSSpec& file)
{
    if (!fTrack)
        return false;
    file = fFile;
    return true;
}

int64_t CDataBinCue::GetNumSectors()
{
    if (!fTrack)
        return 0;
    int64_t sectors = fTrack->GetNumSectors();
    if (fTrack->GetCurrentTrack() < fTrack->GetNumTracks()) {
        int32_t pregap = 0;
        int32_t postgap = 0;
        CRecorder::GetRecorderDataTrackSpacing(nullptr, &pregap, &postgap);
        sectors = std::max<int64_t>(0, sectors - pregap);
    }
    return sectors;
}

int32_t CDataBinCue::GetSectorSize()
{
    if (!fTrack)
        return kUserSize;
    const int32_t stored = int32_t(fTrack->GetSectorSize());
    if (stored == kRawSize || stored == 2448)
        return fTrack->GetTrackMode() == 1 ? kUserSize : kRawSize;
    if (stored == kMode2RawSize)
        return kRawSize;
    return stored;
}

void CDataBinCue::ReadSectors(uint8_t* buffer, int64_t first, int32_t count)
{
    if (!fTrack || first < 0 || count < 0)
        LException::Throw(kErrParam);
    const int32_t size = GetSectorSize();
    const int32_t stored = int32_t(fTrack->GetSectorSize());
    const int64_t have = std::clamp<int64_t>(int64_t(fTrack->GetNumSectors()) - first, 0, count);
    if (have > 0) {
        if (stored == size) {
            fTrack->Read(buffer, int32_t(have * stored), first * stored);
        } else if (stored == kMode2RawSize) {
            if (size != kRawSize)
                LException::Throw(kErrParam);
            fTrack->Read(buffer, int32_t(have * stored), first * stored);
            // From the last sector down, so no sector is overwritten before it moved.
            for (int64_t i = have - 1; i >= 0; --i) {
                uint8_t* slot = buffer + i * kRawSize;
                std::memmove(slot + kRawHeaderSize, buffer + i * kMode2RawSize, kMode2RawSize);
                std::memcpy(slot, kMode2Header.data(), kMode2Header.size());
            }
        } else {
            if (stored < kRawSize || size != kUserSize)
                LException::Throw(kErrParam);
            std::vector<uint8_t> raw(size_t(have * stored));
            fTrack->Read(raw.data(), int32_t(raw.size()), first * stored);
            for (int64_t i = 0; i < have; ++i)
                std::memcpy(buffer + i * kUserSize, raw.data() + i * stored + kRawHeaderSize, kUserSize);
        }
    }
    std::memset(buffer + have * size, 0, size_t((count - have) * size));
}

void CDataBinCue::GetDescription(TCFString& name, TCFString& text, TCFString* detail)
{
    name = text = TCFString();
    if (detail)
        *detail = TCFString();
    if (!fTrack)
        return;
    name = fFile.GetName();
    std::string line = BytesToSmartMBString(int64_t(fTrack->GetSectorSize()) * GetNumSectors(), true).UTF8();
    line += ' ';
    const tDiscImageDescription& d = fDescription;
    if (UDiscImage::IsHybridDescription(d))
        line += "ISO 9660 and HFS ";
    else if (d.hasHFSPlus)
        line += "HFS+ ";
    else if (d.hasHFS)
        line += "HFS ";
    else if (d.hasUFS)
        line += "UFS ";
    else if (d.hasMSDOS)
        line += "MSDOS ";
    else if (d.hasISO9660)
        line += d.hasUDF ? "UDF Bridge " : "ISO 9660 ";
    line += d.hasUDF ? "DVD" : GetSectorSize() > kUserSize ? "CD-ROM XA" : "CD-ROM";
    text = TCFString(line);
    if (detail && d.pregap != 0)
        *detail = TCFString("Pregap: " + std::to_string(d.pregap));
}

void CDataBinCue::Save(CVeskoSaver& /*saver*/, int16_t /*id*/) {}

bool CDataBinCue::Open(CVeskoSaver& /*saver*/, int16_t /*id*/)
{
    return true;
}
