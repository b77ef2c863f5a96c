// scripts/run.sh run for real in a tree of its own: nothing to install or build, the real stand-in
// program (on the port the test gives, with its test hooks, so that tests can look into it), a watcher
// daemon that only waits, and in the client's place a program that ends when the test says so: the
// test drives its own client, or none, over run.sh's stand-in meanwhile.
#pragma once

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class C_KVRunScript
{
public:
    C_KVRunScript();
    // Ends a run that still goes.
    ~C_KVRunScript();
    C_KVRunScript(const C_KVRunScript&) = delete;
    C_KVRunScript& operator=(const C_KVRunScript&) = delete;

    bool IsValid() const { return m_valid; }
    // Starts run.sh with HOME, the stand-in's port (0: a free one) and these changes to the
    // environment (an empty value removes the variable); true once run.sh starts the client, with
    // what it printed so far in Output().
    bool Start(const QString& home, int port, const QMap<QString, QString>& changes = {});
    // The client ends; true once run.sh has ended.
    bool Quit();
    bool IsRunning() const { return m_run.state() != QProcess::NotRunning; }

    // Everything run.sh printed so far.
    QString Output();
    // The stand-in's address that run.sh printed ("http://127.0.0.1:PORT/").
    QString BaseUrl();
    // The stand-in's data folder that run.sh printed.
    QString DataFolder();

private:
    QTemporaryDir m_tree;
    QString m_root;
    QProcess m_run;
    QString m_output;
    bool m_valid = false;
};
