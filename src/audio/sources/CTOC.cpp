/*
 * Holds a disc's tracks with their start, size, session and control bits, and answers questions
 * about sessions, lead-outs and block positions from them. A table is filled from a drive's raw
 * answer, made up as a single data track, or read back from a stored record; all three add their
 * entries through one method that limits the number. Track numbers given to the lookups are
 * 1-based positions in this table, and a search that finds no track returns 0.
 */
#include "audio/sources/CTOC.h"

#include "core/LException.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"

#include <algorithm>

namespace {

constexpr int32_t kFramesPerSecond = 75;
constexpr int32_t kPregapBlocks = 150;

}  // namespace

uint8_t BCDToBinary(uint8_t bcd)
{
    // The tens are in the upper four bits: 0x45 gives 4 x 10 + 5 = 45.
    return uint8_t((bcd >> 4) * 10 + (bcd & 0x0F));
}

int32_t MSF2Long(uint8_t minute, uint8_t second, uint8_t frame)
{
    // 00:02:00 is 150 frames and becomes block 0; 01:00:00 is 4500 and becomes 4350. Addresses
    // below two seconds come out negative.
    return (int32_t(minute) * 60 + second) * kFramesPerSecond + frame - kPregapBlocks;
}

int32_t BCD2Long(uint8_t minute, uint8_t second, uint8_t frame)
{
    return MSF2Long(BCDToBinary(minute), BCDToBinary(second), BCDToBinary(frame));
}

void CTOC::Flush()
{
    // The count alone empties the table; old entries stay in their slots until AddEntry overwrites
    // them.
    fNumTracks = 0;
    fLastSession = 0;
    fDiscType = 0;
    fMadeForDVD = 0;
    fMediaType = kMediaUnknown;
    fOutermostLeadOut = 0;
    fExtra = -1;
}

bool CTOC::operator==(const CTOC& other) const
{
    if (fNumTracks != other.fNumTracks || fLastSession != other.fLastSession ||
        fDiscType != other.fDiscType || fMadeForDVD != other.fMadeForDVD || fMediaType != other.fMediaType ||
        fOutermostLeadOut != other.fOutermostLeadOut || fExtra != other.fExtra)
        return false;
    const auto same = [](const tTOCEntry& a, const tTOCEntry& b) {
        return a.fControl == b.fControl && a.fTrackNumber == b.fTrackNumber && a.fSession == b.fSession &&
               a.fStart == b.fStart && a.fSize == b.fSize;
    };
    // Slots past the count may hold entries of an earlier table, so only the used ones are
    // compared.
    const auto used = size_t(std::clamp<int16_t>(fNumTracks, 0, kMaxTracks));
    return std::equal(fEntries.begin(), fEntries.begin() + long(used), other.fEntries.begin(), same);
}

const tTOCEntry& CTOC::Track(int16_t n) const
{
    // Clamped to the slots, not to fNumTracks: 0 gives the first slot, and a number past the last
    // track can give an unused one. A caller that needs a real track must check the count.
    return fEntries[size_t(std::clamp<int16_t>(n, 1, kMaxTracks) - 1)];
}

tTOCEntry& CTOC::MutableTrack(int16_t n)
{
    return fEntries[size_t(std::clamp<int16_t>(n, 1, kMaxTracks) - 1)];
}

bool CTOC::AddEntry(const tTOCEntry& entry)
{
    // Points beyond the 99 slots are dropped.
    if (fNumTracks >= kMaxTracks)
        return false;
    ++fNumTracks;
    MutableTrack(fNumTracks) = entry;
    fLastSession = entry.fSession;
    return true;
}

void CTOC::InitializeFromDeviceTOC(uint8_t* buffer, int32_t length, bool binary, int32_t extra)
{
    Flush();
    fExtra = extra;
    if (!buffer || length < 4)
        return;
    int32_t dataLength = int32_t(buffer[0]) << 8 | buffer[1];
    if (dataLength + 2 > length)
        dataLength = length - 2;
    // The length leaves out its own two bytes but includes the two session bytes after it: 46
    // leaves 44, which is 4 descriptors of 11 bytes. A descriptor cut off by the end is not
    // counted.
    const int32_t count = std::max(0, (dataLength - 2) / 11);
    auto address = [&](const uint8_t* d) {
        return binary ? MSF2Long(d[8], d[9], d[10]) : BCD2Long(d[8], d[9], d[10]);
    };
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* d = buffer + 4 + 11 * i;
        // Written back into the buffer, so the lead-out pass further down sees the same points.
        if (d[3] == 0)
            d[3] = d[2];
        const uint8_t point = d[3];
        if (point >= 1 && point <= 0x99) {
            tTOCEntry entry;
            entry.fControl = d[1];
            entry.fTrackNumber = binary ? point : BCDToBinary(point);
            entry.fSession = d[0];
            entry.fStart = address(d);
            AddEntry(entry);
        } else if (point == 0xA0) {
            fDiscType = d[9];
        } else if (point == 0xB0) {
            fOutermostLeadOut = address(d);
        }
    }
    // The one track starts at block 0 with size 0; the lead-out pass below gives it its size.
    if (fNumTracks == 0 && fDiscType == 0x10)
        AddEntry(tTOCEntry{0x14, 1, 1, 0, 0, 0});
    // These sizes reach to the next track, even across a session gap: a track at 10,000 followed
    // by one at 23,400 gets 13,400. If its session's lead-out is at 12,000, the pass below
    // corrects that to 2,000, so it has to run second.
    for (int16_t k = 1; k < fNumTracks; ++k)
        MutableTrack(k).fSize = Track(int16_t(k + 1)).fStart - Track(k).fStart;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* d = buffer + 4 + 11 * i;
        if (d[3] != 0xA2)
            continue;
        // The last track of a session ends at that session's lead-out.
        for (int16_t k = fNumTracks; k >= 1; --k)
            if (Track(k).fSession == d[0]) {
                MutableTrack(k).fSize = address(d) - Track(k).fStart;
                break;
            }
    }
}

void CTOC::CreateDVDTOC(int32_t blocks)
{
    // Flush is not called here, so the media type that CDriverTOC::GetTOC has just stored is kept.
    fNumTracks = 0;
    AddEntry(tTOCEntry{0x14, 1, 1, 0, 0, blocks});
    fLastSession = 1;
    fDiscType = 0;
    fMadeForDVD = 1;
}

int32_t CTOC::DiscSize() const
{
    if (fNumTracks == 0)
        return 0;
    return Track(fNumTracks).fStart + Track(fNumTracks).fSize;
}

const tTOCEntry& CTOC::Session(int16_t s) const
{
    for (int16_t k = 1; k <= fNumTracks; ++k)
        if (Track(k).fSession == s)
            return Track(k);
    // A session without tracks is answered with the first slot, so IsDataSession then reports on
    // track 1.
    return Track(1);
}

bool CTOC::IsDataSession(int16_t s) const
{
    return (Session(s).fControl & 0x04) != 0;
}

int16_t CTOC::NumTracksInSession(int16_t s) const
{
    int16_t count = 0;
    for (int16_t k = 1; k <= fNumTracks; ++k)
        count += Track(k).fSession == s ? 1 : 0;
    return count;
}

int16_t CTOC::NumDataTracksInSession(int16_t s) const
{
    int16_t count = 0;
    for (int16_t k = 1; k <= fNumTracks; ++k)
        count += Track(k).fSession == s && IsDataTrack(k) ? 1 : 0;
    return count;
}

int16_t CTOC::NumAudioTracksInSession(int16_t s) const
{
    return int16_t(NumTracksInSession(s) - NumDataTracksInSession(s));
}

int16_t CTOC::LastTrackNumInSession(int16_t s) const
{
    int16_t last = 0;
    for (int16_t k = 1; k <= fNumTracks; ++k)
        if (Track(k).fSession == s)
            last = k;
    return last;
}

int16_t CTOC::FirstAudioTrackNumInSession(int16_t s) const
{
    for (int16_t k = 1; k <= fNumTracks; ++k)
        if (Track(k).fSession == s && IsAudioTrack(k))
            return k;
    return 0;
}

int32_t CTOC::LeadOutStart(int16_t s) const
{
    if (s < 0 || s > fLastSession)
        return 0;
    // The lead-out is not stored by itself; it is the end of the session's last track, and 0 when
    // the session has none.
    const int16_t last = LastTrackNumInSession(s);
    return last == 0 ? 0 : Track(last).fStart + Track(last).fSize;
}

int16_t CTOC::FindTrack(int32_t block, int32_t* offset) const
{
    for (int16_t k = 1; k <= fNumTracks; ++k) {
        const tTOCEntry& entry = Track(k);
        // The end is exclusive and added up in 64 bits, so a large start plus size cannot
        // overflow.
        if (entry.fStart <= block && int64_t(block) < int64_t(entry.fStart) + entry.fSize) {
            if (offset)
                *offset = block - entry.fStart;
            return k;
        }
    }
    // The 150 blocks before a session count towards its first track with a negative offset: block
    // -10 before a track at 0 gives that track and -10. Blocks inside a track were already matched
    // above.
    for (int16_t s = 1; s <= fLastSession; ++s) {
        const tTOCEntry& first = Session(s);
        if (int64_t(first.fStart) - kPregapBlocks <= block && block < first.fStart) {
            int16_t index = 1;
            for (int16_t k = 1; k <= fNumTracks; ++k)
                if (Track(k).fSession == s) {
                    index = k;
                    break;
                }
            if (offset)
                *offset = block - Track(index).fStart;
            return index;
        }
    }
    return 0;
}

uint32_t CTOC::GetDiscID() const
{
    if (fNumTracks == 0)
        return 0;
    // Audio tracks and lead-out time of session 1, one byte each: 12 tracks and a lead-out at
    // block 200,000 make 200,150 frames, or 44:28:50, and the id 0x0C2C1C32.
    const int32_t absolute = LeadOutStart(1) + kPregapBlocks;
    const uint32_t minute = uint32_t(absolute / (60 * kFramesPerSecond));
    const uint32_t second = uint32_t(absolute / kFramesPerSecond % 60);
    const uint32_t frame = uint32_t(absolute % kFramesPerSecond);
    return uint32_t(uint8_t(NumAudioTracksInSession(1))) << 24 | (minute & 0xFF) << 16 | second << 8 | frame;
}

std::vector<uint8_t> CTOC::MakeRecord() const
{
    std::vector<uint8_t> record;
    platform::BigEndianWriter w(record);
    // Six bytes of head and 12 per track, so 10 tracks make 126 bytes. ReadRecord must read the
    // fields in this same order.
    w.S16(fNumTracks);
    w.S16(fLastSession);
    w.U8(fDiscType);
    w.U8(0);
    for (int16_t k = 1; k <= fNumTracks; ++k) {
        const tTOCEntry& entry = Track(k);
        w.U8(entry.fControl);
        w.U8(entry.fTrackNumber);
        w.U8(entry.fSession);
        w.U8(0);
        w.S32(entry.fStart);
        w.S32(entry.fSize);
    }
    return record;
}

int32_t CTOC::ReadRecord(std::span<const uint8_t> record)
{
    if (record.size() < 6)
        return kErrParam;
    platform::BigEndianReader r(record);
    const int16_t count = r.S16();
    // Checked before any member changes, so a refused record leaves the table as it was. The 4 is
    // the rest of the head after the count.
    if (count < 0 || count > kTOCRecordMaxEntries || r.Remaining() < 4 + size_t(count) * 12)
        return kErrParam;
    const int16_t lastSession = r.S16();
    const uint8_t discType = r.U8();
    r.Skip(1);
    fNumTracks = 0;
    for (int16_t k = 1; k <= count; ++k) {
        tTOCEntry entry;
        entry.fControl = r.U8();
        entry.fTrackNumber = r.U8();
        entry.fSession = r.U8();
        r.Skip(1);
        entry.fStart = r.S32();
        entry.fSize = r.S32();
        AddEntry(entry);
    }
    // AddEntry has set this to the last entry's session, so the stored value goes in after the
    // loop.
    fLastSession = lastSession;
    fDiscType = discType;
    return kNoErr;
}

void CTOC::Save(CTOCStore& saver, int16_t id) const
{
    const std::vector<uint8_t> record = MakeRecord();
    saver.SaveConfiguration(kTOCResourceType, id, record.data(), int32_t(record.size()));
}

bool CTOC::Restore(CTOCStore& saver, int16_t id)
{
    if (!saver.GetConfigurationResource(kTOCResourceType, id, true))
        return false;
    std::vector<uint8_t> record(kTOCRecordBufferSize);
    const int32_t got = saver.GetConfiguration(kTOCResourceType, id, record.data(), int32_t(record.size()));
    // A negative result becomes an empty record, which ReadRecord refuses, so it ends in the throw
    // below.
    record.resize(size_t(std::clamp(got, 0, kTOCRecordBufferSize)));
    const int32_t error = ReadRecord(record);
    if (error != kNoErr)
        LException::Throw(error);
    return true;
}
