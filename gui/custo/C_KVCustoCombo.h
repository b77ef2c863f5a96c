// The skin of a combo box {"combo": {...}}: the widget members plus "values", the items as a list of
// texts (each an entry name or literal text).
#pragma once

#include "gui/custo/C_KVCustoStrList.h"
#include "gui/custo/C_KVCustoWidget.h"

class C_KVCustoCombo : public C_KVCustoWidget
{
public:
    using C_KVCustoWidget::C_KVCustoWidget;

    QStringList values(bool& present) const;
    // A settled copy over the member; over no node until the value is validated.
    C_KVCustoStrList values() const;

    // Only on a validated value. The node-taking setter takes the node over in every case and ignores null.
    void SetValues(const QStringList& values);
    void SetValues(C_KVJsonObject* values);

    bool operator==(const C_KVCustoCombo& other) const;
    bool operator!=(const C_KVCustoCombo& other) const { return !(*this == other); }

protected:
    QString Parse() const override;
};
