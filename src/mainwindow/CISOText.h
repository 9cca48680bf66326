#pragma once

#include "framework/dialogs/CDialogText.h"

// The edit text for ISO 9660 names in dialogs: an ordinary text field, named apart so that dialogs can
// ask for it.
class CISOText : public CDialogText {};
