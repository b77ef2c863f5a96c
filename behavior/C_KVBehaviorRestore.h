// The interface's side of the restore behaviour: its requests and answers.
#pragma once

#include "behavior/KVBridgeRecords.h"

#include <QObject>

class C_KVBehaviorRestore : public QObject
{
    Q_OBJECT
public:
    C_KVBehaviorRestore() = default;
};
