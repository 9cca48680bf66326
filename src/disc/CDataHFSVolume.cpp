/*
 * Keeps two kinds of track that a project can hold, save and reopen but not write: PrepareToWrite
 * throws kErrUnimplemented in both. Save and Open let the base class handle its part first, then
 * use a versioned record under the same id, read back in the order it was written. The Mac volume
 * carries plain options; the XA image carries a source file and a block size, which together give
 * its length in sectors.
 */
#include "disc/CDataHFSVolume.h"

#include "core/LException.h"
#include "disc/CVeskoSaver.h"
#include "disc/Records.h"

#include <filesystem>

using namespace disc_records;

namespace {
constexpr platform::ResType kVolumeOptionsType = platform::MakeResType("VOLO");
constexpr uint16_t kVolumeOptionsVersion = 1;
constexpr platform::ResType kXAImageType = platform::MakeResType("XAIM");
constexpr uint16_t kXAImageVersion = 1;
}  // namespace

// Clearing is accepted at any time, while setting needs SetCanBeBootable with a nonzero value
// beforehand; the throw comes before either field changes.
void CDataHFSVolume::SetBootable(uint8_t bootable)
{
    if (bootable && !fCanBeBootable)
        LException::Throw(kErrParam);
    fBootable = bootable;
    fChanged = true;
}

// Withdrawing the ability also clears fBootable, which keeps the rule that Open checks: a bootable
// volume can be bootable.
void CDataHFSVolume::SetCanBeBootable(uint8_t can)
{
    fCanBeBootable = can;
    if (!can)
        fBootable = 0;
}

void CDataHFSVolume::PrepareToWrite(CProgressIndicator* /*progress*/)
{
    LException::Throw(kErrUnimplemented);
}

void CDataHFSVolume::Save(CVeskoSaver& saver, int16_t id)
{
    CTrackData::Save(saver, id);
    // Open reads these fields in this same sequence, so a change in their order or width has to go
    // with a new version number.
    SaveRecord(saver, kVolumeOptionsType, id, [&](Out& out) {
        out.U16(kVolumeOptionsVersion);
        out.U8(fDontCopyFreeSpace);
        out.U8(fOptimize);
        out.U8(fBootable);
        out.U8(fCanBeBootable);
        WriteText(out, fAutoStart);
    });
}

bool CDataHFSVolume::Open(CVeskoSaver& saver, int16_t id)
{
    if (!CTrackData::Open(saver, id))
        return false;
    ParseRecord(saver.GetConfiguration(kVolumeOptionsType, id), [&](In& in) {
        Check(in.U16() == kVolumeOptionsVersion);
        fDontCopyFreeSpace = in.U8();
        fOptimize = in.U8();
        fBootable = in.U8();
        fCanBeBootable = in.U8();
        fAutoStart = ReadText(in);
        Check(!fBootable || fCanBeBootable);
    });
    return true;
}

void CDataXAImage::UseFSSpec(const TFSSpec* file, void* which)
{
    if (!file) {
        CTrackData::UseFSSpec(file, which);
        return;
    }
    if (!file->Exists())
        LException::Throw(kErrFileNotFound);
    // With an error_code, file_size reports failure without throwing, so it can become kErrIO. The
    // members change after this check, so a failed call keeps the earlier file.
    std::error_code failure;
    const auto bytes = std::filesystem::file_size(file->GetPOSIXPath(), failure);
    if (failure)
        LException::Throw(kErrIO);
    fFile = *file;
    fHasFile = true;
    fBytes = int64_t(bytes);
    fChanged = true;
}

int64_t CDataXAImage::GetNumSectors()
{
    // The division drops a partial last block: 7100 bytes in blocks of 2336 give 3 sectors.
    return fHasFile && fBlockSize > 0 ? fBytes / fBlockSize : 0;
}

void CDataXAImage::GetDescription(TCFString& title, TCFString& detail, TCFString* more)
{
    CTrackData::GetDescription(title, detail, more);
    if (title.IsEmpty() && fHasFile)
        title = fFile.GetName();
}

bool CDataXAImage::GetFSSpec(TFSSpec& file)
{
    if (fHasFile)
        file = fFile;
    return fHasFile;
}

bool CDataXAImage::RequiresFSSpec(const TFSSpec& file)
{
    return fHasFile && fFile == file;
}

bool CDataXAImage::AskChooseAnyFile(TFSSpec& /*file*/)
{
    // Choosing a file is the window layer's; nothing is chosen without it.
    return false;
}

int32_t CDataXAImage::DoBlockSizeDLOG()
{
    return kErrUnimplemented;
}

void CDataXAImage::PrepareToWrite(CProgressIndicator* /*progress*/)
{
    // Writing Mode 2 tracks from raw images is not available.
    LException::Throw(kErrUnimplemented);
}

// 'XAIM' id: the file's alias index (0 for none) and the block size.
void CDataXAImage::Save(CVeskoSaver& saver, int16_t id)
{
    CTrackData::Save(saver, id);
    SaveRecord(saver, kXAImageType, id, [&](Out& out) {
        out.U16(kXAImageVersion);
        out.S16(fHasFile ? saver.SaveAlias(fFile) : 0);
        out.S32(fBlockSize);
    });
}

bool CDataXAImage::Open(CVeskoSaver& saver, int16_t id)
{
    if (!CTrackData::Open(saver, id))
        return false;
    int16_t alias = 0;
    int32_t blockSize = 0;
    ParseRecord(saver.GetConfiguration(kXAImageType, id), [&](In& in) {
        Check(in.U16() == kXAImageVersion);
        alias = in.S16();
        blockSize = in.S32();
        Check(blockSize > 0 && blockSize <= 2352);
    });
    fBlockSize = blockSize;
    if (alias != 0) {
        // A file that can't be found does not stop the project from opening: on a nonzero code
        // other than kErrProjectDamaged the track keeps its block size, counts zero bytes and is
        // marked unavailable.
        const int32_t found = saver.ResolveAlias(alias, fFile);
        Check(found != kErrProjectDamaged);
        fHasFile = found == 0;
        SetAvailable(fHasFile);
        std::error_code failure;
        const auto bytes = fHasFile ? std::filesystem::file_size(fFile.GetPOSIXPath(), failure) : 0;
        fBytes = failure ? 0 : int64_t(bytes);
    }
    return true;
}
