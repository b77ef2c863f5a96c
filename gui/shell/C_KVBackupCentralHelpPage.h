// One illustrated page of the help window: an image and a word-wrapped text, both skinned by the
// object names derived from the page's entry name.
#pragma once

#include "gui/widgets/C_KVPanel.h"

class C_KVLabel;

class C_KVBackupCentralHelpPage : public C_KVPanel
{
    Q_OBJECT
public:
    // name: the page's entry name, such as "CENTRAL_HELP_ORGANISE"; the first page shown makes
    // itself visible in Init.
    C_KVBackupCentralHelpPage(const QString& name, bool shownFirst, QWidget* parent);
    ~C_KVBackupCentralHelpPage() override;

    bool Init() override;
    bool Customize() override;

    QString EntryName() const { return m_name; }
    C_KVPanel* Image() const { return m_image; }
    C_KVLabel* Text() const { return m_text; }

private:
    QString m_name;
    bool m_shownFirst;
    C_KVPanel* m_image = nullptr;
    C_KVLabel* m_text = nullptr;
};
