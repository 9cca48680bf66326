#pragma once

#include "core/ui/UMessenger.h"

#include <QString>

#include <optional>
#include <vector>

// Records the alerts instead of showing them: what each said, its explanation, its details, the
// parameter texts it was given and its icon's type. Answers each with its first button.
class AlertLog : public IAlertAnswerer {
public:
    AlertLog() { fBefore = SetAlertAnswerer(this); }
    ~AlertLog() override { SetAlertAnswerer(fBefore); }
    AlertLog(const AlertLog&) = delete;
    AlertLog& operator=(const AlertLog&) = delete;
    std::optional<int16_t> AnswerAlert(const AlertRequest& request) override
    {
        messages.push_back(request.message.Ref());
        explanations.push_back(request.explanation.Ref());
        details.push_back(request.details.Ref());
        params.push_back(UMessenger::Params());
        types.push_back(request.alertType);
        return int16_t(1);
    }
    std::vector<QString> messages;
    std::vector<QString> explanations;
    std::vector<QString> details;
    std::vector<AlertParams> params;
    std::vector<int16_t> types;

private:
    IAlertAnswerer* fBefore = nullptr;
};
