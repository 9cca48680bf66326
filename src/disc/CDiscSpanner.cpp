#include "disc/CDiscSpanner.h"

#include "builders/CISOBuilder.h"
#include "core/LException.h"
#include "core/types/CCFDictionary.h"
#include "core/types/UFSSpec.h"
#include "disc/CDVDDisc.h"
#include "disc/CDataFilesNFolders.h"
#include "disc/CDisc.h"
#include "disc/CTrack.h"
#include "disc/UDisc.h"
#include "images/cd/UDiscInfo.h"
#include "platform/Files.h"
#include "recording/CRecorder.h"

#include <QCoreApplication>
#include <QDateTime>

#include <atomic>
#include <unistd.h>
#include <zlib.h>

namespace {

std::atomic<CSpanningQuestion*> gQuestion{nullptr};

// Option bits of the tree export.
constexpr int32_t kExportPCNames = 1 << 0;  // the ISO 9660 and Joliet names
constexpr int32_t kExportSizes = 1 << 1;    // file sizes
constexpr int32_t kExportDates = 1 << 2;    // modification dates

// Seconds from 1 January 2001 (UTC), the epoch of stored dates.
double AbsoluteTimeNow()
{
    constexpr int64_t k2001 = 978307200;
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - double(k2001);
}

double AbsoluteTimeOf(int64_t unixSeconds)
{
    constexpr int64_t k2001 = 978307200;
    return static_cast<double>(unixSeconds - k2001);
}

CDataFilesNFolders* FilesData(CDisc* disc)
{
    if (!disc || disc->IsAudioDisc())
        return nullptr;
    auto* data = dynamic_cast<CDataFilesNFolders*>(disc->GetDataTrackData());
    return data && data->GetBuilder() && data->GetBuilder()->GetRoot() ? data : nullptr;
}

void Check(int32_t result)
{
    if (result != 0)
        LException::Throw(result);
}

void AppendString(CCFArray& array, const TCFString& text)
{
    CFStringRef string = CFStringCreate(text);
    array.AppendValue(string);
    CFRelease(string);
}

// An item of the builder's tree as a dictionary: its name and kind, what the options ask for, and for a
// folder its items under "Contents", each a dictionary of its own.
CCFDictionary ExportNode(CISOBuilder& builder, const tISO9660Node& node, int32_t options)
{
    constexpr uint16_t kFinderInvisible = 0x4000;
    CCFDictionary item;
    item.SetString("Name", node.name);
    const bool folder = node.dir != nullptr || node.parent == nullptr;
    item.SetString("Kind", TCFString(folder ? "Folder" : "File"));
    const uint16_t finderFlags = folder ? node.folderInfo.frFlags : node.finderInfo.fdFlags;
    item.SetBool("Invisible", (finderFlags & kFinderInvisible) != 0 || node.name.UTF8().starts_with('.'));
    if (!folder && (options & kExportSizes)) {
        item.SetInt64("Size", Int64(node.dataLength));
        const auto code = [](uint32_t c) {
            std::string text(4, ' ');
            for (int i = 0; i < 4; ++i) {
                const char letter = char((c >> (24 - 8 * i)) & 0xFF);
                text[size_t(i)] = letter >= 0x20 && letter < 0x7F ? letter : ' ';
            }
            return text;
        };
        item.SetString("TypeSignature",
                       TCFString(code(node.finderInfo.fdType) + code(node.finderInfo.fdCreator)));
    }
    if (options & kExportPCNames) {
        item.SetString("ISO Name", node.isoName);
        item.SetString("Joliet Name", node.jolietName);
    }
    if (options & kExportDates) {
        item.SetDate("Created", AbsoluteTimeOf(node.creationDate));
        item.SetDate("Modified", AbsoluteTimeOf(node.modificationDate));
    }
    if (folder) {
        CCFArray items = CCFArray::CreateMutable(0);
        const int32_t count = builder.GetNumSubnodes(node.dir);
        for (int32_t k = 1; k <= count; ++k) {
            tISO9660Node child;
            Check(builder.GetNodeInfo(node.dir, k, child));
            items.AppendValue(ExportNode(builder, child, options).GetDictionaryRef());
        }
        item.SetArray("Contents", items.GetRef());
    }
    return item;
}

// The kind of medium in the recorder, by name; empty without one.
TCFString MediumName(CRecorder* recorder)
{
    if (!recorder)
        return TCFString();
    const CRecorderMediaInfo medium = recorder->GetMediaInfo();
    return UDiscInfo::GetMediumTypeString(
        UDiscInfo::DeriveMediumType(medium.fMediaType, medium.fIsWritable, medium.fIsErasable));
}

void WriteGzip(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> packed(compressBound(static_cast<uLong>(bytes.size())) + 64);
    z_stream stream{};
    // 15 + 16: a gzip header and trailer around the deflate data.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        LException::Throw(kErrNotEnoughMemory);
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = packed.data();
    stream.avail_out = static_cast<uInt>(packed.size());
    const int result = deflate(&stream, Z_FINISH);
    const size_t length = packed.size() - stream.avail_out;
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        LException::Throw(kErrNotEnoughMemory);
    packed.resize(length);

    // Through the one aside file: a file at `path` is replaced only by the whole catalog.
    Check(platform::WriteFileAtomically(path, packed, 0644));
}

}  // namespace

CDiscSpanner::CDiscSpanner() : fTime(AbsoluteTimeNow()) {}

CDiscSpanner::~CDiscSpanner() = default;

bool CDiscSpanner::CanSpanDisc() const
{
    return FilesData(fOriginal) != nullptr;
}

// Fills the discs of a set one after the other. A disc's volume is laid out exactly only when its
// estimate comes near the destination size, so that a large tree is not laid out once per file.
class CDiscSpanner::Filler {
public:
    Filler(CDiscSpanner& spanner, CDisc& original, CISOBuilder& source, int64_t limit)
        : fSpanner(spanner), fOriginal(original), fSource(source), fLimit(limit),
          fSlack(std::max<int64_t>(kMinSlackSectors, limit / 100))
    {
    }

    // Places the items of `dir` of the original, whose folder path on a disc is `path`.
    void PlaceFolder(CISODir* dir, std::vector<TCFString>& path)
    {
        const int32_t count = fSource.GetNumSubnodes(dir);
        std::vector<int32_t> folders;
        for (int32_t k = 1; k <= count; ++k) {
            tISO9660Node node;
            Check(fSource.GetNodeInfo(dir, k, node));
            if (node.dir)
                folders.push_back(k);
            else
                PlaceFile(*fSource.FindNode(dir, k), path);
        }
        if (count == 0 && !path.empty())
            PlaceEmptyFolder(path);
        for (int32_t k : folders) {
            tISO9660Node node;
            Check(fSource.GetNodeInfo(dir, k, node));
            path.push_back(node.name);
            PlaceFolder(node.dir, path);
            path.pop_back();
        }
    }

    void Finish()
    {
        if (fBuilder && !FitsExactly())
            LException::Throw(kErrMediumTooSmall);
    }

private:
    static constexpr int64_t kMinSlackSectors = 64;
    static constexpr int kMaxPartTries = 8;
    // Sectors that a file or a folder may add to a volume's structures: entries of its own, and a new
    // sector of each tree's directory.
    static constexpr int64_t kFileOverhead = 4;
    static constexpr int64_t kFolderOverhead = 6;

    // Reads a range of a file of the original, for a part of a file cut over several discs.
    class PartContents : public VirtualNodeContents {
    public:
        PartContents(const CISONode& source, int64_t offset) : fSource(source), fOffset(offset) {}
        void Read(int64_t offset, std::span<uint8_t> out) override
        {
            CISOBuilder::ReadNodeBytes(fSource, fOffset + offset, out);
        }

    private:
        const CISONode& fSource;
        int64_t fOffset = 0;
    };

    // An empty folder still appears once, on the disc that has room for it.
    void PlaceEmptyFolder(const std::vector<TCFString>& path)
    {
        for (bool fresh = false;; fresh = true) {
            if (!fBuilder)
                NewDisc();
            const int32_t foldersBefore = fFoldersMade;
            FolderOnDisc(path);
            const int64_t added = (fFoldersMade - foldersBefore) * kFolderOverhead;
            if (fBase + fSince + added + fSlack <= fLimit) {
                fSince += added;
                return;
            }
            if (FitsExactly())
                return;
            if (fresh)
                LException::Throw(kErrMediumTooSmall);
            RemoveFoldersMadeSince(foldersBefore);
            NewDisc();
        }
    }

    void RemoveFoldersMadeSince(int32_t foldersBefore)
    {
        // The innermost first.
        for (; fFoldersMade > foldersBefore; --fFoldersMade) {
            const auto& [parent, folderName] = fMadeFolders.back();
            Check(fBuilder->Remove(parent, folderName));
            fMadeFolders.pop_back();
        }
    }

    void PlaceFile(const CISONode& node, const std::vector<TCFString>& path)
    {
        if (node.info.contents == tISOContents::kTrackReference || node.info.contents == tISOContents::kNone)
            LException::Throw(kErrParam, TCFString("The file “^0” lies on another disc and cannot be spread "
                                                   "over a set.")
                                             .PlugParams(node.info.name));
        const int64_t length = FileLength(node);
        if (TryAdd(path, node.info.name, node, 0, length))
            return;
        if (fBuilder && fFilesOnDisc > 0) {
            NewDisc();
            if (TryAdd(path, node.info.name, node, 0, length))
                return;
        }
        PlaceInParts(node, path, length);
    }

    // A file larger than a disc: each part fills what an otherwise empty disc has room for.
    void PlaceInParts(const CISONode& node, const std::vector<TCFString>& path, int64_t length)
    {
        int64_t offset = 0;
        for (int32_t part = 1; offset < length; ++part) {
            if (!fBuilder || fFilesOnDisc > 0)
                NewDisc();
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, ".%03d", part);
            const TCFString name = node.info.name + TCFString(suffix);
            CISODir* dir = FolderOnDisc(path);
            Check(fBuilder->AddMemoryFile(dir, name, {}));
            fBuilder->PrepareToBuild(nullptr);
            const int64_t room = (fLimit - fBuilder->GetNumSectors()) * CBuilder::kSectorSize;
            Check(fBuilder->Remove(dir, name));
            if (room <= 0)
                LException::Throw(kErrMediumTooSmall);
            // The volume's own structures may grow with a file's size; each try gives up what the last
            // one went over by.
            int64_t piece = std::min(room, length - offset);
            for (int tries = 0; !TryAdd(path, name, node, offset, piece); ++tries) {
                const int64_t over = std::max<int64_t>(1, fLastExact - fLimit) * CBuilder::kSectorSize;
                if (tries == kMaxPartTries || piece <= over)
                    LException::Throw(kErrMediumTooSmall);
                piece -= over;
            }
            offset += piece;
        }
    }

    // Adds `length` bytes of the file from `offset` under `name`; false, with the disc as it was, when
    // the disc's volume would no longer fit.
    bool TryAdd(const std::vector<TCFString>& path, const TCFString& name, const CISONode& node,
                int64_t offset, int64_t length)
    {
        if (!fBuilder)
            NewDisc();
        const int32_t foldersBefore = fFoldersMade;
        CISODir* dir = FolderOnDisc(path);
        const bool whole = offset == 0 && length == FileLength(node);
        if (whole && node.info.contents == tISOContents::kDiskFile)
            Check(fBuilder->AddHFSNode(dir, node.info.spec, &name, false));
        else
            Check(fBuilder->AddVirtualFile(dir, name, length, std::make_unique<PartContents>(node, offset),
                                           &node.info.finderInfo));
        // What the file adds at most: its data, its entries and records, and those of its new folders.
        const int64_t added = (length + CBuilder::kSectorSize - 1) / CBuilder::kSectorSize + kFileOverhead +
                              (fFoldersMade - foldersBefore) * kFolderOverhead;
        if (fBase + fSince + added + fSlack <= fLimit) {
            fSince += added;
            ++fFilesOnDisc;
            return true;
        }
        if (FitsExactly()) {
            ++fFilesOnDisc;
            return true;
        }
        Check(fBuilder->Remove(dir, name));
        // Folders made for this file alone go with it.
        RemoveFoldersMadeSince(foldersBefore);
        return false;
    }

    bool FitsExactly()
    {
        fBuilder->PrepareToBuild(nullptr);
        fLastExact = fBuilder->GetNumSectors();
        if (fLastExact > fLimit)
            return false;
        fBase = fLastExact;
        fSince = 0;
        return true;
    }

    static int64_t FileLength(const CISONode& node)
    {
        if (node.memory)
            return int64_t(node.memory->size());
        if (node.info.contents == tISOContents::kDiskFile) {
            platform::ItemInfo info;
            if (const int32_t error = platform::GetItemInfo(node.info.spec.GetPOSIXPath(), info))
                LException::Throw(error);
            return info.size;
        }
        return node.info.dataLength;
    }

    // The folder of that path on the current disc, made as needed.
    CISODir* FolderOnDisc(const std::vector<TCFString>& path)
    {
        if (!fBuilder)
            NewDisc();
        CISODir* dir = nullptr;
        for (const TCFString& name : path) {
            tISO9660Node node;
            if (fBuilder->GetNodeInfo(dir, name, node) == 0 && node.dir) {
                dir = node.dir;
                continue;
            }
            CISODir* made = nullptr;
            Check(fBuilder->AddDirectory(dir, name, nullptr, &made));
            fMadeFolders.emplace_back(dir, name);
            ++fFoldersMade;
            dir = made;
        }
        return dir;
    }

    void NewDisc()
    {
        Finish();
        const int32_t index = fSpanner.GetNumSpannedDiscs();
        std::unique_ptr<CDisc> disc(NewSetDisc());
        CTrack* track = disc ? disc->CreateNewDataTrack() : nullptr;
        if (!track)
            LException::Throw(kErrParam);
        disc->AddTrack(track, 1);
        auto* data = dynamic_cast<CDataFilesNFolders*>(disc->GetDataTrackData());
        if (!data)
            LException::Throw(kErrParam);
        CISOBuilder& builder = *data->GetBuilder();
        // A disc of the set holds what room it has of the original's files, so a VIDEO_TS folder
        // may be cut across discs and its IFOs name files that lie on another one: no disc of a set
        // can follow the DVD-Video layout. The files are read back from the discs as data.
        builder.SetIsDVDFromVideoTS(false);
        tISOBuilderConfiguration config;
        fSource.GetConfiguration(config, false);
        Check(builder.SetConfiguration(config));
        builder.GetPVD() = fSource.GetPVD();
        builder.GetPVD().volumeIdentifier = {};  // each disc's comes from its own name
        builder.SetSectorSize(fSource.GetTrackSectorSize());
        const TCFString name = fSpanner.GenerateDestinationVolumeName(index);
        Check(builder.AddDirectory(nullptr, name));
        disc->SetDiscName(name);
        fBuilder = &builder;
        fFilesOnDisc = 0;
        fFoldersMade = 0;
        fMadeFolders.clear();
        fSpanner.fSpanned.push_back(std::move(disc));
        if (!FitsExactly())
            LException::Throw(kErrMediumTooSmall);
    }

    // A DVD's set is made of plain data DVDs: a feature's own kind of DVD (a copy that encodes its
    // source first) would replace the files the set gives it.
    CDisc* NewSetDisc() const
    {
        if (dynamic_cast<const CDVDDisc*>(&fOriginal) != nullptr)
            return new CDVDDisc(fOriginal.GetDiscType());
        return UDisc::NewDisc(fOriginal.GetDiscType());
    }

    CDiscSpanner& fSpanner;
    CDisc& fOriginal;
    CISOBuilder& fSource;
    int64_t fLimit = 0;
    int64_t fSlack = 0;
    int64_t fLastExact = 0;  // the size of the last exact layout
    int64_t fBase = 0;       // that of the last one that fitted
    int64_t fSince = 0;      // at most what was added after it
    CISOBuilder* fBuilder = nullptr;
    int32_t fFilesOnDisc = 0;
    int32_t fFoldersMade = 0;
    std::vector<std::pair<CISODir*, TCFString>> fMadeFolders;
};

TCFString CDiscSpanner::GenerateDestinationVolumeName(int32_t index) const
{
    TCFString base = fOriginal ? fOriginal->GetDiscName() : TCFString();
    if (base.IsEmpty()) {
        if (CDataFilesNFolders* data = FilesData(fOriginal)) {
            tISO9660Node root;
            if (data->GetBuilder()->GetNodeInfo(nullptr, 0, root) == 0)
                base = root.name;
        }
    }
    if (base.IsEmpty())
        base = TCFString("Disc");
    return base + TCFString(" ") + TCFString(std::to_string(index + 1).c_str());
}

void CDiscSpanner::CreateDiscsToWrite(CRecorder* recorder)
{
    fSpanned.clear();
    CDataFilesNFolders* data = FilesData(fOriginal);
    if (!data)
        LException::Throw(kErrParam,
                          TCFString("Only a disc of files and folders can be spread over several discs."));
    int64_t limit = fDestinationSectors;
    if (limit <= 0 && recorder)
        Check(recorder->GetFreeSpace(&limit));
    if (limit <= 0)
        LException::Throw(kErrParam, TCFString("The size of the discs to write is not known."));
    try {
        Filler filler(*this, *fOriginal, *data->GetBuilder(), limit);
        std::vector<TCFString> path;
        filler.PlaceFolder(nullptr, path);
        filler.Finish();
    } catch (...) {
        fSpanned.clear();
        throw;
    }
    fTime = AbsoluteTimeNow();
}

void CDiscSpanner::SetQuestion(CSpanningQuestion* question)
{
    gQuestion.store(question);
}

CSpanningQuestion* CDiscSpanner::GetQuestion()
{
    return gQuestion.load();
}

bool CDiscSpanner::GetUserConfirmation()
{
    CSpanningQuestion* question = gQuestion.load();
    return !fSpanned.empty() && question && question->ConfirmSpannedSet(*this);
}

CDisc* CDiscSpanner::GetSpannedDisc(int32_t index) const
{
    return index >= 0 && index < GetNumSpannedDiscs() ? fSpanned[size_t(index)].get() : nullptr;
}

int64_t CDiscSpanner::CreateFinalXML(bool forCatalog, TFSSpec& file, CRecorder* recorder,
                                     CProgressIndicator* /*progress*/)
{
    CDataFilesNFolders* data = FilesData(fOriginal);
    if (!data)
        return 0;
    CISOBuilder& builder = *data->GetBuilder();

    tISO9660Node root;
    Check(builder.GetNodeInfo(nullptr, 0, root));
    const int32_t options = forCatalog ? (kExportSizes | kExportDates) : kExportPCNames;

    CCFDictionary top;
    // The tree is one item, the disc's root folder.
    CCFArray contents = CCFArray::CreateMutable(0);
    contents.AppendValue(ExportNode(builder, root, options).GetDictionaryRef());
    top.SetArray("Contents", contents.GetRef());
    CCFArray volumes = CCFArray::CreateMutable(0);
    CCFArray pcVolumes = CCFArray::CreateMutable(0);
    CCFArray pcLabels = CCFArray::CreateMutable(0);
    auto addVolume = [&](CDisc* disc) {
        AppendString(volumes, disc->GetDiscName());
        if (CDataFilesNFolders* files = FilesData(disc)) {
            tISO9660Node node;
            Check(files->GetBuilder()->GetNodeInfo(nullptr, 0, node));
            AppendString(pcVolumes, node.isoName.IsEmpty() ? node.name : node.isoName);
            AppendString(pcLabels, node.jolietName.IsEmpty() ? node.name : node.jolietName);
        }
    };
    // A catalog lists the volumes of a split set only; the set's own index names even a single disc.
    if (fSpanned.empty() && !forCatalog)
        addVolume(fOriginal);
    for (auto& disc : fSpanned)
        addVolume(disc.get());
    top.SetArray("Volumes", volumes.GetRef());
    top.SetSInt32("Version", 1);
    top.SetString("Vesko Version", TCFString("EXP-") + TCFString(QCoreApplication::applicationVersion()));
    top.SetDate("Date Written", fTime);
    top.SetString("Media Type", MediumName(recorder));
    if (!forCatalog) {
        top.SetArray("PC Volumes", pcVolumes.GetRef());
        top.SetArray("PC Labels", pcLabels.GetRef());
    }
    std::vector<uint8_t> xml;
    Check(top.WriteToData(platform::PlistFormat::kXml, xml));

    std::string path = file.GetPOSIXPath();
    if (!file.IsValid() || path.empty()) {
        std::string folder;
        Check(platform::GetLargeTemporaryFolder(folder));
        static std::atomic<uint32_t> counter{0};
        path = folder + "/Catalog-" + std::to_string(::getpid()) + "-" +
               std::to_string(counter.fetch_add(1)) + ".plist.gz";
    }
    WriteGzip(path, xml);
    int64_t length = 0;
    platform::ItemInfo info;
    if (platform::GetItemInfo(path, info) == 0)
        length = info.size;
    file = TFSSpec::FromPOSIXPath(path);
    return length;
}
