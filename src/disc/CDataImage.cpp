/*
 * Recognizes a disc image by the file systems inside it and serves it as a track. UseFSSpec runs
 * the detection, opens the file and builds the reader that the sector count and all reads go
 * through; until then the count is 0 and reading throws. PrepareToWrite repeats the detection just
 * before writing. Save stores a fixed-size record, and Open resolves the file's alias from it and
 * goes through UseFSSpec again, so the description comes from the file as it is now.
 */
#include "disc/CDataImage.h"

#include "core/LException.h"
#include "core/types/CBigFile.h"
#include "disc/CVeskoSaver.h"
#include "disc/Records.h"
#include "images/UHybridMerge.h"
#include "platform/Files.h"
#include "recording/CReader.h"

#include <array>
#include <cstring>

using namespace disc_records;

namespace {

constexpr int64_t kSector = 2048;
// The volume descriptors start at sector 16 of both file systems.
constexpr int64_t kFirstDescriptor = 16;
// How far the UDF volume recognition sequence is searched.
constexpr int64_t kLastRecognitionSector = 32;
constexpr uint32_t kISOImageKind = platform::MakeResType("ISO ");
constexpr uint32_t kUDFImageKind = platform::MakeResType("UDF ");
constexpr uint32_t kMacImageKind = platform::MakeResType("HFS ");
constexpr size_t kImageRecordSize = 240;
constexpr uint16_t kImageRecordVersion = 1;
constexpr size_t kStoredVolumeName = 64;

bool ReadSector(platform::File& file, int64_t sector, std::array<uint8_t, kSector>& out)
{
    return file.ReadAllAt(sector * kSector, out) == 0;
}

// The five identifier characters follow a descriptor's type byte, hence the offset of 1.
bool Identifier(const std::array<uint8_t, kSector>& sector, const char* id)
{
    return std::memcmp(sector.data() + 1, id, 5) == 0;
}

// Volume names are padded to a fixed width, so trailing spaces and zero bytes are dropped; a name
// of nothing but padding becomes empty.
TCFString TrimmedText(const uint8_t* bytes, size_t length)
{
    std::string text(reinterpret_cast<const char*>(bytes), length);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0'))
        text.pop_back();
    return TCFString(text, kCFStringEncodingISOLatin1);
}

}  // namespace

bool DetectPlainDiscImage(const TFSSpec& fileSpec, tImageKind& kind)
{
    kind = tImageKind();
    platform::File file;
    if (file.Open(fileSpec.GetPOSIXPath(), platform::OpenMode::kRead) != 0)
        return false;
    int64_t size = 0;
    // The image must be whole 2048-byte sectors and reach past sector 17, so the smallest accepted
    // size is 18 * 2048 = 36864 bytes.
    if (file.GetSize(size) != 0 || size % kSector != 0 || size < (kFirstDescriptor + 2) * kSector)
        return false;
    std::array<uint8_t, kSector> sector{};
    // ISO 9660: a primary volume descriptor in the descriptor set.
    for (int64_t at = kFirstDescriptor; at < kLastRecognitionSector && ReadSector(file, at, sector); ++at) {
        if (!Identifier(sector, "CD001"))
            break;
        // Type 1 is the primary descriptor, with its 32-byte volume name at offset 40. The first
        // one found wins; later ones don't replace the name.
        if (sector[0] == 1 && !kind.hasISO9660) {
            kind.hasISO9660 = true;
            kind.volumeName = TrimmedText(sector.data() + 40, 32);
        }
        // Type 255 ends the descriptor set.
        if (sector[0] == 255)
            break;
    }
    // UDF: an NSR descriptor inside the recognition sequence.
    bool extended = false;
    // The search restarts at sector 16 and steps over sectors it doesn't know, because on a bridge
    // image the ISO descriptors come first. With CD001 in 16 and 17, BEA01 in 18 and NSR02 in 19,
    // the flag is set at 19. An NSR identifier counts only after BEA01.
    for (int64_t at = kFirstDescriptor; at < kLastRecognitionSector && ReadSector(file, at, sector); ++at) {
        if (Identifier(sector, "BEA01"))
            extended = true;
        else if (extended && (Identifier(sector, "NSR02") || Identifier(sector, "NSR03")))
            kind.hasUDF = true;
        else if (Identifier(sector, "TEA01"))
            break;
    }
    // A Mac volume (HFS, HFS+ or UFS), bare or behind an Apple partition map: the Mac half of a merge.
    const UHybridMerge::tMergeSourceKind mac = UHybridMerge::ClassifySource(fileSpec.GetPOSIXPath());
    kind.hasMac = mac.mac;
    if (!kind.hasISO9660 && !kind.hasUDF && !kind.hasMac)
        return false;
    kind.imageSize = size;
    kind.sectorSize = static_cast<int32_t>(kSector);
    // One kind is chosen for mixed images, ISO 9660 before UDF before Mac; the separate flags
    // still tell what else is there.
    kind.kind = kind.hasISO9660 ? kISOImageKind : kind.hasUDF ? kUDFImageKind : kMacImageKind;
    return true;
}

CDataImage::CDataImage() = default;

CDataImage::~CDataImage() = default;

int64_t CDataImage::GetNumSectors()
{
    return fReader ? fReader->GetNumBlocks() : 0;
}

void CDataImage::SetSectorSize(int16_t size, uint8_t mode)
{
    if (size <= 0)
        LException::Throw(kErrParam);
    // The reader has to cut the file into the same blocks that this object reports, so its block
    // size and the three fields below change together.
    if (fReader)
        fReader->SetBlockSize(size, mode);
    fSectorSize = size;
    fMode = mode;
    fKind.sectorSize = size;
}

void CDataImage::ReadSectors(uint8_t* buffer, int64_t first, int32_t count)
{
    if (!fReader)
        LException::Throw(kErrFileNotOpen);
    fReader->ReadBlocks(first, count, buffer);
}

void CDataImage::ReadSectorRange(char* buffer, int32_t count, int32_t first)
{
    // The count comes before the first sector here, the reverse of ReadSectors.
    ReadSectors(reinterpret_cast<uint8_t*>(buffer), first, count);
}

void CDataImage::PrepareToWrite(CProgressIndicator* /*progress*/)
{
    if (!fReader)
        LException::Throw(kErrFileNotOpen);
    // An image that changed since it was chosen is no longer the one the disc was planned with.
    tImageKind now;
    if (!DetectPlainDiscImage(fFile, now) || now.imageSize != fKind.imageSize)
        LException::Throw(kErrNotADiscImage);
}

void CDataImage::DoneWriting() {}

void CDataImage::UseFSSpec(const TFSSpec* file, void* which)
{
    if (!file) {
        CTrackData::UseFSSpec(file, which);
        return;
    }
    tImageKind kind;
    if (!DetectPlainDiscImage(*file, kind))
        LException::Throw(kErrNotADiscImage);
    // Detection, opening and building the reader all come before the first member is assigned, so
    // a throw in any of them leaves the previous image in place.
    auto bigFile = std::make_unique<CBigFile>(*file, false);
    bigFile->Open(kFileReadPermission);
    auto reader = std::make_unique<CImageFileReader>(bigFile.get(), kind.sectorSize, 0, kind.imageSize, true);
    // Given up only once the reader exists: if its constructor throws, bigFile still frees the
    // file.
    bigFile.release();
    fReader = std::move(reader);
    fFile = *file;
    fHasFile = true;
    fKind = kind;
    fSectorSize = kind.sectorSize;
    fMode = 1;
    fChanged = true;
}

bool CDataImage::RequiresFSSpec(const TFSSpec& file)
{
    return fHasFile && fFile == file;
}

bool CDataImage::GetFSSpec(TFSSpec& file)
{
    if (fHasFile && fReader)
        file = fFile;
    return fHasFile && fReader;
}

void CDataImage::GetDescription(TCFString& name, TCFString& detail, TCFString* more)
{
    name = fHasFile ? fFile.GetName() : TCFString();
    detail = TCFString();
    if (fHasFile) {
        // The order of the tests matters: the pairs come before the single systems, and an image
        // with all three flags is shown as ISO 9660 and Mac.
        const char* system = fKind.hasISO9660 && fKind.hasMac   ? "ISO 9660 and Mac"
                             : fKind.hasISO9660 && fKind.hasUDF ? "UDF and ISO 9660"
                             : fKind.hasUDF                     ? "UDF"
                             : fKind.hasMac                     ? "Mac"
                                                                : "ISO 9660";
        // Shifting by 20 gives whole mebibytes, rounded down: 734003200 bytes show as 700 MB.
        detail =
            TCFString::CFPrintf("%lld MB, %s volume", static_cast<long long>(fKind.imageSize >> 20), system);
    }
    if (more)
        *more = fKind.volumeName;
}

// The 240-byte record 'TDAT' id's companion ('IMAG' id): version, the file's alias index, then the
// description: sector size, mode, the file systems found, the kind, the 64-bit size and the volume name.
namespace {
constexpr platform::ResType kImageRecordType = platform::MakeResType("IMAG");
}

void CDataImage::Save(CVeskoSaver& saver, int16_t id)
{
    CTrackData::Save(saver, id);
    std::array<uint8_t, kImageRecordSize> record{};
    platform::Writer<platform::ByteOrder::kBigEndian> out{std::span<uint8_t>(record)};
    out.U16(kImageRecordVersion);
    out.S16(fHasFile ? saver.SaveAlias(fFile) : 0);
    out.S32(fSectorSize);
    out.U8(fMode);
    // One bit for each file system, so a UDF bridge image stores 1 + 2 = 3.
    out.U8((fKind.hasISO9660 ? 1 : 0) | (fKind.hasUDF ? 2 : 0) | (fKind.hasMac ? 4 : 0));
    out.U32(fKind.kind);
    out.S64(fKind.imageSize);
    std::string name = fKind.volumeName.UTF8();
    // At most 63 bytes of UTF-8 are kept, after a length byte. The fields before it take 22 bytes,
    // so the record uses at most 86 of its 240 bytes and the rest stays zero.
    name.resize(std::min(name.size(), kStoredVolumeName - 1));
    out.U8(static_cast<uint8_t>(name.size()));
    out.Bytes({reinterpret_cast<const uint8_t*>(name.data()), name.size()});
    saver.SaveConfiguration(kImageRecordType, id, record.data(), static_cast<int32_t>(record.size()));
}

bool CDataImage::Open(CVeskoSaver& saver, int16_t id)
{
    if (!CTrackData::Open(saver, id))
        return false;
    int16_t alias = 0;
    int32_t sectorSize = 0;
    uint8_t mode = 0;
    // Only the alias, sector size and mode are taken from the record; the flags, size and name
    // after them are found anew by UseFSSpec.
    ParseRecord(saver.GetConfiguration(kImageRecordType, id), [&](In& in) {
        Check(in.Size() == kImageRecordSize && in.U16() == kImageRecordVersion);
        alias = in.S16();
        sectorSize = in.S32();
        mode = in.U8();
        Check(sectorSize > 0 && sectorSize <= 2352 && (mode == 1 || mode == 2));
    });
    // A track saved without a file has no image to reopen, so this answers false rather than
    // throwing.
    if (alias == 0)
        return false;
    TFSSpec file;
    const int32_t found = saver.ResolveAlias(alias, file);
    if (found == kErrProjectDamaged)
        LException::Throw(found);
    // Locating a moved image asks the user, which the window layer does; without it the image is missing.
    if (found != 0)
        LException::Throw(kErrFileNotFound);
    UseFSSpec(&file, nullptr);
    // UseFSSpec has just reset the track to 2048-byte sectors in mode 1, so a different saved
    // choice is applied after it. The limit of 2352 checked above makes the cast to 16 bits
    // lossless.
    if (sectorSize != fSectorSize || mode != fMode)
        SetSectorSize(static_cast<int16_t>(sectorSize), mode);
    // UseFSSpec marks the track as changed, but reopening a saved one is not an edit.
    fChanged = false;
    return true;
}
