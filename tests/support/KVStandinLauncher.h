// Starts the real kvstandin program on a free loopback port in a temporary data folder, waits until
// it answers, and drives its test hooks. Every service and vault test reaches the service this way.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class C_KVStandinLauncher
{
public:
    C_KVStandinLauncher();
    // Stops the program when it still runs.
    ~C_KVStandinLauncher();
    C_KVStandinLauncher(const C_KVStandinLauncher&) = delete;
    C_KVStandinLauncher& operator=(const C_KVStandinLauncher&) = delete;

    // HTTPS with this certificate chain and key; caFile is what the launcher itself trusts.
    void UseTls(const QString& certFile, const QString& keyFile, const QString& caFile);
    // Starts with the test hooks on, plus extra options; false (with Output() telling why) when it
    // does not answer within a few seconds.
    bool Start(const QStringList& extraArguments = {});
    void Stop();
    bool IsRunning() const;

    int Port() const { return m_port; }
    // The running program's process identifier; 0 when it does not run.
    qint64 Pid() const { return m_process ? m_process->processId() : 0; }
    // "http://127.0.0.1:PORT/" (or https).
    QString BaseUrl() const;
    QString GateUrl(const QString& path) const { return BaseUrl() + path; }
    QString DataDir() const { return m_dataDir.isEmpty() ? m_dir.path() + QStringLiteral("/data") : m_dataDir; }
    // Another data folder for the next starts (a test's own file system); empty for the usual one.
    void SetDataDir(const QString& folder) { m_dataDir = folder; }
    // Everything the program printed so far.
    QString Output();
    // Where the running stand-in writes its lines.
    QString OutputFile() const;

    // GET /standin/control with these query items; true when the stand-in answered "ok".
    bool Control(const QMap<QString, QString>& query);
    bool AddAccount(const QString& login, const QString& password);
    // A fault on a gate ("main", "login", "ping", ..., "any") for its next count requests.
    bool SetFault(const QString& gate, const QMap<QString, QString>& fault);
    bool ClearFaults();
    // What the gate last received, one "kind name=value" line each (method, path, header, field,
    // file, body).
    QStringList LastRequest(const QString& gate);

    // How often each item ("path+name") of the account was stored by an upload since the start; total
    // receives the sum, -1 when the stand-in did not answer.
    QMap<QString, int> Uploads(const QString& login, int* total = nullptr);

    // A plain GET of an absolute URL through libcurl; status 0 when nothing answered.
    static QByteArray Fetch(const QString& url, long* status = nullptr, const QString& caFile = QString());

    // The kvstandin program of this build.
    static QString Program();

private:
    QTemporaryDir m_dir;
    // Takes the ended stand-in's lines into m_output and removes its file, for the next start.
    void KeepOutput();

    std::unique_ptr<QProcess> m_process;
    QByteArray m_output;
    int m_port = 0;
    QString m_certFile;
    QString m_keyFile;
    QString m_caFile;
    QString m_dataDir;
};
