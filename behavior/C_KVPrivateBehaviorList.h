// The List behaviour's engine side: sends emptiness and listing requests, reports every emptiness
// reply it sees and the listings meant for it, converting and deleting each result container.
#pragma once

#include "behavior/C_KVBehaviorList.h"
#include "foundation/I_KVCommandReceive.h"

class C_KVPrivateBehaviorList : public C_KVBehaviorList, public I_KVCommandReceive
{
    Q_OBJECT
public:
    C_KVPrivateBehaviorList();
    ~C_KVPrivateBehaviorList() override;

    void IsEmpty(e_KVRoot vault) override;
    void List(ulong64 listID, s_KVData src, bool firstOnly) override;

    bool ReceiveCommand(I_KVCommand* command) override;
    void UIConnected();

private:
    void OnList(const I_KVCommand& command);
};
