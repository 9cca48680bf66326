/*
 * Loads index records from the side file or from given bytes, cleans them, and answers searches,
 * duration and peak bit rate from the list in memory. ReadAll passes the bytes to LoadFromBytes,
 * which parses them and ends in ValidateInfo; that repairs and rebases the times and marks scene
 * changes. For records added through AddPacket, RecalcDuration leaves the times alone and keeps
 * the first key's time in fStartOffset. FindGOPPacket applies that offset, so its callers use
 * times relative to the first key either way. Its search by time needs records in ascending time
 * order.
 */
#include "media/streams/recordings/MPEGStreamInfo.h"

#include "core/LException.h"
#include "core/types/CBigFile.h"
#include "core/types/UFSSpec.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

constexpr int32_t kGrowRecords = 20000;
// Stands for no usable rate and also caps real ones, so a result equal to it is left out of peaks
// and averages.
constexpr int64_t kNoRate = 99000000;
constexpr int64_t kBitsTicks = 8 * 90000;  // bytes to bits, per 90 kHz tick
constexpr Int64 kMaxFirstGap = 90000000;   // 1,000 s
constexpr int32_t kFrame25 = 3600;
constexpr int32_t kFrame2997 = 3003;
constexpr int32_t kGOPBuckets = 36;
constexpr Int64 kShortRecording = 53999999;  // under ten minutes
// In 90 kHz ticks: a short recording is filled where marks lie more than 20 s apart, with points
// at least 10 s apart; a longer one uses 120 s and 60 s.
constexpr Int64 kShortChapterStretch = 1800000;
constexpr Int64 kShortChapterSpacing = 900000;
constexpr Int64 kLongChapterStretch = 10800000;
constexpr Int64 kLongChapterSpacing = 5400000;
constexpr int64_t kHighRate = 10079999;
constexpr int32_t kPeakAverageLimit = 5999999;
constexpr int32_t kBurstRun = 2;
constexpr int32_t kBurstPeak = 8200000;
constexpr size_t kRateWindow = 20;
// A side file is a few records a second of a recording; beyond this it is no index.
constexpr int64_t kMaxRecords = 4000000;

Int64 CeilDiv(Int64 value, Int64 unit)
{
    // Rounds up for either sign, as the division truncates toward zero: 3601 by 3600 gives 2, and
    // -3601 gives -1.
    return value >= 0 ? (value + unit - 1) / unit : -((-value) / unit);
}

// Bits per second between two records, or kNoRate when they do not advance.
int64_t RateBetween(const MPEGInfoPacket& a, const MPEGInfoPacket& b)
{
    const Int64 bytes = b.position - a.position;
    const Int64 ticks = b.time - a.time;
    // The last test keeps the multiplication below from overflowing. A million bytes in 90000
    // ticks give 8000000 bits per second.
    if (a.position > b.position || bytes <= 0 || a.time > b.time || ticks <= 0 ||
        bytes > INT64_MAX / kBitsTicks)
        return kNoRate;
    return std::min<int64_t>(bytes * kBitsTicks / ticks, kNoRate);
}

Int64 DistanceToMultiple(Int64 d, Int64 unit)
{
    // The second modulo keeps the rest non-negative for a negative d. For 7190 and unit 3600 the
    // rest is 3590, so the distance is 10.
    const Int64 rest = ((d % unit) + unit) % unit;
    return std::min(rest, unit - rest);
}

std::vector<uint8_t> ReadFile(const TFSSpec& file, int64_t offset, int64_t count)
{
    CBigFile in(file, false);
    in.Open(kFileReadPermission);
    const int64_t length = in.GetLength();
    // Stops at the end of the file: an offset at or past it gives an empty vector, a range running
    // over it a shorter one.
    count = std::clamp<int64_t>(std::min(count, length - offset), 0, INT32_MAX);
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    if (count > 0)
        in.Read(bytes.data(), int32_t(count), offset);
    in.Close();
    return bytes;
}

}  // namespace

MPEGInfoPacket MPEGInfoPacket::Read(std::span<const uint8_t> bytes)
{
    // The span must hold at least kSize bytes. The order of the reads is the file layout, and
    // Write has to keep the same one.
    platform::BigEndianReader in(bytes.first(kSize));
    MPEGInfoPacket record;
    record.marker = in.U16();
    record.type = in.U8();
    record.reserved3 = in.U8();
    record.position = in.S64();
    record.time = in.S64();
    record.reserved20 = in.U32();
    record.flags = in.S32();
    record.reserved28 = in.U32();
    record.extra = in.S32();
    record.reserved36 = in.U32();
    return record;
}

void MPEGInfoPacket::Write(std::span<uint8_t> bytes) const
{
    platform::BigEndianWriter out(bytes.first(kSize));
    out.U16(marker);
    out.U8(type);
    out.U8(reserved3);
    out.U64(uint64_t(position));
    out.U64(uint64_t(time));
    out.U32(reserved20);
    out.U32(uint32_t(flags));
    out.U32(reserved28);
    out.U32(uint32_t(extra));
    out.U32(reserved36);
}

void MPEGStreamInfo::Reset()
{
    fRecords.clear();
    fRecords.shrink_to_fit();
}

void MPEGStreamInfo::LoadFromBytes(std::span<const uint8_t> bytes)
{
    Reset();
    const int64_t count = std::min<int64_t>(int64_t(bytes.size()) / MPEGInfoPacket::kSize, kMaxRecords);
    // Reserving first means the pushes below need not allocate, so a lack of memory shows up here,
    // as an LException.
    try {
        fRecords.reserve(size_t(count));
    } catch (const std::bad_alloc&) {
        LException::Throw(kErrNilPointer);
    }
    for (int64_t i = 0; i < count; ++i)
        fRecords.push_back(MPEGInfoPacket::Read(bytes.subspan(size_t(i * MPEGInfoPacket::kSize))));
    ValidateInfo();
}

void MPEGStreamInfo::ReadAll()
{
    Reset();
    if (!fFile.Exists() || fFile.IsFolder())
        return;
    const std::vector<uint8_t> bytes = ReadFile(fFile, 0, kMaxRecords * MPEGInfoPacket::kSize);
    LoadFromBytes(bytes);
}

void MPEGStreamInfo::WriteAll()
{
    if (fRecords.empty())
        return;
    std::vector<uint8_t> bytes(fRecords.size() * MPEGInfoPacket::kSize);
    for (size_t i = 0; i < fRecords.size(); ++i)
        fRecords[i].Write(std::span(bytes).subspan(i * MPEGInfoPacket::kSize));
    if (!fFile.Exists())
        UFSSpec::CreateFile(fFile, 0, 0);
    CBigFile out(fFile, false);
    out.Open(kFileReadWritePermission);
    // Without this, a list shorter than the file would leave old records after its end.
    out.SetLength(0);
    out.Write(bytes.data(), int32_t(bytes.size()), 0);
    out.Close();
}

std::unique_ptr<MPEGStreamInfo> MPEGStreamInfo::CreateCopy() const
{
    return std::make_unique<MPEGStreamInfo>(*this);
}

bool MPEGStreamInfo::IsValid() const
{
    if (fRecords.empty() || fRecords[0].marker != MPEGInfoPacket::kMarker)
        return false;
    if (fRecords.size() == 1)
        return true;
    const Int64 gap = fRecords[1].time - fRecords[0].time;
    return gap >= -kMaxFirstGap && gap <= kMaxFirstGap;
}

void MPEGStreamInfo::RaisePeak(const MPEGInfoPacket& previous, const MPEGInfoPacket& next)
{
    const int64_t rate = RateBetween(previous, next);
    if (rate < kNoRate && rate > fPeakBitRate)
        fPeakBitRate = int32_t(rate);
}

void MPEGStreamInfo::AddPacket(const MPEGInfoPacket& record)
{
    if (fRecords.size() == fRecords.capacity())
        fRecords.reserve(fRecords.size() + kGrowRecords);
    fRecords.push_back(record);
    if (fRecords.size() >= 2)
        RaisePeak(fRecords[fRecords.size() - 2], fRecords.back());
}

void MPEGStreamInfo::GetPacket(int32_t index, MPEGInfoPacket& record) const
{
    if (index < 0 || index >= Count())
        LException::Throw(kErrParam);
    record = fRecords[size_t(index)];
}

void MPEGStreamInfo::CopyPackets(MPEGInfoPacket* records, int32_t count) const
{
    if (count < 1 || count > Count())
        LException::Throw(kErrParam);
    std::copy_n(fRecords.begin(), count, records);
}

int32_t MPEGStreamInfo::FindGOPPacket(MPEGInfoPacket& record, bool marked, int32_t start, int32_t step) const
{
    if (step == 0)
        step = -1;
    const int32_t wanted =
        marked ? MPEGInfoPacket::kMarked : MPEGInfoPacket::kMarked | MPEGInfoPacket::kRandomAccess;
    // The record at start itself is not tested: start 10 with step -1 begins at 9. The 64-bit
    // index keeps start + step from overflowing, and without a match the output record stays
    // untouched.
    for (int64_t i = int64_t(start) + step; i >= 0 && i < Count(); i += step) {
        if (fRecords[size_t(i)].flags & wanted) {
            record = fRecords[size_t(i)];
            record.time -= fStartOffset;
            return int32_t(i);
        }
    }
    return -1;
}

int32_t MPEGStreamInfo::FindGOPPacket(MPEGInfoPacket& record, bool marked, Int64 time) const
{
    const Int64 target = time + fStartOffset;
    // Finds the first record later than the target, and the backward search begins just before it.
    // With times 0, 45000 and 90000 and a target of 50000 this is index 2, so record 1 is tested
    // first.
    const auto after = std::upper_bound(fRecords.begin(), fRecords.end(), target,
                                        [](Int64 t, const MPEGInfoPacket& r) { return t < r.time; });
    return FindGOPPacket(record, marked, int32_t(after - fRecords.begin()), -1);
}

Int64 MPEGStreamInfo::FindGOPStart(Int64 time, bool marked) const
{
    MPEGInfoPacket record;
    return FindGOPPacket(record, marked, time) >= 0 ? record.time : time;
}

Int64 MPEGStreamInfo::GetDuration90000() const
{
    // Without records or a positive duration in memory, the answer comes from the first and last
    // whole records of the file, and a file error counts as 0.
    if (!fRecords.empty() && fDuration > 0)
        return fDuration;
    try {
        if (!fFile.Exists() || fFile.IsFolder())
            return 0;
        const int64_t length = UFSSpec::GetLength(fFile, false);
        const int64_t count = length / MPEGInfoPacket::kSize;
        if (count < 1)
            return 0;
        const std::vector<uint8_t> first = ReadFile(fFile, 0, MPEGInfoPacket::kSize);
        const std::vector<uint8_t> last =
            ReadFile(fFile, (count - 1) * MPEGInfoPacket::kSize, MPEGInfoPacket::kSize);
        if (first.size() < size_t(MPEGInfoPacket::kSize) || last.size() < size_t(MPEGInfoPacket::kSize))
            return 0;
        return MPEGInfoPacket::Read(last).time - MPEGInfoPacket::Read(first).time;
    } catch (const LException&) {
        return 0;
    }
}

int32_t MPEGStreamInfo::BitRate()
{
    if (fPeakBitRate == 0)
        CalculateMaxBitRate();
    return fPeakBitRate;
}

void MPEGStreamInfo::CalculateMaxBitRate()
{
    int64_t peak = 0;
    int64_t sum = 0;
    int64_t counted = 0;
    std::array<int64_t, kRateWindow> window{};
    size_t filled = 0;
    int32_t longestRun = 0;
    for (size_t i = 1; i < fRecords.size(); ++i) {
        const int64_t rate = RateBetween(fRecords[i - 1], fRecords[i]);
        if (rate < kNoRate && (peak == 0 || rate > peak))
            peak = rate;
        if (rate > 0 && rate < kNoRate) {
            sum += rate;
            ++counted;
        }
        // Shifts the window so that the newest rate is at index 0. Counting from there gives the
        // high rates in a row up to this record, at most 20. A pair without a usable rate counts
        // as high, since kNoRate lies above kHighRate.
        std::rotate(window.rbegin(), window.rbegin() + 1, window.rend());
        window[0] = rate;
        filled = std::min(filled + 1, kRateWindow);
        int32_t run = 0;
        while (size_t(run) < filled && window[size_t(run)] > kHighRate)
            ++run;
        longestRun = std::max(longestRun, run);
    }
    // With 98 rates of 5000000 and two adjacent ones of 12000000, the average is 5140000 and the
    // longest run 2, so the peak becomes 8200000. A third high rate in the run would let 12000000
    // stand.
    const int64_t average = counted > 0 ? sum / counted : 0;
    // A peak of one or two short bursts in a low stream is a recording glitch, not the stream's rate.
    if (peak > kHighRate + 1 && average <= kPeakAverageLimit && longestRun <= kBurstRun)
        peak = kBurstPeak;
    fPeakBitRate = int32_t(std::min(peak, kNoRate));
}

int32_t MPEGStreamInfo::MarkFirstKey()
{
    for (size_t i = 0; i < fRecords.size(); ++i)
        if (fRecords[i].IsKey()) {
            fRecords[i].flags |= MPEGInfoPacket::kMarked;
            return int32_t(i);
        }
    return -1;
}

void MPEGStreamInfo::ValidateInfo()
{
    if (fRecords.empty())
        return;
    fStartOffset = 0;
    if (fRecords.size() >= 3) {
        // A first time that is negative or later than the second takes the second's: 500, 100, 200
        // becomes 100, 100, 200.
        if (fRecords[0].time < 0 || fRecords[0].time > fRecords[1].time)
            fRecords[0].time = fRecords[1].time;
        if (fRecords.back().time < fRecords[fRecords.size() - 2].time)
            fRecords.pop_back();
    }
    const int32_t first = MarkFirstKey();
    if (first >= 0) {
        const Int64 offset = fRecords[size_t(first)].time;
        // Records before the first key get negative times. The times now carry the shift
        // themselves, so fStartOffset has to stay 0 or searches would subtract it twice.
        for (auto& record : fRecords)
            record.time -= offset;
    }
    fStartOffset = 0;
    DetectSceneChanges();
    // The last record must still be in the list up to here: it closes the final GOP and its time
    // is the duration.
    fDuration = fRecords.back().time;
    if (IsTransportStreamInfo())
        fRecords.pop_back();
}

void MPEGStreamInfo::RecalcDuration()
{
    fDuration = 0;
    fStartOffset = 0;
    if (fRecords.empty())
        return;
    const int32_t first = MarkFirstKey();
    // The stored times stay as they are: a first key at 90000 and a last record at 990000 give a
    // duration of 900000.
    if (first >= 0)
        fStartOffset = fRecords[size_t(first)].time;
    DetectSceneChanges();
    fDuration = fRecords.back().time - fStartOffset;
}

void MPEGStreamInfo::DetectSceneChanges()
{
    const size_t count = fRecords.size();
    if (count == 0)
        return;
    // Zero means that the first key's gap will decide the frame length. A list that does not begin
    // with a key uses 3600 throughout.
    Int64 frame = fRecords[0].IsKey() ? 0 : kFrame25;
    std::array<int32_t, kGOPBuckets> buckets{};
    for (size_t i = 0; i + 1 < count; ++i) {
        if (!fRecords[i].IsKey())
            continue;
        const Int64 d = fRecords[i + 1].time - fRecords[i].time;
        // The length with the nearer multiple wins. A gap of 45045 is 15 times 3003 but 1755 away
        // from a multiple of 3600, so 3003 is taken and the gap lands in bucket 15.
        if (frame == 0)
            frame =
                DistanceToMultiple(d, kFrame25) < DistanceToMultiple(d, kFrame2997) ? kFrame25 : kFrame2997;
        const Int64 bucket = CeilDiv(d, frame);
        if (bucket >= 0 && bucket < kGOPBuckets)
            ++buckets[size_t(bucket)];
    }
    if (frame == 0)
        frame = kFrame2997;
    // Among equally common lengths the shortest wins, as max_element returns the first maximum.
    const Int64 typical = Int64(std::max_element(buckets.begin(), buckets.end()) - buckets.begin()) * frame;

    // A GOP that ends early or late is taken for a scene change.
    MarkFirstKey();
    for (size_t i = 1; i + 1 < count; ++i) {
        if (!fRecords[i].IsKey())
            continue;
        const Int64 n = CeilDiv(fRecords[i + 1].time - fRecords[i].time, frame) * frame;
        // The mark goes to the record where the odd GOP ends: with a typical length of 43200, a
        // gap of 18000 marks the record after it. A GOP that starts at a mark is skipped, so its
        // own length does not mark the next record as well.
        if (n > 0 && n != typical && !(fRecords[i].flags & MPEGInfoPacket::kMarked))
            fRecords[i + 1].flags |= MPEGInfoPacket::kMarked;
    }

    // Long stretches without a change get evenly spaced chapter points.
    const Int64 total = fRecords.back().time - fRecords.front().time;
    const Int64 stretch = total <= kShortRecording ? kShortChapterStretch : kLongChapterStretch;
    const Int64 spacing = total <= kShortRecording ? kShortChapterSpacing : kLongChapterSpacing;
    auto isMarkedKey = [&](size_t i) {
        return fRecords[i].IsKey() && (fRecords[i].flags & MPEGInfoPacket::kMarked);
    };
    size_t previous = count;
    for (size_t i = 0; i < count; ++i)
        if (isMarkedKey(i)) {
            previous = i;
            break;
        }
    if (previous == count)
        return;
    Int64 last = fRecords[previous].time;
    auto fill = [&](size_t from, size_t to, Int64 until) {
        // Each point lies at least one spacing after the previous one and before the end of the
        // stretch. In a short recording with marks at 0 and 2700000 and records every 45000,
        // points fall at 900000 and 1800000.
        for (size_t j = from + 1; j < to; ++j)
            if (fRecords[j].time >= last + spacing && fRecords[j].time <= until - spacing) {
                fRecords[j].flags |= MPEGInfoPacket::kMarked;
                last = fRecords[j].time;
            }
    };
    for (size_t i = std::max<size_t>(previous + 1, 1); i < count; ++i) {
        if (!isMarkedKey(i))
            continue;
        const Int64 t = fRecords[i].time;
        if (t - last > stretch)
            fill(previous, i, t);
        last = t;
        previous = i;
    }
    // No mark closes the stretch after the last marked key, so the last record's time serves as
    // its end.
    if (fRecords.back().time - last > stretch)
        fill(previous, count, fRecords.back().time);
}
