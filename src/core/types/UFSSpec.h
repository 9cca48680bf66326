#pragma once

#include "core/types/TFSSpec.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// The Finder information of a file: type, creator, flags, location and folder, big-endian as stored.
struct FInfo {
    uint32_t fdType = 0;
    uint32_t fdCreator = 0;
    uint16_t fdFlags = 0;
    int16_t fdLocationV = 0;
    int16_t fdLocationH = 0;
    int16_t fdFldr = 0;
};

// What GetCatalogInfo reports of an item.
struct FSCatalogInfo {
    bool isFolder = false;
    int16_t volume = 0;
    uint32_t parentID = 0;
    uint32_t nodeID = 0;
    int64_t dataLogicalSize = 0;
    int64_t dataPhysicalSize = 0;
    int64_t rsrcLogicalSize = 0;
    int64_t rsrcPhysicalSize = 0;
    UTCDateTime contentModDate;
    uint32_t permissions = 0;
    uint32_t owner = 0;
    FInfo finderInfo;
};

// Catalog information selectors: which parts of FSCatalogInfo the caller needs.
constexpr uint32_t kFSCatInfoNodeFlags = 0x0002;
constexpr uint32_t kFSCatInfoFinderInfo = 0x0800;
constexpr uint32_t kFSCatInfoDataSizes = 0x4000;
constexpr uint32_t kFSCatInfoRsrcSizes = 0x8000;
constexpr uint32_t kFSCatInfoAll = 0xFFFFFFFF;

// Folder kinds of TFSSpecFindFolder, and its domains.
constexpr uint32_t kDesktopFolderType = platform::FourCharCode("desk");
constexpr uint32_t kPictureDocumentsFolderType = platform::FourCharCode("pdoc");
constexpr uint32_t kMovieDocumentsFolderType = platform::FourCharCode("mdoc");
constexpr uint32_t kHomeFolderType = platform::FourCharCode("dtop");
constexpr uint32_t kTrashFolderType = platform::FourCharCode("trsh");
constexpr uint32_t kTemporaryFolderType = platform::FourCharCode("temp");
constexpr int16_t kUserDomain = -32763;
constexpr int16_t kOnAppropriateDisk = -32767;

// Told how far a copy has come; throwing from it (kErrUserCanceled) stops the copy, which then leaves
// nothing behind.
using CopyProgress = std::function<void(int64_t bytesCopied)>;

// Operations on the items that references name. Failures throw LException with the program's codes.
struct UFSSpec {
    static void GetCreatorAndType(const TFSSpec& item, uint32_t& creator, uint32_t& type);
    static void SetCreatorAndType(const TFSSpec& item, uint32_t creator, uint32_t type);
    static void GetCatalogInfo(const TFSSpec& item, FSCatalogInfo& info, uint32_t which = kFSCatInfoAll);
    static int32_t GetFinderInfo(const TFSSpec& item, FInfo& info);
    static int64_t GetLength(const TFSSpec& item, bool resourceFork = false);
    static int64_t GetPhysicalSizeOnDisk(const TFSSpec& item);
    static bool IsBundle(const FSRef& folder);

    // The target of a symbolic link or alias file; other items as they are.
    static TFSSpec ResolveAlias(const TFSSpec& item, bool allowUserInteraction);
    // From an alias record: 0 and the target, or -43 and a reference to the missing target in its folder.
    static int32_t AliasToTFSSpec(std::span<const uint8_t> alias, TFSSpec& result);
    static void CreateAliasFile(const TFSSpec& target, const TFSSpec& aliasFile, uint32_t creator,
                                uint32_t type);

    static TFSSpec Rename(const TFSSpec& item, const TCFString& name);
    static TFSSpec MoveRename(const TFSSpec& from, const TFSSpec& to);
    // Copies a file or a whole folder under a temporary name beside `to` and renames it into place at the
    // end: a failed or cancelled copy leaves no partial output, and with `replace` an existing item gives
    // way only to a finished copy.
    static void Copy(const TFSSpec& from, const TFSSpec& to, bool replace, const CopyProgress& progress = {});
    static void Delete(const TFSSpec& item, bool throwErrors, bool withContents);
    static void CreateFile(const TFSSpec& item, uint32_t creator, uint32_t type);
    // Throws `result` of making `item` unless it is kNoErr; a folder that refuses new files is named.
    static void CheckMadeIn(const TFSSpec& item, int32_t result);
    static uint32_t CreateFolder(TFSSpec& folder);

    static TFSSpec MakeUniqueName(const TFSSpec& item);
    // A free name in this run's private temporary folder on the volume (0: the program's usual one).
    static TFSSpec TempFileSpec(int16_t volume, const TCFString& base);
    static TFSSpec TFSSpecFindFolder(int16_t domainOrVolume, uint32_t folderType, bool create);
    static TFSSpec GetDesktopFolder(bool create);
    static TFSSpec GetPicturesFolder(bool create);
    static TFSSpec GetMoviesFolder(bool create);
    static TFSSpec GetHomeFolder();
    static bool ItemIsInTrash(const TFSSpec& item);
    // Removes what earlier runs of this user left in the temporary folders, only of runs that have ended,
    // and only items whose name begins with `prefix`.
    static void CleanTempItems(const TCFString& prefix);

    // Appends the items of the folder. Answers 0 when the listing is whole, else the code that cut it.
    static int32_t GetFolderContents(const TFSSpec& folder, std::vector<TFSSpec>& list, bool filesOnly);
    static void SortTFSSpecs(std::vector<TFSSpec>& list);
    // Replaces each folder of the list by the files directly in it. A folder that cannot be listed whole
    // throws its code.
    static void ExpandFolderContents(std::vector<TFSSpec>& list, int32_t depth, bool includeInvisible);
};
