#pragma once

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"

#include <QIcon>
#include <QPixmap>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QInputEvent;
class QMenu;
struct EventRecord;
class QPainter;
class QWidget;
class CCollaborator;

struct UCarbon {
    // This system always has the modern services the program asks about.
    static bool RunningOnX();
    // The kernel's release as 0xMMmf (major, minor, fix); 0x1000 when it cannot be read.
    static int32_t GetSystemVersion();
    static bool HasAquaMenus();
    // The packed version of the program (major, minor*16+fix, stage, revision).
    static uint32_t GetApplicationVersion();
    static TCFString GetApplicationVersionString();

    static void RefreshWindow(QWidget* window);
    static bool IsSheetWindow(const QWidget* window);
    static bool IsDrawerWindow(const QWidget* window);
    static bool IsFloatingWindow(const QWidget* window);
    // Moves the window's top-left by (dh, dv) and raises it.
    static void MoveWindowBy(QWidget* window, int16_t dv, int16_t dh);
    // The window's "no" gesture; the moves are those MoveWindowBy makes, in order.
    static void ShakeWindow(QWidget* window, bool vertical, bool horizontal);
    static std::vector<std::array<int16_t, 2>> ShakeMoves(bool vertical, bool horizontal);  // (dv, dh)

    static void SetMenuThemeFont(QMenu* menu, uint16_t themeFont);
    // Drops items from the end or appends " " items until the menu has `count`.
    static void AdjustMacMenuItemCount(QMenu* menu, int32_t count);
    static void SetMenuItemVisible(QMenu* menu, int32_t item, bool visible);

    // Short sounds: the system beep.
    static void PlaySnd(int16_t id, bool async);

    // A null event record of an input event: its time in ticks, the mouse's place on the screen and the
    // modifiers, which it answers.
    static uint16_t MakeOldEventRecord(const QInputEvent& event, EventRecord& record);
    // Draws the window now, on the main thread; from any thread, which waits until it is drawn.
    static void RenderRootView(QWidget* window);
    // Shows the item selected in the desktop's file manager, or, without one, opens its folder. -43 for
    // a missing item, -36 when nothing could show it.
    static int32_t RevealFileInFinder(const TFSSpec& item);
    // A file among the program's resources: "sub/name" or `name` in `subfolder` (empty: the resources
    // themselves), looked for in the folder installed beside the program ("../share/quilvar") and then
    // in each data folder's "quilvar". A name never leaves those folders. 0 or -43.
    static int32_t GetResourcePath(const TCFString& name, TCFString subfolder, std::string& path);
    static int32_t GetResourceSpec(const TCFString& name, TCFString subfolder, TFSSpec& spec);
    // Asks the desktop to unmount the volume, as its file manager would; 0, -35 for no such volume, or
    // -47 when it stays mounted.
    static int32_t AskFinderToPutAwayVol(int16_t volume);
    // The program's icon: the desktop theme's, else the one the application shows on its windows.
    static QIcon GetApplicationIcon();
};

// The manual: "help/index.html" among the program's resources, opened in the user's browser.
struct UAppleHelp {
    static int32_t Initialize();
    // 0, or -43 when the manual is not installed.
    static int32_t OpenBook();
};

struct UEvents {
    // Ctrl+period or Escape waiting in the queue; drops the waiting key presses when it answers true.
    static bool AbortInQueue();
    // The same, leaving the cancel for a later AbortInQueue.
    static bool AbortInQueueNoFlush();
    // Key codes 55 (Ctrl, the command key here), 56 (Shift), 58 (Alt) and 59 (Meta) follow the
    // modifiers; the letters, digits, Return (36), Tab (48), Space (49), Backspace (51), Escape (53)
    // and the punctuation keys of a US layout follow the key presses the program has seen.
    static bool KeyIsDown(int16_t keyCode);
    static bool CommandPeriodIsDown();
    static bool CommandKeyIsDown();
    static bool ShiftKeyIsDown();
    static bool OptionKeyIsDown();
    static bool ControlKeyIsDown();
    // Sleeps for 1 to 215,999 ticks while other threads run.
    static void Wait(int32_t ticks);
    static void WaitUntil(uint32_t tick);
    // Serves the event loop for that long.
    static void RunEventLoopFor(double seconds);
};

// The keyboard's eject key, counted from the first call on.
struct UEjectKey {
    // Whether the key was pressed since `lastCount` was taken; stores the count now in it.
    static bool WasEjectKeyPressed(int32_t& lastCount);
};

// The application's busy cursor: the frames of a cursor animation, turned every 50 ms by a timer on
// the main thread while it spins.
class CACurs {
public:
    CACurs() = default;
    virtual ~CACurs();
    CACurs(const CACurs&) = delete;
    CACurs& operator=(const CACurs&) = delete;

    // The frames of the cursor animation `acurID` (a compiled-in picture list); with `pingPong` they
    // run back after the last.
    void IACurs(int16_t acurID, bool pingPong);
    // Shows the animation after `delayTicks` unless stopped before. From any thread.
    void StartSpinning(int32_t delayTicks);
    static void StopSpinning();
    static bool IsSpinning();
    int16_t FrameCount() const { return static_cast<int16_t>(fFrames.size()); }
    static int32_t CurrentFrame();

private:
    std::vector<QPixmap> fFrames;
    int32_t fFrameDelay = 50;
};

extern CACurs gACurs;
void StopSpinning();

// Spins gACurs for its life, and for at least `minimumTicks`.
class StSpinCursor {
public:
    explicit StSpinCursor(uint32_t minimumTicks = 0);
    ~StSpinCursor();
    StSpinCursor(const StSpinCursor&) = delete;
    StSpinCursor& operator=(const StSpinCursor&) = delete;

private:
    uint32_t fMinimumTicks = 0;
    uint32_t fStartTicks = 0;
};

// Where the launcher's progress goes: the desktop layer's launcher entry.
class ILauncherProgress {
public:
    virtual ~ILauncherProgress() = default;
    // progress from 0 to 1 and shown, or hidden.
    virtual void SetLauncherProgress(double progress, bool visible) = 0;
    // 0 or an error code.
    virtual int32_t SetLauncherMenuText(const TCFString& text) = 0;
};
// Answers the one installed before; null puts back the desktop's launcher entry.
ILauncherProgress* SetLauncherProgressSink(ILauncherProgress* sink);

// Progress on the application's launcher icon, in place of a dock tile.
class DockProgressBar {
public:
    explicit DockProgressBar(const TCFString& imageName);
    virtual ~DockProgressBar();
    DockProgressBar(const DockProgressBar&) = delete;
    DockProgressBar& operator=(const DockProgressBar&) = delete;

    virtual void Create(double progress);
    virtual void Destroy();
    virtual void Update(double progress);
    virtual void SetDockMenuString(const TCFString& text);

private:
    TCFString fImageName;
    bool fShown = false;
};

struct UDockIcon {
    static void RestoreApplicationImage();
    static int32_t SetContextualMenuText(const TCFString& text);
    static void RemoveDockMenuText();
};

// Disables the side panels of a window while it is inactive. The panels are its dependents.
class IDrawerWindow {
public:
    virtual ~IDrawerWindow() = default;
    virtual std::vector<QWidget*> AttachedDrawers() const = 0;
};
class CWindowDeactivator {
public:
    void DeactivateAttachedDrawers(const IDrawerWindow& window);
    void ReactivateAttachedDrawers();
    size_t DisabledCount() const { return fDisabled.size(); }

private:
    std::vector<QWidget*> fDisabled;
};

// A picture from the compiled-in resources ("pictures/<id>.png").
class StPICTResource {
public:
    StPICTResource() = default;
    StPICTResource(int16_t id, bool throwIfMissing, bool currentFileOnly = false, bool noOffscreen = false);
    virtual ~StPICTResource() = default;

    // Answers whether the picture was found; throws -192 when it is missing and `throwIfMissing`.
    virtual bool LoadPicture(int16_t id, bool throwIfMissing, bool currentFileOnly, bool noOffscreen);
    virtual void Draw(QPainter& painter, int32_t h, int32_t v);
    virtual void SetNoOffscreen(bool noOffscreen) { fNoOffscreen = noOffscreen; }
    virtual bool GetNoOffscreen() const { return fNoOffscreen; }
    // left, top, right, bottom; all 0 when nothing is loaded.
    std::array<int16_t, 4> GetPictureFrame() const;
    static int16_t PictureWidth(const StPICTResource& picture);
    const QPixmap& Picture() const { return fPicture; }

private:
    QPixmap fPicture;
    int16_t fID = 0;
    bool fNoOffscreen = false;
};

class QScrollBar;

// The alternative about box: the credits ("credits/998.html") scroll up in a box, one pixel every
// 50 ms after the first two seconds, while Alt is not held; a click or a key closes it. Throws -192
// when the credits are missing. Main thread.
void ShowSecretAboutBox();

// The scrolling of the credits: once the text has gone by, it comes in from below again.
class CSecretScroller {
public:
    CSecretScroller(QScrollBar* scrollBar, uint32_t startTick) : fScrollBar(scrollBar), fStartTick(startTick)
    {
    }
    void SpendTime(uint32_t now, bool optionDown);

private:
    QScrollBar* fScrollBar = nullptr;
    uint32_t fStartTick = 0;
};
