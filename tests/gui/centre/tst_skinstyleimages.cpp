// The shipped control images are exactly what our drawing code makes, and the skin names each of them.
#include "core/C_KVCustoFile.h"
#include "gui/custo/C_KVCustoInterpreter.h"
#include "gui/widgets/C_KVStyle.h"
#include "resources/styleimages/KVStyleImages.h"

#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

namespace {
// Compares the list of images made by KVDrawStyleImages with two things in the source tree: the
// image files themselves, and the file names that resource.ini gives to the style's slots. The
// skin is read straight through the customisation model and interpreter, without a GUI centre or
// an installed style.
const QString kLayer = QStringLiteral(KV_TEST_SOURCE_DIR "/resources/skin/All/All/");
}

TEST(SkinStyleImages, TheShippedFilesAreTheDrawnImages)
{
    const QList<QPair<QString, QImage>> drawn = KVDrawStyleImages();
    // Pins the size of the set: adding or dropping a drawn image means changing this number too.
    EXPECT_EQ(drawn.size(), 42);
    QSet<QString> names;
    for (const auto& [name, image] : drawn) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(names.contains(name));
        names.insert(name);
        QImage shipped(kLayer + "Resources/Widget/" + name);
        // "ninja styleimages" draws them again.
        ASSERT_FALSE(shipped.isNull());
        // QImage equality also looks at the pixel format, and a loaded file may use another one
        // than the drawn image, so both are converted first.
        EXPECT_EQ(shipped.convertToFormat(QImage::Format_ARGB32), image.convertToFormat(QImage::Format_ARGB32));
    }
}

TEST(SkinStyleImages, TheSkinNamesADrawnImageForEveryShippedSlot)
{
    C_KVCustoFile model;
    ASSERT_EQ(model.LoadFile(kLayer + "resource.ini", false), "");
    C_KVCustoInterpreter interpreter(model);
    ASSERT_EQ(interpreter.GetError(), "");
    const QMap<QString, QString> strings = interpreter.GetStrings();
    QSet<QString> drawn;
    for (const auto& entry : KVDrawStyleImages())
        drawn.insert(entry.first);
    QSet<QString> used;
    for (int slot = 0; slot < KVIMG_Count; ++slot) {
        const QString id = QLatin1String(C_KVStyle::kImageIds[slot]);
        SCOPED_TRACE(id.toStdString());
        const bool groove = slot == KVIMG_ScrollBarHorizontalGroove || slot == KVIMG_ScrollBarVerticalGroove
            || slot == KVIMG_ScrollBarHorizontalGroove_Disabled || slot == KVIMG_ScrollBarVerticalGroove_Disabled;
        // This relies on the tool box slots being the last ones in the enumeration. A new slot
        // added after them would also be expected to have no entry.
        if (slot >= KVIMG_ToolBoxTab) {
            EXPECT_FALSE(strings.contains(id));
            continue;
        }
        ASSERT_TRUE(strings.contains(id));
        if (groove) {
            EXPECT_EQ(strings.value(id), "");
            continue;
        }
        EXPECT_TRUE(drawn.contains(strings.value(id)));
        // A set, because several slots may name the same image.
        used.insert(strings.value(id));
    }
    // Each drawn image is used by some slot.
    EXPECT_EQ(used, drawn);
}
