/*
 * Hands an alert's string list and index straight to UMessenger.
 */
#include "framework/app/CError.h"

#include "core/ui/UMessenger.h"

void CError::PostAlert(int16_t stringListID, int16_t index)
{
    UMessenger::PostMessage(stringListID, index);
}
