#pragma once

#include "core/types/TFSSpec.h"
#include "framework/app/CBureaucrat.h"
#include "platform/Errors.h"
#include "views/hiview/CHIView.h"

#include <cstdint>
#include <span>
#include <vector>

class CDropData;
class CPane;
class CV5UIController;
class CWindow;

// The main window's document as its mode controllers see it. The document lives above this folder and
// implements this; a controller reaches its window, its views and its panes only through it.
class CV5Document {
public:
    virtual ~CV5Document() = default;

    // The command target above the controllers.
    virtual CBureaucrat* GetControllerSupervisor() = 0;
    // A view of the document window; with `required` a missing one throws the view toolkit's error.
    virtual CHIView GetHIView(const THIViewID& id, bool required) = 0;
    virtual void SetHIViewVisible(const THIViewID& id, bool visible) = 0;
    // The pane that hosts the framework panes of the window, and the content pane in it; null when none.
    virtual CPane* GetCenterPane() = 0;
    virtual CPane* GetCurrentContentPane() = 0;
    virtual CV5UIController* GetCurrentUIController() = 0;
    // The current disc's subtype, 0 without a disc.
    virtual int32_t GetDiscSubtype() = 0;
    virtual void UpdateWatermark(int32_t subtype, bool flag) = 0;
    // Makes the next idle step update the fill indicator.
    virtual void SetFillIndicatorDirty() = 0;
    // Null when the document has no window yet.
    virtual CWindow* GetDocumentWindow() = 0;
    // Redraws the contents pane after its disc changed elsewhere (a dialog on the disc's builder).
    virtual void RefreshContentsPane(bool /*recreate*/, bool /*refreshController*/) {}
    // Of the files dropped on a mode, the projects open as the Open command opens them (one open
    // already brings its window forward); answers the others, which the mode takes as its own.
    virtual std::vector<TFSSpec> OpenDroppedProjects(const std::vector<TFSSpec>& files) { return files; }
};

// View signatures of the document window that the controllers use (all with id 0).
namespace mainviews {
using platform::FourCharCode;
constexpr THIViewID kCustomGUIContainer{uint32_t(FourCharCode("Cent")), 0};
constexpr THIViewID kButtonPlaceholder{uint32_t(FourCharCode("66PH")), 0};
constexpr THIViewID kBusyBox{uint32_t(FourCharCode("BUSY")), 0};
// In a steal list: the whole group of player buttons.
constexpr uint32_t kPlayerGroup = uint32_t(FourCharCode("Ply6"));
constexpr uint32_t kNewFolderButton = uint32_t(FourCharCode("6NuD"));

// Every bottom button, in the order they are hidden; the last eight are the audio player's.
constexpr uint32_t kAllBottomButtons[] = {
    uint32_t(FourCharCode("6NuD")), uint32_t(FourCharCode("6NuF")), uint32_t(FourCharCode("6Add")),
    uint32_t(FourCharCode("6Rmv")), uint32_t(FourCharCode("6Imp")), uint32_t(FourCharCode("6Exp")),
    uint32_t(FourCharCode("6Inf")), uint32_t(FourCharCode("6DvX")), uint32_t(FourCharCode("6FRw")),
    uint32_t(FourCharCode("6Ply")), uint32_t(FourCharCode("6Pau")), uint32_t(FourCharCode("6FFw")),
    uint32_t(FourCharCode("6Stp")), uint32_t(FourCharCode("6AuW")), uint32_t(FourCharCode("6Tim")),
    uint32_t(FourCharCode("8VUm")),
};
constexpr std::span<const uint32_t> kPlayerButtons{kAllBottomButtons + 8, 8};
// How far apart the taken-over buttons stand, from the placeholder's left.
constexpr float kButtonSpacing = 60;
}  // namespace mainviews

// The controller of one kind of disc job in the main window. The document keeps one per kind for its
// whole life; the one of the kind on show sits in the command chain between the window's panes and the
// document. It builds the mode's own views into the window's 'Cent' container on first show, takes over
// the bottom buttons it lists, and shares one busy state with every other controller.
class CV5UIController : public CBureaucrat {
public:
    // `buttons` is not owned and must outlive the controller (a constant table); empty takes none.
    CV5UIController(CV5Document& document, bool withoutOwnGUI, std::span<const uint32_t> buttons);
    ~CV5UIController() override;
    CV5UIController(const CV5UIController&) = delete;
    CV5UIController& operator=(const CV5UIController&) = delete;

    CV5Document& GetDocument() const { return fDocument; }
    bool GetWithoutOwnGUIFlag() const { return fWithoutOwnGUI; }
    const CHIView& GetCustomGUI() const { return fCustomGUI; }
    std::span<const uint32_t> GetStealTheseButtons() const { return fButtons; }
    // The window's 'Cent' view, which the mode's own views go into; it must exist.
    CHIView GetCustomGUIContainer() const;

    // Whether the window is busy, for all controllers together.
    static bool IsBusy();

    bool BecomeGopher(bool become) override;
    // Not handled here, so that the command goes on to the document.
    int32_t ProcessHICommand(uint32_t command) override;

    // Shows the mode: matches the busy box to the window's state, takes over the buttons, builds the
    // mode's views the first time and shows them. Answers the document's content pane (may be null).
    virtual CPane* SwapIn();
    // The pane that SwapIn gave, or the controller itself when its mode has no pane, takes the menus'
    // commands and keys first, so that the mode sees them before the document.
    void TakeCommands(CPane* pane);
    // Hides the mode's views, or destroys them with `destroy`.
    virtual void SwapOut(bool destroy);
    virtual void AdjustCustomGUITextColors();
    virtual void CreateCustomGUI() {}
    virtual void DestroyCustomGUI();
    virtual void UpdateFormatsDrawer() {}
    virtual void DisableUIForWriting();
    virtual void EnableUIAfterWriting();
    // Disables the window's content while busy; enabling again drops the input that came meanwhile.
    virtual void DisableUIForProgress(bool disable);
    virtual void RefreshContentsPane();
    virtual void UpdateWatermark(bool flag);
    virtual void UpdateFillIndicator();
    // Throws kErrNilPointer when the document has no window.
    virtual CWindow* GetWindow();
    virtual void Resume();
    virtual void Suspend() {}
    virtual void PrepareToPreCache() {}
    virtual void DoSimulateDrop(CDropData* /*drop*/, int /*where*/) {}
    virtual bool MediaBrowserCanAddItems(int32_t /*kind*/) { return false; }
    // Takes effect at the next StealButtons.
    virtual void SetStealTheseButtons(std::span<const uint32_t> buttons);
    // Fades the mode's busy box in (after a pause) or out, and disables or enables the window.
    virtual void SetBusy(bool busy);
    // Takes the busy box away at once, faded in or still waiting to be, and leaves the window as busy
    // as it was: an alert is about to come over it.
    void HideBusyBoxNow();
    // Hides every bottom button, then shows this controller's in a row from the placeholder's place.
    virtual void StealButtons();
    // For a derived controller once it built its views: the 'BUSY' box is bound, in front, hidden.
    virtual void SetUpBusyBox();

protected:
    void SetCustomGUI(const CHIView& view) { fCustomGUI = view; }

private:
    friend class StSetBusy;
    // The one busy state of the main window, whichever mode is on show.
    static inline bool sIsBusy = false;

    CV5Document& fDocument;
    bool fWithoutOwnGUI = false;
    std::span<const uint32_t> fButtons;
    CHIView fCustomGUI;
};
