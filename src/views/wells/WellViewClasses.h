#pragma once

#include "platform/windowing/EventHandlers.h"

// Registers the image and icon wells, so that nibs can make them by their class names.
OSStatus RegisterWellViewClasses();
