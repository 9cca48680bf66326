#pragma once

#include <cstdint>
#include <span>

class CPane;

// The pane classes that resource-built dialogs may name. A class item of a dialog's item list names
// one of them; the builder gets a default-constructed object here and places it.
struct UPaneFactory {
    // The names, in the order they are compared.
    static std::span<const char* const> ClassNames();
    // A new object of the class with exactly that name (case matters, nothing may follow), or null.
    static CPane* NewByName(const char* className);
    // Makes the dialog builder use this factory; answers whether it was already installed.
    static bool Install();
};
