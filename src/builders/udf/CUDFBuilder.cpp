#include "builders/udf/CUDFBuilder.h"

#include "builders/CISODir.h"
#include "builders/dvdvideo/CIfoEdit.h"
#include "builders/udf/UDFVolume.h"
#include "builders/udf/UDVDVideoLayout.h"
#include "core/Failure.h"
#include "core/types/CBigFile.h"
#include "platform/Errors.h"

#include <algorithm>
#include <map>

namespace {

const QString kVideoTS = QStringLiteral("VIDEO_TS");

// The item of the folder with that name, compared without regard to case; 0 when none.
int32_t FindCaseBlind(const CISODir& dir, const QString& name)
{
    for (int32_t i = 1; i <= dir.GetNumItems(); ++i)
        if (dir.NodeAt(i)->info.name.Ref().compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return 0;
}

// The first bytes of a node's contents, before the volume is laid out.
std::vector<uint8_t> ReadContents(CISONode& node, size_t length)
{
    length = static_cast<size_t>(std::min<int64_t>(int64_t(length), node.info.dataLength));
    std::vector<uint8_t> bytes(length);
    switch (node.info.contents) {
    case tISOContents::kMemory:
        if (!node.memory)
            Fail(kErrNilPointer);
        bytes.assign(node.memory->begin(), node.memory->begin() + std::min(length, node.memory->size()));
        break;
    case tISOContents::kVirtual:
        if (!node.virtualContents)
            Fail(kErrNilPointer);
        node.virtualContents->Read(0, bytes);
        break;
    case tISOContents::kDiskFile: {
        CBigFile file(node.info.spec, false);
        file.Open(kFileReadPermission);
        if (file.GetLength() < int64_t(length))
            Fail(kErrEndOfFile);  // shorter than when it was added
        file.Read(bytes.data(), int32_t(length), 0);
        break;
    }
    default: Fail(kErrParam);
    }
    return bytes;
}

CISODir* VideoTSFolder(CISODir* root)
{
    if (!root)
        return nullptr;
    const int32_t index = FindCaseBlind(*root, kVideoTS);
    return index ? root->GetSubDir(index) : nullptr;
}

// The information files of the volume being laid out: the builder's memory copies, so that a change
// reaches the volume and never the source files.
class BuilderIfoSource : public IfoFileSource {
public:
    BuilderIfoSource(CISOBuilder& builder, CISODir* videoTS) : fBuilder(builder), fVideoTS(videoTS) {}

    int64_t GetLength(int32_t titleSet, bool bup, int32_t& startSector) override
    {
        const TCFString name = Name(titleSet, bup);
        const std::vector<uint8_t>& bytes = Block(name);
        int64_t start = -1, length = 0;
        FailOSErr(fBuilder.GetNodePosition(fVideoTS, name, start, length));
        startSector = int32_t(start);
        return int64_t(bytes.size());
    }
    void ReadAt(int32_t titleSet, bool bup, void* buffer, int32_t length, int64_t offset) override
    {
        const std::vector<uint8_t>& bytes = Block(Name(titleSet, bup));
        if (length <= 0)
            return;
        Check(bytes, length, offset);
        std::copy_n(bytes.begin() + offset, length, static_cast<uint8_t*>(buffer));
    }
    void WriteAt(int32_t titleSet, bool bup, const void* buffer, int32_t length, int64_t offset) override
    {
        std::vector<uint8_t>& bytes = Block(Name(titleSet, bup));
        if (length <= 0)
            return;
        Check(bytes, length, offset);
        std::copy_n(static_cast<const uint8_t*>(buffer), length, bytes.begin() + offset);
    }

private:
    static TCFString Name(int32_t titleSet, bool bup)
    {
        const char* extension = bup ? "BUP" : "IFO";
        return TCFString(titleSet == 0 ? QString::asprintf("VIDEO_TS.%s", extension)
                                       : QString::asprintf("VTS_%02d_0.%s", int(titleSet), extension));
    }
    std::vector<uint8_t>& Block(const TCFString& name)
    {
        std::vector<uint8_t>* bytes = fBuilder.LoadFileIntoMemory(fVideoTS, name);
        if (!bytes)
            Fail(kErrNilPointer);
        return *bytes;
    }
    static void Check(const std::vector<uint8_t>& bytes, int32_t length, int64_t offset)
    {
        if (offset < 0 || uint64_t(offset) + uint64_t(length) > bytes.size())
            Fail(kErrEndOfFile);
    }

    CISOBuilder& fBuilder;
    CISODir* fVideoTS = nullptr;
};

}  // namespace

CUDFBuilder::CUDFBuilder() = default;

CUDFBuilder::~CUDFBuilder() = default;

void CUDFBuilder::SetLayer0Capacity(int64_t sectors)
{
    if (sectors < 0)
        Fail(kErrParam);
    if (sectors != fLayer0Capacity)
        MarkChanged();
    fLayer0Capacity = sectors;
}

void CUDFBuilder::PrepareToBuild(CProgressIndicator* progress)
{
    fLayerBreak = 0;
    if (GetIsDVDFromVideoTS())
        ApplyDVDVideoLayout();
    CISOBuilder::PrepareToBuild(progress);
    if (GetNumSectors() != fEndAnchorSector + 1)
        Fail(kErrAssertion);  // the closing anchor must be the volume's last sector
    if (GetIsDVDFromVideoTS())
        ChooseLayerBreak();
}

void CUDFBuilder::DoneBuilding()
{
    CISOBuilder::DoneBuilding();
}

// Orders the VIDEO_TS files as their IFOs place them, with zero runs between, before every other file.
void CUDFBuilder::ApplyDVDVideoLayout()
{
    CISODir* videoTS = VideoTSFolder(GetRoot());
    if (!videoTS)
        Fail(kErrParam);
    std::vector<UDVDVideoLayout::FileInfo> files;
    std::vector<CISONode*> nodes;
    for (int32_t i = 1; i <= videoTS->GetNumItems(); ++i) {
        CISONode* node = videoTS->NodeAt(i);
        if (node->IsFolder())
            continue;
        files.push_back({node->info.name.Ref(), uint64_t(node->info.dataLength)});
        nodes.push_back(node);
    }
    const std::vector<UDVDVideoLayout::Placement> plan = UDVDVideoLayout::Plan(
        files, [&](size_t index, size_t length) { return ReadContents(*nodes[index], length); });

    // The IFOs are held in memory so that a layer break can be patched into the volume, not the source.
    if (fLayer0Capacity > 0)
        for (CISONode* node : nodes)
            if (node->info.name.Ref().endsWith(".IFO", Qt::CaseInsensitive) ||
                node->info.name.Ref().endsWith(".BUP", Qt::CaseInsensitive))
                if (!LoadFileIntoMemory(videoTS, node->info.name))
                    Fail(kErrIO);

    std::vector<tLayoutEntry> order;
    uint64_t end = 0;
    std::vector<CISONode*> placed;
    for (const UDVDVideoLayout::Placement& place : plan) {
        if (place.offset > end)
            order.push_back({nullptr, int64_t(place.offset - end), 0});
        order.push_back({nodes[place.file], 0, 0});
        placed.push_back(nodes[place.file]);
        end = place.offset + (files[place.file].length + UDF::kSectorSize - 1) / UDF::kSectorSize;
    }
    for (const tLayoutEntry& entry : DefaultLayoutOrder())
        if (entry.node && std::find(placed.begin(), placed.end(), entry.node) == placed.end())
            order.push_back(entry);
    StoreLayoutOrder(std::move(order));
}

void CUDFBuilder::AddUDFChildren(UDF::Node& target, CISODir* dir)
{
    for (int32_t i = 1; i <= dir->GetNumItems(); ++i) {
        CISONode* node = dir->NodeAt(i);
        if (!node->info.inISO)
            continue;  // a Mac-only item has no extent in this volume
        UDF::Node* child = target.Add(node->info.name.Ref(), node->IsFolder());
        child->modified = std::time_t(node->info.modificationDate);
        child->hidden = (node->info.flags & kISONodeInvisible) != 0;
        if (node->IsFolder())
            AddUDFChildren(*child, node->dir.get());
        else
            fFiles.emplace_back(child, node);
    }
}

void CUDFBuilder::BuildUDFTree()
{
    CISODir* root = GetRoot();
    if (!root)
        Fail(kErrParam);
    UDF::VolumeIdentity identity;
    identity.volumeName = root->GetSelf()->info.name.Ref();
    identity.recorded = std::time_t(GetVolumeDate());
    fVolume = std::make_unique<UDF::Volume>(identity);
    fFiles.clear();
    fVolume->Root().modified = identity.recorded;
    AddUDFChildren(fVolume->Root(), root);
}

void CUDFBuilder::ReserveDescriptorSectors()
{
    BuildUDFTree();
    const UDF::VolumeLayout sectors;
    fVolume->SetRecognitionSector(uint32_t(AllocateSectors(3)));
    if (CurrentSector() > sectors.mainVDS)
        Fail(kErrParam);  // more ISO descriptors than the room below the UDF sequences
    SkipToSector(sectors.mainVDS);
    AllocateSectors(2 * UDF::kVDSSectors + 2);  // main and reserve sequences, integrity sequence
    SkipToSector(UDF::kAnchorSector);
    AllocateSectors(1);
    if (CurrentSector() != UDF::Volume::kFileSetSector)
        Fail(kErrAssertion);
    const uint32_t metadataEnd = fVolume->LayOut();
    AllocateSectors(metadataEnd - UDF::Volume::kFileSetSector);
}

void CUDFBuilder::ReserveAfterFiles()
{
    fEndAnchorSector = AllocateSectors(1);
}

void CUDFBuilder::WriteReservedSectors()
{
    if (fEndAnchorSector > int64_t(UINT32_MAX - 1))
        Fail(kErrFileTooLarge);
    fVolume->SetVolumeSectors(uint32_t(fEndAnchorSector + 1));
    std::map<const CISONode*, const tFileExtent*> extents;
    for (const tFileExtent& extent : GetFileExtents())
        extents[extent.node] = &extent;
    for (auto& [file, node] : fFiles) {
        file->length = uint64_t(node->info.dataLength);
        const auto found = extents.find(node);
        if (found != extents.end())
            file->dataSector = uint32_t(found->second->start);
        else if (file->length > 0)
            Fail(kErrParam);  // a file with bytes but no extent of this volume
    }

    // Each run of UDF sectors is placed as one block.
    auto place = [&](uint32_t first, uint32_t end) {
        std::vector<uint8_t> bytes(size_t(end - first) * UDF::kSectorSize);
        for (uint32_t sector = first; sector < end; ++sector)
            fVolume->WriteSector(sector, std::span<uint8_t>(bytes).subspan(
                                             size_t(sector - first) * UDF::kSectorSize, UDF::kSectorSize));
        PlaceSectors(first, std::move(bytes));
    };
    const uint32_t last = uint32_t(fEndAnchorSector);
    uint32_t runStart = 0;
    bool inRun = false;
    const uint32_t scanEnd = fVolume->GetMetadataEnd();
    for (uint32_t sector = 16; sector <= scanEnd; ++sector) {
        const bool udf = sector < scanEnd && fVolume->IsUDFSector(sector);
        if (udf && !inRun)
            runStart = sector;
        if (!udf && inRun)
            place(runStart, sector);
        inRun = udf;
    }
    place(last, last + 1);
}

void CUDFBuilder::ChooseLayerBreak()
{
    const int64_t total = GetNumSectors();
    if (fLayer0Capacity <= 0 || total <= fLayer0Capacity)
        return;
    if (total > 2 * fLayer0Capacity)
        Fail(kErrNoLayerBreak);
    CISODir* videoTS = VideoTSFolder(GetRoot());
    int64_t ifoStart = 0, ifoLength = 0;
    FailOSErr(GetNodePosition(videoTS, TCFString(QStringLiteral("VIDEO_TS.IFO")), ifoStart, ifoLength));

    CIfoEdit edit;
    edit.Specify(std::make_unique<BuilderIfoSource>(*this, videoTS));
    // Layer 0 holds at least half of the volume, and at most its capacity.
    const int64_t from = std::max<int64_t>((total + 1) / 2 - ifoStart, 0);
    DVDCellInfo cell;
    if (!edit.FindNextAlignedCellForSector(uint32_t(ifoStart), uint32_t(from), false, cell) || !cell.cell)
        Fail(kErrNoLayerBreak);
    const int64_t layerBreak = ifoStart + int64_t(cell.firstSector);
    if (layerBreak > fLayer0Capacity)
        Fail(kErrNoLayerBreak);
    cell.cell->category.C_SEAMLESS_PLAY = 0;
    edit.FlushCell(cell.cell);
    fLayerBreak = layerBreak;
}
