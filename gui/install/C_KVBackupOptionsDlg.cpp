/*
 * Offers the choices made once an account is signed in: automatic or manual file selection, and
 * the bandwidth panel. OK passes the selection to the Backup tab's controller by slot name, so
 * this code needs no knowledge of that controller's class.
 */
#include "gui/install/C_KVBackupOptionsDlg.h"

#include "gui/custo/C_KVGUICenter.h"
#include "gui/install/C_KVConfPanelCPUBandwidth.h"
#include "gui/shell/C_KVBackupBehaviorManager.h"
#include "gui/shell/C_KVBackupGUI.h"
#include "gui/shell/C_KVBackupPanelBehavior.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVLabel.h"

#include <QRadioButton>

C_KVBackupOptionsDlg::C_KVBackupOptionsDlg(QWidget* parent, C_KVBackupGUI* gui)
    : QDialog(parent)
    , m_gui(gui)
{
    setObjectName(QStringLiteral("IDDLG_ACCOUNT_OPTIONS"));
    m_frame = kvsettings::MakePopupFrame(this, gui, 500, 380);
    setWindowTitle(tr("Account options"));

    m_ok = new C_KVButton(tr("OK"), this);
    m_ok->setGeometry(190, 340, 120, 20);
    m_title = new C_KVLabel(tr("Account options"), kvsettings::Font("IDFONT_KVFONT_DIALOGTITLE_FONT"), this);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setGeometry(10, 10, 480, 40);
    m_note = new C_KVLabel(tr("These settings can also be changed after the backup starts."),
        kvsettings::Font("IDFONT_KVFONT_NORMAL"), this);
    m_note->setGeometry(20, 70, 480, 20);

    m_selectionCaption = new C_KVLabel(this);
    m_selectionCaption->setObjectName(QStringLiteral("IDLBL_FILE_SELECTION_DLG_INSTALL"));
    m_selection = new QWidget(this);
    m_selection->setObjectName(QStringLiteral("IDGROUP_SELECTION_DLG_INSTALL"));
    m_bandwidthCaption = new C_KVLabel(this);
    m_bandwidthCaption->setObjectName(QStringLiteral("IDLBL_BANDWITH_DLG_INSTALL"));
    m_bandwidth = new C_KVConfPanelCPUBandwidth(this);
    m_bandwidth->setObjectName(QStringLiteral("IDGROUP_CPU_BANDWITH_DLG_INSTALL"));

    // Radio buttons exclude each other among siblings. Both having m_selection as parent makes
    // them one group, apart from any radios in the bandwidth panel.
    m_automatic = new QRadioButton(tr("Automatic backup of all important files"), m_selection);
    m_automatic->setGeometry(80, 0, 380, 20);
    // Automatic is preselected, so pressing OK without touching anything turns automatic mode on.
    m_automatic->setChecked(true);
    m_manual = new QRadioButton(tr("Manual selection"), m_selection);
    m_manual->setGeometry(80, 30, 380, 20);

    m_bandwidth->Init(gui, 80, 0, 10);
    const C_KVFont normal = kvsettings::Font("IDFONT_KVFONT_NORMAL");
    m_bandwidth->SetFont(normal);
    // The choices take the skin's text font, as the bandwidth radios do: the default font does not fit.
    kvsettings::ApplyFont(m_automatic, normal);
    kvsettings::ApplyFont(m_manual, normal);
    for (QWidget* widget :
        std::initializer_list<QWidget*> { m_selectionCaption, m_selection, m_bandwidthCaption, m_bandwidth })
        kvsettings::Customize(widget);
    connect(m_ok, &QPushButton::clicked, this, &C_KVBackupOptionsDlg::ButtonOkClicked);
}

C_KVBackupOptionsDlg::~C_KVBackupOptionsDlg() = default;

// The selection is sent only from here: leaving with Escape sends nothing, and the mode stays as
// it was before the dialog opened. Nothing is read from the bandwidth panel at this point.
void C_KVBackupOptionsDlg::ButtonOkClicked()
{
    if (GetGUICenter())
        GetGUICenter()->ReportLog(QStringLiteral(" C_KVBackupOptionsDlg::ButtonOkClicked()"));
    // A dialog built without a window falls back on the application's own, and any missing link
    // after that just skips the call.
    C_KVBackupGUI* gui = m_gui ? m_gui : Application();
    C_KVBackupBehaviorManager* manager = gui ? gui->GetBehaviorManager() : nullptr;
    // The Backup tab's controller takes the choice through its slot; without one the choice is dropped.
    auto* save = manager ? dynamic_cast<QObject*>(manager->GetBehaviorByType(KVGUITYPE_SAVE)) : nullptr;
    // The slot is looked up by its exact signature, so renaming it or changing its parameter in
    // the controller still compiles but silently drops the choice. Within one thread the call is
    // direct and finishes before the dialog closes.
    if (save && save->metaObject()->indexOfMethod("SetGlobalAutomaticMode(bool)") >= 0)
        QMetaObject::invokeMethod(save, "SetGlobalAutomaticMode", Q_ARG(bool, m_automatic->isChecked()));
    // The result is 0 after OK just as after Escape, so a caller cannot tell them apart by exec().
    done(0);
}
