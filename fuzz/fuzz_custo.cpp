// A customisation folder given with "-custom": its layer files and an image they name. The input is
// cut at each line "==" into the folder's resource, widget and variable layers and the bytes of the
// image "img.png"; whatever they hold, the folder loads or gives way to the compiled-in skin, and
// every image it names is read without fault.
#include "fuzz/KVFuzzCheck.h"
#include "fuzz/KVFuzzEnvironment.h"

#include "gui/custo/C_KVGUICustomCenter.h"

#include <QByteArrayList>
#include <QDir>
#include <QGuiApplication>
#include <QRegularExpression>

#include <cstdlib>

namespace {

QString g_folder;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KVFuzzSetUp();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "fuzz_custo";
    static char* argv[] = { name, nullptr };
    static QGuiApplication application(argc, argv);
    g_folder = KVFuzzScratch(QStringLiteral("custo/"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayList parts = QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)).split('\n');
    QByteArrayList sections { QByteArray() };
    for (const QByteArray& line : parts) {
        if (line == "==" && sections.size() < 4)
            sections.append(QByteArray());
        else
            sections.last().append(line).append('\n');
    }
    while (sections.size() < 4)
        sections.append(QByteArray("[]\n"));

    QDir(g_folder).removeRecursively();
    const QString layer = g_folder + QStringLiteral("All/All/");
    QDir().mkpath(layer + QStringLiteral("Resources/Widget"));
    QDir().mkpath(g_folder + QStringLiteral("All/en_GB"));
    KVFuzzWriteFile(layer + QStringLiteral("resource.ini"), sections.at(0));
    KVFuzzWriteFile(layer + QStringLiteral("widget.ini"), sections.at(1));
    KVFuzzWriteFile(layer + QStringLiteral("var.ini"), sections.at(2));
    for (const char* empty : { "font.ini", "translation.ini" })
        KVFuzzWriteFile(layer + QLatin1String(empty), QByteArrayLiteral("[]\n"));
    KVFuzzWriteFile(layer + QStringLiteral("Resources/img.png"), sections.at(3));
    KVFuzzWriteFile(layer + QStringLiteral("Resources/Widget/img.png"), sections.at(3));

    C_KVGUICustomCenter centre;
    centre.SetCustomizable(true, g_folder);
    centre.LoadCusto(QStringLiteral("en_GB"));
    KV_FUZZ_CHECK(!centre.GetPixmap(QStringLiteral("img.png")).isNull(), "an image always comes back");
    static const QRegularExpression ids(QStringLiteral("IDRSC_[A-Za-z0-9_]{1,64}"));
    auto match = ids.globalMatch(QString::fromUtf8(sections.at(0)));
    for (int i = 0; i < 16 && match.hasNext(); ++i)
        centre.GetPixmapByID(match.next().captured());
    return 0;
}
