#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

// A resource type is a four-character code; its first character is the high byte.
using ResType = uint32_t;

constexpr ResType MakeResType(const char (&code)[5])
{
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
           (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

// "PREF" for 'PREF', for messages and logs.
std::string ResTypeText(ResType type);

// ---- Resources compiled into the program ----------------------------------------------------------
// They are read once and cached; every lookup is safe from any thread.

// Entry `index` (1-based) of string list `listId`; nothing when the list or the entry is missing.
std::optional<QString> GetIndexedString(int32_t listId, int32_t index);
// The number of entries of a string list; 0 when it is missing.
int32_t CountIndexedStrings(int32_t listId);
// The single string with that id.
std::optional<QString> GetSingleString(int32_t id);
// The text that explains an error code.
std::optional<QString> GetErrorText(int32_t code);
// Any compiled-in file, by its path below the resource folder, such as "strings/131.txt".
std::optional<std::vector<uint8_t>> GetCompiledFile(const std::string& path);

// ---- Resources installed as files -------------------------------------------------------------------
// Large resources, such as the menu themes, are installed beside the program rather than compiled in.

// The folders that may hold them, in search order: "../share/quilvar" from the running program's
// folder, then "quilvar" in each of the user's and the system's data folders that has one.
std::vector<std::string> InstalledResourceFolders();
// The folder of the running program; empty when it cannot be told.
std::string ProgramFolder();

// ---- Resource files --------------------------------------------------------------------------------

// Resource attributes, as kept in the map.
constexpr uint8_t kResSysHeap = 0x40;
constexpr uint8_t kResPurgeable = 0x20;
constexpr uint8_t kResLocked = 0x10;
constexpr uint8_t kResProtected = 0x08;
constexpr uint8_t kResPreload = 0x04;
constexpr uint8_t kResChanged = 0x02;

struct Resource {
    ResType type = 0;
    int16_t id = 0;
    uint8_t attributes = 0;
    std::optional<std::string> name;  // up to 255 bytes, as stored
    std::vector<uint8_t> data;        // in file byte order

    bool operator==(const Resource&) const = default;
};

// The resources of one resource file, in memory. The stored layout is the classic resource fork: a
// 16-byte header, the data area (each resource a 4-byte length and its bytes), and the map with the type
// list, the reference lists and the name list, all big-endian.
class ResourceMap {
public:
    // kErrResourceMapDamaged for anything malformed: no offset or length is trusted before it is checked.
    // No bytes at all is an empty map.
    static int32_t Parse(std::span<const uint8_t> bytes, ResourceMap& map);
    // kErrParam when the resources do not fit the layout's limits (16 MB of data, 64 KB of map).
    int32_t Encode(std::vector<uint8_t>& bytes) const;

    const Resource* Get(ResType type, int16_t id) const;
    // The index-th (1-based) resource of a type in the map's order; null outside 1 ... Count(type).
    const Resource* GetIndexed(ResType type, int32_t index) const;
    const Resource* GetNamed(ResType type, const std::string& name) const;
    int32_t Count(ResType type) const;
    std::vector<ResType> Types() const;
    std::vector<int16_t> Ids(ResType type) const;

    // Creates a resource or replaces the data of one with that type and id. A given name replaces the
    // old one; a replaced resource keeps its attributes. kErrParam for a name over 255 bytes.
    int32_t Put(ResType type, int16_t id, std::span<const uint8_t> data,
                const std::optional<std::string>& name = std::nullopt);
    // kErrResourceNotFound when there is none.
    int32_t Remove(ResType type, int16_t id);
    int32_t SetAttributes(ResType type, int16_t id, uint8_t attributes);

    // With byte-order conversion: Load gives a copy in host order, Store takes host order.
    int32_t Load(ResType type, int16_t id, std::vector<uint8_t>& data) const;
    int32_t Store(ResType type, int16_t id, std::span<const uint8_t> data,
                  const std::optional<std::string>& name = std::nullopt);

    bool IsEmpty() const { return fResources.empty(); }
    bool operator==(const ResourceMap&) const = default;

    uint16_t fileAttributes = 0;

private:
    Resource* Find(ResType type, int16_t id);

    std::vector<Resource> fResources;  // grouped by type, in map order
};

// ---- Byte-order converters ---------------------------------------------------------------------------
// Resources are stored big-endian. The owner of each resource type registers a converter that turns its
// bytes in place between the file's order and the host's; it answers 0 or a result code (kErrParam for
// an id it does not know).

enum class FlipDirection { kToHost, kToFile };
using Flipper = std::function<int32_t(int16_t id, std::span<uint8_t> bytes, FlipDirection direction)>;

// Register before threads start; a second registration for a type replaces the first.
void RegisterFlipper(ResType type, Flipper flipper);
bool HasFlipper(ResType type);
// Runs the converter of the type; a type without one is left alone and answers 0.
int32_t FlipResource(ResType type, int16_t id, std::span<uint8_t> bytes, FlipDirection direction);

}  // namespace platform
