/*
 * Makes a numbered set of DVD or HD DVD video files behave as one continuous file. OpenFork fills
 * fSegments, where slot n - 1 holds file number n, and sets fSegmented; while that is false, the
 * calls go to CBigFile. fTotalLength and fSetMark count from the first byte of the first segment
 * present, and fStartOffset is the part at the front hidden from readers, so the position methods
 * add or subtract it. Write and SetLength bring in further segments through AddSegment, with
 * Extent deciding how much a slot may hold. Renaming and deleting work on the files on disk, found
 * by name.
 */
#include "images/cd/CVOBFile.h"

#include "core/Failure.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/types/UFSSpec.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int32_t kErrWritePermission = -61;
constexpr int32_t kPackSize = 2048;
// Both this and the pack size are multiples of 2048, so the search covers 1024 whole packs.
constexpr int64_t kNavPackSearch = 2 * 1024 * 1024;

enum class SetKind { kSingleDigit, kTwoDigit, kOther };

// The extension alone decides, in upper or lower case; whether the base really ends in a number is
// tested separately.
SetKind KindOf(const TCFString& name)
{
    const TCFString extension = name.Suffix().Uppercase();
    if (extension == TCFString(".VOB") || extension == TCFString(".AOB"))
        return SetKind::kSingleDigit;
    if (extension == TCFString(".EVO"))
        return SetKind::kTwoDigit;
    return SetKind::kOther;
}

// The lowest digit is a parameter because single-digit sets start at 1: VTS_01_0.VOB holds menus
// and is not a segment of the title.
bool IsDigit(char c, char lowest = '0')
{
    return c >= lowest && c <= '9';
}

// The base ends in "_" and a segment digit.
bool EndsInVOBNumber(const std::string& base)
{
    return base.size() >= 2 && base[base.size() - 2] == '_' && IsDigit(base.back(), '1');
}

// The base ends in "T" and two digits.
bool EndsInEVONumber(const std::string& base)
{
    return base.size() >= 3 && base[base.size() - 3] == 'T' && IsDigit(base[base.size() - 2]) &&
           IsDigit(base.back());
}

// 00 00 01 BA is the start code of a pack, and the top two bits 01 in the next byte mark an MPEG-2
// pack; an MPEG-1 pack has other bits there.
bool IsPackHeader(const uint8_t* p)
{
    return p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == 0xBA && (p[4] & 0xC0) == 0x40;
}

bool StartCode(const uint8_t* p, uint8_t code)
{
    return p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == code;
}

// Pack header, system header, then the presentation-control packet and the data-search packet of private
// stream 2 at their fixed places.
bool IsNavigationPack(const uint8_t* pack)
{
    // Offsets count from the start of the pack. The last test reads up to byte 1027, so the caller
    // must supply at least 1028 bytes.
    constexpr size_t kSystemHeader = 14;
    constexpr size_t kControlPacket = 38;
    constexpr size_t kSearchPacket = 1024;
    constexpr uint8_t kSystemHeaderCode = 0xBB;
    constexpr uint8_t kPrivateStream2 = 0xBF;
    return IsPackHeader(pack) && StartCode(pack + kSystemHeader, kSystemHeaderCode) &&
           StartCode(pack + kControlPacket, kPrivateStream2) &&
           StartCode(pack + kSearchPacket, kPrivateStream2);
}

}  // namespace

CVOBFile::CVOBFile(const TFSSpec& file, int64_t largestSegmentSize)
    : CBigFile(file, false), fLargestSegmentSize(largestSegmentSize)
{
}

CVOBFile::~CVOBFile()
{
    try {
        if (IsOpen())
            Close();
    } catch (...) {
        LogCaughtUnlessNotOfTheKind();
        // A destructor cannot report: writers close explicitly and check.
    }
}

// Replaces the number in a segment name or appends one if there is none: number 3 turns
// VTS_01_1.VOB into VTS_01_3.VOB, and number 12 turns FEATURE_T01.EVO into FEATURE_T12.EVO. The
// extension keeps its case.
TCFString CVOBFile::GetSegmentName(const TCFString& name, int32_t number)
{
    std::string base = name.RemoveSuffix().UTF8();
    const TCFString extension = name.Suffix();
    switch (KindOf(name)) {
    case SetKind::kSingleDigit:
        if (number < 1 || number > kMaxVOBSegments)
            LException::Throw(kErrParam);
        if (EndsInVOBNumber(base))
            base.pop_back();
        base += char('0' + number);
        break;
    case SetKind::kTwoDigit:
        if (number < 1 || number > kMaxSlots)
            LException::Throw(kErrParam);
        if (EndsInEVONumber(base))
            base.resize(base.size() - 2);
        base += char('0' + number / 10);
        base += char('0' + number % 10);
        break;
    // No number is looked for here, so it is added after whatever the base ends in: clip1.mpg with
    // number 3 becomes clip13.mpg.
    case SetKind::kOther: base += std::to_string(number); break;
    }
    return TCFString(base, kCFStringEncodingUTF8) + extension;
}

// The number is optional and becomes 0 for a name that is no segment's. A base ending in T00 has
// the right form but yields 0, so it is refused too.
bool CVOBFile::IsValidSegmentName(const TCFString& name, int32_t* number)
{
    const std::string base = name.RemoveSuffix().UTF8();
    int32_t found = 0;
    switch (KindOf(name)) {
    case SetKind::kSingleDigit:
        if (EndsInVOBNumber(base))
            found = base.back() - '0';
        break;
    case SetKind::kTwoDigit:
        if (EndsInEVONumber(base))
            found = (base[base.size() - 2] - '0') * 10 + (base.back() - '0');
        break;
    case SetKind::kOther: break;
    }
    if (number)
        *number = found;
    return found > 0;
}

bool CVOBFile::IsSegmentedFile(const TFSSpec& file, int32_t* number)
{
    return IsValidSegmentName(file.GetName(), number);
}

// Two files belong together when folder, volume, extension and the base before the number agree:
// VTS_01_1.VOB goes with VTS_01_4.VOB but not with VTS_02_1.VOB. A file is in the same set as
// itself, whatever its name.
bool CVOBFile::InSameSet(const TFSSpec& a, const TFSSpec& b)
{
    if (a == b)
        return true;
    const TCFString nameA = a.GetName();
    const TCFString nameB = b.GetName();
    if (a.FolderPath() != b.FolderPath() || a.GetVolume() != b.GetVolume() ||
        !(nameA.Suffix() == nameB.Suffix()))
        return false;
    const std::string baseA = nameA.RemoveSuffix().UTF8();
    const std::string baseB = nameB.RemoveSuffix().UTF8();
    if (baseA.size() != baseB.size())
        return false;
    // The extensions are equal by now, so the kind of the first name holds for both. The
    // comparison leaves out "_" and one digit here, and "T" and two digits below.
    switch (KindOf(nameA)) {
    case SetKind::kSingleDigit:
        return EndsInVOBNumber(baseA) && EndsInVOBNumber(baseB) &&
               baseA.compare(0, baseA.size() - 2, baseB, 0, baseB.size() - 2) == 0;
    case SetKind::kTwoDigit:
        return EndsInEVONumber(baseA) && EndsInEVONumber(baseB) &&
               baseA.compare(0, baseA.size() - 3, baseB, 0, baseB.size() - 3) == 0;
    case SetKind::kOther: return false;
    }
    return false;
}

// Returns the offset of the first navigation pack, or -1. Zero is a valid result, meaning that the
// file begins with one. If the third pack is the first that matches, the result is 4096.
int64_t CVOBFile::FindFirstNavPack(CBigFile& file, bool /*highDefinition*/)
{
    // HD DVD navigation packs keep the same packets at the same places as DVD ones.
    const int64_t length = file.GetLength();
    if (length % kPackSize != 0)
        return -1;
    std::vector<uint8_t> bytes(size_t(std::min(length, kNavPackSearch)));
    file.Read(bytes.data(), int32_t(bytes.size()), 0);
    for (size_t at = 0; at + kPackSize <= bytes.size(); at += kPackSize) {
        // A block that is no pack ends the search, since the data is then not a plain run of
        // packs.
        if (!IsPackHeader(bytes.data() + at))
            return -1;
        if (IsNavigationPack(bytes.data() + at))
            return int64_t(at);
    }
    return -1;
}

int32_t CVOBFile::SlotCount() const
{
    return KindOf(GetName()) == SetKind::kTwoDigit ? kMaxSlots : kMaxVOBSegments;
}

TFSSpec CVOBFile::SegmentSpec(int32_t number) const
{
    TFSSpec spec = fSpec;
    spec.SetName(GetSegmentName(GetName(), number));
    return spec;
}

// Leaves fSegments alone; Close empties the slots itself before calling this.
void CVOBFile::ResetState()
{
    fSegmented = false;
    fOpenFork = 0;
    fPermission = 0;
    fSetMark = fTotalLength = fStartOffset = 0;
}

// Opens the whole set whichever of its files the object names. With files 2 and 3 alone on disk,
// reading works and begins with file 2, while opening for writing fails because file 1 is missing.
// After the first file found, a gap ends the set: of 1, 2 and 4, the first two are opened.
void CVOBFile::OpenFork(int8_t permission, bool resourceFork)
{
    if (IsOpen())
        Close();
    if (resourceFork || !IsValidSegmentName(GetName(), nullptr)) {
        CBigFile::OpenFork(permission, resourceFork);
    } else {
        fTotalLength = fSetMark = fStartOffset = 0;
        fPermission = permission;
        bool found = false;
        try {
            for (int32_t n = 1; n <= SlotCount(); ++n) {
                const TFSSpec spec = SegmentSpec(n);
                if (!spec.Exists()) {
                    if (ReadOnly() && !found)
                        continue;  // a set may begin at a later number
                    if (n == 1)
                        LException::Throw(kErrFileNotFound, TCFString("The first file of the set ") +
                                                                QuotedName(GetName()) +
                                                                TCFString(" belongs to is not there."));
                    break;
                }
                Segment& segment = fSegments[size_t(n - 1)];
                segment.file = std::make_unique<CBigFile>(spec, false);
                segment.file->Open(permission);
                segment.length = segment.file->GetLength();
                fTotalLength += segment.length;
                found = true;
            }
            if (!found)
                LException::Throw(kErrFileNotFound, TCFString("None of the files of the set ") +
                                                        QuotedName(GetName()) +
                                                        TCFString(" belongs to are there."));
            if (ReadOnly()) {
                // At least one slot is filled here, because an empty set has thrown above, so the
                // search finds a segment.
                const auto first = std::find_if(fSegments.begin(), fSegments.end(),
                                                [](const Segment& s) { return s.file != nullptr; });
                const int64_t offset = FindFirstNavPack(*first->file, SlotCount() == kMaxSlots);
                // If the first navigation pack is at 4096, the two packs before it are hidden:
                // position 0 for Read is then byte 4096 of the first segment, and GetLength is
                // 4096 less than the sum of the segments.
                if (offset >= 0 && offset < first->length)
                    fStartOffset = offset;
            }
        } catch (...) {
            // Set before Close so that it takes the path that closes and frees the slots;
            // otherwise the segments opened so far would stay in fSegments.
            fSegmented = true;
            Close();
            throw;
        }
        fSegmented = true;
    }
    // 2 stands for the resource fork and 1 for the data fork; IsOpen looks for 1 when the file is
    // segmented.
    fOpenFork = resourceFork ? 2 : 1;
    fPermission = permission;
}

void CVOBFile::Close()
{
    if (!fSegmented) {
        CBigFile::Close();
        ResetState();
        return;
    }
    int32_t failure = kNoErr;
    for (Segment& segment : fSegments) {
        if (segment.file && segment.file->IsOpen()) {
            try {
                segment.file->Close();
            } catch (...) {
                LogCaught();
                if (!failure)
                    failure = CurrentExceptionCode();
            }
        }
        // Frees the slot even if closing failed, so the remaining segments still get their turn
        // and the object is closed by the time the first failure is thrown.
        segment = Segment();
    }
    ResetState();
    if (failure)
        LException::Throw(failure);
}

bool CVOBFile::IsOpen() const
{
    return fSegmented ? fOpenFork == 1 : CBigFile::IsOpen();
}

int64_t CVOBFile::GetLength()
{
    return fSegmented ? fTotalLength - fStartOffset : CBigFile::GetLength();
}

int64_t CVOBFile::GetMark() const
{
    return fSegmented ? fSetMark - fStartOffset : CBigFile::GetMark();
}

void CVOBFile::SetMark(int64_t position)
{
    if (!fSegmented)
        return CBigFile::SetMark(position);
    position += fStartOffset;
    // The end itself is allowed, so that a write can continue there.
    if (position < 0 || position > fTotalLength)
        LException::Throw(kErrParam);
    fSetMark = position;
}

// Walks the slots in order, with start as the position where the current segment begins. With two
// segments of 1000 bytes, reading 300 at 900 takes 100 from the first, which moves position to
// 1000, and then 200 from the start of the second.
void CVOBFile::Read(void* buffer, int32_t count, int64_t position)
{
    if (!fSegmented)
        return CBigFile::Read(buffer, count, position);
    position += fStartOffset;
    if (count < 0 || position < 0 || position > fTotalLength)
        LException::Throw(kErrParam);
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t start = 0;
    for (int32_t slot = 0; slot < SlotCount() && count > 0; ++slot) {
        Segment& segment = fSegments[size_t(slot)];
        if (!segment.file) {
            // A set opened for writing has no gaps, so an empty slot means the data has run out.
            // When reading, empty slots may come before the first file found.
            if (!ReadOnly())
                LException::Throw(kErrParam);
            continue;
        }
        if (position >= start && position < start + segment.length) {
            const int32_t part = int32_t(std::min<int64_t>(segment.length - (position - start), count));
            segment.file->Read(out, part, position - start);
            out += part;
            position += part;
            count -= part;
        }
        start += segment.length;
    }
    // The bytes that exist have been delivered and the mark moved past them before a request
    // beyond the end is reported.
    fSetMark = position;
    if (count > 0)
        LException::Throw(kErrParam);
}

// Returns the slot's segment, creating its file on disk if the slot is empty. A new file takes its
// creator and type from file 1, so slot 0 must already be filled.
CVOBFile::Segment& CVOBFile::AddSegment(int32_t slot)
{
    Segment& segment = fSegments[size_t(slot)];
    if (segment.file)
        return segment;
    if (slot == 0)
        LException::Throw(kErrParam);
    // Slots count from 0 and file numbers from 1.
    const TFSSpec spec = SegmentSpec(slot + 1);
    uint32_t creator = 0;
    uint32_t type = 0;
    UFSSpec::GetCreatorAndType(SegmentSpec(1), creator, type);
    UFSSpec::CreateFile(spec, creator, type);
    segment.file = std::make_unique<CBigFile>(spec, false);
    segment.file->Open(fPermission);
    segment.length = 0;
    return segment;
}

// A last segment that is still short may grow to the largest size; any other keeps its present
// length, because growing it would shift the data after it. With a largest size of 1000, a segment
// of 600 followed by one of 400 gives extents of 600 and 1000.
int64_t CVOBFile::Extent(int32_t slot) const
{
    const Segment& segment = fSegments[size_t(slot)];
    const bool last = slot + 1 >= SlotCount() || !fSegments[size_t(slot + 1)].file;
    return segment.length < fLargestSegmentSize && last ? fLargestSegmentSize : segment.length;
}

void CVOBFile::Write(const void* buffer, int32_t count, int64_t position)
{
    if (!fSegmented)
        return CBigFile::Write(buffer, count, position);
    if (ReadOnly())
        LException::Throw(kErrWritePermission);
    // A write may start at the end but not beyond it, so no hole arises. fStartOffset is not
    // added, since OpenFork sets it only for reading.
    if (count < 0 || position < 0 || position > fTotalLength)
        LException::Throw(kErrParam);
    const auto* in = static_cast<const uint8_t*>(buffer);
    int64_t start = 0;
    for (int32_t slot = 0; slot < SlotCount() && count > 0; ++slot) {
        Segment& segment = AddSegment(slot);
        // With a largest size of 1000 and one segment of 700, writing 500 at 700 puts 300 into it;
        // the next pass creates the second segment and writes the remaining 200 at its start.
        const int64_t extent = Extent(slot);
        if (position >= start && position < start + extent) {
            const int32_t part = int32_t(std::min<int64_t>(extent - (position - start), count));
            segment.file->Write(in, part, position - start);
            segment.length = std::max(segment.length, position - start + part);
            in += part;
            position += part;
            count -= part;
            fTotalLength = std::max(fTotalLength, position);
        }
        // Uses the length after the write, so the next segment begins where this one now ends.
        start += segment.length;
    }
    fSetMark = position;
    if (count > 0)
        LException::Throw(kErrParam);
}

void CVOBFile::SetLength(int64_t length)
{
    if (!fSegmented)
        return CBigFile::SetLength(length);
    if (ReadOnly())
        LException::Throw(kErrWritePermission);
    if (length < 0)
        LException::Throw(kErrParam);
    int64_t start = 0;
    int64_t sum = 0;
    for (int32_t slot = 0; slot < SlotCount() && start < length; ++slot) {
        Segment& segment = AddSegment(slot);
        const int64_t extent = Extent(slot);
        // With a largest size of 1000, going from one segment of 700 to 2500 gives 1000, 1000 and
        // 500. Going from there to 1200 keeps the first and cuts the second to 200.
        const int64_t target = length > start + extent ? extent : length - start;
        if (target != segment.length) {
            segment.file->SetLength(target);
            segment.length = target;
        }
        sum += segment.length;
        start += segment.length;
        if (start >= length)
            for (int32_t later = slot + 1; later < SlotCount(); ++later)
                if (fSegments[size_t(later)].file) {
                    // With the later slots emptied, Extent sees the current segment as the last
                    // one, which may grow again.
                    fSegments[size_t(later)].file->Close();
                    fSegments[size_t(later)] = Segment();
                }
    }
    // The loop above does not run for a length of 0, so the segments are emptied here; they stay
    // open in their slots.
    if (length == 0)
        for (Segment& segment : fSegments)
            if (segment.file && segment.length != 0) {
                segment.file->SetLength(0);
                segment.length = 0;
            }
    fTotalLength = length;
    // The mark must not lie beyond the new end, as SetMark would not allow it there either.
    fSetMark = std::min(fSetMark, length);
    if (sum != length)
        LException::Throw(kErrParam);
}

void CVOBFile::ReadSome(void* buffer, int32_t count)
{
    // Read moves the mark past the bytes it delivers, so repeated calls run through the set.
    // GetMark takes fStartOffset off and Read adds it again.
    Read(buffer, count, GetMark());
}

void CVOBFile::WriteSome(const void* buffer, int32_t count)
{
    Write(buffer, count, GetMark());
}

void CVOBFile::ChangeName(const TCFString& name)
{
    if (!IsValidSegmentName(GetName(), nullptr))
        return CFile::ChangeName(name);
    // Kept because fSpec changes after the first rename, while the later files must still be found
    // under the old name.
    const TCFString oldName = GetName();
    for (int32_t n = 1; n <= SlotCount(); ++n) {
        TFSSpec segment = fSpec;
        segment.SetName(GetSegmentName(oldName, n));
        if (!segment.Exists())
            break;
        const TFSSpec renamed = UFSSpec::Rename(segment, GetSegmentName(name, n));
        if (n == 1)
            fSpec = renamed;
    }
}

// Deletes the set's files from number 1 up to the first one missing, not just the file the object
// names. Open segments are closed first.
void CVOBFile::ThrowOut()
{
    if (IsOpen())
        Close();
    if (!IsValidSegmentName(GetName(), nullptr))
        return CFile::ThrowOut();
    for (int32_t n = 1; n <= SlotCount(); ++n) {
        const TFSSpec segment = SegmentSpec(n);
        if (!segment.Exists())
            break;
        UFSSpec::Delete(segment, true, false);
    }
}
