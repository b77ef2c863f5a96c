// The hands of the shell's tests that answer what the code opens as a user would: the next modal
// box, or the next popup menu. Each polls from a timer, so that the box's or menu's own event loop
// carries it.
#pragma once

#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVLabel.h"
#include "gui/widgets/C_KVLink.h"
#include "gui/widgets/C_KVMessageBox.h"
#include "tests/support/KVWaitUntil.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QTextDocument>
#include <QTimer>
#include <QtTest/QTest>

#include <functional>
#include <gtest/gtest.h>

namespace kvshell {

// Polls until Try() says it acted, then stops.
class C_KVPollingHand : public QObject
{
public:
    C_KVPollingHand()
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            if (Try())
                m_timer.stop();
        });
        m_timer.start();
        m_age.start();
    }

protected:
    virtual bool Try() = 0;
    bool TooOld() const { return m_age.elapsed() > kvtest::kWaitUntilMs; }

private:
    QTimer m_timer;
    QElapsedTimer m_age;
};

// Waits for the next modal dialog of that type and hands it to the step, which answers it from inside
// the dialog's own event loop.
template <typename T> class C_KVModalHand : public C_KVPollingHand
{
public:
    explicit C_KVModalHand(std::function<void(T*)> step)
        : m_step(std::move(step))
    {
    }
    bool Answered() const { return m_answered; }

protected:
    bool Try() override
    {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return false;
        m_answered = true;
        m_step(dialog);
        return true;
    }

private:
    std::function<void(T*)> m_step;
    bool m_answered = false;
};

// Waits for the next modal box, notes what it shows (its lines in their order, its link targets),
// and hands it to the step, which answers it.
class C_KVBoxAnswer : public C_KVPollingHand
{
public:
    explicit C_KVBoxAnswer(std::function<void(QDialog*)> step)
        : m_step(std::move(step))
    {
    }
    bool Answered() const { return m_answered; }
    QStringList Texts() const { return m_texts; }
    QStringList Targets() const { return m_targets; }
    // The lines the box reads as markup.
    QStringList Markup() const { return m_markup; }

protected:
    bool Try() override
    {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!box)
            return false;
        m_answered = true;
        if (auto* message = dynamic_cast<C_KVMessageBox*>(box)) {
            // The box's children in the order they were made: the order of its lines.
            for (QObject* child : box->children()) {
                auto* label = qobject_cast<C_KVLabel*>(child);
                if (!label)
                    continue;
                if (label->textFormat() == Qt::RichText
                    || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())))
                    m_markup << label->text();
                if (message->Texts().contains(label))
                    m_texts << label->text();
                else if (auto* link = qobject_cast<C_KVLink*>(label); link && message->Links().contains(link)) {
                    m_texts << link->text();
                    m_targets << link->Target();
                }
            }
        }
        m_step(box);
        return true;
    }

private:
    std::function<void(QDialog*)> m_step;
    bool m_answered = false;
    QStringList m_texts;
    QStringList m_targets;
    QStringList m_markup;
};

// Presses the box's answer button of that index.
inline std::function<void(QDialog*)> Press(int index)
{
    return [index](QDialog* dialog) {
        auto* box = dynamic_cast<C_KVMessageBox*>(dialog);
        ASSERT_NE(box, nullptr);
        ASSERT_LT(index, box->Buttons().size());
        QTest::mouseClick(box->Buttons()[index], Qt::LeftButton);
    };
}

// Waits for the next open popup menu and clicks the entry of that text (a submenu's entry opens the
// submenu, whose entries are then chosen by the next hand). onOpen runs first, with the open menu
// (for screenshots).
class C_KVMenuHand : public C_KVPollingHand
{
public:
    explicit C_KVMenuHand(QString entry, std::function<void(QMenu*)> onOpen = {})
        : m_entry(std::move(entry))
        , m_onOpen(std::move(onOpen))
    {
    }
    bool Clicked() const { return m_clicked; }
    QStringList Entries() const { return m_entries; }

protected:
    bool Try() override
    {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return false;
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions())
            if (action->isVisible() && action->text() == m_entry)
                chosen = action;
        if (!chosen) {
            // A menu without the entry would wait for ever: close it, the test sees nothing clicked.
            if (!TooOld())
                return false;
            menu->close();
            return true;
        }
        for (QAction* action : menu->actions())
            if (action->isVisible())
                m_entries << action->text();
        m_clicked = true;
        if (m_onOpen)
            m_onOpen(menu);
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(chosen).center());
        return true;
    }

private:
    QString m_entry;
    std::function<void(QMenu*)> m_onOpen;
    bool m_clicked = false;
    QStringList m_entries;
};

} // namespace kvshell
