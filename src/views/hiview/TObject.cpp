/*
 * Keeps a process-wide table of view classes and builds views from it. CreateObject looks up the
 * construct procedure, makes a widget, has the procedure make the instance object, hands that
 * object to the widget and then initialises it. The widget is held locally until all of this has
 * succeeded, so a failure on the way destroys it.
 */
#include "views/hiview/TObject.h"

#include "core/LException.h"
#include "core/Log.h"
#include "views/hiview/HIObjectWidget.h"

#include <cstdio>
#include <map>

namespace {

struct ClassEntry {
    QString baseClassID;
    ConstructProcedure construct;
};

// Built on first use, so a class can register from a static initialiser in any file.
std::map<QString, ClassEntry>& Classes()
{
    static std::map<QString, ClassEntry> classes;
    return classes;
}

int sRegistrations = 0;

}  // namespace

OSStatus TObject::Initialize(TCarbonEvent&)
{
    return noErr;
}

void TObject::PrintDebugInfoSelf()
{
    std::fputs("TObject\n", stdout);
}

OSStatus TObject::RegisterSubclass(const QString& classID, const QString& baseClassID,
                                   ConstructProcedure construct)
{
    // Counts attempts, refused ones included. Registering an identifier again replaces its entry.
    ++sRegistrations;
    if (classID.isEmpty() || !construct)
        return kErrParam;
    Classes()[classID] = ClassEntry{baseClassID, std::move(construct)};
    return noErr;
}

bool TObject::IsRegistered(const QString& classID)
{
    return Classes().count(classID) != 0;
}

QString TObject::FindClassByName(const QString& className)
{
    // The map is sorted, so with "a.Box" and "b.Box" registered, "Box" finds "a.Box".
    for (const auto& [classID, entry] : Classes())
        if (classID.section(QLatin1Char('.'), -1) == className)
            return classID;
    return QString();
}

int TObject::RegistrationCount()
{
    return sRegistrations;
}

TCarbonEvent TObject::CreateInitializationEvent()
{
    return TCarbonEvent(ev::kClassObject, ev::kObjectInitialize);
}

OSStatus TObject::CreateObject(const QString& classID, TCarbonEvent& initialization, QWidget** outView)
{
    if (outView != nullptr)
        *outView = nullptr;
    const auto found = Classes().find(classID);
    if (found == Classes().end())
        return kErrParam;
    auto widget = std::make_unique<HIObjectWidget>();
    TObject* object = nullptr;
    OSStatus status = noErr;
    try {
        status = found->second.construct(widget.get(), &object);
    } catch (...) {
        LogCaught();
        status = CurrentExceptionCode();
    }
    if (status != noErr) {
        // The procedure may have set the object before it failed, and nothing owns it yet.
        delete object;
        return status;
    }
    if (object == nullptr)
        return kErrNilPointer;
    widget->SetObject(std::unique_ptr<TObject>(object));
    try {
        status = object->Initialize(initialization);
    } catch (...) {
        LogCaught();
        status = CurrentExceptionCode();
    }
    if (status != noErr) {
        widget->DropObject();
        return status;
    }
    if (outView != nullptr)
        *outView = widget.release();
    return noErr;
}
