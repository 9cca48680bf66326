#pragma once

#include "support/ui/EventLoopTools.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <string>

class QWidget;

// Tests with a real X server and window manager. A suite in the parent program starts Xvfb and openbox
// and runs the display tests in a child of the same program on the X platform; run on their own,
// without a display, those skip.

// Whether this program draws on an X display.
bool OnX();
// Runs the event loop for `ms` milliseconds.
void RunEventsFor(int ms);
// In the parent: starts the server and the window manager and runs the tests that match `filter` in a
// child on them; `variable` tells the child the display for the tools it runs. Expects the child to pass
// exactly one test. Skips when already on a display or when one of `tools` is missing.
void RunChildOnXvfb(const char* filter, const char* variable, int displayBase,
                    std::initializer_list<const char*> tools);
// In the child: the test main keeps tests off the caller's display; the tools get the one this program
// was given.
void UseChildDisplay(const char* variable);

// What a child's test does on the display, as a person would.
namespace xdisplay {

using ::RunTool;
// A real click of the first button at a point of the widget; the tool speaks in the screen's pixels,
// which a scaled display has more of than the widget's own.
void ClickAt(QWidget* widget, int x, int y);
// The same in the middle of the widget.
void ClickMiddle(QWidget* widget);
// Real typing into the window that has the keyboard.
void TypeText(const QString& text);
// A real key, in xdotool's names ("Return", "Escape", "ctrl+a").
void PressKey(const QString& key);
// Lets the event loop run until `done` holds, at most `ms` milliseconds (a loaded machine answers late);
// whether it came to hold.
bool WaitUntil(const std::function<bool()>& done, int ms = 5000);
// Waits until the window is on screen and the window manager has stopped moving it.
bool WaitUntilSettled(QWidget* window);
// A picture of the whole screen into the folder that DISPLAY_SCREENSHOTS names, when it is set.
void Screenshot(const QString& name);

}  // namespace xdisplay
