// Stand-ins for the desktop's query tools: a shell script of a given name on a PATH of the test's own.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <gtest/gtest.h>

// Writes folder/name as a script that exits 1 unless its arguments are `arguments`, then runs body.
inline void KVFakeProgram(
    const QString& folder, const QString& name, const QByteArray& arguments, const QByteArray& body)
{
    QFile file(folder + "/" + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("#!/bin/sh\n[ \"$*\" = \"" + arguments + "\" ] || exit 1\n" + body);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

inline QProcessEnvironment KVPathOnly(const QString& path)
{
    QProcessEnvironment env;
    env.insert("PATH", path);
    return env;
}
