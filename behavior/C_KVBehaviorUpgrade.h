// The interface's side of the upgrade behaviour: its requests and answers.
#pragma once

#include "behavior/KVBridgeRecords.h"

#include <QObject>

class C_KVBehaviorUpgrade : public QObject
{
    Q_OBJECT
public:
    C_KVBehaviorUpgrade() = default;
};
