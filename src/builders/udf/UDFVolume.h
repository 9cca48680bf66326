#pragma once

#include "builders/udf/UDFDescriptors.h"

#include <QString>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

// The UDF side of a volume: its directory tree, where its structures lie, and each of its sectors on
// demand. File data is placed by the volume's builder (the bridge shares those extents with ISO 9660);
// this only points at it.
namespace UDF {

struct Node {
    QString name;
    bool directory = false;
    bool hidden = false;
    uint64_t length = 0;  // bytes of a file
    std::time_t modified = 0;
    uint32_t mode = 0;             // the source's permission bits (07777); 0 gives read-only defaults
    std::filesystem::path source;  // a file's contents
    uint32_t dataSector = 0;       // volume sector of a file's first byte, set by the builder
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;  // of a directory, in the order they are recorded

    // Set by Volume::LayOut.
    uint32_t entrySector = 0;  // the file entry
    uint32_t fidSector = 0;    // a directory's identifiers
    uint32_t fidBytes = 0;
    uint64_t uniqueID = 0;

    Node* Add(const QString& childName, bool isDirectory);
    uint32_t FidSectors() const { return (fidBytes + kSectorSize - 1) / kSectorSize; }
    uint64_t DataSectors() const { return (length + kSectorSize - 1) / kSectorSize; }
};

class Volume {
public:
    // Sectors of the fixed structures below the first metadata sector.
    static constexpr uint32_t kFileSetSector = kAnchorSector + 1;         // also the partition's start
    static constexpr uint32_t kFirstMetadataSector = kFileSetSector + 2;  // after the set's terminator

    explicit Volume(VolumeIdentity identity);

    Node& Root() { return *fRoot; }
    const VolumeIdentity& Identity() const { return fIdentity; }

    // Places the file entries and directory identifiers from kFirstMetadataSector on; answers the first
    // sector after them. The tree must not change afterwards.
    uint32_t LayOut();
    uint32_t GetMetadataEnd() const { return fMetadataEnd; }
    // Fixes the volume's size; its last sector holds the second anchor. Every file's data must lie
    // inside the partition (from kFileSetSector to the sector before the last).
    void SetVolumeSectors(uint32_t sectors);
    uint32_t GetVolumeSectors() const { return fLayout.partitionStart + fLayout.partitionLength + 1; }

    // Sectors from 16 on that hold the volume recognition sequence; the caller puts it after ISO 9660's
    // descriptors.
    void SetRecognitionSector(uint32_t sector) { fRecognitionSector = sector; }
    // Whether the sector is one of UDF's (descriptors, file entries, identifiers); WriteSector fills it.
    bool IsUDFSector(uint32_t sector) const;
    void WriteSector(uint32_t sector, std::span<uint8_t> out);

private:
    void Collect(Node& node);
    const std::vector<uint8_t>& Identifiers(const Node& directory);
    void WriteEntry(const Node& node, std::span<uint8_t> out) const;

    VolumeIdentity fIdentity;
    std::unique_ptr<Node> fRoot;
    VolumeLayout fLayout;
    uint32_t fRecognitionSector = 16;
    uint32_t fMetadataEnd = kFirstMetadataSector;
    std::vector<Node*> fBySector;  // the node of each metadata sector, from kFirstMetadataSector on
    const Node* fCachedDirectory = nullptr;
    std::vector<uint8_t> fCachedIdentifiers;
};

}  // namespace UDF
