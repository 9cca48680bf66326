/*
 * Builds the title record of one audio CD, keeps it in memory and writes changes back.
 * Construction fixes the track count, copies the table of contents and runs ICTitles, which hashes
 * the table and then reads names from the sources in turn. The setters raise the changed flag,
 * Save clears it once the database accepts the record, and the destructor makes a last attempt.
 */
#include "audio/sources/CTitles.h"

#include "audio/sources/CCDRemote.h"
#include "audio/sources/CCIDBRemote.h"
#include "audio/sources/UAudioCDTitles.h"
#include "audio/sources/UCDDriverPool.h"
#include "core/LException.h"
#include "core/Log.h"

#include <algorithm>

namespace {

int16_t TracksOf(uint32_t discID, int16_t tracks)
{
    // The id's top byte counts the audio tracks of the first session; a disc never has more than 99.
    const int32_t wanted = tracks != 0 ? tracks : int32_t(discID >> 24);
    // With no count given, an id of 0x0C0A5B0E yields 12 tracks; a negative count becomes 0, which
    // leaves just the disc's own entry.
    return int16_t(std::clamp(wanted, 0, int32_t(CTOC::kMaxTracks)));
}

}  // namespace

// The vectors are sized from numTracks, already clamped, so that member must stay declared before
// them.
tTitleLists::tTitleLists(int16_t tracks)
    : numTracks(std::clamp<int16_t>(tracks, 0, CTOC::kMaxTracks)), titles(size_t(numTracks) + 1),
      artists(size_t(numTracks) + 1), composers(size_t(numTracks) + 1), genreIDs(size_t(numTracks) + 1),
      years(size_t(numTracks) + 1, 0)
{
}

bool tTitleLists::Set(std::vector<TCFString>& list, int16_t index, const TCFString& value)
{
    // An equal value answers false, so storing the same name again neither marks the record
    // changed nor causes a write.
    if (!InRange(index) || list[size_t(index)] == value)
        return false;
    list[size_t(index)] = value;
    return true;
}

bool tTitleLists::SetYear(int16_t index, uint32_t year)
{
    if (!InRange(index) || years[size_t(index)] == year)
        return false;
    years[size_t(index)] = year;
    return true;
}

TCFString tTitleLists::Get(const std::vector<TCFString>& list, int16_t index) const
{
    return InRange(index) ? list[size_t(index)] : TCFString();
}

TCFString DefaultTitleForTrack(int16_t k)
{
    const int32_t number = std::clamp<int32_t>(k, 0, 99);
    const char tens = number < 10 ? ' ' : char('0' + number / 10);
    const char units = char('0' + number % 10);
    return TCFString(TCFString::Res(CTitles::kStringsID, CTitles::kTrackWord).Ref() + u' ' + QChar(tens) +
                     QChar(units));
}

CTitles::CTitles(uint32_t discID, int16_t tracks)
    : CTitles(discID, tracks, UCDDriverPool::TOCFromDiscID(discID))
{
}

CTitles::CTitles(uint32_t discID, int16_t tracks, const CTOC* toc)
    : fDiscID(discID), fLists(TracksOf(discID, tracks))
{
    if (toc)
        fTOC = *toc;
    ICTitles();
}

CTitles::~CTitles()
{
    // A destructor cannot let a failure out: Save(true) shows it instead.
    try {
        Save(true);
    } catch (...) {
        LogCaught();
    }
}

void CTitles::ICTitles()
{
    fHash = {};
    if (fTOC)
        CCIDBRemote::GetDiscHashAndID(&*fTOC, fHash);
    fChanged = false;
    fStored = false;
    // Fresh lists of the same size drop whatever an earlier read or edit left, database ids
    // included.
    fLists = tTitleLists(fLists.numTracks);
    Read();
}

void CTitles::Read()
{
    // Defaults go in first, so the record has names even when both lookups fail; the legacy file
    // is tried only after a nonzero database result.
    SetDefaultTitles();
    int16_t result = CCIDBRemote::GetTitles(*this);
    if (result != 0)
        result = CCDRemote::GetTitles(*this);
    if (result == 0)
        fStored = true;
    // Values that came from a source are not edits: a flag left raised here would make the next
    // Save write them straight back.
    fChanged = false;
}

void CTitles::SetDefaultTitles()
{
    fLists.titles[0] = TCFString::Res(kStringsID, kDefaultDiscTitle);
    for (int16_t k = 1; k <= fLists.numTracks; ++k)
        fLists.titles[size_t(k)] = DefaultTitleForTrack(k);
    fChanged = false;
    fStored = false;
}

void CTitles::Save(bool report)
{
    if (!fChanged)
        return;
    TCFString why;
    const int16_t result = CCIDBRemote::PutTitles(*this, &why);
    if (result == 0) {
        fStored = true;
        fChanged = false;
        return;
    }
    if (!report)
        LException::Throw(result, why);
    UAudioCDTitles::ReportSaveFailure(*this, result, why);
}

TCFString CTitles::GetTrackTitle(int16_t k) const
{
    if (!fLists.InRange(k))
        return TCFString();
    const TCFString& title = fLists.titles[size_t(k)];
    if (!title.IsEmpty())
        return title;
    // An emptied disc title reads as the default disc title, not as a track "0".
    return k == 0 ? TCFString::Res(kStringsID, kDefaultDiscTitle) : DefaultTitleForTrack(k);
}
