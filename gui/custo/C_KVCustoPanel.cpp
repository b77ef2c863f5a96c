/*
 * Checks, reads and edits a panel skin whose members are all optional. Parse accepts a node by
 * testing the members that are present, and the accessors then answer from the same node through
 * the base class. Rectangles go through the shared border helpers, both when read and when
 * written. Setters build a new member node and leave its ownership to SetMember, so they need no
 * clean-up of their own.
 */
#include "gui/custo/C_KVCustoPanel.h"

#include "core/C_KVJsonObject.h"

namespace {
const QString kBackground = QStringLiteral("background");
const QString kBorder = QStringLiteral("border");
const QString kEnable = QStringLiteral("enable");
const QString kGeometry = QStringLiteral("geometry");
const QString kVisible = QStringLiteral("visible");
const QString kPrefix = QStringLiteral("panel ");
} // namespace

QString C_KVCustoPanel::Parse() const
{
    if (!m_node)
        return QStringLiteral("panel value is null");
    // The node's kind is not tested: a panel that is no object has no members and is valid. Members
    // are checked in ascending name order; a bad geometry reads as a border since it is one.
    QString error = kvcusto::CheckString(m_node, kPrefix, kBackground);
    // Each check runs only while the error is still empty, which keeps the first problem from
    // being overwritten by a later success.
    if (error.isEmpty())
        error = kvcusto::CheckBorder(m_node, kPrefix, kBorder);
    if (error.isEmpty())
        error = kvcusto::CheckBool(m_node, kPrefix, kEnable);
    if (error.isEmpty())
        error = kvcusto::CheckBorder(m_node, kPrefix, kGeometry);
    if (error.isEmpty())
        error = kvcusto::CheckBool(m_node, kPrefix, kVisible);
    return error;
}

QRect C_KVCustoPanel::border(bool& present) const
{
    // Before validation Member yields null, so a border present in the node is not seen yet.
    return kvcusto::RectOf(Member(kBorder), present);
}

QRect C_KVCustoPanel::geometry(bool& present) const
{
    return kvcusto::RectOf(Member(kGeometry), present);
}

C_KVCustoBorder C_KVCustoPanel::border() const
{
    return kvcusto::BorderOf(Member(kBorder));
}

C_KVCustoBorder C_KVCustoPanel::geometry() const
{
    return kvcusto::BorderOf(Member(kGeometry));
}

QString C_KVCustoPanel::background(bool& present) const
{
    return StringMember(kBackground, present);
}

bool C_KVCustoPanel::visible(bool& present) const
{
    // A panel without this member reads as visible, with the flag false.
    return BoolMember(kVisible, present);
}

bool C_KVCustoPanel::enable(bool& present) const
{
    return BoolMember(kEnable, present);
}

void C_KVCustoPanel::SetBorder(const QRect& border)
{
    // The array is built before anyone knows whether the panel is validated; SetMember frees it if
    // it cannot be stored.
    SetMember(kBorder, kvcusto::NewRectArray(border));
}

void C_KVCustoPanel::SetBorder(C_KVJsonObject* border)
{
    SetMember(kBorder, border);
}

void C_KVCustoPanel::SetGeometry(const QRect& geometry)
{
    SetMember(kGeometry, kvcusto::NewRectArray(geometry));
}

void C_KVCustoPanel::SetGeometry(C_KVJsonObject* geometry)
{
    // Since a null is ignored, this cannot be used to remove a geometry.
    SetMember(kGeometry, geometry);
}

void C_KVCustoPanel::SetBackground(const QString& background)
{
    SetMember(kBackground, new C_KVJsonObject(background));
}

void C_KVCustoPanel::SetVisible(bool visible)
{
    SetMember(kVisible, new C_KVJsonObject(visible));
}

void C_KVCustoPanel::SetEnable(bool enable)
{
    SetMember(kEnable, new C_KVJsonObject(enable));
}

bool C_KVCustoPanel::operator==(const C_KVCustoPanel& other) const
{
    // Comparing also triggers validation on both sides, and a panel that fails it is unequal even
    // to itself.
    if (!isValid() || !other.isValid())
        return false;
    // border and geometry are overloaded; the accessor type SameMember expects selects the
    // versions with a presence flag. A member left out on one side makes the panels differ, even
    // if the other side gives the default.
    return kvcusto::SameMember(*this, other, &C_KVCustoPanel::border)
        && kvcusto::SameMember(*this, other, &C_KVCustoPanel::geometry)
        && kvcusto::SameMember(*this, other, &C_KVCustoPanel::background)
        && kvcusto::SameMember(*this, other, &C_KVCustoPanel::visible)
        && kvcusto::SameMember(*this, other, &C_KVCustoPanel::enable);
}
