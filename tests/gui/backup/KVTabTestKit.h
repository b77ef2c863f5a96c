// The tabs' tests in the real window over the shipped skin and its texts: the translator goes in
// before the window is built, so that every tab shows the texts the user reads.
#pragma once

#include "gui/custo/C_KVTranslator.h"
#include "tests/gui/shell/KVShellTestKit.h"

namespace kvtabs {

class TabWindowTest : public kvshell::ShellWindowTest
{
protected:
    void SetUp() override
    {
        ShellWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        m_translator = new C_KVTranslator(qApp);
        QApplication::installTranslator(m_translator);
        if (m_openWindow)
            OpenWindow();
    }
    void TearDown() override
    {
        ShellWindowTest::TearDown();
        QApplication::removeTranslator(m_translator);
        delete m_translator;
    }
    C_KVBackupMainPanel* Main() const { return m_gui->GetMainPanel(); }

    bool m_openWindow = true;
    C_KVTranslator* m_translator = nullptr;
};

} // namespace kvtabs
