#pragma once

// Stores of imported camcorder footage: reference-counted byte containers with 64-bit positions. A
// store is a file, a range of another store, or an ordered array of stores; a DV store is a range that
// counts its bytes in DV frames. The tape import writes the frames into one file store, marks each
// scene as a DV store over a stretch of it and collects the scenes in an array.

#include "core/types/CRack.h"
#include "core/types/TFSSpec.h"

#include <cstdint>
#include <memory>
#include <vector>

class CBigFile;

// A shared store that the holder only reads.
template <class T>
using TRackConstPtr = TRackPtr<const T>;

// A store is resized while it belongs to an array, or an array is resized.
constexpr int32_t kStoreInUseErr = -12321;
// The length that asks for a range reaching its parent's end.
constexpr int64_t kStoreToEnd = -102294333;

constexpr uint32_t kDVFileCreator = 0x524F524F;  // 'RORO'
constexpr uint32_t kDVFileType = 0x64766321;     // 'dvc!'

class FWDV_Store : public virtual CRack {
public:
    // A range of `parent` (none for files and arrays). Over a parent of length L the start is kept in
    // 0..L, and kStoreToEnd, or a length past L, becomes L - start.
    FWDV_Store(const TRackPtr<FWDV_Store>& parent, int64_t start, int64_t length);
    ~FWDV_Store() override;
    FWDV_Store(const FWDV_Store&) = delete;
    FWDV_Store& operator=(const FWDV_Store&) = delete;

    virtual TRackConstPtr<FWDV_Store> GetMember(int32_t index) const;
    virtual TRackPtr<FWDV_Store> GetMember(int32_t index);
    TRackPtr<CRack> Dup() const override;
    virtual int32_t GetFrameCount() const;
    virtual int32_t GetFrameSize() const;
    virtual int32_t GetRoundedFrameBasis() const;

    // -50 for a negative position or count, or a read past the end.
    int32_t Read(void* buffer, int64_t position, int64_t count);
    // Grows the store first when the bytes reach past its end.
    int32_t Write(const void* buffer, int64_t position, int64_t count);
    // -50 for a negative length, kStoreInUseErr while an array holds the store.
    int32_t SetEOF(int64_t length);

    int64_t GetLength() const { return fLength; }
    int64_t GetStart() const { return fStart; }
    int32_t GetMemberCount() const { return fMemberCount; }
    int32_t GetUses() const { return fUses; }

protected:
    virtual int32_t DoRead(void* buffer, int64_t position, int64_t count);
    virtual int32_t DoWrite(const void* buffer, int64_t position, int64_t count);
    virtual int32_t DoSetEOF(int64_t length);
    // The same kind of store over the same bytes; Dup wraps it.
    virtual FWDV_Store* MakeCopy() const;

    void SetLengthField(int64_t length) { fLength = length; }
    void AddMemberCount() { ++fMemberCount; }
    void AddUse() { ++fUses; }

    friend class FWDV_StoreArray;

private:
    int32_t fMemberCount = 0;
    int32_t fUses = 0;
    TRackPtr<FWDV_Store> fParent;
    int64_t fStart = 0;
    int64_t fLength = 0;
};

// A store of a file's data fork, opened for reading and writing.
class FWDV_FileStore : public FWDV_Store {
public:
    // A new temporary file, deleted with the store. Throws when it cannot be made.
    FWDV_FileStore();
    // The file, made when it is missing; kept when the store goes.
    explicit FWDV_FileStore(const TFSSpec& file);
    ~FWDV_FileStore() override;

    TFSSpec GetFile() const { return fSpec; }
    void SetDeleteWhenDestroyed(bool remove) { fDeleteWhenDestroyed = remove; }

protected:
    int32_t DoRead(void* buffer, int64_t position, int64_t count) override;
    int32_t DoWrite(const void* buffer, int64_t position, int64_t count) override;
    int32_t DoSetEOF(int64_t length) override;
    FWDV_Store* MakeCopy() const override;

private:
    struct ReopenTag {};
    FWDV_FileStore(const TFSSpec& file, ReopenTag);
    void DoOpen();
    void DoClose();

    TFSSpec fSpec;
    std::unique_ptr<CBigFile> fFile;
    bool fDeleteWhenDestroyed = false;
};

// Members in order; its length is the sum of theirs. It cannot be resized.
class FWDV_StoreArray : public FWDV_Store {
public:
    FWDV_StoreArray();
    ~FWDV_StoreArray() override;

    TRackConstPtr<FWDV_Store> GetMember(int32_t index) const override;
    TRackPtr<FWDV_Store> GetMember(int32_t index) override;
    // Inserts before `index` (the count appends); false for an index outside 0..count.
    bool InsertMember(const TRackPtr<FWDV_Store>& member, int32_t index);

protected:
    int32_t DoRead(void* buffer, int64_t position, int64_t count) override;
    int32_t DoWrite(const void* buffer, int64_t position, int64_t count) override;
    int32_t DoSetEOF(int64_t length) override;
    FWDV_Store* MakeCopy() const override;

private:
    template <class Transfer>
    int32_t Spread(int64_t position, int64_t count, Transfer transfer);

    std::vector<TRackPtr<FWDV_Store>> fMembers;
};

// A range counted in DV frames; its system is read from its first frame once.
class FWDV_DVStore : public FWDV_Store {
public:
    // `system`: -1 unknown, 0 for 525/60, 1 for 625/50.
    FWDV_DVStore(const TRackPtr<FWDV_Store>& parent, int64_t start, int64_t length, int32_t system = -1);

    int32_t GetFrameCount() const override;
    int32_t GetFrameSize() const override;
    int32_t GetRoundedFrameBasis() const override;
    // 1, 0, or the code that kept the system from being told.
    int32_t IsPAL() const;

protected:
    FWDV_Store* MakeCopy() const override;

private:
    mutable int32_t fSystem = -1;
};
