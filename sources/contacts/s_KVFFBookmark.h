// What the Firefox 3 bookmark vault keeps of Firefox's places database: its folder rows, the path of
// each folder, and its bookmarks. Every field is a text.
#pragma once

#include <QString>

// A moz_bookmarks row of type 2.
struct s_KVFFBookmarkPath {
    QString id;
    QString title;
    QString parent;
};

// A folder's path: the titles from the top down, each after a "/", with a final "/".
struct s_KVFFBookmarkLocation {
    QString id;
    QString path;
};

struct s_KVFFBookmark {
    // The folder's path with one more "/" (so it ends with "//").
    QString path;
    QString title;
    QString url;
    // 64 lower-case hexadecimal digits.
    QString id;
    QString iconUrl;
    QString iconMimeType;
    // Two upper-case hexadecimal digits per byte.
    QString iconData;
};
