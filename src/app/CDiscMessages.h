#pragma once

#include "disc/UDisc.h"

// The disc model's messages, shown by the messenger.
class CDiscMessages : public IDiscMessages {
public:
    void PostMessage(int16_t list, int16_t index, const std::array<TCFString, 4>& params) override;
    void PostText(const TCFString& text) override;
    void PostError(int16_t list, int16_t index, const std::array<TCFString, 4>& params) override;
    void PostErrorText(const TCFString& text) override;
    // Makes these the disc model's messages; the program calls it at start-up.
    static void Install();
};
