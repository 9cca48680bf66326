/*
 * Holds one CTitles record per disc id and forwards each question or change to it. GetTitles is
 * the common entry: it searches the list and adds a record when the id is new, so even a plain
 * getter can make the pool grow. Changes stay in the records until Save writes them out.
 * FlushIfNecessary compares the database's modification date with the one noted at the last Save
 * and empties the pool when they differ.
 */
#include "audio/sources/UTitlePool.h"

#include "audio/sources/CCIDBRemote.h"
#include "platform/Errors.h"

#include <algorithm>
#include <memory>

namespace {

// Held by pointer, so a CTitles& from GetTitles stays valid while further records are added.
// FlushIfNecessary and Dispose end it.
std::vector<std::unique_ptr<CTitles>> sRecords;
// 0 until the first Save, so a flush before that sees any non-zero date as a change.
uint32_t cRemoteModDate = 0;

}  // namespace

CTitles& UTitlePool::GetTitles(uint32_t id, int16_t tracks)
{
    for (const auto& record : sRecords)
        if (record->GetDiscID() == id)
            return *record;
    sRecords.push_back(std::make_unique<CTitles>(id, tracks));
    return *sRecords.back();
}

CTitles& UTitlePool::GetTitlesFromTOC(const CTOC& toc)
{
    // The id comes from the table of contents, so these calls share a record with calls that pass
    // the same id directly.
    return GetTitles(CCIDBRemote::GetDiscID(toc), toc.GetNumTracks());
}

bool UTitlePool::HasCustomTitles(uint32_t id)
{
    return GetTitles(id).HasCustomTitles();
}
int16_t UTitlePool::GetNumTracks(uint32_t id)
{
    return GetTitles(id).GetNumTracks();
}
int32_t UTitlePool::GetDiscNumberInSet(uint32_t id)
{
    return GetTitles(id).GetDiscNumberInSet();
}
int32_t UTitlePool::GetDiscTotalInSet(uint32_t id)
{
    return GetTitles(id).GetDiscTotalInSet();
}
TCFString UTitlePool::GetCDDBMuiID(uint32_t id)
{
    return GetTitles(id).GetCDDBMuiID();
}
TCFString UTitlePool::GetCDDBMediaID(uint32_t id)
{
    return GetTitles(id).GetCDDBMediaID();
}
uint32_t UTitlePool::GetDiscYear(uint32_t id)
{
    return GetTitles(id).GetDiscYear();
}
uint32_t UTitlePool::GetTrackYear(uint32_t id, int16_t k)
{
    return GetTitles(id).GetTrackYear(k);
}
TCFString UTitlePool::GetDiscComposer(uint32_t id)
{
    return GetTitles(id).GetDiscComposer();
}
TCFString UTitlePool::GetTrackComposer(uint32_t id, int16_t k)
{
    return GetTitles(id).GetTrackComposer(k);
}
void UTitlePool::SetDiscArtist(uint32_t id, const TCFString& artist)
{
    GetTitles(id).SetDiscArtist(artist);
}
TCFString UTitlePool::GetDiscArtist(uint32_t id)
{
    return GetTitles(id).GetDiscArtist();
}
void UTitlePool::SetTrackArtist(uint32_t id, int16_t k, const TCFString& artist)
{
    GetTitles(id).SetTrackArtist(k, artist);
}
TCFString UTitlePool::GetTrackArtist(uint32_t id, int16_t k)
{
    return GetTitles(id).GetTrackArtist(k);
}
TCFString UTitlePool::GetTrackArtist(const CTOC& toc, int16_t k)
{
    return GetTitlesFromTOC(toc).GetTrackArtist(k);
}
void UTitlePool::SetDiscTitle(uint32_t id, const TCFString& title)
{
    GetTitles(id).SetDiscTitle(title);
}
TCFString UTitlePool::GetDiscTitle(uint32_t id)
{
    return GetTitles(id).GetDiscTitle();
}
void UTitlePool::SetTrackTitle(uint32_t id, int16_t k, const TCFString& title)
{
    GetTitles(id).SetTrackTitle(k, title);
}
TCFString UTitlePool::GetTrackTitle(uint32_t id, int16_t k)
{
    return GetTitles(id).GetTrackTitle(k);
}
TCFString UTitlePool::GetTrackTitle(const CTOC& toc, int16_t k)
{
    return GetTitlesFromTOC(toc).GetTrackTitle(k);
}

TCFString UTitlePool::GetDiscTitleAndArtist(uint32_t id)
{
    const CTitles& titles = GetTitles(id);
    // The separator is added in any case: without an artist the text begins with " - ".
    return titles.GetDiscArtist() + TCFString(" - ") + titles.GetDiscTitle();
}

void UTitlePool::Save()
{
    for (const auto& record : sRecords)
        record->Save(true);
    // Read after the writing, so that this program's own changes to the database are not taken for
    // another's at the next FlushIfNecessary.
    cRemoteModDate = CCIDBRemote::GetRemoteModDate();
}

bool UTitlePool::FlushIfNecessary()
{
    if (CCIDBRemote::GetRemoteModDate() == cRemoteModDate)
        return false;
    // Saving comes before dropping, or titles changed here would be lost. It also notes the new
    // date, so the next call finds nothing to do unless the database changes again.
    Save();
    while (!sRecords.empty())
        sRecords.pop_back();
    return true;
}

void UTitlePool::Dispose()
{
    sRecords.clear();
    cRemoteModDate = 0;
}

int32_t UTitlePool::GetTitlesFromCDDB(uint32_t /*id*/, const std::vector<CTOC>* /*tocs*/)
{
    // Non-zero means that no titles came; the title dialog's look-up command then leaves its text
    // alone and stays open.
    return kErrParam;
}

int32_t UTitlePool::SubmitTitlesToCDDB(uint32_t /*id*/)
{
    return kErrParam;
}
