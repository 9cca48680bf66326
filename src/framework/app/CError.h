#pragma once

#include <cstdint>

// The error reporter of the application (gError).
class CError {
public:
    virtual ~CError() = default;
    // Shows message `index` of string list `stringListID`.
    virtual void PostAlert(int16_t stringListID, int16_t index);
};
