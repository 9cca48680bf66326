#pragma once

#include "browser/libraries/LibraryFile.h"
#include "core/types/TCFString.h"
#include "core/types/TCFURL.h"
#include "core/types/TFSSpec.h"
#include "platform/Plist.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

// A photo library's album index, the XML property list in the library folder of the Pictures folder:
// the albums with their kinds, titles and nesting, each album's pictures, and a picture's caption,
// file (a movie's own file), thumbnail and size in pixels. Album ids are made unique as they are
// read; -1 is no parent.
class CIPhotoLibrary {
public:
    enum AlbumType : int32_t {
        kNoAlbum = 0,
        kOtherAlbum = 1,
        kRegularAlbum = 2,
        kSmartAlbum = 3,
        kLastRollAlbum = 4,
        kLastMonthAlbum = 5,
        kFolderAlbum = 6
    };
    // The ids given to albums whose own id an earlier album has: counted down from here.
    static constexpr int32_t kFirstFreeID = 998999;
    // Deeper nesting than this is taken for a loop of parents.
    static constexpr int32_t kMostLevels = 64;

    using Callback = std::function<void(int32_t change)>;

    explicit CIPhotoLibrary(Callback callback);
    // Over an index's dictionary.
    explicit CIPhotoLibrary(const platform::PlistValue& dictionary);

    // Reads the file again when it changed; true when a new index was parsed. The callback hears of
    // every change, also of a read that failed.
    bool CheckUpdate();
    static int32_t GetIPhotoXMLFile(TFSSpec& file);
    static bool LoadXMLFile(const TFSSpec& file, platform::PlistValue& root);
    void Parse(const platform::PlistValue& root);

    int32_t GetNumAlbums() const;
    // Its "AlbumId", or its place when it has none; 0 outside the list.
    int32_t GetNthAlbumID(int32_t n) const;
    bool IsItemAlbum(int32_t id) const;
    TCFString GetAlbumTitle(int32_t id) const;
    AlbumType GetAlbumType(int32_t id) const;
    int32_t GetParentID(int32_t id) const;
    int32_t GetLevelOfAlbum(int32_t id) const;
    int32_t GetNumOfPicturesInAlbum(int32_t id) const;
    // 0 outside the list or for an entry that is no text.
    int32_t GetNthPictureID(int32_t id, int32_t n) const;

    TCFString GetPictureTitle(int32_t key) const;
    // A movie's own file, else the picture's; empty when it has none.
    TCFURL PictureURL(int32_t key) const;
    TCFURL PreviewURL(int32_t key) const;
    // The picture's size, measured from its file once; 0 when it cannot be.
    int32_t GetImageWidthInt(int32_t key);
    int32_t GetImageHeightInt(int32_t key);
    // How many files were measured, for tests.
    int32_t CountMeasured() const { return fMeasured; }

    static int32_t GetAlbumID(const platform::PlistValue* album, int32_t fallback);

private:
    const platform::PlistValue* Album(int32_t id) const;
    platform::PlistValue* Picture(int32_t key);
    const platform::PlistValue* Picture(int32_t key) const;
    int32_t Size(int32_t key, const char* which);

    mutable std::recursive_mutex fMutex;
    platform::PlistValue fRoot;
    std::map<int32_t, size_t> fAlbumsByID;  // places in the album list
    LibraryFile::Watched fWatched;
    Callback fCallback;
    int32_t fMeasured = 0;
};
