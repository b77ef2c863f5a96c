// One worker of the vault pool: serves one vault, service or account command at a time, calling the
// meta vault or a service session of its own, and sends the reply to the sender.
#pragma once

#include "foundation/I_KVCommandReceive.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <cstdint>

class C_KVCommandThread;
class C_KVMetaVault;
class C_KVServer;
class C_KVDataWithName;
class I_KVCommand;
class I_KVDataContainer;
class I_KVDataInfo;

class C_KVVaultThread : public QThread, public I_KVCommandReceive
{
    Q_OBJECT

public:
    C_KVVaultThread(C_KVMetaVault* metaVault, C_KVCommandThread* dispatcher, I_KVCommandReceive* receiver);
    ~C_KVVaultThread() override;
    C_KVVaultThread(const C_KVVaultThread&) = delete;
    C_KVVaultThread& operator=(const C_KVVaultThread&) = delete;

    // Takes ownership of the command and wakes the worker.
    void Work(I_KVCommand* command);
    // Progress of the worker's own requests: tagged with the worker's transaction, handed to the GUI.
    bool ReceiveCommand(I_KVCommand* command) override;
    void SendErrorReturn(uint32_t replyID, uint64_t receiverID);
    void SetReceiver(I_KVCommandReceive* receiver) { m_receiver.store(receiver); }
    void Shut();
    uint64_t TransactionID() const { return m_transaction; }

    static bool IsImage(const C_KVDataWithName* record);
    // The listing reply body: the count, then each record; with thumbnails, the preview of each picture
    // goes into the download folder first.
    void FillWithList(
        I_KVCommand* reply, I_KVDataContainer* container, const I_KVDataInfo* listed, bool thumbnails, bool throttle);

protected:
    void run() override;

private slots:
    void ended();

private:
    void Serve(I_KVCommand* command);
    // False when no handler serves the command's identifier.
    bool ServeVault(I_KVCommand* command, uint64_t transaction);
    bool ServeService(I_KVCommand* command);
    // One family of vault commands each: decodes the parameters once, refuses or acts and replies.
    void ServeList(I_KVCommand* command, uint64_t transaction);
    void ServeGet(I_KVCommand* command, uint64_t transaction);
    void ServePut(I_KVCommand* command, uint64_t transaction);
    void ServeInfo(I_KVCommand* command, uint64_t transaction);
    void ServeCopy(I_KVCommand* command, uint64_t transaction);
    void ServeRecords(I_KVCommand* command, uint64_t transaction);
    void ServeTextRecord(I_KVCommand* command, uint64_t transaction);
    void ServeRename(I_KVCommand* command, uint64_t transaction);
    void ServeRecord(I_KVCommand* command, uint64_t transaction);
    void ServeValue(I_KVCommand* command, uint64_t transaction);
    void ServeShare(I_KVCommand* command);
    void ServeControl(I_KVCommand* command);
    // The same for the service and account commands, over the session object of the command.
    void ServeLogin(I_KVCommand* command, C_KVServer& server);
    void ServeCreateAccount(I_KVCommand* command, C_KVServer& server);
    void ServeConf(I_KVCommand* command, C_KVServer& server);
    void ServeBackupAccount(I_KVCommand* command, C_KVServer& server);
    void ServePassword(I_KVCommand* command, C_KVServer& server);
    void ServeBackupInfo(I_KVCommand* command, C_KVServer& server);
    void ServeAccountList(I_KVCommand* command, C_KVServer& server);
    void ServeBackupSet(I_KVCommand* command, C_KVServer& server);
    // The plain asks: nothing in them to refuse.
    void ServeQuery(I_KVCommand* command, C_KVServer& server);
    void Refuse(const I_KVCommand* request, uint32_t replyID, const QString& name);
    void Send(I_KVCommand* reply, bool switchOnly);

    const uint64_t m_transaction;
    C_KVMetaVault* m_metaVault;
    std::atomic<I_KVCommandReceive*> m_receiver;
    I_KVCommand* m_command = nullptr;
    C_KVCommandThread* m_dispatcher;
    QWaitCondition m_wake;
    QMutex m_commandMutex;
    std::atomic<bool> m_stop { false };
};
