/*
 * Lets the open page be closed by making a hidden last page current. A header click first runs
 * QToolBox's own page change, which calls currentWidgetChanged, and then tabClicked. The two slots
 * tell opening from closing through m_lastOpened and m_closing.
 */
#include "gui/widgets/C_KVToolBox.h"

#include <QAbstractButton>

C_KVToolBox::C_KVToolBox(QWidget* parent)
    : QToolBox(parent)
{
    setAutoFillBackground(false);
    QPalette own = palette();
    own.setColor(QPalette::All, QPalette::Button, Qt::transparent);
    QWidget::setPalette(own);
    m_hidden = new QWidget;
    addItem(m_hidden, QStringLiteral("#KV#invisible"));
    // Connected after the hidden page is in, so its own insertion does not reach the slot.
    connect(this, &QToolBox::currentChanged, this, &C_KVToolBox::currentWidgetChanged);
}

C_KVToolBox::C_KVToolBox(const s_KVSkinFont& font, QWidget* parent)
    : C_KVToolBox(parent)
{
    setFont(font);
}

C_KVToolBox::~C_KVToolBox()
{
    delete m_hidden;
}

int C_KVToolBox::addItem(QWidget* page, const QString& text)
{
    insertItem(0, page, text);
    setCurrentWidget(page);
    // The new header is found by its text; connecting after insertItem makes tabClicked run after
    // QToolBox's own click handling.
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        if (button->text() == text && !m_headers.contains(button)) {
            connect(button, &QAbstractButton::clicked, this, &C_KVToolBox::tabClicked);
            m_headers.insert(button, text);
        }
    }
    return 0;
}

int C_KVToolBox::addItem(QWidget* page, const QString& text, const QPixmap& image)
{
    setItemPixmap(text, image);
    return addItem(page, text);
}

void C_KVToolBox::setItemPixmap(const QString& text, const QPixmap& image)
{
    m_images.insert(text, image);
}

QPixmap C_KVToolBox::getItemPixmap(const QString& text) const
{
    return m_images.value(text);
}

void C_KVToolBox::setTextColor(const QColor& colour)
{
    for (QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        m_palette.setColor(QPalette::All, role, colour);
    QWidget::setPalette(m_palette);
}

void C_KVToolBox::setFont(const s_KVSkinFont& font)
{
    QWidget::setFont(font.font);
    setTextColor(font.color);
}

void C_KVToolBox::tabClicked()
{
    // A click that has just opened page 1 left m_lastOpened at 1, so it only resets the mark to
    // -2, which no index equals. The next click on that header changes no page and goes on to
    // close it.
    if (currentIndex() == m_lastOpened) {
        m_lastOpened = -2;
        return;
    }
    const QString text = m_headers.value(sender());
    if (!text.isEmpty() && text == itemText(currentIndex())) {
        // Must be set before the move: currentWidgetChanged runs inside setCurrentIndex and would
        // otherwise go back to the previous page.
        m_closing = true;
        setCurrentIndex(count() - 1);
        setCurrentWidget(m_hidden);
    }
}

void C_KVToolBox::currentWidgetChanged(int index)
{
    if (index != count() - 1 || m_closing) {
        m_lastOpened = m_previous = index;
        m_closing = false;
        return;
    }
    // The tool box moved to the hidden page by itself: the page before comes back.
    setCurrentIndex(m_previous);
    m_previous = index;
}
