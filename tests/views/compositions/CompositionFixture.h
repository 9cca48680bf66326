// A window with a container that hears the commands its subviews send, and mouse presses, moves and
// releases sent to a view as Qt would.
#pragma once

#include "views/compositions/TZivaProgressView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <vector>

class CommandSink : public TContainerView {
public:
    static constexpr const char* kClassID = "com.quilvar.test.CommandSink";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Test")),
                                              uint32_t(platform::FourCharCode("Sink"))};
    static constexpr bool kDragFlag = false;
    using TContainerView::TContainerView;
    OSStatus ProcessHICommand(HICommandExtended& command, views::HICallRef, TCarbonEvent&) override
    {
        commands.push_back(command.commandID);
        return noErr;
    }
    std::vector<uint32_t> commands;
};

inline void SendMouse(QWidget* view, QEvent::Type type, QPoint where)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(where), QPointF(view->mapToGlobal(where)), button, held, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
}

inline double NumberValue(const TCFNumber& number)
{
    double value = 0;
    number.GetValueAs(kCFNumberFloat64Type, &value);
    return value;
}

// The progress composition with the captions of its cancel and pause buttons, as the document sets
// them.
inline void LoadProgressComposition(TZivaProgressView* view)
{
    ASSERT_TRUE(view->LoadCompositionResource(QStringLiteral("ZivaProgress.qtz")));
    view->SetStringValueForInputKey(
        TCFString(TZivaProgressView::kProgressStrings, TZivaProgressView::kCaptionText),
        TCFString("Caption"));
    view->SetStringValueForInputKey(
        TCFString(TZivaProgressView::kProgressStrings, TZivaProgressView::kPauseText),
        TCFString("pause_Caption"));
}
