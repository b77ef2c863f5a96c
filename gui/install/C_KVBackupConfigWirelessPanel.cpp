/*
 * Lets the user tick which wireless connection types may carry uploads. The constructor builds the
 * four boxes and then asks the Conf behaviour for its settings; each report arrives in
 * ConfUpdate_UploadInConnexionType and sets the matching box. Nothing is sent before
 * OkButtonClicked, which passes on all four boxes, changed or not, while Cancel closes without
 * sending.
 */
#include "gui/install/C_KVBackupConfigWirelessPanel.h"

#include "behavior/C_KVBehaviorConf.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVLabel.h"

#include <QCheckBox>

C_KVBackupConfigWirelessPanel::C_KVBackupConfigWirelessPanel(QWidget* parent, C_KVBackupGUI* gui)
    : QDialog(parent)
    , m_gui(gui)
{
    setObjectName(QStringLiteral("IDDLG_DIALOG_WIRELESS"));
    m_frame = kvsettings::MakePopupFrame(this, gui, 400, 170);

    QList<QWidget*> skinned;
    m_title = new C_KVLabel(this);
    m_title->setObjectName(QStringLiteral("IDLBL_DIALOG_WIRELESS_TITLE"));
    skinned << m_title;
    const char* const names[4] = { "IDCHECK_DIALOG_WIRELESS_WLAN", "IDCHECK_DIALOG_WIRELESS_2G",
        "IDCHECK_DIALOG_WIRELESS_3G", "IDCHECK_DIALOG_WIRELESS_ROAMING" };
    for (int i = 0; i < 4; ++i) {
        m_boxes[i] = new QCheckBox(this);
        m_boxes[i]->setObjectName(QLatin1String(names[i]));
        skinned << m_boxes[i];
    }
    m_ok = new C_KVButton(this);
    m_ok->setObjectName(QStringLiteral("IDBTN_DIALOG_WIRELESS_OK"));
    m_cancel = new C_KVButton(this);
    m_cancel->setObjectName(QStringLiteral("IDBTN_DIALOG_WIRELESS_CANCEL"));
    skinned << m_ok << m_cancel;
    for (QWidget* widget : skinned)
        kvsettings::Customize(widget);

    connect(m_ok, &QPushButton::clicked, this, &C_KVBackupConfigWirelessPanel::OkButtonClicked);
    connect(m_cancel, &QPushButton::clicked, this, &C_KVBackupConfigWirelessPanel::CancelButtonClicked);
    // Connected before AskConf, so that a report sent during that call already reaches its box.
    // Without a Conf behaviour the boxes stay unticked.
    if (C_KVBehaviorConf* conf = kvsettings::Conf()) {
        connect(conf, &C_KVBehaviorConf::ConfUpdate_UploadInConnexionType, this,
            &C_KVBackupConfigWirelessPanel::ConfUpdate_UploadInConnexionType);
        conf->AskConf();
    }
    kvsettings::AttachToOpener(this, parent);
}

QCheckBox* C_KVBackupConfigWirelessPanel::Box(e_KVNetworkType type) const
{
    // Type 1 gives index 0 and type 4 gives 3; types 0 and 5 give -1 and 4, so they get null and
    // their reports are ignored.
    const int index = int(type) - 1;
    return index >= 0 && index < 4 ? m_boxes[index] : nullptr;
}

void C_KVBackupConfigWirelessPanel::ConfUpdate_UploadInConnexionType(e_KVNetworkType type, bool allowed)
{
    if (QCheckBox* box = Box(type))
        box->setChecked(allowed);
}

void C_KVBackupConfigWirelessPanel::OkButtonClicked()
{
    m_ok->setEnabled(false);
    m_cancel->setEnabled(false);
    if (C_KVBehaviorConf* conf = kvsettings::Conf()) {
        for (int type = 1; type <= 4; ++type)
            conf->SetConf_UploadInConnexionType(e_KVNetworkType(type), m_boxes[type - 1]->isChecked());
    }
    // 1 and 0 are QDialog's Accepted and Rejected: exec() tells the opener which button closed the
    // dialog.
    done(1);
}

void C_KVBackupConfigWirelessPanel::CancelButtonClicked()
{
    done(0);
}
