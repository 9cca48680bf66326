#pragma once

#include "platform/windowing/EventHandlers.h"

// Registers the skinned view classes (pictures, buttons, indicators, captions and segments), so that
// nibs can make them by their class names. Answers the first failure, or noErr.
OSStatus RegisterSkinnedViewClasses();
