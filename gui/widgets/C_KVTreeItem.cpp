#include "gui/widgets/C_KVTreeItem.h"

#include "gui/widgets/C_KVTree.h"

#include <QBrush>
#include <QFont>

namespace {
// Shared by every item; the GUI thread alone touches it.
qint64 s_changeCounter = 0;
} // namespace

C_KVTreeItem::C_KVTreeItem() = default;

void C_KVTreeItem::Init(int state)
{
    if (state >= 0)
        MakeCheckable();
    QTreeWidgetItem::setData(0, KVROLE_ITEM, QVariant::fromValue<qulonglong>(reinterpret_cast<quintptr>(this)));
    setState(state);
}

void C_KVTreeItem::setState(int state)
{
    m_state = state;
    QTreeWidgetItem::setData(0, KVROLE_CHANGE, QVariant::fromValue<qlonglong>(++s_changeCounter));
}

void C_KVTreeItem::setData(int column, int role, const QVariant& value)
{
    auto* tree = qobject_cast<C_KVTree*>(treeWidget());
    if (role == Qt::CheckStateRole && tree) {
        tree->SendSignalChecked(this, m_state);
        return;
    }
    QTreeWidgetItem::setData(column, role, value);
}

void C_KVTreeItem::SetNormal()
{
    QFont font = this->font(0);
    font.setItalic(false);
    setFont(0, font);
    setForeground(0, QBrush(Qt::black));
}

void C_KVTreeItem::SetGrayed()
{
    QFont font = this->font(0);
    font.setItalic(true);
    setFont(0, font);
    setForeground(0, QBrush(Qt::lightGray));
}

void C_KVTreeItem::MakeCheckable()
{
    setFlags(flags() | Qt::ItemIsUserCheckable);
    QTreeWidgetItem::setData(0, Qt::CheckStateRole, Qt::Unchecked);
}
