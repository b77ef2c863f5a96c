// The kernel's table of running processes, as the process helpers read it: the identifier, the short
// command name and the start of each process. A test may install its own table in place of the system's.
#pragma once

#include <QByteArray>
#include <QVector>

class I_KVProcessTable
{
public:
    struct s_Entry {
        qint32 pid;
        QByteArray name;
        // When the process started, in the kernel's clock ticks since boot; 0 when unknown.
        quint64 started = 0;
    };

    virtual ~I_KVProcessTable() = default;
    // Every running process in the kernel's order (an ended one that its parent has not collected yet
    // is none); false with a system error number when the table cannot be read (ENOMEM when there was
    // no memory for it).
    virtual bool Read(QVector<s_Entry>& entries, int& error) const = 0;
    // Whether the process runs, as Read would list it; a table that can look at one process alone
    // does so instead of reading them all.
    virtual bool Running(qint32 pid) const;
    // How many leading characters of a command name the kernel keeps.
    virtual int NameLength() const = 0;
};

// The installed table, else the system's.
I_KVProcessTable* GetProcessTable();
// Installs a table (null puts the system's back).
void SetProcessTable(I_KVProcessTable* table);
