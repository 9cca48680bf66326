#pragma once

// What the back-end tests of the copy share: alerts that remember what they were asked, and a progress
// display that remembers what it was shown and can press Stop.

#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "dvdcopy/QuilvarAlerts.h"
#include "platform/Errors.h"
#include "platform/Resources.h"

#include <array>
#include <atomic>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

class RecordedAlerts : public IQuilvarAlerts {
public:
    RecordedAlerts() : fPrevious(SetQuilvarAlerts(this)) {}
    ~RecordedAlerts() override { SetQuilvarAlerts(fPrevious); }

    void PostMessage(int16_t list, int16_t index, const QuilvarParams& params) override
    {
        std::lock_guard<std::mutex> lock(fMutex);
        messages.push_back(index);
        texts.push_back(TCFString(list, index).PlugParams(params[0], params[1], params[2], params[3]).UTF8());
    }
    void PostFailureAt(int16_t list, int16_t index, const QuilvarParams& params, int32_t code,
                       const std::string& place) override
    {
        {
            std::lock_guard<std::mutex> lock(fMutex);
            places.push_back(place);
        }
        IQuilvarAlerts::PostFailureAt(list, index, params, code, place);
    }
    int16_t PresentAlert(int16_t alertID, int16_t cancelItem, const QuilvarParams& params) override
    {
        std::lock_guard<std::mutex> lock(fMutex);
        alerts.push_back(alertID);
        alertParams.push_back({params[0].UTF8(), params[1].UTF8(), params[2].UTF8()});
        alertTexts.push_back(AlertText(alertID, params));
        return answer != 0 ? answer : cancelItem;
    }
    std::unique_ptr<CProgressIndicator> MakeProgressSheet() override { return nullptr; }

    std::mutex fMutex;
    std::vector<int16_t> messages;
    std::vector<std::string> texts;
    std::vector<std::string> places;  // of the messages that came with the place of their failure
    std::vector<int16_t> alerts;
    std::vector<std::array<std::string, 3>> alertParams;  // the first three texts put into each alert
    std::vector<std::string> alertTexts;                  // each alert's sentences as the user reads them
    int16_t answer = 0;

private:
    // The "text:" lines of the alert's resource, with the parameters put in.
    static std::string AlertText(int16_t alertID, const QuilvarParams& params)
    {
        const auto bytes = platform::GetCompiledFile("alerts/" + std::to_string(alertID) + ".txt");
        std::istringstream lines(bytes ? std::string(bytes->begin(), bytes->end()) : std::string());
        std::string text;
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("text: ", 0) == 0)
                text += TCFString(line.substr(6), kCFStringEncodingUTF8)
                            .PlugParams(params[0], params[1], params[2], params[3])
                            .UTF8() +
                        "\n";
        return text;
    }

    IQuilvarAlerts* fPrevious = nullptr;
};

// Shown on the main thread; after `stopAfter` progress values it asks to stop.
class RecordedProgress : public CProgressIndicator {
public:
    void CheckCancelCondition() override
    {
        if (cancelled)
            LException::Throw(kErrUserCanceled);
    }
    void Cancel() override { cancelled = true; }
    void SetTotalToDo(int64_t total) override { totals.push_back(total); }
    void SetProgress(int64_t done) override
    {
        values.push_back(done);
        lastValue = done;
        ++progressCalls;
        if (stopAfter > 0 && static_cast<int>(values.size()) >= stopAfter)
            cancelled = true;
    }
    void SetString(const TCFString& text, bool) override { strings.push_back(text.UTF8()); }
    void SetTimer(double rate) override { rates.push_back(rate); }

    std::vector<int64_t> totals;
    std::vector<int64_t> values;
    std::vector<std::string> strings;
    std::vector<double> rates;
    std::atomic<int> progressCalls{0};
    std::atomic<int64_t> lastValue{-1};
    std::atomic<bool> cancelled{false};
    int stopAfter = 0;
};
