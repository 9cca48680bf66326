/*
 * Forwards the disc model's messages and errors, whether from a string list or as plain text, to
 * UMessenger unchanged; Install registers one function-local static, so the pointer UDisc is given
 * outlives the call.
 */
#include "app/CDiscMessages.h"

#include "core/ui/UMessenger.h"

void CDiscMessages::PostMessage(int16_t list, int16_t index, const std::array<TCFString, 4>& params)
{
    UMessenger::PostMessage(list, index, params);
}

void CDiscMessages::PostError(int16_t list, int16_t index, const std::array<TCFString, 4>& params)
{
    UMessenger::PostError(list, index, params);
}

void CDiscMessages::PostErrorText(const TCFString& text)
{
    UMessenger::PostErrorText(text);
}

void CDiscMessages::PostText(const TCFString& text)
{
    UMessenger::PostText(text);
}

void CDiscMessages::Install()
{
    static CDiscMessages messages;
    UDisc::SetMessages(&messages);
}
