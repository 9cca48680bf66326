#pragma once

#include <cstdint>

// Floating tool windows that step aside while a long modal task (blanking, extracting) runs: the
// media browser and the sound-effects window. Each registers here when it is made, and the scopes below
// work the same with or without it. For the media browser, a hide and a show are one hide request made
// and given back: the browser shows again only when no request is left and the user wants it shown.
class IFloatingToolWindow {
public:
    virtual ~IFloatingToolWindow() = default;
    virtual bool IsToolWindowVisible() const = 0;
    virtual void HideToolWindow() = 0;
    virtual void ShowToolWindow() = 0;
};

struct UFloatingWindowHiding {
    // The media browser and the effects window as they register; null when there is none.
    static IFloatingToolWindow* GetMediaBrowser();
    static void SetMediaBrowser(IFloatingToolWindow* browser);
    static IFloatingToolWindow* GetEffectsWindow();
    static void SetEffectsWindow(IFloatingToolWindow* window);
    // How many media-browser hiding scopes are open; a browser made meanwhile starts hidden.
    static int32_t GetMediaBrowserHideCount();
};

// Keeps the media browser hidden from the outermost beginning of nested scopes to their outermost end,
// also when it was hidden at the beginning: the browser cannot be brought back meanwhile.
class StHideMediaBrowser {
public:
    StHideMediaBrowser();
    ~StHideMediaBrowser();
    StHideMediaBrowser(const StHideMediaBrowser&) = delete;
    StHideMediaBrowser& operator=(const StHideMediaBrowser&) = delete;
};

// Hides the effects window for the scope; it comes back at the end only when it was showing at the
// beginning and still exists.
class StHideEffectsUIWindow {
public:
    StHideEffectsUIWindow();
    ~StHideEffectsUIWindow();
    StHideEffectsUIWindow(const StHideEffectsUIWindow&) = delete;
    StHideEffectsUIWindow& operator=(const StHideEffectsUIWindow&) = delete;

private:
    bool fWasVisible = false;
};

// Keeping generated media out of the desktop's search index. Linux desktops share no standard way
// for a program to exclude a folder, so there is nothing to call: requests change nothing, and every
// folder counts as excluded so that nobody asks again.
struct USearchIndex {
    static constexpr int32_t kErrNoExclusionService = -4;
    static int32_t SetExclusion(const char* path, bool exclude);
    static bool IsExcluded(const char* path);
    // 0 when nothing needed doing, else the answer of SetExclusion.
    static int32_t ExcludeIfNeeded(const char* path);
};
