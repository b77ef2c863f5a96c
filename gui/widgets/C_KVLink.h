// A label that opens its target (a web or mail address) when clicked. Targets can come from a
// customisation folder, so a click only ever hands an http, https or mailto address to the opener.
#pragma once

#include "gui/widgets/C_KVLabel.h"

class C_KVLink : public C_KVLabel
{
    Q_OBJECT
public:
    explicit C_KVLink(QWidget* parent = nullptr);
    C_KVLink(const QString& text, const QString& target, const C_KVFont& font, QWidget* parent = nullptr);
    C_KVLink(const QString& text, const QString& target, QWidget* parent = nullptr);

    QString Target() const { return m_target; }
    void SetTarget(const QString& target) { m_target = target; }
    // Kept for callers of the interface; a target is never run as a command (it may come from outside).
    C_KVLink* SetLinkToProcess();
    // Whether a click hands this target to the opener: http and https with a host, and mailto.
    static bool IsOpenable(const QString& target);

public slots:
    void GoTuUrl();

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void InitLink();

    QString m_target;
    bool m_runAsCommand = false;
};
