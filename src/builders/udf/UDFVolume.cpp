/*
 * Lays a directory tree out over the metadata sectors of a UDF volume and produces the contents of
 * those sectors one at a time. The caller fills the tree, runs LayOut to number the sectors, then
 * SetVolumeSectors to fix the size, and after that may ask WriteSector for sectors in whatever
 * order it likes. LayOut records the owner of each metadata sector in fBySector, and WriteSector
 * looks it up there to write either a file entry or a piece of a directory's identifiers. Nodes
 * hold volume sectors; they become partition blocks, by subtracting partitionStart, only when a
 * descriptor is written.
 */
#include "builders/udf/UDFVolume.h"

#include "core/Failure.h"
#include "platform/Errors.h"

#include <algorithm>

namespace UDF {

Node* Node::Add(const QString& childName, bool isDirectory)
{
    auto child = std::make_unique<Node>();
    child->name = childName;
    child->directory = isDirectory;
    child->parent = this;
    // The child takes the time its parent has at this moment; a later change to the parent does
    // not reach it.
    child->modified = modified;
    children.push_back(std::move(child));
    // The pointer stays good while siblings are added, since growing the vector moves the
    // unique_ptrs and not the nodes they own.
    return children.back().get();
}

Volume::Volume(VolumeIdentity identity) : fIdentity(std::move(identity)), fRoot(std::make_unique<Node>())
{
    fRoot->directory = true;
    // Reads the member, because the parameter has been moved from by now.
    fRoot->modified = fIdentity.recorded;
    fLayout.partitionStart = kFileSetSector;
}

void Volume::Collect(Node& node)
{
    // Numbers the tree depth first: a node's entry takes one sector, a directory's identifiers
    // follow it, then come its children's subtrees. If the root holds one file and its identifiers
    // fit in one sector, the root's entry is at kFirstMetadataSector, the identifiers one sector
    // later and the file's entry two later.
    node.entrySector = fMetadataEnd++;
    fBySector.push_back(&node);
    if (!node.directory) {
        ++fLayout.numFiles;
        return;
    }
    ++fLayout.numDirectories;
    // The empty name is the identifier for the parent directory, which Identifiers writes first.
    // This sum has to match what is appended there, because fidBytes sets the size of that buffer.
    uint32_t bytes = FileIdentifierLength(QString());
    for (const auto& child : node.children)
        bytes += FileIdentifierLength(child->name);
    node.fidBytes = bytes;
    node.fidSector = fMetadataEnd;
    fMetadataEnd += node.FidSectors();
    // One element per sector keeps fBySector indexed by sector minus kFirstMetadataSector.
    fBySector.insert(fBySector.end(), node.FidSectors(), &node);
    for (const auto& child : node.children) {
        // Numbered before descending: the root's first child gets 16 and, if it is a directory,
        // its own first child gets 17.
        child->uniqueID = fLayout.nextUniqueID++;
        Collect(*child);
    }
}

uint32_t Volume::LayOut()
{
    fBySector.clear();
    fMetadataEnd = kFirstMetadataSector;
    fLayout.numFiles = fLayout.numDirectories = 0;
    fLayout.nextUniqueID = 16;
    fRoot->uniqueID = 0;
    // Another run may move the directories, and the cached bytes hold the old block numbers.
    fCachedDirectory = nullptr;
    Collect(*fRoot);
    return fMetadataEnd;
}

void Volume::SetVolumeSectors(uint32_t sectors)
{
    // Needs fMetadataEnd from LayOut. The smallest size accepted leaves the partition ending
    // exactly at fMetadataEnd, with one more sector for the closing anchor.
    if (sectors < fMetadataEnd + 1)
        Fail(kErrParam);
    fLayout.partitionLength = sectors - 1 - fLayout.partitionStart;
}

bool Volume::IsUDFSector(uint32_t sector) const
{
    if (sector >= fRecognitionSector && sector < fRecognitionSector + 3)
        return true;
    if (sector >= fLayout.mainVDS && sector < fLayout.mainVDS + kVDSDescriptors)
        return true;
    if (sector >= fLayout.reserveVDS && sector < fLayout.reserveVDS + kVDSDescriptors)
        return true;
    if (sector == fLayout.integrity || sector == fLayout.integrity + 1)
        return true;
    if (sector == kAnchorSector || sector == GetVolumeSectors() - 1)
        return true;
    return sector >= kFileSetSector && sector < fMetadataEnd;
}

const std::vector<uint8_t>& Volume::Identifiers(const Node& directory)
{
    // Sectors of one directory read in sequence share a single build. The result refers to the
    // cache, so a call for another directory overwrites it.
    if (fCachedDirectory == &directory)
        return fCachedIdentifiers;
    // Identifiers may cross sector boundaries; each tag names the block where its descriptor begins.
    std::vector<uint8_t>& out = fCachedIdentifiers;
    out.clear();
    out.reserve(directory.FidSectors() * size_t(kSectorSize));
    const uint32_t base = directory.fidSector - fLayout.partitionStart;
    // With one and a half sectors in the buffer the division gives 1, so the next descriptor is
    // tagged base + 1.
    auto block = [&] { return base + static_cast<uint32_t>(out.size() / kSectorSize); };
    // The root has no parent and names itself.
    const Node& parent = directory.parent ? *directory.parent : directory;
    AppendFileIdentifier(out, block(), kDirectoryFile | kParentFile, QString(),
                         parent.entrySector - fLayout.partitionStart, parent.uniqueID);
    for (const auto& child : directory.children) {
        const uint8_t characteristics =
            uint8_t((child->directory ? kDirectoryFile : 0) | (child->hidden ? kHidden : 0));
        AppendFileIdentifier(out, block(), characteristics, child->name,
                             child->entrySector - fLayout.partitionStart, child->uniqueID);
    }
    // Pads the last sector with zeros, so that WriteSector can copy whole sectors.
    out.resize(directory.FidSectors() * size_t(kSectorSize));
    fCachedDirectory = &directory;
    return out;
}

void Volume::WriteEntry(const Node& node, std::span<uint8_t> out) const
{
    FileEntryInfo info;
    info.directory = node.directory;
    info.uniqueID = node.uniqueID;
    info.modified = node.modified;
    info.mode = node.mode;
    if (node.directory) {
        info.length = node.fidBytes;
        // Starts at one and gains one per subdirectory: two subdirectories and five files give 3.
        info.linkCount = 1;
        for (const auto& child : node.children)
            info.linkCount = static_cast<uint16_t>(info.linkCount + (child->directory ? 1 : 0));
        info.extents = SplitExtent(node.fidSector - fLayout.partitionStart, node.fidBytes);
    } else {
        info.length = node.length;
        // An empty file gets no extents, and its dataSector is not looked at.
        if (node.length > 0) {
            // The end is exclusive: data may run up to the volume's last sector but not into it.
            // DataSectors makes the sum 64 bits wide.
            if (node.dataSector < fLayout.partitionStart ||
                node.dataSector + node.DataSectors() > fLayout.partitionStart + fLayout.partitionLength)
                Fail(kErrParam);
            info.extents = SplitExtent(node.dataSector - fLayout.partitionStart, node.length);
        }
    }
    WriteFileEntry(out, node.entrySector - fLayout.partitionStart, info);
}

void Volume::WriteSector(uint32_t sector, std::span<uint8_t> out)
{
    if (out.size() < kSectorSize)
        Fail(kErrParam);
    out = out.first(kSectorSize);
    // Cleared first, so a sector that no branch below claims comes out as zeros.
    std::fill(out.begin(), out.end(), uint8_t(0));
    static constexpr const char* kRecognition[] = {"BEA01", "NSR02", "TEA01"};
    if (sector >= fRecognitionSector && sector < fRecognitionSector + 3)
        return WriteVolumeStructure(out, kRecognition[sector - fRecognitionSector]);
    for (uint32_t start : {fLayout.mainVDS, fLayout.reserveVDS})
        if (sector >= start && sector < start + kVDSDescriptors)
            return WriteVDSDescriptor(out, start, sector - start, fLayout, fIdentity);
    if (sector == fLayout.integrity || sector == fLayout.integrity + 1)
        return WriteIntegrityDescriptor(out, sector - fLayout.integrity, fLayout, fIdentity);
    if (sector == kAnchorSector || sector == GetVolumeSectors() - 1)
        return WriteAnchor(out, sector, fLayout);
    // The file set opens the partition, so it and its terminator are blocks 0 and 1.
    if (sector == kFileSetSector)
        return WriteFileSet(out, 0, fRoot->entrySector - fLayout.partitionStart, fIdentity);
    if (sector == kFileSetSector + 1)
        return WriteTerminatingDescriptor(out, 1);
    if (sector < kFirstMetadataSector || sector >= fMetadataEnd)
        return;  // not a sector of UDF's
    const Node& node = *fBySector[sector - kFirstMetadataSector];
    if (sector == node.entrySector)
        return WriteEntry(node, out);
    // A file owns only its entry sector, so what gets here is a sector of a directory's
    // identifiers.
    const std::vector<uint8_t>& identifiers = Identifiers(node);
    const size_t at = size_t(sector - node.fidSector) * kSectorSize;
    std::copy_n(identifiers.begin() + static_cast<std::ptrdiff_t>(at), kSectorSize, out.begin());
}

}  // namespace UDF
