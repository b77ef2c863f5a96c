// The interface's side of listing: whether a vault is empty, and what one folder of a vault holds,
// each listing paired with the caller's own identifier.
#pragma once

#include "behavior/KVBridgeRecords.h"

#include <QObject>

class C_KVBehaviorList : public QObject
{
    Q_OBJECT
public:
    C_KVBehaviorList() = default;

public slots:
    virtual void IsEmpty(e_KVRoot vault) = 0;
    virtual void List(ulong64 listID, s_KVData src, bool firstOnly) = 0;

signals:
    void Ret_IsEmpty(e_KVRoot vault, bool empty);
    // Const: a queued connection copies the list, which it cannot do through a plain reference.
    void Ret_List(ulong64 listID, s_KVData src, bool res, const QList<s_KVData>& list);
};
