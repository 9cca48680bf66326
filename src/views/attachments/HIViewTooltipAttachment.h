#pragma once

#include "core/types/TCFString.h"
#include "views/attachments/HIViewAttachment.h"

#include <QObject>

#include <memory>

// Computes a view's help tag when it is about to show. The texts come set to the attachment's and the
// hot rectangle to the view's bounds; an empty main text shows no tag.
class CTooltipProvider {
public:
    virtual ~CTooltipProvider() = default;
    virtual void ProvideTooltips(void* data, QWidget* control, TCFString& mainText, TCFString& extendedText,
                                 Point mouse, Rect& hotRect) = 0;
};

// A view's help tags: fixed texts, or texts a provider computes.
class HIViewTooltipAttachment : public HIViewAttachment {
public:
    static constexpr uint32_t kSignature = uint32_t(platform::FourCharCode("toTp"));
    HIViewTooltipAttachment(const CHIView& view, CTooltipProvider* provider, void* data,
                            const TCFString& mainText, const TCFString& extendedText);
    ~HIViewTooltipAttachment() override;

    void SetTooltips(const TCFString& mainText, const TCFString& extendedText);
    // The view's attachment takes the texts; a view without one gets one without provider.
    static void SetTooltips(const CHIView& view, const TCFString& mainText, const TCFString& extendedText);

    // What the tag shows for the mouse at `mouse` (view coordinates): false for no tag. The texts and the
    // hot rectangle (view coordinates) are the provider's answer.
    bool Content(Point mouse, TCFString& mainText, TCFString& extendedText, Rect& hotRect);

private:
    class Watcher;
    CTooltipProvider* fProvider = nullptr;
    void* fData = nullptr;
    TCFString fMainText;
    TCFString fExtendedText;
    std::unique_ptr<Watcher> fWatcher;
};
