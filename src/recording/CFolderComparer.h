#pragma once

#include "core/types/TFSSpec.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// One difference a compare finds.
struct tCompareRecord {
    enum EKind : int16_t {
        kMissingFile = 7,    // in the original, not in the copy (code -43)
        kExtraFile = 8,      // in the copy only (code 0)
        kMissingFolder = 9,  // code -120
        kExtraFolder = 10,   // code 0
        kForkLength = 11,    // the fork's lengths differ
        kForkContent = 12,   // the fork's bytes differ
    };
    enum EFork : int16_t { kNoFork = 0, kDataFork = 1, kResourceFork = 2 };

    int16_t fKind = 0;
    int32_t fCode = 0;
    TFSSpec fItem;
    int16_t fFork = kNoFork;
};

// Whom a compare reports to.
class CCompareDirector {
public:
    virtual ~CCompareDirector() = default;
    virtual void SetTotalToDo(int32_t total) = 0;
    virtual void UpdateProgress(int32_t delta) = 0;
    virtual void SetCurrentFile(const TFSSpec& file) = 0;
    virtual void SetItemsCompleted(int32_t done, int32_t total) = 0;
    virtual void AddMismatch(const tCompareRecord& record) = 0;
    // Asked after every block read and every folder entry; true stops the compare with LException 1.
    virtual bool UserRequestedStop() = 0;
};

// Compares a file with its copy, both forks, on the calling thread.
class CFileComparer {
public:
    static constexpr int32_t kBlockSize = 153600;

    // Throws kErrNotEnoughMemory when the two read buffers cannot be had.
    CFileComparer(CCompareDirector& director, const TFSSpec& original, const TFSSpec& copy);
    virtual ~CFileComparer() = default;

    // The whole compare; an error other than a difference is thrown.
    virtual void GetJobDone();

protected:
    // The resource forks, then the data forks; kErrFileNotFound when a file has gone.
    void CompareFilePair(const TFSSpec& original, const TFSSpec& copy);
    void CompareFork(const TFSSpec& original, const TFSSpec& copy, bool resourceFork, int64_t length);
    // The job size in bytes, for the progress scale.
    void StartProgress(int64_t jobBytes);
    void AddBytesDone(int64_t bytes);
    void CheckStop();

    CCompareDirector& fDirector;
    TFSSpec fOriginal;
    TFSSpec fCopy;
    std::vector<uint8_t> fOriginalBuffer;
    std::vector<uint8_t> fCopyBuffer;

private:
    int32_t fShift = 0;
    int64_t fStep = 0;
    int64_t fBytesDone = 0;
    int64_t fReported = 0;
};

// Compares a folder tree with its copy.
class CFolderComparer : public CFileComparer {
public:
    // Option bit 0: leave out files named exactly ".DS_Store".
    static constexpr uint32_t kSkipDSStore = 1;

    CFolderComparer(CCompareDirector& director, const TFSSpec& original, const TFSSpec& copy,
                    uint32_t options);

    // kErrParam when the two are not both folders.
    void GetJobDone() override;

private:
    struct Entry {
        TFSSpec item;
        bool folder = false;
        std::string name;  // the bytes the file system holds
    };
    struct Identity {
        uint64_t device = 0;
        uint64_t inode = 0;
        bool operator==(const Identity&) const = default;
    };
    class StWalk {
    public:
        StWalk(CFolderComparer& comparer, std::initializer_list<const TFSSpec*> folders);
        ~StWalk();
        StWalk(const StWalk&) = delete;
        StWalk& operator=(const StWalk&) = delete;

    private:
        CFolderComparer& fComparer;
        size_t fDepth = 0;
    };
    // The items a disc made of the folder holds, links followed.
    std::vector<Entry> List(const TFSSpec& folder);
    void CompareFolders(const TFSSpec& original, const TFSSpec& copy);
    // The bytes of both forks and the files below a folder, for the job size and for a folder missing
    // in the copy.
    void Measure(const TFSSpec& folder, int64_t& bytes, int32_t& files, bool stopEarly);

    uint32_t fOptions = 0;
    std::vector<Identity> fWalk;
    int32_t fFilesDone = 0;
    int32_t fTotalFiles = 0;
};
