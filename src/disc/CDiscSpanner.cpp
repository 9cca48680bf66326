#include "disc/CDiscSpanner.h"

#include "builders/CISOBuilder.h"
#include "core/LException.h"
#include "core/types/CCFDictionary.h"
#include "core/types/UFSSpec.h"
#include "disc/CDataFilesNFolders.h"
#include "disc/CDisc.h"
#include "platform/Files.h"
#include "recording/CRecorder.h"

#include <QCoreApplication>
#include <QDateTime>

#include <atomic>
#include <unistd.h>
#include <zlib.h>

namespace {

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

// A folder of the builder's tree as a dictionary: its name and its items, each a dictionary of its own.
CCFDictionary ExportFolder(CISOBuilder& builder, CISODir* dir, const tISO9660Node& self, int32_t options)
{
    CCFDictionary folder;
    folder.SetString("Name", self.name);
    CCFArray items = CCFArray::CreateMutable(0);
    const int32_t count = builder.GetNumSubnodes(dir);
    for (int32_t k = 1; k <= count; ++k) {
        tISO9660Node node;
        Check(builder.GetNodeInfo(dir, k, node));
        CCFDictionary item;
        if (node.dir) {
            item = ExportFolder(builder, node.dir, node, options);
        } else {
            item.SetString("Name", node.name);
            if (options & kExportSizes)
                item.SetInt64("Size", Int64(node.dataLength));
        }
        if (options & kExportPCNames) {
            item.SetString("ISO Name", node.isoName);
            item.SetString("Joliet Name", node.jolietName);
        }
        if (options & kExportDates)
            item.SetDate("Modified", AbsoluteTimeOf(node.modificationDate));
        items.AppendValue(item.GetDictionaryRef());
    }
    folder.SetArray("Items", items.GetRef());
    return folder;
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

    platform::File file;
    Check(file.Open(path, platform::OpenMode::kCreate, 0644));
    int32_t written = file.WriteAt(0, packed);
    const int32_t closed = file.Close();
    if (written == 0)
        written = closed;
    if (written != 0) {
        platform::DeleteFile(path);
        LException::Throw(written);
    }
}

}  // namespace

CDiscSpanner::CDiscSpanner() : fTime(AbsoluteTimeNow()) {}

CDiscSpanner::~CDiscSpanner() = default;

bool CDiscSpanner::CanSpanDisc() const
{
    return FilesData(fOriginal) != nullptr;
}

void CDiscSpanner::CreateDiscsToWrite(CRecorder* /*recorder*/)
{
    // Spreading a volume over several media needs each medium's space and the window layer's questions.
    LException::Throw(kErrUnimplemented);
}

bool CDiscSpanner::GetUserConfirmation()
{
    return false;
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
    top.SetDictionary("Contents", ExportFolder(builder, nullptr, root, options).GetDictionaryRef());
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
    if (fSpanned.empty())
        addVolume(fOriginal);
    for (auto& disc : fSpanned)
        addVolume(disc.get());
    top.SetArray("Volumes", volumes.GetRef());
    top.SetSInt32("Version", 1);
    top.SetString("Vesko Version", TCFString("EXP-") + TCFString(QCoreApplication::applicationVersion()));
    top.SetDate("Date Written", fTime);
    top.SetSInt32("Media Type", recorder ? recorder->GetMediaType() : int32_t(kMediaUnknown));
    if (!forCatalog) {
        top.SetArray("PC Volumes", pcVolumes.GetRef());
        top.SetArray("PC Labels", pcLabels.GetRef());
    }
    std::vector<uint8_t> xml;
    Check(top.WriteToData(platform::PlistFormat::kXml, xml));

    std::string folder;
    Check(platform::GetLargeTemporaryFolder(folder));
    static std::atomic<uint32_t> counter{0};
    const std::string path = folder + "/Catalog-" + std::to_string(::getpid()) + "-" +
                             std::to_string(counter.fetch_add(1)) + ".plist.gz";
    WriteGzip(path, xml);
    int64_t length = 0;
    platform::ItemInfo info;
    if (platform::GetItemInfo(path, info) == 0)
        length = info.size;
    file = TFSSpec::FromPOSIXPath(path);
    return length;
}
