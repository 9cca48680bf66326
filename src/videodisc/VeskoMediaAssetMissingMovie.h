#pragma once

#include "core/types/CCFDictionary.h"
#include "videodisc/VeskoMediaAsset.h"

#include <string>

// The texts of a movie whose file is missing, in the video disc's list of texts of adding media.
namespace missingmovietexts {
constexpr int16_t kList = 8133;
constexpr int16_t kRow = 9;       // ^0 the file's name
constexpr int16_t kRefusal = 10;  // ^0 the movie's title, ^1 the file's name
}  // namespace missingmovietexts

// A movie of a project whose file was not found when the project was read, and that the user did not
// locate: a row of the list that says so and keeps the movie's entry as it was saved, for the next save
// to write back. It has no size, no length and nothing to encode or export; a write that meets it is
// refused with the file's name. Its texts are those it was saved with, and stay so.
class VeskoMediaAssetMissingMovie : public VeskoMediaAsset {
public:
    // `entry` is the movie's saved dictionary; `lastPath` where its file was; `asked` whether the user
    // was asked for it.
    VeskoMediaAssetMissingMovie(CFDictionaryRef entry, std::string lastPath, bool asked);

    const std::string& GetLastPath() const { return fLastPath; }
    // A movie nobody was asked for is reported with the other items that were not found.
    void GetMissingItemNames(std::vector<TCFString>& names) const override;
    TCFString GetFileName() const;

    void InitializeWithFileInfo(CFileInfo&) override {}
    void InitializeWithDictionary(CFDictionaryRef) override {}
    void Save(CFMutableDictionaryRef dictionary) const override;

    int64_t GetEstimatedSize(TMediaSettingsSystem&) override { return 0; }
    int32_t GetDurationSeconds() override { return 0; }
    bool HasNonGenericPreview() const override { return false; }
    bool CanExportAsset() const override { return false; }

    // The saved title, or the file's name without one; the other lines as saved.
    TCFString GetAssetDescription(int32_t index) const override;
    void SetAssetDescription(int32_t, const TCFString&) override {}
    TCFString GetCellSummaryText() const override;
    TCFString GetQuilvarDeviceCellSummaryText() const override { return GetCellSummaryText(); }

private:
    CCFDictionary fEntry;
    std::string fLastPath;
    bool fAsked = false;
};
