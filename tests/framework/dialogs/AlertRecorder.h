/*
 * Stands in for the user at alerts while it lives and gives the previous answerer back when it
 * ends, so overlapping recorders must end in reverse order.
 */
#pragma once

#include "core/ui/UMessenger.h"

#include <QString>

#include <optional>
#include <vector>

// Answers each alert with its default button and keeps what it said.
class AlertRecorder : public IAlertAnswerer {
public:
    AlertRecorder() { fPrevious = SetAlertAnswerer(this); }
    ~AlertRecorder() override { SetAlertAnswerer(fPrevious); }
    AlertRecorder(const AlertRecorder&) = delete;
    AlertRecorder& operator=(const AlertRecorder&) = delete;
    std::optional<int16_t> AnswerAlert(const AlertRequest& request) override
    {
        // Both lists grow together, so one index names one alert.
        said.push_back(request.message.Ref());
        explained.push_back(request.explanation.Ref());
        return int16_t(1);
    }
    std::vector<QString> said;
    std::vector<QString> explained;

private:
    IAlertAnswerer* fPrevious = nullptr;
};
