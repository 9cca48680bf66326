/*
 * Makes discs and track data from their numeric type codes, passes messages to whatever listener
 * is installed, and answers questions about the source discs that tracks draw on. Four
 * process-wide hooks connect it to higher layers: two makers, a fade dialog and a message
 * receiver. Both factories ask their maker first and turn to the built-in classes only when it
 * answers null. The track queries share one pattern, walking the disc's tracks and skipping those
 * without data.
 */
#include "disc/UDisc.h"

#include "disc/CDVDDisc.h"
#include "disc/CDataAudioDiscSegment.h"
#include "disc/CDataFilesNFolders.h"
#include "disc/CDataHFSVolume.h"
#include "disc/CDataImage.h"
#include "disc/CDataSound.h"
#include "disc/CFilesNFoldersDisc.h"
#include "disc/CImageMergeDisc.h"
#include "disc/CMergeMacDiskWithISO.h"
#include "disc/CPhotoDisc.h"

#include <atomic>

namespace {

// The hooks are atomic, so installing one on one thread while another reads it never yields a torn
// pointer. Null means not installed.
std::atomic<UDisc::FeatureDiscMaker> sFeatureDiscMaker{nullptr};
std::atomic<UDisc::FadeDialog> sFadeDialog{nullptr};
std::atomic<UTrackData::FeatureTrackDataMaker> sFeatureTrackDataMaker{nullptr};

}  // namespace

UDisc::FeatureDiscMaker UDisc::SetFeatureDiscMaker(FeatureDiscMaker maker)
{
    return sFeatureDiscMaker.exchange(maker);
}

UDisc::FadeDialog UDisc::SetFadeDialog(FadeDialog dialog)
{
    return sFadeDialog.exchange(dialog);
}

UDisc::FadeDialog UDisc::GetFadeDialog()
{
    return sFadeDialog.load();
}

CDisc* UDisc::NewDisc(int16_t type)
{
    // One load into a local serves both the test and the call, so a maker uninstalled in between
    // cannot turn the call into one through null. Coming first, it can also replace a built-in
    // type.
    if (const FeatureDiscMaker maker = sFeatureDiscMaker.load())
        if (CDisc* disc = maker(type))
            return disc;
    switch (type) {
    // The DVD copies are data DVDs; their own kind of disc refines this one.
    case kDiscTypeCopyDisc:
    // These five labels share one class, so the type is passed on to tell them apart; the classes
    // below each serve a single type and need none.
    case kDiscTypeCopyImage:
    case kDiscTypeCopyFolder:
    case kDiscTypeCopyTitles:
    case kDiscTypeCompilation: return new CDVDDisc(type);
    case kDiscTypeData: return new CFilesNFoldersDisc();
    case kDiscTypeImageMerge: return new CImageMergeDisc();
    case kDiscTypePhoto: return new CPhotoDisc();
    // Audio (1), for example, ends here unless the installed maker takes it, so callers must check
    // for null.
    default: return nullptr;
    }
}

bool UDisc::DiscTypeSupported(int16_t type)
{
    // The write path and the merge and photo features make these kinds themselves; a document never
    // switches to them.
    if (type == kDiscTypeData || type == kDiscTypeImageMerge || type == kDiscTypePhoto)
        return false;
    // Support is found by really making a disc, which the pointer deletes on return. Types of an
    // installed maker therefore count too, and the answer changes with the maker.
    std::unique_ptr<CDisc> disc(NewDisc(type));
    return disc != nullptr;
}

bool UDisc::PreCache(CDisc* disc, CProgressIndicator* progress)
{
    // Only copies of source discs cache anything, and they do it themselves.
    return disc && disc->PrecacheTime(progress);
}

namespace {
std::atomic<IDiscMessages*> sMessages{nullptr};
}

IDiscMessages* UDisc::SetMessages(IDiscMessages* messages)
{
    return sMessages.exchange(messages);
}

void UDisc::PostMessage(int16_t list, int16_t index, const std::array<TCFString, 4>& params)
{
    // The receiver is not owned here: whoever installs it must keep it alive until it is
    // uninstalled and calls in progress have returned.
    if (IDiscMessages* messages = sMessages.load())
        messages->PostMessage(list, index, params);
}

void UDisc::PostError(int16_t list, int16_t index, const std::array<TCFString, 4>& params)
{
    if (IDiscMessages* messages = sMessages.load())
        messages->PostError(list, index, params);
}

void UDisc::PostErrorText(const TCFString& text)
{
    if (IDiscMessages* const messages = sMessages.load())
        messages->PostErrorText(text);
}

void UDisc::PostText(const TCFString& text)
{
    if (IDiscMessages* messages = sMessages.load())
        messages->PostText(text);
}

void UDisc::UpdateTrackTitles(CDisc* disc)
{
    if (!disc)
        return;
    // Track numbers start at 1, so the last one equals the count.
    for (int16_t n = 1; n <= disc->GetNumTracks(); ++n)
        if (CTrackData* data = disc->NthTrack(n)->GetTrackData())
            data->CacheDescription();
}

void UDisc::GetOfflineDiscs(CDisc* disc, CArray& ids)
{
    // The ids are read and added through uint32_t variables, so an array with another element size
    // is left untouched.
    if (!disc || ids.GetElementSize() != static_cast<int32_t>(sizeof(uint32_t)))
        return;
    for (int16_t n = 1; n <= disc->GetNumTracks(); ++n) {
        CTrackData* data = disc->NthTrack(n)->GetTrackData();
        if (!data || data->IsAvailable())
            continue;
        const uint32_t id = data->GetDiscID();
        if (id == 0)
            continue;
        bool known = false;
        // The search also covers ids the caller had put in before: with 7 in the array and offline
        // tracks from discs 7, 9 and 9, only one 9 is added.
        for (int32_t i = 1; i <= ids.GetNumItems() && !known; ++i) {
            uint32_t seen = 0;
            ids.GetArrayItem(&seen, i);
            known = seen == id;
        }
        if (!known)
            ids.Add(&id);
    }
}

bool UDisc::DiscReferencesAudioCD(CDisc* disc, uint32_t id)
{
    // Without the test for 0, an id of 0 would match every track whose data comes from no source
    // disc.
    if (!disc || id == 0)
        return false;
    for (int16_t n = 1; n <= disc->GetNumTracks(); ++n) {
        CTrackData* data = disc->NthTrack(n)->GetTrackData();
        if (data && data->GetDiscID() == id)
            return true;
    }
    return false;
}

bool UDisc::TrackDataIsOnAudioCD(CTrack* track)
{
    return track && track->GetTrackData() && track->GetTrackData()->GetDiscID() != 0;
}

UTrackData::FeatureTrackDataMaker UTrackData::SetFeatureTrackDataMaker(FeatureTrackDataMaker maker)
{
    return sFeatureTrackDataMaker.exchange(maker);
}

CTrackData* UTrackData::CreateTrackData(int16_t code)
{
    if (const FeatureTrackDataMaker maker = sFeatureTrackDataMaker.load())
        if (CTrackData* data = maker(code))
            return data;
    switch (code) {
    case kTrackDataISO9660: return new CDataISO9660();
    case kTrackDataHFSVolume: return new CDataHFSVolume();
    case kTrackDataImage: return new CDataImage();
    case kTrackDataFilesNFolders: return new CDataFilesNFolders();
    case kTrackDataXAImage: return new CDataXAImage();
    case kTrackDataSound: return new CDataSound();
    case kTrackDataAudioDiscSegment: return new CDataAudioDiscSegment();
    case kTrackDataUDF: return new CDataUDF();
    case kTrackDataMergeMacDiskWithISO: return new CMergeMacDiskWithISO();
    default: return nullptr;
    }
}
