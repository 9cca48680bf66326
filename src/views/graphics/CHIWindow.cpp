/*
 * Asks the platform for a window's attribute bits and turns a nonzero status into an exception.
 */
#include "views/graphics/CHIWindow.h"

#include "core/LException.h"
#include "platform/windowing/Windows.h"

uint32_t CHIWindow::GetAttributes() const
{
    uint32_t attributes = 0;
    if (const int32_t status = GetWindowAttributes(fWindow.data(), &attributes); status != 0)
        LException::Throw(status);
    return attributes;
}
