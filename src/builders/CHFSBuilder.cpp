/*
 * Holds the settings of a Mac volume on top of the ISO builder's tree. The autorun path, the
 * clean-up of the root and the counts all work through that inherited tree and its names.
 * Preparing a build ends in an exception.
 */
#include "builders/CHFSBuilder.h"

#include "core/LException.h"
#include "platform/Errors.h"

#include <QStringList>

CHFSBuilder::CHFSBuilder(uint8_t fileSystemType)
{
    SetFileSystemType(fileSystemType);
    SetNaming(kISONamingLong);
}

void CHFSBuilder::SetFileSystemType(uint8_t type)
{
    if (type < kHFS || type > kHFSPlusHybrid)
        LException::Throw(kErrParam);
    fFileSystemType = type;
    MarkChanged();
}

// Switches between the plain and hybrid form within the same family: kHFSPlus becomes
// kHFSPlusHybrid, and kHFS becomes kHFSHybrid.
void CHFSBuilder::SetIsHybrid(bool hybrid)
{
    const bool plus = fFileSystemType == kHFSPlus || fFileSystemType == kHFSPlusHybrid;
    SetFileSystemType(plus ? (hybrid ? kHFSPlusHybrid : kHFSPlus) : (hybrid ? kHFSHybrid : kHFS));
}

void CHFSBuilder::SetWindowsAutorunAppPath(const TCFString& path, bool lookUp)
{
    fAutorunSet = !path.IsEmpty();
    if (!lookUp || path.IsEmpty()) {
        fAutorunPath = path;
        return;
    }
    // The DOS form: the ISO names of each part of the path, joined with "\".
    CISODir* dir = nullptr;
    QStringList parts;
    for (const QString& part : path.Ref().split('/', Qt::SkipEmptyParts)) {
        CISODir* d = dir ? dir : GetRoot();
        const int32_t index = d ? d->FindMacName(TCFString(part)) : 0;
        if (index == 0) {
            parts << part;
            continue;
        }
        QString iso = d->NodeAt(index)->info.isoName.Ref();
        // An ISO name without an extension ends with a dot, which the DOS path does not carry: the
        // names TOOLS and README. give TOOLS\README.
        if (iso.endsWith('.'))
            iso.chop(1);
        parts << iso;
        dir = d->GetSubDir(index);
    }
    fAutorunPath = TCFString(parts.join('\\'));
}

TCFString CHFSBuilder::GetWindowsAutorunAppPath(bool* isSet) const
{
    if (isSet)
        *isSet = fAutorunSet;
    return fAutorunPath;
}

// The results are ignored, so a name that the root lacks is passed over.
void CHFSBuilder::RemoveDesktopFiles()
{
    for (const char* name : {"Desktop DB", "Desktop DF", ".DS_Store"})
        Remove(nullptr, TCFString(name));
}

void CHFSBuilder::RemoveBackgroundPictureFile()
{
    const TFSSpec& picture = GetBackgroundPictureSpec();
    if (GetRoot() == nullptr || !picture.IsValid())
        return;
    CISODir* dir = nullptr;
    int32_t index = 0;
    // A picture that lies in a subfolder is left there; just one directly in the root is taken out
    // of the tree.
    if (GetRoot()->FindFSSpec(picture, dir, index) && dir == GetRoot())
        Remove(dir, index);
}

void CHFSBuilder::GetHFSPlusTreeInfo(int32_t& folders, int32_t& files, int32_t& blocks,
                                     int32_t& catalogBlocks, CISODir* dir)
{
    tISOTreeInfo info;
    GetInfo(info, dir);
    folders = info.numFolders;
    files = info.numFiles + info.otherCount;
    blocks = static_cast<int32_t>(info.sectors + info.otherSectors);
    // A catalog node of 4 KB holds about 16 records.
    catalogBlocks = (folders + files) / 16 + 1;
}

void CHFSBuilder::PrepareToBuild(CProgressIndicator* /*progress*/)
{
    LException::Throw(kErrUnimplemented, TCFString("Writing Mac OS (HFS) volumes is not available."));
}
