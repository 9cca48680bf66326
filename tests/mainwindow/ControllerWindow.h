// The document window of the mode-controller tests: a window's views found by their ids, and the
// placeholders the controllers look for.
#pragma once

#include "framework/views/CWindow.h"
#include "mainwindow/CV5UIController.h"

#include <QWidget>

namespace controllerwindow {

constexpr uint32_t Code(const char (&code)[5])
{
    return uint32_t(platform::FourCharCode(code));
}

// The parts of the main window's document that every controller test answers the same way; the window
// is the one the test document shows.
class Views : public CV5Document {
public:
    CBureaucrat* GetControllerSupervisor() override { return nullptr; }
    CHIView GetHIView(const THIViewID& id, bool required) override
    {
        return CHIView(GetDocumentWindow()->GetWidget()).FindSubview(id, required);
    }
    void SetHIViewVisible(const THIViewID& id, bool visible) override
    {
        if (CHIView view = GetHIView(id, false))
            view.SetVisible(visible);
    }
    CPane* GetCenterPane() override { return nullptr; }
    int32_t GetDiscSubtype() override { return 0; }
    void UpdateWatermark(int32_t, bool) override {}
    void SetFillIndicatorDirty() override {}

    // A plain view with an id, such as the button placeholder or the container of custom views.
    static void Add(QWidget* root, const char (&code)[5], int x, int y, int w, int h)
    {
        auto* view = new QWidget(root);
        CHIView(view).SetHIViewID(THIViewID{Code(code), 0});
        view->setGeometry(x, y, w, h);
    }
};

}  // namespace controllerwindow
