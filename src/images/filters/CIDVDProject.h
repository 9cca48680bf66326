#pragma once

#include "core/types/TFSSpec.h"
#include "platform/Plist.h"

#include <cstdint>
#include <optional>
#include <vector>

// The asset list of a disc project bundle (a folder whose name ends with ".dvdproj"), read from its
// Contents/Resources/ProjectData XML property list. Reads only; every missing key, wrong type,
// unreadable or oversized file means no project or no asset, and nothing is thrown.
class CIDVDProject {
public:
    // The project data is read only at 100 bytes to 10 MiB.
    static constexpr int64_t kMinProjectDataSize = 100;
    static constexpr int64_t kMaxProjectDataSize = 10 * 1024 * 1024;
    // Of the asset-dictionary layout at most this many assets count.
    static constexpr int32_t kMaxAssets = 1024;
    // A path taken from the project is used only up to this many bytes.
    static constexpr size_t kMaxPathBytes = 1024;
    // 'paAb': "Asset Path" holds a usable path.
    static constexpr int64_t kAbsolutePathType = 0x70614162;

    explicit CIDVDProject(const TFSSpec& bundle);

    static bool IsValidIDVDProject(const TFSSpec& bundle);
    int32_t NumAssets() const;
    // The file of asset n (1-based); true only when a reference was made and the file exists.
    bool GetNthAssetLocation(int32_t n, TFSSpec& location) const;

private:
    using Dictionary = platform::PlistDictionary;

    static bool GetProjectResourceSpec(const TFSSpec& bundle, const char* name, TFSSpec& item,
                                       bool wantFolder);
    static std::optional<platform::PlistValue> GetProjectDictionary(const TFSSpec& bundle);
    static std::optional<platform::PlistValue> ImportXMLFile(const TFSSpec& file);
    const Dictionary* GetAssetFolderBaseChildren() const;
    static int32_t GetChildCount(const Dictionary& children);
    static const Dictionary* GetIndChild(const Dictionary& children, int32_t n);
    std::vector<const Dictionary*> GetDoomOfFateAssets(int32_t max, bool realOnly) const;
    static bool IsRealAsset(const Dictionary& asset);
    static int64_t GetAssetPathType(const Dictionary& asset);
    static bool LocationFromPath(const std::string& path, TFSSpec& location);

    TFSSpec fBundle;
    std::optional<platform::PlistValue> fProject;
};
