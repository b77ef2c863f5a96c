/*
 * Lets the user choose a destination and an overwriting rule on copies kept in the dialog, and
 * hands them to the configuration object only when OK passes its check. The constructor copies the
 * current values, builds the widgets, sets them from the copies and then connects the slots. From
 * there each radio slot updates m_state or m_rule, and the folder reaches m_folder through Browse
 * or the edit's textChanged. Cancel closes the dialog with the configuration untouched.
 */
#include "gui/backup/C_KVBackupRestoreConfDlg.h"

#include "gui/backup/C_KVBackupRestoreConf.h"
#include "gui/backup/C_KVBackupRestorePopup.h"
#include "gui/backup/KVBackupSkin.h"
#include "gui/shell/KVShellBox.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVLabel.h"
#include "gui/widgets/C_KVMessageBox.h"
#include "gui/widgets/C_KVRadioButton.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

C_KVBackupRestoreConfDlg::C_KVBackupRestoreConfDlg(QWidget* parent, C_KVBackupGUI* gui, C_KVBackupRestoreConf* conf)
    : QDialog(parent)
    , m_conf(conf)
{
    // A null configuration is allowed: the dialog then opens on the original locations and rule 0,
    // and OK closes it without saving. With the original places chosen, the path read here is
    // empty.
    if (m_conf) {
        m_state = int(m_conf->GetRestoreState());
        m_rule = int(m_conf->GetLocalFilesState());
        m_folder = m_conf->GetRestoreToPath();
    }
    kvrestore::MakePopupFrame(this, gui, 500, 240);
    setWindowTitle(tr("Restore configuration"));
    C_KVFont normal = kvbackup::Font("IDFONT_KVFONT_NORMAL");

    kvrestore::MakeLabel(tr("Restore items in :"), "IDFONT_KVFONT_BOLD_INSTALL", this, 10, 20, 490, 20);
    // Qt makes radio buttons with the same parent exclusive, so the destination pair and the three
    // rules each get their own container. In a shared one, picking a rule would uncheck the
    // destination.
    auto* destination = new QLabel(this);
    destination->setGeometry(120, 20, 380, 80);
    m_originalRadio = new C_KVRadioButton(tr("Original locations"), normal, destination);
    m_originalRadio->setGeometry(10, 15, 370, 30);
    m_customRadio = new C_KVRadioButton(QStringLiteral(" "), normal, destination);
    m_customRadio->setGeometry(10, 40, 20, 20);
    m_folderEdit = new QLineEdit(destination);
    m_folderEdit->setGeometry(30, 42, 200, 20);
    // The user cannot type here, so the text changes only through setText.
    m_folderEdit->setReadOnly(true);
    m_folderEdit->setText(m_folder);
    m_browseButton = new C_KVButton(tr("Browse..."), destination);
    m_browseButton->setGeometry(240, 42, 100, 20);

    kvrestore::MakeLabel(tr("Overwriting rules :"), "IDFONT_KVFONT_BOLD_INSTALL", this, 10, 110, 490, 20);
    auto* rules = new QLabel(this);
    rules->setGeometry(120, 120, 380, 80);
    const QString ruleTexts[3] = { tr("Keep the most recent version"),
        tr("Replace existing local files with the backup"), tr("Do not overwrite existing files") };
    const int ruleY[3] = { 10, 27, 52 };
    for (int rule = 0; rule < 3; ++rule) {
        m_ruleRadios[rule] = new C_KVRadioButton(ruleTexts[rule], normal, rules);
        m_ruleRadios[rule]->setGeometry(10, ruleY[rule], 380, 20);
    }

    m_okButton = new C_KVButton(tr("OK"), this);
    m_okButton->setGeometry(80, 210, 120, 20);
    m_okButton->setDefault(true);
    m_cancelButton = new C_KVButton(tr("Cancel"), this);
    m_cancelButton->setGeometry(300, 210, 120, 20);

    const bool custom = m_state == 1;
    (custom ? m_customRadio : m_originalRadio)->setChecked(true);
    m_folderEdit->setEnabled(custom);
    m_browseButton->setEnabled(custom);
    // RuleRadio gives null for a rule outside 0 to 2: no radio is checked then, and the value goes
    // back unchanged on OK unless the user picks one.
    if (RuleRadio(m_rule))
        RuleRadio(m_rule)->setChecked(true);
    UpdateOk();

    // These slots hang on clicked, which setChecked does not emit, so checking a radio from code
    // leaves m_state and m_rule as they were.
    connect(m_okButton, &QPushButton::clicked, this, &C_KVBackupRestoreConfDlg::ButtonOkClicked);
    connect(m_cancelButton, &QPushButton::clicked, this, &C_KVBackupRestoreConfDlg::ButtonCancelClicked);
    connect(m_browseButton, &QPushButton::clicked, this, &C_KVBackupRestoreConfDlg::ButtonBrowseClicked);
    connect(m_originalRadio, &QRadioButton::clicked, this, &C_KVBackupRestoreConfDlg::RadioOriginalClicked);
    connect(m_customRadio, &QRadioButton::clicked, this, &C_KVBackupRestoreConfDlg::RadioCustomClicked);
    connect(m_ruleRadios[0], &QRadioButton::clicked, this, &C_KVBackupRestoreConfDlg::RadioKeepClicked);
    connect(m_ruleRadios[1], &QRadioButton::clicked, this, &C_KVBackupRestoreConfDlg::RadioReplaceClicked);
    connect(m_ruleRadios[2], &QRadioButton::clicked, this, &C_KVBackupRestoreConfDlg::RadioNotOverwriteClicked);
    connect(m_folderEdit, &QLineEdit::textChanged, this, &C_KVBackupRestoreConfDlg::TextChanged);
}

bool C_KVBackupRestoreConfDlg::isFolderWritable(const QString& folder)
{
    return kvrestore::IsFolderWritable(folder);
}

void C_KVBackupRestoreConfDlg::UpdateOk()
{
    // Only a custom destination with an empty folder disables OK; whether the folder is acceptable
    // is tested later, on the click.
    m_okButton->setEnabled(!(m_customRadio->isChecked() && m_folderEdit->text().isEmpty()));
}

void C_KVBackupRestoreConfDlg::ButtonOkClicked()
{
    kvbackup::Log(QStringLiteral(" C_KVBackupRestoreConfDlg::ButtonOkClicked()"));
    // The original locations need no folder and skip this check. On failure the dialog stays open
    // and nothing has been written to the configuration.
    if (m_state == 1 && !kvrestore::IsValidDestination(m_folder)) {
        C_KVMessageBox box(200, 20);
        KVSkinShellBox(box);
        box.SetText(tr("You must choose a valid destination folder."), KVMSGBOX_WARNING);
        box.EnableTimer(false, QString(), 0);
        box.AddButton(tr("Ok"), 40);
        box.ShowPopup();
        return;
    }
    if (m_conf) {
        // All three values are set before Save, because Save sends the object's current fields and
        // takes the path according to the state.
        m_conf->SetRestoreState(e_KVBackupRestoreConf(m_state));
        m_conf->SetLocalFilesState(e_KVRestoreOverwriteType(m_rule));
        m_conf->SetRestoreToPath(m_folder);
        m_conf->Save();
    }
    accept();
}

void C_KVBackupRestoreConfDlg::ButtonCancelClicked()
{
    kvbackup::Log(QStringLiteral(" C_KVBackupRestoreConfDlg::ButtonCancelClicked()"));
    reject();
}

void C_KVBackupRestoreConfDlg::ButtonBrowseClicked()
{
    kvbackup::Log(QStringLiteral(" C_KVBackupRestoreConfDlg::ButtonBrowseClicked()"));
    // Without a folder of its own yet the chooser opens in HOME, not in the program's folder.
    const QString start = !m_folder.isEmpty() && QFileInfo(m_folder).isDir() ? m_folder : QDir::homePath();
    const QString chosen = kvrestore::ChooseFolder(this, tr("Choose directory"), start);
    if (!chosen.isEmpty()) {
        m_folder = chosen;
        // A new text also runs TextChanged, which stores the same folder and refreshes OK. The
        // same text again emits no signal, so this branch sets the button itself.
        m_folderEdit->setText(chosen);
        m_okButton->setEnabled(true);
    } else if (m_folderEdit->text().isEmpty()) {
        // The chooser was closed without a choice and there is still no folder, so OK stays
        // available only for the original locations.
        m_okButton->setEnabled(!m_customRadio->isChecked());
    }
}

void C_KVBackupRestoreConfDlg::RadioOriginalClicked()
{
    kvbackup::Log(QStringLiteral(" C_KVBackupRestoreConfDlg::RadioOriginalClicked()"));
    m_state = 0;
    m_folderEdit->setEnabled(false);
    m_browseButton->setEnabled(false);
    // The folder text stays in the disabled edit, so going back to the custom radio finds it again
    // and UpdateOk enables OK at once.
    m_okButton->setEnabled(true);
}

void C_KVBackupRestoreConfDlg::RadioCustomClicked()
{
    kvbackup::Log(QStringLiteral(" C_KVBackupRestoreConfDlg::RadioCustomClicked()"));
    m_state = 1;
    m_folderEdit->setEnabled(true);
    m_browseButton->setEnabled(true);
    UpdateOk();
}

void C_KVBackupRestoreConfDlg::RadioKeepClicked()
{
    kvbackup::Log(QStringLiteral(" C_KVBackupRestoreConfDlg::RadioKeepClicked()"));
    // The rule numbers 0, 1 and 2 follow the order of ruleTexts and m_ruleRadios, and OK casts
    // them to e_KVRestoreOverwriteType, so the three must keep one order.
    m_rule = 0;
}

void C_KVBackupRestoreConfDlg::RadioReplaceClicked()
{
    kvbackup::Log(QStringLiteral(" C_KVBackupRestoreConfDlg::RadioReplaceClicked()"));
    m_rule = 1;
}

void C_KVBackupRestoreConfDlg::RadioNotOverwriteClicked()
{
    kvbackup::Log(QStringLiteral(" C_KVBackupRestoreConfDlg::RadioNotOverwriteClicked()"));
    m_rule = 2;
}

void C_KVBackupRestoreConfDlg::TextChanged(const QString& text)
{
    kvbackup::Log(QStringLiteral(" C_KVBackupRestoreConfDlg::TextChanged() : ") + text);
    m_folder = text;
    UpdateOk();
}
