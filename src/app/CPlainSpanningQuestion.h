#pragma once

#include "disc/CDiscSpanner.h"

// The question before a spanned set is written, as a plain alert: the window layer may install a
// richer one, and while none is installed the write flow asks this one.
class CPlainSpanningQuestion : public CSpanningQuestion {
public:
    bool ConfirmSpannedSet(const CDiscSpanner& spanner) override;
};

// Installs the plain question for its lifetime when no other question is installed.
class StSpanningQuestion {
public:
    StSpanningQuestion();
    ~StSpanningQuestion();
    StSpanningQuestion(const StSpanningQuestion&) = delete;
    StSpanningQuestion& operator=(const StSpanningQuestion&) = delete;

private:
    CPlainSpanningQuestion fPlain;
    bool fInstalled = false;
};
