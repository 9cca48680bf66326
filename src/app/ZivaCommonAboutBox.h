#pragma once

#include "views/dialogs/CNibDialog.h"

class CZivaCommonApp;

// The about box: a window of its own, not modal, made on first request and kept until it closes. Its
// regular form names the program, its version and copyright; the other form rolls the credits.
// About with Alt held in the regular box turns to the credits, About without Alt in the credits back.
class ZivaCommonAboutBox : public CNibDialogDirector {
public:
    static constexpr int32_t cmdAbout = 256;
    static constexpr int16_t kAboutStringsList = 8173;
    static constexpr int16_t kAboutTitleIndex = 1;
    static constexpr int16_t kVersionIndex = 2;
    static constexpr int16_t kRightsIndex = 3;

    // Brings the box of that form to the front, making it first when there is none.
    static ZivaCommonAboutBox* DoAbout(CZivaCommonApp* app, bool secret);
    // The open boxes, else null.
    static ZivaCommonAboutBox* GetRegular() { return sRegular; }
    static ZivaCommonAboutBox* GetSecret() { return sSecret; }

    ZivaCommonAboutBox() = default;
    ~ZivaCommonAboutBox() override;

    void IZivaCommonAboutBox(const TCFString& nibFile, const TCFString& windowName, CZivaCommonApp* app,
                             bool secret);
    bool IsSecret() const { return fSecret; }
    // Alt held decides the form the About command turns to.
    void DoCommand(int32_t command) override;
    void DoAboutCommand(bool optionDown);

private:
    void FillRegular(CZivaCommonApp* app);
    void FillSecret();

    static inline ZivaCommonAboutBox* sRegular = nullptr;
    static inline ZivaCommonAboutBox* sSecret = nullptr;
    CZivaCommonApp* fApp = nullptr;
    bool fSecret = false;
};
