// A one-line field that can be chained to the field before it: Backspace in the empty field moves
// the cursor back to the end of the previous one, as in a form typed in one go.
#pragma once

#include <QLineEdit>

class C_KVLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    C_KVLineEdit(QWidget* parent, C_KVLineEdit* previous);

    C_KVLineEdit* Previous() const { return m_previous; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    C_KVLineEdit* m_previous = nullptr;
};
