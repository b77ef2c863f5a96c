// The record container over one record file: the records live in the file, so the container can be
// handed to another thread as "type=18|" followed by the file's name, and rebuilt there.
#pragma once

#include "data/I_KVDataContainer.h"

#include <memory>
#include <vector>

class C_KVDataInfoFile;

class C_KVDataContainer : public I_KVDataContainer
{
public:
    // A fresh temporary list, removed with the container; sorted keeps identifier order.
    C_KVDataContainer(bool inMemory, bool sorted);
    // The named list, created empty when missing; it outlives the container.
    explicit C_KVDataContainer(const QString& fileName);
    ~C_KVDataContainer() override;
    C_KVDataContainer(const C_KVDataContainer&) = delete;
    C_KVDataContainer& operator=(const C_KVDataContainer&) = delete;

    e_KVType GetType() const override { return KVTYPE_CONTAINER; }
    // Without a record file: the envelope alone.
    QString Serialize() const override;
    // Binds the container to the list named in the text; false (container unchanged) for another
    // type or a missing name.
    bool DeSerialize(QString& text) override;
    // True whenever there is a record and a file, even when a sorted list refused a second folder.
    bool Add(I_KVDataInfo* record) override;
    // Add for a record the caller may not change.
    bool AddCopy(const I_KVDataInfo* record);
    // Add, keeping the record itself when the list is in memory.
    bool AddOwned(std::unique_ptr<I_KVDataInfo> record);
    I_KVDataInfo* Extract(unsigned long index) override;
    // The records of a list kept in memory, in list order, handed over without copies: the list is
    // left empty. False, nothing taken, for a list on disk.
    bool TakeAll(std::vector<std::unique_ptr<I_KVDataInfo>>& records);
    unsigned long Count() override;
    void DeleteContainerFile() override;

    // Null after DeleteContainerFile.
    C_KVDataInfoFile* GetFile() const { return m_file.get(); }

private:
    std::unique_ptr<C_KVDataInfoFile> m_file;
};
