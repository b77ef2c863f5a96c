/*
 * Shortens the text of an item only for painting: initStyleOption() asks the style for the text
 * rectangle and puts the result of FitPath() into the option, so the model keeps the full path.
 */
#include "gui/widgets/C_KVPathDelegate.h"

#include <QApplication>
#include <QStyle>

C_KVPathDelegate::C_KVPathDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

QString C_KVPathDelegate::FitPath(const QString& path, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(path) <= width)
        return path;
    const int slash = path.lastIndexOf('/');
    if (slash < 0)
        return metrics.elidedText(path, Qt::ElideMiddle, width);
    // The name keeps its slash, so "a/b/c.txt" splits into "a/b" and "/c.txt".
    const QString name = path.mid(slash);
    const int room = width - metrics.horizontalAdvance(name);
    // With no room even for the ellipsis beside the name, the cut starts at the left, which keeps
    // the end of the name longest.
    if (room < metrics.horizontalAdvance(QStringLiteral("…")))
        return metrics.elidedText(path, Qt::ElideLeft, width);
    return metrics.elidedText(path.left(slash), Qt::ElideMiddle, room) + name;
}

void C_KVPathDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (!option->features.testFlag(QStyleOptionViewItem::HasDisplay))
        return;
    // The room the style leaves the text once it has drawn the margins, the icon and the check box.
    const QWidget* widget = option->widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, option, widget);
    // The style leaves this margin on both sides of the text, hence twice below.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    option->text = FitPath(option->text, option->fontMetrics, text.width() - 2 * margin);
}
