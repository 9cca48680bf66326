/*
 * Keeps a disc as an ordered list of tracks numbered from 1 and carries it from editing through
 * writing to the project file. The disc deletes its tracks when it goes, except for audio tracks
 * leased from another disc, which return to their lender. Edits such as adding a track or renaming
 * the disc set a changed flag, and WasChanged also asks the data of each track. Fades are
 * addressed by the position between tracks and stored in the sound data beside it. Writing goes
 * through the global recorder, with PrepareToWrite and DoneWriting passed on to each track's data.
 * Save and Open must agree field by field.
 */
#include "disc/CDisc.h"

#include "audio/items/KRVFQuickFade.h"
#include "core/Failure.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/threads/LXMainThreadSwitcher.h"
#include "disc/CDataFilesNFolders.h"
#include "disc/CDataSound.h"
#include "disc/CDiscSpanner.h"
#include "disc/CVeskoSaver.h"
#include "disc/Records.h"
#include "disc/UDisc.h"
#include "images/compressed/CImageFileFormats.h"
#include "platform/Resources.h"
#include "recording/CRecorder.h"
#include "recording/CThreadSafeProgressIndicator.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>

using namespace disc_records;

namespace {

// Held while the disc-written dialog or the question that stops a write is up, so the two never overlap.
std::mutex sCancelBurnDialogMutex;

}  // namespace

CDisc::CDisc(int16_t tocType, int16_t discType, bool canVerify)
    : fTOCType(tocType), fDiscType(discType), fCanVerify(canVerify)
{
    // Whoever writes a disc as an image file can ask for a compressed or encrypted one.
    CImageFileFormats::InstallDefault();
    // The disc type is the index into the string list; a type without an entry leaves the name
    // empty.
    if (auto name = platform::GetIndexedString(kDiscNamesList, discType))
        fName = TCFString(*name);
}

CDisc::~CDisc()
{
    // An exception leaving a destructor would end the program, so failures are logged here
    // instead.
    try {
        // Borrowed tracks go back to their disc rather than being deleted with this one, and lent ones
        // come home before this disc goes.
        if (fLender)
            RemoveAudioTracks();
        if (fBorrower)
            fBorrower->RemoveAudioTracks();
        DisposeTracks();
    } catch (...) {
        LogCaught();
        // A dependent that fails while the tracks go cannot keep the disc alive.
    }
}

void CDisc::SetDiscSubtype(int32_t subtype)
{
    if (subtype != fSubtype) {
        fSubtype = subtype;
        SetChanged(true);
    }
}

// ---- tracks

int16_t CDisc::GetNumAudioTracks() const
{
    // Counts leased audio tracks as well, since they stand in this disc's list while they are
    // borrowed.
    int16_t count = 0;
    for (int16_t n = 1; n <= TrackCount(); ++n)
        if (NthTrack(n)->GetTrackType() == CTrack::kAudioTrack)
            ++count;
    return count;
}

// Answers null outside 1 to TrackCount(). Loops that stay within that range use the result
// unchecked; callers with a number from elsewhere have to test it.
CTrack* CDisc::NthTrack(int16_t n) const
{
    if (n < 1 || n > TrackCount())
        return nullptr;
    CTrack* track = nullptr;
    fTracks.GetArrayItem(&track, n);
    return track;
}

void CDisc::AddTrack(CTrack* track, int16_t position)
{
    if (!track)
        LException::Throw(kErrParam);
    // Any position is accepted and brought into range: with three tracks, 0 inserts at 1 and 32000
    // appends at 4. From here on the disc owns the track.
    const int32_t at = std::clamp<int32_t>(position, 1, TrackCount() + 1);
    fTracks.InsertAtIndex(&track, at);
    SetChanged(true);
}

// Hands over the data of all tracks in disc order, including tracks that are not sound, so it has
// to run again after the order of the tracks changes.
void CDisc::FixSoundItems()
{
    std::vector<CTrackData*> data;
    for (int16_t n = 1; n <= TrackCount(); ++n)
        data.push_back(NthTrack(n)->GetTrackData());
    CDataSound::LinkSoundItems(data);
}

namespace {

// One CD sector of sound, 1/75 second.
constexpr double kSectorTicks = KDuration::kTicksPerSecond / 75;

// The sound data of track n; kErrParam for a track that is missing or no sound track.
CDataSound& SoundOfTrack(const CDisc& disc, int n)
{
    CTrack* track = disc.NthTrack(int16_t(n));
    auto* sound = track ? dynamic_cast<CDataSound*>(track->GetTrackData()) : nullptr;
    if (sound == nullptr)
        LException::Throw(kErrParam);
    return *sound;
}

// The sound that is left after both trims. Trims longer than the sound give 0 rather than a
// negative length, so it can serve as an upper limit for a fade.
KDuration TrimmedLength(CDataSound& sound)
{
    KDuration length, start, end;
    sound.GetTrimInfo(length, start, end);
    return KDuration{std::max(0.0, length.ticks - start.ticks - end.ticks)};
}

// Position p is the place after track p, and 0 is the place before the first track. With three
// tracks, 0 is a fade-in, 1 and 2 are crossfades, 3 is a fade-out and 4 is kErrParam. A disc
// without tracks has no valid position.
UDisc::FadeKind KindAt(int position, int tracks)
{
    if (position < 0 || position > tracks || tracks < 1)
        LException::Throw(kErrParam);
    if (position == 0)
        return UDisc::kFadeIn;
    return position == tracks ? UDisc::kFadeOut : UDisc::kCrossfade;
}

// Sets the fade at the position, or clears it for a null fade.
void SetFade(CDisc& disc, int position, const KRVFQuickFade* fade)
{
    const int tracks = disc.GetNumTracks();
    const UDisc::FadeKind kind = KindAt(position, tracks);
    const KRVFSavedInfo none;
    // The outer fades concern one sound only, so they need neither the linking nor the lock of the
    // crossfade below.
    if (kind != UDisc::kCrossfade) {
        CDataSound& sound = SoundOfTrack(disc, kind == UDisc::kFadeIn ? 1 : tracks);
        KRVFSavedInfo fades = sound.GetFades();
        const KRVFSavedInfo::Fade& which =
            kind == UDisc::kFadeIn ? KRVFSavedInfo::kFadeIn : KRVFSavedInfo::kFadeOut;
        // The old fade is cleared first in both cases, so a null fade needs no more than this; the
        // sound's other fade stays as it was.
        fades.CopyFade(which, none);
        if (fade != nullptr) {
            // A fade cannot be longer than the trimmed sound: ten seconds asked of a six-second
            // sound become six.
            const KDuration length{std::clamp(fade->length.ticks, 0.0, TrimmedLength(sound).ticks)};
            if (kind == UDisc::kFadeIn) {
                fades.fadeInStart = KDuration{0};
                fades.fadeInEnd = length;
            } else {
                // Fade-out times count from the end of the sound, so a five-second fade runs from
                // minus five seconds to 0.
                fades.fadeOutStart = KDuration{-length.ticks};
                fades.fadeOutEnd = KDuration{0};
            }
            fades.*which.curve = fade->curve;
        }
        sound.SetFades(fades);
        return;
    }
    CDataSound& first = SoundOfTrack(disc, position);
    CDataSound& second = SoundOfTrack(disc, position + 1);
    // The overlap only sounds between linked items.
    disc.FixSoundItems();
    // Held from reading both sounds' fades until both are written back, so that an edit of the
    // links under the same lock cannot come between.
    const StXMutex linking(CDataSound::GetLinkEditMutex());
    KRVFSavedInfo out = first.GetFades();
    KRVFSavedInfo in = second.GetFades();
    out.CopyFade(KRVFSavedInfo::kFadeOut, none);
    in.CopyFade(KRVFSavedInfo::kFadeIn, none);
    // With a null fade both stay 0, and storing them below removes the crossfade.
    KDuration overlap{0};
    // Half of the overlap rounded down to a whole sector: an overlap of five sectors gives 2.5, so
    // the boundary lies at two.
    KDuration boundary{0};
    if (fade != nullptr) {
        overlap = KDuration{std::clamp(fade->length.ticks, 0.0,
                                       std::min(TrimmedLength(first).ticks, TrimmedLength(second).ticks))};
        // The tracks meet in the middle of the crossfade, on a whole sector, so that a track of whole
        // sectors leaves no silence padding at the join.
        boundary = KDuration{std::floor(overlap.ticks / 2 / kSectorTicks) * kSectorTicks};
        out.fadeOutStart = KDuration{-overlap.ticks};
        out.fadeOutEnd = KDuration{0};
        out.fadeOutCurve = fade->curve;
        in.fadeInStart = KDuration{0};
        in.fadeInEnd = overlap;
        in.fadeInCurve = fade->curve;
    }
    // Overlap and boundary are stored with the first sound only, and GetFadeAt reads them there.
    // The second sound gets just its fade-in, as long as the overlap.
    first.SetFadesAndCrossfade(out, overlap, boundary);
    second.SetFades(in);
}

}  // namespace

void CDisc::ClearFade(int position)
{
    SetFade(*this, position, nullptr);
}

// Shows no dialog itself: the given fade is applied at once, shortened if the sounds are too short
// for it.
void CDisc::DoQuickfadeDialog(int position, const KRVFQuickFade& fade)
{
    SetFade(*this, position, &fade);
}

// The counterpart of SetFade. A length of 0 means that there is no fade at the position, which
// DoFadeDialog relies on.
KRVFQuickFade CDisc::GetFadeAt(int position)
{
    const int tracks = GetNumTracks();
    const UDisc::FadeKind kind = KindAt(position, tracks);
    KRVFQuickFade fade;
    if (kind == UDisc::kCrossfade) {
        CDataSound& first = SoundOfTrack(*this, position);
        KDuration boundary;
        first.GetCrossfade(fade.length, boundary);
        // SetFade gives both sides of a crossfade the same curve, so the one of the first sound is
        // enough.
        fade.curve = first.GetFades().fadeOutCurve;
    } else if (kind == UDisc::kFadeIn) {
        const KRVFSavedInfo fades = SoundOfTrack(*this, 1).GetFades();
        // Only the part inside the sound counts: a fade-in from -2 to 5 has length 5, and one that
        // ends before it starts has length 0.
        fade.length =
            KDuration{std::max(0.0, fades.fadeInEnd.ticks - std::max(0.0, fades.fadeInStart.ticks))};
        fade.curve = fades.fadeInCurve;
    } else {
        const KRVFSavedInfo fades = SoundOfTrack(*this, tracks).GetFades();
        // Mirrors the fade-in with 0 as the end of the sound: a fade-out from -5 to 3 has length
        // 5.
        fade.length =
            KDuration{std::max(0.0, std::min(0.0, fades.fadeOutEnd.ticks) - fades.fadeOutStart.ticks)};
        fade.curve = fades.fadeOutCurve;
    }
    return fade;
}

// Answers false and changes nothing when the dialog is declined. The position is checked first,
// then the presence of a dialog, for which kErrUnimplemented is thrown if none is installed.
bool CDisc::DoFadeDialog(int position)
{
    const UDisc::FadeKind kind = KindAt(position, GetNumTracks());
    const UDisc::FadeDialog dialog = UDisc::GetFadeDialog();
    if (dialog == nullptr)
        LException::Throw(kErrUnimplemented);
    KRVFQuickFade fade = GetFadeAt(position);
    if (fade.length.ticks <= 0) {
        // A fade not made yet starts as the shortest standard one.
        fade = kind == UDisc::kFadeIn    ? KRVFQuickFade::sStandardFadeins[0]
               : kind == UDisc::kFadeOut ? KRVFQuickFade::sStandardFadeouts[0]
                                         : KRVFQuickFade::sStandardCrossfades[0];
    }
    UDisc::FadeSite site;
    site.kind = kind;
    // For a crossfade the position is the number of the track before it, and for a fade-out it
    // equals the last track's number; only the fade-in at position 0 needs translating to track 1.
    site.track = int16_t(kind == UDisc::kFadeIn ? 1 : position);
    site.title = SoundOfTrack(*this, site.track).GetTitle();
    if (kind == UDisc::kCrossfade) {
        site.nextTrack = int16_t(position + 1);
        site.nextTitle = SoundOfTrack(*this, site.nextTrack).GetTitle();
    }
    if (!dialog(site, fade))
        return false;
    SetFade(*this, position, &fade);
    return true;
}

// Takes the track out without deleting it, so the caller must keep or delete it. Answers null for
// a number that is not on the disc, and the disc then stays unchanged.
CTrack* CDisc::RemoveTrack(int16_t n)
{
    CTrack* track = NthTrack(n);
    if (track) {
        fTracks.DeleteItem(n);
        // A borrowed track taken out belongs to whoever took it.
        std::erase(fLeased, track);
        SetChanged(true);
    }
    return track;
}

void CDisc::DisposeTrack(int16_t n)
{
    // Deleting null does nothing, so a number outside the disc is harmless here.
    delete RemoveTrack(n);
}

void CDisc::DisposeTracks()
{
    // Removes from the end, so no remaining track is renumbered on the way.
    while (TrackCount() > 0)
        DisposeTrack(TrackCount());
}

void CDisc::DisposeAudioTracks()
{
    // Runs backwards because each removal moves the later tracks down by one; going forwards, the
    // track after a removed one would be skipped.
    for (int16_t n = TrackCount(); n >= 1; --n)
        if (NthTrack(n)->GetTrackType() == CTrack::kAudioTrack)
            DisposeTrack(n);
}

// Moves the audio tracks of the source to the end of this disc, for a time and without copying
// them. The lists are edited directly rather than through AddTrack and RemoveTrack, so neither
// disc is marked as changed.
void CDisc::LeaseAudioTracks(CDisc* source)
{
    if (!source || source == this)
        LException::Throw(kErrParam);
    // Returns what this disc has borrowed before, as fLeased and fLender can describe one lender
    // only. The next step does the same for a disc that still borrows from the source, so that its
    // audio tracks are home before they are lent again.
    RemoveAudioTracks();
    if (source->fBorrower)
        source->fBorrower->RemoveAudioTracks();
    for (int16_t n = 1; n <= source->TrackCount();) {
        CTrack* track = source->NthTrack(n);
        if (track->GetTrackType() != CTrack::kAudioTrack) {
            ++n;
            continue;
        }
        // After the deletion the next track has moved to number n, so n stays as it is. With data,
        // audio, audio, both audio tracks are taken at n = 2.
        source->fTracks.DeleteItem(n);
        fLeased.push_back(track);
        fTracks.InsertAtIndex(&track, TrackCount() + 1);
    }
    // The two pointers belong together: either disc can end the lease, and the destructor of each
    // relies on them.
    fLender = source;
    source->fBorrower = this;
}

// Ends a lease by appending the leased tracks to the lender in the order they were taken. Audio
// tracks that this disc owns itself stay, and without a lease the call does nothing.
void CDisc::RemoveAudioTracks()
{
    for (CTrack* track : fLeased)
        for (int16_t n = 1; n <= TrackCount(); ++n)
            if (NthTrack(n) == track) {
                // Only the pointer leaves this list; the track itself lives on and belongs to the
                // lender again.
                fTracks.DeleteItem(n);
                fLender->fTracks.InsertAtIndex(&track, fLender->TrackCount() + 1);
                break;
            }
    fLeased.clear();
    // Both ends are cleared together, or the lender would later call a disc that no longer holds
    // its tracks.
    if (fLender)
        fLender->fBorrower = nullptr;
    fLender = nullptr;
}

// The first data track decides, even if it has no data attached; later data tracks are not looked
// at.
CTrackData* CDisc::GetDataTrackData() const
{
    for (int16_t n = 1; n <= TrackCount(); ++n) {
        CTrack* track = NthTrack(n);
        if (track->GetTrackType() == CTrack::kDataTrack)
            return track->GetTrackData();
    }
    return nullptr;
}

CBuilder* CDisc::GetBuilder() const
{
    CTrackData* data = GetDataTrackData();
    return data ? data->GetVolumeBuilder() : nullptr;
}

bool CDisc::IsMode1SingleTrack() const
{
    return TrackCount() == 1 && NthTrack(1)->GetTrackType() == CTrack::kDataTrack &&
           NthTrack(1)->GetMode() == 1;
}

void CDisc::ChooseData(const TFSSpec* file, void* which)
{
    // An audio disc ignores the request silently, whereas any other disc without data in its first
    // track is an error.
    if (IsAudioDisc())
        return;
    CTrack* first = NthTrack(1);
    if (!first || !first->GetTrackData())
        LException::Throw(kErrParam);
    first->GetTrackData()->UseFSSpec(file, which);
    SetChanged(true);
}

// ---- names and descriptions

void CDisc::SetDiscName(const TCFString& name)
{
    if (!(name == fName)) {
        fName = name;
        SetChanged(true);
    }
}

void CDisc::GetDescription(TCFString& name, TCFString& text)
{
    name = fName;
    TCFString line1;
    // The second line of the description goes into a local and is dropped, since this form has
    // room for one only.
    GetDataDescription(name, text, &line1);
}

void CDisc::GetDataDescription(TCFString& title, TCFString& line1, TCFString* line2)
{
    title = fName;
    line1 = TCFString();
    if (line2)
        *line2 = TCFString();
    if (CTrackData* data = GetDataTrackData()) {
        // The name reported by the data is received but not used: the title is always the disc's
        // own name.
        TCFString name;
        data->GetDescription(name, line1, line2);
    }
}

TCFString CDisc::GetAudioTrackDescription()
{
    const int16_t count = GetNumAudioTracks();
    if (count == 0)
        return {};
    return TCFString::CFPrintf(count == 1 ? "%d audio track" : "%d audio tracks", int(count));
}

void CDisc::GetDiscLabelDescriptions(TCFString& line1, TCFString& line2)
{
    line1 = fName;
    TCFString title;
    GetDataDescription(title, line2, nullptr);
}

// ---- changed state

bool CDisc::WasChanged(bool hasFile) const
{
    // A disc with neither a file nor tracks does not count as changed, even if its flag is set,
    // for instance by a new name.
    if (fChanged)
        return hasFile || TrackCount() > 0;
    for (int16_t n = 1; n <= TrackCount(); ++n) {
        CTrackData* data = NthTrack(n)->GetTrackData();
        if (data && data->WasChanged())
            return true;
    }
    return false;
}

// Setting the flag concerns the disc only, but clearing it also clears the flag of each track's
// data, because WasChanged would otherwise still answer true.
void CDisc::SetChanged(bool changed)
{
    fChanged = changed;
    if (!changed)
        for (int16_t n = 1; n <= TrackCount(); ++n)
            if (CTrackData* data = NthTrack(n)->GetTrackData())
                data->RestoreChangedFlag(false);
}

// ---- options

void CDisc::SetNumCopies(int32_t copies)
{
    fOptions.numCopies = std::max(1, copies);
}

void CDisc::GetDiscOptions(tDiscOptions* options) const
{
    if (options)
        *options = fOptions;
}

void CDisc::SetDiscOptions(const tDiscOptions* options)
{
    if (options && !(*options == fOptions)) {
        fOptions = *options;
        fOptions.numCopies = std::max(1, fOptions.numCopies);
        SetChanged(true);
    }
}

// Takes ownership of the reference and deletes the one held before; GetDiscReference lends the
// pointer without giving it away.
void CDisc::SetDiscReference(CDiscReference* reference, bool flag)
{
    fReference.reset(reference);
    fReferenceFlag = flag;
}

CDiscReference* CDisc::GetDiscReference(bool& flag) const
{
    flag = fReferenceFlag;
    return fReference.get();
}

bool CDisc::GetImageFile(TFSSpec& file) const
{
    // Without an image file the caller's variable is left untouched, so the answer has to be
    // checked before it is used.
    if (fHasImageFile)
        file = fImageFile;
    return fHasImageFile;
}

void CDisc::SetImageFile(const TFSSpec& file)
{
    fImageFile = file;
    fHasImageFile = true;
}

TCFString CDisc::GetImageFileName() const
{
    return fHasImageFile ? fImageFile.GetName() : TCFString();
}

// ---- CD-Text, UPC, offsets

TCFString CDisc::GetCDTextInfo(int32_t track, int32_t index) const
{
    // Index 0 is the title and 1 the performer; track 0 stands for the disc itself. Anything else
    // that does not exist gives an empty text rather than an error.
    if (index != 0 && index != 1)
        return {};
    if (track == 0)
        return fCDText[index];
    CTrack* t = NthTrack(static_cast<int16_t>(track));
    return t && t->GetTrackData() ? t->GetTrackData()->GetCDTextInfo(index) : TCFString();
}

void CDisc::SetCDTextInfo(int32_t track, int32_t index, const TCFString& text)
{
    // The range check comes first because the track is used further down without a test for null.
    if ((index != 0 && index != 1) || track < 0 || track > TrackCount())
        return;
    if (track == 0) {
        if (!(fCDText[index] == text)) {
            fCDText[index] = text;
            SetChanged(true);
        }
        return;
    }
    // A track's text is stored in its data and the disc's own flag is not set here; WasChanged
    // asks the data as well.
    if (CTrackData* data = NthTrack(static_cast<int16_t>(track))->GetTrackData())
        data->SetCDTextInfo(index, text);
}

void CDisc::GetUPC(unsigned char* upc) const
{
    // Copies the whole field, a length byte and up to 13 characters, so the buffer needs 14 bytes
    // even for a shorter code.
    std::copy(fUPC.begin(), fUPC.end(), upc);
}

void CDisc::SetUPC(const unsigned char* upc)
{
    if (!upc || upc[0] > 13)
        return;
    // Clears what a longer earlier code would leave behind: a code of 12 characters copies 13
    // bytes and the last one stays 0.
    fUPC.fill(0);
    std::copy(upc, upc + 1 + upc[0], fUPC.begin());
    SetChanged(true);
}

// Reads back one value for each kind: the first track gives its start and the end offset, and the
// second track gives the start of all others. Values without a track to read them from are 0.
void CDisc::GetOffsets(uint16_t& others, uint16_t& first, uint16_t& end) const
{
    others = first = end = 0;
    if (CTrack* one = NthTrack(1)) {
        first = one->GetStartOffset();
        end = one->GetEndOffset();
    }
    if (CTrack* two = NthTrack(2))
        others = two->GetStartOffset();
}

void CDisc::SetOffsets(uint16_t others, uint16_t first, uint16_t end)
{
    // The end offset goes to every track, but the start of the first track is set apart from the
    // rest.
    for (int16_t n = 1; n <= TrackCount(); ++n)
        NthTrack(n)->SetOffsets(n == 1 ? first : others, end);
}

bool CDisc::GetSupportsOffsets() const
{
    CTrack* one = NthTrack(1);
    return one && one->SupportsOffsets();
}

// ---- sizes

void CDisc::CalcTrackStarts(int64_t* starts, int64_t* lengths)
{
    int32_t pregap = 0, postgap = 0;
    // The spacing depends on the recorder and applies to all tracks alike; each track's own pause
    // is added to it.
    CRecorder::GetRecorderDataTrackSpacing(this, &pregap, &postgap);
    int64_t position = 0;
    for (int16_t n = 1; n <= TrackCount(); ++n) {
        CTrack* track = NthTrack(n);
        // The first track starts at 0 whatever its pause. With no spacing, a track of 1000 sectors
        // and a second one with a pause of 150 start at 0 and 1150.
        if (n > 1)
            position += pregap + track->GetTrackPause();
        // A shorter track counts as 300 sectors, four seconds at 75 sectors a second, so one of
        // 100 sectors still moves the next start on by 300.
        const int64_t length = std::max<int64_t>(300, track->GetNumSectors());
        starts[n - 1] = position;
        lengths[n - 1] = length;
        position += length + postgap;
    }
}

// Answers 0 when the disc does not fit or the free space is unknown, 1 when it fits but leaves
// little room or has too many tracks to stay open, and 2 otherwise. A disc that fills the medium
// exactly still fits and gives 1.
int32_t CDisc::CheckDiscSize(bool reportWhenTooBig)
{
    int32_t err = kErrNoRecorder;
    int64_t freeSectors = 0;
    if (gRecorder)
        err = gRecorder->GetFreeSpace(&freeSectors);
    const int64_t size = CalcDiscSize(true, true);
    if (err == 0 && size > freeSectors)
        err = kErrMediumTooSmall;
    if (err != 0) {
        if (reportWhenTooBig) {
            // Only the size error has a text of its own; for other errors the text is empty and
            // the code has to speak for itself.
            const TCFString text =
                err == kErrMediumTooSmall
                    ? TCFString::CFPrintf(
                          "The disc needs %lld sectors, but the medium has room for only %lld.",
                          static_cast<long long>(size), static_cast<long long>(freeSectors))
                    : TCFString();
            ErrorAlert(err, &text);
        }
        return 0;
    }
    if (freeSectors - size <= kCloseDiscSpareSectors || TrackCount() > kMaxTracksForOpenDisc)
        return 1;
    return 2;
}

bool CDisc::IsReadyToWrite()
{
    if (TrackCount() == 0)
        return false;
    // One track without data, or with data that is not available, is enough to hold back the whole
    // disc.
    for (int16_t n = 1; n <= TrackCount(); ++n) {
        CTrackData* data = NthTrack(n)->GetTrackData();
        if (!data || !data->IsAvailable())
            return false;
    }
    return CalcDiscSize(false, false) > 0;
}

bool CDisc::AdjustTrackPauses(bool dao)
{
    // Data tracks after the first need the two-second pause that a track-at-once write leaves anyway.
    bool changed = false;
    // Starts at 2, since the pause of the first track is left alone. 150 sectors are two seconds;
    // longer pauses stay, and with dao set nothing is changed.
    for (int16_t n = 2; n <= TrackCount(); ++n) {
        CTrack* track = NthTrack(n);
        if (track->GetTrackType() == CTrack::kDataTrack && !dao && track->GetTrackPause() < 150) {
            track->SetTrackPause(150);
            changed = true;
        }
    }
    if (changed)
        SetChanged(true);
    return changed;
}

// ---- writing

void CDisc::PrepareToWrite(CProgressIndicator* progress)
{
    for (int16_t n = 1; n <= TrackCount(); ++n)
        if (CTrackData* data = NthTrack(n)->GetTrackData()) {
            // Each track's data is brought online before it is prepared. A failure ends the loop
            // at that track, so later tracks may be unprepared when DoneWriting reaches them.
            data->BringOnline(progress);
            data->PrepareToWrite(progress);
        }
}

void CDisc::PrepareToWriteAgain(CProgressIndicator* progress)
{
    for (int16_t n = 1; n <= TrackCount(); ++n)
        if (CTrackData* data = NthTrack(n)->GetTrackData())
            data->PrepareToWriteAgain(progress);
}

// Meant to follow a write whether or not every track got as far as being prepared. Only the code
// of the first failure is thrown, after the loop; later ones are just logged.
void CDisc::DoneWriting()
{
    // Every track cleans up, even when one of them fails; the first failure is reported.
    int32_t first = 0;
    for (int16_t n = 1; n <= TrackCount(); ++n)
        if (CTrackData* data = NthTrack(n)->GetTrackData()) {
            try {
                data->DoneWriting();
            } catch (...) {
                LogCaught();
                if (first == 0)
                    first = CurrentExceptionCode();
            }
        }
    if (first != 0)
        LException::Throw(first);
}

int32_t CDisc::Write(CProgressIndicator* progress, bool flag)
{
    if (!gRecorder)
        return kErrNoRecorder;
    // The recorder reports through this proxy instead of calling the progress indicator directly;
    // without an indicator it gets null.
    std::unique_ptr<CThreadSafeProgressIndicator> proxy;
    if (progress) {
        progress->SetTotalToDo(CalcDiscSize(true, true));
        progress->SetString(TCFString(), true);
        proxy = std::make_unique<CThreadSafeProgressIndicator>(progress);
    }
    try {
        // Exceptions thrown during the write come back as codes, so a caller has to look at the
        // result. Those from calculating the size above are not caught.
        return gRecorder->WriteDisc(this, flag, CRecorder::GetSimulationMode(), proxy.get());
    } catch (...) {
        LogCaught();
        return CurrentExceptionCode();
    }
}

void CDisc::DoCancelVerification()
{
    if (!IsVerifying() || !gRecorder)
        return;
    // Waits while the disc-written dialog is up, since that holds the same mutex until it is
    // answered.
    std::lock_guard<std::mutex> hold(sCancelBurnDialogMutex);
    gRecorder->SetCancelled(true);
}

namespace {

// Carries the dialog call over to the main thread and its answer back. It only refers to the
// notices, so it must not outlive them; its one user keeps it on the stack for the length of the
// call.
class CDiscWrittenRequest : public LXMainThreadSwitcher {
public:
    CDiscWrittenRequest(IWriteNotices& notices, int32_t action, const TCFString& message, bool canVerify)
        : fNotices(notices), fAction(action), fMessage(message), fCanVerify(canVerify)
    {
    }
    int Run() override { return fNotices.DoDiscWrittenDialog(fAction, fMessage, fCanVerify); }

private:
    IWriteNotices& fNotices;
    int32_t fAction = 0;
    TCFString fMessage;
    bool fCanVerify = false;
};

}  // namespace

EDiscWrittenResult CDisc::DoDiscWrittenDLOG(int32_t afterWriteAction, const TCFString& message,
                                            bool canVerify, const TCFString& /*line1*/,
                                            const TCFString& /*line2*/)
{
    IWriteNotices* notices = GetWriteNotices();
    // With nobody to ask, the action chosen for after writing gives the answer: mount if it says
    // so, otherwise eject.
    if (!notices)
        return afterWriteAction == kAfterWritingMount ? kDiscWrittenMount : kDiscWrittenEject;
    std::lock_guard<std::mutex> hold(sCancelBurnDialogMutex);
    CDiscWrittenRequest request(*notices, afterWriteAction, message, canVerify);
    const int answer = request.RunAsMain(false);
    // Verifying is accepted only if it was on offer; any answer other than verify or mount ends as
    // eject.
    if (answer == kDiscWrittenVerify && canVerify)
        return kDiscWrittenVerify;
    return answer == kDiscWrittenMount ? kDiscWrittenMount : kDiscWrittenEject;
}

// ---- spanning

CDiscSpanner* CDisc::GetDiscSpanner()
{
    // Made on first use and owned by the disc, so the pointer is good only as long as the disc is.
    if (!fSpanner) {
        fSpanner = std::make_unique<CDiscSpanner>();
        fSpanner->SetOriginalDisc(this);
    }
    return fSpanner.get();
}

// ---- project file
// 'DISC' 1: version, TOC type, disc type, subtype (the saver reads these three at fixed offsets), the
// track count, the options, the image file, UPC and the disc's CD-Text.

namespace {
// Shared by the 'DISC' and 'CDTX' records, so raising it changes both. Open accepts no other
// number.
constexpr uint16_t kDiscRecordVersion = 1;
}

void CDisc::Save(CVeskoSaver& saver)
{
    SaveRecord(saver, kDiscConfigurationType, kDiscConfigurationID, [&](Out& out) {
        // With two bytes for the version, the TOC type lies at offset 2, the disc type at 4 and
        // the subtype at 6, so nothing may be put before or between them.
        out.U16(kDiscRecordVersion);
        out.S16(fTOCType);
        out.S16(fDiscType);
        out.S32(fSubtype);
        out.S16(TrackCount());
        out.U8(fOptions.writeCDText ? 1 : 0);
        out.U8(fOptions.useHQAudio ? 1 : 0);
        out.U8(fOptions.forceCloseDisc ? 1 : 0);
        out.U8(fOptions.verifyAfterWriting ? 1 : 0);
        out.S32(fOptions.numCopies);
        out.S32(fOptions.diskImageOptions);
        out.U32(fImageFileType);
        // An empty path stands for having no image file; Open reads it that way.
        WriteText(out,
                  fHasImageFile ? TCFString(fImageFile.GetPOSIXPath(), kCFStringEncodingUTF8) : TCFString());
        out.Bytes(fUPC);
        WriteText(out, fCDText[0]);
        WriteText(out, fCDText[1]);
    });
    // The name and the tracks are stored outside the record. The tracks are numbered from 1, which
    // is how Open finds them again from the stored count.
    saver.SaveDiscName(fName);
    for (int16_t n = 1; n <= TrackCount(); ++n)
        NthTrack(n)->Save(saver, n);
}

void CDisc::Open(CVeskoSaver& saver)
{
    // Everything is read aside first, so a damaged project leaves the disc as it was.
    int16_t tracks = 0;
    int32_t subtype = 0;
    tDiscOptions options;
    uint32_t imageFileType = 0;
    TCFString imagePath;
    std::array<unsigned char, 14> upc{};
    TCFString text[2];
    ParseRecord(saver.GetConfiguration(kDiscConfigurationType, kDiscConfigurationID), [&](In& in) {
        Check(in.U16() == kDiscRecordVersion);
        // The stored types must equal those this disc was constructed with; Open does not convert
        // one kind of disc into another.
        Check(in.S16() == fTOCType && in.S16() == fDiscType);
        subtype = in.S32();
        tracks = in.S16();
        options.writeCDText = in.U8() != 0;
        options.useHQAudio = in.U8() != 0;
        options.forceCloseDisc = in.U8() != 0;
        options.verifyAfterWriting = in.U8() != 0;
        options.numCopies = in.S32();
        options.diskImageOptions = in.S32();
        imageFileType = in.U32();
        imagePath = ReadText(in);
        const auto stored = in.Bytes(upc.size());
        std::copy(stored.begin(), stored.end(), upc.begin());
        text[0] = ReadText(in);
        text[1] = ReadText(in);
        // Bounds the values that are used below without another test: the count drives the loop
        // over the tracks, at most the 99 a CD can hold, and the first UPC byte is the length of
        // the code.
        Check(tracks >= 0 && tracks <= 99 && options.numCopies >= 1 && upc[0] <= 13);
    });
    const TCFString name = saver.GetDiscName();
    // These pointers own the new tracks until the disc takes them over, so a failure on the way
    // deletes them and leaves the old tracks in place.
    std::vector<std::unique_ptr<CTrack>> opened;
    std::vector<int16_t> refused;
    for (int16_t n = 1; n <= tracks; ++n) {
        try {
            opened.push_back(CTrack::Open(saver, n));
        } catch (const LException& failure) {
            // A record that the configuration promises and the file lacks is damage, not a missing
            // resource.
            const int32_t code =
                failure.GetErrorCode() == kErrResourceNotFound ? kErrProjectDamaged : failure.GetErrorCode();
            // Only damage can be forgiven below; other failures go on to the caller unchanged.
            if (code != kErrProjectDamaged)
                throw;
            // An audio disc is a list of songs: one whose data cannot be read costs that song only.
            if (!IsAudioDisc() || CTrack::StoredKind(saver, n) != CTrack::kKindCDDA)
                LException::Throw(kErrProjectDamaged);
            // Keeps the number from the project for the message. If track 3 of 5 is refused, the
            // old track 4 becomes track 3 of the opened disc.
            refused.push_back(n);
        }
    }

    // The image was to go into a folder that may be gone since (a removed drive, say): the project
    // still opens, and asks for a place again when the image is made.
    bool hasImageFile = !imagePath.IsEmpty();
    TFSSpec imageFile;
    if (hasImageFile)
        try {
            imageFile = TFSSpec::FromPOSIXPath(imagePath.UTF8());
        } catch (const LException&) {
            hasImageFile = false;
        }

    // The disc is altered only from here on, after all records have been read.
    DisposeTracks();
    for (auto& track : opened) {
        // 32000 lies beyond any track count and so appends. The pointer is released only after
        // AddTrack has returned, so that a throw there does not lose the track.
        AddTrack(track.get(), 32000);
        track.release();
    }
    fSubtype = subtype;
    fOptions = options;
    fImageFileType = imageFileType;
    fHasImageFile = hasImageFile;
    fImageFile = imageFile;
    fUPC = upc;
    fCDText[0] = text[0];
    fCDText[1] = text[1];
    fName = name;
    // Needs the complete list of tracks, so it follows the loop that adds them.
    FixSoundItems();
    // What was left out is gone from the disc once it is saved again, and a track that found its file
    // elsewhere names the new place then: either way the disc differs from its file.
    bool tracksChanged = false;
    // Collected before SetChanged, which would wipe the tracks' flags if called with false. The
    // call is needed in any case, since AddTrack has marked the disc as changed.
    for (int16_t n = 1; n <= TrackCount(); ++n)
        if (CTrackData* data = NthTrack(n)->GetTrackData())
            tracksChanged = tracksChanged || data->WasChanged();
    SetChanged(!refused.empty() || tracksChanged);
    // Posted last, when the disc is already complete, with one message for each refused track.
    for (const int16_t n : refused)
        UDisc::PostError(kNoteStrings, kStrTrackDamaged,
                         {TCFString(std::to_string(n), kCFStringEncodingUTF8), {}, {}, {}});
}

// 'CDTX' 1: the disc's title and performer, then the track count and each track's two texts.
void CDisc::SaveCDTextData(CVeskoSaver& saver)
{
    // Writes exactly two texts for each track, empty ones included, so a reader can find them from
    // the track count alone.
    SaveRecord(saver, kCDTextType, kCDTextID, [&](Out& out) {
        out.U16(kDiscRecordVersion);
        WriteText(out, fCDText[0]);
        WriteText(out, fCDText[1]);
        out.S16(TrackCount());
        for (int16_t n = 1; n <= TrackCount(); ++n)
            for (int32_t item = 0; item < 2; ++item)
                WriteText(out, GetCDTextInfo(n, item));
    });
}
