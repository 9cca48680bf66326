/*
 * Composes one menu page in an off-screen image and writes it as a still movie. StartPicture makes
 * the image and its painter, AddItems draws the page, StopPicture ends the painter, and the dump
 * methods scale the result into a frame for the movie writer. During AddItems the image first
 * serves as scratch space: the background and each preview are drawn into it and cut out as
 * external layers, then it is cleared, the theme's layers are composed into it, and the text goes
 * on top. The picture number set on the way becomes the file name.
 */
#include "authoring/vcd/CVideoMenuPicture.h"

#include "authoring/menus/UDVDMenuSettings.h"
#include "authoring/themes/CPSExternalLayerList.h"
#include "authoring/themes/CPSFile.h"
#include "authoring/themes/CVeskoTheme.h"
#include "core/LException.h"
#include "media/convert/UMediaConverter.h"
#include "platform/Errors.h"
#include "platform/FontNames.h"
#include "platform/media/StillMovie.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
// Lies between 4:3 (about 1.33) and 16:9 (about 1.78), so it tells the two display shapes apart.
constexpr double kWideAspectAbove = 1.5;
// A dimmed item is shown under half-transparent black.
constexpr int kDimAlpha = 128;

QRect ToQRect(const Rect& r)
{
    // QRect takes a width and a height here, not a right and bottom edge, hence the differences.
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// The font of a text layer: its family, or the family of the installed font of that PostScript name.
QFont FontFor(const PSTextInfo& info)
{
    const std::string name(info.fontName.data());
    std::string family;
    bool bold = (info.style & PSTextInfo::kTextBold) != 0;
    bool italic = (info.style & PSTextInfo::kTextItalic) != 0;
    bool faceBold = false;
    bool faceItalic = false;
    if (platform::FindFontByPostScriptName(name.c_str(), family, faceBold, faceItalic) == kNoErr) {
        // Either source can make the font bold or italic: the layer's style flags or the installed
        // face itself.
        bold = bold || faceBold;
        italic = italic || faceItalic;
    } else {
        // A PostScript name of a font not installed here ("Helvetica-Bold") asks for its family, which
        // fontconfig then stands in for.
        const size_t hyphen = name.find('-');
        family = hyphen != std::string::npos && hyphen > 0 ? name.substr(0, hyphen) : name;
    }
    QFont font(QString::fromStdString(family));
    // Qt accepts only pixel sizes above zero, so a layer without a usable size gets 1.
    font.setPixelSize(std::max<int>(info.size, 1));
    font.setBold(bold);
    font.setItalic(italic);
    // Pair kerning comes only from some font formats (an OpenType face has it, the Type 1 face of the
    // same family does not), so a caption's width would change with the file the system picks.
    font.setKerning(false);
    return font;
}

// Drops the top eight alpha bits, so text is drawn solid whatever alpha the colour carries.
QColor Opaque(uint32_t argb)
{
    return QColor(int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF));
}

}  // namespace

CVideoMenuPicture::CVideoMenuPicture(UVideoStills::EStillSettings s, const tVideoMenuMeasurements* layout,
                                     const CPSFile* file)
    : fStillSetting(s), fLayout(layout), fThemeFile(file)
{
}

CVideoMenuPicture::~CVideoMenuPicture()
{
    DisposeMembers();
}

void CVideoMenuPicture::RequireThemeAndLayout() const
{
    if (!fThemeFile || !fLayout)
        LException::Throw(kErrNilPointer);
}

void CVideoMenuPicture::StartPicture()
{
    // Allows a second start on the same object: the old painter is ended before the image it
    // paints on is replaced.
    DisposeMembers();
    RequireThemeAndLayout();
    const QRect page = ToQRect(fLayout->imageRect);
    if (page.width() <= 0 || page.height() <= 0)
        LException::Throw(kErrParam);
    fWorld = QImage(page.width(), page.height(), QImage::Format_ARGB32);
    if (fWorld.isNull()) {
        DisposeMembers();
        LException::Throw(kErrNotEnoughMemory);
    }
    // An empty picture is black: the filler shows nothing else.
    fWorld.fill(0);
    fContext = std::make_unique<QPainter>();
    if (!fContext->begin(&fWorld)) {
        DisposeMembers();
        LException::Throw(kErrNilPointer);
    }
}

void CVideoMenuPicture::StopPicture()
{
    // The image stays after this call, so the picture can still be written. Repeated calls do
    // nothing.
    if (fContext && fContext->isActive())
        fContext->end();
}

void CVideoMenuPicture::DisposeMembers()
{
    // The painter must let go of the image before the image is replaced, so this order matters.
    if (fContext && fContext->isActive())
        fContext->end();
    fContext.reset();
    fWorld = QImage();
}

// Works in two passes over the items, because the previews need the image as scratch space before
// the page itself is composed in it. The list handed to the theme file holds layer numbers: a
// positive one stands for the theme's own layer, a negative one for a layer whose pixels were put
// in `external`.
void CVideoMenuPicture::AddItems(const VideoMenuItem* items, int32_t selected, bool dim, int32_t first,
                                 int32_t last, bool backward, bool forward, const TCFString& title)
{
    RequireThemeAndLayout();
    if (fWorld.isNull() || !fContext)
        LException::Throw(kErrNilPointer);
    const tVideoMenuMeasurements& layout = *fLayout;
    // Keeps every index into the layout's fixed set of buttons in range, even if its button count
    // is larger than the set or negative.
    const int32_t perPage = std::clamp<int32_t>(layout.buttonCount, 0, int32_t(layout.buttons.size()));
    std::vector<int16_t> layers;
    if (layout.backgroundLayer > 0)
        layers.push_back(layout.backgroundLayer);
    fContext->setRenderHint(QPainter::SmoothPixmapTransform, true);
    CPSExternalLayerList external;

    // The user's menu background takes the place of the theme's own.
    TFSSpec backgroundSpec;
    QImage background;
    UDVDMenu::GetDVDBackground(backgroundSpec, background, true,
                               fThemeFile->GetDisplayAspectRatio() > kWideAspectAbove);
    if (!background.isNull() && layout.backgroundLayer > 0) {
        CPSFile::FillGWorldPixels(fWorld, kWhite);
        // The theme's background was the first entry pushed, so front() is that layer; its negated
        // number now refers to the cut made below.
        layers.front() = int16_t(-layers.front());
        fContext->drawImage(QRect(0, 0, fWorld.width(), fWorld.height()), background);
        ARGBBuffer cut = fThemeFile->ExtractLayerDataFromGWorld(fWorld, layout.backgroundLayer);
        if (cut.IsEmpty())
            LException::Throw(kErrNilPointer);
        external.AddLayerData(std::move(cut), layout.backgroundLayer);
    }

    // With first 7 and six buttons, last is at most 12. A last below first leaves shown at 0, and
    // the page is drawn without items.
    last = std::min(last, first + perPage - 1);
    const int32_t shown = std::max(last - first + 1, 0);
    // Buttons count from 1 on each page while items count through the list: with first 7, button 2
    // shows item 8, taken from items[1].
    for (int32_t k = 1; k <= shown; ++k)
        DrawAssetPicture(items[k - 1], k, first + k - 1 == selected, dim, external);

    for (int32_t k = 1; k <= shown; ++k) {
        const tMenuButtonMeasurements& button = layout.buttons[size_t(k - 1)];
        if (button.backgroundLayer > 0)
            layers.push_back(button.backgroundLayer);
        // Only a frame that received a picture is listed: an empty one would end the composition.
        if (button.imageLayer > 0 && external.GetLayerData(button.imageLayer))
            layers.push_back(int16_t(-button.imageLayer));
        if (button.frameLayer > 0)
            layers.push_back(button.frameLayer);
        if (first + k - 1 == selected && button.selectedFrameLayer > 0)
            layers.push_back(button.selectedFrameLayer);
    }
    if (backward && layout.navigation.backward.layer > 0)
        layers.push_back(layout.navigation.backward.layer);
    if (forward && layout.navigation.forward.layer > 0)
        layers.push_back(layout.navigation.forward.layer);
    for (int32_t i = 0; i < std::clamp<int32_t>(layout.includeCount, 0, int32_t(layout.includeLayers.size()));
         ++i)
        if (layout.includeLayers[size_t(i)] > 0)
            layers.push_back(layout.includeLayers[size_t(i)]);

    // Wipes what the background and the previews left in the image before the page is composed.
    CPSFile::FillGWorldPixels(fWorld, kWhite);
    const int32_t result =
        fThemeFile->DrawLayerListInGWorldX(fWorld, int16_t(layers.size()), layers.data(), &external);
    if (result != 0)
        LException::Throw(result);

    // Text comes after the composition, which starts from a cleared image and would otherwise lose
    // it.
    DrawPictureTitle(title);
    for (int32_t k = 1; k <= shown; ++k) {
        const int32_t item = first + k - 1;
        // The number is taken from the selected item alone. If that item is not on this page, the
        // earlier number stays.
        if (item == selected)
            fPictureNumber = PictureNumber(item, dim);
        DrawNumberForRemote(k, item, item == selected);
        for (int32_t line = 1; line <= 3; ++line)
            DrawAssetText(items[k - 1], k, line);
    }
}

// Fits the preview into the button's picture frame and stores the result in `external` under the
// frame's layer number. Returning early without storing anything is how AddItems learns that the
// frame is to be left out of its list.
void CVideoMenuPicture::DrawAssetPicture(const VideoMenuItem& item, int32_t button, bool selected, bool dim,
                                         CPSExternalLayerList& external)
{
    RequireThemeAndLayout();
    if (button < 1 || button > fLayout->buttonCount || !fContext)
        return;
    const tMenuButtonMeasurements& measures = fLayout->buttons[size_t(button - 1)];
    if (item.preview.isNull() || measures.imageLayer <= 0)
        return;
    const QRect area = ToQRect(fThemeFile->GetLayerRect(measures.imageLayer));
    if (area.isEmpty())
        return;
    CPSFile::FillGWorldPixels(fWorld, kWhite);
    // The black shows as bars wherever the preview's shape differs from the frame's.
    fContext->fillRect(area, Qt::black);
    // The fields run top, left, bottom, right, so the height comes before the width. Both are held
    // to 32767, the largest value a 16-bit coordinate can take.
    const Rect source{0, 0, int16_t(std::min(item.preview.height(), 32767)),
                      int16_t(std::min(item.preview.width(), 32767))};
    Rect fitted = UMediaConverter::GetCorrectedMediaRect(source, area.width(), area.height());
    // The fitted rectangle is worked out from the frame's size alone, so it is moved to the
    // frame's place on the page.
    const QRect target = ToQRect(fitted).translated(area.topLeft());
    fContext->drawImage(target, item.preview);
    // The shade covers the whole frame, bars included, and only for the selected item; the other
    // items on a dimmed page keep their brightness.
    if (selected && dim)
        fContext->fillRect(area, QColor(0, 0, 0, kDimAlpha));
    ARGBBuffer cut = fThemeFile->ExtractLayerDataFromGWorld(fWorld, measures.imageLayer);
    if (cut.IsEmpty())
        LException::Throw(kErrNilPointer);
    external.AddLayerData(std::move(cut), measures.imageLayer);
}

// Draws one line without wrapping or shrinking it. Text wider than the rectangle runs over its
// edge: on the right by default, on the left when right-aligned, on both sides when centred.
void CVideoMenuPicture::DrawTextInRect(const PSTextInfo& info, const QRectF& rect, const TCFString& text)
{
    if (!fContext || text.IsEmpty() || info.fontName[0] == 0 || rect.isEmpty())
        return;
    const QString words = QString::fromStdString(text.UTF8());
    const QFont font = FontFor(info);
    const QFontMetrics metrics(font);
    const QRect bounds = metrics.tightBoundingRect(words);  // top above the baseline, negative
    const int advance = metrics.horizontalAdvance(words);
    const int left = int(rect.left());
    const int width = int(rect.width());
    // With left 50, width 200 and an advance of 120, x is 50 by default, 130 for justification 1
    // and 90 for justification 2.
    int x = left;
    if (info.justification == 1)
        x = left + width - advance;
    else if (info.justification == 2)
        x = left + (width - advance) / 2;
    // The baseline that centres the text's own ink in the rectangle.
    const int ascent = -bounds.top();
    // QRect's bottom() is the last row inside the rectangle, so one is added to get the extent
    // below the baseline. For a rectangle from 100 to 140 with ascent 14 and descent 4, y is 140 -
    // 4 - (40 - 18) / 2 = 125, which leaves 11 rows free above and below the ink.
    const int descent = bounds.bottom() + 1;
    const int y = int(rect.bottom()) - descent - (int(rect.height()) - ascent - descent) / 2;
    fContext->setFont(font);
    // The shadow's offsets count upwards, as the theme document measures them.
    if (info.shadowEnabled) {
        fContext->setPen(Qt::black);
        // The shadow is drawn first so that the text covers it. Subtracting the vertical offset
        // moves a positive one up, since y grows downwards in Qt.
        fContext->drawText(QPoint(x + info.shadowOffsetX, y - info.shadowOffsetY), words);
    }
    fContext->setPen(Opaque(info.color));
    fContext->drawText(QPoint(x, y), words);
}

void CVideoMenuPicture::DrawPictureTitle(const TCFString& title)
{
    RequireThemeAndLayout();
    if (fLayout->titleLayer <= 0)
        return;
    DrawTextInRect(fLayout->titleText, QRectF(ToQRect(fThemeFile->GetLayerRect(fLayout->titleLayer))), title);
}

// `number` is the item's position in the whole list, not on the page: with six buttons a page, the
// first button of the second page shows 7.
void CVideoMenuPicture::DrawNumberForRemote(int32_t button, int32_t number, bool)
{
    RequireThemeAndLayout();
    if (button < 1 || button > fLayout->buttonCount)
        return;
    const tMenuButtonMeasurements& measures = fLayout->buttons[size_t(button - 1)];
    if (measures.numberLayer <= 0)
        return;
    DrawTextInRect(measures.numberText, QRectF(ToQRect(fThemeFile->GetLayerRect(measures.numberLayer))),
                   TCFString(std::to_string(number)));
}

void CVideoMenuPicture::DrawAssetText(const VideoMenuItem& item, int32_t button, int32_t line)
{
    RequireThemeAndLayout();
    if (button < 1 || button > fLayout->buttonCount || line < 1 || line > 3)
        return;
    const tMenuButtonMeasurements& measures = fLayout->buttons[size_t(button - 1)];
    // Caption lines count from 1, the layout's arrays from 0. A line without a layer in the theme
    // is skipped.
    const int16_t layer = measures.textLayers[size_t(line - 1)];
    if (layer <= 0)
        return;
    DrawTextInRect(measures.texts[size_t(line - 1)], QRectF(ToQRect(fThemeFile->GetLayerRect(layer))),
                   item.lines[line - 1]);
}

TFSSpec CVideoMenuPicture::DumpToFolder(const TFSSpec& folder, uint32_t type)
{
    if (type != kVideoMenuMovieType)
        return TFSSpec();
    return DumpToFolderAsQTMovie(folder);
}

TFSSpec CVideoMenuPicture::DumpToFolderAsQTMovie(const TFSSpec& folder)
{
    // The dimmed picture of item 3 has number 2 * 3 + 999 = 1005 and is written as "1005.mov".
    // Different items and states therefore never share a name within a folder.
    const std::string path = folder.GetPOSIXPath() + "/" + std::to_string(fPictureNumber) + ".mov";
    return DumpToFileAsQTMovie(TFSSpec::FromPOSIXPath(path), 0);
}

int32_t CVideoMenuPicture::AddVideoSamplesToMedia(float seconds) const
{
    const int32_t oneFrame =
        UVideoStills::Settings(fStillSetting).videoStandard == 1 ? kOneFrameNTSC : kOneFramePAL;
    // Written as a negated comparison so that NaN also ends here, together with zero, negative and
    // infinite durations.
    if (!(seconds > 0) || !std::isfinite(seconds))
        return oneFrame;
    // Whole seconds; a duration below one second still shows the picture for one frame.
    const double whole = std::trunc(double(seconds)) * kMovieTimeScale;
    return whole >= oneFrame ? int32_t(std::min<double>(whole, INT32_MAX)) : oneFrame;
}

void CVideoMenuPicture::DrawFrameIntoGWorld(QImage& target) const
{
    if (fWorld.isNull() || target.isNull())
        return;
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Converting to RGB32 makes each pixel opaque, so the page replaces what the target held
    // instead of blending with it.
    painter.drawImage(target.rect(), fWorld.convertToFormat(QImage::Format_RGB32));
}

TFSSpec CVideoMenuPicture::DumpToFileAsQTMovie(const TFSSpec& file, float seconds)
{
    RequireThemeAndLayout();
    const QRect page = ToQRect(fLayout->imageRect);
    QImage frame(page.width(), page.height(), QImage::Format_RGB32);
    // A page without width or height also gives a null image and stops here, so the divisor
    // computed below cannot be zero.
    if (frame.isNull())
        LException::Throw(kErrNotEnoughMemory);
    frame.fill(Qt::black);
    DrawFrameIntoGWorld(frame);
    // The page is shown at the theme's display shape: 4:3, or 16:9 for a wide theme.
    const bool wide = fThemeFile->GetDisplayAspectRatio() > kWideAspectAbove;
    // Pixel shape is display shape divided by page shape. A 720 by 480 page at 4:3 gives 4 * 480 =
    // 1920 to 3 * 720 = 2160, reduced by 240 to 8:9; a 640 by 480 page gives 1:1.
    int32_t pixelWidth = (wide ? 16 : 4) * page.height();
    int32_t pixelHeight = (wide ? 9 : 3) * page.width();
    const int32_t common = std::gcd(pixelWidth, pixelHeight);
    platform::media::StillMovieFormat format;
    format.timeScale = kMovieTimeScale;
    format.duration = AddVideoSamplesToMedia(seconds);
    format.pixelAspectWidth = pixelWidth / common;
    format.pixelAspectHeight = pixelHeight / common;
    const int32_t result = platform::media::WriteStillMovie(file.GetPOSIXPath(), frame, format);
    if (result != kNoErr)
        LException::Throw(result);
    return file;
}

// A filler still needs a layout and theme file, because StartPicture takes the page size from the
// layout and throws if either is null.
CVideoBlackTrackPicture::CVideoBlackTrackPicture(UVideoStills::EStillSettings s, float seconds,
                                                 const tVideoMenuMeasurements* layout, const CPSFile* file)
    : CVideoMenuPicture(s, layout, file), fSeconds(seconds)
{
}

CVideoBlackTrackPicture::~CVideoBlackTrackPicture() = default;
