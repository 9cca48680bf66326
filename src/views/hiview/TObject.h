#pragma once

#include "views/events/ViewEventTarget.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class TObject;

// Makes the instance object of a new view; answers a status, and the object through `out`.
using ConstructProcedure = std::function<OSStatus(QWidget* view, TObject** out)>;

// The base of the instance objects of the toolkit's view classes. The view (a widget of the toolkit's
// own) owns its object; the object refers to the view.
class TObject {
public:
    explicit TObject(QWidget* view) : fView(view) {}
    virtual ~TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;

    virtual OSStatus Initialize(TCarbonEvent& event);
    virtual void PrintDebugInfoSelf();

    QWidget* GetView() const { return fView; }

    // Registers a class under its identifier; answers noErr, or -50 for an empty identifier.
    static OSStatus RegisterSubclass(const QString& classID, const QString& baseClassID,
                                     ConstructProcedure construct);
    static bool IsRegistered(const QString& classID);
    // The identifier of a registered class by its class name (the identifier's last part); empty when
    // none has it.
    static QString FindClassByName(const QString& className);
    // How many times the platform has been asked to register a class (for the registrar's tests).
    static int RegistrationCount();
    static TCarbonEvent CreateInitializationEvent();
    // Makes a view of a registered class: its object is made by the construct procedure and
    // initialised with the event. A failure of either answers its status and leaves nothing behind;
    // an unregistered class answers -50.
    static OSStatus CreateObject(const QString& classID, TCarbonEvent& initialization, QWidget** outView);

private:
    QWidget* fView = nullptr;
};
