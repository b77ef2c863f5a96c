/*
 * Keeps a map from list names to the open record file objects over them, so that one object can
 * have the others write back before it touches the same files. A background thread also writes
 * back changes that have waited too long. Both pin the objects under the mutex and work on them
 * after releasing it, so slow disk writes don't block the registry.
 */
#include "data/C_KVDataInfoFileRegistry.h"

#include "data/C_KVDataInfoFile.h"

#include <QDateTime>

#include <chrono>
#include <thread>

C_KVDataInfoFileRegistry& C_KVDataInfoFileRegistry::Instance()
{
    // Never destroyed: record files may outlive every other static object.
    static auto* registry = new C_KVDataInfoFileRegistry;
    return *registry;
}

void C_KVDataInfoFileRegistry::Register(C_KVDataInfoFile* file)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    m_byName[file->m_name].append(file);
    file->m_registered = true;
    // The first registration starts the one thread; detached and endless, it relies on the
    // registry never being destroyed.
    if (!m_started) {
        m_started = true;
        std::thread([this] { Run(); }).detach();
    }
}

void C_KVDataInfoFileRegistry::Unregister(C_KVDataInfoFile* file)
{
    std::unique_lock<std::mutex> locker(m_mutex);
    if (!file->m_registered)
        return;
    auto it = m_byName.find(file->m_name);
    if (it != m_byName.end()) {
        it->removeOne(file);
        if (it->isEmpty())
            m_byName.erase(it);
    }
    file->m_registered = false;
    // Off the map, the file gains no new pins. The wait gives up the mutex, which Unpin needs to
    // lower the count; returning earlier would let the caller free an object still in use.
    m_changed.wait(locker, [file] { return file->m_pins == 0; });
}

void C_KVDataInfoFileRegistry::Sync(const C_KVDataInfoFile* self, const QString& name, bool discard)
{
    QVector<C_KVDataInfoFile*> others;
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        const auto it = m_byName.constFind(name);
        if (it == m_byName.constEnd())
            return;
        for (C_KVDataInfoFile* file : *it) {
            if (file != self) {
                ++file->m_pins;
                others.append(file);
            }
        }
    }
    if (others.isEmpty())
        return;
    for (C_KVDataInfoFile* file : qAsConst(others))
        file->SyncForOther(discard);
    Unpin(others);
}

void C_KVDataInfoFileRegistry::Unpin(const QVector<C_KVDataInfoFile*>& files)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    for (C_KVDataInfoFile* file : files)
        --file->m_pins;
    m_changed.notify_all();
}

void C_KVDataInfoFileRegistry::Run()
{
    for (;;) {
        QVector<C_KVDataInfoFile*> due;
        {
            std::unique_lock<std::mutex> locker(m_mutex);
            m_wake.wait_for(locker, std::chrono::milliseconds(500));
            const long long now = QDateTime::currentMSecsSinceEpoch();
            for (const auto& files : qAsConst(m_byName)) {
                for (C_KVDataInfoFile* file : files) {
                    const long long since = file->m_dirtySince.load();
                    // Zero means nothing is waiting. A change stamped 10000 is due from 12000, so
                    // a round every 500 ms normally finds it by about 12500.
                    if (since != 0 && now - since >= C_KVDataInfoFile::kFlushDelayMs) {
                        ++file->m_pins;
                        due.append(file);
                    }
                }
            }
        }
        if (due.isEmpty())
            continue;
        for (C_KVDataInfoFile* file : qAsConst(due)) {
            // A busy object writes back at the end of its own operation.
            if (file->m_lock.tryLockForWrite()) {
                file->FlushLocked(!file->m_deleteOnDestroy);
                file->m_lock.unlock();
            }
        }
        Unpin(due);
    }
}
