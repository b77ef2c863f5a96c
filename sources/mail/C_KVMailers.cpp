#include "sources/mail/C_KVMailers.h"

#include "foundation/KVReport.h"
#include "platform/I_KVDefaultApplication.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

namespace {
constexpr unsigned long kErrorTag = 2048;
constexpr qint64 kClientsLifeMs = 900 * 1000;
const QString kMacMail = QStringLiteral("Mac Mail");
const QString kThunderbird = QStringLiteral("Mozilla Thunderbird");

void ReportError(const QString& text)
{
    KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, kErrorTag);
}
} // namespace

C_KVMailers::C_KVMailers() = default;

QString C_KVMailers::getDefaultMailer()
{
    QString path, error;
    if (!GetDefaultApplicationQuery()->Query(QStringLiteral("mailto"), path, error)) {
        ReportError(QStringLiteral("C_KVMailers::getDefaultMailer() : no default mailer: ") + error);
        return QString();
    }
    if (path.endsWith(QLatin1String("Thunderbird.app/"), Qt::CaseInsensitive))
        return kThunderbird;
    if (path.endsWith(QLatin1String("Mail.app/"), Qt::CaseInsensitive))
        return kMacMail;
    ReportError(
        QStringLiteral("C_KVMailers::getDefaultMailer() : The mailer ") + path + QStringLiteral(" is not a known one"));
    return QString();
}

QStringList C_KVMailers::getMailClients()
{
    const QString home = QDir::homePath();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QMutexLocker lock(&m_mutex);
    if (m_clientsTime != 0 && home == m_clientsHome && now - m_clientsTime < kClientsLifeMs)
        return m_clients;
    m_clients.clear();
    if (QFileInfo(home + QStringLiteral("/Library/Mail")).isDir())
        m_clients << kMacMail;
    if (QFileInfo(home + QStringLiteral("/Library/Thunderbird")).isDir())
        m_clients << kThunderbird;
    m_clientsHome = home;
    m_clientsTime = now;
    return m_clients;
}
