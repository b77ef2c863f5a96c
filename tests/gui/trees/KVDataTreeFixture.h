// A vault-content tree over the shipped skin: a temporary HOME with a GUI centre that loaded the
// built-in customisation, the translator installed, the real check images and the icon sheet cut into
// the icon cache, and records made from files in a temporary folder.
#pragma once

#include "KVTreeTestKit.h"
#include "data/C_KVDataFileInfo.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/KVRecordDate.h"
#include "gui/custo/C_KVTranslator.h"
#include "gui/custo/C_KVTreesIcon.h"
#include "gui/widgets/C_KVDataInfoTree.h"
#include "gui/widgets/C_KVDataInfoTreeItem.h"
#include "tests/gui/centre/KVGuiCentreKit.h"

#include <QApplication>
#include <QTemporaryDir>

namespace kvtest {

class DataTreeFixture : public kvgui::GuiCentreTest
{
protected:
    void SetUp() override
    {
        kvgui::GuiCentreTest::SetUp();
        ASSERT_TRUE(m_centre->LoadCusto(QStringLiteral("en_GB")));
        m_translator = new C_KVTranslator(qApp);
        QApplication::installTranslator(m_translator);
        const std::array<QPixmap, 4> images = SkinStateImages(*m_centre);
        for (int i = 0; i < 4; ++i) {
            m_images[i] = images[i];
            ASSERT_EQ(m_images[i].size(), QSize(13, 13)) << i;
        }
        ASSERT_EQ(m_icons.AddSheet(m_centre->GetPixmapByID(QStringLiteral("IDRSC_WGT_ImageTree_Icons"))), 35);
        ASSERT_TRUE(m_folder.isValid());
    }
    void TearDown() override
    {
        QApplication::removeTranslator(m_translator);
        delete m_translator;
        kvgui::GuiCentreTest::TearDown();
    }

    // A file of the temporary folder, written with the size given, and its record.
    C_KVDataFileInfo* File(const QString& relative, int size)
    {
        const QString path = m_folder.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
        file.close();
        const QFileInfo info(path);
        auto* record = new C_KVDataFileInfo(info.absoluteFilePath(), 100000, QString());
        record->SetSize(static_cast<uint64_t>(info.size()));
        record->SetDateLastModif(KVRecordDateText(info.lastModified()));
        return record;
    }
    C_KVDataFolderInfo* Folder(const QString& relative)
    {
        QDir().mkpath(m_folder.filePath(relative));
        return new C_KVDataFolderInfo(m_folder.filePath(relative) + "/", 100000, QString());
    }
    // A row of the record below the parent; the row keeps a copy, the record goes.
    C_KVDataInfoTreeItem* Row(C_KVDataTreeItem* parent, I_KVDataInfo* record, int state, int icon = 13)
    {
        auto* row = new C_KVDataInfoTreeItem;
        row->Init(record, icon, state, 0, m_tree.IsMultiColomn());
        delete record;
        parent->addChild(row);
        parent->setExpanded(true);
        return row;
    }
    C_KVDataTreeItem* Root() { return dynamic_cast<C_KVDataTreeItem*>(m_tree.topLevelItem(0)); }
    void Show(int width, int height)
    {
        m_tree.resize(width, height);
        m_tree.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_tree));
        m_tree.ResizeHeader(false);
    }

    C_KVTranslator* m_translator = nullptr;
    QPixmap m_images[4];
    C_KVTreesIcon m_icons;
    QTemporaryDir m_folder;
    C_KVDataInfoTree m_tree;
};

} // namespace kvtest
