/*
 * Keeps one modal answerer for the process and calls it from the event loop with an offered window
 * and its request.
 */
#include "platform/windowing/Answering.h"

#include "platform/windowing/Events.h"

#include <QPointer>
#include <QTimer>
#include <utility>

namespace {
IModalAnswerer* sAnswerer = nullptr;
}

IModalAnswerer* SetModalAnswerer(IModalAnswerer* answerer)
{
    return std::exchange(sAnswerer, answerer);
}

IModalAnswerer* GetModalAnswerer()
{
    return sAnswerer;
}

void OfferToAnswerer(QWidget* window, const ModalRequest& request)
{
    if (sAnswerer == nullptr || window == nullptr)
        return;
    // A zero timer fires inside the modal loop that the caller is about to enter.
    QPointer<QWidget> guarded(window);
    // Both pointers are tested again when the timer fires, since the window or the answerer may be
    // gone by then.
    QTimer::singleShot(0, window, [guarded, request] {
        try {
            if (guarded != nullptr && sAnswerer != nullptr)
                sAnswerer->Answer(*guarded, request);
        } catch (...) {
            // An exception must not unwind through Qt's event loop.
            platform::ReportLoopFailure(std::current_exception());
        }
    });
}
