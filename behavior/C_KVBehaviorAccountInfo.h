// The interface's side of the account information behaviour: its requests and answers.
#pragma once

#include "behavior/KVBridgeRecords.h"

#include <QObject>

class C_KVBehaviorAccountInfo : public QObject
{
    Q_OBJECT
public:
    C_KVBehaviorAccountInfo() = default;
};
