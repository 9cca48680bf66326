/*
 * Lets a view take one file or folder from a drag, keep it, announce it and draw it. AcceptableURL
 * is the common test: DragEnter uses it to decide on the highlight, and Receive asks it again
 * before reading the data. Receive turns either kind of drag into a TFSSpec for SetFSSpec, which
 * stores it, sends the change event and asks for a redraw, and Draw then shows the stored item.
 * Views are made through the class registry, with Create registering the class and Construct
 * building the object.
 */
#include "views/dnd/HIViewFSDropTarget.h"

#include "core/LException.h"
#include "core/Log.h"
#include "framework/controls/UFWKIconServices.h"
#include "views/hiview/HIObjectWidget.h"
#include "views/images/UMediaBrowserItems.h"

#include <QFontMetricsF>
#include <QPalette>

namespace {

constexpr float kHighlightInset = 2;
constexpr float kHighlightWidth = 4;
// 4 + 148 + 20 = 172. The icon covers 150 to 166, so the text starts 6 beyond it.
constexpr int kTextLeft = 4 + HIViewFSDropTarget::kLeftPart + 20;
constexpr int kTextRightMargin = 8;
constexpr int kTextBaseline = 30;
constexpr int kIconLeft = 150;

// The one media-browser item of a drag of this process, while the browser knows it and its source lives.
std::optional<MediaBrowserItem> OneMediaBrowserItem(const QMimeData* data)
{
    const auto token = platform::ReadDragToken(data);
    if (!token)
        return std::nullopt;
    const std::vector<MediaBrowserItem> items = UMediaBrowserItems::ItemsOfToken(*token);
    // An empty list and a list of several items are both refused, as the view holds a single item.
    if (items.size() != 1)
        return std::nullopt;
    return items.front();
}

HIViewFSDropTarget* ObjectOf(QWidget* control)
{
    // A null control, a widget of another kind and a widget with another object all come out as
    // null.
    auto* widget = dynamic_cast<HIObjectWidget*>(control);
    return widget != nullptr ? dynamic_cast<HIViewFSDropTarget*>(widget->Object()) : nullptr;
}

}  // namespace

bool AcceptableURL(const DragRef& drag)
{
    if (!drag || !drag->data || !platform::CanAcceptDrop(drag->data))
        return false;
    const QMimeData* data = drag->data.data();
    // Files come as URLs: exactly one, and a file of this machine.
    if (data->hasUrls())
        return data->urls().size() == 1 && platform::ReadDraggedFiles(data).size() == 1;
    // Reached only when the drag has no URLs; one that has them is judged by its files alone,
    // whatever token it carries.
    return OneMediaBrowserItem(data).has_value();
}

OSStatus HIViewFSDropTarget::RegisterClass()
{
    // The status is computed once and kept, so a failed registration is not tried again.
    static const OSStatus sStatus =
        TObject::RegisterSubclass(QString::fromLatin1(kClassID), QStringLiteral("quilvar.view"), &Construct);
    return sStatus;
}

OSStatus HIViewFSDropTarget::Construct(QWidget* view, TObject** outObject)
{
    *outObject = nullptr;
    // These two failures go back to the registry as status codes, and outObject stays null because
    // it was cleared beforehand.
    try {
        *outObject = new HIViewFSDropTarget(view);
    } catch (const LException& failure) {
        return failure.GetErrorCode();
    } catch (const std::bad_alloc&) {
        return kErrNotEnoughMemory;
    }
    return noErr;
}

HIViewFSDropTarget* HIViewFSDropTarget::Create(QWidget* parent, const TRect& frame)
{
    ThrowIfOSErr(RegisterClass());
    TCarbonEvent initialization = TObject::CreateInitializationEvent();
    QWidget* view = nullptr;
    ThrowIfOSErr(TObject::CreateObject(QString::fromLatin1(kClassID), initialization, &view));
    CHIView::AdoptCreationReference(view);
    // Holds a reference on the view until the function returns, across the change of parent and
    // geometry.
    const CHIView handle(view);
    if (parent != nullptr) {
        view->setParent(parent);
        // Qt hides a widget when its parent is changed, so it has to be shown again.
        view->show();
    }
    view->setGeometry(frame.ToQRectF().toRect());
    return ObjectOf(view);
}

HIViewFSDropTarget::HIViewFSDropTarget(QWidget* view) : TView(view)
{
    // Draw picks the text colour by the active state, so a change of activation has to bring a
    // redraw.
    ChangeAutoInvalidateFlags(kRedrawOnActivation | kRedrawOnHilite | kRedrawOnEnable, 0);
}

OSStatus HIViewFSDropTarget::Initialize(TCarbonEvent& event)
{
    // The base class goes first; when it fails, neither interface is activated.
    if (const OSStatus status = TObject::Initialize(event); status != noErr)
        return status;
    ActivateInterface(kDragAndDrop);
    ActivateInterface(kKeyboardFocus);
    return noErr;
}

uint32_t HIViewFSDropTarget::GetBehaviors()
{
    return TView::GetBehaviors() | 0x1000;  // supports drag and drop
}

void HIViewFSDropTarget::SetHighlighted(bool on)
{
    fHighlighted = on;
    Invalidate();
}

bool HIViewFSDropTarget::DragEnter(const DragRef& drag)
{
    // A refused drag gets no highlight, so the user sees before the drop that it will not be
    // taken.
    if (!IsEnabled() || !AcceptableURL(drag))
        return false;
    SetHighlighted(true);
    return true;
}

bool HIViewFSDropTarget::DragLeave(const DragRef&)
{
    SetHighlighted(false);
    return false;
}

OSStatus HIViewFSDropTarget::DragReceive(const DragRef& drag)
{
    // A drop ends the drag here: no leave need follow it for the highlight to go.
    SetHighlighted(false);
    // Whatever Receive throws is logged and answered as a refused drop instead of passing into the
    // event code.
    try {
        return Receive(drag);
    } catch (...) {
        LogCaught();
        return kDragNotAccepted;
    }
}

OSStatus HIViewFSDropTarget::Receive(const DragRef& drag)
{
    // Asked again because the view may have been disabled, or the drag's data may have gone, since
    // DragEnter.
    if (!IsEnabled() || !AcceptableURL(drag))
        return kDragNotAccepted;
    const QMimeData* data = drag->data.data();
    if (data->hasUrls()) {
        SetFSSpec(TFSSpec::FromPOSIXPath(platform::ReadDraggedFiles(data).front()));
        return noErr;
    }
    // This is a second lookup after the one in AcceptableURL, so its result is tested anew before
    // use.
    const auto item = OneMediaBrowserItem(data);
    if (!item)
        return kDragNotAccepted;
    const int32_t kind = item->sourceType;
    // Of lists, only a movie folder gives one file.
    if (item->container && kind != mediasource::kMovieFolder)
        return kDragNotAccepted;
    std::vector<TFSSpec> files;
    // Success with an empty list is refused too, since front() below needs at least one file.
    if (UMediaBrowserItems::GetSingleFileFromItem(*item, files) != noErr || files.empty())
        return kDragNotAccepted;
    // A recording of the TV recorder's archive is the folder that holds it.
    SetFSSpec(kind == mediasource::kRecorderArchive ? TFSSpec(files.front().GetParentFSRef())
                                                    : files.front());
    return noErr;
}

void HIViewFSDropTarget::SetFSSpec(const TFSSpec& item)
{
    // Stopping here also ends the loop that would arise if a handler of the event set the same
    // item again.
    if (item == fItem)
        return;
    // Stored before the event goes out, so a handler that calls GetFSSpec already gets the new
    // item.
    fItem = item;
    TCarbonEvent changed(kEventClass, kEventItemChanged);
    changed.SetControlParameter(kParamWho, GetView());
    if (fItem.IsValid())
        changed.SetParameter(kParamFolder, ev::kTypeUInt32, uint32_t(fItem.IsFolder() ? 1 : 0));
    // Up through the containing views to the window, until one takes it.
    for (QObject* at = GetView(); at != nullptr; at = at->parent())
        if (views::SendEventToEventTarget(changed, at, views::kEventTargetDontPropagate) !=
            eventNotHandledErr)
            break;
    Invalidate();
}

void HIViewFSDropTarget::Draw(const QRegion& region, CGContext* context)
{
    if (context == nullptr)
        return;
    try {
        // Drawn first, so the text and the icon lie over the ring.
        if (fHighlighted)
            DrawDragHighlight(region, context);
        QPainter& painter = context->Painter();
        const TRect bounds = Bounds();
        const QPalette& palette = GetView()->palette();
        QFont font = GetView()->font();
        font.setPointSizeF(font.pointSizeF() * 0.85);  // the small system font
        const QString text = fItem.IsValid() ? QString::fromStdString(fItem.GetPOSIXPath())
                                             : TCFString(kStrings, kEmptyText).Ref();
        // What remains between the text's left edge and the right margin: a view 400 wide leaves
        // 400 - 172 - 8 = 220. At 180 or less nothing remains and the text is left out.
        const int width = int(bounds.Width()) - kTextLeft - kTextRightMargin;
        painter.save();
        painter.setFont(font);
        painter.setPen(
            palette.color(IsActive() ? QPalette::Active : QPalette::Inactive, QPalette::WindowText));
        if (width > 0)
            painter.drawText(QPointF(bounds.MinX() + kTextLeft, bounds.MinY() + kTextBaseline),
                             QFontMetricsF(font).elidedText(text, Qt::ElideMiddle, width));
        painter.restore();
        // An empty view shows its placeholder text and no icon.
        if (!fItem.IsValid())
            return;
        // A file without an icon of its own gets the default one for a folder or a document. The
        // icon is centred in height: in a view 48 high it starts at 48 / 2 - 16 / 2 = 16.
        TIconRef icon = UFWKIconServices::GetFileIcon(fItem, nullptr, false);
        if (icon.IsNull())
            icon = fItem.IsFolder() ? UFWKIconServices::GetDefaultFolderIconRef()
                                    : UFWKIconServices::GetDefaultDocumentIconRef();
        // Plotted at the target's density, so a drop target in a 200% picture is as sharp as its text.
        icon.Plot(painter,
                  QRect(int(bounds.MinX()) + kIconLeft,
                        int(bounds.MinY()) + int(bounds.Height()) / 2 - kIconSize / 2, kIconSize, kIconSize));
    } catch (...) {
        LogCaught();
        // Drawing never fails a paint.
    }
}

void HIViewFSDropTarget::DrawDragHighlight(const QRegion&, CGContext* context)
{
    TRect ring = Bounds();
    // The pen is 4 wide and centred on the rectangle, so an inset of 2 puts the ring's outer edge
    // on the view's edge instead of cutting it off.
    ring.Inset(kHighlightInset, kHighlightInset);
    QPainter& painter = context->Painter();
    painter.save();
    painter.setPen(QPen(QColor::fromRgbF(0.3f, 0.6f, 0.8f, 0.4f), kHighlightWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(ring.ToQRectF());
    painter.restore();
}

CHIViewFSDropTarget::CHIViewFSDropTarget(QWidget* control) : fControl(control), fObject(ObjectOf(control))
{
    // Thrown at construction, so a handle made from a control starts out with an object behind it.
    if (fObject == nullptr)
        LException::Throw(kErrNilPointer);
}

HIViewFSDropTarget* CHIViewFSDropTarget::Get() const
{
    // fObject is a plain pointer, so it is handed out only while fControl still has its view.
    return fControl ? fObject : nullptr;
}

const TFSSpec& CHIViewFSDropTarget::GetFSSpec() const
{
    HIViewFSDropTarget* target = Get();
    // A default-constructed handle ends here as well, since it has no view.
    if (target == nullptr)
        LException::Throw(kErrNilPointer);
    return target->GetFSSpec();
}

void CHIViewFSDropTarget::SetFSSpec(const TFSSpec& item)
{
    HIViewFSDropTarget* target = Get();
    if (target == nullptr)
        LException::Throw(kErrNilPointer);
    target->SetFSSpec(item);
}
