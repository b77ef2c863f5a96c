// The skin of a panel {"panel": {"geometry", "border", "background", "visible", "enable"}}, every member
// optional: its place, its nine-slice border widths and image, its visibility and enabled state.
#pragma once

#include "gui/custo/C_KVCustoBorder.h"

class C_KVCustoPanel : public C_KVCustoObject
{
public:
    using C_KVCustoObject::C_KVCustoObject;

    // Each flag tells whether the member was given; the defaults hold until the value is validated.
    QRect border(bool& present) const;
    QRect geometry(bool& present) const;
    // Settled copies over the member; over no node until the value is validated.
    C_KVCustoBorder border() const;
    C_KVCustoBorder geometry() const;
    QString background(bool& present) const;
    bool visible(bool& present) const;
    bool enable(bool& present) const;

    // Only on a validated value; the old member is freed. The node-taking setters take the node over
    // in every case and ignore null.
    void SetBorder(const QRect& border);
    void SetBorder(C_KVJsonObject* border);
    void SetGeometry(const QRect& geometry);
    void SetGeometry(C_KVJsonObject* geometry);
    void SetBackground(const QString& background);
    void SetVisible(bool visible);
    void SetEnable(bool enable);

    bool operator==(const C_KVCustoPanel& other) const;
    bool operator!=(const C_KVCustoPanel& other) const { return !(*this == other); }

protected:
    QString Parse() const override;
};
