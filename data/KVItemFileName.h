// File names made from the texts of items kept inside other applications (a subject, a caption, an ID):
// texts from outside, which must never name a place outside the folder the item is written into.
#pragma once

#include <QString>

// The longest file name the file systems we write to accept, in bytes of UTF-8.
constexpr int kKVFileNameMax = 255;

// stem + ending as a safe file name: "/", "\\", NUL and control characters become "_", a name that
// would begin with ".." or be "." begins with "_" instead, and a name longer than kKVFileNameMax
// bytes loses the end of its stem (never half a character), so that the ending stays whole.
QString KVItemFileName(const QString& stem, const QString& ending);

// The first maxBytes bytes of the text's UTF-8 form, decoded back: a character cut in two ends in
// the decoder's replacement character.
QString KVLeftUtf8Bytes(const QString& text, int maxBytes);

// True when the "/"-separated path has no "." or ".." component and no NUL: a path of the service
// that stays below the root it was listed from.
bool KVIsContainedPath(const QString& path);
