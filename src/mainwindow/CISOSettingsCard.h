#pragma once

#include "mainwindow/CCard.h"

#include <cstdint>

class CBureaucrat;
class QCheckBox;
class QComboBox;
class QPushButton;

// The settings tab: the disc type and naming popups, the extension and version check boxes, and the
// buttons of the volume descriptor and of Save as Defaults. The popups send their items' commands; the
// check boxes go into the builder when the tab is left.
class CISOSettingsCard : public CCard {
public:
    static constexpr int16_t kVersionsBox = 1040;
    static constexpr int16_t kAppleBox = 1041;
    static constexpr int16_t kPosixBox = 1070;
    static constexpr int16_t kPVDButton = 1042;
    static constexpr int16_t kDefaultsButton = 1045;
    static constexpr int16_t kDiscTypeMenu = 180;
    static constexpr int16_t kNamingMenu = 182;

    // The popups are the page's "DTyp" and "Nmng", the boxes go into "SBox" and the buttons into "SBtn".
    CISOSettingsCard(QWidget* tabPane, CISOBuilder* builder, CBureaucrat* supervisor);

    void Show() override;
    void Hide() override;
    // Long ISO names cannot carry version numbers: the box is unchecked and dimmed while they are chosen.
    virtual void AdjustButtons();
    // The popups show the builder's disc type (with its language) and naming.
    void ShowPopups();

    QCheckBox* GetVersionsBox() const { return fVersions; }
    QCheckBox* GetAppleBox() const { return fApple; }
    QCheckBox* GetPosixBox() const { return fPosix; }
    QComboBox* GetDiscTypePopup() const { return fDiscType; }
    QComboBox* GetNamingPopup() const { return fNaming; }

private:
    uint8_t fShownNaming = 0;
    QWidget* fInner = nullptr;
    QComboBox* fDiscType = nullptr;
    QComboBox* fNaming = nullptr;
    QCheckBox* fApple = nullptr;
    QCheckBox* fPosix = nullptr;
    QCheckBox* fVersions = nullptr;
    QPushButton* fPVD = nullptr;
    QPushButton* fDefaults = nullptr;
};
