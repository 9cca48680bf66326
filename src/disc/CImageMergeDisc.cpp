/*
 * Sets up a disc whose only track holds a pair of merged images, and hands questions about either
 * source on to that track's data. GetMerge looks the data up on each call and gives null when
 * track 1 is gone or holds another type; the forwarding methods then do nothing or answer false.
 * The static probes examine a file offered as a source and turn an exception into false.
 */
#include "disc/CImageMergeDisc.h"

#include "core/LException.h"
#include "core/Log.h"
#include "disc/CDataImage.h"
#include "disc/CMergeMacDiskWithISO.h"
#include "disc/UDiscImage.h"
#include "images/cd/UCueUtils.h"
#include "platform/Resources.h"

namespace {

bool Detect(const TFSSpec& file, tDiscImageDescription& description)
{
    // Starts from a blank description, so nothing from an earlier probe survives. Callers test the
    // result before the flags, because a throw can leave the description partly filled.
    description = tDiscImageDescription();
    description.imageSize = 0;
    try {
        return UDiscImage::DetectDiscImageType(file, description);
    } catch (...) {
        LogCaughtUnlessNotOfTheKind();
        return false;
    }
}

constexpr int16_t kMergedDiscName = 1;

}  // namespace

CImageMergeDisc::CImageMergeDisc() : CDisc(kTOCTypeData, kDiscTypeImageMerge, true)
{
    if (auto name = platform::GetIndexedString(kDiscKindNamesList, kMergedDiscName))
        fName = TCFString(*name);
    AddTrack(new CCDROMTrack(new CMergeMacDiskWithISO()), 1);
    fChanged = false;
}

bool CImageMergeDisc::IsReadyToWrite()
{
    CMergeMacDiskWithISO* merge = GetMerge();
    // Both halves must hold sectors: a Mac image of 5000 sectors beside an empty ISO slot is not
    // ready, and the base class is then not asked.
    return merge && merge->MacImage().GetNumSectors() > 0 && merge->ISOImage().GetNumSectors() > 0 &&
           CDisc::IsReadyToWrite();
}

bool CImageMergeDisc::IsBinCueImage(const TFSSpec& file, TFSSpec* bin)
{
    try {
        return UCueUtils::IsValidBinOrCueSpec(file, bin, nullptr);
    } catch (...) {
        LogCaughtUnlessNotOfTheKind();
        return false;
    }
}

bool CImageMergeDisc::IsMacImage(const TFSSpec& file)
{
    tDiscImageDescription description;
    return Detect(file, description) && (description.hasHFS || description.hasHFSPlus || description.hasUFS);
}

bool CImageMergeDisc::IsISOImage(const TFSSpec& file)
{
    tDiscImageDescription description;
    return Detect(file, description) && description.hasISO9660;
}

bool CImageMergeDisc::IsHybridImage(const TFSSpec& file)
{
    // A bin/cue image is turned down before detection, so it never counts as a hybrid. The null
    // says that the bin file's location is not wanted.
    if (IsBinCueImage(file, nullptr))
        return false;
    tDiscImageDescription description;
    return Detect(file, description) && UDiscImage::IsHybridDescription(description);
}

CMergeMacDiskWithISO* CImageMergeDisc::GetMerge() const
{
    CTrack* first = NthTrack(1);
    return first ? dynamic_cast<CMergeMacDiskWithISO*>(first->GetTrackData()) : nullptr;
}

void CImageMergeDisc::GetMacDescription(TCFString& name, TCFString& detail, TCFString* more)
{
    if (CMergeMacDiskWithISO* merge = GetMerge())
        merge->GetMacDescription(name, detail, more);
}

void CImageMergeDisc::GetISODescription(TCFString& name, TCFString& detail, TCFString* more)
{
    if (CMergeMacDiskWithISO* merge = GetMerge())
        merge->GetISODescription(name, detail, more);
}

void CImageMergeDisc::GetTotalSize(TCFString& text)
{
    // Emptied first, so the text is blank without merge data; the two description getters leave
    // their arguments untouched in that case.
    text = TCFString();
    if (CMergeMacDiskWithISO* merge = GetMerge())
        merge->GetTotalSize(text);
}

bool CImageMergeDisc::GetMacFSSpec(TFSSpec& file)
{
    CMergeMacDiskWithISO* merge = GetMerge();
    return merge && merge->GetMacFSSpec(file);
}

bool CImageMergeDisc::GetISOFSSpec(TFSSpec& file)
{
    CMergeMacDiskWithISO* merge = GetMerge();
    return merge && merge->GetISOFSSpec(file);
}

void CImageMergeDisc::RestoreImagesChangedFlag(bool changed)
{
    if (CMergeMacDiskWithISO* merge = GetMerge())
        merge->RestoreImagesChangedFlag(changed);
}
