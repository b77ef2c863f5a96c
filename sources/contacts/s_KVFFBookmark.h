// What the Firefox 3 bookmark vault keeps of Firefox's places database: its folder rows, the path of
// each folder, and its bookmarks. Every field is a text.
#pragma once

#include <QString>

// A moz_bookmarks row of type 2.
struct s_KVFFBookmarkPath {
    QString id;
    QString title;
    QString parent;
    QString position;
};

// A folder's path: the titles from the top down, each after a "/", with a final "/".
struct s_KVFFBookmarkLocation {
    QString id;
    QString path;
    // The position of each folder of the path in the folder above it, from the top down, joined by ",".
    QString positions;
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
    // A separator between the items of its folder: no title, address or icon.
    bool separator = false;
    // The keyword that opens the address, and what Firefox posts with it; "" without one.
    QString keyword;
    QString postData;
    // Its place in its folder and the places of the folders of its path ("" where not known).
    QString position;
    QString pathPositions;
    // Firefox's own ID of the row ("" in a database without them); a separator is known by it.
    QString guid;
};
