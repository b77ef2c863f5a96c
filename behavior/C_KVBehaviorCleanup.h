// The interface's side of the clean-up behaviour: its requests and answers.
#pragma once

#include "behavior/KVBridgeRecords.h"

#include <QObject>

class C_KVBehaviorCleanup : public QObject
{
    Q_OBJECT
public:
    C_KVBehaviorCleanup() = default;
};
