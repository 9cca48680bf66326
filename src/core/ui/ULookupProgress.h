#pragma once

#include "core/threads/LXSocketAddress.h"

#include <memory>

class QWidget;

// The window a host lookup that keeps the main thread waiting shows: a busy bar and a Stop button.
class CLookupProgressWindow : public ILookupProgress {
public:
    CLookupProgressWindow();
    ~CLookupProgressWindow() override;
    CLookupProgressWindow(const CLookupProgressWindow&) = delete;
    CLookupProgressWindow& operator=(const CLookupProgressWindow&) = delete;

    // Lets the window draw and take clicks; throws kErrProgressProcAborted once Stop was pressed.
    void Advance() override;
    QWidget* Window() const;

private:
    class Impl;
    std::unique_ptr<Impl> fImpl;
};

// Makes the lookups of the thread layer show that window; Remove takes it away.
void InstallLookupProgress();
void RemoveLookupProgress();
