#include "behavior/C_KVPrivateBehaviorDataInfoModel.h"

C_KVPrivateBehaviorDataInfoModel::C_KVPrivateBehaviorDataInfoModel() = default;
C_KVPrivateBehaviorDataInfoModel::~C_KVPrivateBehaviorDataInfoModel() = default;

void C_KVPrivateBehaviorDataInfoModel::UIConnected() { }
