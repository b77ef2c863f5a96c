#include "selection/KVExtensionLists.h"

#include "core/C_KVJsonObject.h"

#include <memory>

namespace {
const char* const kPictures[]
    = { "jpg", "jpeg", "tif", "tiff", "raf", "nef", "gif", "bmp", "crw", "cr2", "raw", "dng", "orf", "pef", "ptx", "ai",
          "eps", "cpt", "cdr", "cdx", "png", "psd", "psb", "psp", "eps", "dxf", "fhd", "fh9", "graffle", "wec", "xar" };
const char* const kVideos[] = { "avi", "mov", "mpg", "wmv", "3gp", "mp4" };
const char* const kMusic[] = { "wma", "m4p", "aac", "mp3", "wma", "m4p", "aac", "m4a", "ogg" };
const char* const kDocuments[] = { "xlsx", "xlsm", "xlsb", "xls", "xlt", "xlm", "xlw", "xltx", "xltm", "xlam", "qef",
    "slk", "csv", "dot", "dotx", "dotm", "doc", "docm", "docx", "asd", "lex", "msw", "rtf", "svd", "accdb", "mdb",
    "accdt", "accdr", "accde", "mda", "ldb", "xsn", "pptx", "pptm", "ppt", "potx", "potm", "pot", "pps", "mpp", "mpt",
    "msproducer", "mpc", "mpv", "pub", "ppsx", "ppt", "pptx", "pptm", "pot", "potx", "potm", "ppam", "ppsm", "awd",
    "mny", "vsd", "vst", "one", "onepkg", "mht", "mhtml", "odb", "sxc", "stc", "ods", "ots", "odg", "otg", "sxd", "std",
    "odp", "otp", "sxi", "sti", "odf", "sxm", "odt", "ott", "sxw", "stw", "odif", "odm", "off", "sxg", "txt", "pdf" };
const char* const kSystem[] = { "exe", "dll", "tmp", "com", "sys", "vhd" };

template <size_t N> QStringList ToList(const char* const (&items)[N])
{
    QStringList list;
    list.reserve(static_cast<int>(N));
    for (const char* item : items)
        list << QString::fromLatin1(item);
    return list;
}
} // namespace

QStringList KVBuiltInExtensions(e_KVExtensionList list)
{
    switch (list) {
    case KVEXT_PICTURES:
        return ToList(kPictures);
    case KVEXT_VIDEOS:
        return ToList(kVideos);
    case KVEXT_MUSIC:
        return ToList(kMusic);
    case KVEXT_DOCUMENTS:
        return ToList(kDocuments);
    case KVEXT_SYSTEM:
        return ToList(kSystem);
    case KVEXT_LIST_COUNT:
        break;
    }
    return QStringList();
}

QString KVExtensionOption(e_KVExtensionList list)
{
    switch (list) {
    case KVEXT_PICTURES:
        return QStringLiteral("EXTENSION_PICTURES");
    case KVEXT_VIDEOS:
        return QStringLiteral("EXTENSION_VIDEOS");
    case KVEXT_MUSIC:
        return QStringLiteral("EXTENSION_MUSICS");
    case KVEXT_DOCUMENTS:
        return QStringLiteral("EXTENSION_DOCUMENTS");
    default:
        return QString();
    }
}

QStringList KVExtensionsFromOption(e_KVExtensionList list, const QString& optionText)
{
    QStringList extensions;
    const std::unique_ptr<C_KVJsonObject> node(
        optionText.isEmpty() ? nullptr : C_KVJsonObject::FromJsonString(optionText));
    if (node && node->GetType() == KVJSON_ARRAY) {
        for (int i = 0; i < node->GetArraySize(); ++i) {
            const C_KVJsonObject* element = node->GetArrayAt(i);
            if (element && element->GetType() == KVJSON_STRING)
                extensions << element->GetString();
        }
    }
    return extensions.isEmpty() ? KVBuiltInExtensions(list) : extensions;
}
