/*
 * Serves a name search over folders as a media-browser source, with the places to search as its
 * lists and the matches as its items. A change of place, kind or text goes through SetAll, which
 * restarts the folder search only when something differs. The search hands back batches of paths,
 * and Found files each one under a new id in fResults and puts that id in its name position in
 * fOrder. Lookups by position read fOrder and lookups by id read fResults, so the two must hold
 * the same ids. Listeners are told after each batch and after a change of volumes.
 */
#include "browser/ui/search/CMBSpotlightSource.h"

#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/VolumeEvents.h"

#include <QDir>

#include <algorithm>

namespace {

constexpr char kSourceName[] = "Spotlight";

TIconRef ResourceIcon(const char* name)
{
    return TIconRef(TCFString(name), TCFString("icons"));
}

TCFString Text(int16_t index)
{
    return TCFString(CMBSpotlightSource::kTextList, index);
}

// Results are ordered by name as a person reads them, then by place.
bool ComesBefore(const QString& name, const std::string& path, const QString& otherName,
                 const std::string& otherPath)
{
    // Names that differ only in case count as equal here, so the path decides: /a/Beach.jpg comes
    // before /b/beach.jpg. Different paths therefore never tie, and the order doesn't depend on
    // which was found first.
    const int order = name.compare(otherName, Qt::CaseInsensitive);
    return order != 0 ? order < 0 : path < otherPath;
}

}  // namespace

CMBSpotlightSource::CMBSpotlightSource()
{
    RescanVolumes();
    fVolumeListener = platform::AddVolumeListener([this](platform::VolumeEvent, int16_t) {
        // The volumes are read again before the listeners are told, so a listener that asks for
        // the lists from its callback gets the new ones.
        RescanVolumes();
        CallCallbacks(kVolumesChanged);
    });
}

CMBSpotlightSource::~CMBSpotlightSource()
{
    // The volume listener and the search callback both hold a bare pointer to this object, so both
    // are ended before its members go.
    platform::RemoveVolumeListener(fVolumeListener);
    fSearch.Stop();
}

TCFString CMBSpotlightSource::GetSourceName()
{
    return TCFString(kSourceName);
}

TIconRef CMBSpotlightSource::GetSourceIconS()
{
    return ResourceIcon("MediaBrowserSearch.svg");
}

TIconRef CMBSpotlightSource::GetSourceIcon()
{
    return GetSourceIconS();
}

void CMBSpotlightSource::RescanVolumes()
{
    fVolumes.clear();
    std::vector<platform::VolumeInfo> volumes;
    platform::ListVolumes(volumes);
    for (const platform::VolumeInfo& volume : volumes) {
        // Volumes served over the network are the network's place, not places of their own.
        if (volume.remote)
            continue;
        // A volume unmounted since it was listed is passed over.
        if (const TFSSpec root = TFSSpec::FromExistingPOSIXPath(volume.mountPoint); root.IsValid())
            fVolumes.push_back(root);
    }
}

// Four lists are there from the start: three fixed places and a separator. A chosen folder adds a
// second separator and itself. With two volumes and a folder there are 8: places at 0 to 2,
// separator at 3, volumes at 4 and 5, separator at 6, folder at 7. GetListID must keep to the same
// layout.
long CMBSpotlightSource::GetNumLists(bool)
{
    return long(fVolumes.size()) + (fFolder.IsValid() ? 6 : 4);
}

Int64 CMBSpotlightSource::GetListID(long index, bool)
{
    const long volumes = long(fVolumes.size());
    if (index < 0)
        return 0;
    // Counts up from kPlaceHome, so the home, computer and network constants must stay consecutive
    // and in this order.
    if (index < 3)
        return Int64(int64_t(kPlaceHome + index));
    if (index == 3)
        return Int64(kSeparator1);
    if (index < 4 + volumes)
        return Int64(int64_t(fVolumes[size_t(index - 4)].GetVolume()));
    if (fFolder.IsValid() && index == 4 + volumes)
        return Int64(kSeparator2);
    if (fFolder.IsValid() && index == 5 + volumes)
        return Int64(int64_t(kPlaceFolder));
    // Zero stands for no list at this position. The title and icon lookups refuse it before they
    // compare volume numbers.
    return 0;
}

bool CMBSpotlightSource::IsSeparator(Int64 list) const
{
    return int64_t(list) == kSeparator1 || int64_t(list) == kSeparator2;
}

// Goes through GetListID so that positions can't drift from the layout there. The answer is -1 for
// a place no longer offered, such as an unmounted volume.
long CMBSpotlightSource::GetIndexOfListID(Int64 list)
{
    for (long i = 0; i < GetNumLists(true); ++i)
        if (GetListID(i, true) == list)
            return i;
    return -1;
}

TCFString CMBSpotlightSource::GetListTitle(Int64 list)
{
    const int64_t code = list;
    switch (code) {
    case kPlaceHome: return Text(kTextHome);
    case kPlaceComputer: return Text(kTextComputer);
    case kPlaceNetwork: return Text(kTextNetwork);
    case kPlaceFolder: return Text(kTextFolderFormat).PlugParams(fFolder.GetDisplayName());
    case kSeparator1:
    case kSeparator2: return TCFString("-");
    default: break;
    }
    for (const TFSSpec& volume : fVolumes)
        if (code != 0 && int64_t(volume.GetVolume()) == code)
            return volume.GetDisplayName();
    return TCFString();
}

TIconRef CMBSpotlightSource::GetListIcon(Int64 list)
{
    const int64_t code = list;
    switch (code) {
    case kPlaceHome: return ResourceIcon("MediaBrowserHome.svg");
    case kPlaceComputer: return ResourceIcon("MediaBrowserComputer.svg");
    case kPlaceNetwork: return ResourceIcon("MediaBrowserNetwork.svg");
    case kPlaceFolder: return TIconRef(fFolder);
    default: break;
    }
    for (const TFSSpec& volume : fVolumes)
        if (code != 0 && int64_t(volume.GetVolume()) == code)
            return TIconRef(volume);
    return TIconRef();
}

std::vector<std::string> CMBSpotlightSource::RootsOf(int32_t place) const
{
    std::vector<platform::VolumeInfo> volumes;
    switch (place) {
    case kPlaceHome: return {QDir::homePath().toStdString()};
    case kPlaceFolder:
        return fFolder.IsValid() ? std::vector<std::string>{fFolder.GetPOSIXPath()}
                                 : std::vector<std::string>{};
    case kPlaceComputer:
    case kPlaceNetwork: {
        std::vector<std::string> roots;
        // The volumes are listed afresh because fVolumes leaves out the remote ones. The
        // comparison below then gives the computer the local volumes and the network the remote
        // ones.
        platform::ListVolumes(volumes);
        for (const platform::VolumeInfo& volume : volumes)
            if (volume.remote == (place == kPlaceNetwork))
                roots.push_back(volume.mountPoint);
        return roots;
    }
    default: break;
    }
    platform::VolumeInfo volume;
    // What is left is taken as a volume number. The range is checked before the cast, as 65537
    // would otherwise turn into volume 1.
    if (place >= INT16_MIN && place <= INT16_MAX && platform::GetVolume(int16_t(place), volume) == kNoErr)
        return {volume.mountPoint};
    return {};
}

void CMBSpotlightSource::SetAll(int32_t place, const TFSSpec& folder, tMBSpotlightKind kind,
                                const TCFString& text)
{
    // An invalid folder means that the chosen one stays, so it doesn't count as a difference.
    // SetKind and SetFilter rely on this when they pass an empty TFSSpec.
    const bool differs =
        place != fPlace || (folder.IsValid() && folder != fFolder) || kind != fKind || !(text == fText);
    // RestartSearch reads these fields, so they are all set before it runs.
    fPlace = place;
    fKind = kind;
    fText = text;
    if (folder.IsValid())
        fFolder = folder;
    if (differs)
        RestartSearch();
}

void CMBSpotlightSource::SetWhere(int32_t place, const TFSSpec& folder)
{
    SetAll(place, folder, fKind, fText);
}

void CMBSpotlightSource::SetKind(tMBSpotlightKind kind)
{
    SetAll(fPlace, TFSSpec(), kind, fText);
}

void CMBSpotlightSource::SetFilter(const TCFString& text)
{
    SetAll(fPlace, TFSSpec(), fKind, text);
}

void CMBSpotlightSource::RestartSearch()
{
    // The old search is stopped before the results are cleared, so that none of its paths land
    // among those of the new one. Clearing makes no callback of its own.
    fSearch.Stop();
    fResults.clear();
    fOrder.clear();
    if (fText.IsEmpty()) {
        fInProgress = false;
        return;
    }
    // Set before Start, so that a search finishing within that call can still clear it.
    fInProgress = true;
    // A kind outside 0 to 4 searches for everything; a 7, for example, becomes kEverything here
    // while fKind keeps the 7.
    const CFolderSearch::Kind kind = fKind >= CFolderSearch::kEverything && fKind <= CFolderSearch::kDocuments
                                         ? CFolderSearch::Kind(fKind)
                                         : CFolderSearch::kEverything;
    fSearch.Start(RootsOf(fPlace), fText.Ref(), kind,
                  [this](const std::vector<std::string>& paths, bool finished) { Found(paths, finished); });
}

void CMBSpotlightSource::Found(const std::vector<std::string>& paths, bool finished)
{
    for (const std::string& path : paths) {
        Result result;
        result.path = path;
        result.name = QString::fromStdString(std::filesystem::path(path).filename().string());
        // The counter isn't reset by a new search, so an id kept from an earlier one finds nothing
        // instead of naming another file. Ids start at 1.
        result.id = ++fLastID;
        // Finds the first result that doesn't come before the new one. With Apple and Cherry in
        // place, Banana goes in at position 1. The comparison uses at(), so each id in fOrder must
        // already have its entry in fResults.
        const auto at =
            std::lower_bound(fOrder.begin(), fOrder.end(), result, [this](int64_t id, const Result& r) {
                const Result& other = fResults.at(id);
                return ComesBefore(other.name, other.path, r.name, r.path);
            });
        fOrder.insert(at, int64_t(result.id));
        fResults.emplace(int64_t(result.id), std::move(result));
    }
    // Cleared before the callbacks, so that listeners see the search as over on the last batch,
    // which may hold no paths.
    if (finished)
        fInProgress = false;
    CallCallbacks(kResultsChanged);
}

// The pointer leads into fResults and holds while results are added, but not past RestartSearch,
// which clears the map.
const CMBSpotlightSource::Result* CMBSpotlightSource::ResultFor(Int64 id) const
{
    if (int64_t(id) < 0)
        return nullptr;
    const auto found = fResults.find(id);
    return found == fResults.end() ? nullptr : &found->second;
}

long CMBSpotlightSource::GetNumItems(Int64)
{
    return long(fOrder.size());
}

Int64 CMBSpotlightSource::GetItemID(Int64, STableIndex index)
{
    const int64_t at = int64_t(index);
    // A position outside the results gives kMediaBrowserNoItem, as can happen when a restart has
    // just emptied them.
    return at >= 0 && size_t(at) < fOrder.size() ? Int64(fOrder[size_t(at)]) : Int64(kMediaBrowserNoItem);
}

long CMBSpotlightSource::GetIndexForItem(Int64, Int64 item)
{
    const auto at = std::find(fOrder.begin(), fOrder.end(), int64_t(item));
    return at == fOrder.end() ? -1 : long(at - fOrder.begin());
}

TCFString CMBSpotlightSource::GetItemTitle(Int64 id)
{
    const Result* result = ResultFor(id);
    return result ? TCFString(result->name) : TCFString();
}

TFSSpec CMBSpotlightSource::GetItemFSSpec(Int64 id)
{
    const Result* result = ResultFor(id);
    return result ? TFSSpec::FromPOSIXPath(result->path) : TFSSpec();
}

TIconRef CMBSpotlightSource::GetItemIcon(Int64 id)
{
    const TFSSpec file = GetItemFSSpec(id);
    return file.IsValid() ? TIconRef(file) : TIconRef();
}

TCFString CMBSpotlightSource::GetTooltipForItem(Int64 id)
{
    // The full path tells apart results that share a name.
    const Result* result = ResultFor(id);
    return result ? TCFString(result->path, kCFStringEncodingUTF8) : TCFString();
}

int32_t CMBSpotlightSource::ExportToFile(Int64 id, TFSSpec& file, CMediaBrowserSourceExportProgressClient*)
{
    // Nothing is copied: the found file itself is handed out, and an unknown id gives an empty
    // spec.
    file = GetItemFSSpec(id);
    return kNoErr;
}
