#pragma once

#include "core/types/TFSSpec.h"
#include "views/skins/V6Picture.h"
#include "views/wells/UWells.h"

class TCustomImageView;

// Hears when a well's custom image changes.
class TCustomImageViewClient {
public:
    virtual ~TCustomImageViewClient() = default;
    virtual void CustomImageChanged(TCustomImageView* view) = 0;
};

// A well that shows a default image or the user's own, fitted into it: dropped (one picture file or one
// media-browser item), pasted, picked from a file, copied, cut, and cleared with Delete or Backspace.
class TCustomImageView : public wells::TWellView<V6Picture, 10> {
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
    void DoClear() override;
    virtual bool HasFocus() const;
    virtual bool CanCutCopyOrClear() const;
    virtual bool CanPaste() const;
    virtual bool DoCut();
    virtual bool DoCopy();
    virtual void DoPaste();
    virtual void SetCustomImageClient(TCustomImageViewClient* client) { fClient = client; }
    virtual void ImageChanged();
    virtual void DropFromMediaBrowser(const CDropData& drop);

    void Draw(const QRegion& region, CGContext* context) override;
    void InitializeSelf(TCarbonEvent& event) override;
    void DropData(const std::shared_ptr<CDropData>& data) override;

private:
    TCGImage fDefaultImage;
    TCGImage fCustomImage;
    TFSSpec fCustomImageSpec;
    TCustomImageViewClient* fClient = nullptr;
};
