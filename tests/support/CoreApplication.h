#pragma once

#include <QCoreApplication>

// Objects that post events or use timers need an application object; tests that have no other make this
// one, once per process.
inline void EnsureCoreApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}
