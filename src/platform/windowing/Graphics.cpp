/*
 * Keeps one current painter per thread and builds on it: a saver that swaps the painter and puts
 * the earlier one back, an image-backed port that makes itself current until it is finished or
 * destroyed, and small-icon drawing into whatever is current. Pictures and icons are read through
 * GetCompiledFile, and a missing or unreadable one ends in an LException. Font numbers index a
 * table that all threads share behind a mutex; it only grows, so a number keeps its family for the
 * run.
 */
#include "platform/windowing/Graphics.h"

#include "core/LException.h"
#include "platform/Resources.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImageReader>

#include <mutex>
#include <vector>

namespace {
thread_local QPainter* tPort = nullptr;

constexpr int32_t kResNotFound = -192;
constexpr int32_t kResCannotRead = -199;
}  // namespace

QPainter* GetPort()
{
    return tPort;
}

void SetPort(QPainter* port)
{
    tPort = port;
}

StGrafPortSaver::StGrafPortSaver() : fSaved(tPort), fRecorded(tPort != nullptr) {}

// The delegated constructor stores the old port before the body replaces it. With no old port
// fRecorded is false and the destructor leaves newPort in place, so the owner of the painter must
// clear it, as OffscreenPort does.
StGrafPortSaver::StGrafPortSaver(QPainter* newPort) : StGrafPortSaver()
{
    tPort = newPort;
}

StGrafPortSaver::~StGrafPortSaver()
{
    if (fRecorded)
        tPort = fSaved;
}

StRgn::StRgn(const Rect& rect) : fRegion(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top)
{
    // Left 10 and right 4 give a width of -6; such an inverted or flat rectangle becomes an empty
    // region.
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        fRegion = QRegion();
}

StRgn::StRgn(const QRegion* region)
{
    if (region != nullptr)
        fRegion = *region;
}

namespace platform {

OffscreenPort::OffscreenPort(int width, int height, QColor fill)
    : fImage(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied)
{
    // The initializer raises the sizes to 1 only so that the image can be built; the arguments
    // themselves decide here. A null image means that its memory could not be had.
    if (width <= 0 || height <= 0 || fImage.isNull())
        LException::Throw(-50);
    fImage.fill(fill);
    fPainter = std::make_unique<QPainter>(&fImage);
    fSaver = std::make_unique<StGrafPortSaver>(fPainter.get());
}

OffscreenPort::~OffscreenPort()
{
    // The saver restores nothing when the thread had no port before, so the pointer is cleared
    // first and cannot outlive its painter.
    if (fPainter && GetPort() == fPainter.get())
        SetPort(nullptr);
    fSaver.reset();
}

QImage OffscreenPort::Finish()
{
    // The port is given back before the painter goes, and the painter ends before the image is
    // handed out. Painter() must not be called after this, since fPainter is then null.
    fSaver.reset();
    if (GetPort() == fPainter.get())
        SetPort(nullptr);
    if (fPainter)
        fPainter->end();
    fPainter.reset();
    return fImage;
}

QImage LoadPicture(const std::string& name, QSize size)
{
    const std::optional<std::vector<uint8_t>> bytes = GetCompiledFile("pictures/" + name);
    if (!bytes)
        LException::Throw(kResNotFound);
    QByteArray data(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The default QSize is invalid and keeps the picture's own size. The scaled size has to be set
    // before read(), which applies it while decoding.
    if (size.isValid())
        reader.setScaledSize(size);
    QImage image = reader.read();
    if (image.isNull())
        LException::Throw(kResCannotRead);
    return image;
}

}  // namespace platform

namespace {

std::mutex sFontLock;
std::vector<QString> sFontNames;  // number n is entry n - 1

QString SystemFontFamily()
{
    // QFontDatabase needs a QGuiApplication; without one the answer is an empty name.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return QString();
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

}  // namespace

int16_t GetFontNumber(const QString& name)
{
    const QString system = SystemFontFamily();
    if (name.isEmpty() || name.compare(system, Qt::CaseInsensitive) == 0)
        return 0;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return -1;
    const QStringList families = QFontDatabase::families();
    const auto found = std::find_if(families.begin(), families.end(), [&](const QString& family) {
        return family.compare(name, Qt::CaseInsensitive) == 0;
    });
    if (found == families.end())
        return -1;
    // One lock spans the search and the append, so two threads asking for a new family cannot
    // enter it twice. The installed spelling is stored, so names differing only in case share a
    // number.
    std::lock_guard hold(sFontLock);
    for (size_t i = 0; i < sFontNames.size(); ++i)
        if (sFontNames[i] == *found)
            return int16_t(i + 1);
    // The highest number given out is 32766, which still fits int16_t.
    if (sFontNames.size() >= 32766)
        return -1;
    sFontNames.push_back(*found);
    return int16_t(sFontNames.size());
}

void GetFontNumber(const unsigned char* pascalName, int16_t* font)
{
    if (font == nullptr)
        return;
    *font = pascalName == nullptr ? int16_t(-1)
                                  : GetFontNumber(QString::fromLatin1(
                                        reinterpret_cast<const char*>(pascalName + 1), pascalName[0]));
}

QString GetFontName(int16_t font)
{
    if (font == 0)
        return SystemFontFamily();
    std::lock_guard hold(sFontLock);
    if (font < 0 || size_t(font) > sFontNames.size())
        return QString();
    return sFontNames[size_t(font) - 1];
}

void DrawSICN(int16_t id, int16_t index, Point where)
{
    const std::optional<std::vector<uint8_t>> bytes =
        platform::GetCompiledFile("sicn/" + std::to_string(id) + ".txt");
    if (!bytes || index < 1)
        LException::Throw(kResNotFound);
    // Sixteen rows of sixteen pixels per item, the leftmost pixel in the high bit.
    std::vector<uint16_t> rows;
    for (const QByteArray& word :
         QByteArray(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size()))
             .simplified()
             .split(' ')) {
        bool ok = false;
        const uint32_t row = word.toUInt(&ok, 16);
        if (!word.isEmpty() && (!ok || row > 0xFFFF))
            LException::Throw(kResCannotRead);
        if (ok)
            rows.push_back(uint16_t(row));
    }
    // Item 2 starts at row 16 and needs at least 32 rows in the list.
    const size_t first = size_t(index - 1) * 16;
    if (first + 16 > rows.size())
        LException::Throw(kResNotFound);
    QPainter* port = GetPort();
    if (port == nullptr)
        LException::Throw(-50);
    QImage icon(16, 16, QImage::Format_Mono);
    icon.setColor(0, qRgb(255, 255, 255));
    icon.setColor(1, qRgb(0, 0, 0));
    // The row 8001 (hex) sets x = 0 through bit 15 and x = 15 through bit 0.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            icon.setPixel(x, y, (rows[first + size_t(y)] >> (15 - x)) & 1);
    port->drawImage(QPoint(where.h, where.v), icon);
}
