// Shared pieces of the Restore tab's tests: a temporary HOME with a GUI centre over the shipped skin
// (and a customisation layer of the test's own when it writes one), the desktop opener recorded, and
// a hand that answers the next message box from inside its own event loop.
#pragma once

#include "gui/backup/C_KVBackupRestorePopup.h"
#include "gui/custo/C_KVGUICenter.h"
#include "gui/custo/C_KVTranslator.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVLabel.h"
#include "gui/widgets/C_KVMessageBox.h"
#include "gui/widgets/KVWidgetsLayer.h"
#include "tests/gui/centre/KVGuiCentreKit.h"
#include "tests/gui/widgets/KVWidgetShots.h"
#include "tests/support/KVShippedSkin.h"
#include "tests/support/KVTempHome.h"
#include "tests/support/KVTestCentre.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Readable failures for texts.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace kvrestoretest {

// The texts of a box, one per line, for comparisons.
inline QStringList BoxTexts(const C_KVMessageBox& box)
{
    QStringList texts;
    for (C_KVLabel* label : box.Texts())
        texts << label->text();
    return texts;
}

inline QStringList ButtonTexts(const C_KVMessageBox& box)
{
    QStringList texts;
    for (C_KVButton* button : box.Buttons())
        texts << button->text();
    return texts;
}

class RestoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(KVInstallWidgetsLayer());
        QDir().mkpath(m_user);
        m_centre = std::make_unique<C_KVGUICenter>();
        m_previousOpener = SetLinkOpener(&m_opener);
        m_translator = new C_KVTranslator(qApp);
        qApp->installTranslator(m_translator);
    }
    void TearDown() override
    {
        delete m_hands;
        qApp->removeTranslator(m_translator);
        delete m_translator;
        SetLinkOpener(m_previousOpener);
        kvrestore::SetFolderChooser(nullptr);
        m_centre.reset();
    }

    // The shipped skin, with the entries of 'layer' (file name to JSON entries) in the layer read
    // after it, so that they replace the shipped ones of the same name.
    void LoadSkin(const QMap<QString, QByteArray>& layer = {})
    {
        if (!layer.isEmpty()) {
            const QString tree = m_home.Path() + "/custom/";
            ASSERT_TRUE(kvtest::CopyShippedSkin(tree)) << tree.toStdString();
            for (auto it = layer.begin(); it != layer.end(); ++it)
                kvgui::WriteText(tree + "Mac/All/" + it.key(), it.value());
            m_centre->SetCustomizable(true, tree);
        }
        ASSERT_TRUE(m_centre->LoadCusto("en_GB"));
    }

    // Runs the step on the next message box that runs modally; the step sees it on the screen. Each
    // hand waits for a box of its own, in the order the hands were given.
    void OnNextBox(std::function<void(C_KVMessageBox&)> step)
    {
        Hands();
        m_pending << step;
        if (m_timer) {
            m_timer->start();
            return;
        }
        m_timer = new QTimer(m_hands);
        m_timer->setInterval(5);
        QObject::connect(m_timer, &QTimer::timeout, m_hands, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<C_KVMessageBox*>(widget);
                if (!box || !box->IsRunning() || !box->isVisible() || box->property("kvAnswered").toBool())
                    continue;
                box->setProperty("kvAnswered", true);
                const auto step = m_pending.takeFirst();
                if (m_pending.isEmpty())
                    m_timer->stop();
                ++m_boxesSeen;
                step(*box);
                return;
            }
        });
        m_timer->start();
    }
    // The same for the next dialog of that class that runs modally.
    template <typename Dialog> void OnNextDialog(std::function<void(Dialog&)> step)
    {
        auto* timer = new QTimer(Hands());
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, Hands(), [timer, step] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<Dialog*>(widget);
                if (!dialog || !dialog->isVisible() || dialog->property("kvAnswered").toBool())
                    continue;
                dialog->setProperty("kvAnswered", true);
                timer->stop();
                step(*dialog);
                return;
            }
        });
        timer->start();
    }
    QObject* Hands()
    {
        if (!m_hands)
            m_hands = new QObject;
        return m_hands;
    }
    static void Press(C_KVMessageBox& box, int index)
    {
        ASSERT_LT(index, box.Buttons().size());
        QTest::mouseClick(box.Buttons().at(index), Qt::LeftButton);
    }

    C_KVTempHome m_home;
    C_KVTestCentre m_access;
    QString m_user = m_home.Path() + "/user/";
    kvgui::C_KVTestFolders m_folders { m_user };
    std::unique_ptr<C_KVGUICenter> m_centre;
    kvtest::C_KVRecordingOpener m_opener;
    I_KVLinkOpener* m_previousOpener = nullptr;
    C_KVTranslator* m_translator = nullptr;
    QObject* m_hands = nullptr;
    QTimer* m_timer = nullptr;
    QList<std::function<void(C_KVMessageBox&)>> m_pending;
    int m_boxesSeen = 0;
};

} // namespace kvrestoretest
