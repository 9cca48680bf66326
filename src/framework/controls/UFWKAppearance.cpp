#include "framework/controls/UFWKAppearance.h"

bool UFWKAppearance::sHasAppearance = true;
int32_t UFWKAppearance::sAppearanceVersion = 0x110;

void UFWKAppearance::InitAppearance()
{
    // The widget style is always there and draws default rings and control fonts.
    sHasAppearance = true;
    sAppearanceVersion = 0x110;
}
