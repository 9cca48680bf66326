/*
 * Collects the units of one multiplexed stream and keeps running extremes of their times and
 * sector ends. Added and replaced entries both go through CheckNewEntry before the list changes.
 * Append moves another table's units behind this one's sectors, and CreateTableInMemory copies the
 * list and closes it with a record built from the running totals.
 */
#include "media/convert/settings/CMediaInformation.h"

#include <algorithm>
#include <cstdint>
#include <new>

void CMediaInformation::CheckNewEntry(MediaInformationEntry entry)
{
    mFirstVideoTime = std::min(mFirstVideoTime, entry.mVideoStart);
    mFirstAudioTime = std::min(mFirstAudioTime, entry.mAudioStart);
    mFirstSCR = std::min(mFirstSCR, entry.mSCR);
    mLastVideoTime = std::max(mLastVideoTime, entry.mVideoStart);
    mLastAudioTime = std::max(mLastAudioTime, entry.mAudioStart);
    mLastSCR = std::max(mLastSCR, entry.mSCR);
    // The sum is made in 64 bits because a start near INT32_MAX plus its sectors would overflow
    // int32_t. A unit at sector 100 with 20 sectors ends at 120; an end below the present count
    // changes nothing.
    const int64_t end = int64_t(entry.mFirstSector) + entry.mSectorCount;
    mSectorCount = int32_t(std::clamp<int64_t>(std::max<int64_t>(mSectorCount, end), INT32_MIN, INT32_MAX));
}

void CMediaInformation::AddMediaInformation(const MediaInformationEntry& entry)
{
    CheckNewEntry(entry);
    if (entry.mSectorCount > 0)
        mEntries.push_back(entry);
}

bool CMediaInformation::GetIndMediaInformation(int32_t n, MediaInformationEntry& entry) const
{
    if (n < 1 || n > GetMediaInformationCount())
        return false;
    entry = mEntries[size_t(n - 1)];
    return true;
}

bool CMediaInformation::SetIndMediaInformation(int32_t n, const MediaInformationEntry& entry)
{
    if (n < 1 || n > GetMediaInformationCount())
        return false;
    // The extremes only widen: what the replaced entry added to them stays.
    CheckNewEntry(entry);
    mEntries[size_t(n - 1)] = entry;
    return true;
}

void CMediaInformation::Append(const CMediaInformation& other)
{
    // Read before the loop because each added unit can raise mSectorCount. With 100 sectors here,
    // the other table's unit at 0 moves to 100 and one at 30 to 130; times are not shifted.
    const int32_t base = mSectorCount;
    const int32_t count = other.GetMediaInformationCount();
    for (int32_t n = 1; n <= count; ++n) {
        MediaInformationEntry entry;
        other.GetIndMediaInformation(n, entry);
        entry.mFirstSector += base;
        // The unused reference ends stay 0: a 0 ends the list.
        for (int32_t& end : entry.mReferenceEndSector) {
            if (end == 0)
                break;
            end += base;
        }
        entry.mLastVideoSector += base;
        AddMediaInformation(entry);
    }
}

std::unique_ptr<MediaInformationEntry[]> CMediaInformation::CreateTableInMemory() const
{
    const int32_t count = GetMediaInformationCount();
    std::unique_ptr<MediaInformationEntry[]> table(new (std::nothrow)
                                                       MediaInformationEntry[size_t(count) + 1]);
    if (!table)
        return nullptr;
    std::copy(mEntries.begin(), mEntries.end(), table.get());
    MediaInformationEntry& last = table[size_t(count)];
    last = MediaInformationEntry();
    last.mFirstSector = mSectorCount;
    // The count check keeps the index count - 1 in range for an empty table.
    if (mVideoSettings.mGOPSize == 1 && count > 0) {
        // A still has no clock of its own after its last unit: the end starts from that unit's times.
        last.mSCR = 0;
        last.mVideoStart = table[size_t(count) - 1].mVideoStart;
        last.mAudioStart = table[size_t(count) - 1].mAudioStart;
    } else {
        last.mSCR = mLastSCR;
        last.mVideoStart = mLastVideoTime;
        last.mAudioStart = mLastAudioTime;
    }
    return table;
}
