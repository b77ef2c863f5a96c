// Shared pieces of the install wizards' tests: the window over the shipped skin (or over a skin of a
// few switches) with the real wizard, and the hand that answers its next message box.
#pragma once

#include "gui/install/C_KVBackupInstallMultiBehavior.h"
#include "gui/install/C_KVBackupInstallMultiPanel.h"
#include "gui/install/C_KVLineEdit.h"
#include "gui/install/C_KVSmallPanel.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVComboBox.h"
#include "gui/widgets/C_KVLabel.h"
#include "gui/widgets/C_KVLink.h"
#include "gui/widgets/C_KVLinkLabel.h"
#include "gui/widgets/C_KVRadioButton.h"
#include "tests/gui/shell/KVShellTestKit.h"
#include "tests/support/KVShippedSkin.h"

namespace kvinstalltest {

// The shipped skin copied into a customisation folder, with these switches and texts laid over it.
inline void WriteSkinWith(const QString& folder, const QMap<QString, QVariant>& values)
{
    kvtest::CopyShippedSkin(folder);
    QStringList entries;
    for (auto value = values.constBegin(); value != values.constEnd(); ++value) {
        const QString shown
            = value->type() == QVariant::Bool ? (value->toBool() ? "true" : "false") : "\"" + value->toString() + "\"";
        entries << QString(R"({"name": "%1", "description": "", "value": %2})").arg(value.key(), shown);
    }
    kvgui::WriteText(folder + "Mac/All/var.ini", ("[" + entries.join(",\n") + "]").toUtf8());
}

// Replaces the field's text as the user types it.
inline void TypeInto(QLineEdit* field, const QString& text)
{
    field->clear();
    // The test's key table knows ASCII only: other letters come as the input method gives them.
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128; });
    if (ascii)
        QTest::keyClicks(field, text);
    else
        field->insert(text);
}

class InstallWindowTest : public kvshell::ShellWindowTest
{
protected:
    // The window in the install state, as after a first start, over a test skin with the switches.
    void OpenInstallState(const QMap<QString, QVariant>& switches = {})
    {
        if (!switches.isEmpty()) {
            WriteSkinWith(m_home.Path() + "/custom/", switches);
            m_centre->SetCustomizable(true, m_home.Path() + "/custom/");
        }
        OpenWindow();
        if (HasFatalFailure())
            return;
        Manager()->Start(KVSTART_INSTALL_NO_LOGIN);
        ASSERT_EQ(Manager()->GetState(), KVGUISTATE_INSTALL);
    }
    // The window with the wizard open on its sign-in page.
    void OpenWizard(const QMap<QString, QVariant>& switches = {})
    {
        OpenInstallState(switches);
        if (HasFatalFailure())
            return;
        ASSERT_NE(Wizard(), nullptr);
        ASSERT_TRUE(Wizard()->isVisible());
    }
    C_KVBackupInstallMultiPanel* Wizard() const
    {
        auto* controller
            = static_cast<C_KVBackupInstallMultiBehavior*>(Manager()->GetBehaviorByType(KVGUITYPE_INSTALL));
        return controller ? controller->Panel() : nullptr;
    }
    static void Type(QLineEdit* field, const QString& text) { TypeInto(field, text); }
    // Runs the step and gives the texts of the message box it opened (none when it opened none).
    QStringList BoxTexts(const std::function<void()>& step)
    {
        kvshell::C_KVBoxAnswer answer(kvshell::Press(0));
        step();
        QCoreApplication::processEvents();
        return answer.Answered() ? answer.Texts() : QStringList();
    }
    static s_KVBackupInfo Set(const QString& name, int files, quint64 used, const QString& machine = "m-1")
    {
        s_KVBackupInfo set;
        set.name = name;
        set.nbFiles = files;
        set.used = used;
        set.date = "2026-12-01";
        set.computer.machineID = machine;
        set.computer.computerName = "desk-" + machine;
        set.computer.session = "anne";
        return set;
    }
};

} // namespace kvinstalltest
