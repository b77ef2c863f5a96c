/*
 * Checks what the user types into the wizards and works out a default backup name. Logins and
 * passwords are tested character by character, a login also by its shape and length, and a name
 * against the same character list that the refusal message is built from, so that rule and message
 * stay in step.
 */
#include "gui/install/KVInstallChecks.h"

#include <QCoreApplication>

#include <algorithm>

namespace kvinstall {

namespace {

// In the order the refusal lists them; the vertical bar is refused but not listed.
const QString kForbiddenNameChars = QStringLiteral("`~!@#$^&*()=+[]{}\\|;:'\",<>/?");
const QString kForbiddenPasswordChars = QStringLiteral("|\"'/\\");

} // namespace

// Letters and digits are meant in the Unicode sense, so accented letters pass. An empty login
// passes too; AddressLoginCode refuses it beforehand.
bool LoginCharsAllowed(const QString& login)
{
    return std::all_of(login.begin(), login.end(),
        [](QChar c) { return c.isLetterOrNumber() || c == '@' || c == '-' || c == '_' || c == '.' || c == '+'; });
}

int AddressLoginCode(const QString& login)
{
    if (login.isEmpty())
        return 5;
    const int at = login.indexOf('@');
    const int dot = login.lastIndexOf('.');
    if (login.size() < 8 || at < 2 || dot < at + 2 || dot == login.size() - 1)
        return 3;
    if (login.size() < 6 || login.size() > 50)
        return 1;
    if (!LoginCharsAllowed(login))
        return 2;
    return 0;
}

bool PasswordCharsAllowed(const QString& password)
{
    return std::none_of(password.begin(), password.end(), [](QChar c) { return kForbiddenPasswordChars.contains(c); });
}

bool NameCharsAllowed(const QString& name)
{
    return std::none_of(name.begin(), name.end(), [](QChar c) { return kForbiddenNameChars.contains(c); });
}

QString ForbiddenNameMessage()
{
    QString listed;
    for (const QChar c : kForbiddenNameChars)
        if (c != '|')
            listed += QString(" ") + c;
    return QCoreApplication::translate("C_KVBackupInstallPanel", "The following characters are not autorized:") + "\n"
        + listed;
}

QString FreeBackupName(
    const QString& computer, const QList<s_KVBackupInfo>& sets, const std::function<QString(const QString&)>& shown)
{
    QString candidate = computer;
    int n = 1;
    for (int i = 0; i < sets.size(); ++i) {
        if (shown(sets[i].name) == candidate) {
            ++n;
            candidate = computer + " " + QString::number(n);
            // The loop's ++i makes this 0, so the new candidate is compared with the whole list
            // again. With sets shown as "PC 2" and "PC", the computer "PC" becomes "PC 2", then
            // "PC 3" on the rescan.
            i = -1;
        }
    }
    return candidate;
}

} // namespace kvinstall
