#pragma once

#include "core/ui/UVeskoGUI.h"
#include "views/dialogs/CNibDialog.h"

#include <cstdint>
#include <memory>

// What every preferences window shares: one window at a time, placed over the main window, the
// converted-items folder and when it is cleaned up, and hiding while a disc is written.
class ZivaCommonPrefsDialog : public CNibDialogDirector, public UVeskoGUI::NotificationTarget {
public:
    // Commands of the base's controls.
    static constexpr uint32_t kCmdCleanWhen = 0x50636F70;     // 'Pcop'
    static constexpr uint32_t kCmdChooseFolder = 0x50637074;  // 'Pcpt'
    static constexpr uint32_t kCmdCleanNow = 0x5063646C;      // 'Pcdl'
    static constexpr int32_t kWriting = UVeskoGUI::kGUIWriting;

    // The converted-items feature, which lives above this folder and installs itself. Until it does,
    // choosing the folder asks the user with the system's folder chooser, and cleaning is not
    // available (kErrUnimplemented).
    class ConvertedItems {
    public:
        virtual ~ConvertedItems() = default;
        // Lets the user choose another folder; 0, userCanceledErr or the error.
        virtual int32_t Change();
        virtual int32_t CleanConvertedItemsFolder(int32_t when);
    };
    // Not owned; null puts back the built-in one. Answers the one before (null for the built-in).
    static ConvertedItems* SetConvertedItems(ConvertedItems* items);
    static ConvertedItems& GetConvertedItems();

    ZivaCommonPrefsDialog();
    ~ZivaCommonPrefsDialog() override;

    // Makes the dialog when there is none, then brings its window to the front. A dialog whose
    // initialiser throws is deleted and the failure passes on.
    template <class Dialog>
    static Dialog* ShowPrefsDialog()
    {
        if (sPrefsDialog == nullptr) {
            auto made = std::make_unique<Dialog>();
            made->IPrefsDialog();
            sPrefsDialog = made.release();
        }
        sPrefsDialog->SelectWindow();
        return dynamic_cast<Dialog*>(sPrefsDialog);
    }
    static ZivaCommonPrefsDialog* GetPrefsDialog() { return sPrefsDialog; }

    void IPrefsDialog(const TCFString& nibFile, const TCFString& windowName);
    int32_t ProcessHICommand(uint32_t command) override;
    void HandleVeskoGUINotification(int32_t flags) override;
    bool Close(bool quitting) override;

    // The converted-items folder as it is shown: its full path, or "?? !" when it cannot be had.
    static TCFString ConvertedItemsFolderText();

protected:
    static inline ZivaCommonPrefsDialog* sPrefsDialog = nullptr;
};
