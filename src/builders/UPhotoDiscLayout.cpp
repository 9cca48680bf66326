/*
 * Rearranges a builder's volume tree for a photo disc and later undoes the change. Apply moves the
 * root's items into one folder, adds the bundled items and an invisible batch file, and sets
 * background and view; Restore takes the additions out and moves back the items listed in fMoved.
 * The two share fApplied, fMoved and fMadePhotoFolder, so they belong on the same object with the
 * same builder. Check turns a nonzero builder code into an exception, which can end Apply halfway.
 */
#include "builders/UPhotoDiscLayout.h"

#include "builders/CHFSBuilder.h"
#include "core/LException.h"

#include <algorithm>

namespace {

constexpr uint16_t kFinderInvisible = 0x4000;
constexpr int32_t kBackgroundNone = 1;
constexpr int32_t kBackgroundPicture = 3;
constexpr int32_t kIconView = 1;

void Check(int32_t code)
{
    if (code != 0)
        throw LException(code);
}

}  // namespace

const TCFString& UPhotoDiscLayout::PhotoFolderName()
{
    static const TCFString name(kPhotoArchive);
    return name;
}

const TCFString& UPhotoDiscLayout::BatchFileName()
{
    static const TCFString name(kAutorunBatApp);
    return name;
}

const TCFString& UPhotoDiscLayout::SlideshowAppName()
{
    static const TCFString name(kSlideShowApp);
    return name;
}

const TCFString& UPhotoDiscLayout::ImportAppName()
{
    static const TCFString name(kAddtoiPhotoApp);
    return name;
}

const TCFString& UPhotoDiscLayout::BackgroundPictureName()
{
    static const TCFString name(kDefaultBackground);
    return name;
}

const std::string& UPhotoDiscLayout::BatchFileText()
{
    // Windows hands the picture folder over as the first argument (see the AUTORUN.INF open line).
    static const std::string text = "@echo off\r\n"
                                    "@cls\r\n"
                                    "set currentdir=%CD%\r\n"
                                    "start rundll32.exe %windir%\\System32\\shimgvw.dll,ImageView_Fullscreen "
                                    "%currentdir%%1\r\n"
                                    "@exit\r\n";
    return text;
}

void UPhotoDiscLayout::Apply(CHFSBuilder& builder)
{
    CISODir* root = builder.GetRoot();
    if (!root)
        return;
    if (fApplied)  // a write that never finished: start again from the user's layout
        Restore(builder);
    // Set before the first change to the tree, so that Restore also acts after an exception
    // further down.
    fApplied = true;
    fMoved.clear();
    builder.RemoveDesktopFiles();
    builder.RemoveBackgroundPictureFile();

    CISODir* photos = nullptr;
    const int32_t existing = root->FindMacName(PhotoFolderName());
    // A folder that is already there is used as it is and fMadePhotoFolder is not set here, so
    // Restore has no claim on it.
    if (existing != 0 && root->GetSubDir(existing)) {
        photos = root->GetSubDir(existing);
    } else {
        Check(builder.AddDirectory(root, PhotoFolderName(), nullptr, &photos));
        fMadePhotoFolder = true;
    }

    // Runs from the last item down because a move takes the item out of the root: with 5 items,
    // moving item 5 leaves 1 to 4 in place. Counting up would skip the item that slides into the
    // freed index.
    for (int32_t index = root->GetNumItems(); index >= 1; --index) {
        TCFString name;
        Check(builder.GetName(root, index, name));
        if (name == PhotoFolderName())
            continue;
        // Read before the move, while the index still names this item, and recorded only once the
        // move has succeeded. Restore recognises the items by this id.
        const uint32_t id = builder.GetUniqueID(root, index);
        Check(builder.MoveNode(root, index, photos, TCFString()));
        fMoved.push_back(id);
    }

    // Gives "autorun.bat Photos", so the batch file receives the folder name as its argument %1.
    TCFString autorun(QStringLiteral("%1 %2").arg(BatchFileName().Ref(), PhotoFolderName().Ref()));
    builder.SetWindowsAutorunAppPath(autorun, false);

    AddBundled(builder, SlideshowAppName());
    builder.Remove(root, BatchFileName());
    FInfo info;
    info.fdFlags = kFinderInvisible;
    const std::string& text = BatchFileText();
    Check(builder.AddMemoryFile(root, BatchFileName(), std::vector<uint8_t>(text.begin(), text.end()), 0,
                                &info));
    // The flags are the reverse of those in AddBundled: the batch file serves Windows, the bundled
    // applications the Mac side.
    Check(builder.SetHybridFileSystems(root, BatchFileName(), false, true));
    AddBundled(builder, ImportAppName());

    const std::filesystem::path picture = fResources / BackgroundPictureName().UTF8();
    // A background the user chose is kept; ours goes in only when the option says there is none.
    if (builder.GetBackgroundOption() == kBackgroundNone && std::filesystem::is_regular_file(picture)) {
        builder.SetBackgroundPictureSpec(TFSSpec::FromPOSIXPath(picture.string()));
        builder.SetBackgroundOption(kBackgroundPicture);
    }
    builder.SetRootView(kIconView);
}

void UPhotoDiscLayout::AddBundled(CHFSBuilder& builder, const TCFString& name)
{
    const std::filesystem::path item = fResources / name.UTF8();
    if (!std::filesystem::exists(item))
        return;
    CISODir* root = builder.GetRoot();
    Check(builder.AddHFSNode(root, TFSSpec::FromPOSIXPath(item.string()), &name, true));
    Check(builder.SetHybridFileSystems(root, name, true, false));
}

void UPhotoDiscLayout::Restore(CHFSBuilder& builder)
{
    CISODir* root = builder.GetRoot();
    if (!root || !fApplied)
        return;
    // Cleared first, so a second Restore without a new Apply does nothing.
    fApplied = false;
    for (const TCFString* name : {&SlideshowAppName(), &ImportAppName(), &BatchFileName()})
        builder.Remove(root, *name);
    builder.RemoveDesktopFiles();
    builder.RemoveBackgroundPictureFile();
    // The option returns to none only while the current picture carries our file name, compared
    // without case.
    if (builder.GetBackgroundPictureSpec().GetName().Ref().compare(BackgroundPictureName().Ref(),
                                                                   Qt::CaseInsensitive) == 0)
        builder.SetBackgroundOption(kBackgroundNone);

    const int32_t folder = root->FindMacName(PhotoFolderName());
    CISODir* photos = folder != 0 ? root->GetSubDir(folder) : nullptr;
    if (!photos)
        return;
    // Only what we moved goes back: a "Photos" folder of the user's keeps its own items.
    int32_t index = 1;
    // The index advances only past items that stay. With A, B, C and only B ours, index 1 passes
    // A, index 2 moves B and then meets C, and index 3 ends the loop. A move that fails also
    // advances, so the loop cannot hang on it.
    while (index <= photos->GetNumItems()) {
        const uint32_t id = builder.GetUniqueID(photos, index);
        const bool ours = std::find(fMoved.begin(), fMoved.end(), id) != fMoved.end();
        if (ours && builder.MoveNode(photos, index, root, TCFString()) == 0)
            continue;  // the next item took this index
        ++index;
    }
    fMoved.clear();
    if (fMadePhotoFolder && photos->GetNumItems() == 0) {
        builder.Remove(root, PhotoFolderName());
        fMadePhotoFolder = false;
    }
}
