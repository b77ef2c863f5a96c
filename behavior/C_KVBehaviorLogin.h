// The interface's side of the login behaviour: its requests and answers.
#pragma once

#include "behavior/KVBridgeRecords.h"

#include <QObject>

class C_KVBehaviorLogin : public QObject
{
    Q_OBJECT
public:
    C_KVBehaviorLogin() = default;
};
