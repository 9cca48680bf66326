#include "views/attachments/HIViewFadeAttachment.h"

HIViewFadeAttachment::HIViewFadeAttachment(const CHIView& view, uint32_t signature)
    : HIViewAttachment(view, signature)
{
}

HIViewFadeAttachment::~HIViewFadeAttachment()
{
    if (timer)
        timer->stop();
    delete overlay.data();
}
