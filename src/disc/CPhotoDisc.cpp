/*
 * Keeps a photo disc's data track, hybrid setting and image file type in step, and lends the
 * volume's builder a layout for the length of a write. PrepareToWrite applies the layout before
 * the base class prepares, and DoneWriting takes it back after the base class has finished. Save
 * and Open carry the window's auto-open preference along with the project.
 */
#include "disc/CPhotoDisc.h"

#include "builders/CHFSBuilder.h"
#include "core/prefs/CVeskoPrefs.h"
#include "disc/CDataFilesNFolders.h"
#include "disc/CVeskoSaver.h"
#include "platform/Resources.h"

#include <system_error>

namespace {

constexpr int16_t kPhotoDiscName = 2;
constexpr int16_t kNoPictures = 3;
constexpr uint32_t kHybridImageType = platform::MakeResType("HImg");
constexpr uint32_t kMacImageType = platform::MakeResType("hImg");
const TCFString kAutoOpenKey("AutoOpenPhotoDiscWindow");

TCFString KindString(int16_t index)
{
    auto text = platform::GetIndexedString(kDiscKindNamesList, index);
    return text ? TCFString(*text) : TCFString();
}

}  // namespace

// Members are initialised in order of declaration, so fResources has to be declared before
// fLayout, which is built from it.
CPhotoDisc::CPhotoDisc()
    : CDisc(kTOCTypeData, kDiscTypePhoto, true), fResources(DefaultResourceFolder()), fLayout(fResources)
{
    fName = KindString(kPhotoDiscName);
    AddTrack(CreateNewDataTrack(), 1);
    fImageFileType = kHybridImageType;
    fChanged = false;
}

std::filesystem::path CPhotoDisc::DefaultResourceFolder()
{
    // The applications and the picture are installed beside the program's other shared files.
    std::error_code error;
    // The link names the running program: /opt/app/bin/prog leads to a folder under
    // /opt/app/share. If it cannot be read, the path is empty.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    return program.parent_path().parent_path() / "share" / "quilvar" / "photodisc";
}

void CPhotoDisc::SetResourceFolder(std::filesystem::path folder)
{
    fResources = std::move(folder);
    // The layout was built from the old folder, so it is made anew.
    fLayout = UPhotoDiscLayout(fResources);
}

void CPhotoDisc::SetDiscSubtype(int32_t subtype)
{
    CDisc::SetDiscSubtype(subtype);
    // Equal counts mean that there is no data track, also when both are 0. The new one goes in at
    // 1, ahead of the sound tracks, where GetFilesNFolders looks.
    if (GetNumTracks() == GetNumAudioTracks())
        AddTrack(CreateNewDataTrack(), 1);
    CDataFilesNFolders* data = GetFilesNFolders();
    if (data)
        data->SetIsHybrid(subtype == kHybridSubtype);
    // Read back from the data, not from the subtype, so a disc without files-and-folders data gets
    // the Mac type.
    fImageFileType = data && data->IsHybrid() ? kHybridImageType : kMacImageType;
}

CTrack* CPhotoDisc::CreateNewDataTrack()
{
    // A new track starts as a hybrid, matching the image type set in the constructor;
    // SetDiscSubtype can change both afterwards.
    auto data = std::make_unique<CDataFilesNFolders>(CHFSBuilder::kHFSPlusHybrid);
    data->SetIsHybrid(true);
    data->SetIsPhotoDisc(true);
    return new CCDROMTrack(data.release());
}

CDataFilesNFolders* CPhotoDisc::GetFilesNFolders() const
{
    CTrack* first = NthTrack(1);
    return first ? dynamic_cast<CDataFilesNFolders*>(first->GetTrackData()) : nullptr;
}

void CPhotoDisc::GetDescription(TCFString& name, TCFString& detail)
{
    CTrack* first = NthTrack(1);
    // A sound track in first place means there is no data track, so the "no pictures" text is
    // used. The track's own name is dropped in favour of the disc kind's.
    if (first && first->GetTrackType() != CRecordableTrack::kAudioTrack) {
        TCFString trackName;
        first->GetDescription(trackName, detail, nullptr);
    } else {
        detail = KindString(kNoPictures);
    }
    name = KindString(kPhotoDiscName);
    const TCFString audio = GetAudioTrackDescription();
    if (!audio.IsEmpty())
        detail = TCFString(detail.UTF8() + " " + audio.UTF8());
}

void CPhotoDisc::PrepareToWrite(CProgressIndicator* progress)
{
    CDataFilesNFolders* data = GetFilesNFolders();
    // Without a volume or with another kind of builder, the layout is skipped and the write is
    // prepared as usual.
    if (auto* builder = data ? dynamic_cast<CHFSBuilder*>(data->GetBuilder()) : nullptr)
        fLayout.Apply(*builder);
    CDisc::PrepareToWrite(progress);
}

void CPhotoDisc::DoneWriting()
{
    CDisc::DoneWriting();
    CDataFilesNFolders* data = GetFilesNFolders();
    if (auto* builder = data ? dynamic_cast<CHFSBuilder*>(data->GetBuilder()) : nullptr)
        fLayout.Restore(*builder);
}

void CPhotoDisc::Save(CVeskoSaver& saver)
{
    // Without loaded preferences the project is saved with auto-open on.
    const bool open = gPrefs ? gPrefs->GetVolumeAutoOpenForPhotoDisc() : true;
    saver.SaveConfigurationKey(kAutoOpenKey, open ? kCFBooleanTrue : kCFBooleanFalse);
    CDisc::Save(saver);
}

void CPhotoDisc::Open(CVeskoSaver& saver)
{
    CDisc::Open(saver);
    bool found = false;
    const bool open = saver.GetConfigurationKeyBool(kAutoOpenKey, &found);
    // Opening a project overwrites the program's preference, and a project without the key turns
    // it off.
    if (gPrefs)
        gPrefs->SetVolumeAutoOpenForPhotoDisc(found && open);
}
