#pragma once

// The converted-items folder: where encodes, extractions, imports and exports put their intermediate
// files. It resolves the folder (the user's choice, else one in Documents), hands out names in it
// (plain, unique, or temporary with ".tmp"), keeps one temporary folder per volume for this run, turns
// temporary files into permanent ones, checks free space, and removes temporary leftovers.

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"

#include <cstdint>

// Entries of the folder names' list, and the alerts of free space.
constexpr int16_t kConvertedItemsNamesList = 8103;
constexpr int16_t kConvertedItemsFolderName = 3;
constexpr int16_t kConvertedItemsTempFolderName = 16;
constexpr int16_t kConvertedItemsChoosePrompt = 4261;
constexpr int16_t kAlertNotEnoughSpace = 642;  // ^0 needed, ^1 free; 1 goes on
constexpr int16_t kAlertFreeSomeSpace = 643;

struct UVeskoConvertedItems {
    // The default folder on a volume (0: in Documents), made when missing; throws what making it throws.
    static TFSSpec GetDefaultConvertedItemsFolder(int16_t volume);
    // The folder in use; falls back to the default of the boot volume when the stored one cannot serve.
    static TFSSpec GetConvertedItemsFolder(int16_t volume);
    // Lets the user choose the folder and stores the choice.
    static void Change();

    static TFSSpec GetItemSpec(const TCFString& name, int16_t volume);
    // Nothing is made by these two.
    static TFSSpec GetUniqueItemSpec(const TCFString& name, int16_t volume);
    static TFSSpec GetUniqueTempItemSpec(const TCFString& name, int16_t volume);
    // This run's temporary folder for the volume, made when needed.
    static TFSSpec GetUniqueTempFolder(int16_t volume);

    // The file's name with ".tmp", made unique, in its folder; nothing is renamed.
    static TFSSpec MakeFileTemporary(const TFSSpec& file);
    // Gives a ".tmp" file its permanent name; false when that name is taken or the rename fails. Throws
    // kErrParam for a name without ".tmp".
    static bool MakeFilePermanent(const TFSSpec& temporaryFile, TFSSpec& permanentFile);
    static bool IsInConvertedItemsFolder(const TFSSpec& item);

    // The free bytes of the folder's volume; with `ask`, too little room (the bytes and a tenth) asks the
    // user, and throws 1 unless the user goes on.
    static int64_t SpaceNeeded(int64_t bytes, bool ask);
    static bool AskTheUserForFreeingSomeDiskSpace();
    // An item of that name at the top of the folder, else (with a folder name) in its first folder that
    // holds one.
    static bool FindFile(const TCFString& name, const TCFString& folderName, TFSSpec& found);
    // Deletes temporary items of earlier runs; never reports an error.
    static void RemoveAllTempFilesAndFolders();
    // Takes this run's share of the folder, held until the process ends, and, when no other run of the
    // program holds one, removes the temporary items that a run which was killed left there: no job can
    // still be writing them. Other runs' items are left to the runs that make them. A folder that does
    // not exist yet is claimed when this run makes it.
    static void ClaimFolderAndRemoveLeftovers();
    // Nothing is cleaned at these moments; callers name them all the same.
    static void CleanConvertedItemsFolder(int32_t) {}

    // Forgets the resolved folder, this run's temporary folders and its share of the folder, as a new
    // run would.
    static void ResetForNewRun();

private:
    // The share taken, and the sweep when this run is alone; once a run.
    static void Claim();
};
