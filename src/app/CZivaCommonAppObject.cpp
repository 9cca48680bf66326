/*
 * Stands between the framework's scripting and the application for as long as the object lives. A
 * request enters through a virtual override, goes to the matching handler of fApp, and can come
 * back through the Inherited method of the same kind, which runs CApplicationObject's default.
 * Construction remembers the application object that was in force, and destruction puts that one
 * back or leaves none. The application pointer is borrowed and used without a check, so it must be
 * valid whenever a request arrives.
 */
#include "app/CZivaCommonAppObject.h"

#include "app/CZivaCommonApp.h"

// The current object is fetched as an argument because bases are built before members: read in
// fPrevious's own initializer, it would already be this object.
CZivaCommonAppObject::CZivaCommonAppObject(CZivaCommonApp* application)
    : CZivaCommonAppObject(application, GetApplicationObject())
{
}

// `previous` is read before the base's constructor puts this object in force.
CZivaCommonAppObject::CZivaCommonAppObject(CZivaCommonApp* application, CAppleEventObject* previous)
    : CApplicationObject(application), fApp(application), fPrevious(previous)
{
}

CZivaCommonAppObject::~CZivaCommonAppObject()
{
    // The one it stood in for comes back only while the scripting that made it still lives.
    if (GetApplicationObject() != this)
        return;
    // fPrevious is only compared here, not followed, since the object behind it may be gone.
    // Without scripting, or with one that holds a different object, null is put in force.
    CScripting* scripting = CScripting::Get();
    SetApplicationObject(scripting != nullptr && scripting->GetApplicationObject() == fPrevious ? fPrevious
                                                                                                : nullptr);
}

CZivaCommonAppObject* CZivaCommonAppObject::Get()
{
    // A dynamic_cast of null gives null, so having no application object needs no check of its
    // own.
    return dynamic_cast<CZivaCommonAppObject*>(GetApplicationObject());
}

void CZivaCommonAppObject::DoAppleEvent(CAppleEvent* event, AEDesc* result)
{
    fApp->DoAppleEvent(event, result);
}

void CZivaCommonAppObject::DoCreateElementEvent(CAppleEvent* event, AEDesc* result)
{
    fApp->DoCreateElementEvent(event, result);
}

void CZivaCommonAppObject::DoPropertyGetDataEvent(DescType propID, const AEDesc* requestedType,
                                                  AEDesc* result)
{
    fApp->DoPropertyGetDataEvent(propID, requestedType, result);
}

void CZivaCommonAppObject::DoPropertySetDataEvent(DescType propID, const AEDesc* data)
{
    fApp->DoPropertySetDataEvent(propID, data);
}

void CZivaCommonAppObject::AccessObject(DescType desiredClass, const AEDesc* containerToken,
                                        DescType containerClass, DescType keyForm, const AEDesc* keyData,
                                        AEDesc* resultToken, intptr_t refCon)
{
    fApp->AccessObject(desiredClass, containerToken, containerClass, keyForm, keyData, resultToken, refCon);
}

void CZivaCommonAppObject::GetElementByIndex(DescType elementClass, int32_t index, AEDesc* token)
{
    fApp->GetElementByIndex(elementClass, index, token);
}

void CZivaCommonAppObject::CountObjects(DescType elementClass, int32_t* count)
{
    fApp->CountObjects(elementClass, count);
}

void CZivaCommonAppObject::InheritedDoAppleEvent(CAppleEvent* event, AEDesc* result)
{
    // The qualified name skips virtual dispatch. A plain DoAppleEvent call would land in the
    // override above and go to fApp again, so a handler passing the event on would never reach the
    // framework.
    CApplicationObject::DoAppleEvent(event, result);
}

void CZivaCommonAppObject::InheritedDoCreateElementEvent(CAppleEvent* event, AEDesc* result)
{
    CApplicationObject::DoCreateElementEvent(event, result);
}

void CZivaCommonAppObject::InheritedDoPropertyGetDataEvent(DescType propID, const AEDesc* requestedType,
                                                           AEDesc* result)
{
    CApplicationObject::DoPropertyGetDataEvent(propID, requestedType, result);
}

void CZivaCommonAppObject::InheritedDoPropertySetDataEvent(DescType propID, const AEDesc* data)
{
    CApplicationObject::DoPropertySetDataEvent(propID, data);
}

void CZivaCommonAppObject::InheritedAccessObject(DescType desiredClass, const AEDesc* containerToken,
                                                 DescType containerClass, DescType keyForm,
                                                 const AEDesc* keyData, AEDesc* resultToken, intptr_t refCon)
{
    CApplicationObject::AccessObject(desiredClass, containerToken, containerClass, keyForm, keyData,
                                     resultToken, refCon);
}

void CZivaCommonAppObject::InheritedGetElementByIndex(DescType elementClass, int32_t index, AEDesc* token)
{
    CApplicationObject::GetElementByIndex(elementClass, index, token);
}

void CZivaCommonAppObject::InheritedCountObjects(DescType elementClass, int32_t* count)
{
    CApplicationObject::CountObjects(elementClass, count);
}
