#pragma once

// The user's settings for generated DVD menus, kept in memory and in the preferences: title buttons per
// page, the highlight colour with the subpicture palette and selection colours and contrasts, and a
// background picture with its cropping. Also pictures of VOB, MPEG and movie files at a given time.

#include "authoring/nav/UNavPack.h"
#include "core/types/TFSSpec.h"

#include <QByteArray>
#include <QImage>
#include <QRect>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

class CFileInfo;

namespace UDVDMenu {

constexpr int32_t kMaxTitleButtons = 33;
// The highlight colour that ResetDVDHighlightColor restores (palette entry 11, yellow).
constexpr uint32_t kDefaultHighlightColor = 0xD29210;

// Loads the settings once; every accessor below calls it first.
void InitFromPrefs();
// Reads them from the preferences again (after the preferences were replaced), dropping the cached
// background picture.
void ReloadFromPrefs();

int32_t GetDVDNumberOfTitleButtons();
// 0 to 33 are kept (0 lets the builders choose); anything else becomes 0.
void SetDVDNumberOfTitleButtons(int32_t n);

// The colour of the button highlights (0x00YYCrCb).
uint32_t GetDVDHighlightColor();
void SetDVDHighlightColor(uint32_t ycrcb);
void ResetDVDHighlightColor();

// The subpicture palette (0x00YYCrCb), the palette indexes and the contrasts of the four button pixel
// classes (emphasis 2, emphasis 1, pattern, background).
std::array<uint32_t, 16> GetDVDSubpicturePalette();
std::array<int32_t, 4> GetDVDSelectionColors();
std::array<int32_t, 4> GetDVDSelectionContrasts();
// The same, in the form the navigation packs take.
NavColours GetDVDNavColours();

// The background picture, cropped to the page's 4:3 or 16:9 shape when `crop` is asked and cropping is
// on; an empty picture when there is none.
void GetDVDBackground(TFSSpec& spec, QImage& image, bool crop, bool wide);
void SetDVDBackground(const TFSSpec& spec, const QImage& image);
bool GetDVDBackgroundCrop();
void SetDVDBackgroundCrop(bool crop);
// The middle part of a width x height picture that has the shape e:d; the whole picture when it has it.
QRect CropToAspect(int32_t width, int32_t height, int32_t e, int32_t d);

// Reads sector `index` (2048 bytes) of a VOB into `into`; false when it cannot.
using VOBSectorReader = std::function<bool(int64_t index, std::span<uint8_t> into)>;
// A VOBU found for a time: its navigation pack's sector and the sectors after it.
struct VOBUSpan {
    int64_t sector = 0;
    int64_t count = 0;
};
// Walks the navigation packs of a VOB of `sectors` sectors to the VOBU that shows `time` (90 kHz, from
// the VOB's video start; a time at or past its end moves 1500 ticks before the end). Nothing when the
// file is no VOB, a VOBU lacks its navigation pack, or a VOBU's end address leaves the file.
std::optional<VOBUSpan> FindVOBUForTime(const VOBSectorReader& read, int64_t sectors, int64_t time);

// The picture of a DVD video object file at a time, or a null picture.
QImage VOBFileToGWorld(const TFSSpec& file, int64_t time);
// The picture of an MPEG or movie file at a time (90 kHz), or a null picture.
QImage MPEGFileToGWorld(const TFSSpec& file, int64_t time, CFileInfo* info);
// The same picture as a picture handle is carried: PNG bytes, empty for none.
QByteArray MPEGFileToPicture(const TFSSpec& file, int64_t time, CFileInfo* info);

}  // namespace UDVDMenu
