// The control images of the default skin (check boxes, radios, buttons, fields, bars, arrows, tabs),
// drawn pixel by pixel from shapes of our own so that the shipped PNGs can be made again exactly.
#pragma once

#include <QImage>
#include <QList>
#include <QPair>
#include <QString>

// Every image by its file name below the skin's Resources/Widget/ folder.
QList<QPair<QString, QImage>> KVDrawStyleImages();
