// The state files the client finds again at start: a ranged download's resume state, the state
// log's facts, a remote vault's listing cache and the installer's receipt folder. The first byte
// chooses the file, the rest is its content. Whatever it holds, it is read without fault, a resumed
// download appends only to a file of its own item's folder, and every name a cached listing gives
// lies below the folder that was listed.
#include "fuzz/KVFuzzCheck.h"
#include "fuzz/KVFuzzEnvironment.h"

#include "core/ValueList.h"
#include "data/C_KVDataContainer.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataInfoCachePhysical.h"
#include "data/C_KVDataWithName.h"
#include "engine/C_KVStateLog.h"
#include "foundation/I_KVCentreAccess.h"
#include "foundation/KVPaths.h"
#include "gui/custo/C_KVGUICenter.h"
#include "gui/custo/KVInstallerReceipt.h"
#include "vault/C_KVDownloadResume.h"

#include <QByteArrayList>
#include <QDir>
#include <QFileInfo>

#include <memory>

namespace {

// Answers the one core option that sends the language choice to the installer's receipt.
class C_KVReceiptCentre : public I_KVCentreAccess
{
public:
    QString GetConfValue(const QString&) const override { return QString(); }
    bool SetConfValue(const QString&, const QString&, int) override { return true; }
    QString GetCoreOptionText(const QString& name) const override
    {
        return name == QLatin1String("MACOSX__LANGUAGE_CHOOSEN_AT_SETUP") ? QStringLiteral("1") : QString();
    }
};

QByteArray Rest(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
}

void DownloadResume(const QByteArray& state)
{
    C_KVDownloadResume resume(QStringLiteral("item-7"));
    QDir().mkpath(resume.Folder());
    KVFuzzWriteFile(resume.Folder() + QStringLiteral("part.tmp"), QByteArray(64, 'x'));
    KVFuzzWriteFile(resume.StateFile(), state);
    if (!resume.Load())
        return;
    const QFileInfo file(resume.TemporaryFile());
    KV_FUZZ_CHECK(QDir::cleanPath(file.absolutePath()) + QLatin1Char('/') == resume.Folder(),
        "a resumed download appends only inside its item's folder");
    KV_FUZZ_CHECK(resume.Offset() <= static_cast<quint64>(file.size()), "a resume offset lies within its file");
}

// Raw bytes as the encrypted facts file, or (odd second byte) lines of key=value stored through the
// settings' own writer, so that the facts themselves are read.
void StateLog(const QByteArray& bytes)
{
    QDir().mkpath(userpath());
    if (!bytes.isEmpty() && (bytes.at(0) & 1)) {
        ValueList facts(C_KVStateLog::FactsFile());
        for (const QByteArray& line : bytes.mid(1).split('\n')) {
            const int equals = line.indexOf('=');
            if (equals > 0)
                facts[QString::fromUtf8(line.left(equals))] = QString::fromUtf8(line.mid(equals + 1));
        }
        facts.Save(true, 3);
    } else {
        KVFuzzWriteFile(C_KVStateLog::FactsFile(), bytes);
    }
    C_KVStateLog log;
    log.WriteLog();
}

void CheckBelow(I_KVDataContainer& listed, const QString& folder)
{
    for (unsigned long i = 0; i < listed.Count(); ++i) {
        const std::unique_ptr<I_KVDataInfo> record(listed.Extract(i));
        const auto* named = dynamic_cast<const C_KVDataWithName*>(record.get());
        if (named)
            KV_FUZZ_CHECK(QDir::cleanPath(named->GetAbsoluteName()).startsWith(QDir::cleanPath(folder)),
                "a cached record lies below the folder that was listed");
    }
}

// The cache's folder list, its first folder's records and its completeness marks, cut at lines "@@".
void ListingCache(const QByteArray& bytes)
{
    const QString folder = cachepath() + QStringLiteral("#9/");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder + QStringLiteral("#1"));
    QByteArrayList parts { QByteArray() };
    for (const QByteArray& line : bytes.split('\n')) {
        if (line == "@@" && parts.size() < 3)
            parts.append(QByteArray());
        else
            parts.last().append(line).append('\n');
    }
    KVFuzzWriteFile(folder + QStringLiteral("dir.list"), parts.value(0));
    KVFuzzWriteFile(folder + QStringLiteral("#1/data.list"), parts.value(1));
    if (parts.size() > 2)
        KVFuzzWriteFile(folder + QStringLiteral("cache.cfg"), parts.value(2));
    C_KVDataInfoCachePhysical cache(9);
    for (const QString& listed : { QStringLiteral("/"), QStringLiteral("/docs/") }) {
        const C_KVDataFolderInfo root(QStringLiteral("/"), 9, QString());
        const C_KVDataFolderInfo asked(listed, 9, QString());
        I_KVDataContainer* out = nullptr;
        s_KVLISTOptions options;
        cache.List(&asked, &root, out, options);
        std::unique_ptr<I_KVDataContainer> owned(out);
        if (owned)
            CheckBelow(*owned, listed);
        std::unique_ptr<I_KVDataInfo> found(cache.Exists(&asked));
    }
}

// One receipt entry per line; the choice of language reads them.
void Receipt(const QByteArray& bytes)
{
    const QString folder = KVFuzzScratch(QStringLiteral("receipt/"));
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    for (const QByteArray& name : bytes.split('\n').mid(0, 16)) {
        const QString entry = QString::fromUtf8(name);
        if (!entry.isEmpty() && !entry.contains(QLatin1Char('/')) && entry != QLatin1String(".")
            && entry != QLatin1String(".."))
            QDir().mkpath(folder + entry);
    }
    KVSetInstallerReceiptFolder(folder);
    KVResetLanguageChoice();
    KV_FUZZ_CHECK(!GetLanguage().isEmpty(), "a language is always chosen");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KVFuzzSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray rest = Rest(data, size);
    switch (data[0] % 4) {
    case 0:
        DownloadResume(rest);
        break;
    case 1:
        StateLog(rest);
        break;
    case 2:
        ListingCache(rest);
        break;
    default: {
        static C_KVReceiptCentre centre;
        SetCentreAccess(&centre);
        Receipt(rest);
        SetCentreAccess(nullptr);
        break;
    }
    }
    return 0;
}
