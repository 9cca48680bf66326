// A photo library's album index, written by Python's plistlib; pictures made by ffmpeg give the sizes
// that the reader measures.
#include "browser/libraries/CIPhotoLibrary.h"

#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QStandardPaths>
#include <QUrl>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr char kMakeIndex[] = R"PY(
import plistlib, sys
folder = sys.argv[2]
albums = [
  {'AlbumId': 7, 'AlbumName': 'Summer', 'Album Type': 'Regular', 'KeyList': ['1', '2', 5]},
  {'AlbumId': 7, 'AlbumName': 'Also seven', 'Album Type': 'Smart'},
  {'AlbumId': 7, 'AlbumName': 'Third seven', 'Album Type': 'Folder'},
  {'AlbumName': 'No id', 'Album Type': 'Special Roll', 'Parent': 7},
  {'AlbumId': -4, 'AlbumName': 'Negative'},
  {'AlbumId': 40, 'AlbumName': 'Loop', 'Parent': 41},
  {'AlbumId': 41, 'AlbumName': 'Loop too', 'Parent': 40},
  'not an album',
]
images = {
  '1': {'Caption': 'Harbour', 'ImagePath': folder + '/harbour.png', 'OriginalPath': folder + '/raw.png',
        'ThumbPath': folder + '/thumb.png', 'MediaType': 'Image'},
  '2': {'Caption': 'Ferry', 'ImagePath': folder + '/ferry.jpg', 'OriginalPath': folder + '/ferry.mov',
        'MediaType': 'Movie', '_Width': 640, '_Height': 360},
}
with open(sys.argv[1], 'wb') as f:
    plistlib.dump({'List of Albums': albums, 'Master Image List': images}, f)
)PY";

TEST(PhotoLibrary, AlbumsPicturesAndSizesAreWhatTheIndexHolds)
{
    TempFolder home;
    ::setenv("HOME", home.Path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    const fs::path pictures =
        QStandardPaths::writableLocation(QStandardPaths::PicturesLocation).toStdString();
    const fs::path library = pictures / "iPhoto Library";
    fs::create_directories(library);
    ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc2=size=96x64 -frames:v 1 " +
                Quoted((library / "harbour.png").string()));
    WriteText(home / "make.py", kMakeIndex);
    ShellOutput("python3 " + Quoted((home / "make.py").string()) + " " +
                Quoted((library / "AlbumData.xml").string()) + " " + Quoted(library.string()));

    CIPhotoLibrary photos{CIPhotoLibrary::Callback()};
    ASSERT_EQ(photos.GetNumAlbums(), 8);
    // Three albums of id 7: the first keeps it, the others get ids of their own, counted down.
    EXPECT_EQ(photos.GetNthAlbumID(0), 7);
    EXPECT_EQ(photos.GetNthAlbumID(1), CIPhotoLibrary::kFirstFreeID);
    EXPECT_EQ(photos.GetNthAlbumID(2), CIPhotoLibrary::kFirstFreeID - 1);
    EXPECT_EQ(photos.GetAlbumTitle(CIPhotoLibrary::kFirstFreeID).UTF8(), "Also seven");
    EXPECT_EQ(photos.GetAlbumType(CIPhotoLibrary::kFirstFreeID - 1), CIPhotoLibrary::kFolderAlbum);
    // An album without an id takes its place in the list.
    EXPECT_EQ(photos.GetNthAlbumID(3), 3);
    EXPECT_EQ(photos.GetAlbumType(3), CIPhotoLibrary::kLastRollAlbum);
    EXPECT_EQ(photos.GetLevelOfAlbum(3), 1);
    EXPECT_FALSE(photos.IsItemAlbum(-4));
    EXPECT_LE(photos.GetLevelOfAlbum(40), CIPhotoLibrary::kMostLevels);

    EXPECT_EQ(photos.GetNumOfPicturesInAlbum(7), 3);
    EXPECT_EQ(photos.GetNthPictureID(7, 0), 1);
    // A key that is a number, not a text, names no picture.
    EXPECT_EQ(photos.GetNthPictureID(7, 2), 0);
    EXPECT_EQ(photos.GetPictureTitle(1).UTF8(), "Harbour");
    // A still picture is its image even with an original; a movie is its original file.
    const auto path = [](const TCFURL& url) {
        return QUrl(url.GetString().Ref()).toLocalFile().toStdString();
    };
    EXPECT_EQ(path(photos.PictureURL(1)), (library / "harbour.png").string());
    EXPECT_EQ(path(photos.PictureURL(2)), (library / "ferry.mov").string());
    EXPECT_EQ(path(photos.PreviewURL(1)), (library / "thumb.png").string());

    // The size is measured from the file once, and stored sizes are taken as they are.
    EXPECT_EQ(photos.GetImageWidthInt(1), 96);
    EXPECT_EQ(photos.GetImageHeightInt(1), 64);
    EXPECT_EQ(photos.GetImageWidthInt(1), 96);
    EXPECT_EQ(photos.CountMeasured(), 1);
    EXPECT_EQ(photos.GetImageWidthInt(2), 640);
    EXPECT_EQ(photos.CountMeasured(), 1);
    EXPECT_EQ(photos.GetImageWidthInt(99), 0);
}

}  // namespace
