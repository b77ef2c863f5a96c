#include "gui/custo/C_KVTranslator.h"

#include "data/C_KVDataLoginInfo.h"
#include "foundation/I_KVCentreAccess.h"
#include "gui/custo/C_KVGUICenter.h"

namespace {
// What precedes it in a backup-set name is the computer's identifier.
const QString kComputerSeparator = QStringLiteral("z3y1x4w5v7");

// The form of a count in a list [singular, plural]: French takes the singular for 0 and 1, English
// and the other languages for 1 only.
QString PluralForm(const QStringList& forms, const QString& locale, int n)
{
    const bool singular = locale.startsWith(QLatin1String("fr")) ? n <= 1 : n == 1;
    return forms.value(singular ? 0 : 1, forms.last());
}
} // namespace

C_KVTranslator::C_KVTranslator(QObject* parent)
    : QTranslator(parent)
{
}

QString C_KVTranslator::translate(const char*, const char* sourceText, const char*, int n) const
{
    C_KVGUICenter* centre = GetGUICenter();
    if (!centre || !sourceText)
        return QString();
    const QString key = "IDTS_" + QString::fromUtf8(sourceText);
    // A count's text is a list of its forms; Qt puts the number in for "%n".
    const QStringList forms = n >= 0 ? centre->GetStringList(key) : QStringList();
    QString text = forms.isEmpty() ? centre->GetString(key) : PluralForm(forms, centre->GetLocale(), n);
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
