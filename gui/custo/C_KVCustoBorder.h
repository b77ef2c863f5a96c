// A four-number value {"border": [a, b, c, d]}, the third and fourth not negative: a panel border, or
// in the "geometry" members of skin values x, y, width and height.
#pragma once

#include "gui/custo/C_KVCustoObject.h"

#include <QRect>

class C_KVCustoBorder : public C_KVCustoObject
{
public:
    using C_KVCustoObject::C_KVCustoObject;

    // left, top, width, height from elements 0-3; QRect() until the value is validated.
    QRect rect() const;

    static bool IsValidRect(const QRect& rect);

    // Only on a validated value.
    void SetRect(const QRect& rect);

    bool operator==(const C_KVCustoBorder& other) const;
    bool operator!=(const C_KVCustoBorder& other) const { return !(*this == other); }

protected:
    QString Parse() const override;
};

namespace kvcusto {
// A "geometry" or "border" member of a skin value (null when absent or not validated): its rectangle
// with the flag set when the member is a valid border, and a settled border value over it.
QRect RectOf(C_KVJsonObject* member, bool& present);
C_KVCustoBorder BorderOf(C_KVJsonObject* member);
// The problem of an optional border-like member of a skin value, behind the prefix; "" when absent or valid.
QString CheckBorder(const C_KVJsonObject* object, const QString& prefix, const QString& name);
// A new array node of left, top, width, height.
C_KVJsonObject* NewRectArray(const QRect& rect);
} // namespace kvcusto
