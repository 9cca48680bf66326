#pragma once

#include "core/types/CNavigationFilter.h"
#include "dvdcopy/ui/CVUIControllerQuilvar.h"

#include <string>

// The copy of a DVD-Video disc image (disc type 23, and 27 for a device export). A chosen image is
// checked, mounted through the image mounter, and its volume's VIDEO_TS folder becomes the source; the
// eject button unmounts it again.
class CVUIControllerQuilvarImage : public CVUIControllerQuilvar {
public:
    enum State : int32_t { kNoImage, kMounting, kMounted };

    CVUIControllerQuilvarImage(CV5Document& document, int32_t discType);
    ~CVUIControllerQuilvarImage() override;

    State GetState() const { return fState; }
    const TFSSpec& GetImageSpec() const { return fImageSpec; }
    int16_t GetMountedVolume() const { return fMountedVolume; }

    bool HasValidSource() const override { return fState == kMounted; }
    bool HasVideoTSSpec() const override;
    bool QuilvarCompressionPossible() const override { return fCompressionPossible; }
    TCFString GetUpdatedSummary() const override;
    CPane* SwapIn() override;
    int32_t DoSelectSource() override;
    // Unmounts the image; during a write, only once the write has stopped.
    int32_t DoEjectSource() override;
    void DoClear() override;
    bool OpenFSSpec(const TFSSpec& spec) override;
    // The image itself, which Undo mounts again.
    std::vector<ClearedSource> SourcesToReopen() const override;
    void QuilvarCompressionPrefChanged(bool disabled) override;
    int32_t HandleVolumeMountedEvent(int16_t refNum) override;
    // The image's volume went away: a running write is stopped and waited for before the mode lets
    // go of its source.
    int32_t HandleVolumeUnmountedEvent(int16_t refNum) override;

    virtual void CheckImage();
    bool ChangeStateTo(State state, const TFSSpec& spec);
    bool HandleMountedImage(int16_t refNum);
    void UpdateUI();
    void UpdateEjectButton();
    // The reference number of the image's mounted volume (negative), 0 when it is not mounted.
    static int16_t SpecToVRefNum(const TFSSpec& image);

private:
    void Eject();

    State fState = kNoImage;
    TFSSpec fImageSpec;
    int16_t fMountedVolume = 0;
    bool fCompressionPossible = false;
    // The image was mounted by this mode, which unmounts it when it lets go; an image that another
    // program mounted stays mounted unless the user ejects it.
    bool fMountedHere = false;
    // Set while an unmount waits for a write to end, so that it is queued once.
    bool fClearPending = false;
};

// The image chooser's filter: images of 2,048-byte sectors, and ".nrg" files whatever their size.
class CQuilvarImageFileFilter : public CNavigationFilter {
public:
    bool FileAccepted(const TFSSpec& file, const FInfo& finderInfo) override;
};
