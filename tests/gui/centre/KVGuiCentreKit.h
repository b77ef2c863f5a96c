// Shared pieces of the GUI centre's tests: the application centre's names and folders and its
// settings in memory, a customisation tree written into a temporary folder, and a screenshot saver.
#pragma once

#include "foundation/I_KVCentreFolders.h"
#include "gui/custo/C_KVGUICenter.h"
#include "gui/widgets/KVWidgetsLayer.h"
#include "tests/support/KVTempHome.h"
#include "tests/support/KVTestCentre.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

namespace kvgui {

// Makes itself the process-wide source of names and folders while it lives and puts the former one
// back afterwards. Several of them must therefore be destroyed in the reverse order of their
// making.
class C_KVTestFolders : public I_KVCentreFolders
{
public:
    explicit C_KVTestFolders(const QString& user)
        : m_user(user)
        , m_previous(GetCentreFolders())
    {
        // The initialiser list has already saved the former folders, so replacing them here loses
        // nothing.
        SetCentreFolders(this);
    }
    ~C_KVTestFolders() override { SetCentreFolders(m_previous); }
    QString GetUserPath() const override { return m_user; }
    QString GetAppPath() const override { return m_user; }
    QString GetInstallerPath() const override { return m_user; }
    QString GetTmpPath() const override { return m_user; }
    QString GetBackupPath() const override { return m_user; }
    QString GetCachePath() const override { return m_user; }
    // Fixed names and version that tests compare literally, for example in "KVBackup by KVCompany,
    // version : 4.5.6".
    QString GetAppName() const override { return "KVBackup"; }
    QString GetExeGuiName() const override { return "KVBackup"; }
    QString GetExeCoreName() const override { return "KVBackup"; }
    QString GetClient() const override { return "KVCompany"; }
    QString GetVersion() const override { return "4.5.6"; }
    QString GetReleaseID() const override { return "77"; }
    QString GetServiceDescription() const override { return QString(); }
    QString GetServiceName() const override { return QString(); }

private:
    QString m_user;
    // Borrowed, not owned. It has to outlive this object, which hands it back in the destructor.
    I_KVCentreFolders* m_previous;
};

// Creates missing parent folders and replaces an existing file. A failed assertion ends this
// helper only, so the calling test runs on. The file is closed, and so flushed, when the function
// returns.
inline void WriteText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(text), text.size());
}

// A one-colour image file.
inline void WriteImage(const QString& path, const QColor& colour, int size = 4)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    // PNG keeps pixels exactly, so a test can compare the colour it reads back with the one given.
    ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
}

// The folder macro must be a string literal, as it is joined to the slash at compile time. A
// failed save is reported but does not stop the test.
inline void SaveScreenshot(QWidget& widget, const QString& name)
{
    QDir().mkpath(KV_SCREENSHOT_DIR);
    EXPECT_TRUE(widget.grab().save(QStringLiteral(KV_SCREENSHOT_DIR "/") + name + ".png"));
}

// A temporary HOME with the centre's names, folders and settings, and one GUI centre over it.
class GuiCentreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The widgets layer is installed before the centre is made, and a failure ends the set-up
        // there.
        ASSERT_TRUE(KVInstallWidgetsLayer());
        QDir().mkpath(UserPath());
        m_centre = std::make_unique<C_KVGUICenter>();
        // Making a centre also registers it as the global one, and code under test that asks for
        // it must get this instance.
        ASSERT_EQ(GetGUICenter(), m_centre.get());
    }
    void TearDown() override { m_centre.reset(); }

    QString UserPath() const { return m_home.Path() + "/user/"; }
    // A customisation tree below the temporary HOME.
    QString Tree() const { return m_home.Path() + "/custom/"; }
    void Write(const QString& relative, const QByteArray& entries) { WriteText(Tree() + relative, entries); }

    // The order of these members matters: the folders are initialised from the home's path, and
    // destruction runs backwards, so the temporary home goes last.
    C_KVTempHome m_home;
    C_KVTestCentre m_access;
    C_KVTestFolders m_folders { m_home.Path() + "/user/" };
    std::unique_ptr<C_KVGUICenter> m_centre;
};

} // namespace kvgui
