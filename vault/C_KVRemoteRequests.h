// What the remote vault's tree, trash and information requests share: the vault's root and init
// folder, the legacy post under the busy-service retry rule, the written request texts and the
// remote-file working copy of an item.
#pragma once

#include "foundation/KVNetResult.h"

#include <QList>
#include <QString>

class C_KVDataRemoteFileInfo;
class C_KVServer;
class I_KVDataInfo;

class C_KVRemoteRequests
{
public:
    C_KVRemoteRequests(C_KVServer& server, const QString& rootPath, long initDir, long vaultID);
    virtual ~C_KVRemoteRequests() = default;

    // A service path with the vault root in place of its leading "/".
    QString WithRoot(const QString& path) const;

    // The length in UTF-8 bytes, "|", the value, "|".
    static QString FluValue(const QString& value);
    // The 4-byte identity for the service client's application and the version, as text.
    static QString Identity(int version);
    // The session version of a request name, never below 2.
    static int RequestVersion(const QString& name);
    // The item as the service knows it: a clone of a remote file record, else the remote file record
    // its meta data rebuilds; null when it has no remote form. The caller owns it.
    static C_KVDataRemoteFileInfo* RemoteCopy(const I_KVDataInfo* item);
    // A service code c from 1 to 1524 is c + 16; others are kept.
    static e_KVNetResult MapCode(long long code);

    static constexpr unsigned long kNoWaitCap = static_cast<unsigned long>(-1);

protected:
    // A legacy form request, posted again while the retry rule asks for it.
    e_KVNetResult PostLegacy(quint64 transaction, const QList<QString>& params, const QList<QString>& options,
        const QString& replyFile, QString& reply, unsigned long maxWait);
    // A request text carried in the form field "ZORMIT".
    e_KVNetResult PostText(quint64 transaction, const QString& text, QString& reply);

    static void Error(const QString& text);
    static void Trace(const QString& text, unsigned long tag = kTopicNetwork);
    static bool Tracing();

    static constexpr unsigned long kTopicNetwork = 128;
    static constexpr unsigned long kTopicError = 2048;

    C_KVServer& m_server;
    QString m_rootPath;
    long m_initDir;
    long m_vaultID;
};
