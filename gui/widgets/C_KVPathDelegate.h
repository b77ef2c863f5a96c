// Draws a path in a view cell shortened only where it cannot fit, and then in its folders, so that
// the file name stays whole.
#pragma once

#include <QStyledItemDelegate>

class C_KVPathDelegate : public QStyledItemDelegate
{
public:
    explicit C_KVPathDelegate(QObject* parent);

    // The path as it fits in width pixels with that font: the folders cut in their middle, the file
    // name kept whole unless it alone is wider.
    static QString FitPath(const QString& path, const QFontMetrics& metrics, int width);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
