// The data-info model behaviour's engine side. It receives no commands.
#pragma once

#include "behavior/C_KVBehaviorDataInfoModel.h"

class C_KVPrivateBehaviorDataInfoModel : public C_KVBehaviorDataInfoModel
{
    Q_OBJECT
public:
    C_KVPrivateBehaviorDataInfoModel();
    ~C_KVPrivateBehaviorDataInfoModel() override;

    void UIConnected();
};
