#include "framework/views/CClipboard.h"

#include "core/LException.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <cstring>

namespace {

QString MimeOf(uint32_t type)
{
    switch (type) {
    case CClipboard::kTextType:
    case CClipboard::kUnicodeType: return QStringLiteral("text/plain");
    case CClipboard::kPictureType:
    case CClipboard::kPNGType: return QStringLiteral("image/png");
    default: {
        QString code;
        for (int shift = 24; shift >= 0; shift -= 8) {
            const char c = static_cast<char>((type >> shift) & 0xFF);
            // Codes travel in hex where a character would not be safe in a MIME type.
            code += (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                        ? QString(QChar(c))
                        : QStringLiteral("%%%1").arg(uint8_t(c), 2, 16, QChar(u'0'));
        }
        return QStringLiteral("application/x-quilvar-") + code;
    }
    }
}

QClipboard* System()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr)
        throw LException(-50, TCFString(QStringLiteral("The system clipboard is not available.")));
    return clipboard;
}

// What is on the clipboard now, as a copy that can take one more flavour.
QMimeData* CopyOfCurrent()
{
    auto* copy = new QMimeData;
    if (const QMimeData* current = System()->mimeData()) {
        for (const QString& format : current->formats())
            copy->setData(format, current->data(format));
    }
    return copy;
}

}  // namespace

CClipboard::CClipboard(bool) {}

CClipboard::~CClipboard() = default;

void CClipboard::EmptyScrap()
{
    EmptyGlobalScrap();
}

void CClipboard::EmptyGlobalScrap()
{
    System()->clear();
}

void CClipboard::PutData(uint32_t type, const std::vector<uint8_t>& data)
{
    PutGlobalScrap(type, data);
    PrivateChanged();
}

void CClipboard::PutGlobalScrap(uint32_t type, const std::vector<uint8_t>& data)
{
    QMimeData* mime = CopyOfCurrent();
    const QByteArray bytes(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
    switch (type) {
    case kUnicodeType:
        mime->setText(
            QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2));
        break;
    case kTextType: mime->setText(QString::fromUtf8(bytes)); break;
    case kPictureType:
    case kPNGType: {
        QImage image;
        if (!image.loadFromData(bytes)) {
            delete mime;
            throw LException(-50, TCFString(QStringLiteral("The picture cannot be read.")));
        }
        mime->setImageData(image);
        mime->setData(QStringLiteral("image/png"), bytes);
        break;
    }
    default: mime->setData(MimeOf(type), bytes); break;
    }
    System()->setMimeData(mime);
}

// The system clipboard keeps one text flavour, Unicode; 'TEXT' readers get it as UTF-8.
void CClipboard::PutString(const TCFString& text)
{
    const QString& string = text.Ref();
    std::vector<uint8_t> utf16(static_cast<size_t>(string.size()) * 2);
    std::memcpy(utf16.data(), string.utf16(), utf16.size());
    PutData(kUnicodeType, utf16);
}

void CClipboard::PutPicture(const QImage& picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG"))
        throw LException(-50, TCFString(QStringLiteral("The picture cannot be put on the clipboard.")));
    PutData(kPictureType, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

bool CClipboard::GetGlobalScrap(uint32_t type, std::vector<uint8_t>* data)
{
    const QMimeData* mime = System()->mimeData();
    QByteArray bytes;
    bool present = false;
    if (mime != nullptr) {
        switch (type) {
        case kUnicodeType:
            if ((present = mime->hasText())) {
                const QString text = mime->text();
                bytes = QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
            }
            break;
        case kTextType:
            if ((present = mime->hasText()))
                bytes = mime->text().toUtf8();
            break;
        case kPictureType:
        case kPNGType:
            if (mime->hasFormat(QStringLiteral("image/png"))) {
                present = true;
                bytes = mime->data(QStringLiteral("image/png"));
            } else if (mime->hasImage()) {
                const QImage image = qvariant_cast<QImage>(mime->imageData());
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::WriteOnly);
                present = image.save(&buffer, "PNG");
            }
            break;
        default:
            if ((present = mime->hasFormat(MimeOf(type))))
                bytes = mime->data(MimeOf(type));
            break;
        }
    }
    if (!present) {
        fLastSize = kNoTypeErr;
        return false;
    }
    fLastSize = static_cast<int32_t>(bytes.size());
    if (data != nullptr)
        data->assign(bytes.begin(), bytes.end());
    return true;
}

bool CClipboard::GetData(uint32_t type, std::vector<uint8_t>& data)
{
    std::vector<uint8_t> bytes;
    if (!GetGlobalScrap(type, &bytes))
        return false;
    data = std::move(bytes);
    return true;
}

TCFString CClipboard::GetString()
{
    std::vector<uint8_t> bytes;
    if (!GetData(kUnicodeType, bytes))
        return TCFString();
    return TCFString(QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.data()),
                                        static_cast<qsizetype>(bytes.size() / 2)));
}

bool CClipboard::GetPicture(QImage& picture)
{
    std::vector<uint8_t> bytes;
    if (!GetData(kPictureType, bytes))
        return false;
    QImage image;
    if (!image.loadFromData(bytes.data(), static_cast<int>(bytes.size())))
        return false;
    picture = image;
    return true;
}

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
