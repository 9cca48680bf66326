/*
 * Reads a widget's property under a dotted name, turning a null widget or an invalid QVariant into
 * an empty optional.
 */
#include "views/controls/UControlProperties.h"

#include <QWidget>

std::optional<QVariant> GetControlProperty(const QWidget* view, const char* creator, const char* tag)
{
    if (view == nullptr)
        return std::nullopt;
    const QByteArray name = QByteArray(creator) + '.' + tag;
    const QVariant value = view->property(name.constData());
    if (!value.isValid())
        return std::nullopt;
    return value;
}
