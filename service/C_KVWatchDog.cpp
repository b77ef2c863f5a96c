/*
 * Sends one blocking form request to the gate and turns the text of the reply into a yes or no for
 * start-up. CheckApplicationCanRun matches the reply against three forms and passes the two that
 * carry a page to LaunchUrl, which opens it through the installed launcher or, without one, the
 * platform opener. Whether the page opens has no effect on the answer: a FOR| reply still gives
 * false when its address is rejected.
 */
#include "service/C_KVWatchDog.h"

#include "service/C_KVNet.h"
#include "service/I_KVUrlLauncher.h"

#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"

#include <QUrl>
#include <atomic>

namespace {
// LaunchUrl loads this once and uses that same pointer for the null test and the call, so a change
// by SetUrlLauncher in between cannot turn it null halfway.
std::atomic<I_KVUrlLauncher*> g_launcher { nullptr };

void Report(const QString& text, e_KVReportType level, unsigned long topic = C_KVWatchDog::kTopic)
{
    const QString line = level == KVREPORT_ERROR ? QLatin1String(KVREPORT_ERROR_PREFIX) + text : text;
    KVReport(line, level, topic, 0);
}
} // namespace

bool C_KVWatchDog::CheckApplicationCanRun(const QString& url)
{
    if (url.size() <= 9) {
        Report(QStringLiteral("Wardex : Invalid url ") + url, KVREPORT_ERROR);
        return true;
    }
    QString reply;
    e_KVNetResult result;
    {
        C_KVNet net;
        result = net.RequestForm(0, url, nullptr, nullptr, QString(), reply, QString(), false);
    }
    if (result != KVNET_OK) {
        Report(QStringLiteral("Wardex : network error"), KVREPORT_ERROR);
        return true;
    }
    // The CUR test is an exact match, so a line end left on the reply would send a current version
    // to the unknown branch.
    SupprEndL(reply);
    if (reply == QLatin1String("CUR")) {
        Report(QStringLiteral("Wardex : current version. OK"), KVREPORT_PRIMARY);
        return true;
    }
    if (reply.startsWith(QLatin1String("MSG|"))) {
        Report(QStringLiteral("Wardex :  version need a message."), KVREPORT_PRIMARY);
        LaunchUrl(reply);
        return true;
    }
    if (reply.startsWith(QLatin1String("FOR|"))) {
        Report(QStringLiteral("Wardex : version forbiden !!"), KVREPORT_ERROR);
        LaunchUrl(reply);
        return false;
    }
    Report(QStringLiteral("Wardex : unknow result : ") + reply, KVREPORT_ERROR, kTopicUnknown);
    return true;
}

void C_KVWatchDog::LaunchUrl(const QString& reply)
{
    const QStringList pieces = Split(reply, QLatin1Char('|'));
    if (pieces.size() < 2 || pieces.at(1).isEmpty())
        return;
    // The address comes from the network: only a web page is opened, never a file or a program.
    const QUrl url(pieces.at(1));
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return;
    if (I_KVUrlLauncher* launcher = g_launcher.load())
        launcher->Launch(pieces.at(1));
    else
        OpenUrl(pieces.at(1));
}

void C_KVWatchDog::SetUrlLauncher(I_KVUrlLauncher* launcher)
{
    g_launcher = launcher;
}
