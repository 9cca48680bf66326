/*
 * Keeps a Mac image and an ISO image in two slots and presents them as one track. UseFSSpec or
 * Open fills the slots, and PrepareToWrite brings the Mac image to the ISO image's sector form and
 * builds fMerged over both. ReadSectors works only while fMerged exists, which is until
 * DoneWriting drops it. Sizes and descriptions come straight from the two images at any time.
 */
#include "disc/CMergeMacDiskWithISO.h"

#include "core/LException.h"
#include "core/types/Formatting.h"
#include "disc/CDataImage.h"
#include "images/CMergedImageTrackData.h"
#include "platform/Errors.h"

namespace {

// The merge reads its sources through the images the track keeps; it owns neither.
class CBorrowedImage : public CRecordableTrackData {
public:
    // Holds a reference, so the image must outlive the wrapper; destroying the merged data frees
    // the wrappers and leaves the images in their slots.
    explicit CBorrowedImage(CDataImage& image) : fImage(image) {}
    int64_t GetNumSectors() override { return fImage.GetNumSectors(); }
    int32_t GetSectorSize() override { return fImage.GetSectorSize(); }
    uint8_t GetMode() override { return fImage.GetMode(); }
    bool RequiresFSSpec(const TFSSpec& file) override { return fImage.RequiresFSSpec(file); }
    void PrepareToWrite(CProgressIndicator* progress) override { fImage.PrepareToWrite(progress); }
    void DoneWriting() override { fImage.DoneWriting(); }
    void ReadSectors(uint8_t* buffer, int64_t first, int32_t count) override
    {
        fImage.ReadSectors(buffer, first, count);
    }

private:
    CDataImage& fImage;
};

// Keeps the halves' records apart from the track's own: id 3 gives 1003 for the Mac image and 2003
// for the ISO image. Projects already saved depend on both values.
constexpr int16_t kMacRecordOffset = 1000;
constexpr int16_t kISORecordOffset = 2000;

void Describe(CDataImage& image, TCFString& name, TCFString& detail, TCFString* more)
{
    name = TCFString();
    detail = TCFString();
    if (more)
        *more = TCFString();
    // The third text is only cleared, never filled, since the image is asked for name and detail
    // alone.
    image.GetDescription(name, detail, nullptr);
}

}  // namespace

CMergeMacDiskWithISO::CMergeMacDiskWithISO()
    : fMac(std::make_unique<CDataImage>()), fISO(std::make_unique<CDataImage>())
{
    fRequiresHardDiskCache = false;
}

CMergeMacDiskWithISO::~CMergeMacDiskWithISO() = default;

void CMergeMacDiskWithISO::UseFSSpec(const TFSSpec* file, void* which)
{
    std::unique_ptr<CDataImage>& slot = which ? fMac : fISO;
    // A source being replaced or emptied starts from nothing, so a refused file leaves no stale half.
    slot = std::make_unique<CDataImage>();
    // Set before the file is tried: the old source is already gone, so even a refused file leaves
    // the track changed.
    fChanged = true;
    if (file)
        slot->UseFSSpec(file, which);
}

bool CMergeMacDiskWithISO::RequiresFSSpec(const TFSSpec& file)
{
    return fMac->RequiresFSSpec(file) || fISO->RequiresFSSpec(file);
}

int64_t CMergeMacDiskWithISO::GetNumSectors()
{
    // The map adds nothing, as it lies over existing sectors: 300 ISO sectors and 200 Mac sectors
    // make 500.
    return fMac->GetNumSectors() + fISO->GetNumSectors();
}

int32_t CMergeMacDiskWithISO::GetSectorSize()
{
    return fISO->GetSectorSize();
}

uint8_t CMergeMacDiskWithISO::GetMode()
{
    return fISO->GetMode();
}

void CMergeMacDiskWithISO::GetDescription(TCFString& name, TCFString& detail, TCFString* more)
{
    TCFString macName;
    TCFString isoName;
    Describe(*fMac, macName, detail, more);
    // Both calls write detail, and Describe clears it first, so the ISO image's text is the one
    // that stays. Swapping the calls would show the Mac image's.
    Describe(*fISO, isoName, detail, nullptr);
    name = TCFString(macName.UTF8() + "/" + isoName.UTF8());
}

void CMergeMacDiskWithISO::PrepareToWrite(CProgressIndicator* progress)
{
    // Drops the result of an earlier preparation, so that a throw below leaves nothing for
    // ReadSectors to serve.
    fMerged.reset();
    if (fMac->GetNumSectors() == 0 || fISO->GetNumSectors() == 0)
        LException::Throw(kErrFileNotOpen,
                          TCFString("Both the ISO 9660 image and the Mac image are needed."));
    // The Mac part is delivered in the form of the ISO part's sectors.
    fMac->SetSectorSize(static_cast<int16_t>(fISO->GetSectorSize()), fISO->GetMode());
    // The ISO image goes first and the Mac image second, matching the order of the sectors on the
    // track.
    auto merged = std::make_unique<CMergedImageTrackData>(std::make_unique<CBorrowedImage>(*fISO),
                                                          std::make_unique<CBorrowedImage>(*fMac));
    merged->PrepareToWrite(progress);
    // Stored only once preparation has succeeded; if that throws, the local object is destroyed
    // and fMerged stays null.
    fMerged = std::move(merged);
}

void CMergeMacDiskWithISO::PrepareToCheckSpeed(CProgressIndicator* progress)
{
    fMac->PrepareToCheckSpeed(progress);
    fISO->PrepareToCheckSpeed(progress);
}

void CMergeMacDiskWithISO::DoneWriting()
{
    if (fMerged) {
        fMerged->DoneWriting();
        fMerged.reset();
    } else {
        // Without merged data, as after PrepareToCheckSpeed, the two images are told directly.
        fMac->DoneWriting();
        fISO->DoneWriting();
    }
}

void CMergeMacDiskWithISO::ReadSectors(uint8_t* buffer, int64_t first, int32_t count)
{
    if (!fMerged)
        LException::Throw(kErrParam);
    fMerged->ReadSectors(buffer, first, count);
}

int32_t CMergeMacDiskWithISO::GetMapSectorCount() const
{
    return fMerged ? fMerged->GetMapSectorCount() : 0;
}

void CMergeMacDiskWithISO::Save(CVeskoSaver& saver, int16_t id)
{
    CTrackData::Save(saver, id);
    fMac->Save(saver, static_cast<int16_t>(id + kMacRecordOffset));
    fISO->Save(saver, static_cast<int16_t>(id + kISORecordOffset));
}

bool CMergeMacDiskWithISO::Open(CVeskoSaver& saver, int16_t id)
{
    CTrackData::Open(saver, id);
    // Both halves are restored whatever the first one found.
    auto mac = std::make_unique<CDataImage>();
    // Both images are loaded into locals, so a throw from either one leaves the present sources in
    // their slots.
    auto iso = std::make_unique<CDataImage>();
    const bool macOpened = mac->Open(saver, static_cast<int16_t>(id + kMacRecordOffset));
    const bool isoOpened = iso->Open(saver, static_cast<int16_t>(id + kISORecordOffset));
    fMac = std::move(mac);
    fISO = std::move(iso);
    fChanged = false;
    // One restored half is enough for true. The results are stored first because calling both
    // Opens inside the "or" would skip the second after a success.
    return macOpened || isoOpened;
}

void CMergeMacDiskWithISO::SaveImageFileConfiguration(CVeskoSaver& saver)
{
    fMac->SaveImageFileConfiguration(saver);
    fISO->SaveImageFileConfiguration(saver);
}

void CMergeMacDiskWithISO::GetMacDescription(TCFString& name, TCFString& detail, TCFString* more)
{
    Describe(*fMac, name, detail, more);
}

void CMergeMacDiskWithISO::GetISODescription(TCFString& name, TCFString& detail, TCFString* more)
{
    Describe(*fISO, name, detail, more);
}

void CMergeMacDiskWithISO::GetTotalSize(TCFString& text)
{
    // Each count is multiplied by its own image's sector size, so differing sizes add up
    // correctly: 1000 sectors of 2048 and 1000 of 512 give 2,560,000 bytes.
    const int64_t bytes =
        fMac->GetNumSectors() * fMac->GetSectorSize() + fISO->GetNumSectors() * fISO->GetSectorSize();
    text = BytesToSmartMBString(Int64(bytes), true);
}

void CMergeMacDiskWithISO::RestoreImagesChangedFlag(bool changed)
{
    // Sets the flag on both images as well as on the track, so the three agree.
    fMac->RestoreChangedFlag(changed);
    fISO->RestoreChangedFlag(changed);
    fChanged = changed;
}

bool CMergeMacDiskWithISO::GetMacFSSpec(TFSSpec& file)
{
    return fMac->GetFSSpec(file);
}

bool CMergeMacDiskWithISO::GetISOFSSpec(TFSSpec& file)
{
    return fISO->GetFSSpec(file);
}
