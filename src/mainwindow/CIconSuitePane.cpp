/*
 * Keeps one icon and paints it centred in the pane. The icon sits in either fRef or fSuite: both
 * setters call ForgetIcon() first, so the two are not filled together. GetDriveIcon() and
 * SetIconSuiteResID() look for a suitable icon and hand it to these setters, which also ask for a
 * redraw.
 */
#include "mainwindow/CIconSuitePane.h"

#include "core/LException.h"
#include "platform/Errors.h"
#include "platform/windowing/Graphics.h"

#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QPainter>

namespace {

// The files a volume may carry its own icon in, at its root.
constexpr const char* kVolumeIconNames[] = {".VolumeIcon.svg", ".VolumeIcon.png"};

}  // namespace

CIconSuitePane::CIconSuitePane() = default;

CIconSuitePane::~CIconSuitePane()
{
    // In a destructor this virtual call runs this class's own version, not an override.
    ForgetIcon();
}

void CIconSuitePane::IViewTemp(CView* enclosure, CBureaucrat* supervisor, const uint8_t* data, size_t length)
{
    CPane::IViewTemp(enclosure, supervisor, data, length);
    SetWantsClicks(false);
}

// Tries the volume's own icon files in the order of kVolumeIconNames, then the system's icon for
// the directory. The old icon goes first, so the pane ends up empty when nothing is found.
void CIconSuitePane::GetDriveIcon(const std::string& volumePath)
{
    ForgetIcon();
    const QString root = QString::fromStdString(volumePath);
    for (const char* name : kVolumeIconNames) {
        const QString file = root + u'/' + QLatin1String(name);
        if (QFileInfo(file).isFile()) {
            // A QIcon made from an undecodable file need not be null. It counts only if it reports
            // a size or renders at 32 pixels; otherwise the search goes on.
            if (const QIcon icon(file); !icon.availableSizes().isEmpty() || !icon.pixmap(32).isNull()) {
                SetIconSuite(icon, true);
                return;
            }
        }
    }
    if (QFileInfo(root).isDir()) {
        const QIcon system = QFileIconProvider().icon(QFileInfo(root));
        if (!system.isNull() && !system.pixmap(32).isNull())
            SetIconRef(system, false);
    }
}

void CIconSuitePane::SetIconSuite(const QIcon& suite, bool owned)
{
    ForgetIcon();
    fSuite = suite;
    fOwnsSuite = owned;
    Refresh();
}

void CIconSuitePane::SetIconSuiteResID(int16_t id)
{
    // For id 128 this tries ":/icons/128.svg", then ":/icons/128.png". When both are missing it
    // throws before SetIconSuite(), so the icon shown so far stays.
    for (const char* extension : {"svg", "png"}) {
        const QString path = QStringLiteral(":/icons/%1.%2").arg(id).arg(QLatin1String(extension));
        if (QFile::exists(path)) {
            SetIconSuite(QIcon(path), true);
            return;
        }
    }
    LException::Throw(kErrResourceNotFound);
}

void CIconSuitePane::SetIconRef(const QIcon& icon, bool)
{
    ForgetIcon();
    fRef = icon;
    Refresh();
}

// Does not ask for a redraw; a caller that wants the change to be seen must call Refresh().
void CIconSuitePane::ForgetIcon()
{
    fRef = QIcon();
    fSuite = QIcon();
    fOwnsSuite = false;
}

void CIconSuitePane::Activate()
{
    // Draw() chooses between the normal and the dimmed look by IsActive(), so a change of state
    // needs a repaint.
    Refresh();
    CPane::Activate();
}

void CIconSuitePane::Deactivate()
{
    Refresh();
    CPane::Deactivate();
}

void CIconSuitePane::Draw(Rect*)
{
    QPainter* painter = GetPort();
    // The area to redraw is ignored: the whole icon is painted, scaled to the pane's current width
    // and height.
    const QIcon& icon = !fRef.isNull() ? fRef : fSuite;
    if (painter == nullptr || icon.isNull())
        return;
    icon.paint(painter, QRect(0, 0, fWidth, fHeight), Qt::AlignCenter,
               IsActive() ? QIcon::Normal : QIcon::Disabled);
}
