// The activity text of the footer and the tabs: shows what the engine does and goes back to the
// text a temporary display (paused, offline) replaced.
#pragma once

#include "gui/widgets/C_KVLabel.h"

class C_KVActivityLabel : public C_KVLabel
{
    Q_OBJECT
public:
    explicit C_KVActivityLabel(QWidget* parent);

    void Init();
    void SetCurText(const QString& text);
    void SetPrevText();
    QString PrevText() const { return m_prevText; }

private:
    QString m_prevText;
};
