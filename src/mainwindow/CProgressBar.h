#pragma once

#include "framework/views/CPane.h"

#include <cstdint>

class QProgressBar;

// A progress bar pane over the system's progress bar. A negative total makes it indeterminate; a total
// of 0 shows it full. Lengths are computed in 64 bits, so a byte count of a whole disc is fine.
class CProgressBar : public CPane {
public:
    // A template height at or below this becomes one more.
    static constexpr int16_t kMinimumHeight = 13;
    // Ticks between two steps of the indeterminate animation.
    static constexpr uint32_t kAnimationTicks = 2;

    CProgressBar();
    ~CProgressBar() override;

    void IViewTemp(CView* enclosure, CBureaucrat* supervisor, const uint8_t* data, size_t length) override;
    virtual void IProgressBarX();
    virtual void UpdateProgressBar();
    virtual void AbsoluteUpdate(int64_t done);
    virtual void IncrementalUpdate(int64_t delta);
    virtual void SetTotalToDo(int64_t total);
    int64_t GetTotalDone() const { return fDone; }
    int64_t GetTotalToDo() const { return fTotal; }
    // The bar's length in pixels, out of the pane's width less 2.
    int32_t GetLength() const { return fLastLength; }
    QProgressBar* GetBar() const { return fBar; }

    void Draw(Rect* area) override;

protected:
    QWidget* MakeWidget(QWidget* parent) override;

private:
    int32_t FullLength() const;

    QProgressBar* fBar = nullptr;
    int64_t fTotal = 0;
    int64_t fDone = 0;
    int32_t fLastLength = 0;
    uint32_t fNextStepTick = 0;
};
