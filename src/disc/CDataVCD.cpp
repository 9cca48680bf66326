/*
 * Builds the ISO volume of a Video CD or Super Video CD data track and hands it out as raw
 * sectors. The constructor lays down the fixed folders and control files, AddQTMovies enters the
 * disc's MPEG tracks as references, and RemoveAllOptionalFiles takes such entries out again so
 * that the layout can be repeated. They all work on the one tree held by the builder, and find
 * their places in it by the names that NameOf picks for the kind of disc. ReadSectors pads a short
 * volume and wraps its sectors.
 */
#include "disc/CDataVCD.h"

#include "authoring/vcd/UVCDControlFiles.h"
#include "builders/CISOBuilder.h"
#include "core/LException.h"
#include "disc/CDataMPEG.h"
#include "disc/CDisc.h"
#include "disc/CTrack.h"
#include "disc/UVCDImage.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cstdio>

namespace {

struct tName {
    CDataVCD::ENames which;
    const char* videoCD;
    const char* superVideoCD;  // null: the same name
};

// Searched by `which`, so the order of the rows is free and the gaps in the enum's numbers do no
// harm.
constexpr tName kNames[] = {
    {CDataVCD::kControlFolder, "VCD", "SVCD"},      {CDataVCD::kCDIFolder, "CDI", ""},
    {CDataVCD::kMPEGFolder, "MPEGAV", "MPEG2"},     {CDataVCD::kCDDAFolder, "CDDA", nullptr},
    {CDataVCD::kInfoFile, "INFO.VCD", "INFO.SVD"},  {CDataVCD::kEntriesFile, "ENTRIES.VCD", "ENTRIES.SVD"},
    {CDataVCD::kSegmentFolder, "SEGMENT", nullptr}, {CDataVCD::kLOTFile, "LOT.VCD", "LOT.SVD"},
    {CDataVCD::kPSDFile, "PSD.VCD", "PSD.SVD"},     {CDataVCD::kTracksFile, "", "TRACKS.SVD"},
    {CDataVCD::kSearchFile, "", "SEARCH.DAT"},
};

constexpr const char* kVolumeName = "VIDEOCD";
// The attribute value of a reference into MPEG track j carries j in its top byte.
constexpr int32_t kMPEGReferenceAttributes = 0x6000;
constexpr int64_t kISOSectorSize = 2048;
// The shortest track a CD holds: four seconds.
constexpr int64_t kMinTrackSectors = 300;
constexpr const char* kSystemIdentifier = "CD-RTOS CD-BRIDGE";

// Pads with spaces and writes no terminator; text longer than the field is cut to N bytes.
template <size_t N>
void FillField(std::array<char, N>& field, const std::string& text)
{
    field.fill(' ');
    std::copy_n(text.begin(), std::min(text.size(), N), field.begin());
}

void Check(int32_t err)
{
    if (err != 0)
        LException::Throw(err);
}

}  // namespace

CDataVCD::CDataVCD(bool superVideoCD)
    : CDataFilesNFolders(std::make_unique<CISOBuilder>()), fSuperVideoCD(superVideoCD)
{
    CISOBuilder& b = *fBuilder;
    b.SetNaming(kISONamingLevel1);
    b.SetSectorSize(static_cast<int16_t>(kISORawSectorSize));
    FillField(b.GetPVD().systemIdentifier, kSystemIdentifier);
    FillField(b.GetPVD().volumeIdentifier, kVolumeName);
    // The null parent makes this the root, so it must come before the calls that use GetRoot.
    Check(b.AddDirectory(nullptr, TCFString(kVolumeName)));
    CISODir* control = nullptr;
    Check(b.AddDirectory(b.GetRoot(), NameOf(kControlFolder), nullptr, &control));
    Check(b.AddDirectory(b.GetRoot(), NameOf(kMPEGFolder)));
    if (!superVideoCD)
        Check(b.AddDirectory(b.GetRoot(), NameOf(kCDIFolder)));
    Check(b.AddMemoryFile(control, NameOf(kInfoFile), UVCDControlFiles::NewInfo(superVideoCD, kVolumeName)));
    Check(b.AddMemoryFile(control, NameOf(kEntriesFile), UVCDControlFiles::NewEntries(superVideoCD)));
    if (superVideoCD) {
        Check(b.AddMemoryFile(control, NameOf(kTracksFile), UVCDControlFiles::NewTracks()));
        Check(b.AddMemoryFile(control, NameOf(kSearchFile), UVCDControlFiles::NewSearch()));
    }
}

CDataVCD::~CDataVCD() = default;

TCFString CDataVCD::NameOf(ENames which) const
{
    for (const tName& name : kNames) {
        // The test is on the pointer: only a null falls back to the Video CD name.
        if (name.which == which)
            return TCFString(fSuperVideoCD && name.superVideoCD ? name.superVideoCD : name.videoCD);
    }
    return TCFString();
}

void CDataVCD::SetDiscName(const TCFString& name)
{
    const std::string text = name.UTF8();
    FillField(fBuilder->GetPVD().volumeIdentifier, text);
    CISODir* control = FindFolder(kControlFolder);
    // The bytes are edited in place in the builder's own copy of the file.
    if (std::vector<uint8_t>* info = fBuilder->LoadFileIntoMemory(control, NameOf(kInfoFile))) {
        // A whole new INFO is made only to get the album name laid out; just bytes 10 to 25 are
        // taken over, so everything else already written in the file stays.
        const std::vector<uint8_t> fresh = UVCDControlFiles::NewInfo(fSuperVideoCD, text);
        std::copy_n(fresh.begin() + 10, 16, info->begin() + 10);
    }
}

TCFString CDataVCD::MPEGFileName(int16_t track) const
{
    char name[16] = {};
    // Track 2 gives AVSEQ01, as track 1 is the data track. The clamp keeps the number to two
    // digits.
    std::snprintf(name, sizeof name, "AVSEQ%02d.%s", std::clamp(track - 1, 0, 99),
                  fSuperVideoCD ? "MPG" : "DAT");
    return TCFString(name);
}

TCFString CDataVCD::AudioFileName(int16_t track)
{
    char name[16] = {};
    // Unlike the MPEG names this uses the track number itself: track 3 gives AUDIO03.DAT.
    std::snprintf(name, sizeof name, "AUDIO%02d.DAT", std::clamp<int>(track, 0, 99));
    return TCFString(name);
}

void CDataVCD::AddQTMovies(CDisc* disc, std::span<const int64_t> starts, std::span<const int64_t> lengths)
{
    if (!disc)
        LException::Throw(kErrNilPointer);
    const int16_t trackCount = disc->GetNumTracks();
    // Both spans are indexed by t - 1, so they need an entry for track 1 too, although it is never
    // read.
    if (starts.size() < size_t(trackCount) || lengths.size() < size_t(trackCount))
        LException::Throw(kErrParam);
    CISODir* mpeg = FindFolder(kMPEGFolder);
    CISODir* cdi = fSuperVideoCD ? nullptr : FindFolder(kCDIFolder);
    // The movies are tracks of their own, from the second on up to the first audio track.
    for (int16_t t = 2; t <= trackCount; ++t) {
        if (disc->NthTrack(t)->GetTrackType() == CRecordableTrack::kAudioTrack)
            break;
        auto* data = dynamic_cast<CDataMPEG*>(disc->NthTrack(t)->GetTrackData());
        if (!data)
            LException::Throw(kErrParam);
        const TCFString name = MPEGFileName(t);
        if (cdi) {
            const CDataMPEG::EntryPoints& points = data->GetEntryPoints();
            Check(fBuilder->AddMemoryFile(cdi, name, std::vector<uint8_t>(points.begin(), points.end())));
        }
        // The file is the track between its empty margins.
        const int64_t start = starts[size_t(t - 1)] + CDataMPEG::kFrontMargin;
        // A track no longer than its two margins becomes an empty file instead of one of negative
        // length.
        const int64_t sectors =
            std::max<int64_t>(0, lengths[size_t(t - 1)] - CDataMPEG::kFrontMargin - CDataMPEG::kRearMargin);
        const uint32_t movie = uint32_t(t - 1);
        // The size counts 2,048 bytes a sector, though raw sectors are larger: 1,000 sectors give
        // 2,048,000 bytes. For disc track 2 the movie number is 1 and the attribute value
        // 0x01006000.
        Check(fBuilder->AddTrackReference(mpeg, name, start, sectors * kISOSectorSize,
                                          int32_t(movie << 24) | kMPEGReferenceAttributes));
    }
}

int32_t CDataVCD::GetSectorSize()
{
    return UVCDImage::kRawSectorSize;
}

int64_t CDataVCD::GetNumSectors()
{
    return std::max<int64_t>(kMinTrackSectors, CDataFilesNFolders::GetNumSectors());
}

void CDataVCD::ReadSectors(uint8_t* buffer, int64_t first, int32_t count)
{
    if (first < 0 || count < 0 || first + count > GetNumSectors())
        LException::Throw(kErrParam);
    // Starts out zeroed, which is what the sectors behind the volume's end keep.
    std::vector<uint8_t> form1(size_t(count) * 2048);
    // The base's count, without the padding. With a volume of 250 sectors, a read of 20 from
    // sector 240 takes 10 from the volume and leaves 10 empty.
    const int64_t volume = CDataFilesNFolders::GetNumSectors();
    if (first < volume)
        CDataFilesNFolders::ReadSectors(form1.data(), first,
                                        int32_t(std::min<int64_t>(count, volume - first)));
    UVCDImage::MakeRawDataSectors(*fBuilder, first, form1,
                                  std::span<uint8_t>(buffer, size_t(count) * UVCDImage::kRawSectorSize));
}

CISODir* CDataVCD::FindFolder(ENames which) const
{
    CISODir* root = fBuilder->GetRoot();
    // Item indices count from 1, so 0 stands for not found. The caller never gets a null folder.
    const int32_t index = root ? root->FindMacName(NameOf(which)) : 0;
    CISODir* folder = index > 0 ? root->GetSubDir(index) : nullptr;
    if (!folder)
        LException::Throw(kErrFileNotFound);
    return folder;
}

void CDataVCD::RemoveAllOptionalFiles(bool firstPass)
{
    CISOBuilder& b = *fBuilder;
    CISODir* root = b.GetRoot();
    if (!root)
        return;
    // Empties a folder but leaves it in place, since AddQTMovies looks it up again; a folder that
    // is missing is passed over.
    auto empty = [&](ENames which) {
        const int32_t index = root->FindMacName(NameOf(which));
        if (CISODir* folder = index > 0 ? root->GetSubDir(index) : nullptr) {
            // Removes from the end, so no remaining item changes its index.
            while (folder->GetNumItems() > 0)
                Check(b.Remove(folder, folder->GetNumItems()));
        }
    };
    empty(kMPEGFolder);
    if (!fSuperVideoCD)
        empty(kCDIFolder);
    // Goes as a whole, folder included, as the constructor does not create it.
    if (const int32_t cdda = root->FindMacName(NameOf(kCDDAFolder)); cdda > 0)
        Check(b.Remove(root, cdda));
    // A later pass keeps the segment items and playback-control files already in the volume.
    if (!firstPass)
        return;
    empty(kSegmentFolder);
    if (const int32_t index = root->FindMacName(NameOf(kControlFolder)); index > 0) {
        CISODir* control = root->GetSubDir(index);
        for (const ENames which : {kPSDFile, kLOTFile}) {
            if (control && control->FindMacName(NameOf(which)) > 0)
                Check(b.Remove(control, NameOf(which)));
        }
    }
}

void CDataVCD::FinalizeVCD(CDisc* disc)
{
    // A throw in the first pass skips the second.
    Finalize(disc, 1);
    Finalize(disc, 2);
}

// Reached only when a derived class does not override it; FinalizeVCD then ends in its first pass.
void CDataVCD::Finalize(CDisc* /*disc*/, int16_t /*pass*/)
{
    LException::Throw(kErrParam);
}
