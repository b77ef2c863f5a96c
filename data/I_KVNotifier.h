// What the change watcher feeds: the notification filter takes each change notice over.
#pragma once

struct s_KVNotification;

class I_KVNotifier
{
public:
    virtual ~I_KVNotifier() = default;
    // Takes ownership of the notice (null is ignored).
    virtual void AddNotification(s_KVNotification* notice) = 0;
};
