/*
 * Reads the property list inside a project bundle and turns the assets it names into file
 * locations. The constructor parses Contents/Resources/ProjectData once into fProject, and the
 * later lookups walk that tree; the dictionary pointers they pass around point into it and last no
 * longer than the object. Assets come in one of two layouts: a numbered child list with a count,
 * or, where that is absent, a dictionary of assets filtered by IsRealAsset. NumAssets and
 * GetNthAssetLocation pick the layout the same way, so a caller can step n from 1 to the count.
 */
#include "images/filters/CIDVDProject.h"

#include "core/Log.h"
#include "core/types/UFSSpec.h"
#include "platform/Files.h"

#include <charconv>
#include <filesystem>

namespace {

const char* const kContentsFolder = "Contents";
const char* const kResourcesFolder = "Resources";
const char* const kProjectDataFile = "ProjectData";

const std::string kAssetFolderKey = "Asset folder";
const std::string kBaseInfoKey = "Base info";
const std::string kChildrenKey = "Children";
const std::string kCountKey = "Count";
const std::string kAssetFilenameKey = "Asset filename";
const std::string kAssetsKey = "Doom of Fate Assets";
const std::string kThemeUUIDKey = "Asset Theme UUID";
const std::string kPercentEncodedKey = "Asset Percent Encoded";
const std::string kAliasInfoKey = "Asset Alias Info";
const std::string kPathTypeKey = "Asset Path Type";
const std::string kPathKey = "Asset Path";

// An alias record shorter than this holds no target.
constexpr size_t kMinAliasSize = 7;

// Null means either that the key is absent or that its value is of another kind; callers treat
// both as missing.
const platform::PlistDictionary* DictionaryAt(const platform::PlistDictionary& in, const std::string& key)
{
    const auto found = in.find(key);
    return found == in.end() ? nullptr : found->second.Dictionary();
}

const std::string* StringAt(const platform::PlistDictionary& in, const std::string& key)
{
    const auto found = in.find(key);
    return found == in.end() ? nullptr : found->second.String();
}

// The item `name` directly in `folder`, when it exists.
bool ChildOf(const TFSSpec& folder, const char* name, TFSSpec& child)
{
    const std::string path = folder.GetPOSIXPath();
    if (path.empty())
        return false;
    child = TFSSpec::FromPOSIXPath((std::filesystem::path(path) / name).string());
    return child.Exists();
}

}  // namespace

CIDVDProject::CIDVDProject(const TFSSpec& bundle) : fBundle(bundle), fProject(GetProjectDictionary(bundle)) {}

bool CIDVDProject::IsValidIDVDProject(const TFSSpec& bundle)
{
    return GetProjectDictionary(bundle).has_value();
}

bool CIDVDProject::GetProjectResourceSpec(const TFSSpec& bundle, const char* name, TFSSpec& item,
                                          bool wantFolder)
{
    try {
        TFSSpec contents;
        TFSSpec resources;
        if (!ChildOf(bundle, kContentsFolder, contents) || !contents.IsFolder())
            return false;
        if (!ChildOf(contents, kResourcesFolder, resources) || !resources.IsFolder())
            return false;
        return ChildOf(resources, name, item) && item.IsFolder() == wantFolder;
    } catch (...) {
        LogCaught();
        return false;
    }
}

std::optional<platform::PlistValue> CIDVDProject::GetProjectDictionary(const TFSSpec& bundle)
{
    TFSSpec data;
    if (!GetProjectResourceSpec(bundle, kProjectDataFile, data, false))
        return std::nullopt;
    return ImportXMLFile(data);
}

std::optional<platform::PlistValue> CIDVDProject::ImportXMLFile(const TFSSpec& file)
{
    try {
        // The size is taken from the open file, so a file swapped or grown after a check is still bounded.
        platform::File in;
        int64_t size = 0;
        if (in.Open(file.GetPOSIXPath(), platform::OpenMode::kRead) != 0 || in.GetSize(size) != 0)
            return std::nullopt;
        // Checked before the buffer is allocated, so the file's size cannot ask for more than the
        // upper limit. Both limits themselves are allowed.
        if (size < kMinProjectDataSize || size > kMaxProjectDataSize)
            return std::nullopt;
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        if (in.ReadAllAt(0, bytes) != 0)
            return std::nullopt;
        platform::PlistValue value;
        platform::PlistFormat format = platform::PlistFormat::kBinary;
        // A binary property list is refused even if it parses, and so is one whose root is not a
        // dictionary, because the lookups start from a root dictionary.
        if (platform::ReadPlist(bytes, value, &format) != 0 || format != platform::PlistFormat::kXml ||
            !value.Dictionary())
            return std::nullopt;
        return value;
    } catch (...) {
        LogCaught();
        return std::nullopt;
    }
}

const CIDVDProject::Dictionary* CIDVDProject::GetAssetFolderBaseChildren() const
{
    const Dictionary* step = fProject ? fProject->Dictionary() : nullptr;
    // Goes down Asset folder, Base info, Children; a missing key leaves step null and ends the
    // walk. Null tells the callers to use the other layout.
    for (const std::string* key : {&kAssetFolderKey, &kBaseInfoKey, &kChildrenKey}) {
        if (!step)
            return nullptr;
        step = DictionaryAt(*step, *key);
    }
    return step;
}

int32_t CIDVDProject::GetChildCount(const Dictionary& children)
{
    const std::string* text = StringAt(children, kCountKey);
    if (!text)
        return 0;
    // from_chars does not skip blanks itself, hence the loop. So " 12" and "12 items" both give
    // 12, while "-3", "none" and a number too large for 32 bits give 0.
    size_t start = 0;
    while (start < text->size() && (*text)[start] == ' ')
        ++start;
    int32_t count = 0;
    const char* const end = text->data() + text->size();
    const auto [rest, error] = std::from_chars(text->data() + start, end, count);
    if (error != std::errc() || rest == text->data() + start)
        return 0;
    return count > 0 ? count : 0;
}

const CIDVDProject::Dictionary* CIDVDProject::GetIndChild(const Dictionary& children, int32_t n)
{
    // Children are keyed by their number in decimal text: n = 3 looks up "3".
    return DictionaryAt(children, std::to_string(n));
}

std::vector<const CIDVDProject::Dictionary*> CIDVDProject::GetDoomOfFateAssets(int32_t max,
                                                                               bool realOnly) const
{
    std::vector<const Dictionary*> assets;
    const Dictionary* top = fProject ? fProject->Dictionary() : nullptr;
    const Dictionary* all = top ? DictionaryAt(*top, kAssetsKey) : nullptr;
    if (!all)
        return assets;
    for (const auto& [key, value] : *all) {
        // Tested before each addition, so a max of 0 gives an empty list. Entries skipped by
        // realOnly do not count towards it.
        if (static_cast<int32_t>(assets.size()) >= max)
            break;
        const Dictionary* asset = value.Dictionary();
        if (asset && (!realOnly || IsRealAsset(*asset)))
            assets.push_back(asset);
    }
    return assets;
}

bool CIDVDProject::IsRealAsset(const Dictionary& asset)
{
    return !asset.contains(kThemeUUIDKey) && asset.contains(kPercentEncodedKey);
}

int64_t CIDVDProject::GetAssetPathType(const Dictionary& asset)
{
    const auto found = asset.find(kPathTypeKey);
    const int64_t* type = found == asset.end() ? nullptr : found->second.Integer();
    // Takes the signed and the unsigned 32-bit range together; a value outside it reads as 0, the
    // same as a missing or non-integer one.
    return type && *type >= INT32_MIN && *type <= UINT32_MAX ? *type : 0;
}

int32_t CIDVDProject::NumAssets() const
{
    // A child list decides alone, even with a count of 0. The number is of entries, not of files
    // found: GetNthAssetLocation can still fail for an n within it.
    if (const Dictionary* children = GetAssetFolderBaseChildren())
        return GetChildCount(*children);
    return static_cast<int32_t>(GetDoomOfFateAssets(kMaxAssets, true).size());
}

// Project files hold absolute paths. One that is relative, too long, or steps through "." or ".." names a
// place the project did not mean, and gives no location.
bool CIDVDProject::LocationFromPath(const std::string& path, TFSSpec& location)
{
    if (path.empty() || path.size() > kMaxPathBytes || path.front() != '/' ||
        path.find('\0') != std::string::npos)
        return false;
    // Compares whole path elements: "/a/../b" is refused, while a name such as "..b" passes.
    for (const auto& part : std::filesystem::path(path))
        if (part == "." || part == "..")
            return false;
    try {
        TFSSpec made = TFSSpec::FromPOSIXPath(path);
        if (!made.Exists())
            return false;
        // Written only once the item is known to exist, so on failure the caller's location is
        // unchanged.
        location = made;
        return true;
    } catch (...) {
        LogCaught();
        return false;
    }
}

bool CIDVDProject::GetNthAssetLocation(int32_t n, TFSSpec& location) const
{
    if (n < 1)
        return false;
    if (const Dictionary* children = GetAssetFolderBaseChildren()) {
        if (n > GetChildCount(*children))
            return false;
        const Dictionary* child = GetIndChild(*children, n);
        const std::string* path = child ? StringAt(*child, kAssetFilenameKey) : nullptr;
        return path && LocationFromPath(*path, location);
    }
    // The limit and filter must stay the same as in NumAssets, or n would run over a different
    // list than the one counted.
    const std::vector<const Dictionary*> assets = GetDoomOfFateAssets(kMaxAssets, true);
    if (n > static_cast<int32_t>(assets.size()))
        return false;
    const Dictionary& asset = *assets[static_cast<size_t>(n - 1)];
    // The alias goes first. Whatever goes wrong with it, an exception included, falls through to
    // the stored path.
    if (const auto alias = asset.find(kAliasInfoKey); alias != asset.end()) {
        const platform::PlistData* record = alias->second.Data();
        if (record && record->size() >= kMinAliasSize) {
            try {
                TFSSpec target;
                if (UFSSpec::AliasToTFSSpec(*record, target) == 0 && target.Exists()) {
                    location = target;
                    return true;
                }
            } catch (...) {
                LogCaught();
            }
        }
    }
    // The path is used only when its type is kAbsolutePathType; an asset of another type with no
    // working alias has no location.
    const std::string* path = StringAt(asset, kPathKey);
    return GetAssetPathType(asset) == kAbsolutePathType && path && LocationFromPath(*path, location);
}
