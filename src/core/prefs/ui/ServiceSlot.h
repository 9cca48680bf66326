#pragma once

#include <utility>

// Where a window finds the services of the layers above it: a built-in stand-in until the application
// installs its own. Installing null puts the stand-in back; Set answers the one before (null for the
// stand-in).
template <class Services>
class ServiceSlot {
public:
    Services* Set(Services* services)
    {
        Services* before = std::exchange(fCurrent, services != nullptr ? services : &fBuiltIn);
        return before == &fBuiltIn ? nullptr : before;
    }
    Services& Get() { return *fCurrent; }

private:
    Services fBuiltIn;
    Services* fCurrent = &fBuiltIn;
};
