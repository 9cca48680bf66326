#pragma once

#include "dvdcopy/ui/CDriveList.h"
#include "dvdcopy/ui/CVUIControllerQuilvar.h"

#include <QPointer>

#include <string>

class QComboBox;
class QTimer;

namespace quilvarviews {
constexpr THIViewID kDrivePopup{uint32_t(FourCharCode("Cpop")), 0};
constexpr uint32_t kDrivePopupCommand = uint32_t(FourCharCode("Cpop"));
}  // namespace quilvarviews

// The copy of a DVD in a drive (disc type 22, and 26 for a device export). The mode's line holds a menu
// of the drives and an eject button; the list is scanned again every second while the mode is on show,
// and the disc in the chosen drive becomes the item's only source.
class CVUIControllerQuilvarDisc : public CVUIControllerQuilvar {
public:
    CVUIControllerQuilvarDisc(CV5Document& document, int32_t discType);
    ~CVUIControllerQuilvarDisc() override;

    const CDriveList& GetDriveList() const { return fDriveList; }
    // The chosen entry of the drive menu, from 1; 0 for none.
    int32_t GetSelectedDrive() const { return fSelectedDrive; }
    // The text the page shows while there is no usable disc; empty when no drive is chosen.
    const TCFString& GetStatusText() const { return fStatusText; }

    bool HasValidSource() const override { return fHasValidSource; }
    bool HasVideoTSSpec() const override;
    bool QuilvarCompressionPossible() const override { return fCompressionPossible; }
    TCFString GetUpdatedSummary() const override;
    void AddControllerSpecificGUI(QWidget* page, QWidget* drop) override;
    CPane* SwapIn() override;
    void SwapOut(bool destroy) override;
    int32_t ProcessHICommand(uint32_t command) override;
    // The disc is the source: there is nothing to choose.
    int32_t DoSelectSource() override { return kEventNotHandledErr; }
    // Lets go of the disc and ejects it; during a write, only once the write has stopped.
    int32_t DoEjectSource() override;
    void DoClear() override;
    // A disc's volume (or a folder on it): its drive becomes the chosen one and the disc is checked.
    bool OpenFSSpec(const TFSSpec& spec) override;
    void QuilvarCompressionPrefChanged(bool disabled) override;
    int32_t HandleVolumeUnmountedEvent(int16_t refNum) override;

    // Scans the drives; true when they changed. The chosen drive stays chosen while it is there, and
    // its disc is checked again only when it changed or `force`.
    virtual bool CheckDriveList(bool force);
    // Takes the disc in the chosen drive as the source, or shows why there is none.
    virtual void CheckDisc(bool force);
    virtual void DrivePopupChanged(int32_t item);
    // The next (or previous) drive of the menu, wrapping; nothing during a write or without a menu.
    void StepDrive(bool backwards);
    // What the idle timer does each second: a new scan, and the summary when the write state changed.
    using CVUIControllerQuilvar::Dawdle;
    void Dawdle();
    bool ComputeReadyToWrite() const;

    // The position (from 1) of the drive holding a mounted volume, 0 when no drive holds it.
    static int32_t FindVolume(int16_t refNum);
    // Whether `spec` lies on a disc in a drive.
    static bool IsDisc(const TFSSpec& spec);

protected:
    // Only a disc that can be ejected is this mode's to copy.
    bool TakesMediaBrowserVideoTS(CMediaBrowserSource& source, Int64 id) const override;
    // The disc's volume, when the file lies at its root.
    void OpenMediaBrowserFile(const TFSSpec& file, CMediaBrowserSource& source, Int64 id) override;

private:
    void ReleaseMedium();
    void ShowNoDisc();

    CDriveList fDriveList{false};
    int32_t fSelectedDrive = 0;
    // The chosen drive's entry at the last check, to tell its own changes from those of other drives.
    CDriveStatus fCheckedDrive;
    TCFString fStatusText;
    bool fHasValidSource = false;
    bool fReadyToWrite = false;
    bool fCompressionPossible = true;
    // A simulated drive's medium that this mode mounted to read it.
    std::string fMountedMedium;
    int16_t fSourceVolume = 0;
    QPointer<QComboBox> fDrivePopup;
    QPointer<QTimer> fIdle;
};
