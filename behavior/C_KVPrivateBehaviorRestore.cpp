/*
 * Relays between a running restore and the interface. Commands from the restore arrive in
 * ReceiveCommand and become signals; the interface's replies go back as commands addressed to the
 * receiver ID remembered when the question came in. Questions answered by yes or no to a known
 * message go through one table, while the folder and mailer questions have their own asker and
 * handlers. The running and paused flags change only when commands arrive, not when the interface
 * asks for something, so the signals follow what was announced on the bus.
 */
#include "behavior/C_KVPrivateBehaviorRestore.h"

#include "behavior/KVBehaviorBus.h"
#include "core/command/C_KVCommand.h"
#include "data/C_KVDataUtils.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVStringUtils.h"

#include <QMetaType>

namespace {

// Ties a message shown to the user to the command that asks it and the command that answers it.
struct s_Question {
    int message;
    uint32_t ask;
    uint32_t answer;
};

// The position in this table is also the slot in m_askers. A new row needs a larger m_askers, the
// new bound in both loops over the slots, and its ask command in the constructor's list.
const s_Question kQuestions[] = {
    { KVRESTOREMSG_CLOSE_MAIL, CMD_TOOL_ASK_CLOSE_MAIL, CMD_TOOL_RET_CLOSE_MAIL },
    { KVRESTOREMSG_CLOSE_THUNDERBIRD, CMD_TOOL_ASK_MAILER_IDENTIFICATION, CMD_TOOL_RET_MAILER_IDENTIFICATION },
    { KVRESTOREMSG_LOW_SPACE, CMD_TOOL_ASK_LOW_SPACE_CONTINUE, CMD_TOOL_RET_LOW_SPACE_CONTINUE },
    { KVRESTOREMSG_CLOSE_FIREFOX, CMD_TOOL_ASK_CLOSE_FIREFOX, CMD_TOOL_RET_CLOSE_FIREFOX },
    { KVRESTOREMSG_CLOSE_SAFARI, CMD_TOOL_ASK_CLOSE_SAFARI, CMD_TOOL_RET_CLOSE_SAFARI },
    { KVRESTOREMSG_CLOSE_CHROME, CMD_TOOL_ASK_CLOSE_CHROME, CMD_TOOL_RET_CLOSE_CHROME },
};

// Items of these roots are shown by their path alone.
bool ShownWithoutCaption(int32_t vault)
{
    return vault == 100000 || vault == 19000 || vault == 10000;
}

// Codes without a case count as failed, including 1, the value OnFileEnd starts from.
e_KVRestoreDataResult ItemResult(uint16_t code)
{
    switch (code) {
    case 0:
        return KVRESTOREDATA_RESTORED;
    case 34:
        return KVRESTOREDATA_KEPT;
    case 49:
        return KVRESTOREDATA_REFUSED;
    case 9:
        return KVRESTOREDATA_LOCAL_ERROR;
    default:
        return KVRESTOREDATA_FAILED;
    }
}

void SendSimple(uint32_t id)
{
    C_KVCommand command(id);
    kvbehavior::Send(command);
}

} // namespace

// Attaches to the restore's reports and to every ask command of the table, as well as the folder
// and mailer questions.
C_KVPrivateBehaviorRestore::C_KVPrivateBehaviorRestore()
{
    // The array has no initialiser in the class, so each slot gets its "nobody asked" value here,
    // before Attach lets commands come in.
    for (std::atomic<uint64_t>& asker : m_askers)
        asker = kNoAsker;
    kvbehavior::Attach(this,
        { CMD_TOOL_PAUSE_ALL, CMD_TOOL_RESUME_ALL, CMD_TOOL_RESTORE_STARTED, CMD_TOOL_RESTORE_ENDED,
            CMD_TOOL_DOWNLOAD_PROGRESS, CMD_TOOL_RESTORE_PROGRESS, CMD_TOOL_RESTORE_FILE_END,
            CMD_TOOL_RESTORE_FILE_START, CMD_TOOL_ASK_CLOSE_MAIL, CMD_TOOL_ASK_CLOSE_FIREFOX, CMD_TOOL_ASK_CLOSE_SAFARI,
            CMD_TOOL_ASK_CLOSE_CHROME, CMD_TOOL_ASK_LOW_SPACE_CONTINUE, CMD_TOOL_ASK_FOR_PATH,
            CMD_TOOL_ASK_FOR_MAILER_RESTORATION, CMD_TOOL_ASK_MAILER_IDENTIFICATION });
    qRegisterMetaType<e_KVRestoreMessage>("e_KVRestoreMessage");
    qRegisterMetaType<e_KVRoot>("e_KVRoot");
}

C_KVPrivateBehaviorRestore::~C_KVPrivateBehaviorRestore()
{
    kvbehavior::Detach(this);
}

// Finds the table row for a message; the result indexes both kQuestions and m_askers.
int C_KVPrivateBehaviorRestore::AskerSlot(int message)
{
    for (int slot = 0; slot < 6; ++slot)
        if (kQuestions[slot].message == message)
            return slot;
    return -1;
}

// Builds the whole request from the stored preferences. With restore_origin set the path is sent
// empty, whatever restore_path holds.
void C_KVPrivateBehaviorRestore::Start()
{
    const bool toOrigin = StrToBool(kvbehavior::Conf("restore_origin"));
    const QString path = toOrigin ? QString() : kvbehavior::Conf("restore_path");
    // Keeps the low 16 bits only, the width of the parameter: 65538 would become 2.
    const uint16_t mode = uint16_t(KVStrToInt(kvbehavior::Conf("restore_mode")) & 0xFFFF);
    const bool mailToOrigin = StrToBool(kvbehavior::Conf("restore_mail_to_origin"));
    C_KVCommand restore(CMD_ACTION_RESTORE);
    restore.AddParam(mode);
    restore.AddParam(path);
    restore.AddParam(mailToOrigin);
    kvbehavior::Send(restore);
}

// Only announces the pause. The flag and the RestorationPaused signal come from ReceiveCommand,
// which is attached to this same command and acts on it only while a restore runs.
void C_KVPrivateBehaviorRestore::Pause()
{
    SendSimple(CMD_TOOL_PAUSE_ALL);
}

void C_KVPrivateBehaviorRestore::Resume()
{
    SendSimple(CMD_TOOL_RESUME_ALL);
}

// The interface learns the outcome from CMD_TOOL_RESTORE_ENDED, whose first parameter tells
// whether the restore was cancelled.
void C_KVPrivateBehaviorRestore::Cancel()
{
    SendSimple(CMD_TOOL_CANCEL_RESTORE);
}

// Answers the open folder question, or keeps the path for OnAskForPath when none is open.
void C_KVPrivateBehaviorRestore::SetAlternativePath(QString path)
{
    const uint64_t asker = m_pathAsker;
    if (asker == kNoAsker) {
        QMutexLocker lock(&m_pathMutex);
        m_keptPath = path;
        return;
    }
    C_KVCommand answer(CMD_TOOL_RET_FOR_PATH);
    answer.SetReceiverID(asker);
    answer.AddParam(path);
    kvbehavior::Send(answer);
}

// Unlike a folder, a reply given before any mailer question is dropped, not kept.
void C_KVPrivateBehaviorRestore::ContinueMailRestoration(bool continueRestoration)
{
    const uint64_t asker = m_mailAsker;
    if (asker == kNoAsker)
        return;
    C_KVCommand answer(CMD_TOOL_RET_FOR_MAILER_RESTORATION);
    answer.SetReceiverID(asker);
    answer.AddParam(continueRestoration);
    kvbehavior::Send(answer);
}

// The cancel flag is sent unchanged to whoever last asked this kind of question; a message outside
// the table is ignored.
void C_KVPrivateBehaviorRestore::SetMessageReturn(e_KVRestoreMessage message, bool cancel)
{
    const int slot = AskerSlot(message);
    if (slot < 0)
        return;
    C_KVCommand answer(kQuestions[slot].answer);
    answer.SetReceiverID(m_askers[slot]);
    answer.AddParam(cancel);
    kvbehavior::Send(answer);
}

void C_KVPrivateBehaviorRestore::ForgetKeptPath()
{
    QMutexLocker lock(&m_pathMutex);
    m_keptPath.clear();
}

// Table questions are tried first and return early; everything else goes through the switch. A
// null command gives false, an unknown one true.
bool C_KVPrivateBehaviorRestore::ReceiveCommand(I_KVCommand* command)
{
    if (!command)
        return false;
    const uint32_t id = command->GetCommandID();
    for (int slot = 0; slot < 6; ++slot) {
        if (kQuestions[slot].ask == id) {
            // Stored before the signal, because a directly connected slot may call
            // SetMessageReturn before emit returns.
            m_askers[slot] = command->GetReceiverID();
            emit MessageResumeOrCancel(e_KVRestoreMessage(kQuestions[slot].message));
            return true;
        }
    }
    switch (id) {
    case CMD_TOOL_RESTORE_STARTED:
        ForgetKeptPath();
        // The exchange lets a repeated start command through without a second signal and without
        // closing a folder question that is already open.
        if (!m_running.exchange(true)) {
            m_pathAsker = kNoAsker;
            emit RestorationStarted();
        }
        break;
    case CMD_TOOL_RESTORE_ENDED: {
        // No folder question of an ended restore is open any more.
        m_pathAsker = kNoAsker;
        ForgetKeptPath();
        bool cancelled = false;
        command->GetParam(0, &cancelled);
        // Signals the end only if a start was seen, and only once.
        if (m_running.exchange(false))
            emit RestorationEnded(cancelled);
        break;
    }
    case CMD_TOOL_PAUSE_ALL:
        if (m_running) {
            m_paused = true;
            emit RestorationPaused();
        }
        break;
    case CMD_TOOL_RESUME_ALL:
        // Needs an earlier pause, so a resume command on its own emits nothing.
        if (m_running && m_paused.exchange(false))
            emit RestorationResumed();
        break;
    case CMD_TOOL_RESTORE_PROGRESS: {
        int32_t category = 0;
        uint64_t doneSize = 0;
        uint64_t allSize = 0;
        uint32_t doneNb = 0;
        uint32_t allNb = 0;
        // Reported only when all five values could be read; a partial report is dropped.
        if (command->GetParam(0, &category) && command->GetParam(1, &doneSize) && command->GetParam(2, &allSize)
            && command->GetParam(3, &doneNb) && command->GetParam(4, &allNb))
            emit RestoreProgress(e_KVBackupCategory(category), doneSize, allSize, doneNb, allNb);
        break;
    }
    case CMD_TOOL_RESTORE_FILE_START:
        OnFileStart(*command);
        break;
    case CMD_TOOL_DOWNLOAD_PROGRESS: {
        uint64_t done = 0;
        uint64_t all = 0;
        if (m_running && command->GetParam(0, &done) && command->GetParam(1, &all)) {
            // The transfer counts stored (enciphered) bytes; the window shows the user's size.
            const uint64_t size = m_itemSize.load();
            emit ProgressDataDownload(C_KVDataUtils::UserShare(done, all, size), size);
        }
        break;
    }
    case CMD_TOOL_RESTORE_FILE_END:
        OnFileEnd(*command);
        break;
    case CMD_TOOL_ASK_FOR_PATH:
        OnAskForPath(*command);
        break;
    case CMD_TOOL_ASK_FOR_MAILER_RESTORATION: {
        m_mailAsker = command->GetReceiverID();
        QStringList mailers;
        QString name;
        // The mailer names fill the whole command, so the loop runs until a parameter is missing.
        for (unsigned index = 0; command->GetParam(index, &name); ++index)
            mailers << name;
        emit AskForMailRestorationToContinue(mailers);
        break;
    }
    default:
        break;
    }
    return true;
}

// Makes the shown name from path and caption: "docs/a.txt" first becomes "/docs/a.txt", then gets
// the vault's caption in front unless the root is shown without one. A report lacking any of its
// three values is ignored.
void C_KVPrivateBehaviorRestore::OnFileStart(const I_KVCommand& command)
{
    QString name;
    uint64_t size = 0;
    int32_t vault = 0;
    if (!command.GetParam(0, &name) || !command.GetParam(1, &size) || !command.GetParam(2, &vault))
        return;
    if (!name.startsWith(QLatin1Char('/')))
        name.prepend(QLatin1Char('/'));
    if (!ShownWithoutCaption(vault))
        name.prepend(C_KVDataUtils::GetDisplayVaultName(uint32_t(vault)));
    // Set before the signal, as the download progress that follows is converted to this size.
    m_itemSize = size;
    emit StartDataDownload(name, e_KVRoot(vault), size);
}

// Unlike the start, the end is reported even when parameters are missing: the code then starts as
// 1, a failure, and the vault as -1, which takes a caption.
void C_KVPrivateBehaviorRestore::OnFileEnd(const I_KVCommand& command)
{
    QString name;
    uint16_t code = 1;
    int32_t vault = -1;
    command.GetParam(0, &name);
    command.GetParam(1, &code);
    command.GetParam(2, &vault);
    if (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    if (!ShownWithoutCaption(vault))
        name = C_KVDataUtils::GetDisplayVaultName(uint32_t(vault)) + QLatin1Char('/') + name;
    emit EndDataDownload(name, ItemResult(code));
}

// Remembers the asker, then answers at once from a kept folder or passes the question to the
// interface. The kept folder is not cleared here, so it also serves later questions of the same
// restore.
void C_KVPrivateBehaviorRestore::OnAskForPath(const I_KVCommand& command)
{
    const uint64_t asker = command.GetReceiverID();
    m_pathAsker = asker;
    QString place;
    command.GetParam(0, &place);
    QString kept;
    {
        // Only the copy is made under the lock; sending and emitting happen after its release.
        QMutexLocker lock(&m_pathMutex);
        kept = m_keptPath;
    }
    if (kept.isEmpty()) {
        emit AskForAlternativePath(place);
        return;
    }
    C_KVCommand answer(CMD_TOOL_RET_FOR_PATH);
    answer.SetReceiverID(asker);
    answer.AddParam(kept);
    kvbehavior::Send(answer);
}

void C_KVPrivateBehaviorRestore::UIConnected() { }
