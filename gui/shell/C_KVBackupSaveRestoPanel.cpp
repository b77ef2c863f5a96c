/*
 * Builds and updates the labels that the backup and restore tabs have in common: caption,
 * connection state, activity and account figures. The labels exist only after Init, so the methods
 * that use them test for null and do nothing, or return an empty text, before it. Init is meant to
 * run once per panel, because a widget can hold only one layout.
 */
#include "gui/shell/C_KVBackupSaveRestoPanel.h"

#include "foundation/KVStringUtils.h"
#include "gui/custo/C_KVGUICenter.h"
#include "gui/shell/C_KVActivityLabel.h"
#include "gui/shell/KVShellTitle.h"

#include <QLabel>
#include <QVBoxLayout>

C_KVBackupSaveRestoPanel::C_KVBackupSaveRestoPanel(const QString& name, const QString& caption)
    : m_caption(caption)
{
    setObjectName(name);
}

bool C_KVBackupSaveRestoPanel::Init(C_KVBackupGUI* gui)
{
    m_gui = gui;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    m_title = KVMakeTitle(m_caption, this);
    column->addWidget(m_title);
    m_state = new QLabel(this);
    // Child names grow from the panel's own name, as in IDPANEL_SAVE_STATE, which keeps the two
    // tabs' labels apart.
    m_state->setObjectName(objectName() + "_STATE");
    column->addWidget(m_state);
    m_activity = new C_KVActivityLabel(this);
    m_activity->setObjectName(objectName() + "_ACTIVITY");
    m_activity->Init();
    m_activity->setWordWrap(true);
    column->addWidget(m_activity);
    m_status = new QLabel(this);
    m_status->setObjectName(objectName() + "_ACCOUNT_STATUS");
    m_status->hide();
    column->addWidget(m_status);
    column->addStretch();
    // Customizing comes last so that the labels already exist and carry their names.
    if (GetGUICenter())
        GetGUICenter()->CustomizeObject(this);
    return true;
}

void C_KVBackupSaveRestoPanel::SetStateLabel(e_KVNetworkStatus status)
{
    if (!m_state)
        return;
    QString text = tr("Offline");
    QString colour = "KVCOLOR_OFFLINE";
    if (status == KVNETSTATUS_ONLINE) {
        text = tr("Online");
        colour = "KVCOLOR_ONLINE";
    } else if (status == KVNETSTATUS_UNUSABLE) {
        text = tr("Maintenance");
        colour = "KVCOLOR_MAINTENANCE";
    }
    m_state->setText(text);
    const QColor skin = GetGUICenter() ? GetGUICenter()->GetColor(colour) : QColor();
    // Without a valid skin colour only the text changes, and the label keeps the colour it had.
    if (skin.isValid()) {
        QPalette colours = m_state->palette();
        colours.setColor(QPalette::WindowText, skin);
        m_state->setPalette(colours);
    }
}

QString C_KVBackupSaveRestoPanel::StateLabelText() const
{
    return m_state ? m_state->text() : QString();
}

void C_KVBackupSaveRestoPanel::SetActivityLabelText(const QString& text)
{
    if (m_activity)
        m_activity->SetCurText(text);
}

void C_KVBackupSaveRestoPanel::SetActivityPrevText()
{
    if (m_activity)
        m_activity->SetPrevText();
}

void C_KVBackupSaveRestoPanel::SetGUItoPause(bool paused)
{
    if (!m_activity)
        return;
    if (!paused) {
        m_activity->SetPrevText();
        return;
    }
    // The check compares displayed, translated texts. "Offline" and "Maintenance" here must match
    // what was put in the label, or a pause would overwrite them.
    const QString shown = m_activity->text();
    if (shown != tr("Offline") && shown != tr("Maintenance"))
        SetActivityLabelText(tr("Paused"));
}

void C_KVBackupSaveRestoPanel::ShowStatusWithMaskedCategories(bool show)
{
    if (m_status)
        m_status->setVisible(show);
}

void C_KVBackupSaveRestoPanel::UpdateStatusWithMaskedCategories(float usedPercent, quint64 quota, quint64 free)
{
    if (!m_status)
        return;
    // The percentage is cut, not rounded: 74.9 reads as 74.
    m_status->setText(tr("%1 % used of %2, %3 free")
                          .arg(int(usedPercent))
                          .arg(SizeToString(quota, KVSIZE_DIGIT_3), SizeToString(free, KVSIZE_DIGIT_3)));
    // New figures also bring the label back if ShowStatusWithMaskedCategories(false) had hidden
    // it.
    m_status->show();
}

QString C_KVBackupSaveRestoPanel::StatusText() const
{
    return m_status ? m_status->text() : QString();
}

bool C_KVBackupSaveRestoPanel::StatusShown() const
{
    // Tests the label's own hidden flag, so it can be true while the whole tab is out of sight.
    return m_status && !m_status->isHidden();
}

QString C_KVBackupSaveRestoPanel::ActivityLabelText() const
{
    return m_activity ? m_activity->text() : QString();
}
