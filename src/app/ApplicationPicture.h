#pragma once

#include <QPixmap>

// The program's picture for its own dialogs: the desktop theme's icon, else the one compiled in.
QPixmap ApplicationPicture(int size);
