#pragma once

#include <QGuiApplication>

#include <cstdlib>
#include <memory>

// Text needs the font machinery of an application object; the tests of the menus draw without a screen.
inline void NeedFonts()
{
    static std::unique_ptr<QGuiApplication> application = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "menus";
        static char* argv[] = {name, nullptr};
        return std::make_unique<QGuiApplication>(argc, argv);
    }();
}
