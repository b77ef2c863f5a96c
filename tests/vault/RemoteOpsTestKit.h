// Shared pieces of the remote vault's request tests: the stand-in with a signed-in account, files
// stored on it, records that name them, and what the stand-in last received.
#pragma once

#include "core/C_KVServerUrls.h"
#include "data/C_KVDataFileInfo.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataRemoteFileInfo.h"
#include "data/KVDataTypes.h"
#include "foundation/KVStringUtils.h"
#include "service/C_KVNet.h"
#include "service/C_KVServer.h"
#include "service/KVServiceAccess.h"
#include "tests/service/ServiceTestKit.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVStandinLauncher.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace kvtest {

class C_RemoteOpsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterDataTypes();
        C_KVServer::ClearSessionVersions();
        ASSERT_TRUE(m_standin.Start()) << m_standin.Output().toStdString();
        ASSERT_TRUE(m_standin.AddAccount(kLogin, kPassword));
        m_urls = std::make_unique<C_KVServerUrls>(m_standin.BaseUrl());
        SetServiceUrls(m_urls.get());
        ASSERT_EQ(SignIn(m_standin), KVNET_OK);
    }
    void TearDown() override
    {
        SetServiceUrls(nullptr);
        C_KVNet::SetVexgarTicket(QString());
        C_KVServer::SetSessionVersion(0, "default");
        C_KVServer::ClearSessionVersions();
    }

    // Stores a file through the legacy upload and answers its service identifier.
    QString Put(const QString& path, const QString& name, const QByteArray& content = "content")
    {
        const QString local = m_files.path() + "/upload";
        QFile file(local);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
            return QString();
        file.close();
        QMap<QString, QString> fields = LegacyFields("PUT");
        // From protocol version 4 on the service answers the stored item's listing line.
        fields.insert("ZORMIT", QString(QChar('K')) + QChar('V') + QChar(5) + QChar(4));
        fields.insert("param1", path);
        fields.insert("param2", name);
        const QMap<QString, QString> files { { "file", local } };
        C_KVNet net;
        QString reply;
        if (net.RequestForm(
                0, m_standin.GateUrl("gate/vexgargate.php"), &files, &fields, QString(), reply, QString(), false)
            != KVNET_OK)
            return QString();
        const QStringList line = Split(reply.trimmed(), QLatin1Char('|'));
        return line.size() > 6 ? line.at(6) : QString();
    }

    static std::unique_ptr<C_KVDataRemoteFileInfo> Remote(const QString& path, const QString& name, const QString& id)
    {
        auto record = std::make_unique<C_KVDataRemoteFileInfo>();
        record->SetAbsolutePath(path);
        record->SetName(name);
        record->SetServerDirectoryID(id);
        return record;
    }

    static std::unique_ptr<C_KVDataFolderInfo> Folder(const QString& path, const QString& name)
    {
        auto record = std::make_unique<C_KVDataFolderInfo>();
        record->SetAbsolutePath(path);
        record->SetName(name);
        return record;
    }

    // A local file with no meta data: it has no remote form.
    static std::unique_ptr<C_KVDataFileInfo> Local(const QString& name)
    {
        auto record = std::make_unique<C_KVDataFileInfo>();
        record->SetAbsolutePath("/home/");
        record->SetName(name);
        return record;
    }

    // The form fields the main gate last received.
    QMap<QString, QString> LastFields()
    {
        QMap<QString, QString> fields;
        for (const QString& line : Lines(m_standin.LastRequest("main"), "field")) {
            const int equal = line.indexOf('=');
            fields.insert(line.left(equal), line.mid(equal + 1));
        }
        return fields;
    }

    // The FLU text of the last request, without its 4 identity characters (as the stand-in logs them).
    QString LastText()
    {
        const QString zormit = LastFields().value("ZORMIT");
        const int at = zormit.indexOf("command=");
        return at < 0 ? QString() : zormit.mid(at);
    }

    // The next requests of the main gate answer this text with status 200.
    bool Answer(const QString& body, int count = 1)
    {
        return m_standin.SetFault(
            "main", { { "status", "200" }, { "body", body }, { "count", QString::number(count) } });
    }

    C_KVStandinLauncher m_standin;
    std::unique_ptr<C_KVServerUrls> m_urls;
    QTemporaryDir m_files;
    C_KVServer m_server;
};

} // namespace kvtest
