#pragma once

#include "framework/text/TextStyle.h"

#include <QFont>
#include <QTextCharFormat>

// How a text style shows in the system's text engine, and back. The face bits travel in a property of
// their own, so that the ones the engine cannot show (shadow) survive a round trip.
QFont FontOf(const TextStyle& style);
QTextCharFormat FormatOf(const TextStyle& style);
TextStyle StyleOf(const QTextCharFormat& format);
constexpr int16_t kDefaultFontSize = 12;
