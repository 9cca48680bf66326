#pragma once

#include "views/attachments/HIViewAttachment.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <memory>

// The record of a fade in progress on a view (see UHIView::FadeView).
class HIViewFadeAttachment : public HIViewAttachment {
public:
    static constexpr uint32_t kSignature = uint32_t(platform::FourCharCode("FdAt"));
    HIViewFadeAttachment(const CHIView& view, uint32_t signature);
    ~HIViewFadeAttachment() override;

    QPointer<QLabel> overlay;  // stands in for the view while the fade runs
    int32_t direction = 1;     // 1 in, -1 out
    double startTime = 0;      // seconds
    double duration = 0;
    std::unique_ptr<QTimer> timer;
    uint32_t command = 0;  // sent when the fade ends
};
