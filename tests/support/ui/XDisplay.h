#pragma once

#include <QString>
#include <QStringList>

#include <string>

class QWidget;

// Tests with a real X server and window manager. A suite's parent test starts Xvfb and openbox and
// runs the suite's display tests in a child of the same program on the X platform; run on their own,
// without a display, those tests skip.
namespace xdisplay {

struct ChildRun {
    std::string skipped;  // why it did not run; empty when it ran
    bool finished = false;
    int exitCode = -1;
    std::string output;
};

// Whether this process draws on an X display.
bool OnX();
// The child's tools (xdotool and the like) go to the display it was given.
void UseGivenDisplay();
// Runs the tests that `filter` selects in a child on a display of its own, with `tools` required.
ChildRun RunChildOnDisplay(const QString& filter, const QStringList& tools);
// The whole parent test: runs the child on its own display and expects its one test to pass; skips
// when a tool is missing or the program is on a display already.
void ExpectChildPasses(const QString& filter, const QStringList& tools);
// A picture of the whole screen, into the folder that DISPLAY_SCREENSHOTS names, when it is set.
void Screenshot(const QString& name);
// Lets the event loop run for a while.
void Wait(int ms);
// Runs a tool while the event loop goes on (so that the program can answer it); its output.
std::string RunTool(const QString& program, const QStringList& arguments);
// A real click of the first button at a point of the widget.
void ClickAt(QWidget* widget, int x, int y);
// Real typing into the window that has the keyboard.
void TypeText(const QString& text);
// A real key, in xdotool's names ("Return", "Escape", "Tab").
void PressKey(const QString& key);

}  // namespace xdisplay
