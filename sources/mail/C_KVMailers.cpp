/*
 * Names the mail clients in two ways: by the application registered for mailto and by the data
 * folders under HOME. The second answer is shared by all instances in file-level variables, with
 * the mutex held while they are read or renewed. Times come from Now(), which a set clock can
 * replace.
 */
#include "sources/mail/C_KVMailers.h"

#include "foundation/KVReport.h"
#include "platform/I_KVDefaultApplication.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>

namespace {
constexpr unsigned long kErrorTag = 2048;
const QString kMacMail = QStringLiteral("Mac Mail");
const QString kThunderbird = QStringLiteral("Mozilla Thunderbird");

// Atomic, so Now() can read it without the mutex while another thread sets it.
std::atomic<C_KVMailers::t_Clock> g_clock { nullptr };

// The class-wide list of clients, guarded by its mutex.
QMutex g_mailersMutex;
QStringList g_mailers;
QDateTime g_lastCheck;
QString g_checkedHome;

void ReportError(const QString& text)
{
    KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, kErrorTag);
}
} // namespace

C_KVMailers::C_KVMailers() = default;

void C_KVMailers::SetClock(t_Clock clock)
{
    g_clock.store(clock);
}

QDateTime C_KVMailers::Now()
{
    const t_Clock clock = g_clock.load();
    return clock ? clock() : QDateTime::currentDateTime();
}

QString C_KVMailers::getDefaultMailer()
{
    QString path, error;
    if (!GetDefaultApplicationQuery()->Query(QStringLiteral("mailto"), path, error)) {
        ReportError(QStringLiteral("C_KVMailers::getDefaultMailer() : no default mailer: ") + error);
        return QString();
    }
    if (path.endsWith(QLatin1String("Mail.app/"), Qt::CaseInsensitive))
        return kMacMail;
    if (path.endsWith(QLatin1String("Thunderbird.app/"), Qt::CaseInsensitive))
        return kThunderbird;
    ReportError(
        QStringLiteral("C_KVMailers::getDefaultMailer() : The mailer ") + path + QStringLiteral(" is not a known one"));
    return QString();
}

QStringList C_KVMailers::getMailClients()
{
    const QString home = QString::fromLocal8Bit(qgetenv("HOME"));
    // Read before the mutex is taken, so a set clock function does not run under it.
    const QDateTime now = Now();
    QMutexLocker lock(&g_mailersMutex);
    // A list found at 12:00:00 serves until 12:15:00 and is renewed at 12:15:01; a clock set back
    // by more than 900 seconds renews it too.
    if (!g_mailers.isEmpty() && home == g_checkedHome && g_lastCheck.isValid()
        && qAbs(g_lastCheck.secsTo(now)) <= kClientsLifeSeconds)
        return g_mailers;
    g_lastCheck = now;
    g_checkedHome = home;
    g_mailers.clear();
    if (QFileInfo(home + QStringLiteral("/Library/Mail")).isDir())
        g_mailers << kMacMail;
    // Either place adds the one name, so having both does not list the client twice.
    if (QFileInfo(home + QStringLiteral("/Library/Thunderbird")).isDir()
        || QFileInfo(home + QStringLiteral("/.thunderbird")).isDir())
        g_mailers << kThunderbird;
    return g_mailers;
}
