#pragma once

#include "core/types/TFSSpec.h"
#include "core/types/UFSSpec.h"

#include <cstdint>

// Called for each item of a folder walk.
class FSObjectFunctor {
public:
    explicit FSObjectFunctor(uint32_t whichInfo) : fWhichInfo(whichInfo) {}
    virtual ~FSObjectFunctor() = default;
    // True stops the walk of this folder.
    virtual bool ObjectFound(const FSRef& item, const FSCatalogInfo* info) = 0;
    virtual uint32_t WhichInfo() const { return fWhichInfo; }

private:
    uint32_t fWhichInfo = 0;
};

// Adds up the sizes of both forks of every file below a folder. A folder that could not be read whole
// leaves its code in Error(), so a caller never takes a partial total for the whole.
class DirectorySizeFunctor : public FSObjectFunctor {
public:
    DirectorySizeFunctor() : FSObjectFunctor(kFSCatInfoNodeFlags | kFSCatInfoDataSizes | kFSCatInfoRsrcSizes)
    {
    }
    bool ObjectFound(const FSRef& item, const FSCatalogInfo* info) override;

    Int64 totalBytes = 0;
    uint32_t fileCount = 0;
    uint32_t folderCount = 0;
    int32_t Error() const { return fError; }

private:
    int32_t fError = 0;
};

struct UDirectoryWalker {
    // Walks `item` when it is an existing folder; answers 0 when the walk was whole, else the code that
    // cut it.
    static int32_t Walk(const TFSSpec& item, FSObjectFunctor* functor);
    // Hands the items of the folder to the functor in batches of kWalkBatch, in the file system's order.
    static int32_t WalkDirectory(const FSRef& folder, FSObjectFunctor* functor);
};

constexpr int kWalkBatch = 10;

// Whether the item is an alias file (a symbolic link or a file with the alias flag) or a folder.
int32_t MyIsAliasFile(const TFSSpec* spec, bool* isAlias, bool* isFolder);
// Resolves an alias file in place, following at most ten links; on failure the reference is as it was.
int32_t ResolveAliasFileMountOption(TFSSpec* spec, bool resolveChains, bool* targetIsFolder, bool* wasAliased,
                                    bool mountRemoteVolumes);
