/*
 * Puts data on the system clipboard, reads it back, and shows it in an optional window. Writing
 * replaces the whole system clipboard, so the text, image and other flavours last put are kept
 * here and written again together with each addition. A change count tells whether those copies
 * still match the system clipboard. Reading asks the platform directly and does not use the
 * copies. Data added through PutData also marks the contents as changed, for conversion at the
 * next suspend, and refreshes the window.
 */
#include "framework/views/CClipboard.h"

#include "core/LException.h"
#include "framework/views/CPicture.h"
#include "framework/views/CScrollPane.h"
#include "framework/views/CWindow.h"
#include "platform/windowing/Clipboard.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <cstring>

namespace {

bool IsText(uint32_t type)
{
    return type == CClipboard::kTextType || type == CClipboard::kUnicodeType;
}

bool IsPicture(uint32_t type)
{
    return type == CClipboard::kPictureType || type == CClipboard::kPNGType;
}

// A text as the Unicode flavour stores it: its UTF-16 units in host order.
std::vector<uint8_t> UTF16Bytes(const QString& text)
{
    // Two bytes for each UTF-16 unit and no terminator, so "ab" takes 4 bytes.
    std::vector<uint8_t> bytes(static_cast<size_t>(text.size()) * 2);
    if (!bytes.empty())
        std::memcpy(bytes.data(), text.utf16(), bytes.size());
    return bytes;
}

std::vector<uint8_t> EncodePNG(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw LException(-50, TCFString(QStringLiteral("The picture cannot be put on the clipboard.")));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace

namespace {

// The clipboard's text, shown read-only.
class ClipTextPane : public CPanorama {
public:
    ClipTextPane(CView* enclosure, CBureaucrat* supervisor, QString text)
        : CPanorama(enclosure, supervisor, 1, 1, 0, 0, kSizingStretch, kSizingStretch), fText(std::move(text))
    {
    }
    const QString& Text() const { return fText; }
    void Draw(Rect*) override
    {
        QPainter* painter = CurrentPainter();
        if (painter == nullptr)
            return;
        painter->fillRect(QRect(fFrame.left, fFrame.top, fWidth, fHeight), Qt::white);
        painter->setPen(Qt::black);
        painter->drawText(QRect(fFrame.left + 2, fFrame.top + 2, fWidth - 4, fHeight - 4),
                          Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, fText);
    }

private:
    QString fText;
};

}  // namespace

CClipboard::CClipboard(bool withWindow) : CDirector(nullptr)
{
    // Without a window fScrollPane stays null, and Toggle and UpdateDisplay do nothing.
    if (!withWindow)
        return;
    auto window = std::make_unique<CWindow>(int16_t(200), false, gDesktop, this);
    window->SetHideOnClose(false);
    fScrollPane =
        new CScrollPane(window.get(), this, 0, 0, 0, 0, kSizingStretch, kSizingStretch, true, true, true);
    fScrollPane->FitToEnclFrame(true, true);
    SetWindow(window.release());
}

CClipboard::~CClipboard()
{
    // Others, such as text_clipboard::Put, test gClipboard before using it, so it must not outlive
    // the object.
    if (gClipboard == this)
        gClipboard = nullptr;
    CWindow* window = GetWindow();
    // Unhooked before deletion, so that the director does not point at a window being destroyed.
    SetWindow(nullptr);
    delete window;
}

// Only shows or selects the window; a second call does not hide it. fShown must be set before
// UpdateDisplay, which otherwise returns at once.
void CClipboard::Toggle()
{
    CWindow* window = GetWindow();
    if (window == nullptr)
        return;
    window->Select();
    fShown = true;
    UpdateDisplay();
}

// Builds a new view from the current contents at each call. A picture wins over text, and with
// neither the scroll pane is left without a view.
void CClipboard::UpdateDisplay()
{
    if (!fShown || fScrollPane == nullptr)
        return;
    if (fClipView != nullptr) {
        // The scroll pane must let go of the old view before it is deleted.
        fScrollPane->InstallPanorama(nullptr);
        delete fClipView;
        fClipView = nullptr;
    }
    QImage picture;
    if (GetPicture(picture)) {
        auto* view = new CPicture(fScrollPane, this, 1, 1, 0, 0, kSizingStretch, kSizingStretch);
        view->SetMacPicture(picture);
        view->FitToEnclosure(true, true);
        fClipView = view;
    } else if (const auto text = platform::GetClipboardText()) {
        auto* view = new ClipTextPane(fScrollPane, this, *text);
        view->FitToEnclosure(true, true);
        Rect inset{2, 2, -2, -2};
        view->ChangeSize(&inset, false);
        fClipView = view;
    }
    if (auto* panorama = dynamic_cast<CPanorama*>(fClipView)) {
        fScrollPane->InstallPanorama(panorama);
        panorama->Refresh();
    }
}

void CClipboard::CloseWind(CWindow* window)
{
    if (window != nullptr)
        window->Hide();
    // From here on changes no longer rebuild the view; Toggle does it when the window is next
    // shown.
    fShown = false;
}

bool CClipboard::Close(bool)
{
    if (fShown) {
        CWindow* window = GetWindow();
        // Suspend has hidden the window in the background, so that state is ended before CloseWind
        // hides it for good.
        if (window != nullptr && gInBackground)
            window->ShowResume();
        CloseWind(window);
    }
    return true;
}

void CClipboard::Suspend()
{
    // ConvertPrivate does nothing here and is there to be overridden. Clearing the flag afterwards
    // makes the conversion run once per batch of changes.
    if (fPrivateChanged) {
        ConvertPrivate();
        ScrapConverted();
    }
    if (fShown && GetWindow() != nullptr)
        GetWindow()->HideSuspend();
}

void CClipboard::Resume()
{
    if (fShown && GetWindow() != nullptr)
        GetWindow()->ShowResume();
}

void CClipboard::EmptyScrap()
{
    EmptyGlobalScrap();
}

void CClipboard::EmptyGlobalScrap()
{
    platform::ClearClipboard();
    // The kept copies must go too, or the next PutGlobalScrap would write the old contents back.
    fText = QString();
    fImage = QImage();
    fOwn.clear();
    // Read after clearing, so that our own change is not taken for someone else's.
    fChangeCount = platform::ClipboardChangeCount();
}

void CClipboard::PutData(uint32_t type, const std::vector<uint8_t>& data)
{
    PutGlobalScrap(type, data);
    PrivateChanged();
}

// Updates the kept copy that the type belongs to, then writes all of them. After a text, putting
// 'styl' therefore leaves both on the clipboard. Both text types share one copy, as do both
// picture types, so the later one replaces the earlier.
void CClipboard::PutGlobalScrap(uint32_t type, const std::vector<uint8_t>& data)
{
    // Flavours add to what this program put last; once anyone else has changed the clipboard, that
    // is what the new flavour joins.
    if (platform::ClipboardChangeCount() != fChangeCount) {
        fText = platform::GetClipboardText().value_or(QString());
        fImage = platform::GetClipboardImage().value_or(QImage());
        fOwn.clear();
    }
    if (type == kUnicodeType) {
        // An odd last byte is dropped: 5 bytes give 2 units.
        QString text(static_cast<qsizetype>(data.size() / 2), Qt::Uninitialized);
        std::memcpy(text.data(), data.data(), static_cast<size_t>(text.size()) * 2);
        fText = text;
    } else if (type == kTextType) {
        fText = QString::fromUtf8(reinterpret_cast<const char*>(data.data()),
                                  static_cast<qsizetype>(data.size()));
    } else if (IsPicture(type)) {
        QImage image;
        // Decoded into a local image, so unreadable data throws before fImage or the system
        // clipboard is changed.
        if (!image.loadFromData(data.data(), static_cast<int>(data.size())))
            throw LException(-50, TCFString(QStringLiteral("The picture cannot be read.")));
        fImage = image;
    } else {
        // Removing the old entry first keeps one flavour per type.
        std::erase_if(fOwn, [type](const platform::ClipboardFlavor& flavor) { return flavor.type == type; });
        fOwn.push_back(platform::ClipboardFlavor{type, data});
    }
    platform::SetClipboard(fText, fOwn, fImage);
    // The count is taken after the write, so the next call recognises these contents as its own
    // and adds to them.
    fChangeCount = platform::ClipboardChangeCount();
}

// The system clipboard keeps one text flavour, Unicode; 'TEXT' readers get it as UTF-8.
void CClipboard::PutString(const TCFString& text)
{
    PutData(kUnicodeType, UTF16Bytes(text.Ref()));
}

void CClipboard::PutPicture(const QImage& picture)
{
    // PutData takes bytes, so the picture is encoded here and decoded again in PutGlobalScrap.
    PutData(kPictureType, EncodePNG(picture));
}

// Leaves the size in fLastSize, or kNoTypeErr when the type is missing. A null data pointer asks
// for the size alone. Pictures are encoded as PNG on each call, which can throw.
bool CClipboard::GetGlobalScrap(uint32_t type, std::vector<uint8_t>* data)
{
    std::optional<std::vector<uint8_t>> bytes;
    if (IsText(type)) {
        if (const auto text = platform::GetClipboardText()) {
            if (type == kUnicodeType) {
                bytes = UTF16Bytes(*text);
            } else {
                const QByteArray utf8 = text->toUtf8();
                bytes.emplace(utf8.begin(), utf8.end());
            }
        }
    } else if (IsPicture(type)) {
        if (const auto image = platform::GetClipboardImage(); image && !image->isNull())
            bytes = EncodePNG(*image);
    } else {
        bytes = platform::GetClipboardFlavor(type);
    }
    if (!bytes) {
        fLastSize = kNoTypeErr;
        return false;
    }
    fLastSize = static_cast<int32_t>(bytes->size());
    if (data != nullptr)
        *data = std::move(*bytes);
    return true;
}

bool CClipboard::GetData(uint32_t type, std::vector<uint8_t>& data)
{
    return GetGlobalScrap(type, &data);
}

TCFString CClipboard::GetString()
{
    return TCFString(platform::GetClipboardText().value_or(QString()));
}

bool CClipboard::GetPicture(QImage& picture)
{
    const auto image = platform::GetClipboardImage();
    if (!image || image->isNull())
        return false;
    picture = *image;
    return true;
}

// Fetches and converts the data just to measure it, so a picture is encoded in full. A result of 0
// can also mean data that is present but empty, or a picture that failed to encode.
int32_t CClipboard::DataSize(uint32_t type)
{
    try {
        return GetGlobalScrap(type, nullptr) ? fLastSize : 0;
    } catch (const LException&) {
        return 0;
    }
}

void CClipboard::PrivateChanged()
{
    fPrivateChanged = true;
    UpdateDisplay();
}

std::vector<uint32_t> CClipboard::GetSupportedTypes()
{
    return {kTextType, kStyleType, kPictureType};
}
