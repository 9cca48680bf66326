#pragma once

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CQuilvarItem;

// The DVD disc images that a mode listing several sources (batch, compilation) takes as sources: each
// is mounted through the image mounter and its volume's VIDEO_TS folder becomes the source. An image
// that this mode mounted stays mounted while a job of the mode uses it and is unmounted once none
// does, or when the mode goes; one that was mounted already is taken as it is and left mounted.
class QuilvarListImages {
public:
    QuilvarListImages() = default;
    ~QuilvarListImages();
    QuilvarListImages(const QuilvarListImages&) = delete;
    QuilvarListImages& operator=(const QuilvarListImages&) = delete;

    // Whether the item is a file that could be a disc image.
    static bool IsImage(const TFSSpec& spec);
    // The name a job from the image goes by: the image's, without its extension, not its volume's
    // mount folder's.
    static TCFString DisplayNameOf(const TFSSpec& image);
    // The name a source folder goes by in a window: that of the image whose mounted volume holds it,
    // whoever mounted it, else that of the folder holding its VIDEO_TS folder.
    static TCFString SourceNameOf(const TFSSpec& videoTS);

    // Opens a source of the mode. A folder goes to `openFolder` as it is. An image is mounted and its
    // volume's folder goes there; when that succeeds, `identify` gets the image, whose name and
    // picture the new source goes by, and when it fails the image is let go of again. False when the
    // source is not taken.
    bool OpenSource(const TFSSpec& spec, const std::function<bool(const TFSSpec&)>& openFolder,
                    const std::function<void(const TFSSpec&)>& identify,
                    const std::vector<std::unique_ptr<CQuilvarItem>>& items);
    // The image whose volume `folder` lies on, among those taken; an invalid spec for a folder.
    TFSSpec ImageOf(const TFSSpec& folder) const;
    // Unmounts the images of ours whose volume no source of the items lies on.
    void ReleaseUnused(const std::vector<std::unique_ptr<CQuilvarItem>>& items);

private:
    struct Mounted {
        std::string image;
        std::string mountPoint;
        // Mounted by this mode, which unmounts it; one mounted before is only let go of.
        bool ours = false;
    };
    std::vector<Mounted> fMounted;
};
