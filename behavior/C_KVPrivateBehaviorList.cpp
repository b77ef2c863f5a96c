/*
 * Sends emptiness and listing requests over the bus and turns the replies into signals. A listing
 * carries this object's receiver identity and the caller's listID, which come back in the reply
 * and pair it with its request. The object keeps no record of pending requests, so several
 * listings can be under way at once. OnList takes over the result container and converts it to
 * plain structures before it is deleted.
 */
#include "behavior/C_KVPrivateBehaviorList.h"

#include "behavior/KVBehaviorBus.h"
#include "behavior/KVBridgeConverters.h"
#include "core/command/C_KVCommand.h"
#include "data/I_KVDataContainer.h"
#include "data/I_KVDataInfo.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVStringUtils.h"

#include <QMetaType>

#include <memory>

namespace {

// The vaults' attribute mask for a tree's listing.
constexpr uint32_t kListAttributes = 0x40000;

} // namespace

C_KVPrivateBehaviorList::C_KVPrivateBehaviorList()
{
    kvbehavior::Attach(this, { CMD_TOOL_RET_VAULT_ISEMPTY, CMD_TOOL_RET_LIST });
    qRegisterMetaType<QList<s_KVData>>("QList<s_KVData>");
}

C_KVPrivateBehaviorList::~C_KVPrivateBehaviorList()
{
    kvbehavior::Detach(this);
}

// Carries neither receiver nor transaction, so the vault number in the reply is what tells the
// answers apart.
void C_KVPrivateBehaviorList::IsEmpty(e_KVRoot vault)
{
    C_KVCommand ask(CMD_TOOL_ASK_VAULT_ISEMPTY);
    ask.AddParam(int32_t(vault));
    kvbehavior::Send(ask);
}

// Parameters are read by position, so their order and exact types must be kept. The hidden and
// system settings are read at each call, so a change applies from the next listing.
void C_KVPrivateBehaviorList::List(ulong64 listID, s_KVData src, bool firstOnly)
{
    std::unique_ptr<I_KVDataInfo> folder(StructToDataInfo(src));
    C_KVCommand ask(CMD_TOOL_ASK_LIST);
    ask.SetReceiverID(kvbehavior::ReceiverID(this));
    ask.SetTransactionID(listID);
    ask.AddParam(QStringLiteral("0"));
    ask.AddParam(static_cast<const I_KVSerialize*>(folder.get()));
    ask.AddParam(uint32_t(1));
    ask.AddParam(false);
    ask.AddParam(false);
    ask.AddParam(true);
    ask.AddParam(firstOnly);
    ask.AddParam(StrToBool(kvbehavior::Conf("hidden")));
    ask.AddParam(false);
    ask.AddParam(kListAttributes);
    ask.AddParam(false);
    ask.AddParam(StrToBool(kvbehavior::Conf("system")));
    kvbehavior::Send(ask);
}

bool C_KVPrivateBehaviorList::ReceiveCommand(I_KVCommand* command)
{
    if (!command)
        return false;
    switch (command->GetCommandID()) {
    case CMD_TOOL_RET_VAULT_ISEMPTY: {
        // Starts as a failure: a reply without a status is reported as not empty. The vault is
        // read even then, so status 4 for vault 18200 emits Ret_IsEmpty with 18200 and false.
        uint16_t status = 1;
        bool empty = false;
        int32_t vault = -1;
        command->GetParam(0, &status);
        if (status == 0)
            command->GetParam(1, &empty);
        command->GetParam(2, &vault);
        emit Ret_IsEmpty(e_KVRoot(vault), status == 0 && empty);
        break;
    }
    case CMD_TOOL_RET_LIST:
        // More than a filter: OnList deletes the container, so accepting a listing meant for
        // another receiver would destroy one that is not ours.
        if (command->GetReceiverID() == kvbehavior::ReceiverID(this))
            OnList(*command);
        break;
    default:
        break;
    }
    return true;
}

void C_KVPrivateBehaviorList::OnList(const I_KVCommand& command)
{
    const ulong64 listID = command.GetTransactionID();
    uint16_t status = 1;
    command.GetParam(0, &status);
    // The container was made for this reply: it is ours to delete, whatever the status says.
    uint64_t identity = 0;
    // A missing parameter leaves 0, which becomes a null pointer, and nothing is deleted.
    command.GetParam(3, &identity);
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the command carries the container's address as a number
    std::unique_ptr<I_KVDataContainer> container(reinterpret_cast<I_KVDataContainer*>(uintptr_t(identity)));
    s_KVData src;
    QList<s_KVData> list;
    if (status == 0) {
        std::unique_ptr<I_KVDataInfo> folder = kvbehavior::RecordParam<I_KVDataInfo>(command, 2);
        if (folder)
            src = DataInfoToStruct(folder.get());
        list = ContainerToList(container.get());
    }
    // Emitted on failure too, with an empty source and list, so a caller waiting on this listID
    // gets its answer.
    emit Ret_List(listID, src, status == 0, list);
}

// No state is kept between replies, so there is nothing to replay.
void C_KVPrivateBehaviorList::UIConnected() { }
