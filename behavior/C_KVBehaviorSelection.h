// The interface's side of the selection behaviour: its requests and answers.
#pragma once

#include "behavior/KVBridgeRecords.h"
#include "behavior/KVSelectionMetaTypes.h"

#include <QObject>

class C_KVBehaviorSelection : public QObject
{
    Q_OBJECT
public:
    C_KVBehaviorSelection() = default;
};
