// Turns the watcher's change notices into scans of single items for the running backup run: the
// backup-now items first, then each added, modified, renamed or moved item through a scanner of its
// own into the run's scan queue, until cancelled.
#pragma once

#include "core/command/C_KVAction.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

#include <memory>

class C_KVDataInfoScan;
class C_KVDataQueue;
class I_KVDataInfo;

class C_KVActionSmartScan : public C_KVAction
{
public:
    C_KVActionSmartScan();
    ~C_KVActionSmartScan() override;

    I_KVAction* Clone() const override;
    QString GetActionName() const override;
    bool ReceiveCommand(I_KVCommand* command) override;
    // The action does not pause.
    virtual void TestForPause() { }

    void CreateScan();
    void UpdateDataInfo(const I_KVDataInfo* record);
    void Update();
    void Delete();
    void Rename();
    void Move();

    // Notices for one item closer together than this give one scan.
    static constexpr qint64 kBurstSeconds = 2;
    static constexpr unsigned long kIdleMs = 100;

protected:
    void Action() override;

private:
    void StopScanner();
    // Whether the item, its links resolved, still lies on the disk under a root the strategy selects;
    // true for items of vaults that are no folder of the disk.
    bool LiesUnderSelectedRoot(const I_KVDataInfo* record);
    QString DiskPath(long vault, const QString& absolute);
    static I_KVDataInfo* TakeFirst(QList<I_KVDataInfo*>& list);

    QMutex m_mutex;
    QList<I_KVDataInfo*> m_updates;
    QList<I_KVDataInfo*> m_removals;
    QList<I_KVDataInfo*> m_moveSources;
    QList<I_KVDataInfo*> m_moveTargets;
    QList<I_KVDataInfo*> m_renameSources;
    QList<I_KVDataInfo*> m_renameTargets;

    QMutex m_scanMutex;
    std::unique_ptr<C_KVDataInfoScan> m_scan;
    // Keeps the queue the scanner writes into alive while the scanner may use it.
    std::shared_ptr<C_KVDataQueue> m_queue;
    QHash<long, QString> m_diskRoots;
    QString m_lastID;
    QDateTime m_lastTime;
};
