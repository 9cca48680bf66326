/*
 * Shows plain text from a QTextDocument, wrapped to the parent widget's width and as tall as its
 * lines need. The document is made on first need, together with a watcher on the parent. New text
 * is laid out at once by ContentChanged, while a resize of the parent leaves the work to a later
 * SpendTime. Draw paints the layout the document has at that moment, so while a resize is pending
 * it keeps to the visible part.
 */
#include "views/text/TTextView.h"

#include "core/types/TFSSpec.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QPalette>
#include <QScrollArea>

namespace {

constexpr int16_t kStructureMetaPart = -1;
constexpr int16_t kOpaqueMetaPart = -3;

QString ReadAll(const QString& path, int32_t missingCode)
{
    QFile file(path);
    if (!file.exists())
        LException::Throw(missingCode);
    if (!file.open(QIODevice::ReadOnly))
        LException::Throw(kErrIO);
    const QByteArray bytes = file.readAll();
    // readAll has no way to report a failure and may return only part of the file, so the error
    // state is checked before the bytes are used.
    if (file.error() != QFileDevice::NoError)
        LException::Throw(kErrIO);
    return QString::fromUtf8(bytes);
}

}  // namespace

// Follows the size of the scroll container's visible area.
class TTextView::SuperviewWatcher : public QObject {
public:
    // The superview is the QObject parent, so the watcher goes with it if the superview is deleted
    // first.
    SuperviewWatcher(TTextView* owner, QWidget* superview) : QObject(superview), fOwner(owner)
    {
        superview->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            fOwner->SuperViewBoundsChanged();
        // False lets the superview handle the resize as well.
        return false;
    }

private:
    TTextView* fOwner = nullptr;
};

TTextView::TTextView(QWidget* view) : TViewPlus(view, false) {}

TTextView::~TTextView()
{
    // At once: the superview may still be resized before a later deletion came round.
    delete fWatcher.data();
}

TTextView* TTextView::CreateScrollingTextView(QWidget* parent, const TRect& frame)
{
    auto* container = new QScrollArea(parent);
    container->setGeometry(frame.ToQRectF().toRect());
    container->setWidgetResizable(false);
    container->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    container->setFrameShape(QFrame::StyledPanel);
    const CHIView view = CreateTView<TTextView>(nullptr, container);
    // setWidget moves the view into the area's viewport, which becomes the parent that
    // GetContentFrame measures.
    container->setWidget(view.Get());
    container->show();
    return GetTViewFromControl<TTextView>(view, true);
}

void TTextView::CreateTXNObject()
{
    // Later calls stop here, which keeps the text and prevents a second watcher.
    if (fText)
        return;
    if (QWidget* superview = GetView()->parentWidget())
        fWatcher = new SuperviewWatcher(this, superview);
    fText = std::make_unique<QTextDocument>();
    fText->setDocumentMargin(kMargin);
    fText->setDefaultFont(GetView()->font());
    fText->setUndoRedoEnabled(false);
}

QTextDocument* TTextView::GetTXNObject()
{
    CreateTXNObject();
    return fText.get();
}

void TTextView::LoadText(const TCFString& resourceName)
{
    SetStringContents(TCFString(ReadAll(QStringLiteral(":/") + resourceName.Ref(), kErrFileNotFound)));
}

void TTextView::LoadText(const TFSSpec& file)
{
    SetStringContents(TCFString(ReadAll(file.GetFullPath().Ref(), kErrFileNotFound)));
}

void TTextView::SetStringContents(const TCFString& text)
{
    CreateTXNObject();
    fText->setPlainText(text.Ref());
    ContentChanged();
}

void TTextView::GetStringContents(TCFString& text)
{
    CreateTXNObject();
    text = TCFString(fText->toPlainText());
}

OSStatus TTextView::CopyAll()
{
    // Without a document the clipboard keeps what it holds.
    if (!fText)
        return noErr;
    QApplication::clipboard()->setText(fText->toPlainText());
    return noErr;
}

void TTextView::GetContentFrame(TRect& frame)
{
    QWidget* superview = GetView()->parentWidget();
    frame = superview != nullptr ? TRect(QRectF(superview->rect())) : Bounds();
}

float TTextView::Relayout()
{
    TRect content;
    GetContentFrame(content);
    // The width must be set before size() is read, since the height follows from the wrapping. A
    // negative width would turn wrapping off in QTextDocument, hence the floor of 0.
    fText->setTextWidth(std::max<qreal>(content.Width(), 0));
    return float(fText->size().height()) + kBottomSlack;
}

void TTextView::ContentChanged()
{
    if (!fText)
        return;
    TRect content;
    GetContentFrame(content);
    const float height = Relayout();
    // Goes back to the origin, so new text shows from its top; SpendTime keeps the position
    // instead.
    SetFrame(TRect(0, 0, std::max(content.Width(), 0.0f), height));
    Invalidate();
}

void TTextView::SuperViewBoundsChanged()
{
    if (!fText)
        return;
    GetView()->update();
    StartRepeating(0.0);
}

void TTextView::SpendTime(const EventRecord&)
{
    // Stopped before anything else, so a request leads to one pass even when there is no document.
    StopRepeating();
    if (!fText)
        return;
    TRect content;
    GetContentFrame(content);
    const float height = Relayout();
    const TRect frame = Frame();
    SetFrame(TRect(frame.MinX(), frame.MinY(), std::max(content.Width(), 0.0f), height));
    Invalidate();
}

void TTextView::Draw(const QRegion& region, CGContext* context)
{
    QPainter& painter = context->Painter();
    const QPalette palette = GetView()->palette();
    painter.fillRect(Bounds().ToQRectF(), palette.color(QPalette::Base));
    if (!fText)
        return;
    QAbstractTextDocumentLayout::PaintContext paint;
    paint.palette = palette;
    paint.palette.setColor(QPalette::Text, palette.color(QPalette::Text));
    paint.clip = region.boundingRect();
    if (ResizePending()) {
        // Until the text is laid out again, only what the container shows is drawn.
        TRect content;
        GetContentFrame(content);
        // From the container's coordinates to the view's: with the view at y -300, a container 200
        // high shows 300 to 500 of the view.
        paint.clip = paint.clip.intersected(content.ToQRectF().translated(-GetView()->pos()));
    }
    painter.save();
    painter.setClipRect(paint.clip, Qt::IntersectClip);
    fText->documentLayout()->draw(&painter, paint);
    painter.restore();
}

OSStatus TTextView::GetRegion(int16_t part, QRegion& region)
{
    // Lets -1, -2 and -3 through, each answered with the whole bounds, which Draw fills; 0 or -4
    // leaves region untouched.
    if (part > kStructureMetaPart || part < kOpaqueMetaPart)
        return eventNotHandledErr;
    region = QRegion(Bounds().ToQRectF().toRect());
    return noErr;
}
