// The interface's side of the listing behaviour: its requests and answers.
#pragma once

#include "behavior/KVBridgeRecords.h"

#include <QObject>

class C_KVBehaviorList : public QObject
{
    Q_OBJECT
public:
    C_KVBehaviorList() = default;
};
