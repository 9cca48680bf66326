/*
 * Answers questions about albums and pictures from a property list that is kept parsed in memory.
 * Parse takes a copy of the list into fRoot and indexes its albums by id; the getters go through
 * Album and Picture, which find entries in that copy. CheckUpdate rereads the watched file and
 * parses again, which replaces the whole tree, so pointers into it hold only until then. Album,
 * Picture and Parse take no lock themselves: the getters and CheckUpdate hold fMutex around them.
 * Picture sizes are measured on demand and written back into the tree.
 */
#include "browser/libraries/CIPhotoLibrary.h"

#include "browser/libraries/LibraryFile.h"

#include "platform/Errors.h"

#include <QImageReader>
#include <QStandardPaths>

#include <cstdlib>

namespace {

using platform::PlistArray;
using platform::PlistDictionary;
using platform::PlistValue;

// A null dictionary, a missing key and a value that is not a string all give an empty string, so
// callers can pass the result of Album or Picture unchecked.
std::string TextOf(const PlistValue* dictionary, const char* key)
{
    const PlistValue* value = dictionary ? dictionary->Find(key) : nullptr;
    return value && value->String() ? *value->String() : std::string();
}

// Returns the value itself rather than a number, so that null can mean "no number" and a stored 0
// stays distinct from it.
const PlistValue* NumberOf(const PlistValue* dictionary, const char* key)
{
    const PlistValue* value = dictionary ? dictionary->Find(key) : nullptr;
    return value && (value->Integer() || value->Real()) ? value : nullptr;
}

// Needs a non-null value that NumberOf has accepted. Reals are cut toward zero, so 7.9 gives 7.
int32_t IntOf(const PlistValue* number)
{
    return number->Integer() ? int32_t(*number->Integer()) : int32_t(*number->Real());
}

TCFURL FileURL(const std::string& path)
{
    if (path.empty())
        return TCFURL();
    return TCFURL(TCFString(QString::fromStdString(path)), kCFURLPOSIXPathStyle, false);
}

}  // namespace

// When no file is located or it cannot be opened, Parse is not run and the library stays empty.
CIPhotoLibrary::CIPhotoLibrary(Callback callback) : fCallback(std::move(callback))
{
    const std::lock_guard lock(fMutex);
    TFSSpec file;
    PlistValue root;
    if (GetIPhotoXMLFile(file) == kNoErr && fWatched.Open(file, root))
        Parse(root);
}

// Parses a list that is already in memory; no file is opened and no callback is set.
CIPhotoLibrary::CIPhotoLibrary(const PlistValue& dictionary)
{
    Parse(dictionary);
}

bool CIPhotoLibrary::CheckUpdate()
{
    const std::lock_guard lock(fMutex);
    PlistValue root;
    bool read = false;
    // False here means there is nothing to report. Otherwise the owner is called even if `read`
    // stayed false, in which case the earlier tree is still in place.
    if (!fWatched.Reread(root, read))
        return false;
    if (read)
        Parse(root);
    // The callback may come back into the reader on this thread: the mutex is recursive.
    if (fCallback)
        fCallback(0);
    return read;
}

int32_t CIPhotoLibrary::GetIPhotoXMLFile(TFSSpec& file)
{
    return LibraryFile::Locate(QStandardPaths::PicturesLocation, "iPhoto Library", "AlbumData.xml", file);
}

bool CIPhotoLibrary::LoadXMLFile(const TFSSpec& file, PlistValue& root)
{
    return LibraryFile::Load(file, root);
}

void CIPhotoLibrary::Parse(const PlistValue& root)
{
    fRoot = root.Dictionary() ? root : PlistValue();
    fAlbumsByID.clear();
    PlistDictionary& top = *fRoot.Dictionary();
    // The count comes first because operator[] would insert an empty entry for a missing key.
    PlistValue* albums = top.count("List of Albums") ? &top["List of Albums"] : nullptr;
    if (!albums || !albums->Array())
        return;
    int32_t nextFree = kFirstFreeID;
    for (size_t i = 0; i < albums->Array()->size(); ++i) {
        PlistValue& album = (*albums->Array())[i];
        if (!album.Dictionary())
            continue;
        // An album without a number of its own takes its position as id, so the one at index 2
        // becomes 2. If an earlier album already holds 2, it is given a free id below.
        int32_t id = GetAlbumID(&album, int32_t(i));
        // Negative ids are left out of the index, as a negative parent means "none" to GetParentID
        // and GetLevelOfAlbum.
        if (id < 0)
            continue;
        if (fAlbumsByID.count(id) != 0) {
            // A second album of one id gets one of its own, written into it so that all lookups agree.
            id = nextFree--;
            (*album.Dictionary())["AlbumId"] = PlistValue(int64_t(id));
        }
        // The position is stored, not a pointer; it stays right because the album list is not
        // resized between parses.
        fAlbumsByID.emplace(id, i);
    }
}

const PlistValue* CIPhotoLibrary::Album(int32_t id) const
{
    const auto found = fAlbumsByID.find(id);
    const PlistValue* albums = fRoot.Find("List of Albums");
    if (found == fAlbumsByID.end() || !albums || !albums->Array())
        return nullptr;
    return &(*albums->Array())[found->second];
}

const PlistValue* CIPhotoLibrary::Picture(int32_t key) const
{
    const PlistValue* images = fRoot.Find("Master Image List");
    return images ? images->Find(std::to_string(key)) : nullptr;
}

// The writable form, used by Size to store measurements. Unlike the const form it returns only
// entries that are dictionaries, so Size can dereference Dictionary() without a check.
PlistValue* CIPhotoLibrary::Picture(int32_t key)
{
    PlistDictionary* root = fRoot.Dictionary();
    if (!root || !root->count("Master Image List"))
        return nullptr;
    PlistDictionary* images = (*root)["Master Image List"].Dictionary();
    if (!images)
        return nullptr;
    const auto found = images->find(std::to_string(key));
    return found == images->end() || !found->second.Dictionary() ? nullptr : &found->second;
}

int32_t CIPhotoLibrary::GetNumAlbums() const
{
    const std::lock_guard lock(fMutex);
    const PlistValue* albums = fRoot.Find("List of Albums");
    return albums && albums->Array() ? int32_t(albums->Array()->size()) : 0;
}

// Takes positions from 0 to GetNumAlbums() - 1. The position is also passed as the fallback id,
// exactly as in Parse, so both arrive at the same id for an album that has none. Out of range
// gives 0, which can also be the id of a first album without a number.
int32_t CIPhotoLibrary::GetNthAlbumID(int32_t n) const
{
    const std::lock_guard lock(fMutex);
    const PlistValue* albums = fRoot.Find("List of Albums");
    if (!albums || !albums->Array() || n < 0 || n >= int32_t(albums->Array()->size()))
        return 0;
    return GetAlbumID(&(*albums->Array())[size_t(n)], n);
}

bool CIPhotoLibrary::IsItemAlbum(int32_t id) const
{
    const std::lock_guard lock(fMutex);
    return Album(id) != nullptr;
}

TCFString CIPhotoLibrary::GetAlbumTitle(int32_t id) const
{
    const std::lock_guard lock(fMutex);
    return TCFString(QString::fromStdString(TextOf(Album(id), "AlbumName")));
}

CIPhotoLibrary::AlbumType CIPhotoLibrary::GetAlbumType(int32_t id) const
{
    const std::lock_guard lock(fMutex);
    const PlistValue* album = Album(id);
    if (!album)
        return kNoAlbum;
    const std::string type = TextOf(album, "Album Type");
    if (type == "Regular")
        return kRegularAlbum;
    if (type == "Smart")
        return kSmartAlbum;
    if (type == "Special Roll")
        return kLastRollAlbum;
    if (type == "Special Month")
        return kLastMonthAlbum;
    if (type == "Folder")
        return kFolderAlbum;
    // Also reached when the album has no type text at all; kNoAlbum is kept for ids that are not
    // found.
    return kOtherAlbum;
}

int32_t CIPhotoLibrary::GetParentID(int32_t id) const
{
    const std::lock_guard lock(fMutex);
    const PlistValue* parent = NumberOf(Album(id), "Parent");
    return parent ? IntOf(parent) : -1;
}

// Counts the steps up the parent chain: an album without a parent is at level 0, one inside a
// top-level folder at level 1. GetParentID locks fMutex again while it is held here, which works
// only because the mutex is recursive.
int32_t CIPhotoLibrary::GetLevelOfAlbum(int32_t id) const
{
    const std::lock_guard lock(fMutex);
    int32_t level = 0;
    // A loop of parents ends at the most levels.
    for (int32_t parent = GetParentID(id); parent >= 0 && level < kMostLevels; parent = GetParentID(parent))
        ++level;
    return level;
}

int32_t CIPhotoLibrary::GetNumOfPicturesInAlbum(int32_t id) const
{
    const std::lock_guard lock(fMutex);
    const PlistValue* album = Album(id);
    const PlistValue* keys = album ? album->Find("KeyList") : nullptr;
    return keys && keys->Array() ? int32_t(keys->Array()->size()) : 0;
}

int32_t CIPhotoLibrary::GetNthPictureID(int32_t id, int32_t n) const
{
    const std::lock_guard lock(fMutex);
    const PlistValue* album = Album(id);
    const PlistValue* keys = album ? album->Find("KeyList") : nullptr;
    if (!keys || !keys->Array() || n < 0 || n >= int32_t(keys->Array()->size()))
        return 0;
    const PlistValue& entry = (*keys->Array())[size_t(n)];
    // Keys are stored as text: "12" becomes 12, and Picture turns it back into "12" to look it up.
    // Text that does not start with a number gives 0, as does a position out of range.
    return entry.String() ? int32_t(std::strtol(entry.String()->c_str(), nullptr, 10)) : 0;
}

TCFString CIPhotoLibrary::GetPictureTitle(int32_t key) const
{
    const std::lock_guard lock(fMutex);
    return TCFString(QString::fromStdString(TextOf(Picture(key), "Caption")));
}

TCFURL CIPhotoLibrary::PictureURL(int32_t key) const
{
    const std::lock_guard lock(fMutex);
    const PlistValue* picture = Picture(key);
    // A movie's own file is preferred; without an original path it falls through to the image
    // path, as other media types do. An unknown key ends in an empty URL.
    if (TextOf(picture, "MediaType") == "Movie")
        if (const TCFURL original = FileURL(TextOf(picture, "OriginalPath")); !original.IsEmpty())
            return original;
    return FileURL(TextOf(picture, "ImagePath"));
}

TCFURL CIPhotoLibrary::PreviewURL(int32_t key) const
{
    const std::lock_guard lock(fMutex);
    return FileURL(TextOf(Picture(key), "ThumbPath"));
}

// `which` is "_Width" or "_Height". The first request for either stores both in the picture's
// entry, so the second is answered without opening the file. A new parse drops the stored sizes
// along with the old tree.
int32_t CIPhotoLibrary::Size(int32_t key, const char* which)
{
    const std::lock_guard lock(fMutex);
    PlistValue* picture = Picture(key);
    if (!picture)
        return 0;
    if (const PlistValue* known = NumberOf(picture, which))
        return IntOf(known);
    const std::string path = TextOf(picture, "ImagePath");
    if (path.empty())
        return 0;
    // Measured once: a file that is no picture is stored as 0 x 0.
    ++fMeasured;
    const QSize size = QImageReader(QString::fromStdString(path)).size();
    (*picture->Dictionary())["_Width"] = PlistValue(int64_t(size.isValid() ? size.width() : 0));
    (*picture->Dictionary())["_Height"] = PlistValue(int64_t(size.isValid() ? size.height() : 0));
    // NumberOf cannot return null here, since both keys have just been written as integers.
    return IntOf(NumberOf(picture, which));
}

int32_t CIPhotoLibrary::GetImageWidthInt(int32_t key)
{
    return Size(key, "_Width");
}

int32_t CIPhotoLibrary::GetImageHeightInt(int32_t key)
{
    return Size(key, "_Height");
}

// GetNthAlbumID relies on reading "AlbumId" afresh here: a replacement id that Parse wrote into a
// duplicate album is what comes back.
int32_t CIPhotoLibrary::GetAlbumID(const PlistValue* album, int32_t fallback)
{
    const PlistValue* id = album && album->Dictionary() ? NumberOf(album, "AlbumId") : nullptr;
    return id ? IntOf(id) : fallback;
}
