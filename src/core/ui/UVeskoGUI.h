#pragma once

#include <cstdint>
#include <vector>

class QWidget;

// The one road by which any part of the program tells the windows that something they show has
// changed. A notification is a set of flags; the sender does not know who listens. The main document
// is served first, by fixed steps; then every registered target receives the whole set, in the order
// the targets were made, and picks the bits that concern it.
struct UVeskoGUI {
    enum : int32_t {
        kGUIFormatsDrawer = 0x01,  // the disc's kind, subtype or offered formats
        kGUIContentsPane = 0x02,   // the disc's contents
        kGUIFillIndicator = 0x04,  // the disc's size: recomputed once at the document's next idle pass
        kGUIRecorderPane = 0x08,   // the recorder or its state
        kGUIHiddenFiles = 0x10,    // the setting to show hidden files
        kGUIWriting = 0x20,        // the main document disabled its interface for writing
        kGUIPreferences = 0x40,    // a display setting
        kGUIAll = 0xFFFF
    };

    // What the main window's document does for a notification. The document registers its own lookup;
    // until then there is none and only the targets hear notifications.
    class MainDocument {
    public:
        virtual ~MainDocument() = default;
        virtual void UpdateFormatsDrawer() = 0;
        virtual void RefreshContentsPane(bool changePane, bool refreshController) = 0;
        // Marks the fill indicator for its next idle pass; any number of marks cost one update.
        virtual void SetFillIndicatorPending() = 0;
        virtual void UpdateRecorderPane() = 0;
        virtual void DeactivateCancelZivaButton() = 0;
        virtual void DeactivatePauseEncodeButton() = 0;
        virtual bool IsWriting() const = 0;
        // The document's window, over which the preferences window is placed; null for none.
        virtual QWidget* GetWindowWidget() const { return nullptr; }
    };
    using MainDocumentLookup = MainDocument* (*)();
    // Answers the lookup installed before; null removes it.
    static MainDocumentLookup SetMainDocumentLookup(MainDocumentLookup lookup);
    static MainDocument* GetMainDocument();

    // A window, pane or list that hears notifications: it is registered exactly while its base exists.
    class NotificationTarget {
    public:
        NotificationTarget();
        virtual ~NotificationTarget();
        NotificationTarget(const NotificationTarget&) = delete;
        NotificationTarget& operator=(const NotificationTarget&) = delete;

        virtual void HandleVeskoGUINotification(int32_t flags) = 0;
    };

    // Delivers one notification. A target made during the delivery hears the next one; a target
    // destroyed during it is not called again. A handler's exception passes to the caller, and the
    // targets after it are not told.
    static void UpdateGUI(int32_t flags);
    static void DeactivateCancelZivaButton();
    static void DeactivatePauseEncodeButton();

    static size_t CountTargets();

private:
    // A target with the number of its registration, so that one made where a destroyed one was is not
    // taken for it.
    struct Registration {
        NotificationTarget* target = nullptr;
        uint64_t serial = 0;
    };
    static std::vector<Registration>& Targets();
};
