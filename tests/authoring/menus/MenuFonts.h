#pragma once

#include "support/GuiApplication.h"

// Text needs the font machinery of an application object; the tests of the menus draw without a screen.
// The program's one application object serves, whichever case made it.
inline void NeedFonts()
{
    EnsureGuiApplication();
}
