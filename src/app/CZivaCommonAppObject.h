#pragma once

#include "framework/events/CScriptingObjects.h"

class CZivaCommonApp;

// The application object of the burning products: the framework's application object, whose event,
// property and element requests go to the application's own handlers first. Those pass what they do
// not handle back here, to the framework's defaults.
class CZivaCommonAppObject : public CApplicationObject {
public:
    explicit CZivaCommonAppObject(CZivaCommonApp* application);
    ~CZivaCommonAppObject() override;

    // The application object now in force when it is this kind; else null.
    static CZivaCommonAppObject* Get();

    void DoAppleEvent(CAppleEvent* event, AEDesc* result) override;
    void DoCreateElementEvent(CAppleEvent* event, AEDesc* result) override;
    void DoPropertyGetDataEvent(DescType propID, const AEDesc* requestedType, AEDesc* result) override;
    void DoPropertySetDataEvent(DescType propID, const AEDesc* data) override;
    void AccessObject(DescType desiredClass, const AEDesc* containerToken, DescType containerClass,
                      DescType keyForm, const AEDesc* keyData, AEDesc* resultToken, intptr_t refCon) override;
    void GetElementByIndex(DescType elementClass, int32_t index, AEDesc* token) override;
    void CountObjects(DescType elementClass, int32_t* count) override;

    // The framework's handling, for what the application passes on.
    void InheritedDoAppleEvent(CAppleEvent* event, AEDesc* result);
    void InheritedDoCreateElementEvent(CAppleEvent* event, AEDesc* result);
    void InheritedDoPropertyGetDataEvent(DescType propID, const AEDesc* requestedType, AEDesc* result);
    void InheritedDoPropertySetDataEvent(DescType propID, const AEDesc* data);
    void InheritedAccessObject(DescType desiredClass, const AEDesc* containerToken, DescType containerClass,
                               DescType keyForm, const AEDesc* keyData, AEDesc* resultToken, intptr_t refCon);
    void InheritedGetElementByIndex(DescType elementClass, int32_t index, AEDesc* token);
    void InheritedCountObjects(DescType elementClass, int32_t* count);

private:
    CZivaCommonAppObject(CZivaCommonApp* application, CAppleEventObject* previous);

    CZivaCommonApp* fApp = nullptr;
    // The application object it stands in for, back in force when this one goes.
    CAppleEventObject* fPrevious = nullptr;
};
