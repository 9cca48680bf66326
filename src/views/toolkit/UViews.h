#pragma once

#include "platform/windowing/EventHandlers.h"

#include <QStringList>

// Start-up of the view toolkit: every view class a nib may name, and the composition probe.
class UViews {
public:
    // Registers all view classes and answers the first failure; later calls do nothing more and
    // answer the same result.
    static OSStatus Initialize();
    // The class names a nib may use for the classes Initialize registers.
    static QStringList RegisteredClassNames();
};
