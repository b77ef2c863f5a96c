#include "vault/C_KVVaultThread.h"

#include "core/C_KVAppCenter.h"
#include "core/command/C_KVDataMailCanceler.h"
#include "core/command/I_KVCancelManager.h"
#include "data/C_KVBackupStrategy.h"
#include "data/C_KVDataBackupInfo.h"
#include "data/C_KVDataFileInfo.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataLoginInfo.h"
#include "data/C_KVDataRemoteFileInfo.h"
#include "data/C_KVDataUtils.h"
#include "data/C_KVDataWithName.h"
#include "data/C_KVDisplayInfo.h"
#include "data/I_KVChildInfo.h"
#include "data/I_KVDataContainer.h"
#include "data/I_KVDataInfo.h"
#include "foundation/C_KVSerialize.h"
#include "foundation/C_KVSlowDown.h"
#include "foundation/I_KVCentreAccess.h"
#include "foundation/I_KVCommand.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"
#include "service/C_KVNet.h"
#include "service/C_KVServer.h"
#include "service/KVServiceAccess.h"
#include "vault/C_KVCommandThread.h"
#include "vault/C_KVLSBackupCache.h"
#include "vault/C_KVMetaVault.h"
#include "vault/C_KVRemoteTrashOps.h"
#include "vault/C_KVVault.h"
#include "vault/C_KVVaultResult.h"

#include <algorithm>
#include <iterator>
#include <memory>

namespace {

void Error(const QString& text)
{
    KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, 2048, 0);
}

constexpr unsigned long kTopicSystem = 64;
constexpr unsigned long kTopicNetwork = 128;

void Trace(const QString& text, unsigned long tag = kTopicNetwork, e_KVReportType level = KVREPORT_SECONDARY)
{
    if (KVReportLevel() >= level)
        KVReport(text, level, tag, 1);
}

// A record parameter rebuilt into a new object of the caller's; null when it does not read as one.
template <typename T> std::unique_ptr<T> Record(const I_KVCommand* command, unsigned int index)
{
    if (index >= command->GetNbParam())
        return nullptr;
    I_KVSerialize* object = nullptr;
    if (!command->GetParam(index, &object) || !object)
        return nullptr;
    T* typed = dynamic_cast<T*>(object);
    if (!typed) {
        delete object;
        return nullptr;
    }
    return std::unique_ptr<T>(typed);
}

// The optional records from that parameter on, each that reads added to the items; they stay owned.
void AddOptionalRecords(const I_KVCommand* command, uint32_t from, QList<const I_KVDataInfo*>& items,
    std::vector<std::unique_ptr<I_KVDataInfo>>& owned)
{
    for (uint32_t i = from; i < command->GetNbParam(); ++i) {
        if (auto more = Record<I_KVDataInfo>(command, i)) {
            items.append(more.get());
            owned.push_back(std::move(more));
        }
    }
}

template <typename T> bool Read(const I_KVCommand* command, unsigned int index, T& value)
{
    return index < command->GetNbParam() && command->GetParam(index, &value);
}

std::unique_ptr<I_KVCommand> Reply(uint32_t id, const I_KVCommand* request, bool withTransaction = false)
{
    std::unique_ptr<I_KVCommand> reply(KVNewCommand(id));
    if (reply) {
        reply->SetReceiverID(request->GetReceiverID());
        reply->SetTransactionID(withTransaction ? request->GetTransactionID() : 0);
    }
    return reply;
}

void AddResult(I_KVCommand* reply, e_KVNetResult result)
{
    reply->AddParam(static_cast<uint16_t>(result));
}

void AddResults(I_KVCommand* reply, const C_KVVaultResult& results)
{
    for (uint32_t i = 0; i < results.count(); ++i) {
        reply->AddParam(static_cast<uint16_t>(results.getResult(i)));
        reply->AddParam(static_cast<const I_KVSerialize*>(results.getResultData(i)));
    }
}

const uint32_t kServiceCommands[] = { CMD_TOOL_ASK_LOGIN, CMD_TOOL_ASK_BACKUP_MODIFIED, CMD_TOOL_ASK_CREATEACCOUNT,
    CMD_TOOL_ASK_CRYPTKEY, CMD_TOOL_ASK_GETCONF, CMD_TOOL_ASK_SETCONF, CMD_TOOL_ASK_MKBACKUPACCOUNT,
    CMD_TOOL_ASK_RMBACKUPACCOUNT, CMD_TOOL_ASK_WHEREISMYPASS, CMD_TOOL_ASK_BACKUP_INFO, CMD_TOOL_ASK_CHANGEPASSWORD,
    CMD_TOOL_ASK_SERVERTIMESTAMP, CMD_TOOL_ASK_SERVERTIME, CMD_TOOL_ASK_ACCOUNT_LIST, CMD_ASK_CREATE_BACKUP,
    CMD_ASK_UPDATE_BACKUP, CMD_ASK_REMOVE_BACKUP };

QString DirectoryID(const I_KVDataInfo* record)
{
    if (auto* folder = dynamic_cast<const C_KVDataFolderInfo*>(record))
        return folder->GetServerDirectoryID();
    if (auto* remote = dynamic_cast<const C_KVDataRemoteFileInfo*>(record))
        return remote->GetServerDirectoryID();
    return QString();
}

} // namespace

C_KVVaultThread::C_KVVaultThread(C_KVMetaVault* metaVault, C_KVCommandThread* dispatcher, I_KVCommandReceive* receiver)
    : m_transaction(I_KVCancelManager::GetNewTransactionID())
    , m_metaVault(metaVault)
    , m_receiver(receiver)
    , m_dispatcher(dispatcher)
{
    if (!connect(this, &QThread::finished, this, &C_KVVaultThread::ended, Qt::DirectConnection))
        Error(QStringLiteral("C_KVVaultThread::Init ! Bad init ! error on connect"));
}

C_KVVaultThread::~C_KVVaultThread()
{
    delete m_command;
}

void C_KVVaultThread::Work(I_KVCommand* command)
{
    QMutexLocker lock(&m_commandMutex);
    delete m_command;
    m_command = command;
    m_wake.wakeAll();
}

bool C_KVVaultThread::ReceiveCommand(I_KVCommand* command)
{
    if (!command)
        return false;
    command->AddParam(static_cast<uint64_t>(m_transaction));
    if (I_KVCommandReceive* gui = m_metaVault->GetGuiReceive())
        gui->ReceiveCommand(command);
    return true;
}

void C_KVVaultThread::Shut()
{
    QMutexLocker lock(&m_commandMutex);
    m_stop.store(true);
    m_wake.wakeAll();
}

void C_KVVaultThread::ended()
{
    if (m_dispatcher)
        m_dispatcher->vaultThreadEnded(this);
}

void C_KVVaultThread::run()
{
    Trace(QStringLiteral(" C_KVVaultThread::run()"), kTopicNetwork, KVREPORT_FULL);
    while (true) {
        m_commandMutex.lock();
        while (!m_command && !m_stop.load())
            m_wake.wait(&m_commandMutex);
        // A command handed over while the pool shuts down is dropped unanswered, like the queued ones.
        if (m_stop.load()) {
            m_commandMutex.unlock();
            break;
        }
        Serve(m_command);
        delete m_command;
        m_command = nullptr;
        m_commandMutex.unlock();
        if (m_stop.load())
            break;
        m_dispatcher->AddWorker(this);
    }
}

void C_KVVaultThread::Send(I_KVCommand* reply, bool switchOnly)
{
    if (!reply)
        return;
    if (!switchOnly)
        if (I_KVCommandReceive* receiver = m_receiver.load())
            receiver->ReceiveCommand(reply);
    SendServiceCommand(reply);
}

void C_KVVaultThread::SendErrorReturn(uint32_t replyID, uint64_t receiverID)
{
    std::unique_ptr<I_KVCommand> reply(KVNewCommand(replyID));
    if (!reply)
        return;
    reply->SetReceiverID(receiverID);
    reply->AddParam(static_cast<uint16_t>(KVNET_BAD_PARAMETER));
    Send(reply.get(), false);
}

void C_KVVaultThread::Refuse(const I_KVCommand* request, uint32_t replyID, const QString& name)
{
    if (KVReportLevel() >= KVREPORT_ERROR)
        Error(QStringLiteral("C_KVVaultThread : BAD COMMAND ") + name);
    SendErrorReturn(replyID, request->GetReceiverID());
}

bool C_KVVaultThread::IsImage(const C_KVDataWithName* record)
{
    if (!record || C_KVDataUtils::IsFolder(record))
        return false;
    const QString name = record->GetName();
    static const char* const three[] = { "bmp", "jpg", "gif", "pbm", "png" };
    for (const char* ending : three)
        if (name.right(3) == QLatin1String(ending))
            return true;
    return name.right(4) == QLatin1String("jpeg");
}

void C_KVVaultThread::FillWithList(
    I_KVCommand* reply, I_KVDataContainer* container, const I_KVDataInfo* listed, bool thumbnails, bool throttle)
{
    if (m_stop.load() || !container || !listed) {
        reply->AddParam(static_cast<uint32_t>(0));
        return;
    }
    C_KVSlowDown pace(5, 30);
    const unsigned long count = container->Count();
    reply->AddParam(static_cast<uint32_t>(count));
    const int listedType = static_cast<int>(listed->GetType());
    for (unsigned long i = 0; i < count; ++i) {
        if (throttle)
            pace++;
        std::unique_ptr<I_KVDataInfo> record(container->Extract(i));
        if (!record) {
            Error(QStringLiteral(" C_KVVaultThread::run() > DataFileContainer invalid"));
            return;
        }
        if ((listedType == 0 || listedType == 12) && thumbnails) {
            // Listings of the service give remote file records, which carry a name but are no local files.
            const auto* file = dynamic_cast<const C_KVDataWithName*>(record.get());
            C_KVAppCenter* centre = GetAppCenter();
            if (file && centre && IsImage(file))
                m_metaVault->Req_GET_PREVIEW(
                    0, record.get(), C_KVRemoteTrashOps::PreviewFileName(centre->GetDownloadPath(), file->GetName()));
        }
        reply->AddParam(static_cast<const I_KVSerialize*>(record.get()));
    }
}

void C_KVVaultThread::Serve(I_KVCommand* command)
{
    if (!command)
        return;
    if (!ServeVault(command, command->GetTransactionID()))
        ServeService(command);
}

bool C_KVVaultThread::ServeVault(I_KVCommand* command, uint64_t t)
{
    const uint32_t id = command->GetCommandID();
    const uint32_t count = command->GetNbParam();
    switch (id) {
    case CMD_TOOL_ASK_VAULT_LIST:
    case CMD_TOOL_ASK_LIST: {
        const bool pointer = id == CMD_TOOL_ASK_LIST;
        const uint32_t replyID = pointer ? CMD_TOOL_RET_LIST : CMD_TOOL_RET_VAULT_LIST;
        QString text;
        auto record = Record<I_KVDataInfo>(command, 1);
        s_KVLISTOptions options;
        uint32_t depth = 0;
        bool files = false, folders = false, sort = false;
        if (!Read(command, 0, text) || !record || !Read(command, 2, depth) || !Read(command, 3, files)
            || !Read(command, 4, folders) || !Read(command, 5, sort)) {
            Refuse(command, replyID, QStringLiteral("CMD_TOOL_ASK_VAULT_LIST"));
            return true;
        }
        options.depth = depth;
        options.filesOnly = files;
        options.foldersOnly = folders;
        options.sort = sort;
        bool flag = false;
        uint32_t mask = 0;
        options.firstOnly = Read(command, 6, flag) && flag;
        options.withHidden = Read(command, 7, flag) && flag;
        options.slowDown = Read(command, 8, flag) && flag;
        options.attributeMask = Read(command, 9, mask) ? mask : 0;
        options.reserved = Read(command, 10, flag) && flag;
        options.withSystem = Read(command, 11, flag) && flag;
        options.initId = -1;
        I_KVDataContainer* container = nullptr;
        const e_KVNetResult result = m_metaVault->Req_LIST(t, record.get(), container, options);
        auto reply = Reply(replyID, command, true);
        AddResult(reply.get(), result);
        reply->AddParam(text);
        reply->AddParam(static_cast<const I_KVSerialize*>(record.get()));
        if (pointer) {
            reply->AddParam(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(container)));
        } else {
            FillWithList(reply.get(), container, record.get(), false, false);
            delete container;
        }
        Send(reply.get(), false);
        return true;
    }
    case CMD_TOOL_ASK_VAULT_EXEC:
    case CMD_TOOL_ASK_VAULT_GET:
    case CMD_TOOL_ASK_VAULT_GET_ALT: {
        const bool exec = id == CMD_TOOL_ASK_VAULT_EXEC;
        const uint32_t replyID = exec      ? CMD_TOOL_RET_VAULT_EXEC
            : id == CMD_TOOL_ASK_VAULT_GET ? CMD_TOOL_RET_VAULT_GET
                                           : CMD_TOOL_RET_VAULT_GET_ALT;
        const QString name
            = exec ? QStringLiteral("CMD_TOOL_ASK_VAULT_EXEC") : QStringLiteral("CMD_TOOL_ASK_VAULT_GET");
        QString text, path;
        auto record = Record<I_KVDataInfo>(command, 1);
        const bool countOk = exec ? count > 2 : count == 3;
        if (!countOk || !Read(command, 0, text) || !record || !Read(command, 2, path)) {
            Refuse(command, replyID, name);
            return true;
        }
        bool open = false;
        if (exec)
            Read(command, 3, open);
        Trace(QStringLiteral(" C_KVVaultThread::run() > ") + name + QStringLiteral(" : ") + record->GetID(),
            exec ? kTopicNetwork | kTopicSystem : kTopicNetwork);
        const e_KVNetResult result
            = m_metaVault->Req_GET(t, record.get(), path, exec ? KVGETROLE_OPEN : KVGETROLE_FETCH);
        auto reply = Reply(replyID, command);
        AddResult(reply.get(), result);
        reply->AddParam(text);
        reply->AddParam(static_cast<const I_KVSerialize*>(record.get()));
        reply->AddParam(path);
        if (exec)
            reply->AddParam(open);
        Send(reply.get(), false);
        return true;
    }
    case CMD_TOOL_ASK_VAULT_PUT: {
        QString text, path;
        auto record = Record<I_KVDataInfo>(command, 2);
        if (count <= 2 || !Read(command, 0, text) || !Read(command, 1, path) || !record) {
            Refuse(command, CMD_TOOL_RET_VAULT_PUT, QStringLiteral("CMD_TOOL_ASK_VAULT_PUT"));
            return true;
        }
        QString probe = path;
        I_KVSerialize* object = nullptr;
        if (C_KVSerialize::BuildOject(probe, &object) && object) {
            Error(QStringLiteral("C_KVVaultThread::run() > CMD_TOOL_ASK_VAULT_PUT : No DataInfo for osfile !"));
            delete object;
        }
        bool replace = false;
        uint16_t cipher = 0;
        if (!Read(command, 3, replace))
            replace = false;
        if (!Read(command, 4, cipher))
            cipher = 0;
        Trace(QStringLiteral(" C_KVVaultThread::run() > CMD_TOOL_ASK_VAULT_PUT : ") + path);
        const e_KVNetResult result
            = m_metaVault->Req_PUT(t, path, record.get(), replace, static_cast<e_KVCrypto>(cipher));
        auto reply = Reply(CMD_TOOL_RET_VAULT_PUT, command);
        AddResult(reply.get(), result);
        reply->AddParam(text);
        reply->AddParam(static_cast<const I_KVSerialize*>(record.get()));
        Send(reply.get(), false);
        return true;
    }
    case CMD_TOOL_ASK_VAULT_INFO: {
        QString text;
        uint32_t vaultID = 0;
        if (count != 2 || !Read(command, 0, text) || !Read(command, 1, vaultID)) {
            Refuse(command, CMD_TOOL_RET_VAULT_INFO, QStringLiteral("CMD_TOOL_ASK_VAULT_INFO"));
            return true;
        }
        unsigned long long used = 0, maximum = 0;
        const e_KVNetResult result = m_metaVault->Req_INFO(t, static_cast<int>(vaultID), &used, &maximum);
        auto reply = Reply(CMD_TOOL_RET_VAULT_INFO, command);
        AddResult(reply.get(), result);
        reply->AddParam(text);
        reply->AddParam(vaultID);
        reply->AddParam(static_cast<uint64_t>(used));
        reply->AddParam(static_cast<uint64_t>(maximum));
        Send(reply.get(), false);
        return true;
    }
    case CMD_TOOL_ASK_VAULT_COPY: {
        if (m_metaVault->IsBuffering() && m_metaVault->BufferCommand(command))
            return true;
        QString text;
        auto source = Record<I_KVDataInfo>(command, 1);
        auto target = Record<I_KVDataInfo>(command, 2);
        bool move = false;
        if (!Read(command, 0, text) || !source || !target || !Read(command, 3, move)) {
            Refuse(command, CMD_TOOL_RET_VAULT_COPY, QStringLiteral("CMD_TOOL_ASK_VAULT_COPY"));
            return true;
        }
        m_metaVault->StartNewCopy();
        const e_KVNetResult result = m_metaVault->Req_COPY(t, source.get(), target.get(), move);
        m_metaVault->EndCopy();
        if (result != KVNET_OK)
            Error(QStringLiteral("C_KVVaultThread : copy error"));
        auto reply = Reply(CMD_TOOL_RET_VAULT_COPY, command);
        AddResult(reply.get(), result);
        reply->AddParam(text);
        reply->AddParam(static_cast<const I_KVSerialize*>(source.get()));
        reply->AddParam(static_cast<const I_KVSerialize*>(target.get()));
        reply->AddParam(move);
        Send(reply.get(), false);
        return true;
    }
    case CMD_TOOL_ASK_VAULT_REMOVE: {
        QString text;
        auto first = Record<I_KVDataInfo>(command, 2);
        if (!Read(command, 0, text) || !first) {
            Refuse(command, CMD_TOOL_RET_VAULT_REMOVE, QStringLiteral("CMD_TOOL_ASK_VAULT_REMOVE"));
            return true;
        }
        bool toTrash = true;
        if (!Read(command, 1, toTrash))
            toTrash = true;
        std::vector<std::unique_ptr<I_KVDataInfo>> owned;
        QList<const I_KVDataInfo*> items { first.get() };
        AddOptionalRecords(command, 3, items, owned);
        C_KVVaultResult results;
        const e_KVNetResult result = m_metaVault->Req_DELETE(t, items, toTrash, &results);
        auto reply = Reply(CMD_TOOL_RET_VAULT_REMOVE, command);
        AddResult(reply.get(), result);
        reply->AddParam(text);
        reply->AddParam(toTrash);
        AddResults(reply.get(), results);
        Send(reply.get(), false);
        return true;
    }
    case CMD_TOOL_ASK_VAULT_CREATE: {
        QString text;
        auto record = Record<I_KVDataInfo>(command, 1);
        if (!Read(command, 0, text) || !record) {
            Refuse(command, CMD_TOOL_RET_VAULT_CREATE, QStringLiteral("CMD_TOOL_ASK_VAULT_CREATE"));
            return true;
        }
        const e_KVNetResult result = m_metaVault->Req_CREATE(t, record.get());
        if (result != KVNET_OK)
            Error(QStringLiteral("C_KVVaultThread : creation error"));
        auto reply = Reply(CMD_TOOL_RET_VAULT_CREATE, command);
        AddResult(reply.get(), result);
        reply->AddParam(text);
        reply->AddParam(static_cast<const I_KVSerialize*>(record.get()));
        reply->AddParam(static_cast<uint16_t>(count > 3 ? count - 3 : 0));
        for (uint32_t i = 3; i < count; ++i) {
            if (auto extra = Record<I_KVSerialize>(command, i))
                reply->AddParam(extra.get());
            else
                Error(QStringLiteral("C_KVVaultThread : extra data info error"));
        }
        Send(reply.get(), false);
        return true;
    }
    case CMD_TOOL_ASK_VAULT_RENAME: {
        auto before = Record<I_KVDataInfo>(command, 0);
        auto after = Record<I_KVDataInfo>(command, 1);
        if (!before || !after) {
            Refuse(command, CMD_TOOL_RET_VAULT_RENAME, QStringLiteral("CMD_TOOL_ASK_VAULT_RENAME"));
            return true;
        }
        const e_KVNetResult result = m_metaVault->Req_RENAME(t, before.get(), after.get());
        if (result != KVNET_OK)
            Error(QStringLiteral("C_KVVaultThread : rename error"));
        auto reply = Reply(CMD_TOOL_RET_VAULT_RENAME, command);
        AddResult(reply.get(), result);
        reply->AddParam(static_cast<const I_KVSerialize*>(after.get()));
        reply->AddParam(static_cast<const I_KVSerialize*>(before.get()));
        Send(reply.get(), false);
        return true;
    }
    case CMD_TOOL_ASK_VAULT_RESTORE_TRASH: {
        QString text;
        auto first = Record<I_KVDataInfo>(command, 1);
        if (!Read(command, 0, text) || !first) {
            Refuse(command, CMD_TOOL_RET_VAULT_RESTORE_TRASH, QStringLiteral("CMD_TOOL_ASK_VAULT_RESTORE_TRASH"));
            return true;
        }
        std::vector<std::unique_ptr<I_KVDataInfo>> owned;
        QList<const I_KVDataInfo*> items { first.get() };
        AddOptionalRecords(command, 2, items, owned);
        C_KVVaultResult results;
        const e_KVNetResult result = m_metaVault->Req_RESTORE_TRASH(t, items, &results);
        auto reply = Reply(CMD_TOOL_RET_VAULT_RESTORE_TRASH, command);
        AddResult(reply.get(), result);
        reply->AddParam(text);
        AddResults(reply.get(), results);
        Send(reply.get(), false);
        return true;
    }
    case CMD_TOOL_ASK_VAULT_EMPTY_TRASH: {
        QString text;
        auto record = Record<I_KVDataInfo>(command, 1);
        if (!Read(command, 0, text) || !record) {
            Refuse(command, CMD_TOOL_RET_VAULT_EMPTY_TRASH, QStringLiteral("CMD_TOOL_ASK_VAULT_EMPTY_TRASH"));
            return true;
        }
        const e_KVNetResult result = m_metaVault->Req_EMPTY_TRASH(t, record.get());
        auto reply = Reply(CMD_TOOL_RET_VAULT_EMPTY_TRASH, command);
        AddResult(reply.get(), result);
        reply->AddParam(text);
        reply->AddParam(static_cast<const I_KVSerialize*>(record.get()));
        Send(reply.get(), false);
        return true;
    }
    case CMD_TOOL_ASK_VAULT_ISEMPTY: {
        int32_t vaultID = 0;
        if (!Read(command, 0, vaultID)) {
            Refuse(command, CMD_TOOL_RET_VAULT_ISEMPTY, QStringLiteral("CMD_TOOL_ASK_VAULT_ISEMPTY"));
            return true;
        }
        bool empty = false;
        const e_KVNetResult result = m_metaVault->Req_IS_EMPTY(vaultID, empty);
        auto reply = Reply(CMD_TOOL_RET_VAULT_ISEMPTY, command);
        AddResult(reply.get(), result);
        reply->AddParam(empty);
        reply->AddParam(vaultID);
        Send(reply.get(), false);
        return true;
    }
    case CMD_TOOL_ASK_VAULT_EXIST: {
        auto record = Record<I_KVDataInfo>(command, 0);
        if (!record) {
            Refuse(command, CMD_TOOL_RET_VAULT_EXIST, QStringLiteral("CMD_TOOL_ASK_VAULT_EXIST"));
            return true;
        }
        I_KVDataInfo* found = nullptr;
        const e_KVNetResult result = m_metaVault->Req_EXIST(t, record.get(), &found);
        std::unique_ptr<I_KVDataInfo> owned(found);
        auto reply = Reply(CMD_TOOL_RET_VAULT_EXIST, command);
        AddResult(reply.get(), result);
        if (owned)
            reply->AddParam(static_cast<const I_KVSerialize*>(owned.get()));
        Send(reply.get(), false);
        return true;
    }
    case CMD_TOOL_ASK_VAULT_CHILDINFO: {
        auto record = Record<I_KVDataInfo>(command, 0);
        if (!record) {
            Refuse(command, CMD_TOOL_RET_VAULT_CHILDINFO, QStringLiteral("CMD_TOOL_ASK_VAULT_CHILDINFO"));
            return true;
        }
        bool first = false, second = false;
        if (!Read(command, 1, first))
            first = false;
        if (!Read(command, 2, second))
            second = false;
        I_KVChildInfo* info = nullptr;
        const e_KVNetResult result = m_metaVault->Req_GETCHILDINFO(t, record.get(), &info, first, second);
        auto reply = Reply(CMD_TOOL_RET_VAULT_CHILDINFO, command);
        AddResult(reply.get(), result);
        reply->AddParam(static_cast<const I_KVSerialize*>(record.get()));
        if (info)
            reply->AddParam(static_cast<const I_KVSerialize*>(info));
        delete info;
        Send(reply.get(), true);
        return true;
    }
    case CMD_TOOL_ASK_DELETEVFILE: {
        auto first = Record<I_KVDataInfo>(command, 0);
        if (!first) {
            Refuse(command, CMD_TOOL_RET_DELETEVFILE, QStringLiteral("CMD_TOOL_ASK_DELETEVFILE"));
            return true;
        }
        std::vector<std::unique_ptr<I_KVDataInfo>> owned;
        QList<const I_KVDataInfo*> items { first.get() };
        AddOptionalRecords(command, 1, items, owned);
        // A remote vault of its own, never initialised nor held by the meta vault.
        C_KVVault remote;
        C_KVVaultResult results;
        const e_KVNetResult result = remote.Req_DELETEVFILE(t, items, &results);
        auto reply = Reply(CMD_TOOL_RET_DELETEVFILE, command);
        AddResult(reply.get(), result);
        AddResults(reply.get(), results);
        Send(reply.get(), false);
        return true;
    }
    case CMD_TOOL_ASK_VAULT_EXIST_LIST_PTR: {
        uint64_t address = 0;
        if (!Read(command, 0, address) || address == 0) {
            Refuse(command, CMD_TOOL_RET_VAULT_EXIST_LIST_PTR, QStringLiteral("CMD_TOOL_ASK_VAULT_EXIST_LIST_PTR"));
            return true;
        }
        const auto* list = reinterpret_cast<const QList<const I_KVDataInfo*>*>(static_cast<uintptr_t>(address));
        auto* results = new C_KVVaultResult;
        m_metaVault->Req_EXIST_LIST(t, *list, results);
        auto reply = Reply(CMD_TOOL_RET_VAULT_EXIST_LIST_PTR, command);
        reply->AddParam(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(results)));
        Send(reply.get(), false);
        return true;
    }
    case CMD_ASK_SHARE: {
        QStringList ids, types, names;
        for (uint32_t i = 0; i < count; ++i) {
            auto record = Record<I_KVDataInfo>(command, i);
            if (!record)
                break;
            QString name = record->GetAbsolutePath();
            if (const C_KVDisplayInfo* display = record->GetDisplayInfo())
                name += display->GetCaption();
            if (name.startsWith(QLatin1Char('/')))
                name.remove(0, 1);
            const int32_t vault = record->GetVaultID();
            if (vault != 10000 && vault != 19000 && vault != 100000)
                name = C_KVDataUtils::GetDisplayVaultName(static_cast<uint32_t>(vault)) + QStringLiteral(" : ") + name;
            names.append(name);
            ids.append(DirectoryID(record.get()));
            types.append(C_KVDataUtils::IsFolder(record.get()) ? QStringLiteral("D") : QStringLiteral("F"));
        }
        if (ids.isEmpty()) {
            Refuse(command, CMD_RET_SHARE, QStringLiteral("CMD_ASK_SHARE - no ids"));
            return true;
        }
        QString link, second;
        e_KVNetResult result;
        {
            std::unique_ptr<I_KVVault> vault(new C_KVVault);
            result = vault->Req_LINK_CREATE(0, ids, types, link, second, QString(), false);
        }
        auto reply = Reply(CMD_RET_SHARE, command);
        AddResult(reply.get(), result);
        reply->AddParam(link);
        reply->AddParam(second);
        for (const QString& name : qAsConst(names))
            reply->AddParam(name);
        Send(reply.get(), true);
        return true;
    }
    case CMD_TOOL_CANCEL_ALL:
        Trace(QStringLiteral("C_KVMetaVault::ReceiveCommand() > Cancel"), 16, KVREPORT_PRIMARY);
        m_metaVault->Cancel_old(command->GetCodeCancel());
        C_KVDataMailCanceler::SetCancel(true);
        return true;
    case CMD_TOOL_UNCANCEL:
        Trace(QStringLiteral("C_KVMetaVault::ReceiveCommand() > UnCancel"), 16, KVREPORT_PRIMARY);
        m_metaVault->UnCancel();
        C_KVDataMailCanceler::SetCancel(false);
        return true;
    case CMD_TOOL_PAUSE_ALL:
        m_metaVault->Pause(0);
        return true;
    case CMD_TOOL_RESUME_ALL:
        m_metaVault->Resume(0);
        return true;
    case CMD_TOOL_RESET_CACHE: {
        int32_t vaultID = 0;
        if (Read(command, 0, vaultID))
            m_metaVault->ResetCache(vaultID);
        return true;
    }
    case CMD_TOOL_WATCH_SELECTION:
        if (auto strategy = Record<C_KVBackupStrategy>(command, 0))
            m_metaVault->AddWatchMultiSelection(strategy.release());
        return true;
    default:
        return false;
    }
}

bool C_KVVaultThread::ServeService(I_KVCommand* command)
{
    const uint32_t id = command->GetCommandID();
    // A session object traces its making; a command nobody serves leaves no line at all.
    if (std::find(std::begin(kServiceCommands), std::end(kServiceCommands), id) == std::end(kServiceCommands))
        return false;
    const uint32_t count = command->GetNbParam();
    C_KVServer server;
    switch (id) {
    case CMD_TOOL_ASK_LOGIN: {
        auto login = Record<C_KVDataLoginInfo>(command, 0);
        const e_KVNetResult result = server.Req_LOGIN(login.get());
        auto reply = Reply(CMD_TOOL_RET_LOGIN, command);
        AddResult(reply.get(), result);
        if (login)
            reply->AddParam(static_cast<const I_KVSerialize*>(login.get()));
        const QString ticket = C_KVNet::GetVexgarTicket();
        if (!ticket.isEmpty())
            reply->AddParam(ticket);
        Send(reply.get(), false);
        return true;
    }
    case CMD_TOOL_ASK_BACKUP_MODIFIED: {
        QList<qint64> folders;
        const e_KVNetResult result = server.Req_GETBACKUPMODIFIED(folders);
        auto reply = Reply(CMD_TOOL_RET_BACKUP_MODIFIED, command);
        AddResult(reply.get(), result);
        for (qint64 folder : qAsConst(folders))
            reply->AddParam(static_cast<uint32_t>(folder));
        Send(reply.get(), false);
        return true;
    }
    case CMD_TOOL_ASK_CREATEACCOUNT: {
        QString login, password, email, notify, question, answer;
        if (!Read(command, 0, login) || !Read(command, 1, password) || !Read(command, 2, email)) {
            Refuse(command, CMD_TOOL_RET_CREATEACCOUNT, QStringLiteral("CMD_TOOL_ASK_CREATEACCOUNT"));
            return true;
        }
        if (!Read(command, 3, notify))
            notify = QStringLiteral("0");
        if (!Read(command, 4, question))
            question.clear();
        if (!Read(command, 5, answer))
            answer.clear();
        const e_KVNetResult result = server.Req_CREATEACCOUNT(login, password, email, notify, question, answer);
        auto reply = Reply(CMD_TOOL_RET_CREATEACCOUNT, command);
        AddResult(reply.get(), result);
        Send(reply.get(), false);
        return true;
    }
    case CMD_TOOL_ASK_CRYPTKEY: {
        uint16_t cipher = 0;
        if (!Read(command, 0, cipher))
            cipher = 0;
        const e_KVNetResult result = server.Req_GETCRYPTKEY(static_cast<e_KVCrypto>(cipher));
        auto reply = Reply(CMD_TOOL_RET_CRYPTKEY, command);
        AddResult(reply.get(), result);
        Send(reply.get(), true);
        return true;
    }
    case CMD_TOOL_ASK_GETCONF: {
        QList<QString> keys;
        for (uint32_t i = 0; i < count; ++i) {
            QString key;
            if (!Read(command, i, key))
                break;
            keys.append(key);
        }
        if (keys.isEmpty()) {
            Refuse(command, CMD_TOOL_RET_GETCONF, QStringLiteral("CMD_TOOL_ASK_GETCONF"));
            return true;
        }
        QList<QString> values;
        QList<e_KVNetResult> results;
        const e_KVNetResult result = server.Req_GETCONF(keys, values, results);
        if (result != KVNET_OK) {
            SendErrorReturn(CMD_TOOL_RET_GETCONF, command->GetReceiverID());
            return true;
        }
        auto reply = Reply(CMD_TOOL_RET_GETCONF, command);
        for (int i = 0; i < keys.size(); ++i) {
            reply->AddParam(keys.at(i));
            reply->AddParam(values.value(i));
        }
        Send(reply.get(), false);
        return true;
    }
    case CMD_TOOL_ASK_SETCONF: {
        QList<QString> keys, values;
        for (uint32_t i = 0; i < count; i += 2) {
            QString key, value;
            if (!Read(command, i, key))
                break;
            Read(command, i + 1, value);
            keys.append(key);
            values.append(value);
        }
        if (keys.isEmpty()) {
            Refuse(command, CMD_TOOL_RET_SETCONF, QStringLiteral("CMD_TOOL_ASK_SETCONF"));
            return true;
        }
        QList<e_KVNetResult> results;
        const e_KVNetResult result = server.Req_SETCONF(keys, values, results);
        if (result != KVNET_OK) {
            SendErrorReturn(CMD_TOOL_RET_SETCONF, command->GetReceiverID());
            return true;
        }
        auto reply = Reply(CMD_TOOL_RET_SETCONF, command);
        Send(reply.get(), false);
        return true;
    }
    case CMD_TOOL_ASK_MKBACKUPACCOUNT:
    case CMD_TOOL_ASK_RMBACKUPACCOUNT: {
        const bool make = id == CMD_TOOL_ASK_MKBACKUPACCOUNT;
        const uint32_t replyID = make ? CMD_TOOL_RET_MKBACKUPACCOUNT : CMD_TOOL_RET_RMBACKUPACCOUNT;
        auto login = Record<C_KVDataLoginInfo>(command, 0);
        if (!login) {
            Refuse(command, replyID,
                make ? QStringLiteral("CMD_TOOL_ASK_MKBACKUPACCOUNT") : QStringLiteral("CMD_TOOL_ASK_RMBACKUPACCOUNT"));
            return true;
        }
        const e_KVNetResult result
            = make ? server.Req_MKBACKUPACCOUNT(login.get()) : server.Req_RMBACKUPACCOUNT(login.get());
        auto reply = Reply(replyID, command);
        reply->AddParam(static_cast<const I_KVSerialize*>(login.get()));
        AddResult(reply.get(), result);
        Send(reply.get(), true);
        return true;
    }
    case CMD_TOOL_ASK_WHEREISMYPASS: {
        QString email;
        if (!Read(command, 0, email)) {
            Refuse(command, CMD_TOOL_RET_WHEREISMYPASS, QStringLiteral("CMD_TOOL_ASK_WHEREISMYPASS"));
            return true;
        }
        const e_KVNetResult result = server.Req_WHEREISMYPASS(email);
        auto reply = Reply(CMD_TOOL_RET_WHEREISMYPASS, command);
        AddResult(reply.get(), result);
        Send(reply.get(), true);
        return true;
    }
    case CMD_TOOL_ASK_BACKUP_INFO: {
        C_KVLSBackupCache* figures = C_KVLSBackupCache::GetCache();
        std::unique_ptr<C_KVDataBackupInfo> owned(figures ? figures->LSBackup() : nullptr);
        e_KVNetResult result = KVNET_OK;
        if (!owned) {
            C_KVDataBackupInfo* set = nullptr;
            result = server.Req_INFO_BACKUP(set);
            owned.reset(set);
            if (owned) {
                if (I_KVCentreAccess* centre = GetCentreAccess())
                    centre->SetConfValue(QStringLiteral("unlimited"), BoolToStr(owned->m_unlimited), 0);
                if (figures)
                    figures->ResetBackupInfo(owned.get());
            }
        }
        auto reply = Reply(CMD_TOOL_RET_BACKUP_INFO, command);
        AddResult(reply.get(), result);
        if (owned)
            reply->AddParam(static_cast<const I_KVSerialize*>(owned.get()));
        Send(reply.get(), false);
        return true;
    }
    case CMD_TOOL_ASK_CHANGEPASSWORD: {
        QString oldPassword, newPassword;
        if (count != 2 || !Read(command, 0, oldPassword) || !Read(command, 1, newPassword)) {
            Refuse(command, CMD_TOOL_RET_CHANGEPASSWORD, QStringLiteral("CMD_TOOL_ASK_CHANGEPASSWORD"));
            return true;
        }
        const e_KVNetResult result = server.Req_CHANGEPASSWORD(oldPassword, newPassword);
        auto reply = Reply(CMD_TOOL_RET_CHANGEPASSWORD, command);
        reply->AddParam(static_cast<uint32_t>(result));
        Send(reply.get(), true);
        return true;
    }
    case CMD_TOOL_ASK_SERVERTIMESTAMP: {
        unsigned int seconds = 0;
        server.Req_GETSERVERTIMESTAMP(seconds);
        auto reply = Reply(CMD_TOOL_RET_SERVERTIMESTAMP, command);
        reply->AddParam(static_cast<uint32_t>(seconds));
        Send(reply.get(), true);
        return true;
    }
    case CMD_TOOL_ASK_SERVERTIME: {
        QString time;
        const e_KVNetResult result = server.Req_GETSERVERTIME(time);
        auto reply = Reply(CMD_TOOL_RET_SERVERTIME, command);
        AddResult(reply.get(), result);
        reply->AddParam(time);
        Send(reply.get(), true);
        return true;
    }
    case CMD_TOOL_ASK_ACCOUNT_LIST: {
        quint32 pointQuota = 0, pointsUsed = 0;
        quint64 spaceQuota = 0, spaceFree = 0;
        bool unlimited = false;
        QList<C_KVDataBackupInfo*> sets;
        const e_KVNetResult result
            = server.Req_LIST_BACKUPS(pointQuota, pointsUsed, spaceQuota, spaceFree, unlimited, sets);
        if (result == KVNET_OK)
            if (I_KVCentreAccess* centre = GetCentreAccess())
                centre->SetConfValue(QStringLiteral("unlimited"), BoolToStr(unlimited), 0);
        auto reply = Reply(CMD_TOOL_RET_ACCOUNT_LIST, command);
        AddResult(reply.get(), result);
        reply->AddParam(static_cast<uint32_t>(pointQuota));
        reply->AddParam(static_cast<uint32_t>(pointsUsed));
        reply->AddParam(static_cast<uint64_t>(spaceQuota));
        reply->AddParam(static_cast<uint64_t>(spaceFree));
        reply->AddParam(unlimited);
        for (C_KVDataBackupInfo* set : qAsConst(sets)) {
            reply->AddParam(static_cast<const I_KVSerialize*>(set));
            delete set;
        }
        Send(reply.get(), true);
        return true;
    }
    case CMD_ASK_CREATE_BACKUP:
    case CMD_ASK_REMOVE_BACKUP: {
        const bool create = id == CMD_ASK_CREATE_BACKUP;
        const uint32_t replyID = create ? CMD_RET_CREATE_BACKUP : CMD_RET_REMOVE_BACKUP;
        auto set = Record<C_KVDataBackupInfo>(command, 0);
        if (!set) {
            Refuse(command, replyID,
                create ? QStringLiteral("CMD_ASK_CREATE_BACKUP") : QStringLiteral("CMD_ASK_REMOVE_BACKUP"));
            return true;
        }
        if (create)
            if (C_KVLSBackupCache* figures = C_KVLSBackupCache::GetCache())
                figures->Invalidate();
        const e_KVNetResult result = create ? server.Req_ADD_BACKUP(set.get()) : server.Req_REMOVE_BACKUP(set.get());
        auto reply = Reply(replyID, command);
        AddResult(reply.get(), result);
        reply->AddParam(static_cast<const I_KVSerialize*>(set.get()));
        Send(reply.get(), true);
        return true;
    }
    case CMD_ASK_UPDATE_BACKUP: {
        QString name;
        auto set = Record<C_KVDataBackupInfo>(command, 1);
        if (!Read(command, 0, name) || !set) {
            Refuse(command, CMD_RET_UPDATE_BACKUP, QStringLiteral("CMD_ASK_UPDATE_BACKUP"));
            return true;
        }
        const e_KVNetResult result = server.Req_UPDATE_BACKUP(name, set.get());
        if (result == KVNET_OK)
            if (C_KVLSBackupCache* figures = C_KVLSBackupCache::GetCache())
                figures->updateInfo(set->m_name, set->m_workstationName, set->m_workstationID, set->m_session);
        auto reply = Reply(CMD_RET_UPDATE_BACKUP, command);
        AddResult(reply.get(), result);
        reply->AddParam(static_cast<const I_KVSerialize*>(set.get()));
        Send(reply.get(), true);
        return true;
    }
    default:
        return false;
    }
}
