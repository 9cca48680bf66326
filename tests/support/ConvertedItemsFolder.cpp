/*
 * Swaps gPrefs for the object's own settings, reading the stored folder before the constructor
 * sets a new one, and puts both back in the destructor.
 */
#include "support/ConvertedItemsFolder.h"

#include <utility>

ConvertedItemsFolder::ConvertedItemsFolder(const std::filesystem::path& folder)
    : fSavedPrefs(std::exchange(gPrefs, &fPrefs)),
      fSavedFolder(CPreferences::CopyValue(kConvertedItemsLocationKey))
{
    std::filesystem::create_directories(folder);
    fPrefs.SetConvertedItemsFolder(TFSSpec::FromPOSIXPath(folder.string()));
}

ConvertedItemsFolder::~ConvertedItemsFolder()
{
    CPreferences::SetValue(kConvertedItemsLocationKey, fSavedFolder);
    gPrefs = fSavedPrefs;
}
