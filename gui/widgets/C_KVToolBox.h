// A tool box whose headers carry an image per item, and in which a click on the open page's header
// closes it: a hidden last page titled "#KV#invisible", which the style does not draw, is then current.
#pragma once

#include "gui/custo/KVCustoParts.h"

#include <QMap>
#include <QPixmap>
#include <QToolBox>

class C_KVToolBox : public QToolBox
{
    Q_OBJECT
public:
    explicit C_KVToolBox(QWidget* parent = nullptr);
    C_KVToolBox(const s_KVSkinFont& font, QWidget* parent = nullptr);
    ~C_KVToolBox() override;

    // Every new item goes on top, so that the hidden page stays last; the new page becomes current.
    int addItem(QWidget* page, const QString& text);
    int addItem(QWidget* page, const QString& text, const QPixmap& image);
    void setItemPixmap(const QString& text, const QPixmap& image);
    QPixmap getItemPixmap(const QString& text) const;
    void setTextColor(const QColor& colour);
    void setFont(const s_KVSkinFont& font);

private slots:
    void tabClicked();
    void currentWidgetChanged(int index);

private:
    QMap<QString, QPixmap> m_images;
    QMap<void*, QString> m_headers;
    QWidget* m_hidden = nullptr;
    int m_lastOpened = -2;
    int m_previous = 0;
    bool m_closing = true;
    QPalette m_palette;
};
