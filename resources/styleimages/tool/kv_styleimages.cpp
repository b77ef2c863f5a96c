// Writes the default skin's control images into the folder given.
#include "resources/styleimages/KVStyleImages.h"

#include <QDir>

#include <cstdio>

int main(int argc, char** argv)
{
    // The exit status is 2 for a wrong call, 1 when the folder or an image could not be written,
    // and 0 when all were.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    // The first failed write ends the run; images written before it stay in the folder.
    for (const auto& [name, image] : KVDrawStyleImages()) {
        const QString path = QDir(folder).filePath(name);
        if (!image.save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
