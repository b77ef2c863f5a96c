// The chained line edit: Backspace in an empty field goes back to the end of the previous one; with
// text, or without a previous field, it is the ordinary Backspace.
#include "gui/install/C_KVLineEdit.h"

#include <QApplication>
#include <QWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

TEST(LineEdit, BackspaceInAnEmptyFieldMovesToTheEndOfThePreviousOne)
{
    QWidget form;
    C_KVLineEdit first(&form, nullptr);
    C_KVLineEdit second(&form, &first);
    C_KVLineEdit third(&form, &second);
    first.setText("ab");
    second.setText("cde");
    form.show();
    QApplication::setActiveWindow(&form);
    second.setFocus();
    second.setCursorPosition(1);
    second.selectAll();

    third.setFocus();
    QTest::keyClick(&third, Qt::Key_Backspace);
    EXPECT_TRUE(second.hasFocus());
    EXPECT_EQ(second.cursorPosition(), 3);
    EXPECT_FALSE(second.hasSelectedText());
    EXPECT_EQ(second.text(), QString("cde")) << "moving back deletes nothing";

    // Now the ordinary Backspace of a field with text.
    QTest::keyClick(&second, Qt::Key_Backspace);
    EXPECT_EQ(second.text(), QString("cd"));
    EXPECT_TRUE(second.hasFocus());
    second.selectAll();
    QTest::keyClick(&second, Qt::Key_Backspace);
    EXPECT_EQ(second.text(), QString());
    QTest::keyClick(&second, Qt::Key_Backspace);
    EXPECT_TRUE(first.hasFocus());

    // The first field has none before it: Backspace in it, empty, does nothing.
    first.clear();
    QTest::keyClick(&first, Qt::Key_Backspace);
    EXPECT_TRUE(first.hasFocus());
    EXPECT_EQ(first.text(), QString());
    // Other keys are typed as usual.
    QTest::keyClicks(&first, "xy");
    EXPECT_EQ(first.text(), QString("xy"));
}

} // namespace
