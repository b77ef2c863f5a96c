/*
 * Underlines a label and connects its clicked() signal to GoTuUrl(), which filters the target
 * through IsOpenable() before the current link opener gets it.
 */
#include "gui/widgets/C_KVLink.h"

#include "gui/widgets/I_KVLinkOpener.h"

#include <QCoreApplication>
#include <QUrl>

C_KVLink::C_KVLink(QWidget* parent)
    : C_KVLabel(parent)
{
    InitLink();
}

C_KVLink::C_KVLink(const QString& text, const QString& target, const C_KVFont& font, QWidget* parent)
    : C_KVLabel(text, font, parent)
    , m_target(target)
{
    InitLink();
}

C_KVLink::C_KVLink(const QString& text, const QString& target, QWidget* parent)
    : C_KVLabel(text, parent)
    , m_target(target)
{
    InitLink();
}

void C_KVLink::InitLink()
{
    // Runs after the base constructor, so a font passed in is kept and only gains the underline. A
    // later setFont() replaces it, underline included.
    QFont underlined = font();
    underlined.setUnderline(true);
    QLabel::setFont(underlined);
    connect(this, &C_KVLabel::clicked, this, &C_KVLink::GoTuUrl);
    m_runAsCommand = false;
}

C_KVLink* C_KVLink::SetLinkToProcess()
{
    m_runAsCommand = true;
    return this;
}

bool C_KVLink::IsOpenable(const QString& target)
{
    // Tolerant: blanks and quotes in a web address are the opener's to encode, not a reason to refuse.
    const QUrl url(target, QUrl::TolerantMode);
    if (!url.isValid())
        return false;
    // A host name written without a scheme has an empty one here and is refused, as is a local
    // file address.
    const QString scheme = url.scheme(); // QUrl keeps schemes in lower case
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    return scheme == QLatin1String("mailto");
}

void C_KVLink::GoTuUrl()
{
    if (!m_target.isEmpty()) {
        // The interface repaints before the desktop takes over.
        QCoreApplication::processEvents();
        if (IsOpenable(m_target))
            GetLinkOpener()->Open(m_target);
    }
    // Emitted for every click, also when the target is empty or was refused, so listeners must not
    // take it as proof that something opened.
    emit linkActivated(m_target);
}

void C_KVLink::enterEvent(QEvent* event)
{
    setCursor(Qt::PointingHandCursor);
    C_KVLabel::enterEvent(event);
}

void C_KVLink::leaveEvent(QEvent* event)
{
    setCursor(Qt::ArrowCursor);
    C_KVLabel::leaveEvent(event);
}
