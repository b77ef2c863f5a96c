// The interface's side of the data-info model behaviour: its requests and answers.
#pragma once

#include "behavior/KVBridgeRecords.h"

#include <QObject>

class C_KVBehaviorDataInfoModel : public QObject
{
    Q_OBJECT
public:
    C_KVBehaviorDataInfoModel() = default;
};
