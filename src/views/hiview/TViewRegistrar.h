#pragma once

#include "core/LException.h"
#include "views/hiview/CHIView.h"
#include "views/hiview/HIObjectWidget.h"
#include "views/hiview/TViewPlus.h"

#include <QString>

#include <concepts>
#include <new>

// A registered view class T derives from TViewPlus and says:
//   static constexpr const char* kClassID;      its class identifier
//   static constexpr ControlKind kControlKind;  the kind its views report
//   static constexpr bool kDragFlag;            only when its constructor takes the drag flag
template <class T>
concept RegisteredView = std::derived_from<T, TViewPlus> && requires
{
    {
        T::kClassID
        } -> std::convertible_to<const char*>;
    {
        T::kControlKind
        } -> std::convertible_to<ControlKind>;
};

// Registers a view class as a subclass of the system view class.
OSStatus RegisterTViewPlusClass(const QString& classID, ConstructProcedure construct);

template <RegisteredView T>
class TViewRegistrar {
public:
    // Once per class: a failed registration is not tried again.
    static OSStatus RegisterClass()
    {
        if (sRegistered)
            return noErr;
        sRegistered = true;
        return RegisterTViewPlusClass(QString::fromLatin1(T::kClassID), &Construct);
    }

    static OSStatus Construct(QWidget* view, TObject** outObject)
    {
        *outObject = nullptr;
        T* object = nullptr;
        try {
            if constexpr (requires { T::kDragFlag; })
                object = new T(view, T::kDragFlag);
            else
                object = new T(view);
        } catch (const LException& failure) {
            return failure.GetErrorCode();
        } catch (const std::bad_alloc&) {
            return kErrNotEnoughMemory;
        }
        *outObject = object;
        object->SetKind(T::kControlKind);
        return noErr;
    }

private:
    static inline bool sRegistered = false;
};

// Makes a view of class T, added to `window` and given `frame` when they are not null.
template <RegisteredView T>
OSStatus CreateTView(QWidget** outView, const TRect* frame, QWidget* window)
{
    TCarbonEvent initialization = TObject::CreateInitializationEvent();
    TViewRegistrar<T>::RegisterClass();
    QWidget* view = nullptr;
    if (const OSStatus status =
            TObject::CreateObject(QString::fromLatin1(T::kClassID), initialization, &view);
        status != noErr)
        return status;
    if (window != nullptr) {
        view->setParent(window);
        view->show();
    }
    if (frame != nullptr)
        view->setGeometry(frame->ToQRectF().toRect());
    if (outView != nullptr)
        *outView = view;
    return noErr;
}

// The same, thrown; the handle holds a reference of its own besides the creation reference.
template <RegisteredView T>
CHIView CreateTView(const TRect* frame, QWidget* window)
{
    QWidget* view = nullptr;
    ThrowIfOSErr(CreateTView<T>(&view, frame, window));
    CHIView::AdoptCreationReference(view);
    return CHIView(view);
}

// The object of a view, when it is a T. A view of the toolkit's own that is not a T, and with
// throwIfNone a null view, throws 'nilP'; a plain widget has no object and throws that it answers no
// such data.
template <class T>
T* GetTViewFromControl(const CHIView& view, bool throwIfNone)
{
    if (!view)
        return nullptr;
    auto* widget = dynamic_cast<HIObjectWidget*>(view.Get());
    if (widget == nullptr) {
        if (throwIfNone)
            LException::Throw(cd::kErrDataNotSupported);
        return nullptr;
    }
    T* object = dynamic_cast<T*>(widget->Object());
    if (object == nullptr && throwIfNone)
        LException::Throw(kErrNilPointer);
    return object;
}

template <RegisteredView T>
T* CreateTViewPlus(const TRect* frame, QWidget* window)
{
    return GetTViewFromControl<T>(CreateTView<T>(frame, window), true);
}

// A checked down-cast; a null object or one of another class throws 'nilP'.
template <class T, class Base>
T* TDebugCast(Base* object, const char* = nullptr, int = 0)
{
    T* cast = dynamic_cast<T*>(object);
    if (cast == nullptr)
        LException::Throw(kErrNilPointer);
    return cast;
}

// The registered classes of the toolkit's core.
struct TContainerViewClass : TContainerView {
    static constexpr const char* kClassID = "com.belka.fwk.TContainerView";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Belk")),
                                              uint32_t(platform::FourCharCode("C0NT"))};
    static constexpr bool kDragFlag = false;
    using TContainerView::TContainerView;
};

struct TPostDrawEnablerViewClass : TPostDrawEnablerView {
    static constexpr const char* kClassID = "com.marvok.hif.TPostDrawEnablerView";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("MaRv")),
                                              uint32_t(platform::FourCharCode("PDrE"))};
    using TPostDrawEnablerView::TPostDrawEnablerView;
};
