// The interface's side of the configuration behaviour: its requests and answers.
#pragma once

#include "behavior/KVBridgeRecords.h"

#include <QObject>

class C_KVBehaviorConf : public QObject
{
    Q_OBJECT
public:
    C_KVBehaviorConf() = default;
};
