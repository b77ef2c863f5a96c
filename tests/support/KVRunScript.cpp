/*
 * Builds a small tree in a temporary folder, with copies of the real scripts and shell stubs for
 * programs, and runs run.sh there under bash. Start gives the stubs their settings through KV_
 * environment variables and waits for the line that announces the client. The client stub polls
 * for a file named quit, which Quit creates, so that the script can end by its own path. Output
 * drains the process into m_output, and BaseUrl and DataFolder search that growing text.
 */
#include "tests/support/KVRunScript.h"

#include "tests/support/KVStandinLauncher.h"
#include "tests/support/KVWaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {
constexpr int kRunMs = 120000;

bool WriteFile(const QString& path, const QByteArray& bytes, bool program)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return !program || file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QByteArray Source(const QString& relative)
{
    QFile file(QStringLiteral(KV_TEST_SOURCE_DIR "/") + relative);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

C_KVRunScript::C_KVRunScript()
{
    m_root = m_tree.path() + QStringLiteral("/");
    // Replaces the value after --port and passes the other arguments on: with KV_FAKE_PORT=0,
    // "--port 8080 --data d" becomes "--port 0 --data d --test-hooks". The exec keeps the process
    // identifier, so a signal to the stub reaches the real program.
    const QByteArray standin = "#!/usr/bin/env bash\nargs=()\nwhile [ $# -gt 0 ]; do\n"
                               "  case \"$1\" in\n  --port) args+=(--port \"$KV_FAKE_PORT\"); shift ;;\n"
                               "  *) args+=(\"$1\") ;;\n  esac\n  shift\ndone\n"
                               "exec \"$KV_REAL_STANDIN\" \"${args[@]}\" --test-hooks\n";
    // 12000 rounds of 0.05 s are about ten minutes; a stub that nobody ends then gives up with an
    // error code.
    const QByteArray client = "#!/usr/bin/env bash\nfor _ in $(seq 1 12000); do\n"
                              "  [ -e \"$KV_FAKE_DIR/quit\" ] && exit 0\n  sleep 0.05\ndone\nexit 1\n";
    // The chain stops at the first file that cannot be written and leaves m_valid false, which
    // makes Start refuse. The two copied scripts need no execute bit here: run.sh is handed to
    // bash.
    m_valid = m_tree.isValid() && WriteFile(m_root + "scripts/run.sh", Source("scripts/run.sh"), false)
        && WriteFile(m_root + "scripts/demo-account", Source("scripts/demo-account"), false)
        && WriteFile(m_root + "scripts/setup.sh", "#!/usr/bin/env bash\ntrue\n", true)
        && WriteFile(m_root + "fake/cmake", "#!/usr/bin/env bash\ntrue\n", true)
        && WriteFile(m_root + "build/bin/kvstandin", standin, true)
        && WriteFile(m_root + "build/bin/KVMacFSWatcher", "#!/usr/bin/env bash\nexec sleep 600\n", true)
        && WriteFile(m_root + "build/bin/KVBackup", client, true) && QDir().mkpath(m_root + "tmp");
}

C_KVRunScript::~C_KVRunScript()
{
    // Quit comes first because a kill ends only bash itself, not the programs it started.
    if (IsRunning() && !Quit()) {
        m_run.kill();
        m_run.waitForFinished(10000);
    }
}

bool C_KVRunScript::Start(const QString& home, int port, const QMap<QString, QString>& changes)
{
    if (!m_valid || IsRunning())
        return false;
    // A quit file left by an earlier run would end the new client stub at once.
    QFile::remove(m_root + "quit");
    m_output.clear();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", m_root + "fake:" + env.value("PATH"));
    env.insert("KV_FAKE_DIR", m_root);
    env.insert("KV_FAKE_PORT", QString::number(port));
    env.insert("KV_REAL_STANDIN", C_KVStandinLauncher::Program());
    env.insert("HOME", home);
    // run.sh's own temporary folder lands in the tree too.
    env.insert("TMPDIR", m_root + "tmp");
    for (const QString& name : QStringList { "XDG_DATA_HOME", "DISPLAY", "WAYLAND_DISPLAY" })
        env.remove(name);
    // Applied last, so a test can override or remove any of the values set above.
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
        if (it.value().isEmpty())
            env.remove(it.key());
        else
            env.insert(it.key(), it.value());
    }
    m_run.setProcessEnvironment(env);
    m_run.setProcessChannelMode(QProcess::MergedChannels);
    m_run.start("bash", { m_root + "scripts/run.sh" });
    // The wait also ends when the script exits early, so a failure shows without the full two
    // minutes; the checks after it tell the two cases apart.
    return kvtest::WaitUntil([&] { return Output().contains("== running KVBackup") || !IsRunning(); }, kRunMs)
        && IsRunning() && !BaseUrl().isEmpty();
}

bool C_KVRunScript::Quit()
{
    if (!IsRunning())
        return true;
    QFile quit(m_root + "quit");
    if (!quit.open(QIODevice::WriteOnly))
        return false;
    quit.close();
    const bool ended = m_run.waitForFinished(kRunMs);
    Output();
    return ended;
}

QString C_KVRunScript::Output()
{
    // readAll hands over only what has not been read yet, hence the appending.
    m_output += QString::fromUtf8(m_run.readAll());
    return m_output;
}

QString C_KVRunScript::BaseUrl()
{
    return QRegularExpression(R"(stand-in service on (http://127\.0\.0\.1:\d+/))").match(Output()).captured(1);
}

QString C_KVRunScript::DataFolder()
{
    // The bracket and the newline must have arrived, so a path that is only half printed gives an
    // empty text.
    return QRegularExpression(R"(; data in ([^\n]*)\)\n)").match(Output()).captured(1);
}
