// The check tree of named data rows below one fixed root: item icons from the shared icon cache, primary
// nodes registered by key (vault roots and their groups), paths built from the rows, sorting by header click.
#pragma once

#include "gui/widgets/C_KVTree4State.h"

#include <QIcon>
#include <QStringList>
#include <QVector>

class C_KVDataTreeItem;

class C_KVDataTree : public C_KVTree4State
{
    Q_OBJECT
public:
    explicit C_KVDataTree(QWidget* parent = nullptr);

    // The icons stay the cache's, which must outlive the tree. False when header clicks could not be bound.
    bool Init(QPixmap* images, QVector<QIcon*>* icons);
    QVector<QIcon*>* GetIcons() const { return m_icons; }

    // Adds the fixed root row.
    virtual void SetRootName(const QString& name);
    // Registers the item under the key (an item registered under it before goes, with its subtree) and
    // places it below the node of the parent key, else at the top level or below the root.
    void AddPrimaryNode(const QString& key, C_KVDataTreeItem* item, const QString& parentKey, bool topLevel);
    C_KVDataTreeItem* GetPrimaryNode(const QString& key) const;
    void RemovePrimaryNode(const QString& key);
    QStringList GetPrimaryKeys() const { return m_keys; }
    // The key of the first primary node below the root, then each folder's name and "/", then the
    // row's name; "" for the root or no row.
    QString GetPath(C_KVDataTreeItem* item) const;

    virtual void clear();
    virtual void sortItems(int column, Qt::SortOrder order);
    virtual void sortByColumn(int column);
    int GetSortColumn() const { return m_sortColumn; }

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void SetSortColumn(int column) { m_sortColumn = column; }

private slots:
    void clickHeaderSort(int column);

private:
    // Deletes a registered node, with its subtree and the registrations inside it.
    void DeleteNode(C_KVDataTreeItem* node);

    int m_sortColumn = 0;
    QVector<QIcon*>* m_icons = nullptr;
    QVector<C_KVDataTreeItem*> m_nodes;
    QStringList m_keys;
};
