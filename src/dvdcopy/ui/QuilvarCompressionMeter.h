#pragma once

#include <QImage>
#include <QWidget>

// How much of the video's quality survives the fit: the picture of the empty meter, overlaid from the
// left by the picture of the full one in proportion to the level.
class QuilvarCompressionMeter : public QWidget {
public:
    explicit QuilvarCompressionMeter(QWidget* parent = nullptr);

    double GetLevel() const { return fLevel; }
    // Clamped to 0 .. 1; repaints.
    void SetLevel(double level);
    // The part of the bounds that shows the full picture.
    QRectF FullPart() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double fLevel = 0.0;
    QImage fFull;
    QImage fEmpty;
};
