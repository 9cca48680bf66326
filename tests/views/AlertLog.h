#pragma once

#include "core/ui/UMessenger.h"

#include <vector>

// Records the alerts instead of showing them, with the parameter texts they were given; answers OK.
class AlertLog : public IAlertAnswerer {
public:
    AlertLog() { fBefore = SetAlertAnswerer(this); }
    ~AlertLog() override { SetAlertAnswerer(fBefore); }
    std::optional<int16_t> AnswerAlert(const AlertRequest& request) override
    {
        messages.push_back(request.message.Ref());
        params.push_back(UMessenger::Params());
        return 1;
    }
    std::vector<QString> messages;
    std::vector<AlertParams> params;

private:
    IAlertAnswerer* fBefore = nullptr;
};
