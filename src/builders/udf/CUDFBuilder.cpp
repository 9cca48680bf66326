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
#include <set>
#include <span>
#include <sys/stat.h>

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

// Bytes of a node's contents at `offset`, before the volume is laid out.
void ReadContents(CISONode& node, int64_t offset, std::span<uint8_t> out)
{
    if (offset < 0 || offset + int64_t(out.size()) > node.info.dataLength)
        Fail(kErrEndOfFile);
    if (node.info.contents != tISOContents::kDiskFile)
        return CISOBuilder::ReadNodeBytes(node, offset, out);
    CISOBuilder::NamingSource(node, [&] {
        CBigFile file(node.info.spec, false);
        file.Open(kFileReadPermission);
        if (file.GetLength() < offset + int64_t(out.size()))
            LException::Throw(kErrEndOfFile, TCFString("The file “^0” became shorter after it was added.")
                                                 .PlugParams(node.info.spec.GetFullPath()));
        CISOBuilder::ReadNodeBytes(node, offset, out, &file);
    });
}

CISODir* VideoTSFolder(CISODir* root)
{
    if (!root)
        return nullptr;
    const int32_t index = FindCaseBlind(*root, kVideoTS);
    return index ? root->GetSubDir(index) : nullptr;
}

TCFString Gigabytes(int64_t bytes)
{
    return TCFString::CFPrintf("%.2f GB", double(bytes) / 1e9);
}

// Why no layer break can be had, in the user's terms. The second layer of a DVD-Video disc starts at a
// cell of its video, so a file beside VIDEO_TS lies whole in one layer: one larger than a layer can never
// go on the disc, however the rest is laid out.
[[noreturn]] void FailNoLayerBreak(CISODir* root, int64_t totalSectors, int64_t layerSectors)
{
    const int64_t layerBytes = layerSectors * CBuilder::kSectorSize;
    const CISONode* largest = nullptr;
    const auto consider = [&](const CISONode& node) {
        if (!node.IsFolder() && (!largest || node.info.dataLength > largest->info.dataLength))
            largest = &node;
    };
    const CISODir* videoTS = VideoTSFolder(root);
    for (int32_t i = 1; i <= root->GetNumItems(); ++i) {
        CISODir* sub = root->GetSubDir(i);
        if (sub == videoTS && sub)
            continue;
        consider(*root->NodeAt(i));
        if (sub)
            sub->ForEachNode(consider);
    }
    if (largest && largest->info.dataLength > layerBytes) {
        const TCFString name =
            (largest->info.flags & kISONodeFromFile) ? largest->info.spec.GetFullPath() : largest->info.name;
        // The one layer is the limit because the volume needs two: a smaller volume of the same file
        // fits one layer, where nothing breaks it, so the volume's size is said beside the file's.
        LException::Throw(
            kErrNoLayerBreak,
            TCFString("The file ^0 (^1) is larger than one layer of the disc (^2). With it the "
                      "disc's files come to ^3, more than one layer holds, so the disc has two, "
                      "and on a dual-layer DVD-Video disc the second layer begins inside the "
                      "video: a file beside VIDEO_TS must fit in one layer, whatever the two "
                      "hold together.")
                .PlugParams(QuotedName(name), Gigabytes(largest->info.dataLength), Gigabytes(layerBytes),
                            Gigabytes(totalSectors * CBuilder::kSectorSize)));
    }
    if (totalSectors > 2 * layerSectors)
        LException::Throw(
            kErrNoLayerBreak,
            TCFString("The disc's files (^0) are more than its two layers hold (^1).")
                .PlugParams(Gigabytes(totalSectors * CBuilder::kSectorSize), Gigabytes(2 * layerBytes)));
    LException::Throw(kErrNoLayerBreak,
                      TCFString("No cell of the video starts where the second layer of the disc may begin, "
                                "between ^0 and ^1 of its ^2: the files beside VIDEO_TS leave too little "
                                "video there.")
                          .PlugParams(Gigabytes((totalSectors + 1) / 2 * CBuilder::kSectorSize),
                                      Gigabytes(layerBytes),
                                      Gigabytes(totalSectors * CBuilder::kSectorSize)));
}

// The information files of VIDEO_TS before the layout, for reading where they place their files. The
// builder's own source (CIfoEdit::Specify with the builder) cannot serve here: it asks for positions
// that only the layout gives, and it turns the files it reads into memory files.
class TreeIfoSource : public IfoFileSource {
public:
    explicit TreeIfoSource(CISODir& videoTS) : fVideoTS(videoTS) {}

    // A missing file has length 0, which the editor refuses.
    int64_t GetLength(int32_t titleSet, bool bup, int32_t& startSector) override
    {
        startSector = -1;
        const CISONode* node = Node(titleSet, bup);
        return node ? node->info.dataLength : 0;
    }
    void ReadAt(int32_t titleSet, bool bup, void* buffer, int32_t length, int64_t offset) override
    {
        CISONode* node = Node(titleSet, bup);
        if (!node)
            Fail(kErrFileNotFound);
        if (length > 0)
            ReadContents(*node, offset, {static_cast<uint8_t*>(buffer), size_t(length)});
    }
    void WriteAt(int32_t, bool, const void*, int32_t, int64_t) override { Fail(kErrPermission); }

private:
    CISONode* Node(int32_t titleSet, bool bup) const
    {
        const int32_t index =
            FindCaseBlind(fVideoTS, QString::fromStdString(CIfoEdit::IfoFileName(titleSet, bup)));
        CISONode* node = index ? fVideoTS.NodeAt(index) : nullptr;
        return node && !node->IsFolder() ? node : nullptr;
    }

    CISODir& fVideoTS;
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
    RestorePatchedFiles();
    LayOut(0, progress);
    if (!GetIsDVDFromVideoTS())
        return;
    if (const int64_t padding = ChooseLayerBreak(); padding > 0) {
        LayOut(padding, progress);
        if (ChooseLayerBreak() != 0)
            Fail(kErrAssertion);  // the padding puts the cell on an ECC block
    }
}

void CUDFBuilder::LayOut(int64_t paddingBeforeVideoTS, CProgressIndicator* progress)
{
    if (GetIsDVDFromVideoTS())
        ApplyDVDVideoLayout(paddingBeforeVideoTS);
    CISOBuilder::PrepareToBuild(progress);
    if (GetNumSectors() != fEndAnchorSector + 1)
        Fail(kErrAssertion);  // the closing anchor must be the volume's last sector
}

int64_t CUDFBuilder::GetNumSectors()
{
    if (IsPrepared())
        return CISOBuilder::GetNumSectors();
    tISOTreeInfo counts;
    const int64_t iso = GetApproximateNumSectors(&counts);
    // The UDF sequences push the ISO 9660 structures past the first anchor and the file set; then an entry
    // per item, identifiers per folder, and the closing anchor.
    const int64_t belowAnchor = UDF::Volume::kFirstMetadataSector - 19;  // less the ISO descriptors' room
    const int64_t entries =
        int64_t(counts.numFiles) + counts.otherCount + 2 * (int64_t(counts.numFolders) + 1);
    return iso + belowAnchor + entries + 1;
}

// Orders the VIDEO_TS files as their IFOs place them, with zero runs between, before every other file.
// The IFOs count from VIDEO_TS.IFO, so zero sectors before it move the whole folder and nothing else.
void CUDFBuilder::ApplyDVDVideoLayout(int64_t paddingBeforeVideoTS)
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
    std::vector<UDVDVideoLayout::Placement> plan;
    {
        CIfoEdit edit;
        edit.Specify(std::make_unique<TreeIfoSource>(*videoTS));
        plan = UDVDVideoLayout::Plan(files, UDVDVideoLayout::AddressesOf(edit));
    }

    // The IFOs are held in memory so that a layer break can be patched into the volume, not the source.
    if (fLayer0Capacity > 0)
        for (CISONode* node : nodes)
            if (node->info.name.Ref().endsWith(".IFO", Qt::CaseInsensitive) ||
                node->info.name.Ref().endsWith(".BUP", Qt::CaseInsensitive))
                if (const TCFString path = node->info.spec.GetFullPath();
                    !LoadFileIntoMemory(videoTS, node->info.name))
                    LException::Throw(kErrIO, TCFString("The file “^0” could not be read.").PlugParams(path));

    std::vector<tLayoutEntry> order;
    if (paddingBeforeVideoTS > 0)
        order.push_back({nullptr, paddingBeforeVideoTS, 0});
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

namespace {

// The UDF names of a folder's items: each its own name where an identifier holds it, else the name cut
// to fit with its extension kept, numbered "~N" where the cut meets another item's name. Names that fit
// are taken first, so that a cut one never takes a name that was the item's own.
std::vector<QString> UDFNames(const std::vector<CISONode*>& items)
{
    std::vector<QString> names(items.size());
    std::set<QString> taken;
    for (size_t i = 0; i < items.size(); ++i)
        if (const QString& own = items[i]->info.name.Ref(); UDF::FitIdentifier(own) == own) {
            names[i] = own;
            taken.insert(own);
        }
    for (size_t i = 0; i < items.size(); ++i) {
        if (!names[i].isEmpty())
            continue;
        const QString& own = items[i]->info.name.Ref();
        names[i] = UDF::FitIdentifier(own);
        for (int n = 1; !taken.insert(names[i]).second; ++n)
            names[i] = UDF::FitIdentifier(own, QStringLiteral("~%1").arg(n));
    }
    return names;
}

// The permission bits of the item a node was made from, for its UDF entry; 0, which gives the
// read-only defaults, for a node made in memory or a source that is gone.
uint32_t SourceMode(const CISONode& node)
{
    struct stat info {};
    if (!(node.info.flags & kISONodeFromFile) || ::stat(node.info.spec.GetPOSIXPath().c_str(), &info) != 0)
        return 0;
    return uint32_t(info.st_mode) & 07777;
}

}  // namespace

void CUDFBuilder::AddUDFChildren(UDF::Node& target, CISODir* dir)
{
    std::vector<CISONode*> items;
    for (int32_t i = 1; i <= dir->GetNumItems(); ++i)
        if (dir->NodeAt(i)->info.inISO)  // a Mac-only item has no extent in this volume
            items.push_back(dir->NodeAt(i));
    const std::vector<QString> names = UDFNames(items);
    for (size_t i = 0; i < items.size(); ++i) {
        CISONode* node = items[i];
        UDF::Node* child = target.Add(names[i], node->IsFolder());
        child->modified = std::time_t(node->info.modificationDate);
        child->mode = SourceMode(*node);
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
        const auto found = extents.find(node);
        if (found == extents.end())
            Fail(kErrParam);  // every file of the tree has an extent of this volume
        const tFileExtent& extent = *found->second;
        // UDF reaches only its own partition, in 2,048-byte blocks: an extent in another track or of
        // Form 2 sectors cannot be described, and a volume that hid such a file would be wrong.
        if (node->info.contents == tISOContents::kTrackReference ||
            extent.sectors != (extent.length + UDF::kSectorSize - 1) / UDF::kSectorSize)
            Fail(kErrParam);
        file->length = uint64_t(extent.length);
        file->dataSector = uint32_t(extent.start);
        if (file->length > 0 && (file->dataSector < UDF::Volume::kFileSetSector ||
                                 int64_t(file->dataSector + file->DataSectors()) > fEndAnchorSector))
            Fail(kErrParam);
        // One file entry holds the file's pieces of at most 1 GB each.
        if (file->length > uint64_t(UDF::kShortADsPerEntry) * UDF::kMaxExtentLength)
            Fail(kErrFileTooLarge);
    }
    // The UDF sectors are made while the volume streams (see BuildSectors), so that the file entries,
    // one sector per item, take no memory.
}

// Puts the UDF sectors into the stream of the ISO 9660 volume, whose sectors there are zero.
class CUDFBuilder::UDFSink : public CSectorSink {
public:
    UDFSink(CSectorSink& out, std::unique_ptr<UDF::Volume>& volume, int64_t first)
        : fOut(out), fVolume(volume), fNext(first)
    {
    }

    void PutSectors(std::span<const uint8_t> sectors) override
    {
        const int64_t count = int64_t(sectors.size() / UDF::kSectorSize);
        const int64_t first = fNext;
        fNext += count;
        UDF::Volume* volume = fVolume.get();
        if (!volume || !Touches(*volume, first, count))
            return fOut.PutSectors(sectors);
        fCopy.assign(sectors.begin(), sectors.end());
        for (int64_t i = 0; i < count; ++i)
            if (volume->IsUDFSector(uint32_t(first + i)))
                volume->WriteSector(uint32_t(first + i), std::span<uint8_t>(fCopy).subspan(
                                                             size_t(i) * UDF::kSectorSize, UDF::kSectorSize));
        fOut.PutSectors(fCopy);
    }

private:
    static bool Touches(const UDF::Volume& volume, int64_t first, int64_t count)
    {
        const int64_t end = first + count;
        return (first < int64_t(volume.GetMetadataEnd()) && end > 16) ||
               end >= int64_t(volume.GetVolumeSectors());
    }

    CSectorSink& fOut;
    std::unique_ptr<UDF::Volume>& fVolume;
    int64_t fNext = 0;
    std::vector<uint8_t> fCopy;
};

void CUDFBuilder::BuildSectors(CSectorSink& sink, int64_t first, int64_t count, CProgressIndicator* progress)
{
    UDFSink udf(sink, fVolume, first);
    CISOBuilder::BuildSectors(udf, first, count, progress);
}

void CUDFBuilder::RestorePatchedFiles()
{
    std::vector<std::pair<TCFString, std::vector<uint8_t>>> patched;
    patched.swap(fPatchedFiles);
    CISODir* videoTS = VideoTSFolder(GetRoot());
    if (!videoTS)
        return;
    for (auto& [name, bytes] : patched) {
        std::vector<uint8_t>* block = LoadFileIntoMemory(videoTS, name);
        if (block && block->size() == bytes.size())
            *block = std::move(bytes);
    }
}

int64_t CUDFBuilder::ChooseLayerBreak()
{
    const int64_t total = GetNumSectors();
    if (fLayer0Capacity <= 0 || total <= fLayer0Capacity)
        return 0;
    if (total > 2 * fLayer0Capacity)
        FailNoLayerBreak(GetRoot(), total, fLayer0Capacity);
    CISODir* videoTS = VideoTSFolder(GetRoot());
    int64_t ifoStart = 0, ifoLength = 0;
    FailOSErr(GetNodePosition(videoTS, TCFString(QStringLiteral("VIDEO_TS.IFO")), ifoStart, ifoLength));

    CIfoEdit edit;
    edit.Specify(this, videoTS);
    // Layer 0 holds at least half of the volume, and at most its capacity.
    const int64_t from = std::max<int64_t>((total + 1) / 2 - ifoStart, 0);
    DVDCellInfo cell;
    if (!edit.FindNextAlignedCellForSector(uint32_t(ifoStart), uint32_t(from), false, cell) || !cell.cell ||
        ifoStart + int64_t(cell.firstSector) > fLayer0Capacity) {
        // Layer 1 must begin an ECC block and a cell. When no cell starts a block where the break may
        // lie, the nearest one is made to: the folder moves by the sectors it lacks, and the volume grows
        // by them. The layer break needs room for that too.
        if (!edit.FindNextCellForSector(uint32_t(from), false, cell) || !cell.cell)
            FailNoLayerBreak(GetRoot(), total, fLayer0Capacity);
        const int64_t start = ifoStart + int64_t(cell.firstSector);
        const int64_t padding = (kECCBlockSectors - start % kECCBlockSectors) % kECCBlockSectors;
        if (padding == 0 || start + padding > fLayer0Capacity || total + padding > 2 * fLayer0Capacity)
            FailNoLayerBreak(GetRoot(), total + padding, fLayer0Capacity);
        return padding;
    }
    const int64_t layerBreak = ifoStart + int64_t(cell.firstSector);
    // Kept as they were, so that a later layout with another break starts from the files' own flags.
    const int32_t titleSet = CIfoEdit::TitleSetOf(cell.cell);
    for (bool bup : {false, true}) {
        const TCFString name(CIfoEdit::IfoFileName(titleSet, bup).c_str());
        const std::vector<uint8_t>* bytes = LoadFileIntoMemory(videoTS, name);
        if (!bytes)
            Fail(kErrNilPointer);
        fPatchedFiles.emplace_back(name, *bytes);
    }
    cell.cell->category.C_SEAMLESS_PLAY = 0;
    edit.FlushCell(cell.cell);
    fLayerBreak = layerBreak;
    return 0;
}
