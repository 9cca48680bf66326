/*
 * Presents DV data as stores, byte ranges that can be nested: a range within a parent, a file, a
 * sequence of members, or a range counted in DV frames. The public Read, Write and SetEOF check
 * the arguments against the store's length and then call the virtual DoRead, DoWrite and DoSetEOF,
 * which translate the position and pass the request on until a file carries it out. Each store
 * keeps its own length, so a store that has been placed in an array may no longer be resized.
 */
#include "videodisc/dv/FWDV_Store.h"

#include "core/LException.h"
#include "core/types/CBigFile.h"
#include "core/types/CFile.h"
#include "core/types/UFSSpec.h"
#include "media/streams/video/DVFrameParameters.h"
#include "platform/Errors.h"

#include <algorithm>
#include <climits>
#include <sys/stat.h>
#include <vector>

namespace {

// The temporary-file volume of the program's own temporary folder.
constexpr int16_t kTemporaryVolume = -32767;

// Turns a thrown LException into its error code, for methods that report by return value.
// Exceptions of other types pass through.
template <class Action>
int32_t CodeOf(Action&& action)
{
    try {
        action();
    } catch (const LException& failure) {
        return failure.GetErrorCode();
    }
    return kNoErr;
}

bool Exists(const TFSSpec& file)
{
    struct stat info {};
    // lstat does not follow links, so a symbolic link counts as existing even when its target is
    // missing.
    return ::lstat(file.GetPOSIXPath().c_str(), &info) == 0;
}

}  // namespace

// ---- FWDV_Store ------------------------------------------------------------------------------------

FWDV_Store::FWDV_Store(const TRackPtr<FWDV_Store>& parent, int64_t start, int64_t length)
    : fMemberCount(parent ? 1 : 0), fParent(parent), fStart(start), fLength(length)
{
    // Without a parent of known length there is nothing to fit the range to, and the values stay
    // as given.
    if (!fParent || fParent->GetLength() < 0)
        return;
    const int64_t parentLength = fParent->GetLength();
    // Fits the range into the parent. In a parent of 100 bytes, start 80 with length 50 becomes
    // length 20, and start 120 becomes an empty range at 100.
    fStart = std::clamp<int64_t>(fStart, 0, parentLength);
    if (fLength == kStoreToEnd || (fLength > 0 && fStart + fLength > parentLength))
        fLength = parentLength - fStart;
}

FWDV_Store::~FWDV_Store() = default;

TRackConstPtr<FWDV_Store> FWDV_Store::GetMember(int32_t index) const
{
    return index == 0 ? TRackConstPtr<FWDV_Store>(fParent.Get()) : TRackConstPtr<FWDV_Store>();
}

TRackPtr<FWDV_Store> FWDV_Store::GetMember(int32_t index)
{
    return index == 0 ? fParent : TRackPtr<FWDV_Store>();
}

// MakeCopy is overridden by the derived stores, so the copy has the type of the original.
TRackPtr<CRack> FWDV_Store::Dup() const
{
    return TRackPtr<CRack>(MakeCopy());
}

FWDV_Store* FWDV_Store::MakeCopy() const
{
    // A copy ranges over the same stretch of the same parent.
    auto* copy = new FWDV_Store(fParent, fStart, fLength);
    copy->fMemberCount = fMemberCount;
    return copy;
}

// A frame of the plain store is one byte, so the count is the length, limited to what 32 bits
// hold.
int32_t FWDV_Store::GetFrameCount() const
{
    return int32_t(std::clamp<int64_t>(fLength, INT32_MIN, INT32_MAX));
}

int32_t FWDV_Store::GetFrameSize() const
{
    return 1;
}

int32_t FWDV_Store::GetRoundedFrameBasis() const
{
    return kDVFrameRateNTSC;
}

// There are no short reads: in a store of 100 bytes, reading 20 bytes at 90 fails with kErrParam
// instead of giving 10.
int32_t FWDV_Store::Read(void* buffer, int64_t position, int64_t count)
{
    if (position < 0 || count < 0 || position + count > fLength)
        return kErrParam;
    return DoRead(buffer, position, count);
}

int32_t FWDV_Store::Write(const void* buffer, int64_t position, int64_t count)
{
    if (position < 0 || count < 0)
        return kErrParam;
    // The store grows before the data is written. If the write then fails, it keeps the new
    // length.
    if (position + count > fLength)
        if (int32_t error = SetEOF(position + count))
            return error;
    return DoWrite(buffer, position, count);
}

int32_t FWDV_Store::SetEOF(int64_t length)
{
    if (length < 0)
        return kErrParam;
    // An array that holds this store has added its length to its own total, so a change here would
    // make the two disagree.
    if (fUses > 0)
        return kStoreInUseErr;
    if (int32_t error = DoSetEOF(length))
        return error;
    // Updated only after DoSetEOF succeeded, so a refused change leaves the old length in force.
    fLength = length;
    return kNoErr;
}

int32_t FWDV_Store::DoRead(void* buffer, int64_t position, int64_t count)
{
    return fParent ? fParent->Read(buffer, fStart + position, count) : kErrParam;
}

int32_t FWDV_Store::DoWrite(const void* buffer, int64_t position, int64_t count)
{
    return fParent ? fParent->Write(buffer, fStart + position, count) : kErrParam;
}

int32_t FWDV_Store::DoSetEOF(int64_t length)
{
    // A range can only grow or shrink where its parent ends.
    if (!fParent || fStart + fLength != fParent->GetLength())
        return kErrParam;
    // A range of 30 bytes at 20 in a parent of 50 grows to 40 by setting the parent to 60. In a
    // parent of 80 it would be refused, since other data follows it.
    return fParent->SetEOF(fStart + length);
}

// ---- FWDV_FileStore --------------------------------------------------------------------------------

FWDV_FileStore::FWDV_FileStore() : FWDV_Store(TRackPtr<FWDV_Store>(), 0, 0), fDeleteWhenDestroyed(true)
{
    fSpec = UFSSpec::TempFileSpec(kTemporaryVolume, TCFString());
    UFSSpec::CreateFile(fSpec, kDVFileCreator, kDVFileType);
    // The destructor does not run when a constructor throws, so the new file has to be removed
    // here.
    try {
        DoOpen();
    } catch (...) {
        UFSSpec::Delete(fSpec, false, false);
        throw;
    }
}

FWDV_FileStore::FWDV_FileStore(const TFSSpec& file) : FWDV_Store(TRackPtr<FWDV_Store>(), 0, 0), fSpec(file)
{
    // Checked before creating, because a failed open may remove only a file that this constructor
    // made itself.
    const bool created = !Exists(file);
    if (created)
        UFSSpec::CreateFile(fSpec, kDVFileCreator, kDVFileType);
    try {
        DoOpen();
    } catch (...) {
        if (created)
            UFSSpec::Delete(fSpec, false, false);
        throw;
    }
}

FWDV_FileStore::FWDV_FileStore(const TFSSpec& file, ReopenTag)
    : FWDV_Store(TRackPtr<FWDV_Store>(), 0, 0), fSpec(file)
{
    // Used for copies: the file must already be there, and it is neither created nor removed on
    // failure.
    DoOpen();
}

FWDV_FileStore::~FWDV_FileStore()
{
    // The file is closed before it may be deleted.
    DoClose();
    if (fDeleteWhenDestroyed)
        UFSSpec::Delete(fSpec, false, false);
}

void FWDV_FileStore::DoOpen()
{
    fFile = std::make_unique<CBigFile>(fSpec, false);
    fFile->Open(kFileReadWritePermission);
    // The base was constructed with length 0; until this is set, its range check would refuse
    // reads of existing data.
    SetLengthField(fFile->GetLength());
}

void FWDV_FileStore::DoClose()
{
    if (!fFile)
        return;
    try {
        fFile->Close();
    } catch (const LException&) {
        // Nothing was pending that a failed close could lose: every write went through at once.
    }
    fFile.reset();
}

int32_t FWDV_FileStore::DoRead(void* buffer, int64_t position, int64_t count)
{
    // The count is passed to the file as 32 bits, so larger transfers are refused rather than cut.
    if (count > INT32_MAX)
        return kErrParam;
    return CodeOf([&] { fFile->Read(buffer, int32_t(count), position); });
}

int32_t FWDV_FileStore::DoWrite(const void* buffer, int64_t position, int64_t count)
{
    if (count > INT32_MAX)
        return kErrParam;
    return CodeOf([&] { fFile->Write(buffer, int32_t(count), position); });
}

int32_t FWDV_FileStore::DoSetEOF(int64_t length)
{
    return CodeOf([&] { fFile->SetLength(length); });
}

// The copy opens the same file a second time and takes its length from it at that moment.
FWDV_Store* FWDV_FileStore::MakeCopy() const
{
    return new FWDV_FileStore(fSpec, ReopenTag());
}

// ---- FWDV_StoreArray -------------------------------------------------------------------------------

FWDV_StoreArray::FWDV_StoreArray() : FWDV_Store(TRackPtr<FWDV_Store>(), 0, 0) {}

FWDV_StoreArray::~FWDV_StoreArray() = default;

TRackConstPtr<FWDV_Store> FWDV_StoreArray::GetMember(int32_t index) const
{
    if (index < 0 || size_t(index) >= fMembers.size())
        return {};
    return TRackConstPtr<FWDV_Store>(fMembers[size_t(index)].Get());
}

TRackPtr<FWDV_Store> FWDV_StoreArray::GetMember(int32_t index)
{
    if (index < 0 || size_t(index) >= fMembers.size())
        return {};
    return fMembers[size_t(index)];
}

bool FWDV_StoreArray::InsertMember(const TRackPtr<FWDV_Store>& member, int32_t index)
{
    // An index equal to the number of members appends.
    if (!member || index < 0 || size_t(index) > fMembers.size())
        return false;
    fMembers.insert(fMembers.begin() + index, member);
    // From here on the member refuses SetEOF, which keeps the total length below correct.
    member->AddUse();
    AddMemberCount();
    SetLengthField(GetLength() + member->GetLength());
    return true;
}

// Splits a stretch among the members it touches, m being where the current one begins. With
// members of 100 and 50 bytes, 30 bytes at 90 become 10 bytes at 90 of the first and 20 bytes at 0
// of the second, the latter with buffer offset 10. The first error ends the loop, and parts
// already transferred stay so.
template <class Transfer>
int32_t FWDV_StoreArray::Spread(int64_t position, int64_t count, Transfer transfer)
{
    int64_t m = 0;
    for (const TRackPtr<FWDV_Store>& member : fMembers) {
        if (m >= position + count)
            break;
        const int64_t end = m + member->GetLength();
        if (end > position) {
            const int64_t from = std::max(m, position);
            const int64_t to = std::min(position + count, end);
            if (to > from)
                if (int32_t error = transfer(*member, from - m, to - from, from - position))
                    return error;
        }
        m = end;
    }
    return kNoErr;
}

int32_t FWDV_StoreArray::DoRead(void* buffer, int64_t position, int64_t count)
{
    auto* bytes = static_cast<uint8_t*>(buffer);
    return Spread(position, count, [&](FWDV_Store& member, int64_t at, int64_t n, int64_t offset) {
        return member.Read(bytes + offset, at, n);
    });
}

int32_t FWDV_StoreArray::DoWrite(const void* buffer, int64_t position, int64_t count)
{
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    return Spread(position, count, [&](FWDV_Store& member, int64_t at, int64_t n, int64_t offset) {
        return member.Write(bytes + offset, at, n);
    });
}

// An array cannot be resized, so a write past its end fails too, as Write calls SetEOF first.
int32_t FWDV_StoreArray::DoSetEOF(int64_t)
{
    return kStoreInUseErr;
}

FWDV_Store* FWDV_StoreArray::MakeCopy() const
{
    auto* copy = new FWDV_StoreArray();
    // The members are shared, not duplicated, and count one more use each. The member count serves
    // as the index that appends.
    for (const TRackPtr<FWDV_Store>& member : fMembers)
        copy->InsertMember(member, copy->GetMemberCount());
    return copy;
}

// ---- FWDV_DVStore ----------------------------------------------------------------------------------

FWDV_DVStore::FWDV_DVStore(const TRackPtr<FWDV_Store>& parent, int64_t start, int64_t length, int32_t system)
    : FWDV_Store(parent, start, length), fSystem(system)
{
}

// Gives 1 for PAL, 0 for NTSC or an error code. A known system is answered from fSystem; otherwise
// the first frame is examined.
int32_t FWDV_DVStore::IsPAL() const
{
    if (fSystem == 0 || fSystem == 1)
        return fSystem;
    auto* self = const_cast<FWDV_DVStore*>(this);
    std::vector<uint8_t> frame(static_cast<size_t>(kDVFrameBytesPAL));
    int64_t count = kDVFrameBytesPAL;
    int32_t error = self->Read(frame.data(), 0, count);
    // A store holding one NTSC frame is too short for a PAL-sized read, which then fails as a
    // whole, so the smaller size is tried.
    if (error != kNoErr) {
        count = kDVFrameBytesNTSC;
        error = self->Read(frame.data(), 0, count);
        if (error != kNoErr)
            return error;
    }
    const int32_t result = DVF_IsThisPAL(std::span(frame).first(size_t(count)));
    // Other results are not remembered, and the next call reads the frame again.
    if (result == 0 || result == 1)
        fSystem = result;
    return result;
}

int32_t FWDV_DVStore::GetFrameSize() const
{
    const int32_t pal = IsPAL();
    // A negative value is an error and is passed on in place of a size; callers have to check for
    // it before dividing.
    return pal < 0 ? pal : pal ? kDVFrameBytesPAL : kDVFrameBytesNTSC;
}

int32_t FWDV_DVStore::GetRoundedFrameBasis() const
{
    const int32_t pal = IsPAL();
    return pal < 0 ? pal : pal ? kDVFrameRatePAL : kDVFrameRateNTSC;
}

int32_t FWDV_DVStore::GetFrameCount() const
{
    const int32_t size = GetFrameSize();
    // An incomplete frame at the end is not counted: two and a half frames of data give 2.
    return size < 0 ? size : int32_t(std::min<int64_t>(GetLength() / size, INT32_MAX));
}

FWDV_Store* FWDV_DVStore::MakeCopy() const
{
    // Handing over fSystem spares the copy the examination if the system is already known.
    return new FWDV_DVStore(const_cast<FWDV_DVStore*>(this)->GetMember(0), GetStart(), GetLength(), fSystem);
}
