// File-to-file Base64 (standard alphabet, "=" padding, one line without a line end), as the contact
// files carry pictures and cards. The decoder reads exactly what the encoder writes.
#pragma once

#include <QString>

class Base64
{
public:
    // False when the source is missing or the target cannot be written; the target is replaced whole.
    static bool encode(const QString& source, const QString& target);
    static bool decode(const QString& source, const QString& target);
};
