/*
 * Translates what happens in a plain Qt widget into the view events that handlers listen for. A
 * PlainEvents object filters the widget's key, input method and mouse events and connects to its
 * signals. Key and input events go through Send, which offers the widget's own handling as the
 * standard one. A left press becomes a hit test; if a handler claims it, the widget sees neither
 * the press nor its release, and the release decides whether a hit is sent. Signals of buttons,
 * sliders, combo boxes and tab widgets become hits or value changes.
 */
#include "views/events/PlainViewEvents.h"

#include "platform/windowing/Events.h"
#include "views/events/ViewEventTarget.h"
#include "views/hiview/HIObjectWidget.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabWidget>

namespace views {

namespace {

constexpr int16_t kButtonPart = 10;

class PlainEvents : public QObject {
public:
    // The widget is the parent, so this object goes when it does, and with it the connections that
    // have it as their context.
    explicit PlainEvents(QWidget* view) : QObject(view), fView(view)
    {
        setObjectName(QStringLiteral("qt_plain_view_events"));
        view->installEventFilter(this);
        if (auto* button = qobject_cast<QAbstractButton*>(view))
            connect(button, &QAbstractButton::clicked, this, [this] { Hit(kButtonPart, 0); });
        if (auto* slider = qobject_cast<QAbstractSlider*>(view))
            connect(slider, &QAbstractSlider::valueChanged, this, [this] { ValueChanged(true); });
        if (auto* combo = qobject_cast<QComboBox*>(view)) {
            // A user's choice emits activated, even when the same item is picked again; a change
            // made in code emits only currentIndexChanged, so it sends a value change without a
            // hit.
            connect(combo, &QComboBox::activated, this, [this] { Hit(1, 0); });
            connect(combo, &QComboBox::currentIndexChanged, this, [this] { ValueChanged(false); });
        }
        if (auto* tabs = qobject_cast<QTabWidget*>(view))
            connect(tabs, &QTabWidget::currentChanged, this, [this] { ValueChanged(false); });
    }

    bool eventFilter(QObject* target, QEvent* event) override
    {
        // While the widget applies an event itself, others sent to it pass through untranslated.
        if (target != fView || fApplying)
            return false;
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            TCarbonEvent text(ev::kClassText, ev::kTextUnicodeForKeyEvent);
            text.SetParameter(ev::kParamText, ev::kTypeText, TCFString(key->text()));
            text.SetParameter(ev::kParamModifiers, uint32_t(platform::ToModifiers(key->modifiers(), {})));
            // Keys such as the arrows have no text, so the key code is what tells them apart.
            text.SetParameter(ev::kParamDataTag, ev::kTypeUInt32, uint32_t(key->key()));
            return Send(text, event);
        }
        case QEvent::InputMethod: {
            auto* input = static_cast<QInputMethodEvent*>(event);
            // A composition still under way commits nothing: it is reported as an update with
            // empty text, without the preedit string.
            TCarbonEvent text(ev::kClassText, input->commitString().isEmpty() ? ev::kTextUpdateActiveInputArea
                                                                              : ev::kTextUnicodeText);
            text.SetParameter(ev::kParamText, ev::kTypeText, TCFString(input->commitString()));
            return Send(text, event);
        }
        case QEvent::MouseButtonPress: return Press(static_cast<QMouseEvent*>(event));
        case QEvent::MouseButtonRelease: return Release(static_cast<QMouseEvent*>(event));
        default: return false;
        }
    }

private:
    // Runs the handlers with the widget's own handling of the Qt event as the standard one.
    bool Send(TCarbonEvent& event, QEvent* qtEvent)
    {
        const QPointer<QWidget> view = fView;
        // Stays false when the standard handling never runs or finds the widget gone; the Qt event
        // then counts as consumed.
        bool applied = false;
        SendEventWithStandardHandling(event, fView, [this, view, qtEvent, &applied] {
            if (!view)
                return;
            // Straight to the widget: the application's filters have seen this event already.
            fApplying = true;
            static_cast<QObject*>(view.data())->event(qtEvent);
            fApplying = false;
            applied = true;
        });
        // A key the widget leaves (Return in a field, say) goes on to its parents as Qt would send it.
        return !(applied && !qtEvent->isAccepted());
    }

    int16_t HitTest(const QPointF& where)
    {
        TCarbonEvent hitTest(ev::kClassControl, ev::kControlHitTest);
        hitTest.SetParameter(ev::kParamMouseLocation, ToCGPoint(where));
        // Stays 0 when no handler answers, which Press takes as unclaimed and leaves to the
        // widget.
        int16_t part = 0;
        if (SendEventToEventTarget(hitTest, fView, kEventTargetDontPropagate) == noErr)
            hitTest.GetParameter(ev::kParamPart, part);
        return part;
    }

    bool Press(QMouseEvent* event)
    {
        if (event->button() != Qt::LeftButton)
            return false;
        fPressedPart = HitTest(event->position());
        return fPressedPart != 0;
    }

    bool Release(QMouseEvent* event)
    {
        if (event->button() != Qt::LeftButton || fPressedPart == 0)
            return false;
        // The hit needs the same part at both ends: pressed on 5 and released on 5 sends Hit(5),
        // while released on 6 or outside gives 0 and sends none. The release is consumed either
        // way, since the widget never saw the press.
        const int16_t part = HitTest(event->position()) == fPressedPart ? fPressedPart : 0;
        fPressedPart = 0;
        if (part != 0)
            Hit(part, platform::ToModifiers(event->modifiers(), {}));
        return true;
    }

    void Hit(int16_t part, uint32_t modifiers)
    {
        TCarbonEvent hit(ev::kClassControl, ev::kControlHit);
        hit.SetControlParameter(ev::kParamDirectObject, fView);
        hit.SetPartParameter(ev::kParamPart, part);
        hit.SetParameter(ev::kParamModifiers, modifiers);
        SendEventToEventTarget(hit, fView, kEventTargetDontPropagate);
    }

    void ValueChanged(bool alsoHit)
    {
        TCarbonEvent changed(ev::kClassControl, ev::kControlValueFieldChanged);
        changed.SetControlParameter(ev::kParamDirectObject, fView);
        SendEventToEventTarget(changed, fView, kEventTargetDontPropagate);
        if (alsoHit && fView)
            Hit(1, 0);
    }

    QPointer<QWidget> fView;
    bool fApplying = false;
    int16_t fPressedPart = 0;
};

}  // namespace

void WatchPlainEvents(QWidget* view)
{
    if (view == nullptr || dynamic_cast<HIObjectWidget*>(view) != nullptr)
        return;
    // A watcher from an earlier call is found among the direct children, so a second call adds
    // nothing and events are not sent twice. PlainEvents has no Q_OBJECT macro, hence
    // dynamic_cast.
    for (QObject* child : view->children())
        if (dynamic_cast<PlainEvents*>(child) != nullptr)
            return;
    new PlainEvents(view);
}

}  // namespace views
