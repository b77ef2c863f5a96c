#include "tests/support/KVStandinLauncher.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <QUrl>

#include <curl/curl.h>

namespace {
// libcurl calls this for each piece of a body, possibly several times per reply; returning a
// number other than the bytes received would make it abort the transfer.
size_t Collect(char* data, size_t size, size_t count, void* target)
{
    static_cast<QByteArray*>(target)->append(data, static_cast<int>(size * count));
    return size * count;
}
} // namespace

C_KVStandinLauncher::C_KVStandinLauncher() = default;

C_KVStandinLauncher::~C_KVStandinLauncher()
{
    Stop();
}

QString C_KVStandinLauncher::Program()
{
    const QByteArray binary = qgetenv("KV_BINARY_DIR");
    if (!binary.isEmpty())
        return QString::fromLocal8Bit(binary) + QStringLiteral("/bin/kvstandin");
    return QStringLiteral(KV_STANDIN_PROGRAM);
}

void C_KVStandinLauncher::UseTls(const QString& certFile, const QString& keyFile, const QString& caFile)
{
    m_certFile = certFile;
    m_keyFile = keyFile;
    m_caFile = caFile;
}

QString C_KVStandinLauncher::BaseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2/").arg(m_certFile.isEmpty() ? "http" : "https").arg(m_port);
}

bool C_KVStandinLauncher::IsRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

QString C_KVStandinLauncher::Output()
{
    // The program flushes each line into its output file: what it wrote so far, after what earlier
    // runs of it wrote.
    QFile file(OutputFile());
    const QByteArray current = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    return QString::fromLocal8Bit(m_output + current);
}

QString C_KVStandinLauncher::OutputFile() const
{
    return m_dir.path() + QStringLiteral("/output.log");
}

void C_KVStandinLauncher::KeepOutput()
{
    QFile file(OutputFile());
    if (file.open(QIODevice::ReadOnly))
        m_output += file.readAll();
    // Left in place, the file would show its lines twice in Output, which appends it to m_output.
    QFile::remove(OutputFile());
}

bool C_KVStandinLauncher::Start(const QStringList& extraArguments)
{
    // Besides ending an earlier run, this sets m_port back to 0, without which the loop below
    // would not read the new port.
    Stop();
    const QString portFile = m_dir.path() + QStringLiteral("/port");
    // A file from the last run would give the loop a port that the new program does not listen on.
    QFile::remove(portFile);
    QStringList arguments { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--port-file"), portFile,
        QStringLiteral("--data"), DataDir(), QStringLiteral("--test-hooks") };
    if (!m_certFile.isEmpty())
        arguments << QStringLiteral("--cert") << m_certFile << QStringLiteral("--key") << m_keyFile;
    arguments << extraArguments;

    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // A file, not a pipe: a test that waits without reading would fill a pipe, and the stand-in,
    // which logs every request, would stop answering until someone read it.
    m_process->setStandardOutputFile(OutputFile());
    m_process->start(Program(), arguments);
    if (!m_process->waitForStarted(30000)) {
        m_output += "cannot start " + Program().toLocal8Bit();
        return false;
    }
    // The port file appears once the port is bound; the ping then proves that requests are served.
    // Generous: a loaded machine or a sanitizer build can take long to bring the stand-in up.
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        // A program that has exited will not answer any more, so the rest of the minute is not
        // waited out.
        if (m_process->state() != QProcess::Running)
            break;
        QFile file(portFile);
        // An empty file gives 0, so it is read again in the next round, 20 ms later; a port above
        // 0 is kept and only the ping is repeated.
        if (m_port == 0 && file.open(QIODevice::ReadOnly))
            m_port = file.readAll().trimmed().toInt();
        if (m_port > 0) {
            long status = 0;
            if (Fetch(GateUrl(QStringLiteral("gate/ping.php")), &status, m_caFile) == "1" && status == 200)
                return true;
        }
        QThread::msleep(20);
    }
    // Also moves the log into m_output, where Output finds the program's own words on why the
    // start failed.
    Stop();
    return false;
}

void C_KVStandinLauncher::Stop()
{
    if (!m_process)
        return;
    if (m_process->state() == QProcess::Running) {
        // The program first gets the chance to end by itself; only after 5 seconds is it killed.
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(2000);
        }
    }
    // Comes after the waits, so that lines the program writes while ending are taken too.
    KeepOutput();
    m_process.reset();
    m_port = 0;
}

// Any HTTP status counts as an answer: a 404 puts 404 into status and returns its body. A failed
// transfer leaves status 0, and the returned body may then hold the part that had arrived.
QByteArray C_KVStandinLauncher::Fetch(const QString& url, long* status, const QString& caFile)
{
    QByteArray body;
    long code = 0;
    CURL* curl = curl_easy_init();
    if (curl) {
        const QByteArray address = url.toUtf8();
        const QByteArray ca = caFile.toLocal8Bit();
        curl_easy_setopt(curl, CURLOPT_URL, address.constData());
        // Keeps libcurl from using signals for its timeouts, which would disturb a process with
        // several threads.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        if (!ca.isEmpty())
            curl_easy_setopt(curl, CURLOPT_CAINFO, ca.constData());
        if (curl_easy_perform(curl) == CURLE_OK)
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
        curl_easy_cleanup(curl);
    }
    if (status)
        *status = code;
    return body;
}

bool C_KVStandinLauncher::Control(const QMap<QString, QString>& query)
{
    QStringList items;
    // Keys and values are encoded, so a login "a&b" goes out as "a%26b" and does not split the
    // query.
    for (auto it = query.constBegin(); it != query.constEnd(); ++it)
        items << QString::fromLatin1(QUrl::toPercentEncoding(it.key()) + '=' + QUrl::toPercentEncoding(it.value()));
    return Fetch(BaseUrl() + QStringLiteral("standin/control?") + items.join(QLatin1Char('&')), nullptr, m_caFile)
        == "ok";
}

// The reply is a line "total N", then lines of three tab-separated fields with the count first and
// the item last. With | for the tab, "total 3", "2|x|/a" and "1|y|/a" give a total of 3 and "/a"
// counted 3 times, as lines of the same item are added up.
QMap<QString, int> C_KVStandinLauncher::Uploads(const QString& login, int* total)
{
    long status = 0;
    const QByteArray text = Fetch(
        BaseUrl() + QStringLiteral("standin/uploads?login=") + QString::fromLatin1(QUrl::toPercentEncoding(login)),
        &status, m_caFile);
    QMap<QString, int> counts;
    const QList<QByteArray> lines = text.split('\n');
    if (status != 200 || lines.isEmpty() || !lines.first().startsWith("total ")) {
        // The map is empty both here and for an account without uploads; only the -1 tells them
        // apart.
        if (total)
            *total = -1;
        return counts;
    }
    if (total)
        *total = lines.first().mid(6).toInt();
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).split('\t');
        if (fields.size() == 3)
            counts[QString::fromUtf8(fields.at(2))] += fields.at(0).toInt();
    }
    return counts;
}

bool C_KVStandinLauncher::AddAccount(const QString& login, const QString& password)
{
    return Control({ { QStringLiteral("action"), QStringLiteral("account") }, { QStringLiteral("login"), login },
        { QStringLiteral("password"), password } });
}

bool C_KVStandinLauncher::SetFault(const QString& gate, const QMap<QString, QString>& fault)
{
    QMap<QString, QString> query = fault;
    // Inserted after the copy, so action and gate replace entries of the same name in fault.
    query.insert(QStringLiteral("action"), QStringLiteral("fault"));
    query.insert(QStringLiteral("gate"), gate);
    return Control(query);
}

bool C_KVStandinLauncher::ClearFaults()
{
    return Control({ { QStringLiteral("action"), QStringLiteral("clear") } });
}

QStringList C_KVStandinLauncher::LastRequest(const QString& gate)
{
    const QByteArray text = Fetch(BaseUrl() + QStringLiteral("standin/last?gate=") + gate, nullptr, m_caFile);
    // When nothing answered, the text is empty and so is the list.
    return QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
