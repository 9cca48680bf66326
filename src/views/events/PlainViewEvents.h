#pragma once

#include <QWidget>

namespace views {

// Makes a plain Qt widget send the view events that attachments listen to: its keys and input as text
// events (the widget applies them as the standard handling), clicks on it as hit tests and hits, and
// changes of its value as value-changed events. Once per widget; a toolkit view does this itself.
void WatchPlainEvents(QWidget* view);

}  // namespace views
