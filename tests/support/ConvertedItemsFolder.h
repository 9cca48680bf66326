#pragma once

#include "core/prefs/CVeskoPrefs.h"

#include <filesystem>
#include <optional>

// Settings whose converted-items folder is `folder` (made when missing), in gPrefs for as long as the
// object lives; the earlier settings and stored folder come back with it, even when a test fails early.
class ConvertedItemsFolder {
public:
    explicit ConvertedItemsFolder(const std::filesystem::path& folder);
    ~ConvertedItemsFolder();
    ConvertedItemsFolder(const ConvertedItemsFolder&) = delete;
    ConvertedItemsFolder& operator=(const ConvertedItemsFolder&) = delete;

    CVeskoPrefs& Prefs() { return fPrefs; }

private:
    CVeskoPrefs fPrefs{true};
    CVeskoPrefs* fSavedPrefs = nullptr;
    std::optional<platform::PlistValue> fSavedFolder;
};
