#pragma once

// Puts `value` into a slot of an interface that a higher layer installs, and answers what was there.
template <class T>
T* ExchangeInstalled(T*& slot, T* value)
{
    T* previous = slot;
    slot = value;
    return previous;
}
