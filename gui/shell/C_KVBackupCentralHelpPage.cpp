/*
 * Builds one help page from an image panel and a text label, then names and skins them. Init
 * creates the two parts and must come before Customize, which returns false without them or
 * without a GUI centre.
 */
#include "gui/shell/C_KVBackupCentralHelpPage.h"

#include "gui/custo/C_KVGUICenter.h"
#include "gui/shell/KVHelpSkin.h"
#include "gui/widgets/C_KVLabel.h"

C_KVBackupCentralHelpPage::C_KVBackupCentralHelpPage(const QString& name, bool shownFirst, QWidget* parent)
    : C_KVPanel(parent)
    , m_name(name)
    , m_shownFirst(shownFirst)
{
}

C_KVBackupCentralHelpPage::~C_KVBackupCentralHelpPage() = default;

bool C_KVBackupCentralHelpPage::Init()
{
    // One page at a time: the others wait hidden for their tab.
    setVisible(m_shownFirst);
    m_image = new C_KVPanel(this);
    m_text = new C_KVLabel(this);
    return m_image && m_text;
}

bool C_KVBackupCentralHelpPage::Customize()
{
    if (!m_image || !m_text || !GetGUICenter())
        return false;
    // The name comes before the skin, which is found by it: page CENTRAL_HELP_ORGANISE gives
    // CENTRAL_HELP_ORGANISE_IMAGE and CENTRAL_HELP_ORGANISE_TEXT.
    m_image->setObjectName(m_name + "_IMAGE");
    const bool image = KVSkinHelpPart(m_image);
    m_text->setObjectName(m_name + "_TEXT");
    const bool text = KVSkinHelpPart(m_text);
    m_text->setWordWrap(true);
    return image && text;
}
