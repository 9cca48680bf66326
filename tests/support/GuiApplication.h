#pragma once

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <cstdlib>

// Text drawn without a screen (title pages, menus) needs the font machinery of a graphical application
// object, and a process has only one application object. It lives as long as the process and is never
// destroyed: statics of the thread layer and the font caches still use it while the program ends, and
// destroying it among them crashed the exit.
inline void EnsureGuiApplication()
{
    if (QCoreApplication::instance())
        return;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "quilvar_tests";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

// A test program that draws registers this environment, so that the graphical application object is
// made before any case runs: before the thread layer or a case that only posts events would make a plain
// one in its place.
class GuiApplicationEnvironment : public testing::Environment {
public:
    void SetUp() override { EnsureGuiApplication(); }
};
