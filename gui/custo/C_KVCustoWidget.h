// The skin of a plain widget {"widget": {"geometry", "visible", "enable", "font", "text"}}, every member
// optional; "font" and "text" name a font entry and a string entry. Base of the button, combo box
// and link skins, whose extra members the widget rules ignore.
#pragma once

#include "gui/custo/C_KVCustoBorder.h"

class C_KVCustoWidget : public C_KVCustoObject
{
public:
    using C_KVCustoObject::C_KVCustoObject;

    // Each flag tells whether the member was given; the defaults hold until the value is validated.
    QRect geometry(bool& present) const;
    // A settled copy over the member; over no node until the value is validated.
    C_KVCustoBorder geometry() const;
    bool visible(bool& present) const;
    bool enable(bool& present) const;
    // Entry names, not resolved here.
    QString font(bool& present) const;
    QString text(bool& present) const;

    // Only on a validated value; the old member is freed. The node-taking setter takes the node over
    // in every case and ignores null.
    void SetGeometry(const QRect& geometry);
    void SetGeometry(C_KVJsonObject* geometry);
    void SetVisible(bool visible);
    void SetEnable(bool enable);
    void SetFont(const QString& font);
    void SetText(const QString& text);

    bool operator==(const C_KVCustoWidget& other) const;
    bool operator!=(const C_KVCustoWidget& other) const { return !(*this == other); }

protected:
    QString Parse() const override;
    // The widget rules with the kind word of the derived class in place of "widget".
    QString ParseAs(const QString& kind) const;
};
