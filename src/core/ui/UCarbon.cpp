/*
 * Adapts window, menu, cursor, launcher and resource calls to Qt and the platform layer, mostly
 * through static functions. The busy cursor and the launcher sink keep file-level state shared by
 * their callers. The cursor may be started and stopped from other threads, so its timers and
 * frames are touched through OnMain. Launcher calls, whether from DockProgressBar or UDockIcon,
 * end at the one sink in sLauncher. Functions that can fail answer a Mac-style error code, while a
 * picture load may throw instead.
 */
#include "core/ui/UCarbon.h"

#include "core/Failure.h"
#include "core/LException.h"
#include "core/threads/EventRecord.h"
#include "core/threads/LXArgvList.h"
#include "core/threads/LXChildProcess.h"
#include "core/threads/LXMainThreadSwitcher.h"
#include "core/threads/LXThread.h"
#include "core/ui/ULaunchUtils.h"
#include "platform/Errors.h"
#include "platform/MainLoop.h"
#include "platform/Resources.h"
#include "platform/windowing/Desktop.h"
#include "platform/windowing/Events.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include <sys/utsname.h>

#include <atomic>
#include <cstdio>
#include <thread>

// Has no frames until IACurs loads some; spinning it before then shows the system's busy cursor.
CACurs gACurs;

namespace {

// The spinning cursor's state, kept on the main thread.
struct Spinner {
    std::vector<QPixmap> frames;
    int32_t frame = 0;
    // True from an accepted start until the stop, including the delay before the cursor appears.
    bool installed = false;
    // True only while an entry of ours is on Qt's override cursor stack.
    bool overridden = false;
    QTimer* start = nullptr;
    QTimer* turn = nullptr;
};
Spinner sSpinner;
// Atomic and apart from sSpinner because the calling thread sets it at once, before the main
// thread does its share of the work.
std::atomic<bool> sSpinning{false};

// Shows the current frame. The counter only grows, and the modulo turns it into an index: with 6
// frames, frame 7 shows picture 1.
void ShowFrame()
{
    const QCursor cursor = sSpinner.frames.empty()
                               ? QCursor(Qt::BusyCursor)
                               : QCursor(sSpinner.frames[size_t(sSpinner.frame) % sSpinner.frames.size()]);
    // setOverrideCursor pushes a new entry while changeOverrideCursor replaces the top one.
    // Pushing only for the first frame keeps a single entry, so the one restoreOverrideCursor in
    // StopSpinning undoes the whole animation.
    if (sSpinner.overridden)
        QApplication::changeOverrideCursor(cursor);
    else
        QApplication::setOverrideCursor(cursor);
    sSpinner.overridden = true;
}

// Runs the action before returning when already on the main thread. From another thread the action
// may run later, so it must own what it uses and check again whatever may have changed.
void OnMain(std::function<void()> action)
{
    if (platform::IsMainThread())
        action();
    else
        platform::PostToMainThread(std::move(action));
}

// The launcher entry of the desktop session; its menu is served on the session bus.
class SessionLauncher : public ILauncherProgress {
public:
    void SetLauncherProgress(double progress, bool visible) override
    {
        platform::SetLauncherProgress(progress, visible);
    }
    int32_t SetLauncherMenuText(const TCFString& text) override
    {
        return platform::SetLauncherMenuText(text.Ref()) ? kNoErr : kErrIO;
    }
};

SessionLauncher sSessionLauncher;
ILauncherProgress* sLauncher = &sSessionLauncher;

}  // namespace

// ---- Versions ------------------------------------------------------------------------------------------

bool UCarbon::RunningOnX()
{
    return true;
}

int32_t UCarbon::GetSystemVersion()
{
    utsname name{};
    unsigned major = 0;
    unsigned minor = 0;
    unsigned fix = 0;
    // Two numbers are enough, as a missing third leaves fix at 0. A release of "6.5.2-generic"
    // gives 0x0652, the scan stopping at the dash.
    if (uname(&name) != 0 || std::sscanf(name.release, "%u.%u.%u", &major, &minor, &fix) < 2)
        return 0x1000;
    // Minor and fix have four bits each, so larger values stay at 15 rather than spill into the
    // next field: 5.15.90 gives 0x05FF.
    return int32_t((std::min(major, 255u) << 8) | (std::min(minor, 15u) << 4) | std::min(fix, 15u));
}

bool UCarbon::HasAquaMenus()
{
    return true;
}

uint32_t UCarbon::GetApplicationVersion()
{
    const QStringList parts = QCoreApplication::applicationVersion().split(u'.');
    // A part that is absent or not a number counts as 0. Version "2.3.1" packs to 0x02318000.
    const auto part = [&](int i) { return i < parts.size() ? parts[i].toUInt() : 0u; };
    return (std::min(part(0), 255u) << 24) | (std::min(part(1), 15u) << 20) | (std::min(part(2), 15u) << 16) |
           0x8000u;
}

TCFString UCarbon::GetApplicationVersionString()
{
    return TCFString(QCoreApplication::applicationVersion());
}

// ---- Windows and menus ------------------------------------------------------------------------------------

void UCarbon::RefreshWindow(QWidget* window)
{
    if (window)
        window->update();
}

bool UCarbon::IsSheetWindow(const QWidget* window)
{
    return window && window->isWindow() && window->windowModality() == Qt::WindowModal &&
           window->parentWidget() != nullptr;
}

bool UCarbon::IsDrawerWindow(const QWidget* window)
{
    // Relies on a dynamic property that whoever makes the drawer must set; without it the answer
    // is false.
    return window && window->property("drawer").toBool();
}

bool UCarbon::IsFloatingWindow(const QWidget* window)
{
    // Qt::Tool is made of several bits, some shared with dialogs and popups, so all of them must
    // match; a plain non-zero test would accept those windows too.
    return window && window->isWindow() && (window->windowFlags() & Qt::Tool) == Qt::Tool;
}

void UCarbon::MoveWindowBy(QWidget* window, int16_t dv, int16_t dh)
{
    if (!window)
        return;
    // The parameters come vertical first, while QPoint takes horizontal first.
    window->move(window->pos() + QPoint(dh, dv));
    window->raise();
}

// Each sequence adds up to zero, so the window ends where it began. Along one axis there are 8
// moves: -10, then 20 and -20 three times, then 10. With both axes it traces five shrinking
// squares, 5 pixels down to 1, in 20 moves. With neither there are none.
std::vector<std::array<int16_t, 2>> UCarbon::ShakeMoves(bool vertical, bool horizontal)
{
    std::vector<std::array<int16_t, 2>> moves;
    const auto along = [&](int16_t step) {
        return vertical ? std::array<int16_t, 2>{step, 0} : std::array<int16_t, 2>{0, step};
    };
    if (vertical != horizontal) {
        moves.push_back(along(-10));
        for (int i = 0; i < 3; ++i) {
            moves.push_back(along(20));
            moves.push_back(along(-20));
        }
        moves.push_back(along(10));
    } else if (vertical) {
        for (int16_t n = 5; n >= 1; --n) {
            moves.push_back({0, n});
            moves.push_back({n, 0});
            moves.push_back({0, int16_t(-n)});
            moves.push_back({int16_t(-n), 0});
        }
    }
    return moves;
}

void UCarbon::ShakeWindow(QWidget* window, bool vertical, bool horizontal)
{
    for (const auto& move : ShakeMoves(vertical, horizontal)) {
        MoveWindowBy(window, move[0], move[1]);
        // Lets the window system and repaints keep up so that each step can be seen, while clicks
        // and keys stay queued until the shake is over. With the sleep below, a one-axis shake
        // takes at least 120 ms.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
}

void UCarbon::SetMenuThemeFont(QMenu* menu, uint16_t)
{
    if (!menu)
        return;
    QFont font = QApplication::font();
    // The point size is -1 when the font is given in pixels; such a font is used unscaled.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 0.85);
    menu->setFont(font);
}

void UCarbon::AdjustMacMenuItemCount(QMenu* menu, int32_t count)
{
    if (!menu)
        return;
    while (menu->actions().size() > count) {
        QAction* const last = menu->actions().last();
        menu->removeAction(last);
        // removeAction only detaches the action. One that belongs to another parent may be in use
        // elsewhere, so only the menu's own are deleted.
        if (last->parent() == menu)
            delete last;
    }
    while (menu->actions().size() < count)
        menu->addAction(" ");
}

void UCarbon::SetMenuItemVisible(QMenu* menu, int32_t item, bool visible)
{
    // Items count from 1, as in the Mac's Menu Manager; a number outside the menu is ignored.
    if (menu && item >= 1 && item <= menu->actions().size())
        menu->actions()[item - 1]->setVisible(visible);
}

void UCarbon::PlaySnd(int16_t, bool)
{
    QApplication::beep();
}

namespace {

// Draws a window on the main thread while the caller waits.
class RenderRequest : public LXMainThreadSwitcher {
public:
    explicit RenderRequest(QPointer<QWidget> window) : fWindow(std::move(window)) {}
    int Run() override
    {
        if (fWindow)
            fWindow->repaint();
        return 0;
    }

private:
    // Becomes null if the window is destroyed before Run, which then draws nothing.
    QPointer<QWidget> fWindow;
};

// A part of a resource name: one plain name, never "." or ".." or a path of its own.
bool IsPlainName(const QString& part)
{
    return !part.isEmpty() && part != "." && part != ".." && !part.contains(u'/');
}

// Keeps the platform's order, which decides which folder wins when several hold the same file.
QStringList ResourceFolders()
{
    QStringList folders;
    for (const std::string& folder : platform::InstalledResourceFolders())
        folders << QString::fromStdString(folder);
    return folders;
}

}  // namespace

uint16_t UCarbon::MakeOldEventRecord(const QInputEvent& event, EventRecord& record)
{
    record = EventRecord();
    // Turns milliseconds into ticks of 1/60 second, rounded to the nearest: 1000 ms gives 60 and
    // 25 ms gives 2. Values past 32 bits stay at the maximum.
    record.when =
        static_cast<uint32_t>(std::min<uint64_t>((event.timestamp() * 60 + 500) / 1000, UINT32_MAX));
    const auto* pointer = dynamic_cast<const QSinglePointEvent*>(&event);
    // Events without a position of their own, such as key presses, take the cursor's present
    // place.
    const QPoint where = pointer ? pointer->globalPosition().toPoint() : QCursor::pos();
    // Clamped before narrowing, so a point far off on a large desktop doesn't wrap round to the
    // other side.
    record.where.h = static_cast<int16_t>(std::clamp(where.x(), INT16_MIN + 0, INT16_MAX + 0));
    record.where.v = static_cast<int16_t>(std::clamp(where.y(), INT16_MIN + 0, INT16_MAX + 0));
    const Qt::MouseButtons buttons = pointer ? pointer->buttons() : Qt::NoButton;
    record.modifiers = platform::ToModifiers(event.modifiers(), buttons);
    return record.modifiers;
}

void UCarbon::RenderRootView(QWidget* window)
{
    if (!window)
        return;
    RenderRequest request{QPointer<QWidget>(window)};
    request.RunAsMain(false);
}

int32_t UCarbon::RevealFileInFinder(const TFSSpec& item)
{
    const std::string path = item.GetPOSIXPath();
    if (path.empty() || !QFileInfo::exists(QString::fromStdString(path)))
        return kErrFileNotFound;
    return platform::ShowInFileManager(path) ? kNoErr : kErrIO;
}

int32_t UCarbon::GetResourcePath(const TCFString& name, TCFString subfolder, std::string& path)
{
    path.clear();
    QString file = name.Ref();
    // A slash in the name overrides the subfolder passed in. "help/index.html" splits into "help"
    // and "index.html"; only the first slash splits, so "a/b/c" leaves "b/c", which is refused
    // below.
    if (const qsizetype slash = file.indexOf(u'/'); slash >= 0) {
        subfolder = TCFString(file.left(slash));
        file = file.mid(slash + 1);
    }
    if (!IsPlainName(file) || (!subfolder.IsEmpty() && !IsPlainName(subfolder.Ref())))
        return kErrFileNotFound;
    const QString relative = subfolder.IsEmpty() ? file : subfolder.Ref() + u'/' + file;
    for (const QString& folder : ResourceFolders()) {
        if (QFileInfo::exists(folder + u'/' + relative)) {
            path = (folder + u'/' + relative).toStdString();
            return kNoErr;
        }
    }
    return kErrFileNotFound;
}

// Leaves `spec` as it was when the resource isn't found.
int32_t UCarbon::GetResourceSpec(const TCFString& name, TCFString subfolder, TFSSpec& spec)
{
    std::string path;
    const int32_t result = GetResourcePath(name, std::move(subfolder), path);
    if (result == kNoErr)
        spec = TFSSpec::FromPOSIXPath(path);
    return result;
}

int32_t UCarbon::AskFinderToPutAwayVol(int16_t volume)
{
    const std::string root = TFSSpec(volume, kRootFolderID).GetPOSIXPath();
    // The root must be an existing folder before any tool is started; failures from here on answer
    // kErrFileBusy, whatever their cause.
    if (volume == 0 || root.empty() || !QFileInfo(QString::fromStdString(root)).isDir())
        return kErrNoSuchVolume;
    const std::string gio = QStandardPaths::findExecutable("gio").toStdString();
    if (gio.empty())
        return kErrFileBusy;
    // The mount point is one argument after the options, whatever it holds.
    LXArgvList arguments;
    for (const char* argument : {gio.c_str(), "mount", "--unmount", "--", root.c_str()})
        arguments.AddArg(argument);
    try {
        LXChildProcess child(arguments, -1, -1, -1);
        return child.GetResult(true) == 0 ? kNoErr : kErrFileBusy;
    } catch (const LException&) {
        return kErrFileBusy;
    }
}

QIcon UCarbon::GetApplicationIcon()
{
    return QIcon::fromTheme("quilvar", QApplication::windowIcon());
}

int32_t UAppleHelp::Initialize()
{
    // The browser needs nothing registered.
    return kNoErr;
}

int32_t UAppleHelp::OpenBook()
{
    // A missing manual ends here with the lookup's code, before anything is launched.
    std::string path;
    if (const int32_t result = UCarbon::GetResourcePath("help/index.html", TCFString(), path);
        result != kNoErr)
        return result;
    return ULaunchUtils::LaunchFileFromFinder(TFSSpec::FromPOSIXPath(path));
}

// ---- The busy cursor
// ---------------------------------------------------------------------------------------

CACurs::~CACurs() = default;

// Replaces the frames with pictures numbered from 1, up to 40. The first missing number ends the
// list, while a picture that can't be decoded is only left out.
void CACurs::IACurs(int16_t acurID, bool pingPong)
{
    fFrames.clear();
    for (int frame = 1; frame <= 40; ++frame) {
        const auto file = platform::GetCompiledFile("cursors/" + std::to_string(acurID) + "-" +
                                                    std::to_string(frame) + ".png");
        if (!file)
            break;
        QPixmap pixmap;
        if (pixmap.loadFromData(file->data(), uint(file->size()), "PNG"))
            fFrames.push_back(pixmap);
    }
    // Appends the inner frames backwards, leaving out both ends so that neither shows twice in a
    // row when the cycle repeats: 0 1 2 3 becomes 0 1 2 3 2 1. Two frames or fewer stay as they
    // are.
    if (pingPong)
        for (size_t i = fFrames.size() > 1 ? fFrames.size() - 1 : 0; i-- > 1;)
            fFrames.push_back(fFrames[i]);
}

// Starts don't nest: a second one while spinning changes nothing, and a single StopSpinning ends
// them all.
void CACurs::StartSpinning(int32_t delayTicks)
{
    // Copied because the action may run after this object's frames have changed.
    const std::vector<QPixmap> frames = fFrames;
    const int32_t frameDelay = fFrameDelay;
    sSpinning = true;
    OnMain([frames, frameDelay, delayTicks] {
        // A StopSpinning made before this runs has cleared the flag, which cancels the start.
        if (!sSpinning || sSpinner.installed)
            return;
        sSpinner.frames = frames;
        sSpinner.frame = 0;
        sSpinner.installed = true;
        // The timers are made on first use, here on the main thread, because a QTimer fires in the
        // thread that it belongs to. Later starts reuse them.
        if (!sSpinner.start) {
            sSpinner.start = new QTimer;
            sSpinner.start->setSingleShot(true);
            QObject::connect(sSpinner.start, &QTimer::timeout, [] {
                ShowFrame();
                // A single picture or the system's busy cursor needs no turning.
                if (sSpinner.frames.size() > 1)
                    sSpinner.turn->start();
            });
            sSpinner.turn = new QTimer;
            QObject::connect(sSpinner.turn, &QTimer::timeout, [] {
                ++sSpinner.frame;
                ShowFrame();
            });
        }
        sSpinner.turn->setInterval(frameDelay);
        // Ticks to milliseconds: the 80 that StSpinCursor passes become 1333 ms. A negative delay
        // counts as 0.
        sSpinner.start->start(std::max(delayTicks, 0) * 1000 / 60);
    });
}

void CACurs::StopSpinning()
{
    // Cleared before the main thread is involved, so that a start still on its way there gives up.
    sSpinning = false;
    OnMain([] {
        if (!sSpinner.installed)
            return;
        sSpinner.installed = false;
        sSpinner.start->stop();
        sSpinner.turn->stop();
        // A stop during the delay finds nothing pushed; restoring anyway could remove an override
        // cursor set by other code.
        if (sSpinner.overridden)
            QApplication::restoreOverrideCursor();
        sSpinner.overridden = false;
    });
}

bool CACurs::IsSpinning()
{
    return sSpinning;
}

int32_t CACurs::CurrentFrame()
{
    return sSpinner.frame;
}

void StopSpinning()
{
    CACurs::StopSpinning();
}

StSpinCursor::StSpinCursor(uint32_t minimumTicks) : fMinimumTicks(minimumTicks), fStartTicks(TickCount())
{
    // Work that ends within 80 ticks, about 1.3 seconds, shows no spinning cursor unless
    // `minimumTicks` holds it longer.
    gACurs.StartSpinning(80);
}

StSpinCursor::~StSpinCursor()
{
    // The minimum runs from construction, not from when the cursor appears: with 100 ticks, an
    // 80-tick delay leaves about 20 on show. The wait must come before the stop.
    UEvents::WaitUntil(fStartTicks + fMinimumTicks);
    CACurs::StopSpinning();
}

// ---- Launcher progress
// -------------------------------------------------------------------------------------

ILauncherProgress* SetLauncherProgressSink(ILauncherProgress* sink)
{
    ILauncherProgress* const before = sLauncher;
    sLauncher = sink ? sink : &sSessionLauncher;
    // The built-in launcher is answered as null, so a caller can pass the answer back later to
    // restore what was there. The sink isn't owned and must outlive its use.
    return before == &sSessionLauncher ? nullptr : before;
}

DockProgressBar::DockProgressBar(const TCFString& imageName) : fImageName(imageName) {}

DockProgressBar::~DockProgressBar()
{
    // Skipped after an explicit Destroy, so that an ended bar doesn't hide progress another one
    // has since put on the shared launcher. In a destructor the virtual call reaches this class's
    // Destroy, not an override.
    if (fShown)
        Destroy();
}

void DockProgressBar::Create(double progress)
{
    Update(progress);
}

void DockProgressBar::Update(double progress)
{
    fShown = true;
    sLauncher->SetLauncherProgress(std::clamp(progress, 0.0, 1.0), true);
}

void DockProgressBar::Destroy()
{
    fShown = false;
    UDockIcon::RestoreApplicationImage();
    UDockIcon::RemoveDockMenuText();
}

void DockProgressBar::SetDockMenuString(const TCFString& text)
{
    UDockIcon::SetContextualMenuText(text);
}

void UDockIcon::RestoreApplicationImage()
{
    sLauncher->SetLauncherProgress(0, false);
}

int32_t UDockIcon::SetContextualMenuText(const TCFString& text)
{
    return sLauncher->SetLauncherMenuText(text);
}

void UDockIcon::RemoveDockMenuText()
{
    sLauncher->SetLauncherMenuText(TCFString());
}

// ---- Drawers and pictures
// ----------------------------------------------------------------------------------

void CWindowDeactivator::DeactivateAttachedDrawers(const IDrawerWindow& window)
{
    for (QWidget* drawer : window.AttachedDrawers()) {
        // Only drawers that were enabled are recorded, so one disabled for another reason stays so
        // after ReactivateAttachedDrawers, and a repeated call adds no duplicates. They are held
        // as plain pointers and must live until then.
        if (drawer && drawer->isEnabled()) {
            drawer->setEnabled(false);
            fDisabled.push_back(drawer);
        }
    }
}

void CWindowDeactivator::ReactivateAttachedDrawers()
{
    for (QWidget* drawer : fDisabled)
        drawer->setEnabled(true);
    fDisabled.clear();
}

StPICTResource::StPICTResource(int16_t id, bool throwIfMissing, bool currentFileOnly, bool noOffscreen)
{
    // Within a constructor this reaches this class's LoadPicture, even when a derived class
    // overrides it.
    LoadPicture(id, throwIfMissing, currentFileOnly, noOffscreen);
}

bool StPICTResource::LoadPicture(int16_t id, bool throwIfMissing, bool, bool noOffscreen)
{
    fID = id;
    fNoOffscreen = noOffscreen;
    // The old picture is dropped first, so a failed load leaves an empty one that Draw skips.
    fPicture = QPixmap();
    const auto file = platform::GetCompiledFile("pictures/" + std::to_string(id) + ".png");
    // Data that can't be decoded as PNG is treated just like a missing picture.
    if (!file || !fPicture.loadFromData(file->data(), uint(file->size()), "PNG")) {
        fPicture = QPixmap();
        if (throwIfMissing)
            Fail(kErrResourceNotFound);
        return false;
    }
    return true;
}

void StPICTResource::Draw(QPainter& painter, int32_t h, int32_t v)
{
    if (!fPicture.isNull())
        painter.drawPixmap(h, v, fPicture);
}

std::array<int16_t, 4> StPICTResource::GetPictureFrame() const
{
    return {0, 0, int16_t(fPicture.width()), int16_t(fPicture.height())};
}

int16_t StPICTResource::PictureWidth(const StPICTResource& picture)
{
    const auto frame = picture.GetPictureFrame();
    return int16_t(frame[2] - frame[0]);
}
