#pragma once

#include "views/dialogs/CNibDialog.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <memory>

class TMediaBrowserView;

// The media browser's window beside the main document window. It shows only while the main window is
// shown and not minimised, the application is in front, no hide request is open and the document is
// not writing; closing it only hides it. One for the application's life.
class CMediaBrowserDirector : public CNibDialogDirector {
public:
    static constexpr const char* kNib = "MediaBrowser";
    static constexpr const char* kWindow = "MediaBrowser";
    static constexpr const char* kVisiblePref = "media browser visible";
    static constexpr const char* kPositionPref = "media browser position";
    static constexpr const char* kSizePref = "media browser size";
    static constexpr int kMinWidth = 277;
    static constexpr int kMinHeight = 390;
    static constexpr int kMaxSide = 2000;

    explicit CMediaBrowserDirector(CDirectorOwner* owner = nullptr);
    ~CMediaBrowserDirector() override;

    // The director made last that still lives; null when none.
    static CMediaBrowserDirector* GetDirector();

    virtual CNibDialog* IMediaBrowserDirector(CDirectorOwner* owner);
    virtual bool IsMediaBrowserVisible();
    virtual void ShowMediaBrowser(bool fade);
    virtual void HideMediaBrowser(bool fade);
    virtual void DiskTypeHasChanged();
    virtual void IncrementHide();
    virtual void DecrementHide();
    void Suspend() override;
    void Resume() override;

    static void IncrementHideStatic();
    static void DecrementHideStatic();
    static int32_t GetHideLevel();
    // The main window was minimised or brought back.
    void ProcessCollapseExpandEventNonVirtual();

    // Whether the browser may show now, as the rules above say.
    bool MayShow();
    TMediaBrowserView* GetMainView() const { return fMainView; }
    QWidget* GetWidget() const;
    // Keeps the window's place and size in the preferences.
    void SaveGeometry();
    // Where a window of that size goes at first: beside the main window, inside the room of the screen
    // (its available area), narrowed down to `narrowest` where that keeps it beside, and never taller
    // than the room. `size`, `narrowest` and the place given back include the frame.
    static QRect PlaceBeside(const QRect& main, const QSize& size, int narrowest, const QRect& room);
    // Whether the browser stands clear of the main window where it is now: a place the user gave it
    // counts as clear, whatever it covers.
    bool StandsClearOfMainWindow() const;

    static bool GetVisiblePreference();
    static void SetVisiblePreference(bool visible);

private:
    class WindowWatcher;
    void RestoreGeometry();

    TMediaBrowserView* fMainView = nullptr;
    bool fPlacedByUser = false;  // its place came from the preferences
    std::unique_ptr<WindowWatcher> fWatcher;
    static inline int32_t sHideLevel = 0;
};
