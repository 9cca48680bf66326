/*
 * Stands in for a drive by writing a disc's sectors to an image file and reading them back to
 * verify. A job sets the target and makes this the current recorder; BeginDiscWrite then opens a
 * file made aside, WriteSectors fills it, and EndDiscWrite commits or discards it. An installed
 * factory takes over the formats it handles, for writing and reading alike. Reading back goes
 * through one file kept open in fReadBack, which has to be closed whenever the image may have
 * changed.
 */
#include "recording/CDemoRecorder.h"
#include "core/Log.h"
#include "recording/Installed.h"

#include "core/LException.h"
#include "core/types/CBigFile.h"
#include "core/types/UFSSpec.h"
#include "core/types/UHFS.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "recording/CDiscWriteThread.h"
#include "recording/RecordableDisc.h"

namespace {

// While this is null, BeginDiscWrite accepts the plain format alone.
IImageFileFactory* sImageFileFactory = nullptr;

}  // namespace

std::unique_ptr<CBigFile> IImageFileFactory::OpenImageFile(const TFSSpec& /*file*/,
                                                           const DiskImageOptions& /*options*/)
{
    // Null sends the caller on to the target file itself, read as it lies on disk.
    return nullptr;
}

CDemoRecorder::CDemoRecorder()
{
    CheckRecorderCapabilities();
}

CDemoRecorder::~CDemoRecorder() = default;

void CDemoRecorder::ReadBackSectors(const std::string& path, int64_t address, int32_t count,
                                    int32_t sectorSize, void* buffer)
{
    // The path counts only when nothing is open; later calls use the open file until
    // CloseReadBack. Address 16 with 2048-byte sectors reads at byte 32768.
    if (!fReadBack) {
        fReadBack = std::make_unique<CBigFile>(TFSSpec::FromPOSIXPath(path), false);
        fReadBack->Open(kFileReadPermission);
    }
    fReadBack->Read(buffer, count * sectorSize, address * sectorSize);
}

void CDemoRecorder::ReadBackSectors(std::unique_ptr<CBigFile> file, int64_t address, int32_t count,
                                    int32_t sectorSize, void* buffer)
{
    // Ownership is kept only when nothing is open; otherwise the file passed in is dropped and the
    // open one is read.
    if (!fReadBack)
        fReadBack = std::move(file);
    fReadBack->Read(buffer, count * sectorSize, address * sectorSize);
}

int32_t CDemoRecorder::VerifyReadingBack(CRecordableDisc* disc, CProgressIndicator* progress)
{
    // Closed first so that a file left open by an earlier run, such as one that threw past the
    // close below, is not read in place of the new image.
    CloseReadBack();
    const int32_t result = CRecorder::VerifyDisc(disc, progress);
    CloseReadBack();
    return result;
}

void CDemoRecorder::CloseReadBack()
{
    fReadBack.reset();
}

void CDemoRecorder::CheckRecorderCapabilities()
{
    fCapabilities = tRecorderCapabilities();
    fCapabilities.fCanDAO = fCapabilities.fCanTAO = true;
    fCapabilities.fCanSimulateDAO = fCapabilities.fCanSimulateTAO = true;
    fCapabilities.fCanIndexPoints = fCapabilities.fCanUPC = true;
    fCapabilities.fCanISRC = fCapabilities.fCanCopyProhibit = true;
    fCapabilities.fCanPostGaps = false;
    fCapabilities.fSwapsAudioBytes = false;
    fCapabilities.fMinBlocksPerWrite = 64;
    fDataTrackPregap = 0;
}

int32_t CDemoRecorder::WriteDisc(CRecordableDisc* disc, bool closeDisc, bool simulate,
                                 CProgressIndicator* progress)
{
    const int32_t result = CRecorder::WriteDisc(disc, closeDisc, simulate, progress);
    // A cancelled write answers kNoErr whatever the base class returned, so the code alone does
    // not tell a finished write from a stopped one. Exceptions still pass through.
    return IsCancelled() ? kNoErr : result;
}

CImageFileRecorder::CImageFileRecorder(bool forDVD) : fForDVD(forDVD)
{
    // The base constructor has already filled fCapabilities, so the flags below only add to it.
    fName = TCFString("Disc Image File");
    fCapabilities.fCanRead = true;
    fCapabilities.fCanWriteDVD = true;
    fCapabilities.fCanWriteDoubleLayer = true;
}

CImageFileRecorder::~CImageFileRecorder()
{
    Discard();
}

IImageFileFactory* CImageFileRecorder::SetImageFileFactory(IImageFileFactory* factory)
{
    return ExchangeInstalled(sImageFileFactory, factory);
}

bool CImageFileRecorder::CanCreateImage(CRecordableDisc* disc)
{
    // Sizes in this class are reckoned at 2048 bytes a sector, which holds for the single data
    // track let through here.
    if (!disc || disc->GetNumTracks() != 1)
        return false;
    CRecordableTrack* track = disc->NthRecordableTrack(1);
    return track && track->GetTrackType() == CRecordableTrack::kDataTrack && track->GetSectorSize() == 2048;
}

void CImageFileRecorder::SetTarget(const TFSSpec& file, const DiskImageOptions& options)
{
    fTarget = file;
    fOptions = options;
}

int32_t CImageFileRecorder::CreateDiscImage(CRecordableDisc* disc, CProgressIndicator* progress,
                                            const TFSSpec& file, const DiskImageOptions& options)
{
    if (!CanCreateImage(disc))
        return kErrParam;
    if (disc->ReadsFile(file))
        return kErrParam;  // the image would replace its own source
    SetTarget(file, options);
    fForDVD = disc->IsDVDDisc();
    BeginJob();
    // CDiscWriteThread::WriteDisc is not told which recorder to use, so this one is made current
    // for as long as the object lives.
    StCurrentRecorder current(this);
    tWriteOptions write;
    write.fProgress = progress;
    write.fVerify = options.fVerify;
    write.fAfterWriting = kAfterWritingMount;
    return CDiscWriteThread::WriteDisc(disc, write);
}

int32_t CImageFileRecorder::RunForTarget(CRecordableDisc* disc, CProgressIndicator* progress,
                                         const TFSSpec& place,
                                         const std::function<int32_t(CProgressIndicator*)>& job)
{
    if (disc == nullptr || !place.IsValid())
        return kErrParam;
    // Options go back to their defaults, so those of an earlier image do not carry over to this
    // job.
    SetTarget(place, DiskImageOptions());
    fForDVD = disc->IsDVDDisc();
    BeginJob();
    StCurrentRecorder current(this);
    return CDiscWriteThread::EncodeAndRun(disc, progress, job);
}

int32_t CImageFileRecorder::GetFreeSpace(int64_t* sectors)
{
    // Before a place is chosen the image is as large as the medium it stands for.
    constexpr int64_t kDualLayerDVDSectors = 4173824;
    constexpr int64_t kCDSectors = 359849;
    *sectors = fForDVD ? kDualLayerDVDSectors : kCDSectors;
    // Once a target is set its volume decides: 1 GiB free gives 524288 sectors.
    if (fTarget.IsValid())
        *sectors = UHFS::GetVolumeFreeBytes(fTarget.GetVolume()) / 2048;
    return kNoErr;
}

int32_t CImageFileRecorder::GetDiscStatus(bool& appendable, bool& blank, bool& erasable)
{
    // Each write makes a new file, so the medium is always reported blank, with nothing to append
    // to or erase.
    appendable = false;
    blank = true;
    erasable = false;
    return kNoErr;
}

void CImageFileRecorder::BeginDiscWrite(CRecordableDisc* disc, bool simulate)
{
    // fFile stays null for a simulation, and WriteSectors and EndDiscWrite go by that. The target
    // is checked even then.
    fFile.reset();
    CloseReadBack();
    if (!fTarget.IsValid() || fTarget.FolderPath().empty())
        LException::Throw(kErrParam, TCFString("There is no place to save the disc image."));
    if (simulate)
        return;
    // The old image stays until the new one is complete, so both must fit.
    const int64_t needed = disc->CalcDiscSize(false, true) * 2048;
    if (UHFS::IsVolumeReadOnly(fTarget.GetVolume()))
        LException::Throw(kErrVolumeLocked, ReadOnlyVolumeMessage(fTarget.GetVolume()));
    // A negative answer skips the test rather than failing the write. A disc of 300000 sectors
    // needs 614400000 bytes.
    const int64_t available = UHFS::GetVolumeFreeBytes(fTarget.GetVolume());
    if (available >= 0 && available < needed)
        LException::Throw(kErrDiskFull, FullVolumeMessage(fTarget.GetVolume()));
    UFSSpec::CheckMadeIn(fTarget, fAside.Create(fTarget.GetPOSIXPath()));
    // The image is written through the file made aside, whatever name is planted beside the target.
    const TFSSpec aside = TFSSpec::FromPOSIXPath(fAside.OpenablePath());
    try {
        if (sImageFileFactory && sImageFileFactory->HandlesOptions(fOptions)) {
            fFile = sImageFileFactory->CreateImageFile(aside, fOptions);
        } else {
            if (fOptions.fFormat != DiskImageOptions::kPlain)
                LException::Throw(kErrUnimplemented,
                                  TCFString("This kind of disc image cannot be written here."));
            fFile = std::make_unique<CBigFile>(aside, false);
            fFile->Open(kFileReadWritePermission);
        }
    } catch (...) {
        Discard();
        throw;
    }
}

void CImageFileRecorder::WriteSectors(const uint8_t* data, int32_t count, int32_t sectorSize)
{
    // A missing file is accepted only in a simulation, where the data is dropped.
    if (!fFile) {
        if (!GetSimulationMode())
            LException::Throw(kErrFileNotOpen);
        return;
    }
    fFile->Write(data, count * sectorSize, fNextAddress * sectorSize);
}

void CImageFileRecorder::EndDiscWrite(CRecordableDisc* /*disc*/, bool succeeded, bool /*closeDisc*/)
{
    if (!fFile)
        return;
    if (!succeeded) {
        Discard();
        return;
    }
    try {
        fFile->Close();  // reports a failure of the last writes
        // Cleared before the commit, so that Discard does not close the file a second time when
        // the commit fails.
        fFile.reset();
        // The close syncs the whole image, which takes a while: a stop meanwhile keeps it out of place.
        CheckCancelBeforeKeeping();
        if (const int32_t result = fAside.Commit())
            LException::Throw(result);
    } catch (...) {
        Discard();
        throw;
    }
}

void CImageFileRecorder::Discard()
{
    if (fFile) {
        // A close that fails here is logged and swallowed: this runs from the destructor and from
        // handlers whose own exception must get out.
        try {
            fFile->Close();
        } catch (...) {
            LogCaught();
        }
        fFile.reset();
    }
    fAside.Discard();
}

void CImageFileRecorder::ReadSectors(int64_t address, int32_t count, int32_t sectorSize, void* buffer)
{
    // A compressed or encrypted image is read back through its own file, opened once per verify.
    if (sImageFileFactory && sImageFileFactory->HandlesOptions(fOptions) && !IsReadingBack()) {
        if (std::unique_ptr<CBigFile> file = sImageFileFactory->OpenImageFile(fTarget, fOptions)) {
            ReadBackSectors(std::move(file), address, count, sectorSize, buffer);
            return;
        }
    }
    // Also taken while a factory's file is open; the path is then ignored and that file is read
    // on.
    ReadBackSectors(fTarget.GetPOSIXPath(), address, count, sectorSize, buffer);
}

int32_t CImageFileRecorder::VerifyDisc(CRecordableDisc* disc, CProgressIndicator* progress)
{
    return VerifyReadingBack(disc, progress);
}

int32_t CImageFileRecorder::GetReadCapacity(int64_t* sectors)
{
    *sectors = 0;
    // Failures come back as a code, not as an exception. The divisions drop a part sector: 1000000
    // bytes count as 488 sectors.
    try {
        // A compressed or encrypted image holds more sectors than its file's length tells.
        if (sImageFileFactory && sImageFileFactory->HandlesOptions(fOptions))
            if (std::unique_ptr<CBigFile> file = sImageFileFactory->OpenImageFile(fTarget, fOptions)) {
                *sectors = file->GetLength() / 2048;
                file->Close();
                return kNoErr;
            }
        *sectors = UFSSpec::GetLength(TFSSpec::FromPOSIXPath(fTarget.GetPOSIXPath())) / 2048;
    } catch (...) {
        LogCaught();
        return CurrentExceptionCode();
    }
    return kNoErr;
}
