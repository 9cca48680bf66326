#pragma once

#include "framework/dialogs/CDialog.h"
#include "framework/dialogs/CDialogDirector.h"

#include "framework/dialogs/DialogResource.h"

// A dialog built from a dialog resource and its item list.
class CDLOGDialog : public CDialog {
public:
    CDLOGDialog();
    ~CDLOGDialog() override;

    // -192 when the dialog resource or its item list is missing, -50 when it cannot be read.
    void IDLOGDialog(int16_t dlogID, CDesktop* desktop, CDirector* director, bool asSheet);
    void SetupDialogAppearance(const DialogResource& resource);

private:
    void IDLOGDialogX(int16_t dlogID, CDirector* director, bool asSheet);
};

// The director of a resource dialog: it places the dialog by the resource's position code.
class CDLOGDirector : public CDialogDirector {
public:
    explicit CDLOGDirector(CDirectorOwner* owner = nullptr);
    ~CDLOGDirector() override;

    void IDLOGDirector(int16_t dlogID, CDirectorOwner* owner, bool asSheet);
    CDLOGDialog* GetDLOGDialog() const;
};
