// The style option through which a C_KVButton hands its fade level to the skin style; version 2 marks
// an option from a C_KVButton.
#pragma once

#include <QStyleOptionButton>

class C_KVStyleOptionButton : public QStyleOptionButton
{
public:
    enum { Version = 2 };

    C_KVStyleOptionButton() { version = Version; }

    // 0 is the normal image, 255 the highlight image.
    int alpha = 255;
};
