#pragma once

#include "views/dialogs/CNibDialog.h"

#include <cstdint>
#include <memory>
#include <vector>

// A multi-panel assistant: one window with a title, a stack of panels of which one shows, Back, Next
// and Finish, and Cancel or, while a required assistant is incomplete, Quit. Each panel is built from
// a window of its own in the assistant's nib ("1", "2", ...). Subclasses choose the panels shown, say
// when a panel is complete, and act as the user enters or leaves one.
class CSetupAssistant : public CNibDialogDirector {
public:
    static constexpr uint32_t kCmdNext = 0x4E657874;      // 'Next'
    static constexpr uint32_t kCmdPrevious = 0x50726576;  // 'Prev'
    static constexpr uint32_t kCmdFinish = 0x46696E69;    // 'Fini'
    static constexpr uint32_t kCmdQuit = 0x6E6F7451;      // 'notQ'

    class Panel {
    public:
        virtual ~Panel() = default;
        virtual void Finalize() {}
        // False in `canGoOn` disables Next and Finish.
        virtual bool IsCompleted(bool& canGoOn)
        {
            canGoOn = true;
            return true;
        }
        virtual void EnteringPanel() {}
        // False keeps the assistant on this panel.
        virtual bool LeavingPanel(bool /*forward*/) { return true; }

        int32_t fNextPanel = 0;
        TCFString fTitle;
        CHIView fView;
    };

    CSetupAssistant();
    ~CSetupAssistant() override;

    // Builds the window and its panels and shows the first one; kErrNilPointer without the nib.
    void ISetupAssistant(int32_t panelCount, bool required);

    // Every shown panel is complete.
    bool GetDidComplete();
    bool GetFinished() const { return fFinished; }
    int32_t GetNumPanelsLeftToDisplayAfterPanel(int32_t index);
    int32_t GetCurrentPanel() const { return fCurrent; }
    int32_t GetPanelCount() const { return int32_t(fPanels.size()); }
    Panel& GetPanel(int32_t index) const { return *fPanels.at(size_t(index - 1)); }
    CHIView GetPanelView(int32_t index, const THIViewID& id, bool required) const;

    int32_t ProcessHICommand(uint32_t command) override;

protected:
    virtual void LoadPanels(int32_t count);
    virtual std::unique_ptr<Panel> CreatePanel(int32_t index);
    virtual TCFString GetAssistantNibName() const;
    virtual TCFString GetNibWindowNameForPanel(int32_t index) const;
    virtual void FinalizePanel(int32_t index, Panel& panel);
    virtual void SwitchToPanel(int32_t index);
    virtual int32_t SkipPanels(int32_t index);
    virtual bool ShouldShowPanel(int32_t /*index*/) { return true; }
    virtual void DoFinish();
    virtual void EnteringPanel(int32_t index);
    virtual bool LeavingPanel(int32_t index, bool forward);
    virtual void UpdateButtons(int32_t index);
    virtual bool PanelCompleted(int32_t index, bool& canGoOn);
    virtual void GotoPrevious() { SwitchToPanel(fCurrent - 1); }
    virtual void GotoNext() { SwitchToPanel(fCurrent + 1); }

    bool IsRequired() const { return fRequired; }
    bool CurrentPanelCanGoOn();

private:
    void FocusPanel(const Panel& panel);

    int32_t fCurrent = 0;
    bool fFinished = false;
    bool fRequired = false;
    CHIView fFinish;
    CHIView fNext;
    CHIView fPrevious;
    CHIView fContainer;
    CHIView fTitle;
    CHIView fCancel;
    CHIView fQuit;
    std::vector<std::unique_ptr<Panel>> fPanels;
};
