#pragma once

#include "views/gl/TComposition.h"

#include <QColor>
#include <QFont>
#include <QPalette>

// The burn-progress animation: a caption and logo, the status line that slides in when it changes,
// the progress of the write with its times and speeds, and the cancel, pause and turbo buttons. The
// keys are those the progress pane, the document and the progress view use.
//
// Inputs: "Caption", "Logo", "pause_Caption", "pause_Enable", "completed", "remaining", "avgSpeed",
// "curSpeed", "remainingString", "discInfo", "nextString", "currentString", "Start_Signal", "elapsed",
// "total", "currentWriteSpeed", "averageWriteSpeed", "currentItem", "Turbo", "turbo_blobs_Enable",
// "buttonState", "pause_buttonState", and the right edges of the buttons, which the scene lays out
// itself and writes back: "X_Offset", "pause_X_Offset", "turbo_X_Offset".
// Outputs: "animationDone", and the left edges "btnLeft", "pause_btnLeft", "turbo_btnLeft".
//
// Button edges are in the scene's x units: -1 at the left edge of the surface, 1 at the right. The
// buttons stand in rows fixed in points from the top: cancel and pause 102 to 125, turbo 157 to 177.
class ZivaProgressComposition : public TComposition {
public:
    static constexpr const char* kSceneName = "ZivaProgress";
    static constexpr double kTextAnimationSeconds = 0.6;
    static constexpr int kButtonTop = 102;
    static constexpr int kButtonBottom = 125;
    static constexpr int kTurboTop = 157;
    static constexpr int kTurboBottom = 177;

    ZivaProgressComposition();
    bool Render(QPainter& painter, const QSizeF& size, double seconds) override;

    static void Register();

private:
    void StepTextAnimation(double seconds);
    void LayOutButtons(const QSizeF& size, const QFont& font);

    // The colours and fonts of one frame, from the palette and the painter's font.
    struct Look {
        bool dark = false;
        QColor window;
        QColor ink;
        QColor faint;
        QColor accent;
        QFont font;
        QFont bold;
        QFont small;
    };
    static void DrawCard(QPainter& painter, const QSizeF& size, const Look& look);
    double DrawStageLine(QPainter& painter, const QSizeF& size, const Look& look);
    void DrawStatusLine(QPainter& painter, const QSizeF& size, const Look& look, double textLeft,
                        double seconds);
    static void DrawProgressBar(QPainter& painter, const QSizeF& size, const Look& look, double done,
                                double total, double seconds);
    void DrawTimesAndSpeeds(QPainter& painter, const QSizeF& size, const Look& look, double done,
                            double total);
    void DrawButtons(QPainter& painter, const QSizeF& size, const QPalette& palette, const Look& look,
                     double seconds);

    // The status line: the text shown, the one coming in, and when its animation started (-1: none).
    QString fShownText;
    QString fIncomingText;
    double fAnimationStart = -1;
    bool fSignalWasUp = false;
};
