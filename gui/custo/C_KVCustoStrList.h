// A list of texts {"strlist": ["a", "b"]}, possibly empty; also the "values" of a combo box.
#pragma once

#include "gui/custo/C_KVCustoObject.h"

#include <QStringList>

class C_KVCustoStrList : public C_KVCustoObject
{
public:
    using C_KVCustoObject::C_KVCustoObject;

    // The elements in order; empty until the value is validated.
    QStringList strlist() const;

    // Only on a validated value: the array becomes the given texts.
    void SetStrList(const QStringList& list);

    bool operator==(const C_KVCustoStrList& other) const;
    bool operator!=(const C_KVCustoStrList& other) const { return !(*this == other); }

protected:
    QString Parse() const override;
};
