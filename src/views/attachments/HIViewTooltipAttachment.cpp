#include "views/attachments/HIViewTooltipAttachment.h"

#include "core/Log.h"

#include <QHelpEvent>
#include <QToolTip>

class HIViewTooltipAttachment::Watcher : public QObject {
public:
    Watcher(HIViewTooltipAttachment* owner, QWidget* view) : fOwner(owner), fView(view)
    {
        view->installEventFilter(this);
    }
    ~Watcher() override
    {
        if (fView)
            fView->removeEventFilter(this);
    }
    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (target != fView || event->type() != QEvent::ToolTip)
            return false;
        auto* help = static_cast<QHelpEvent*>(event);
        TCFString mainText, extendedText;
        Rect hot;
        const Point mouse{int16_t(help->pos().y()), int16_t(help->pos().x())};
        if (!fOwner->Content(mouse, mainText, extendedText, hot)) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        QString text = mainText.Ref();
        if (extendedText.Length() > 0)
            text += QStringLiteral("\n") + extendedText.Ref();
        const QRect area(hot.left, hot.top, hot.right - hot.left, hot.bottom - hot.top);
        QToolTip::showText(help->globalPos(), text, fView, area);
        return true;
    }

private:
    HIViewTooltipAttachment* fOwner = nullptr;
    QPointer<QWidget> fView;
};

HIViewTooltipAttachment::HIViewTooltipAttachment(const CHIView& view, CTooltipProvider* provider, void* data,
                                                 const TCFString& mainText, const TCFString& extendedText)
    : HIViewAttachment(view, kSignature), fProvider(provider), fData(data), fMainText(mainText),
      fExtendedText(extendedText), fWatcher(std::make_unique<Watcher>(this, view.Get()))
{
}

HIViewTooltipAttachment::~HIViewTooltipAttachment() = default;

void HIViewTooltipAttachment::SetTooltips(const TCFString& mainText, const TCFString& extendedText)
{
    fMainText = mainText;
    fExtendedText = extendedText;
}

void HIViewTooltipAttachment::SetTooltips(const CHIView& view, const TCFString& mainText,
                                          const TCFString& extendedText)
{
    if (auto* tooltips = GetHIViewAttachmentFromControl<HIViewTooltipAttachment>(view))
        tooltips->SetTooltips(mainText, extendedText);
    else
        new HIViewTooltipAttachment(view, nullptr, nullptr, mainText, extendedText);
}

bool HIViewTooltipAttachment::Content(Point mouse, TCFString& mainText, TCFString& extendedText,
                                      Rect& hotRect)
{
    mainText = fMainText;
    extendedText = fExtendedText;
    hotRect = Rect(GetCHIView().Bounds());
    if (fProvider != nullptr) {
        try {
            fProvider->ProvideTooltips(fData, GetView(), mainText, extendedText, mouse, hotRect);
        } catch (...) {
            LogCaught();
        }
    }
    return mainText.Length() > 0;
}
