#pragma once

#include "core/types/TFSSpec.h"
#include "views/skins/V6Picture.h"

class TCustomImageView;

// Hears when a well's custom image changes.
class TCustomImageViewClient {
public:
    virtual ~TCustomImageViewClient() = default;
    virtual void CustomImageChanged(TCustomImageView* view) = 0;
};

// A well that shows a default image or the user's own, fitted into it: dropped (one picture file or one
// media-browser item), pasted, picked from a file, copied, cut, and cleared with Delete or Backspace.
class TCustomImageView : public V6Picture {
public:
    static constexpr const char* kClassID = "com.belka.fwk.TCustomImageView";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Belk")),
                                              uint32_t(platform::FourCharCode("CImg"))};
    static constexpr int16_t kButtonPart = 10;
    static constexpr int16_t kIndicatorPart = 129;
    static constexpr float kFocusRingRoom = 4;

    TCustomImageView(QWidget* view, bool dragAndDrop);

    virtual void SetDefaultImage(const TCGImage& image);
    virtual TCGImage GetDefaultImage() const { return fDefaultImage; }
    virtual void SetCustomImage(const TCGImage& image, const TFSSpec& file);
    virtual TCGImage GetCustomImage() const { return fCustomImage; }
    virtual bool HasCustomImage() const { return bool(fCustomImage); }
    // Reads the file's picture; a missing or unreadable file leaves the custom image empty.
    virtual void SetCustomImageSpec(const TFSSpec& file);
    virtual TFSSpec GetCustomImageSpec() const { return fCustomImageSpec; }
    virtual void PickImage(const TCFString& prompt);
    // Empties the custom image; its file is kept.
    virtual void DoClear();
    virtual bool HasFocus() const;
    virtual bool CanCutCopyOrClear() const;
    virtual bool CanPaste() const;
    virtual bool DoCut();
    virtual bool DoCopy();
    virtual void DoPaste();
    virtual void SetCustomImageClient(TCustomImageViewClient* client) { fClient = client; }
    virtual void ImageChanged();
    virtual void DropFromMediaBrowser(const CDropData& drop);

    void ActiveStateChanged() override;
    void Draw(const QRegion& region, CGContext* context) override;
    OSStatus GetRegion(int16_t part, QRegion& region) override;
    OSStatus SetFocusPart(int16_t part, bool focusEverywhere, int16_t* outPart) override;
    OSStatus TextInput(TCarbonEvent& event) override;
    void InitializeSelf(TCarbonEvent& event) override;
    void DropData(const std::shared_ptr<CDropData>& data) override;

    int16_t FocusPart() const { return fFocusPart; }

private:
    TCGImage fDefaultImage;
    TCGImage fCustomImage;
    TFSSpec fCustomImageSpec;
    TCustomImageViewClient* fClient = nullptr;
    int16_t fFocusPart = 0;
};

// A well that shows a default icon or the user's own. It takes focus, draws a ring shaped by the icon,
// and clears the custom icon with Delete or Backspace; drops and the clipboard are its owner's, which
// hears the drop as the toolkit's drop command.
class TCustomIconView : public TViewPlus {
public:
    static constexpr const char* kClassID = "com.marvok.hif.TCustomIconView";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("MaRv")),
                                              uint32_t(platform::FourCharCode("CIco"))};
    static constexpr bool kDragFlag = true;

    TCustomIconView(QWidget* view, bool dragAndDrop);

    virtual void SetDefaultIcon(const TIconRef& icon);
    virtual TIconRef GetDefaultIcon() const { return fDefaultIcon; }
    virtual void SetCustomIcon(const TIconRef& icon);
    virtual TIconRef GetCustomIcon() const { return fCustomIcon; }
    virtual bool HasCustomIcon() const { return !fCustomIcon.IsNull(); }
    virtual void DoClear();

    int16_t HitTest(const CGPoint& where) override;
    void ActiveStateChanged() override;
    void Draw(const QRegion& region, CGContext* context) override;
    OSStatus GetRegion(int16_t part, QRegion& region) override;
    OSStatus SetFocusPart(int16_t part, bool focusEverywhere, int16_t* outPart) override;
    OSStatus TextInput(TCarbonEvent& event) override;
    OSStatus ActivateInterface(Interface interface) override;
    OSStatus DeactivateInterface(Interface interface) override;
    void InitializeSelf(TCarbonEvent& event) override;
    bool DragIsAcceptable(const DragRef& drag) override;

    bool DragEnabled() const { return fDragEnabled; }
    int16_t FocusPart() const { return fFocusPart; }
    // The focus ring's shape: the bounds less the icon's dark and transparent pixels.
    QRegion FocusRegion() const;

private:
    TIconRef fDefaultIcon;
    TIconRef fCustomIcon;
    bool fDragEnabled = true;
    int16_t fFocusPart = 0;
};
