#include "gui/custo/C_KVTranslator.h"

#include "data/C_KVDataLoginInfo.h"
#include "foundation/I_KVCentreAccess.h"
#include "gui/custo/C_KVGUICenter.h"

namespace {
// What precedes it in a backup-set name is the computer's identifier.
const QString kComputerSeparator = QStringLiteral("z3y1x4w5v7");
} // namespace

C_KVTranslator::C_KVTranslator(QObject* parent)
    : QTranslator(parent)
{
}

QString C_KVTranslator::translate(const char*, const char* sourceText, const char*, int) const
{
    C_KVGUICenter* centre = GetGUICenter();
    if (!centre || !sourceText)
        return QString();
    QString text = centre->GetString("IDTS_" + QString::fromUtf8(sourceText));
    if (text.isEmpty())
        return QString();
    if (!text.contains(QLatin1String("$LOGIN")) && !text.contains(QLatin1String("$BACKUP_NAME")))
        return text;

    I_KVCentreAccess* access = GetCentreAccess();
    QString stored = access ? access->GetConfValue("LoginInfo") : QString();
    C_KVDataLoginInfo login;
    if (stored.isEmpty() || !login.DeSerialize(stored))
        return text;
    text.replace(QLatin1String("$LOGIN"), login.GetLogin());

    // A login record always holds a backup-set record; an unnamed one stands for none.
    QString name = login.GetBackupInfo() ? login.GetBackupInfo()->m_name : QString();
    if (name.isEmpty())
        name = QStringLiteral(" ");
    const int separator = name.indexOf(kComputerSeparator);
    if (separator >= 0)
        name = name.mid(separator + kComputerSeparator.size());
    if (centre->GetBool("TIMESTAMP_BACKUP_POINT")) {
        const int hash = name.indexOf('#');
        if (hash >= 0)
            name = name.mid(hash + 1);
    }
    text.replace(QLatin1String("$BACKUP_NAME"), name);
    return text;
}
