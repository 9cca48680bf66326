#include "disc/CDataFilesNFolders.h"

#include "builders/CHFSBuilder.h"
#include "builders/CISOBuilder.h"
#include "builders/ISOConfiguration.h"
#include "builders/udf/CUDFBuilder.h"
#include "core/LException.h"
#include "disc/CVeskoSaver.h"
#include "disc/Records.h"
#include "recording/CRecorder.h"

#include <mutex>

using namespace disc_records;

namespace {

constexpr platform::ResType kBuilderConfigurationType = platform::MakeResType("ISOC");
constexpr uint16_t kTreeRecordVersion = 1;
// The deepest tree a project may store; deeper records are damaged.
constexpr int kMaxTreeDepth = 64;

enum : uint8_t { kStoredFolder = 1, kStoredDiskFile = 2, kStoredMemoryFile = 3 };
constexpr uint8_t kStoredInvisible = 0x01;

void CheckResult(int32_t result)
{
    if (result != 0)
        LException::Throw(result);
}

// The builder's record is kept in the host's order in memory and converted by its own converter.
void RegisterConfigurationConverter()
{
    static std::once_flag once;
    std::call_once(once, [] { platform::RegisterFlipper(kBuilderConfigurationType, FlipISOConfiguration); });
}

// Collects bytes that a builder streams.
class CBufferSink : public CSectorSink {
public:
    explicit CBufferSink(uint8_t* buffer) : fAt(buffer) {}
    void PutSectors(std::span<const uint8_t> sectors) override
    {
        fAt = std::copy(sectors.begin(), sectors.end(), fAt);
    }

private:
    uint8_t* fAt = nullptr;
};

std::unique_ptr<CISOBuilder> NewBuilder(int16_t fileSystem)
{
    if (fileSystem == 0)
        return std::make_unique<CISOBuilder>();
    return std::make_unique<CHFSBuilder>(static_cast<uint8_t>(fileSystem));
}

}  // namespace

CDataFilesNFolders::CDataFilesNFolders(int16_t fileSystem) : CDataFilesNFolders(NewBuilder(fileSystem)) {}

CDataFilesNFolders::CDataFilesNFolders(std::unique_ptr<CISOBuilder> builder) : fBuilder(std::move(builder))
{
    RegisterConfigurationConverter();
}

CDataFilesNFolders::~CDataFilesNFolders() = default;

CBuilder* CDataFilesNFolders::GetVolumeBuilder()
{
    return fBuilder.get();
}

int64_t CDataFilesNFolders::GetLayerBreak()
{
    return fBuilder->GetLayerBreak();
}

int64_t CDataFilesNFolders::GetNumSectors()
{
    if (!fBuilder->GetRoot())
        return 0;
    return fBuilder->IsPrepared() ? fBuilder->GetNumSectors() : fBuilder->GetApproximateNumSectors();
}

void CDataFilesNFolders::ReadSectors(uint8_t* buffer, int64_t first, int32_t count)
{
    if (!fBuilder->IsPrepared() || first < 0 || count < 0 || first + count > fBuilder->GetNumSectors())
        LException::Throw(kErrParam);
    CBufferSink sink(buffer);
    fBuilder->BuildSectors(sink, first, count, nullptr);
}

void CDataFilesNFolders::PrepareToWrite(CProgressIndicator* progress)
{
    if (!fBuilder->GetRoot())
        LException::Throw(kErrParam);
    // Laid out anew for each write: the files on disk may have changed since the last one.
    fBuilder->PrepareToBuild(progress);
}

void CDataFilesNFolders::PrepareToWriteAgain(CProgressIndicator* progress)
{
    if (!fBuilder->IsPrepared())
        PrepareToWrite(progress);
}

void CDataFilesNFolders::DoneWriting()
{
    fBuilder->DoneBuilding();
}

void CDataFilesNFolders::UseFSSpec(const TFSSpec* file, void* which)
{
    if (!file) {
        CTrackData::UseFSSpec(file, which);
        return;
    }
    if (!file->Exists())
        LException::Throw(kErrFileNotFound);
    if (!fBuilder->GetRoot()) {
        if (file->IsFolder()) {
            // The folder's contents become the volume, named after it.
            CheckResult(fBuilder->AddHFSNode(nullptr, *file, nullptr, true));
            fChanged = true;
            return;
        }
        CheckResult(fBuilder->AddDirectory(nullptr, file->GetName().RemoveSuffix()));
    }
    CheckResult(fBuilder->AddHFSNode(nullptr, *file, nullptr, true));
    fChanged = true;
}

bool CDataFilesNFolders::RequiresFSSpec(const TFSSpec& file)
{
    CISODir* root = fBuilder->GetRoot();
    CISODir* dir = nullptr;
    int32_t index = 0;
    return root && root->FindFSSpec(file, dir, index);
}

void CDataFilesNFolders::GetDescription(TCFString& title, TCFString& detail, TCFString* more)
{
    title = TCFString();
    detail = TCFString();
    if (more)
        *more = TCFString();
    CISODir* root = fBuilder->GetRoot();
    if (!root)
        return;
    title = root->GetSelf()->info.name;
    tISOTreeInfo info;
    fBuilder->GetInfo(info, nullptr);
    detail = TCFString::CFPrintf("%d folders, %d files", int(info.numFolders), int(info.numFiles));
    if (more)
        *more = TCFString::CFPrintf("%lld sectors", static_cast<long long>(GetNumSectors()));
}

bool CDataFilesNFolders::IsHybrid() const
{
    if (auto* hfs = dynamic_cast<CHFSBuilder*>(fBuilder.get()))
        return hfs->GetIsHybrid();
    return fHybrid;
}

void CDataFilesNFolders::SetIsHybrid(bool hybrid)
{
    if (auto* hfs = dynamic_cast<CHFSBuilder*>(fBuilder.get()))
        hfs->SetIsHybrid(hybrid);
    fHybrid = hybrid;
    fChanged = true;
}

bool CDataFilesNFolders::IsPhotoDisc() const
{
    if (auto* hfs = dynamic_cast<CHFSBuilder*>(fBuilder.get()))
        return hfs->GetIsPhotoDisc();
    return fPhotoDisc;
}

void CDataFilesNFolders::SetIsPhotoDisc(bool photo)
{
    if (auto* hfs = dynamic_cast<CHFSBuilder*>(fBuilder.get()))
        hfs->SetIsPhotoDisc(photo);
    fPhotoDisc = photo;
    fChanged = true;
}

// ---- project file
// Besides the common record: the builder's configuration ('ISOC' id) and the tree ('TREE' id). The tree
// is stored item by item, so renamed, removed and added items come back as they were; files on disk are
// stored as aliases, files the builder holds in memory with their bytes. Files that the program makes
// when it writes (virtual files, references into other tracks) are made again then and are not stored.

namespace {

void SaveFolder(CISOBuilder& builder, CISODir* dir, CVeskoSaver& saver, Out& out)
{
    const int32_t count = builder.GetNumSubnodes(dir);
    size_t countAt = out.Position();
    out.S32(0);
    int32_t stored = 0;
    for (int32_t k = 1; k <= count; ++k) {
        tISO9660Node node;
        CheckResult(builder.GetNodeInfo(dir, k, node));
        const uint8_t flags = (node.flags & kISONodeInvisible) ? kStoredInvisible : 0;
        if (node.dir) {
            out.U8(kStoredFolder);
            WriteText(out, node.name);
            out.U8(flags);
            SaveFolder(builder, node.dir, saver, out);
        } else if (node.contents == tISOContents::kDiskFile) {
            out.U8(kStoredDiskFile);
            WriteText(out, node.name);
            out.U8(flags);
            out.S16(saver.SaveAlias(node.spec));
        } else if (node.contents == tISOContents::kMemory) {
            const CISONode* item = builder.FindNode(dir, k);
            const std::vector<uint8_t> empty;
            const std::vector<uint8_t>& bytes = item && item->memory ? *item->memory : empty;
            out.U8(kStoredMemoryFile);
            WriteText(out, node.name);
            out.U8(flags);
            out.U32(static_cast<uint32_t>(bytes.size()));
            out.Bytes(bytes);
        } else {
            continue;
        }
        ++stored;
    }
    out.PatchU32(countAt, static_cast<uint32_t>(stored));
}

struct tOpenContext {
    CISOBuilder& builder;
    CVeskoSaver& saver;
    int32_t missing = 0;
};

void MarkInvisible(CISOBuilder& builder, CISODir* dir, const TCFString& name, uint8_t flags)
{
    if (!(flags & kStoredInvisible))
        return;
    tISO9660Node node;
    if (builder.GetNodeInfo(dir, name, node) == 0)
        builder.SetIsInvisible(dir, node.index, true);
}

void OpenFolder(tOpenContext& context, CISODir* dir, In& in, int depth)
{
    Check(depth <= kMaxTreeDepth);
    const int32_t count = in.S32();
    Check(count >= 0 && size_t(count) <= in.Remaining());
    for (int32_t k = 0; k < count; ++k) {
        const uint8_t kind = in.U8();
        const TCFString name = ReadText(in);
        const uint8_t flags = in.U8();
        Check(!name.IsEmpty());
        if (kind == kStoredFolder) {
            CISODir* sub = nullptr;
            Check(context.builder.AddDirectory(dir, name, nullptr, &sub) == 0 && sub);
            MarkInvisible(context.builder, dir, name, flags);
            OpenFolder(context, sub, in, depth + 1);
        } else if (kind == kStoredDiskFile) {
            const int16_t alias = in.S16();
            TFSSpec file;
            const int32_t found = context.saver.ResolveAlias(alias, file);
            Check(found != kErrProjectDamaged);
            if (found != 0 || context.builder.AddHFSNode(dir, file, &name, false) != 0) {
                ++context.missing;
                continue;
            }
            MarkInvisible(context.builder, dir, name, flags);
        } else if (kind == kStoredMemoryFile) {
            const uint32_t length = in.U32();
            const auto bytes = in.Bytes(length);
            Check(context.builder.AddMemoryFile(dir, name,
                                                std::vector<uint8_t>(bytes.begin(), bytes.end())) == 0);
            MarkInvisible(context.builder, dir, name, flags);
        } else {
            Check(false);
        }
    }
}

}  // namespace

void CDataFilesNFolders::Save(CVeskoSaver& saver, int16_t id)
{
    CTrackData::Save(saver, id);
    tISOBuilderConfiguration configuration;
    fBuilder->GetConfiguration(configuration, false);
    saver.SaveConfiguration(kBuilderConfigurationType, id, configuration.bytes.data(),
                            static_cast<int32_t>(configuration.bytes.size()));

    SaveRecord(saver, kTreeRecordType, id, [&](Out& out) {
        out.U16(kTreeRecordVersion);
        out.S16(fBuilder->GetFileSystemType());
        out.U8(fBuilder->GetIsDVDFromVideoTS() ? 1 : 0);
        out.U8(IsHybrid() ? 1 : 0);
        out.U8(IsPhotoDisc() ? 1 : 0);
        CISODir* root = fBuilder->GetRoot();
        out.U8(root ? 1 : 0);
        if (root) {
            WriteText(out, root->GetSelf()->info.name);
            SaveFolder(*fBuilder, nullptr, saver, out);
        }
    });
}

bool CDataFilesNFolders::Open(CVeskoSaver& saver, int16_t id)
{
    if (!CTrackData::Open(saver, id))
        return false;
    std::vector<uint8_t> stored(kISOBuilderConfigurationSize);
    const int32_t length = saver.GetConfiguration(kBuilderConfigurationType, id, stored.data(),
                                                  static_cast<int32_t>(stored.size()));
    Check(length == static_cast<int32_t>(kISOBuilderConfigurationSize));
    tISOBuilderConfiguration configuration;
    std::copy(stored.begin(), stored.end(), configuration.bytes.begin());

    // A new builder of the same kind takes the tree; this one is replaced only when all went well.
    std::unique_ptr<CISOBuilder> builder;
    int32_t missing = 0;
    bool hybrid = false, photo = false;
    const std::vector<uint8_t> bytes = saver.GetConfiguration(kTreeRecordType, id);
    ParseRecord(bytes, [&](In& in) {
        Check(in.U16() == kTreeRecordVersion);
        const int16_t fileSystem = in.S16();
        // The kinds with a builder of their own keep it; the plain kind takes the stored file system.
        const bool ownBuilder = GetTypeCode() != kTrackDataFilesNFolders;
        Check(ownBuilder ? fileSystem == fBuilder->GetFileSystemType()
                         : fileSystem >= 0 && fileSystem <= CHFSBuilder::kHFSPlusHybrid);
        builder = fBuilder->GetTargetFileSystem() == CUDFBuilder::kTargetFileSystemUDF
                      ? std::make_unique<CUDFBuilder>()
                      : NewBuilder(fileSystem);
        Check(builder->SetConfiguration(configuration) == 0);
        builder->SetIsDVDFromVideoTS(in.U8() != 0);
        hybrid = in.U8() != 0;
        photo = in.U8() != 0;
        if (in.U8() != 0) {
            const TCFString rootName = ReadText(in);
            Check(builder->AddDirectory(nullptr, rootName) == 0);
            tOpenContext context{*builder, saver};
            OpenFolder(context, nullptr, in, 1);
            missing = context.missing;
        }
        Check(in.Remaining() == 0);
    });
    fBuilder = std::move(builder);
    fHybrid = hybrid;
    fPhotoDisc = photo;
    if (auto* hfs = dynamic_cast<CHFSBuilder*>(fBuilder.get())) {
        hfs->SetIsHybrid(hybrid);
        hfs->SetIsPhotoDisc(photo);
    }
    // Items whose files are gone are left out; the data says so until the user saves again.
    SetAvailable(missing == 0);
    fChanged = missing != 0;
    return true;
}

// ---- kinds

CDataISO9660::CDataISO9660() : CDataFilesNFolders(std::make_unique<CISOBuilder>()) {}

namespace {

CDataISO9660::SelectDialog& TheSelectDialog()
{
    static CDataISO9660::SelectDialog dialog;
    return dialog;
}

}  // namespace

void CDataISO9660::SetSelectDialog(SelectDialog dialog)
{
    TheSelectDialog() = std::move(dialog);
}

int32_t CDataISO9660::DoSelectDLOG()
{
    // The edit dialog belongs to the window layer, which installs it.
    const SelectDialog& dialog = TheSelectDialog();
    CISOBuilder* builder = GetBuilder();
    if (!dialog || builder == nullptr)
        return kErrUnimplemented;
    return dialog(*builder);
}

void CDataISO9660::UseFSSpec(const TFSSpec* file, void* which)
{
    if (!file) {
        const int32_t result = DoSelectDLOG();
        if (result != 0)
            LException::Throw(result);
        return;
    }
    CDataFilesNFolders::UseFSSpec(file, which);
}

CDataUDF::CDataUDF() : CDataFilesNFolders(std::make_unique<CUDFBuilder>()) {}

int64_t CDataUDF::Layer0CapacityFor(uint8_t mediaType, int64_t sectors)
{
    // Sectors of a single-layer DVD, and of the first layer of the two dual-layer kinds.
    constexpr int64_t kSingleLayer = 2295104;
    constexpr int64_t kPlusRLayer0 = 2086912;
    constexpr int64_t kMinusRLayer0 = 2084960;
    if (sectors <= kSingleLayer)
        return 0;
    if (mediaType == kMediaDVDPlusRDL)
        return kPlusRLayer0;
    if (mediaType == kMediaDVDMinusRDL)
        return kMinusRLayer0;
    return 0;
}

void CDataUDF::PrepareToWrite(CProgressIndicator* progress)
{
    // A DVD-Video volume larger than one layer of a dual-layer medium needs its layer break.
    if (auto* udf = dynamic_cast<CUDFBuilder*>(fBuilder.get())) {
        int64_t layer0 = fLayer0Capacity;
        if (layer0 == 0 && gRecorder && fBuilder->GetRoot()) {
            // The medium's own first layer where it reports one (the builder breaks only a volume that
            // does not fit on it); its kind's nominal one otherwise.
            const int64_t reported = gRecorder->GetLayer0Capacity();
            layer0 = reported > 0
                         ? reported
                         : Layer0CapacityFor(gRecorder->GetMediaType(), fBuilder->GetApproximateNumSectors());
        }
        udf->SetLayer0Capacity(layer0);
    }
    CDataFilesNFolders::PrepareToWrite(progress);
}
