/*
 * Runs one worker of a thread pool. The dispatcher hands over a command through Work, run serves
 * it and then offers the thread again, until Shut raises the stop flag; the pending command and
 * the flag are what the two sides share under one mutex. Vault commands are tried first and go to
 * the shared meta vault; account and backup commands go to a session object made for that one
 * command. A typical handler decodes the parameters by position into a request struct, refuses the
 * command if that fails, makes the call and sends a reply whose parameter order the receiver
 * relies on.
 */
#include "vault/C_KVVaultThread.h"

#include "core/C_KVAppCenter.h"
#include "core/command/C_KVDataMailCanceler.h"
#include "core/command/I_KVCancelManager.h"
#include "data/C_KVBackupStrategy.h"
#include "data/C_KVCommandBuildEXIST.h"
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
#include "data/KVResultHandover.h"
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

// One bit each, so that a single trace can belong to both topics: ServeGet passes 64 | 128 = 192
// when a file is to be opened.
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
    // Tested first, so that a position past the end simply reads as a missing record and the
    // decoders can ask for optional ones without counting.
    if (index >= command->GetNbParam())
        return nullptr;
    I_KVSerialize* object = nullptr;
    if (!command->GetParam(index, &object) || !object)
        return nullptr;
    T* typed = dynamic_cast<T*>(object);
    // An object of another kind was still built for this call and has no other owner, so it is
    // freed before null is returned.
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
    // A record that does not read is passed over and the loop goes on. With records from position
    // 3 to 5 and the one at 4 unreadable, those at 3 and 5 are added.
    for (uint32_t i = from; i < command->GetNbParam(); ++i) {
        if (auto more = Record<I_KVDataInfo>(command, i)) {
            items.append(more.get());
            // Only the ownership moves. The record stays at its address, so the plain pointer just
            // put into the items is good for as long as the owning vector lives.
            owned.push_back(std::move(more));
        }
    }
}

// False both for a missing parameter and for one that does not read as this type. A missing one
// leaves the value untouched, so a default set before the call survives it.
template <typename T> bool Read(const I_KVCommand* command, unsigned int index, T& value)
{
    return index < command->GetNbParam() && command->GetParam(index, &value);
}

// Starts the answer to a request, addressed to the receiver that the request names. The
// transaction id is 0 unless the caller wants it copied, which only ServeList does.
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
    // Written as sixteen bits, the same width as in SendErrorReturn, so that a receiver reads a
    // refusal and a real result in the same way.
    reply->AddParam(static_cast<uint16_t>(result));
}

// Appends two parameters for each item, its code and then its record. Two items therefore add four
// parameters: code, record, code, record. These pairs come last in a reply because their number
// varies.
void AddResults(I_KVCommand* reply, const C_KVVaultResult& results)
{
    for (uint32_t i = 0; i < results.count(); ++i) {
        reply->AddParam(static_cast<uint16_t>(results.getResult(i)));
        reply->AddParam(static_cast<const I_KVSerialize*>(results.getResultData(i)));
    }
}

// Has to agree with the switch in ServeService. An id that is only in the switch is never reached,
// and one that is only here costs a session object and then goes unserved.
const uint32_t kServiceCommands[] = { CMD_TOOL_ASK_LOGIN, CMD_TOOL_ASK_BACKUP_MODIFIED, CMD_TOOL_ASK_CREATEACCOUNT,
    CMD_TOOL_ASK_CRYPTKEY, CMD_TOOL_ASK_GETCONF, CMD_TOOL_ASK_SETCONF, CMD_TOOL_ASK_MKBACKUPACCOUNT,
    CMD_TOOL_ASK_RMBACKUPACCOUNT, CMD_TOOL_ASK_WHEREISMYPASS, CMD_TOOL_ASK_BACKUP_INFO, CMD_TOOL_ASK_CHANGEPASSWORD,
    CMD_TOOL_ASK_SERVERTIMESTAMP, CMD_TOOL_ASK_SERVERTIME, CMD_TOOL_ASK_ACCOUNT_LIST, CMD_ASK_CREATE_BACKUP,
    CMD_ASK_UPDATE_BACKUP, CMD_ASK_REMOVE_BACKUP };

// The service's directory id of a folder record or of a remote file record. Other records give an
// empty text, so that the caller still gets one entry for each record.
QString DirectoryID(const I_KVDataInfo* record)
{
    if (auto* folder = dynamic_cast<const C_KVDataFolderInfo*>(record))
        return folder->GetServerDirectoryID();
    if (auto* remote = dynamic_cast<const C_KVDataRemoteFileInfo*>(record))
        return remote->GetServerDirectoryID();
    return QString();
}

} // namespace

// The transaction number is drawn once for the thread and is the one ReceiveCommand appends. It is
// not the number of the commands served, which bring their own.
C_KVVaultThread::C_KVVaultThread(C_KVMetaVault* metaVault, C_KVCommandThread* dispatcher, I_KVCommandReceive* receiver)
    : m_transaction(I_KVCancelManager::GetNewTransactionID())
    , m_metaVault(metaVault)
    , m_receiver(receiver)
    , m_dispatcher(dispatcher)
{
    // A direct connection makes ended run in the finishing thread itself. The default type would
    // queue the call to the thread that owns this object, and it would then wait for that thread's
    // event loop.
    if (!connect(this, &QThread::finished, this, &C_KVVaultThread::ended, Qt::DirectConnection))
        Error(QStringLiteral("C_KVVaultThread::Init ! Bad init ! error on connect"));
}

C_KVVaultThread::~C_KVVaultThread()
{
    // Non-null here only if a command was handed over and the stop came before it was served,
    // since run clears the pointer after each service.
    delete m_command;
}

// Takes ownership of the command and wakes the thread. A command still waiting is deleted and
// replaced, not queued, so the dispatcher should hand over work only to a thread that has offered
// itself through AddWorker.
void C_KVVaultThread::Work(I_KVCommand* command)
{
    QMutexLocker lock(&m_commandMutex);
    delete m_command;
    m_command = command;
    m_wake.wakeAll();
}

// Passes a command on to the interface's receiver with this thread's transaction number as an
// extra last parameter. The result is true even when no receiver is set; false means only that the
// command was null.
bool C_KVVaultThread::ReceiveCommand(I_KVCommand* command)
{
    if (!command)
        return false;
    command->AddParam(static_cast<uint64_t>(m_transaction));
    if (I_KVCommandReceive* gui = m_metaVault->GetGuiReceive())
        gui->ReceiveCommand(command);
    return true;
}

// Asks the thread to end but does not wait for its end. The flag is set under the mutex so that it
// cannot fall between run's test and its wait, where the wake-up would be lost. If a command is
// being served, the lock is granted only after it is done.
void C_KVVaultThread::Shut()
{
    QMutexLocker lock(&m_commandMutex);
    m_stop.store(true);
    m_wake.wakeAll();
}

// Called in the worker thread as its run ends, so the dispatcher's vaultThreadEnded has to cope
// with a call from there.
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
        // A loop, because a wait can end without a cause. A command that arrived before the thread
        // got here is seen by the first test, so no wake-up is needed for it.
        while (!m_command && !m_stop.load())
            m_wake.wait(&m_commandMutex);
        // A command handed over while the pool shuts down is dropped unanswered, like the queued ones.
        if (m_stop.load()) {
            m_commandMutex.unlock();
            break;
        }
        // The mutex stays locked during the whole service. This keeps Work from deleting the
        // command while a handler reads it, and makes a caller of Work or Shut wait until the
        // handler returns.
        Serve(m_command);
        delete m_command;
        m_command = nullptr;
        m_commandMutex.unlock();
        // Shut may have taken the mutex right after the unlock. A stopping thread must not offer
        // itself again, or the dispatcher could give it a command that nobody serves.
        if (m_stop.load())
            break;
        // Comes last, with the pointer cleared and the mutex free, because the dispatcher may call
        // Work as soon as the thread is offered. Offered any earlier, the thread could delete or
        // clear the new command.
        m_dispatcher->AddWorker(this);
    }
}

// Delivers a reply to the direct receiver and then to the command switch, or to the switch alone.
// The receiver pointer is loaded once, so that the test and the call use the same value. The
// handlers keep ownership and free the reply when they return.
void C_KVVaultThread::Send(I_KVCommand* reply, bool switchOnly)
{
    if (!reply)
        return;
    if (!switchOnly)
        if (I_KVCommandReceive* receiver = m_receiver.load())
            receiver->ReceiveCommand(reply);
    SendServiceCommand(reply);
}

// A reply with the result code as its only parameter. A receiver must therefore look at the result
// before it reads the text or the records that a full reply carries after it.
void C_KVVaultThread::SendErrorReturn(uint32_t replyID, uint64_t receiverID)
{
    std::unique_ptr<I_KVCommand> reply(KVNewCommand(replyID));
    if (!reply)
        return;
    reply->SetReceiverID(receiverID);
    reply->AddParam(static_cast<uint16_t>(KVNET_BAD_PARAMETER));
    Send(reply.get(), false);
}

// The common way out for a command that does not decode: it is logged by name and the asker gets
// KVNET_BAD_PARAMETER under the reply id it waits for. The handler must return afterwards, or a
// second reply would follow.
void C_KVVaultThread::Refuse(const I_KVCommand* request, uint32_t replyID, const QString& name)
{
    if (KVReportLevel() >= KVREPORT_ERROR)
        Error(QStringLiteral("C_KVVaultThread : BAD COMMAND ") + name);
    SendErrorReturn(replyID, request->GetReceiverID());
}

// Judges by the end of the name alone, with case and without asking for a dot: "a.png" matches and
// "a.PNG" does not. Folders never match, whatever they are called.
bool C_KVVaultThread::IsImage(const C_KVDataWithName* record)
{
    if (!record || C_KVDataUtils::IsFolder(record))
        return false;
    const QString name = record->GetName();
    static const char* const three[] = { "bmp", "jpg", "gif", "pbm", "png" };
    for (const char* ending : three)
        if (name.right(3) == QLatin1String(ending))
            return true;
    // Needs a test of its own because the loop compares three characters, and the last three of
    // "jpeg" are "peg".
    return name.right(4) == QLatin1String("jpeg");
}

// Writes a listing into a reply as a count followed by the records. The container stays the
// caller's, which deletes it afterwards.
void C_KVVaultThread::FillWithList(
    I_KVCommand* reply, I_KVDataContainer* container, const I_KVDataInfo* listed, bool thumbnails, bool throttle)
{
    // A count is written even when there is nothing to list, so that the receiver finds a number
    // at this position after a failed request too.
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
        // The extracted record belongs to this round of the loop and is freed at its end; the
        // container no longer has to care for it.
        std::unique_ptr<I_KVDataInfo> record(container->Extract(i));
        if (!record) {
            Error(QStringLiteral(" C_KVVaultThread::run() > DataFileContainer invalid"));
            return;
        }
        // Previews are fetched only on request and only for these two kinds of listed record; the
        // listing itself does not depend on how the fetch ends.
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

namespace {

// Each command family's parameters, read and checked once; a decoder's false is the refusal.

// text, the listed record, depth, files only, folders only, sorted; then optional flags.
struct s_ListRequest {
    QString text;
    std::unique_ptr<I_KVDataInfo> record;
    s_KVLISTOptions options;
    // The asker's handover token of a listing made for it (0: none given).
    uint64_t token = 0;
};

bool Decode(const I_KVCommand* command, s_ListRequest& request)
{
    request.record = Record<I_KVDataInfo>(command, 1);
    uint32_t depth = 0;
    bool files = false, folders = false, sort = false;
    // Positions 0 to 5 must all read, while 6 to 12 may be absent. As everything goes by position,
    // a new option can only be added at the end.
    if (!Read(command, 0, request.text) || !request.record || !Read(command, 2, depth) || !Read(command, 3, files)
        || !Read(command, 4, folders) || !Read(command, 5, sort))
        return false;
    s_KVLISTOptions& options = request.options;
    options.depth = depth;
    options.filesOnly = files;
    options.foldersOnly = folders;
    options.sort = sort;
    // One variable serves several reads, so each result is tied to the success of its own read. If
    // the command ends after position 6 with true there, flag still holds true at position 7, but
    // the failed read makes withHidden false.
    bool flag = false;
    uint32_t mask = 0;
    options.firstOnly = Read(command, 6, flag) && flag;
    options.withHidden = Read(command, 7, flag) && flag;
    options.slowDown = Read(command, 8, flag) && flag;
    options.attributeMask = Read(command, 9, mask) ? mask : 0;
    options.reserved = Read(command, 10, flag) && flag;
    options.withSystem = Read(command, 11, flag) && flag;
    options.initId = -1;
    // Without a token the command counts as one from an asker that takes no part in the handover;
    // ServeList then sends the address without asking.
    if (!Read(command, 12, request.token))
        request.token = 0;
    return true;
}

// text, the record, the local path; opening also says whether to open the file.
struct s_GetRequest {
    QString text;
    std::unique_ptr<I_KVDataInfo> record;
    QString path;
    bool open = false;
};

// A plain fetch needs exactly three parameters. An opening accepts more, the fourth being the open
// flag: with four parameters the first is refused and the second decodes. An absent flag leaves
// open at false.
bool Decode(const I_KVCommand* command, bool exec, s_GetRequest& request)
{
    request.record = Record<I_KVDataInfo>(command, 1);
    const uint32_t count = command->GetNbParam();
    const bool countOk = exec ? count > 2 : count == 3;
    if (!countOk || !Read(command, 0, request.text) || !request.record || !Read(command, 2, request.path))
        return false;
    if (exec)
        Read(command, 3, request.open);
    return true;
}

// text, the local path, the target record; then optional replace and cipher.
struct s_PutRequest {
    QString text;
    QString path;
    std::unique_ptr<I_KVDataInfo> record;
    bool replace = false;
    uint16_t cipher = 0;
};

bool Decode(const I_KVCommand* command, s_PutRequest& request)
{
    request.record = Record<I_KVDataInfo>(command, 2);
    if (command->GetNbParam() <= 2 || !Read(command, 0, request.text) || !Read(command, 1, request.path)
        || !request.record)
        return false;
    // The default is set again after a failed read, so that it holds whatever that read left in
    // the field. Without the flag an existing file is not to be replaced.
    if (!Read(command, 3, request.replace))
        request.replace = false;
    if (!Read(command, 4, request.cipher))
        request.cipher = 0;
    return true;
}

// text and a vault identifier, nothing more.
struct s_InfoRequest {
    QString text;
    uint32_t vaultID = 0;
};

// Both the number of parameters and their types must fit; a longer command is refused, not cut
// down to its first two.
bool Decode(const I_KVCommand* command, s_InfoRequest& request)
{
    return command->GetNbParam() == 2 && Read(command, 0, request.text) && Read(command, 1, request.vaultID);
}

// text, source and target records, and whether to move.
struct s_CopyRequest {
    QString text;
    std::unique_ptr<I_KVDataInfo> source;
    std::unique_ptr<I_KVDataInfo> target;
    bool move = false;
};

// The move flag has no default here: without it the command is refused, because a copy and a move
// treat the source differently.
bool Decode(const I_KVCommand* command, s_CopyRequest& request)
{
    request.source = Record<I_KVDataInfo>(command, 1);
    request.target = Record<I_KVDataInfo>(command, 2);
    return Read(command, 0, request.text) && request.source && request.target && Read(command, 3, request.move);
}

// One or more records, the first required, the ones after it taken when they read; with a text and a
// trash flag where the command has them (a position of -1: none).
struct s_RecordsRequest {
    QString text;
    bool toTrash = true;
    QList<const I_KVDataInfo*> items;
    std::unique_ptr<I_KVDataInfo> first;
    std::vector<std::unique_ptr<I_KVDataInfo>> more;
};

// The positions tell the three commands apart. A removal passes 0, 1, 2: text, trash flag, records
// from position 2. A restore from the trash passes 0, -1, 1, and a deletion of versions -1, -1, 0,
// with records from the very start.
bool Decode(const I_KVCommand* command, int textAt, int trashAt, uint32_t firstAt, s_RecordsRequest& request)
{
    request.first = Record<I_KVDataInfo>(command, firstAt);
    if ((textAt >= 0 && !Read(command, static_cast<unsigned int>(textAt), request.text)) || !request.first)
        return false;
    // A flag that does not read counts as true, so only a readable false asks for deletion without
    // the trash.
    if (trashAt >= 0 && !Read(command, static_cast<unsigned int>(trashAt), request.toTrash))
        request.toTrash = true;
    // The items are borrowed from the owning pointers in the same request, which must stay alive
    // until the vault call is over.
    request.items.append(request.first.get());
    AddOptionalRecords(command, firstAt + 1, request.items, request.more);
    return true;
}

// text and a record; a creation carries extra records after them, each null when it does not read.
struct s_TextRecordRequest {
    QString text;
    std::unique_ptr<I_KVDataInfo> record;
    std::vector<std::unique_ptr<I_KVSerialize>> extras;
};

bool Decode(const I_KVCommand* command, bool withExtras, s_TextRecordRequest& request)
{
    request.record = Record<I_KVDataInfo>(command, 1);
    if (!Read(command, 0, request.text) || !request.record)
        return false;
    // Unreadable extras are kept as null entries, which lets the handler log each of them. Reading
    // starts at position 3, so a parameter at position 2 is ignored.
    if (withExtras)
        for (uint32_t i = 3; i < command->GetNbParam(); ++i)
            request.extras.push_back(Record<I_KVSerialize>(command, i));
    return true;
}

// A record, then optional flags.
struct s_RecordRequest {
    std::unique_ptr<I_KVDataInfo> record;
    bool first = false;
    bool second = false;
};

bool Decode(const I_KVCommand* command, s_RecordRequest& request)
{
    request.record = Record<I_KVDataInfo>(command, 0);
    if (!request.record)
        return false;
    // Both flags are optional and independent of each other in reading: a failed first one does
    // not keep the second from being used.
    if (!Read(command, 1, request.first))
        request.first = false;
    if (!Read(command, 2, request.second))
        request.second = false;
    return true;
}

// The record before and after a rename.
struct s_RenameRequest {
    std::unique_ptr<I_KVDataInfo> before;
    std::unique_ptr<I_KVDataInfo> after;
};

bool Decode(const I_KVCommand* command, s_RenameRequest& request)
{
    request.before = Record<I_KVDataInfo>(command, 0);
    request.after = Record<I_KVDataInfo>(command, 1);
    return request.before && request.after;
}

// The records to share, up to the first that does not read; at least one.
struct s_ShareRequest {
    std::vector<std::unique_ptr<I_KVDataInfo>> records;
};

// Ends at the first parameter that is no record, because a shortened list is accepted here: of
// three records with the second unreadable, only the first is shared. An empty list is refused.
bool Decode(const I_KVCommand* command, s_ShareRequest& request)
{
    for (uint32_t i = 0; i < command->GetNbParam(); ++i) {
        auto record = Record<I_KVDataInfo>(command, i);
        if (!record)
            break;
        request.records.push_back(std::move(record));
    }
    return !request.records.empty();
}

// The parameters of a new service account: login, password and mail required, the rest defaulted.
struct s_AccountRequest {
    QString login, password, email, notify, question, answer;
};

bool Decode(const I_KVCommand* command, s_AccountRequest& request)
{
    if (!Read(command, 0, request.login) || !Read(command, 1, request.password) || !Read(command, 2, request.email))
        return false;
    // A command with only the three required texts ends up with "0" here and with an empty
    // question and answer.
    if (!Read(command, 3, request.notify))
        request.notify = QStringLiteral("0");
    if (!Read(command, 4, request.question))
        request.question.clear();
    if (!Read(command, 5, request.answer))
        request.answer.clear();
    return true;
}

// Configuration keys, each followed by its value where pairs is set; at least one key.
struct s_ConfRequest {
    QList<QString> keys;
    QList<QString> values;
};

// With pairs the loop steps by two: four parameters give keys at 0 and 2 and values at 1 and 3. A
// key without a value, as the last of three parameters, gets an empty text, so that both lists
// keep the same length.
bool Decode(const I_KVCommand* command, bool pairs, s_ConfRequest& request)
{
    const uint32_t count = command->GetNbParam();
    for (uint32_t i = 0; i < count; i += pairs ? 2 : 1) {
        QString key, value;
        if (!Read(command, i, key))
            break;
        request.keys.append(key);
        if (pairs) {
            Read(command, i + 1, value);
            request.values.append(value);
        }
    }
    return !request.keys.isEmpty();
}

// Exactly that many text parameters.
template <int N> struct s_TextsRequest {
    QString texts[N];
};

// The number of texts comes from the type of the request. Without exactCount, parameters after the
// last text are ignored; with it they cause a refusal.
template <int N> bool Decode(const I_KVCommand* command, bool exactCount, s_TextsRequest<N>& request)
{
    if (exactCount && command->GetNbParam() != N)
        return false;
    for (int i = 0; i < N; ++i)
        if (!Read(command, static_cast<unsigned int>(i), request.texts[i]))
            return false;
    return true;
}

// A record of the caller's kind at a position, after an optional text.
template <typename T> struct s_TypedRequest {
    QString text;
    std::unique_ptr<T> record;
};

// The record sits at position 1 behind a text and at position 0 without one. One of another kind
// than T reads as null and makes the decoding fail.
template <typename T> bool Decode(const I_KVCommand* command, bool withText, s_TypedRequest<T>& request)
{
    request.record = Record<T>(command, withText ? 1 : 0);
    return (!withText || Read(command, 0, request.text)) && request.record;
}

// One value at the first position.
template <typename T> struct s_ValueRequest {
    T value {};
};

template <typename T> bool Decode(const I_KVCommand* command, s_ValueRequest<T>& request)
{
    return Read(command, 0, request.value);
}

} // namespace

// The two families are tried in turn, and the second answer is not looked at: a command that
// neither knows is dropped without a reply, and run deletes it.
void C_KVVaultThread::Serve(I_KVCommand* command)
{
    if (!command)
        return;
    if (!ServeVault(command, command->GetTransactionID()))
        ServeService(command);
}

// False says only that the id belongs to no vault command and lets Serve try the other family. A
// refused or failed request still returns true, since its handler has dealt with it.
bool C_KVVaultThread::ServeVault(I_KVCommand* command, uint64_t t)
{
    switch (command->GetCommandID()) {
    case CMD_TOOL_ASK_VAULT_LIST:
    case CMD_TOOL_ASK_LIST:
        ServeList(command, t);
        return true;
    case CMD_TOOL_ASK_VAULT_EXEC:
    case CMD_TOOL_ASK_VAULT_GET:
    case CMD_TOOL_ASK_VAULT_GET_ALT:
        ServeGet(command, t);
        return true;
    case CMD_TOOL_ASK_VAULT_PUT:
        ServePut(command, t);
        return true;
    case CMD_TOOL_ASK_VAULT_INFO:
        ServeInfo(command, t);
        return true;
    case CMD_TOOL_ASK_VAULT_COPY:
        ServeCopy(command, t);
        return true;
    case CMD_TOOL_ASK_VAULT_REMOVE:
    case CMD_TOOL_ASK_VAULT_RESTORE_TRASH:
    case CMD_TOOL_ASK_DELETEVFILE:
        ServeRecords(command, t);
        return true;
    case CMD_TOOL_ASK_VAULT_CREATE:
    case CMD_TOOL_ASK_VAULT_EMPTY_TRASH:
        ServeTextRecord(command, t);
        return true;
    case CMD_TOOL_ASK_VAULT_RENAME:
        ServeRename(command, t);
        return true;
    case CMD_TOOL_ASK_VAULT_EXIST:
    case CMD_TOOL_ASK_VAULT_CHILDINFO:
        ServeRecord(command, t);
        return true;
    case CMD_TOOL_ASK_VAULT_ISEMPTY:
    case CMD_TOOL_ASK_VAULT_EXIST_LIST_PTR:
        ServeValue(command, t);
        return true;
    case CMD_ASK_SHARE:
        ServeShare(command);
        return true;
    case CMD_TOOL_CANCEL_ALL:
    case CMD_TOOL_UNCANCEL:
    case CMD_TOOL_PAUSE_ALL:
    case CMD_TOOL_RESUME_ALL:
    case CMD_TOOL_RESET_CACHE:
    case CMD_TOOL_WATCH_SELECTION:
        ServeControl(command);
        return true;
    default:
        return false;
    }
}

// Serves both forms of a listing. One writes the records into the reply; the other sends the
// address of the container, which only a receiver in this process can use. The reply carries the
// request's transaction id.
void C_KVVaultThread::ServeList(I_KVCommand* command, uint64_t t)
{
    const bool pointer = command->GetCommandID() == CMD_TOOL_ASK_LIST;
    const uint32_t replyID = pointer ? CMD_TOOL_RET_LIST : CMD_TOOL_RET_VAULT_LIST;
    s_ListRequest request;
    if (!Decode(command, request)) {
        Refuse(command, replyID, QStringLiteral("CMD_TOOL_ASK_VAULT_LIST"));
        return;
    }
    I_KVDataContainer* container = nullptr;
    const e_KVNetResult result = m_metaVault->Req_LIST(t, request.record.get(), container, request.options);
    auto reply = Reply(replyID, command, true);
    AddResult(reply.get(), result);
    reply->AddParam(request.text);
    reply->AddParam(static_cast<const I_KVSerialize*>(request.record.get()));
    if (pointer) {
        // An asker that gave up takes no listing: it is freed here, and nothing is sent.
        if (request.token != 0 && !KVResultHandover::Deliver(request.token, [container] { delete container; }))
            return;
        // Ownership goes out with the address, so this branch does not delete the container, while
        // the other one copies it out and frees it. A request that produced none sends 0.
        reply->AddParam(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(container)));
        // Given back to an asker that gave one, so that it knows its own reply from a late one.
        if (request.token != 0)
            reply->AddParam(request.token);
    } else {
        FillWithList(reply.get(), container, request.record.get(), false, false);
        delete container;
    }
    Send(reply.get(), false);
}

// Three commands share this path. The two fetches differ only in their reply id; the opening one
// asks the vault in another role and returns the open flag as an extra last parameter.
void C_KVVaultThread::ServeGet(I_KVCommand* command, uint64_t t)
{
    const uint32_t id = command->GetCommandID();
    const bool exec = id == CMD_TOOL_ASK_VAULT_EXEC;
    const uint32_t replyID = exec      ? CMD_TOOL_RET_VAULT_EXEC
        : id == CMD_TOOL_ASK_VAULT_GET ? CMD_TOOL_RET_VAULT_GET
                                       : CMD_TOOL_RET_VAULT_GET_ALT;
    const QString name = exec ? QStringLiteral("CMD_TOOL_ASK_VAULT_EXEC") : QStringLiteral("CMD_TOOL_ASK_VAULT_GET");
    s_GetRequest request;
    if (!Decode(command, exec, request)) {
        Refuse(command, replyID, name);
        return;
    }
    Trace(QStringLiteral(" C_KVVaultThread::run() > ") + name + QStringLiteral(" : ") + request.record->GetID(),
        exec ? kTopicNetwork | kTopicSystem : kTopicNetwork);
    const e_KVNetResult result
        = m_metaVault->Req_GET(t, request.record.get(), request.path, exec ? KVGETROLE_OPEN : KVGETROLE_FETCH);
    auto reply = Reply(replyID, command);
    AddResult(reply.get(), result);
    reply->AddParam(request.text);
    reply->AddParam(static_cast<const I_KVSerialize*>(request.record.get()));
    // Taken from the request after the call, so that the receiver sees the path as the vault
    // request left it and not necessarily the one it sent.
    reply->AddParam(request.path);
    if (exec)
        reply->AddParam(request.open);
    Send(reply.get(), false);
}

void C_KVVaultThread::ServePut(I_KVCommand* command, uint64_t t)
{
    s_PutRequest request;
    if (!Decode(command, request)) {
        Refuse(command, CMD_TOOL_RET_VAULT_PUT, QStringLiteral("CMD_TOOL_ASK_VAULT_PUT"));
        return;
    }
    // The test runs on a copy, so the path used below is the one received whatever the parser does
    // to its argument. A path that reads as a serialized object is logged and the object freed;
    // the request goes on.
    QString probe = request.path;
    I_KVSerialize* object = nullptr;
    if (C_KVSerialize::BuildOject(probe, &object) && object) {
        Error(QStringLiteral("C_KVVaultThread::run() > CMD_TOOL_ASK_VAULT_PUT : No DataInfo for osfile !"));
        delete object;
    }
    Trace(QStringLiteral(" C_KVVaultThread::run() > CMD_TOOL_ASK_VAULT_PUT : ") + request.path);
    const e_KVNetResult result = m_metaVault->Req_PUT(
        t, request.path, request.record.get(), request.replace, static_cast<e_KVCrypto>(request.cipher));
    auto reply = Reply(CMD_TOOL_RET_VAULT_PUT, command);
    AddResult(reply.get(), result);
    reply->AddParam(request.text);
    reply->AddParam(static_cast<const I_KVSerialize*>(request.record.get()));
    Send(reply.get(), false);
}

void C_KVVaultThread::ServeInfo(I_KVCommand* command, uint64_t t)
{
    s_InfoRequest request;
    if (!Decode(command, request)) {
        Refuse(command, CMD_TOOL_RET_VAULT_INFO, QStringLiteral("CMD_TOOL_ASK_VAULT_INFO"));
        return;
    }
    // Both figures start at 0, so the reply has its full five parameters even when the vault
    // supplies none. The result at position 0 tells whether they mean anything.
    unsigned long long used = 0, maximum = 0;
    const e_KVNetResult result = m_metaVault->Req_INFO(t, static_cast<int>(request.vaultID), &used, &maximum);
    auto reply = Reply(CMD_TOOL_RET_VAULT_INFO, command);
    AddResult(reply.get(), result);
    reply->AddParam(request.text);
    reply->AddParam(request.vaultID);
    reply->AddParam(static_cast<uint64_t>(used));
    reply->AddParam(static_cast<uint64_t>(maximum));
    Send(reply.get(), false);
}

void C_KVVaultThread::ServeCopy(I_KVCommand* command, uint64_t t)
{
    // Comes before the decoding, so a command taken into the buffer has not been checked here and
    // gets no reply from this call. If the buffer declines it, the copy is carried out at once.
    if (m_metaVault->IsBuffering() && m_metaVault->BufferCommand(command))
        return;
    s_CopyRequest request;
    if (!Decode(command, request)) {
        Refuse(command, CMD_TOOL_RET_VAULT_COPY, QStringLiteral("CMD_TOOL_ASK_VAULT_COPY"));
        return;
    }
    // StartNewCopy and EndCopy enclose the request and must stay paired. There is no return
    // between them, so the end is reported for a failed copy too.
    m_metaVault->StartNewCopy();
    const e_KVNetResult result = m_metaVault->Req_COPY(t, request.source.get(), request.target.get(), request.move);
    m_metaVault->EndCopy();
    if (result != KVNET_OK)
        Error(QStringLiteral("C_KVVaultThread : copy error"));
    auto reply = Reply(CMD_TOOL_RET_VAULT_COPY, command);
    AddResult(reply.get(), result);
    reply->AddParam(request.text);
    reply->AddParam(static_cast<const I_KVSerialize*>(request.source.get()));
    reply->AddParam(static_cast<const I_KVSerialize*>(request.target.get()));
    reply->AddParam(request.move);
    Send(reply.get(), false);
}

// Three commands on lists of records share the decoding and the reply, and differ in who does the
// work. The results object holds its own copies of the items, and a partial failure shows in the
// pairs at the end of the reply.
void C_KVVaultThread::ServeRecords(I_KVCommand* command, uint64_t t)
{
    const uint32_t id = command->GetCommandID();
    s_RecordsRequest request;
    // A remote vault of its own for a deletion of versions, never initialised nor held by the meta vault.
    std::unique_ptr<C_KVVault> remote;
    C_KVVaultResult results;
    e_KVNetResult result;
    uint32_t replyID;
    if (id == CMD_TOOL_ASK_VAULT_REMOVE) {
        replyID = CMD_TOOL_RET_VAULT_REMOVE;
        if (!Decode(command, 0, 1, 2, request)) {
            Refuse(command, replyID, QStringLiteral("CMD_TOOL_ASK_VAULT_REMOVE"));
            return;
        }
        result = m_metaVault->Req_DELETE(t, request.items, request.toTrash, &results);
    } else if (id == CMD_TOOL_ASK_VAULT_RESTORE_TRASH) {
        replyID = CMD_TOOL_RET_VAULT_RESTORE_TRASH;
        if (!Decode(command, 0, -1, 1, request)) {
            Refuse(command, replyID, QStringLiteral("CMD_TOOL_ASK_VAULT_RESTORE_TRASH"));
            return;
        }
        result = m_metaVault->Req_RESTORE_TRASH(t, request.items, &results);
    } else {
        replyID = CMD_TOOL_RET_DELETEVFILE;
        if (!Decode(command, -1, -1, 0, request)) {
            Refuse(command, replyID, QStringLiteral("CMD_TOOL_ASK_DELETEVFILE"));
            return;
        }
        remote.reset(new C_KVVault);
        result = remote->Req_DELETEVFILE(t, request.items, &results);
    }
    auto reply = Reply(replyID, command);
    AddResult(reply.get(), result);
    // The reply's head depends on the command. A removal with results for two items has seven
    // parameters: result, text, trash flag and two pairs. A deletion of versions has neither text
    // nor flag, so its pairs start at position 1.
    if (id != CMD_TOOL_ASK_DELETEVFILE)
        reply->AddParam(request.text);
    if (id == CMD_TOOL_ASK_VAULT_REMOVE)
        reply->AddParam(request.toTrash);
    AddResults(reply.get(), results);
    Send(reply.get(), false);
}

// Creation of a folder and emptying of the trash share the text and the record. Only a creation
// reads extra records and passes them back to the asker, which the vault request itself never
// sees.
void C_KVVaultThread::ServeTextRecord(I_KVCommand* command, uint64_t t)
{
    const bool create = command->GetCommandID() == CMD_TOOL_ASK_VAULT_CREATE;
    const uint32_t replyID = create ? CMD_TOOL_RET_VAULT_CREATE : CMD_TOOL_RET_VAULT_EMPTY_TRASH;
    s_TextRecordRequest request;
    if (!Decode(command, create, request)) {
        Refuse(command, replyID,
            create ? QStringLiteral("CMD_TOOL_ASK_VAULT_CREATE") : QStringLiteral("CMD_TOOL_ASK_VAULT_EMPTY_TRASH"));
        return;
    }
    const e_KVNetResult result = create ? m_metaVault->Req_CREATE(t, request.record.get())
                                        : m_metaVault->Req_EMPTY_TRASH(t, request.record.get());
    if (create && result != KVNET_OK)
        Error(QStringLiteral("C_KVVaultThread : creation error"));
    auto reply = Reply(replyID, command);
    AddResult(reply.get(), result);
    reply->AddParam(request.text);
    // Added after the call, so whatever a creation has filled into the record reaches the asker.
    reply->AddParam(static_cast<const I_KVSerialize*>(request.record.get()));
    if (create) {
        reply->AddParam(static_cast<uint16_t>(request.extras.size()));
        for (const auto& extra : request.extras) {
            if (extra)
                reply->AddParam(extra.get());
            else
                Error(QStringLiteral("C_KVVaultThread : extra data info error"));
        }
    }
    Send(reply.get(), false);
}

void C_KVVaultThread::ServeRename(I_KVCommand* command, uint64_t t)
{
    s_RenameRequest request;
    if (!Decode(command, request)) {
        Refuse(command, CMD_TOOL_RET_VAULT_RENAME, QStringLiteral("CMD_TOOL_ASK_VAULT_RENAME"));
        return;
    }
    const e_KVNetResult result = m_metaVault->Req_RENAME(t, request.before.get(), request.after.get());
    if (result != KVNET_OK)
        Error(QStringLiteral("C_KVVaultThread : rename error"));
    auto reply = Reply(CMD_TOOL_RET_VAULT_RENAME, command);
    AddResult(reply.get(), result);
    // The new record comes first and the old one second, the reverse of the request, where the old
    // one is at position 0.
    reply->AddParam(static_cast<const I_KVSerialize*>(request.after.get()));
    reply->AddParam(static_cast<const I_KVSerialize*>(request.before.get()));
    Send(reply.get(), false);
}

// The existence check ignores the two optional flags, which only the child count uses. The
// existence reply goes to the direct receiver and the switch, the child count to the switch alone.
void C_KVVaultThread::ServeRecord(I_KVCommand* command, uint64_t t)
{
    const bool exist = command->GetCommandID() == CMD_TOOL_ASK_VAULT_EXIST;
    const uint32_t replyID = exist ? CMD_TOOL_RET_VAULT_EXIST : CMD_TOOL_RET_VAULT_CHILDINFO;
    s_RecordRequest request;
    if (!Decode(command, request)) {
        Refuse(command, replyID,
            exist ? QStringLiteral("CMD_TOOL_ASK_VAULT_EXIST") : QStringLiteral("CMD_TOOL_ASK_VAULT_CHILDINFO"));
        return;
    }
    if (exist) {
        I_KVDataInfo* found = nullptr;
        const e_KVNetResult result = m_metaVault->Req_EXIST(t, request.record.get(), &found);
        // Takes over what the vault handed out, so that it is freed on the way out; it may be null
        // when nothing was found.
        std::unique_ptr<I_KVDataInfo> owned(found);
        auto reply = Reply(replyID, command);
        AddResult(reply.get(), result);
        // The receiver can tell a missing record by the number of parameters: one without it, two
        // with it.
        if (owned)
            reply->AddParam(static_cast<const I_KVSerialize*>(owned.get()));
        Send(reply.get(), false);
        return;
    }
    I_KVChildInfo* info = nullptr;
    const e_KVNetResult result
        = m_metaVault->Req_GETCHILDINFO(t, request.record.get(), &info, request.first, request.second);
    auto reply = Reply(replyID, command);
    AddResult(reply.get(), result);
    reply->AddParam(static_cast<const I_KVSerialize*>(request.record.get()));
    if (info)
        reply->AddParam(static_cast<const I_KVSerialize*>(info));
    delete info;
    Send(reply.get(), true);
}

// Two commands with a single number as their parameter: one names the vault to test for emptiness,
// the other carries the address of a list of records.
void C_KVVaultThread::ServeValue(I_KVCommand* command, uint64_t t)
{
    if (command->GetCommandID() == CMD_TOOL_ASK_VAULT_ISEMPTY) {
        s_ValueRequest<int32_t> request;
        if (!Decode(command, request)) {
            Refuse(command, CMD_TOOL_RET_VAULT_ISEMPTY, QStringLiteral("CMD_TOOL_ASK_VAULT_ISEMPTY"));
            return;
        }
        bool empty = false;
        const e_KVNetResult result = m_metaVault->Req_IS_EMPTY(request.value, empty);
        auto reply = Reply(CMD_TOOL_RET_VAULT_ISEMPTY, command);
        AddResult(reply.get(), result);
        reply->AddParam(empty);
        // The number asked about goes back with the answer, so that a receiver with several
        // questions open can match them.
        reply->AddParam(request.value);
        Send(reply.get(), false);
        return;
    }
    s_ValueRequest<uint64_t> request;
    // Zero is refused along with an unreadable number, because the value is used as an address
    // right below.
    if (!Decode(command, request) || request.value == 0) {
        Refuse(command, CMD_TOOL_RET_VAULT_EXIST_LIST_PTR, QStringLiteral("CMD_TOOL_ASK_VAULT_EXIST_LIST_PTR"));
        return;
    }
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the request carries the list's address as a number
    const auto* list = reinterpret_cast<const QList<const I_KVDataInfo*>*>(static_cast<uintptr_t>(request.value));
    // Allocated on its own because its address is sent to the asker, which takes it over. A local
    // object would be gone before the receiver could read it.
    auto* results = new C_KVVaultResult;
    m_metaVault->Req_EXIST_LIST(t, *list, results);
    // An asker that gave up has nobody to take the results: they are freed with its list instead.
    if (!C_KVCommandBuildEXIST::WorkerDone(request.value, results))
        return;
    auto reply = Reply(CMD_TOOL_RET_VAULT_EXIST_LIST_PTR, command);
    // Only the address is sent. The request's overall code is left out, and the asker learns the
    // outcome from the results of the single items.
    reply->AddParam(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(results)));
    Send(reply.get(), false);
}

// Builds parallel lists of ids, kinds and display names, one entry for each record, and creates a
// single link for all of them. The names play no part in the request and serve only the reply.
void C_KVVaultThread::ServeShare(I_KVCommand* command)
{
    s_ShareRequest request;
    if (!Decode(command, request)) {
        Refuse(command, CMD_RET_SHARE, QStringLiteral("CMD_ASK_SHARE - no ids"));
        return;
    }
    QStringList ids, types, names;
    for (const auto& record : request.records) {
        QString name = record->GetAbsolutePath();
        if (const C_KVDisplayInfo* display = record->GetDisplayInfo())
            name += display->GetCaption();
        // One leading slash is dropped: "/Docs/" with the caption "a.txt" becomes "Docs/a.txt".
        // Outside the three vault ids below, the vault's display name and " : " are then put in
        // front.
        if (name.startsWith(QLatin1Char('/')))
            name.remove(0, 1);
        const int32_t vault = record->GetVaultID();
        if (vault != 10000 && vault != 19000 && vault != 100000)
            name = C_KVDataUtils::GetDisplayVaultName(static_cast<uint32_t>(vault)) + QStringLiteral(" : ") + name;
        names.append(name);
        // Id and kind must be added in the same round, since entry i of one list describes entry i
        // of the other; "D" marks a folder and "F" a file.
        ids.append(DirectoryID(record.get()));
        types.append(C_KVDataUtils::IsFolder(record.get()) ? QStringLiteral("D") : QStringLiteral("F"));
    }
    QString link, second;
    e_KVNetResult result;
    {
        std::unique_ptr<I_KVVault> vault(new C_KVVault);
        // Transaction 0 instead of the command's own, an empty comment, and false for writable.
        // The block frees the vault before the reply is built.
        result = vault->Req_LINK_CREATE(0, ids, types, link, second, QString(), false);
    }
    auto reply = Reply(CMD_RET_SHARE, command);
    AddResult(reply.get(), result);
    reply->AddParam(link);
    reply->AddParam(second);
    for (const QString& name : qAsConst(names))
        reply->AddParam(name);
    Send(reply.get(), true);
}

// These commands change state that outlasts the command and are not answered, so an asker cannot
// wait for their completion.
void C_KVVaultThread::ServeControl(I_KVCommand* command)
{
    switch (command->GetCommandID()) {
    case CMD_TOOL_CANCEL_ALL:
        Trace(QStringLiteral("C_KVMetaVault::ReceiveCommand() > Cancel"), 16, KVREPORT_PRIMARY);
        m_metaVault->Cancel_old(command->GetCodeCancel());
        // The mail canceler keeps a flag of its own, apart from the meta vault. It stays set until
        // an uncancel command clears it, so both cases have to change the two together.
        C_KVDataMailCanceler::SetCancel(true);
        return;
    case CMD_TOOL_UNCANCEL:
        Trace(QStringLiteral("C_KVMetaVault::ReceiveCommand() > UnCancel"), 16, KVREPORT_PRIMARY);
        m_metaVault->UnCancel();
        C_KVDataMailCanceler::SetCancel(false);
        return;
    case CMD_TOOL_PAUSE_ALL:
        // Uses transaction 0 here and in the resume below, and not the number that came with the
        // command.
        m_metaVault->Pause(0);
        return;
    case CMD_TOOL_RESUME_ALL:
        m_metaVault->Resume(0);
        return;
    case CMD_TOOL_RESET_CACHE: {
        s_ValueRequest<int32_t> request;
        // Without a readable number nothing is reset; there is no default that would stand for
        // some or all caches.
        if (Decode(command, request))
            m_metaVault->ResetCache(request.value);
        return;
    }
    case CMD_TOOL_WATCH_SELECTION:
        // The strategy is released to the meta vault, which becomes its owner; a parameter of
        // another kind is ignored.
        if (auto strategy = Record<C_KVBackupStrategy>(command, 0))
            m_metaVault->AddWatchMultiSelection(strategy.release());
        return;
    default:
        return;
    }
}

// False means that the id is not in the list of service commands. As in ServeVault, a failed
// request still counts as served.
bool C_KVVaultThread::ServeService(I_KVCommand* command)
{
    const uint32_t id = command->GetCommandID();
    // A session object traces its making; a command nobody serves leaves no line at all.
    if (std::find(std::begin(kServiceCommands), std::end(kServiceCommands), id) == std::end(kServiceCommands))
        return false;
    // The session object lives for this one command. The handlers borrow it by reference and must
    // not keep it, as it is destroyed when this method returns.
    C_KVServer server;
    switch (id) {
    case CMD_TOOL_ASK_LOGIN:
        ServeLogin(command, server);
        return true;
    case CMD_TOOL_ASK_CREATEACCOUNT:
        ServeCreateAccount(command, server);
        return true;
    case CMD_TOOL_ASK_GETCONF:
    case CMD_TOOL_ASK_SETCONF:
        ServeConf(command, server);
        return true;
    case CMD_TOOL_ASK_MKBACKUPACCOUNT:
    case CMD_TOOL_ASK_RMBACKUPACCOUNT:
        ServeBackupAccount(command, server);
        return true;
    case CMD_TOOL_ASK_WHEREISMYPASS:
    case CMD_TOOL_ASK_CHANGEPASSWORD:
        ServePassword(command, server);
        return true;
    case CMD_TOOL_ASK_BACKUP_INFO:
        ServeBackupInfo(command, server);
        return true;
    case CMD_TOOL_ASK_ACCOUNT_LIST:
        ServeAccountList(command, server);
        return true;
    case CMD_ASK_CREATE_BACKUP:
    case CMD_ASK_REMOVE_BACKUP:
    case CMD_ASK_UPDATE_BACKUP:
        ServeBackupSet(command, server);
        return true;
    case CMD_TOOL_ASK_BACKUP_MODIFIED:
    case CMD_TOOL_ASK_CRYPTKEY:
    case CMD_TOOL_ASK_SERVERTIMESTAMP:
    case CMD_TOOL_ASK_SERVERTIME:
        ServeQuery(command, server);
        return true;
    default:
        return false;
    }
}

// Does not refuse: a login record that does not read reaches the request as null, and the reply
// then lacks it.
void C_KVVaultThread::ServeLogin(I_KVCommand* command, C_KVServer& server)
{
    auto login = Record<C_KVDataLoginInfo>(command, 0);
    const e_KVNetResult result = server.Req_LOGIN(login.get());
    auto reply = Reply(CMD_TOOL_RET_LOGIN, command);
    AddResult(reply.get(), result);
    if (login)
        reply->AddParam(static_cast<const I_KVSerialize*>(login.get()));
    // Read after the login call and added whatever its result. Both the record and the ticket are
    // optional, so the ticket is at position 2 behind a record and at position 1 without one.
    const QString ticket = C_KVNet::GetVexgarTicket();
    if (!ticket.isEmpty())
        reply->AddParam(ticket);
    Send(reply.get(), false);
}

// The reply carries the result alone; none of the account's texts, the password among them, is
// sent back.
void C_KVVaultThread::ServeCreateAccount(I_KVCommand* command, C_KVServer& server)
{
    s_AccountRequest request;
    if (!Decode(command, request)) {
        Refuse(command, CMD_TOOL_RET_CREATEACCOUNT, QStringLiteral("CMD_TOOL_ASK_CREATEACCOUNT"));
        return;
    }
    const e_KVNetResult result = server.Req_CREATEACCOUNT(
        request.login, request.password, request.email, request.notify, request.question, request.answer);
    auto reply = Reply(CMD_TOOL_RET_CREATEACCOUNT, command);
    AddResult(reply.get(), result);
    Send(reply.get(), false);
}

// Reads or writes several configuration keys with one call. For a read the decoder fills only the
// keys and the call supplies the values; for a write both come from the command.
void C_KVVaultThread::ServeConf(I_KVCommand* command, C_KVServer& server)
{
    const bool get = command->GetCommandID() == CMD_TOOL_ASK_GETCONF;
    const uint32_t replyID = get ? CMD_TOOL_RET_GETCONF : CMD_TOOL_RET_SETCONF;
    s_ConfRequest request;
    if (!Decode(command, !get, request)) {
        Refuse(command, replyID, get ? QStringLiteral("CMD_TOOL_ASK_GETCONF") : QStringLiteral("CMD_TOOL_ASK_SETCONF"));
        return;
    }
    QList<e_KVNetResult> results;
    const e_KVNetResult result = get ? server.Req_GETCONF(request.keys, request.values, results)
                                     : server.Req_SETCONF(request.keys, request.values, results);
    // Any failure is reported as KVNET_BAD_PARAMETER; neither the real code nor the codes of the
    // single keys reach the asker.
    if (result != KVNET_OK) {
        SendErrorReturn(replyID, command->GetReceiverID());
        return;
    }
    // A successful reply has no result code. For a read it starts with the first key, and two keys
    // make four parameters; for a write it is empty. The receiver must allow for the single code
    // of a failure at position 0.
    auto reply = Reply(replyID, command);
    if (get) {
        for (int i = 0; i < request.keys.size(); ++i) {
            reply->AddParam(request.keys.at(i));
            // value() gives an empty text past the end of the list, so fewer values than keys
            // still leave each key with a partner.
            reply->AddParam(request.values.value(i));
        }
    }
    Send(reply.get(), false);
}

// Making and removing a backup account differ only in the call and the ids. Both need a login
// record at position 0 and are refused without it.
void C_KVVaultThread::ServeBackupAccount(I_KVCommand* command, C_KVServer& server)
{
    const bool make = command->GetCommandID() == CMD_TOOL_ASK_MKBACKUPACCOUNT;
    const uint32_t replyID = make ? CMD_TOOL_RET_MKBACKUPACCOUNT : CMD_TOOL_RET_RMBACKUPACCOUNT;
    s_TypedRequest<C_KVDataLoginInfo> request;
    if (!Decode(command, false, request)) {
        Refuse(command, replyID,
            make ? QStringLiteral("CMD_TOOL_ASK_MKBACKUPACCOUNT") : QStringLiteral("CMD_TOOL_ASK_RMBACKUPACCOUNT"));
        return;
    }
    const e_KVNetResult result
        = make ? server.Req_MKBACKUPACCOUNT(request.record.get()) : server.Req_RMBACKUPACCOUNT(request.record.get());
    auto reply = Reply(replyID, command);
    // Here the record precedes the result, while most replies start with the result; a receiver
    // reads the code at position 1. A refusal, however, has it at position 0.
    reply->AddParam(static_cast<const I_KVSerialize*>(request.record.get()));
    AddResult(reply.get(), result);
    Send(reply.get(), true);
}

// The two commands differ in strictness: the first takes one text and ignores what follows, the
// second needs exactly two texts.
void C_KVVaultThread::ServePassword(I_KVCommand* command, C_KVServer& server)
{
    if (command->GetCommandID() == CMD_TOOL_ASK_WHEREISMYPASS) {
        s_TextsRequest<1> request;
        if (!Decode(command, false, request)) {
            Refuse(command, CMD_TOOL_RET_WHEREISMYPASS, QStringLiteral("CMD_TOOL_ASK_WHEREISMYPASS"));
            return;
        }
        const e_KVNetResult result = server.Req_WHEREISMYPASS(request.texts[0]);
        auto reply = Reply(CMD_TOOL_RET_WHEREISMYPASS, command);
        AddResult(reply.get(), result);
        Send(reply.get(), true);
        return;
    }
    s_TextsRequest<2> request;
    if (!Decode(command, true, request)) {
        Refuse(command, CMD_TOOL_RET_CHANGEPASSWORD, QStringLiteral("CMD_TOOL_ASK_CHANGEPASSWORD"));
        return;
    }
    const e_KVNetResult result = server.Req_CHANGEPASSWORD(request.texts[0], request.texts[1]);
    auto reply = Reply(CMD_TOOL_RET_CHANGEPASSWORD, command);
    // Sent as 32 bits, unlike the 16 bits of AddResult and of the refusal above, so a receiver of
    // this reply has two widths to expect.
    reply->AddParam(static_cast<uint32_t>(result));
    Send(reply.get(), true);
}

// Answers from the cache when it has a record and asks the service only otherwise. A cached answer
// counts as KVNET_OK and leaves the stored "unlimited" setting as it is.
void C_KVVaultThread::ServeBackupInfo(I_KVCommand* command, C_KVServer& server)
{
    C_KVLSBackupCache* figures = C_KVLSBackupCache::GetCache();
    std::unique_ptr<C_KVDataBackupInfo> owned(figures ? figures->LSBackup() : nullptr);
    e_KVNetResult result = KVNET_OK;
    if (!owned) {
        C_KVDataBackupInfo* set = nullptr;
        result = server.Req_INFO_BACKUP(set);
        // From here on the two sources are treated alike: the record is owned here and freed after
        // the reply. It stays null when the service gave none, and the reply then has the result
        // alone.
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
}

void C_KVVaultThread::ServeAccountList(I_KVCommand* command, C_KVServer& server)
{
    quint32 pointQuota = 0, pointsUsed = 0;
    quint64 spaceQuota = 0, spaceFree = 0;
    bool unlimited = false;
    QList<C_KVDataBackupInfo*> sets;
    const e_KVNetResult result
        = server.Req_LIST_BACKUPS(pointQuota, pointsUsed, spaceQuota, spaceFree, unlimited, sets);
    // The setting is stored only after a success; after a failure unlimited may still hold its
    // initial false, which would overwrite a setting that is right.
    if (result == KVNET_OK)
        if (I_KVCentreAccess* centre = GetCentreAccess())
            centre->SetConfValue(QStringLiteral("unlimited"), BoolToStr(unlimited), 0);
    auto reply = Reply(CMD_TOOL_RET_ACCOUNT_LIST, command);
    AddResult(reply.get(), result);
    // The five totals are sent after a failure too, so the layout is fixed: result at 0, totals at
    // 1 to 5, and the backup records from position 6 on.
    reply->AddParam(static_cast<uint32_t>(pointQuota));
    reply->AddParam(static_cast<uint32_t>(pointsUsed));
    reply->AddParam(static_cast<uint64_t>(spaceQuota));
    reply->AddParam(static_cast<uint64_t>(spaceFree));
    reply->AddParam(unlimited);
    // The records came as plain pointers and belong to this method, so each is freed as soon as it
    // has been added.
    for (C_KVDataBackupInfo* set : qAsConst(sets)) {
        reply->AddParam(static_cast<const I_KVSerialize*>(set));
        delete set;
    }
    Send(reply.get(), true);
}

void C_KVVaultThread::ServeBackupSet(I_KVCommand* command, C_KVServer& server)
{
    const uint32_t id = command->GetCommandID();
    const bool update = id == CMD_ASK_UPDATE_BACKUP;
    const bool create = id == CMD_ASK_CREATE_BACKUP;
    const uint32_t replyID = update ? CMD_RET_UPDATE_BACKUP : create ? CMD_RET_CREATE_BACKUP : CMD_RET_REMOVE_BACKUP;
    s_TypedRequest<C_KVDataBackupInfo> request;
    // Only an update has a text in front of its record. For a creation or a removal the record is
    // at position 0.
    if (!Decode(command, update, request)) {
        Refuse(command, replyID,
            update       ? QStringLiteral("CMD_ASK_UPDATE_BACKUP")
                : create ? QStringLiteral("CMD_ASK_CREATE_BACKUP")
                         : QStringLiteral("CMD_ASK_REMOVE_BACKUP"));
        return;
    }
    C_KVDataBackupInfo* set = request.record.get();
    e_KVNetResult result;
    if (update) {
        result = server.Req_UPDATE_BACKUP(request.text, set);
        // The cached figures follow an update only once the service has accepted it, so a refused
        // update leaves them as they were.
        if (result == KVNET_OK)
            if (C_KVLSBackupCache* figures = C_KVLSBackupCache::GetCache())
                figures->updateInfo(set->m_name, set->m_workstationName, set->m_workstationID, set->m_session);
    } else {
        // Done before the request and thus whatever its outcome.
        if (create)
            if (C_KVLSBackupCache* figures = C_KVLSBackupCache::GetCache())
                figures->Invalidate();
        result = create ? server.Req_ADD_BACKUP(set) : server.Req_REMOVE_BACKUP(set);
    }
    auto reply = Reply(replyID, command);
    AddResult(reply.get(), result);
    // The record is the one the request worked on, so changes made to it by the call go back to
    // the asker.
    reply->AddParam(static_cast<const I_KVSerialize*>(set));
    Send(reply.get(), true);
}

// Queries with at most one small parameter. None of them is refused, so the asker gets a regular
// reply in each case.
void C_KVVaultThread::ServeQuery(I_KVCommand* command, C_KVServer& server)
{
    switch (command->GetCommandID()) {
    case CMD_TOOL_ASK_BACKUP_MODIFIED: {
        QList<qint64> folders;
        const e_KVNetResult result = server.Req_GETBACKUPMODIFIED(folders);
        auto reply = Reply(CMD_TOOL_RET_BACKUP_MODIFIED, command);
        AddResult(reply.get(), result);
        for (qint64 folder : qAsConst(folders))
            reply->AddParam(static_cast<uint32_t>(folder));
        Send(reply.get(), false);
        return;
    }
    case CMD_TOOL_ASK_CRYPTKEY: {
        s_ValueRequest<uint16_t> request;
        // A missing or unreadable cipher number is taken as 0 and the request is still made.
        if (!Decode(command, request))
            request.value = 0;
        const e_KVNetResult result = server.Req_GETCRYPTKEY(static_cast<e_KVCrypto>(request.value));
        auto reply = Reply(CMD_TOOL_RET_CRYPTKEY, command);
        // The reply says only how the request ended; the key itself is not part of it.
        AddResult(reply.get(), result);
        Send(reply.get(), true);
        return;
    }
    case CMD_TOOL_ASK_SERVERTIMESTAMP: {
        // The call's result is not passed on and the reply has no code. A call that sets nothing
        // leaves 0, which is then what the receiver gets.
        unsigned int seconds = 0;
        server.Req_GETSERVERTIMESTAMP(seconds);
        auto reply = Reply(CMD_TOOL_RET_SERVERTIMESTAMP, command);
        reply->AddParam(static_cast<uint32_t>(seconds));
        Send(reply.get(), true);
        return;
    }
    case CMD_TOOL_ASK_SERVERTIME: {
        QString time;
        const e_KVNetResult result = server.Req_GETSERVERTIME(time);
        auto reply = Reply(CMD_TOOL_RET_SERVERTIME, command);
        AddResult(reply.get(), result);
        reply->AddParam(time);
        Send(reply.get(), true);
        return;
    }
    default:
        return;
    }
}
