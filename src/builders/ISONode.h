#pragma once

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"
#include "core/types/UFSSpec.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class CISODir;

// Flags of a node.
constexpr uint16_t kISONodeIsFolder = 0x0004;
constexpr uint16_t kISONodeFromFile = 0x0008;  // made from an item on disk, whose reference it holds
constexpr uint16_t kISONodeExecutable = 0x0100;
constexpr uint16_t kISONodePackage = 0x1000;
constexpr uint16_t kISONodeInvisible = 0x2000;
constexpr uint16_t kISONodeSkipInMenus = 0x8000;

// The Finder information of a folder.
struct DInfo {
    uint16_t frFlags = 0;
    int16_t frLocationV = 0;
    int16_t frLocationH = 0;
    int16_t frView = 0;
};

// The contents of a file that are made on demand, for example a file assembled from other files. Read at
// any offset, unlike the media engine's VirtualFileContents, which streams once from the start.
class VirtualNodeContents {
public:
    virtual ~VirtualNodeContents() = default;
    // Fills `out` with the bytes at `offset` of the file; throws when they cannot be made.
    virtual void Read(int64_t offset, std::span<uint8_t> out) = 0;
};

// Where a file's bytes come from.
enum class tISOContents : uint8_t {
    kNone,            // a folder
    kDiskFile,        // the file `spec` on disk, read while the volume streams
    kMemory,          // bytes the builder holds
    kVirtual,         // bytes a VirtualNodeContents makes
    kTrackReference,  // an extent that lies in another track of the disc; nothing is written for it
};

// What the callers of the builder see of a node: a copy of its fields.
struct tISO9660Node {
    CISODir* dir = nullptr;     // the node's own directory when it is a folder, else null
    CISODir* parent = nullptr;  // the folder that holds it; null for the root
    int32_t index = 0;          // its index in the parent (0 for the root)
    int64_t creationDate = 0;   // seconds since 1970, UTC
    int64_t modificationDate = 0;
    uint16_t flags = 0;
    TFSSpec spec;  // with kISONodeFromFile
    FInfo finderInfo;
    DInfo folderInfo;
    int32_t resourceLength = 0;
    int64_t dataLength = 0;
    TCFString name;        // the item's own name
    TCFString isoName;     // the ISO 9660 identifier, without version
    TCFString jolietName;  // the Joliet identifier
    uint32_t uniqueID = 0;
    int32_t userFlags = 0;
    uint8_t sessionState = 0;  // 1 for a node of an earlier session
    tISOContents contents = tISOContents::kNone;
    bool isRTF = false;        // a real-time file of Mode 2 Form 2 sectors
    bool isForm2 = false;      // its sectors carry 2,324 bytes
    bool inHFS = true;         // visible in the HFS part of a hybrid
    bool inISO = true;         // visible in the ISO 9660 part
    int64_t startSector = -1;  // the first sector of its extent after layout; -1 before
    int32_t trackAttributes = 0;
};

// The names of an item.
struct tISONode {
    TCFString name;
    TCFString isoName;
    TCFString jolietName;
    uint16_t flags = 0;
};

// A node of the builder's tree. The builder owns it through its folder.
struct CISONode {
    tISO9660Node info;  // its `dir`, `parent` and `index` fields are filled in when copied out
    std::unique_ptr<CISODir> dir;
    std::unique_ptr<std::vector<uint8_t>> memory;
    std::unique_ptr<VirtualNodeContents> virtualContents;

    bool IsFolder() const { return dir != nullptr; }
};
