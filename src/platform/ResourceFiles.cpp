#include "platform/ResourceFiles.h"

#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Resources.h"

namespace platform {

bool IsResourceMap(std::span<const uint8_t> bytes)
{
    ResourceMap map;
    return !bytes.empty() && ResourceMap::Parse(bytes, map) == kNoErr;
}

int32_t ReadResourceFile(const std::string& path, std::vector<uint8_t>& map, ResourcePlace& place)
{
    map.clear();
    place = ResourcePlace::kDataFork;
    std::vector<uint8_t> data;
    if (const int32_t result = ReadFile(path, data))
        return result;
    if (IsResourceMap(data)) {
        map = std::move(data);
        return kNoErr;
    }
    // The old form, or a foreign file: the map is in the side file. A data fork with nothing in it
    // takes the map at the next write.
    if (!data.empty())
        place = ResourcePlace::kSideFile;
    return ReadResourceFork(path, map);
}

int32_t WriteResourceFile(const std::string& path, std::span<const uint8_t> map, ResourcePlace place)
{
    if (place == ResourcePlace::kSideFile)
        return WriteResourceFork(path, map);
    ItemInfo info;
    const uint32_t permissions = GetItemInfo(path, info) == kNoErr ? (info.mode & 0666) : 0644;
    if (const int32_t result = WriteFileAtomically(path, map, permissions))
        return result;
    // The side file of the old form held the map and the file's type, nothing the file needs now.
    AppleDouble side;
    if (ReadAppleDouble(path, side) != kNoErr || side.IsEmpty())
        return kNoErr;
    side.resourceFork.reset();
    side.finderInfo.reset();
    side.finderInfoTail.clear();
    return WriteAppleDouble(path, side);
}

}  // namespace platform
