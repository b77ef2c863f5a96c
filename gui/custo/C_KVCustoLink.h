// The skin of a clickable link {"link": {...}}: the widget members plus "url", a string entry name or
// the address itself.
#pragma once

#include "gui/custo/C_KVCustoWidget.h"

class C_KVCustoLink : public C_KVCustoWidget
{
public:
    using C_KVCustoWidget::C_KVCustoWidget;

    QString url(bool& present) const;

    // Only on a validated value.
    void SetUrl(const QString& url);

    bool operator==(const C_KVCustoLink& other) const;
    bool operator!=(const C_KVCustoLink& other) const { return !(*this == other); }

protected:
    QString Parse() const override;
};
