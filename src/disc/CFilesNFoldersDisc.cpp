/*
 * Builds a data disc around a single ISO 9660 track at position 1 and finds that track's volume
 * again by type.
 */
#include "disc/CFilesNFoldersDisc.h"

#include "disc/CDataFilesNFolders.h"
#include "platform/Resources.h"

CFilesNFoldersDisc::CFilesNFoldersDisc() : CDisc(kTOCTypeData, kDiscTypeData, true)
{
    if (auto name = platform::GetIndexedString(kDiscKindNamesList, 4))
        fName = TCFString(*name);
    AddTrack(CreateNewDataTrack(), 1);
    // Cleared last, so the setup above does not count as a change.
    fChanged = false;
}

CTrack* CFilesNFoldersDisc::CreateNewDataTrack()
{
    return new CCDROMTrack(new CDataISO9660());
}

CDataFilesNFolders* CFilesNFoldersDisc::GetFilesNFolders() const
{
    CTrack* first = NthTrack(1);
    return first ? dynamic_cast<CDataFilesNFolders*>(first->GetTrackData()) : nullptr;
}
