#include "mainwindow/CProgressBar.h"

#include "core/LException.h"
#include "core/threads/EventRecord.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"

#include <QProgressBar>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Where the height sits in a pane template.
constexpr size_t kTemplateHeightOffset = 8;

}  // namespace

CProgressBar::CProgressBar() = default;

CProgressBar::~CProgressBar() = default;

void CProgressBar::IViewTemp(CView* enclosure, CBureaucrat* supervisor, const uint8_t* data, size_t length)
{
    if (length < kTemplateHeightOffset + 2)
        LException::Throw(kErrParam);
    // A bar needs room for the system's own drawing of it.
    std::vector<uint8_t> copy(data, data + length);
    platform::BigEndianReader in(std::span<const uint8_t>(copy).subspan(kTemplateHeightOffset, 2));
    if (in.S16() < kMinimumHeight) {
        platform::BigEndianWriter out(std::span<uint8_t>(copy).subspan(kTemplateHeightOffset, 2));
        out.S16(kMinimumHeight);
    }
    CPane::IViewTemp(enclosure, supervisor, copy.data(), copy.size());
    IProgressBarX();
}

QWidget* CProgressBar::MakeWidget(QWidget* parent)
{
    fBar = new QProgressBar(parent);
    fBar->setTextVisible(false);
    fBar->setRange(0, 0);
    return fBar;
}

void CProgressBar::IProgressBarX()
{
    GetWidget();
    fTotal = 0;
    fDone = 0;
    fLastLength = 0;
    fNextStepTick = 0;
    SetTotalToDo(0);
}

int32_t CProgressBar::FullLength() const
{
    return std::max<int32_t>(fWidth - 2, 1);
}

void CProgressBar::SetTotalToDo(int64_t total)
{
    fTotal = total;
    fDone = 0;
    fLastLength = -1;
    fNextStepTick = 0;
    if (fBar != nullptr) {
        if (total < 0)
            fBar->setRange(0, 0);
        else
            fBar->setRange(0, FullLength());
    }
    UpdateProgressBar();
}

void CProgressBar::AbsoluteUpdate(int64_t done)
{
    fDone = done;
    UpdateProgressBar();
}

void CProgressBar::IncrementalUpdate(int64_t delta)
{
    if (fTotal >= 0) {
        fDone += delta;
        UpdateProgressBar();
        return;
    }
    // An unknown total: the bar keeps moving, at most every few ticks.
    const uint32_t now = TickCount();
    if (int32_t(now - fNextStepTick) < 0)
        return;
    fNextStepTick = now + kAnimationTicks;
    if (fBar != nullptr)
        fBar->update();
}

void CProgressBar::UpdateProgressBar()
{
    if (fTotal < 0)
        return;
    const int32_t full = FullLength();
    int32_t length = full;
    if (fTotal > 0) {
        // Worked out in double: a byte count of a whole disc times the width passes 2^63 on wide bars.
        const double share = std::trunc(double(full) * double(std::max<int64_t>(fDone, 0)) / double(fTotal));
        length = int32_t(std::min(share, double(full)));
    }
    if (length == fLastLength)
        return;
    fLastLength = length;
    if (fBar != nullptr)
        fBar->setValue(length);
}

void CProgressBar::Draw(Rect*)
{
    // The system's bar draws itself.
}
