/*
 * Paints one frame of the burn-progress scene from its input ports and publishes button edges and
 * animation state for the code outside. The constructor creates the ports with their defaults;
 * Render then gathers the frame's colours and fonts into a Look and draws from the card upwards,
 * each later part on top of it. Button layout happens inside drawing, so the published edges are
 * those of the latest frame. The only state of its own kept between frames is that of the sliding
 * status text, which StepTextAnimation advances by the seconds given to Render.
 */
#include "views/compositions/ZivaProgressComposition.h"

#include "core/types/TCFString.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMargin = 16;
constexpr double kButtonGap = 10;
constexpr double kButtonPadding = 14;
// A title 30 points wide needs 30 + 2 * 14 = 58, so its button gets 72; one 60 points wide gets
// 88.
constexpr double kMinimumButtonWidth = 72;
constexpr int16_t kProgressStrings = 8162;
constexpr int16_t kTurboTitle = 8;
// The currentItem value that turns the accent green. Comparing doubles with == works because small
// whole numbers are exact.
constexpr double kVerifying = 4;

// Blends each channel, alpha included: t = 0 gives a, t = 1 gives b. Nothing clamps t, so callers
// keep it within 0 to 1.
QColor Mix(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(
        float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
        float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

bool IsDark(const QPalette& palette)
{
    // Lightness runs from 0 to 255, so this splits it in the middle.
    return palette.color(QPalette::Window).lightness() < 128;
}

// Scene x units: -1 at the left edge, 1 at the right.
double ToUnits(double x, double width)
{
    // In a width of 400, x = 300 becomes 0.5, and FromUnits turns 0.5 back into 300. The width
    // test avoids a division by zero.
    return width > 0 ? x / width * 2.0 - 1.0 : 0;
}
double FromUnits(double units, double width)
{
    return (units + 1.0) * width / 2.0;
}

void DrawButton(QPainter& painter, const QPalette& palette, const QRectF& face, const QString& title,
                int look)
{
    // A look of 0 is inactive and 2 is pressed; any other value draws the normal face.
    const bool dark = IsDark(palette);
    const QColor accent = palette.color(QPalette::Highlight);
    QColor fill = Mix(palette.color(QPalette::Button), accent, look == 2 ? 0.45 : 0.12);
    QColor text = palette.color(QPalette::ButtonText);
    if (look == 0) {
        fill = Mix(palette.color(QPalette::Button), palette.color(QPalette::Window), 0.6);
        text = Mix(text, palette.color(QPalette::Window), 0.55);
    }
    QPainterPath shape;
    // The outline straddles its path, so the half-point inset keeps the 1-point line within the
    // face.
    shape.addRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    QLinearGradient shade(face.topLeft(), face.bottomLeft());
    // A factor of 100 leaves a colour unchanged. A pressed face runs from darker at the top to
    // plain at the bottom, which makes it look sunk in; the other looks are lighter at the top.
    shade.setColorAt(0, look == 2 ? fill.darker(110) : fill.lighter(dark ? 115 : 104));
    shade.setColorAt(1, look == 2 ? fill : fill.darker(dark ? 100 : 104));
    painter.fillPath(shape, shade);
    painter.setPen(QPen(Mix(palette.color(QPalette::Mid), accent, look == 2 ? 0.6 : 0.0), 1));
    painter.drawPath(shape);
    painter.setPen(text);
    painter.drawText(face.translated(0, look == 2 ? 1 : 0), Qt::AlignCenter, title);
}

}  // namespace

ZivaProgressComposition::ZivaProgressComposition()
{
    // Text ports start as empty strings and number ports as 0, so pause and turbo stay hidden
    // until their enabling inputs are set.
    for (const char* text : {"Caption", "pause_Caption", "completed", "remaining", "avgSpeed", "curSpeed",
                             "remainingString", "discInfo", "nextString", "currentString"})
        PublishInput(QString::fromLatin1(text), QString());
    for (const char* number :
         {"pause_Enable", "Start_Signal", "elapsed", "total", "currentWriteSpeed", "averageWriteSpeed",
          "currentItem", "Turbo", "turbo_blobs_Enable", "X_Offset", "pause_X_Offset", "turbo_X_Offset"})
        PublishInput(QString::fromLatin1(number), 0.0);
    // Starts at the normal look, since 0 would draw the buttons inactive.
    PublishInput(QStringLiteral("buttonState"), 1.0);
    PublishInput(QStringLiteral("pause_buttonState"), 1.0);
    PublishInput(QStringLiteral("Logo"), CompositionValue());
    // Nothing is animating at first, so the first status text may animate.
    PublishOutput(QStringLiteral("animationDone"), 1.0);
    // These have to hold doubles from the start: DrawButtons reads them with std::get<double>,
    // which throws on another type.
    for (const char* left : {"btnLeft", "pause_btnLeft", "turbo_btnLeft"})
        PublishOutput(QString::fromLatin1(left), 0.0);
}

void ZivaProgressComposition::Register()
{
    // Each call of the factory makes a new scene, so two surfaces never share a sliding text.
    UCompositions::RegisterScene(QString::fromLatin1(kSceneName),
                                 [] { return std::make_unique<ZivaProgressComposition>(); });
}

void ZivaProgressComposition::StepTextAnimation(double seconds)
{
    const QString direct = InputText(QStringLiteral("currentString"));
    const bool signal = InputNumber(QStringLiteral("Start_Signal")) != 0;
    // A non-empty currentString is shown at once, ends any slide and takes precedence over the
    // signal.
    if (!direct.isEmpty()) {
        fShownText = direct;
        fAnimationStart = -1;
    } else if (signal && !fSignalWasUp) {
        fIncomingText = InputText(QStringLiteral("nextString"));
        // Starting times must not be negative, because a negative fAnimationStart means that
        // nothing is sliding.
        fAnimationStart = seconds;
    }
    // Updated on the currentString path too, so a signal raised meanwhile does not start a late
    // slide once that text is cleared.
    fSignalWasUp = signal;
    // A clock that went back (the surface was made again) restarts the slide rather than jumping.
    if (fAnimationStart > seconds)
        fAnimationStart = seconds;
    // The incoming text becomes the resting one in the first frame at least 0.6 seconds after the
    // start, and animationDone goes back to 1 in that same frame.
    if (fAnimationStart >= 0 && seconds - fAnimationStart >= kTextAnimationSeconds) {
        fShownText = fIncomingText;
        fAnimationStart = -1;
    }
    SetOutput(QStringLiteral("animationDone"), fAnimationStart < 0 ? 1.0 : 0.0);
}

// Must measure with the font the buttons are drawn in, or titles will not fit their faces.
void ZivaProgressComposition::LayOutButtons(const QSizeF& size, const QFont& font)
{
    const QFontMetricsF metrics(font);
    const double width = size.width();
    // The buttons keep to the right half, where the view reads their edges.
    const double middle = width / 2 + 1;
    // Works leftwards from the right edge. At width 400, a cancel title 60 points wide gives a
    // right edge of 384 and a left edge of 296, published as 0.92 and 0.48.
    const auto place = [&](double right, const QString& title, const char* leftKey, const char* rightKey) {
        const double face =
            std::max(kMinimumButtonWidth, metrics.horizontalAdvance(title) + 2 * kButtonPadding);
        // On a narrow surface the button shrinks instead of crossing the middle. At width 300, a
        // pause button ending at 186 would start at 114, but is cut to start at 151.
        const double left = std::max(middle, right - face);
        SetOutput(QString::fromLatin1(leftKey), ToUnits(left, width));
        WriteBackInput(QString::fromLatin1(rightKey), ToUnits(right, width));
        return left;
    };
    const double cancelLeft =
        place(width - kMargin, InputText(QStringLiteral("Caption")), "btnLeft", "X_Offset");
    // Pause ends a gap to the left of cancel, so a longer cancel caption pushes it left; this is
    // why cancel is placed first.
    if (InputNumber(QStringLiteral("pause_Enable")) != 0)
        place(cancelLeft - kButtonGap, InputText(QStringLiteral("pause_Caption")), "pause_btnLeft",
              "pause_X_Offset");
    else {
        // Both edges at 0 tell the view that there is no button to hit, and wipe out the edges
        // from when it was shown.
        SetOutput(QStringLiteral("pause_btnLeft"), 0.0);
        WriteBackInput(QStringLiteral("pause_X_Offset"), 0.0);
    }
    if (InputNumber(QStringLiteral("Turbo")) != 0)
        place(width - kMargin, TCFString(kProgressStrings, kTurboTitle).Ref(), "turbo_btnLeft",
              "turbo_X_Offset");
    else {
        SetOutput(QStringLiteral("turbo_btnLeft"), 0.0);
        WriteBackInput(QStringLiteral("turbo_X_Offset"), 0.0);
    }
}

// The card.
void ZivaProgressComposition::DrawCard(QPainter& painter, const QSizeF& size, const Look& look)
{
    // Fills the whole surface, so it has to be drawn before everything else.
    const QRectF card(0, 0, size.width(), size.height());
    QLinearGradient ground(card.topLeft(), card.bottomLeft());
    ground.setColorAt(0, look.window.lighter(look.dark ? 118 : 103));
    ground.setColorAt(1, look.window.darker(look.dark ? 100 : 103));
    painter.fillRect(card, ground);
}

// The logo and the stage line; the text beside the logo starts at what this returns.
double ZivaProgressComposition::DrawStageLine(QPainter& painter, const QSizeF& size, const Look& look)
{
    double textLeft = kMargin;
    const CompositionValue& logoPort = GetInput(QStringLiteral("Logo"));
    // The port holds no image until one is set; get_if then yields null and the text starts at the
    // margin, 16. With a logo it starts at 62, past the 36-point picture and a gap of 10.
    if (const TCGImage* logo = std::get_if<TCGImage>(&logoPort); logo != nullptr && logo->Get() != nullptr) {
        painter.drawImage(QRectF(kMargin, 12, 36, 36), *logo->Get());
        textLeft += 46;
    }
    painter.setFont(look.bold);
    painter.setPen(look.ink);
    const QString stage = InputText(QStringLiteral("discInfo"));
    painter.drawText(QRectF(textLeft, 10, size.width() - textLeft - kMargin, 20),
                     Qt::AlignLeft | Qt::AlignVCenter, stage);
    return textLeft;
}

// The status line; a new one slides up into place while the old one leaves.
void ZivaProgressComposition::DrawStatusLine(QPainter& painter, const QSizeF& size, const Look& look,
                                             double textLeft, double seconds)
{
    // Advances the slide before its state is read below. This is the only call, so the slide moves
    // once per rendered frame.
    StepTextAnimation(seconds);
    painter.setFont(look.font);
    const QRectF statusBox(textLeft, 30, size.width() - textLeft - kMargin, 20);
    painter.save();
    // Hides the parts of both texts that have moved out of the line, which would otherwise run
    // over the stage line and the bar.
    painter.setClipRect(statusBox);
    if (fAnimationStart >= 0) {
        const double t = std::clamp((seconds - fAnimationStart) / kTextAnimationSeconds, 0.0, 1.0);
        // Fast at first, then slowing down. Halfway through, t = 0.5 gives 0.75: the old text is
        // 15 points up and mostly faded, the new one 5 points below its place.
        const double eased = 1 - (1 - t) * (1 - t);
        painter.setPen(Mix(look.ink, look.window, eased));
        painter.drawText(statusBox.translated(0, -20 * eased), Qt::AlignLeft | Qt::AlignVCenter, fShownText);
        painter.setPen(Mix(look.window, look.ink, eased));
        painter.drawText(statusBox.translated(0, 20 * (1 - eased)), Qt::AlignLeft | Qt::AlignVCenter,
                         fIncomingText);
    } else {
        painter.setPen(look.ink);
        painter.drawText(statusBox, Qt::AlignLeft | Qt::AlignVCenter, fShownText);
    }
    painter.restore();
}

// The progress of the write; an unknown total shows a moving band.
void ZivaProgressComposition::DrawProgressBar(QPainter& painter, const QSizeF& size, const Look& look,
                                              double done, double total, double seconds)
{
    const QRectF trough(kMargin, 60, size.width() - 2 * kMargin, 12);
    QPainterPath troughShape;
    troughShape.addRoundedRect(trough, 6, 6);
    painter.fillPath(troughShape, Mix(look.window, look.ink, look.dark ? 0.18 : 0.10));
    painter.save();
    // The fills below are plain rectangles or reach the ends of the trough; the clip gives them
    // its rounded corners.
    painter.setClipPath(troughShape);
    QRectF bar = trough;
    if (total > 0) {
        // Render limits done to 0 through total, so the bar never outgrows the trough. With a
        // trough of 368 points, 30 of 120 fills 92.
        bar.setWidth(trough.width() * done / total);
    } else {
        // Swings from one end to the other and back, always in sight.
        const double band = trough.width() / 4;
        // Swing runs between 0 and 1, and only the space left over by the band is multiplied by
        // it, so the band stops exactly at either end.
        const double swing = 0.5 + 0.5 * std::sin(seconds * 2.0);
        bar = QRectF(trough.left() + swing * (trough.width() - band), trough.top(), band, trough.height());
    }
    QLinearGradient fill(bar.topLeft(), bar.bottomLeft());
    fill.setColorAt(0, look.accent.lighter(120));
    fill.setColorAt(1, look.accent);
    if (total > 0) {
        painter.fillRect(bar, fill);
    } else {
        QPainterPath pill;
        pill.addRoundedRect(bar, bar.height() / 2, bar.height() / 2);
        painter.fillPath(pill, fill);
    }
    // A soft sheen travels along the filled part while the write goes on.
    if (total > 0 && bar.width() > 24) {
        // The centre moves at 80 points a second from 20 before the bar to 20 past it. The sheen
        // reaches 20 to each side, so it enters and leaves unseen rather than popping up at the
        // ends.
        const double x = bar.left() + std::fmod(seconds * 80.0, bar.width() + 40) - 20;
        QLinearGradient sheen(QPointF(x - 20, 0), QPointF(x + 20, 0));
        sheen.setColorAt(0, QColor(255, 255, 255, 0));
        sheen.setColorAt(0.5, QColor(255, 255, 255, 70));
        sheen.setColorAt(1, QColor(255, 255, 255, 0));
        painter.fillRect(bar, sheen);
    }
    painter.restore();
    // Drawn after the restore, since the clip would cut away the outer half of the line.
    painter.setPen(QPen(Mix(look.window, look.ink, 0.3), 1));
    painter.drawPath(troughShape);
}

// Percentage and the remaining time under the bar, and the speeds under the buttons.
void ZivaProgressComposition::DrawTimesAndSpeeds(QPainter& painter, const QSizeF& size, const Look& look,
                                                 double done, double total)
{
    painter.setFont(look.small);
    painter.setPen(look.faint);
    const QRectF under(kMargin, 76, size.width() - 2 * kMargin, 18);
    if (total > 0) {
        // Truncated, not rounded, so 999 of 1000 shows 99% and 100% appears only when the write is
        // complete.
        const int percent = int(done * 100 / total);
        painter.drawText(under, Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("%1% %2").arg(percent).arg(InputText(QStringLiteral("completed"))));
    }
    // The remaining time, with its label only once there is a time to show.
    const QString time = InputText(QStringLiteral("remainingString"));
    // Trimming removes the leading space left when the label is empty.
    const QString remaining =
        time.isEmpty() ? QString() : (InputText(QStringLiteral("remaining")) + u' ' + time).trimmed();
    painter.drawText(under, Qt::AlignRight | Qt::AlignVCenter, remaining);

    // Speeds, on their own line under the buttons.
    QStringList speeds;
    for (const auto& [label, value] :
         {std::pair{"curSpeed", "currentWriteSpeed"}, std::pair{"avgSpeed", "averageWriteSpeed"}}) {
        const double speed = InputNumber(QString::fromLatin1(value));
        // A speed of 0 is left out along with its label, so the line stays empty until there is
        // something to report. Three significant digits turn 12.34 into 12.3.
        if (speed > 0)
            speeds << QStringLiteral("%1 %2\u00d7")
                          .arg(InputText(QString::fromLatin1(label)))
                          .arg(speed, 0, 'g', 3);
    }
    painter.drawText(QRectF(kMargin, kButtonBottom + 6, size.width() - 2 * kMargin, 20),
                     Qt::AlignLeft | Qt::AlignVCenter, speeds.join(QStringLiteral("    ")));
}

// The buttons.
void ZivaProgressComposition::DrawButtons(QPainter& painter, const QSizeF& size, const QPalette& palette,
                                          const Look& look, double seconds)
{
    painter.setFont(look.font);
    // Has to come before any call of face, which reads the edges this publishes.
    LayOutButtons(size, look.font);
    const auto face = [&](const char* leftKey, const char* rightKey, double top, double bottom) {
        const CompositionValue& left = GetOutput(QString::fromLatin1(leftKey));
        return QRectF(QPointF(FromUnits(std::get<double>(left), size.width()), top),
                      QPointF(FromUnits(InputNumber(QString::fromLatin1(rightKey)), size.width()), bottom));
    };
    DrawButton(painter, palette, face("btnLeft", "X_Offset", kButtonTop, kButtonBottom),
               InputText(QStringLiteral("Caption")), int(InputNumber(QStringLiteral("buttonState"))));
    if (InputNumber(QStringLiteral("pause_Enable")) != 0)
        DrawButton(painter, palette, face("pause_btnLeft", "pause_X_Offset", kButtonTop, kButtonBottom),
                   InputText(QStringLiteral("pause_Caption")),
                   int(InputNumber(QStringLiteral("pause_buttonState"))));
    if (InputNumber(QStringLiteral("Turbo")) != 0) {
        // Turbo is always drawn in the normal look; it has no port for a button state.
        const QRectF turbo = face("turbo_btnLeft", "turbo_X_Offset", kTurboTop, kTurboBottom);
        DrawButton(painter, palette, turbo, TCFString(kProgressStrings, kTurboTitle).Ref(), 1);
        // While the hardware encoder works, three blobs pulse beside its button.
        if (InputNumber(QStringLiteral("turbo_blobs_Enable")) != 0) {
            for (int blob = 0; blob < 3; ++blob) {
                // Each blob lags the one before it by 0.9 radians, so the pulse appears to run
                // away from the button. Alpha stays between 0.3 and 1, so none vanishes entirely.
                const double pulse = 0.5 + 0.5 * std::sin(seconds * 5.0 - blob * 0.9);
                QColor colour = look.accent;
                colour.setAlphaF(float(0.3 + 0.7 * pulse));
                painter.setPen(Qt::NoPen);
                // Set only after the last DrawButton, whose drawPath would fill the face with the
                // current brush.
                painter.setBrush(colour);
                painter.drawEllipse(QPointF(turbo.left() - 16 - blob * 14, turbo.center().y()), 4, 4);
            }
        }
    }
}

bool ZivaProgressComposition::Render(QPainter& painter, const QSizeF& size, double seconds)
{
    if (size.isEmpty())
        return false;
    const QPalette& palette = Palette();
    const bool dark = IsDark(palette);
    const QColor window = palette.color(QPalette::Window);
    const QColor ink = palette.color(QPalette::WindowText);
    const QColor faint = Mix(ink, window, 0.45);
    const bool verifying = InputNumber(QStringLiteral("currentItem")) == kVerifying;
    const QColor accent = verifying ? QColor(dark ? QColor(90, 180, 120) : QColor(40, 140, 80))
                                    : palette.color(QPalette::Highlight);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    // The painter's font is read before any part changes it. The bold and small fonts scale its
    // point size, so it must be sized in points: pointSizeF returns -1 for a font sized in pixels.
    Look look{dark, window, ink, faint, accent, painter.font(), {}, {}};
    look.bold = look.font;
    look.bold.setBold(true);
    look.bold.setPointSizeF(look.font.pointSizeF() * 1.15);
    look.small = look.font;
    look.small.setPointSizeF(look.font.pointSizeF() * 0.9);

    DrawCard(painter, size, look);
    const double textLeft = DrawStageLine(painter, size, look);
    DrawStatusLine(painter, size, look, textLeft, seconds);
    // How far the write has come, of a total that may be unknown (0).
    const double total = InputNumber(QStringLiteral("total"));
    // The inner max keeps the upper bound from falling below the lower, which std::clamp requires.
    // An elapsed 130 of 120 counts as 120, and an unknown total makes done 0.
    const double done = std::clamp(InputNumber(QStringLiteral("elapsed")), 0.0, std::max(total, 0.0));
    DrawProgressBar(painter, size, look, done, total, seconds);
    DrawTimesAndSpeeds(painter, size, look, done, total);
    DrawButtons(painter, size, palette, look, seconds);
    return true;
}
