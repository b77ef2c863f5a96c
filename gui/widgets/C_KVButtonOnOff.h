// A toggle button that shows one of two texts; the skin style draws its on or off images.
#pragma once

#include "gui/widgets/C_KVButton.h"

class C_KVButtonOnOff : public C_KVButton
{
    Q_OBJECT
public:
    explicit C_KVButtonOnOff(QWidget* parent = nullptr);

    void Init();
    void SetTexts(const QString& on, const QString& off);
    // Repaints without changing the text: the text follows the next click.
    void SetOn(bool on);
    bool IsOn() const { return m_on; }

protected:
    void paintEvent(QPaintEvent* event) override;

private slots:
    void clicked();

private:
    bool m_on = false;
    QString m_onText;
    QString m_offText;
};
