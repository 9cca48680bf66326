#pragma once

#include "videodisc/dv/CTimedAction.h"

#include <memory>

class CDLOGDirector;

// Dialog 6001, shown while the liveness check of a camcorder waits for the camera to answer. The main
// thread does not take events meanwhile, so the dialog is drawn at once.
class CCameraNotAnsweringNotice : public FWDV_AliveCheck::Notice {
public:
    static constexpr int16_t kDLOG = 6001;

    CCameraNotAnsweringNotice();
    ~CCameraNotAnsweringNotice() override;
    CDLOGDirector* GetDirector() const { return fDirector.get(); }

    // Makes the checks of every camera show it; once, for the program.
    static void Install();

private:
    std::unique_ptr<CDLOGDirector> fDirector;
};
