#pragma once

#include <QVariant>

#include <optional>

class QWidget;

// A control property of a view from a nib: the widget's dynamic property "<creator>.<tag>", as in
// "Marv.FCOL". Nothing when the nib does not give it.
std::optional<QVariant> GetControlProperty(const QWidget* view, const char* creator, const char* tag);
