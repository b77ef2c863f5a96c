/*
 * Builds a caption whose size follows the label's default font; the parent owns the label.
 */
#include "gui/shell/KVShellTitle.h"

#include <QLabel>

QLabel* KVMakeTitle(const QString& text, QWidget* parent)
{
    auto* title = new QLabel(text, parent);
    QFont big = title->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    title->setFont(big);
    return title;
}
