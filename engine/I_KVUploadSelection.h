// What the interrupted-upload record asks of the backup selection before an upload is taken up again:
// does the backup strategy still take the item?
#pragma once

class I_KVDataInfo;

class I_KVUploadSelection
{
public:
    virtual ~I_KVUploadSelection() = default;
    virtual bool IsSelectedForBackup(const I_KVDataInfo* record) const = 0;
};
