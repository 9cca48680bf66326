/*
 * Rebuilds the volume of a Video CD or Super Video CD data track so that its control files
 * describe the tracks behind it and lie at the sectors laid down for them. Finalize drives the
 * work: every pass recomputes track starts, rewrites the control files and lays the volume out,
 * while pass 1 also settles the menu level and creates the lists and still pictures. Those
 * pictures become numbered segment items, and their count is kept in a field so that pass 2 can
 * lay out the same items. The video disc found by Finalize supplies assets, timings and temporary
 * folders to the other steps; DoneWriting removes the temporary files.
 */
#include "disc/CDataVCDWithMenu.h"

#include "authoring/vcd/CVCDListFactory.h"
#include "authoring/vcd/UVCDControlFiles.h"
#include "builders/CISOBuilder.h"
#include "builders/CISOLayout.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/types/UFSSpec.h"
#include "disc/CDataMPEG.h"
#include "disc/CDisc.h"
#include "disc/CTrack.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int32_t kErrNotInBuilder = kErrNotEnoughMemory;
// Passed as the attributes of the audio track references, the only nodes here that stand for
// sectors outside the data track.
constexpr int32_t kAudioReferenceAttributes = -1;
// 90 kHz ticks in a sector of 1/75 second.
constexpr int64_t kTicksPerSector = 1200;
// The still encodings of the menu pictures (UVideoStills settings).
constexpr int32_t kStillVCDNTSC = 4;
constexpr int32_t kStillVCDPAL = 5;
constexpr int32_t kStillSVCDNTSC = 6;
constexpr int32_t kStillSVCDPAL = 7;
constexpr int32_t kBytesPerSector = 2048;

// Turns a builder result code into an exception, so a failed step ends the whole Finalize instead
// of leaving a half-made volume to be laid out.
void Check(int32_t err)
{
    if (err != 0)
        LException::Throw(err);
}

// The name of segment item n (ITEM0001 on), kErrParam outside the items a disc can hold.
TCFString SegmentItemName(int32_t n, bool superVideoCD)
{
    // Both the step that adds items and the step that places them build the name here, so the two
    // agree. Item 7 is ITEM0007.DAT on a Video CD and ITEM0007.MPG on a Super Video CD.
    if (n < 1 || n > UVCDControlFiles::kMaxSegmentItems)
        LException::Throw(kErrParam);
    char name[16] = {};
    std::snprintf(name, sizeof name, "ITEM%04d.%s", int(n), superVideoCD ? "MPG" : "DAT");
    return TCFString(name);
}

// The number of the MPEG tracks: the tracks after the data track up to the first audio track.
int32_t CountMPEGTracks(CDisc& disc)
{
    int32_t count = 0;
    for (int16_t t = 2; t <= disc.GetNumTracks(); ++t) {
        // Only an audio track ends the count; that the counted tracks really hold MPEG data is
        // checked by the cast in Finalize.
        if (disc.NthTrack(t)->GetTrackType() == CRecordableTrack::kAudioTrack)
            break;
        ++count;
    }
    return count;
}

// The position of the j-th movie among the assets, 0 when there are fewer movies.
int32_t MovieAsset(const IVCDAssetList& assets, int32_t j)
{
    for (int32_t a = 1; a <= assets.GetNumberOfItems(); ++a) {
        // The short circuit lowers j for movies only. With a movie, a slideshow and a movie, j = 2
        // skips the slideshow and answers 3.
        if (assets.IsMovieAsset(a) && --j == 0)
            return a;
    }
    return 0;
}

}  // namespace

CDataVCDWithMenu::CDataVCDWithMenu(bool superVideoCD, bool fakeVideoTrack)
    : CDataVCD(superVideoCD), fFakeVideoTrack(fakeVideoTrack)
{
    // Without preferences the level is that with menus. It is only a wish until pass 1 of Finalize
    // adjusts it to the assets.
    fMenuLevel = gPrefs && !gPrefs->GetMakeOnDiscMenu() ? CVCDListFactory::kNoMenus : CVCDListFactory::kMenus;
    Check(fBuilder->AddDirectory(fBuilder->GetRoot(), NameOf(kSegmentFolder)));
    fBuilder->GetApproximateNumSectors(nullptr);
}

CDataVCDWithMenu::~CDataVCDWithMenu() = default;

// Made on the first call and kept until DoneWriting resets it, so the returned reference must not
// be held past the end of writing.
const TFSSpec& CDataVCDWithMenu::GetTempFolderSpec()
{
    if (!fTempFolder) {
        if (!fVideoDisc)
            LException::Throw(kErrNilPointer);
        fTempFolder = std::make_unique<TFSSpec>(fVideoDisc->MakeTemporaryFolder(TCFString("VCD")));
    }
    return *fTempFolder;
}

void CDataVCDWithMenu::DoneWriting()
{
    // The base class finishes first, while the temporary folder still exists.
    CDataVCD::DoneWriting();
    if (fTempFolder) {
        UFSSpec::Delete(*fTempFolder, false, true);
        fTempFolder.reset();
    }
    if (fVideoDisc) {
        try {
            fVideoDisc->RemoveTemporaryFiles();
        } catch (...) {
            LogCaught();
            // Left-over temporary files are swept away with the converted items later.
        }
    }
}

void CDataVCDWithMenu::Finalize(CDisc* disc, int16_t pass)
{
    if (!disc)
        LException::Throw(kErrNilPointer);
    CISOBuilder& b = *fBuilder;
    // A disc that does not implement the interface gives null here, which is allowed: the track is
    // then built without playback control, playing times or scan points.
    fVideoDisc = dynamic_cast<IVCDVideoDisc*>(disc);
    if (pass == 1) {
        // Without a video disc there are no assets for lists to show.
        fMenuLevel = fVideoDisc ? CVCDListFactory::AdjustMenuLevel(fVideoDisc->GetVCDAssets(), fMenuLevel)
                                : CVCDListFactory::kNoPlaybackControl;
    }
    const bool playbackControl = fMenuLevel != CVCDListFactory::kNoPlaybackControl;

    const int16_t trackCount = disc->GetNumTracks();
    // CalcTrackStarts writes one element per track into each vector, with track t at index t - 1.
    std::vector<int64_t> starts(size_t(std::max<int16_t>(trackCount, 1))), lengths(starts.size());
    disc->CalcTrackStarts(starts.data(), lengths.data());
    RemoveAllOptionalFiles(pass == 1);
    // The layout is made afresh from the tree below.
    b.StoreLayoutOrder({});

    FindFolder(kMPEGFolder);
    CISODir* control = FindFolder(kControlFolder);
    if (!fSuperVideoCD)
        FindFolder(kCDIFolder);
    if (playbackControl)
        FindFolder(kSegmentFolder);

    // The pointers lead to the contents themselves, which are edited in place from here on;
    // nothing below hands them back to the builder.
    std::vector<uint8_t>* info = b.LoadFileIntoMemory(control, NameOf(kInfoFile));
    std::vector<uint8_t>* entries = b.LoadFileIntoMemory(control, NameOf(kEntriesFile));
    if (!info || !entries)
        LException::Throw(kErrNotInBuilder);
    // Flags and entries are cleared because the loop below only sets and appends; without this, a
    // second pass would add its entries to those of the first.
    UVCDControlFiles::ClearPALFlags(*info);
    UVCDControlFiles::ClearEntries(*entries);
    const int32_t mpegTracks = CountMPEGTracks(*disc);
    std::vector<uint8_t>* tracks = nullptr;
    if (fSuperVideoCD) {
        tracks = b.LoadFileIntoMemory(control, NameOf(kTracksFile));
        if (!tracks)
            LException::Throw(kErrNotInBuilder);
        UVCDControlFiles::ClearTracks(*tracks);
    }

    for (int16_t t = 2; t < 2 + mpegTracks; ++t) {
        auto* data = dynamic_cast<CDataMPEG*>(disc->NthTrack(t)->GetTrackData());
        if (!data)
            LException::Throw(kErrParam);
        // Three numberings meet here: disc track t counts from 2 because the data track is 1, k
        // counts the MPEG tracks from 0, and j counts the movies from 1. Track 3 is thus k = 1 and
        // j = 2.
        const int32_t k = t - 2;
        const int32_t j = k + 1;
        if (data->IsPAL())
            UVCDControlFiles::SetPALFlag(*info, k);
        UVCDControlFiles::AppendEntry(*entries, t, static_cast<int32_t>(starts[size_t(t - 1)]));
        if (tracks) {
            IVCDVideoDisc::tMovieTiming timing;
            // Slideshows lie among the assets but have no track of their own, so the movie number
            // has to be translated into an asset number first.
            const int32_t asset = fVideoDisc ? MovieAsset(fVideoDisc->GetVCDAssets(), j) : 0;
            if (pass == 2 && asset > 0 && fVideoDisc->GetMovieTiming(asset, timing)) {
                // The longer stream sets the playing time. A movie with 900000 ticks of video and
                // 896400 of audio counts 900000 / 1200 = 750 sectors, which is ten seconds.
                const int64_t ticks = std::max(timing.videoDuration, timing.audioDuration);
                UVCDControlFiles::SetTrackPlayingTime(*tracks, k,
                                                      static_cast<int32_t>(ticks / kTicksPerSector));
            }
            UVCDControlFiles::SetTrackContent(*tracks, k, mpegTracks, data->IsPAL());
            UVCDControlFiles::SetTrackCount(*tracks, j);
        }
        data->SetTrackNumber(t);
        data->SetTrackStart(starts[size_t(t - 1)]);
    }

    if (disc->GetNumAudioTracks() > 0) {
        CISODir* cdda = nullptr;
        Check(b.AddDirectory(b.GetRoot(), NameOf(kCDDAFolder), nullptr, &cdda));
        for (int16_t t = 2; t <= trackCount; ++t) {
            if (disc->NthTrack(t)->GetTrackType() != CRecordableTrack::kAudioTrack)
                continue;
            // The size is the track's sector count times 2048, whatever the bytes of an audio
            // sector: 300 sectors are listed as 614400 bytes.
            Check(b.AddTrackReference(cdda, AudioFileName(t), starts[size_t(t - 1)],
                                      lengths[size_t(t - 1)] * kBytesPerSector, kAudioReferenceAttributes));
        }
    }

    // The references follow the tracks where this pass lays them, as the entries do: the volume was
    // emptied above, so the disc's own count of the track starts would be short of the data track.
    AddQTMovies(disc, starts, lengths);
    // Later passes neither create the files again nor recount them; they lay out what pass 1
    // added, using the counts it left in the fields.
    if (pass == 1 && playbackControl)
        CreateAndAddSegmentPlayItems(fVideoDisc);

    b.CreateISONames(nullptr, true);
    b.SortByISONames(nullptr, true);
    b.CreateLayout();
    b.PrepareToBuild(nullptr);
    std::unique_ptr<CISOLayout> layout = b.CreateLayout();
    // Positions count from 1. The padding inserted at position 1 further down moves each of these
    // files on by one, which is why the PSD file set to 4 here is passed on as position 5.
    layout->SetFilePosition(control, NameOf(kInfoFile), 1);
    layout->SetFilePosition(control, NameOf(kEntriesFile), 2);
    if (playbackControl) {
        layout->SetFilePosition(control, NameOf(kLOTFile), 3);
        layout->SetFilePosition(control, NameOf(kPSDFile), 4);
    }
    const int64_t directorySectors = b.GetNumDirectorySectors();
    // The directories come before the info file. If they already reach past its fixed sector no
    // padding can put it right, so the build stops; otherwise the padding is exactly the remaining
    // gap.
    if (directorySectors > UVCDControlFiles::kInfoSector)
        LException::Throw(kErrParam);
    layout->InsertPaddingSectors(1, UVCDControlFiles::kInfoSector - directorySectors, 0);
    if (playbackControl)
        PadSegmentItemsAndFixupInfoVCD(*layout, *info, 5, fSegmentItemCount);
    layout->StoreLayout();
    b.PrepareToBuild(nullptr);
    if (fSuperVideoCD && fVideoDisc)
        FillSearchDatFile(disc, *fVideoDisc, control);
}

// Creates the playback lists and then the segment items. The counts left in fSegmentItemCount and
// fListCount are what PadSegmentItemsAndFixupInfoVCD needs afterwards.
void CDataVCDWithMenu::CreateAndAddSegmentPlayItems(IVCDVideoDisc* disc)
{
    if (!disc)
        LException::Throw(kErrNilPointer);
    fVideoDisc = disc;
    CISODir* segment = FindFolder(kSegmentFolder);
    CISODir* control = FindFolder(kControlFolder);
    CVCDListFactory factory(&disc->GetVCDAssets(), fMenuLevel, fFakeVideoTrack);
    // The lists must all exist before their offsets can be calculated, and both steps come before
    // the PSD file is written from the factory.
    factory.BuildAllLists();
    factory.CalculateAllListOffsets();

    // A disc without these files would play without its menus: a failed add is an error.
    const TFSSpec& folder = GetTempFolderSpec();
    for (const ENames which : {kPSDFile, kLOTFile}) {
        const TCFString name = NameOf(which);
        const TFSSpec file = TFSSpec::FromPOSIXPath(folder.GetPOSIXPath() + "/" + name.UTF8());
        if (which == kPSDFile)
            factory.BuildPSD(file.GetPOSIXPath());
        else
            CVCDListFactory::BuildLOT(file.GetPOSIXPath());
        Check(fBuilder->AddHFSNode(control, file, &name, false));
    }

    fSegmentItemCount = 0;
    fListCount = 0;
    if (fMenuLevel == CVCDListFactory::kMenus) {
        const bool pal = disc->IsPAL();
        const int32_t setting =
            fSuperVideoCD ? (pal ? kStillSVCDPAL : kStillSVCDNTSC) : (pal ? kStillVCDPAL : kStillVCDNTSC);
        // Menu pictures are added before the slides and so take the lowest item numbers. The call
        // also restarts the count at zero, so it cannot follow AddUserStillsToLayout.
        AddMenuStillsToLayout(disc->MakeMenuSegments(folder, setting), segment);
    }
    AddUserStillsToLayout(*disc, segment);
    // List numbers start at 1, so a next number of 8 means that seven lists were made.
    fListCount = factory.GetNextListID() - 1;
}

void CDataVCDWithMenu::AddSegmentItem(const TFSSpec& file, CISODir* segmentFolder)
{
    const TCFString name = SegmentItemName(fSegmentItemCount + 1, fSuperVideoCD);
    Check(fBuilder->AddHFSNode(segmentFolder, file, &name, false));
    Check(fBuilder->SetIsRTF(segmentFolder, name, true, false));
    // Counted only after both builder calls succeeded, so the count never includes an item that
    // failed to be added.
    ++fSegmentItemCount;
}

void CDataVCDWithMenu::AddMenuStillsToLayout(const std::vector<TFSSpec>& stills, CISODir* segmentFolder)
{
    fSegmentItemCount = 0;
    for (const TFSSpec& still : stills)
        AddSegmentItem(still, segmentFolder);
}

// Continues the numbering where the menu pictures ended: after six menu stills the first slide is
// item 7, and without menus it is item 1. Assets are taken in order, and so are the slides within
// each.
void CDataVCDWithMenu::AddUserStillsToLayout(IVCDVideoDisc& disc, CISODir* segmentFolder)
{
    const IVCDAssetList& assets = disc.GetVCDAssets();
    for (int32_t a = 1; a <= assets.GetNumberOfItems(); ++a) {
        if (!assets.IsSlideshowAsset(a))
            continue;
        for (const TFSSpec& slide : disc.GetSlideSegments(a))
            AddSegmentItem(slide, segmentFolder);
    }
}

// Places the segment items behind the PSD file, each followed by the padding it needs, and writes
// the matching playback control fields into the info file. psdPosition is the position the PSD
// file has once the leading padding is in place.
void CDataVCDWithMenu::PadSegmentItemsAndFixupInfoVCD(CISOLayout& layout, std::vector<uint8_t>& info,
                                                      int32_t psdPosition, int32_t itemCount)
{
    CISODir* control = FindFolder(kControlFolder);
    CISODir* segment = FindFolder(kSegmentFolder);
    tISO9660Node psd;
    Check(fBuilder->GetNodeInfo(control, NameOf(kPSDFile), psd));
    // Rounds up to whole sectors: 2048 bytes take one sector and 2049 take two.
    const int32_t psdSectors = static_cast<int32_t>((psd.dataLength + kBytesPerSector - 1) / kBytesPerSector);
    const int32_t first = UVCDControlFiles::FirstSegmentSector(psdSectors);
    int32_t position = psdPosition + 1;
    // Padding takes a position of its own. With the PSD file at 5, the padding goes to 6 and the
    // first item to 7; without a gap the first item goes to 6.
    if (UVCDControlFiles::kPSDSector + psdSectors < first) {
        layout.InsertPaddingSectors(position, first - (UVCDControlFiles::kPSDSector + psdSectors), 0);
        ++position;
    }
    const bool pal = fVideoDisc && fVideoDisc->IsPAL();
    // All items share one content byte, since the disc has a single format and TV standard; a
    // negative count is treated as no items.
    const std::vector<uint8_t> contents(size_t(std::max(itemCount, 0)),
                                        UVCDControlFiles::SegmentContentByte(fSuperVideoCD, pal));
    UVCDControlFiles::WritePlaybackControl(info, psd.dataLength, first, fListCount, contents);
    for (int32_t i = 1; i <= itemCount; ++i) {
        const TCFString name = SegmentItemName(i, fSuperVideoCD);
        tISO9660Node item;
        Check(fBuilder->GetNodeInfo(segment, name, item));
        layout.SetFilePosition(segment, name, position);
        // Item files are measured in raw sectors, unlike the PSD file above, and a partly filled
        // last sector counts as a whole one.
        const int32_t sectors = static_cast<int32_t>(
            (item.dataLength + UVCDControlFiles::kRawSectorSize - 1) / UVCDControlFiles::kRawSectorSize);
        const int32_t end = UVCDControlFiles::SegmentItemEnd(sectors);
        // Fills the item up to its end sector so that the next one starts where it should. An item
        // of 120 sectors with an end of 150 would get 30 sectors of padding; item and padding then
        // use two positions.
        if (sectors < end) {
            layout.InsertPaddingSectors(position + 1, end - sectors, 0);
            position += 2;
        } else {
            position += 1;
        }
    }
}

// Replaces the contents of the search file with scan points taken from all movies on one
// continuous time line. It needs the final track count, since it calculates the track starts
// itself.
void CDataVCDWithMenu::FillSearchDatFile(CDisc* disc, IVCDVideoDisc& videoDisc, CISODir* controlFolder)
{
    std::vector<uint8_t>* search = fBuilder->LoadFileIntoMemory(controlFolder, NameOf(kSearchFile));
    if (!search)
        LException::Throw(kErrNotInBuilder);
    *search = UVCDControlFiles::NewSearch();
    const int16_t trackCount = disc->GetNumTracks();
    std::vector<int64_t> starts(size_t(std::max<int16_t>(trackCount, 1))), lengths(starts.size());
    disc->CalcTrackStarts(starts.data(), lengths.data());

    // Movie m (from 1) is disc track m + 1, whatever slideshows lie between the movies.
    std::vector<UVCDControlFiles::tScanEntry> entries;
    const IVCDAssetList& assets = videoDisc.GetVCDAssets();
    int64_t timeBase = 0;
    int32_t movie = 0;
    for (int32_t a = 1; a <= assets.GetNumberOfItems(); ++a) {
        if (!assets.IsMovieAsset(a))
            continue;
        ++movie;
        IVCDVideoDisc::tMovieTiming timing;
        // Ends the scan rather than skipping the movie: without its duration the times of all
        // later movies would be too early.
        if (!videoDisc.GetMovieTiming(a, timing) || movie >= trackCount)
            break;
        if (timing.entries.empty())
            continue;
        // The index is the movie number itself, because movie m is track m + 1 and track t has
        // index t - 1.
        const int64_t trackStart = starts[size_t(movie)];
        const int64_t firstTime = timing.entries.front().first;
        // Times are counted from the movie's first entry and moved behind the earlier movies;
        // sectors become disc sectors. With a first time of 3600, a base of 900000 and a track
        // start of 5000, the entry (48600, 20) becomes (945000, 5020).
        for (const auto& [time, sector] : timing.entries)
            entries.push_back({time - firstTime + timeBase, static_cast<int32_t>(trackStart + sector)});
        timeBase += timing.videoDuration;
    }
    const std::vector<int32_t> points = UVCDControlFiles::ScanPoints(entries);
    UVCDControlFiles::WriteScanPoints(*search, points);
}
