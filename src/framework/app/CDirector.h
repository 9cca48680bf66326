#pragma once

#include "framework/app/CDirectorOwner.h"

class CWindow;
class CView;
class CHandledEvent;
class AEDesc;

// Owns a main window and sub-directors; the unit that activates, closes and quits with its windows.
class CDirector : public CDirectorOwner {
public:
    explicit CDirector(CDirectorOwner* owner = nullptr);
    ~CDirector() override;

    void IDirector(CDirectorOwner* owner);

    virtual void Activate();
    virtual void Deactivate();
    // A script's close of the director's window: the main window closes when the event carries no
    // parameter that nobody read.
    virtual void DoCloseEvent(CHandledEvent* event, AEDesc* reply);
    virtual void CloseWind(CWindow* window);
    virtual void ActivateWind(CWindow* window);
    virtual void DeactivateWind(CWindow* window);
    virtual bool OwnsWindow(CWindow* window) const;
    virtual CWindow* GetWindow() const;
    virtual CView* FindViewByID(int32_t id);
    // A script's duplicate of one of the director's windows. The base passes it to an owning director;
    // answers whether some director made the copy, so that a request nobody can serve fails.
    virtual bool CloneWindow(CWindow* window, CHandledEvent* event, AEDesc* reply);
    virtual void ChangeName(const TCFString& name);

    // The main window, which joins the desktop's windows.
    void SetWindow(CWindow* window);
    CBureaucrat* GetItsGopher() const { return fItsGopher; }
    void SetItsGopher(CBureaucrat* gopher) { fItsGopher = gopher; }

    void Notify(CTask* task) override;
    void NotifyClean(CTask* task) override;
    bool IsTaskWindowInFront() override;
    void SetChanged(bool changed) override;
    bool GetChanged() override;
    void ToggleChanged() override;
    void DoCommand(int32_t command) override;
    void UpdateMenus() override;
    void ProviderChanged(CCollaborator* provider, int32_t reason, void* info) override;
    void RemoveDirector(CDirector* director) override;
    void ActivateDirector(CDirector* director) override;
    void DeactivateDirector(CDirector* director) override;
    void Suspend() override;
    void Resume() override;
    // Deletes the director when it and its sub-directors closed.
    bool Close(bool quitting) override;

    // The window of the director whose task was reported last.
    static CWindow* cTaskWindow;

protected:
    bool fChanged = false;
    bool fPreviousChanged = false;
    CWindow* fWindow = nullptr;
    CBureaucrat* fItsGopher = nullptr;
    bool fClosing = false;
};
