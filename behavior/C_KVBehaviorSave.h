// The interface's side of the backup behaviour: its requests and answers.
#pragma once

#include "behavior/KVBridgeRecords.h"

#include <QObject>

class C_KVBehaviorSave : public QObject
{
    Q_OBJECT
public:
    C_KVBehaviorSave() = default;
};
