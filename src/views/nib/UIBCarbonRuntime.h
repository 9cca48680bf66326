#pragma once

#include "core/types/TCFString.h"
#include "views/hiview/TViewRegistrar.h"

#include <QMenu>
#include <QWidget>

#include <memory>

// Nibs are folders of Qt Designer files among our resources, "nibs/<nib>/<window>.ui", opened once
// per process and kept. Widgets of the toolkit's own classes are named in a file by their class
// (TContainerView, ...) and made as views of that class.
class UIBCarbonRuntime {
public:
    // A menu of the nib: the menu object of that name in the file of that name. The caller owns it.
    static std::unique_ptr<QMenu> CreateMenuFromNib(const TCFString& nibName, const TCFString& menuName);
    // A window of the nib; the caller owns it.
    static std::unique_ptr<QWidget> CreateWindowFromNib(const TCFString& nibName,
                                                        const TCFString& windowName);
    // Fills `view` with the content of a nib window, keeping the subviews' order; the window goes.
    static void InitializeHIViewFromNib(const CHIView& view, const TCFString& nibName,
                                        const TCFString& windowName, TCFString* outTitle, uint32_t options);
    template <RegisteredView T>
    static CHIView CreateHIViewFromNib(const TCFString& nibName, const TCFString& windowName,
                                       TCFString* outTitle, uint32_t options)
    {
        const TRect zero;
        CHIView view = CreateTView<T>(&zero, nullptr);
        InitializeHIViewFromNib(view, nibName, windowName, outTitle, options);
        return view;
    }
    static CHIView CreateContainerViewFromNib(const TCFString& nibName, const TCFString& windowName,
                                              TCFString* outTitle, uint32_t options);

    // How many times a nib has been opened in this process.
    static int OpenCount();
};
