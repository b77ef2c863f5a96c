// The change watcher as the vaults see it: it watches drives and hands every change to a notifier.
#pragma once

#include <QStringList>

class I_KVNotifier;

class I_KVWatchFileSystem
{
public:
    virtual ~I_KVWatchFileSystem() = default;
    // Connects the watcher's output to the notifier, which it does not own.
    virtual bool Init(I_KVNotifier* notifier) = 0;
    // Adds a watch per drive text not watched yet.
    virtual void SetDrive(const QStringList& drives) = 0;
    // Changes are handed on only between Start and Stop.
    virtual void Start() = 0;
    virtual void Stop() = 0;
};
