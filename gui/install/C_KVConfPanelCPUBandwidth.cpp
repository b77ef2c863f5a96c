/*
 * Offers the speed and upload limit in one of two forms and passes each choice to the Conf
 * behaviour. Init() picks the form, connects the controls, subscribes to the behaviour's reports
 * and then asks for the current settings. From then on user changes go out through the click and
 * change slots, while the ConfUpdate slots bring reported values back into the controls. The
 * controls of the form not built stay null, which is how the shared methods tell the two apart.
 */
#include "gui/install/C_KVConfPanelCPUBandwidth.h"

#include "behavior/C_KVBehaviorConf.h"
#include "gui/custo/C_KVGUICenter.h"
#include "gui/install/KVSettingsSkin.h"
#include "gui/widgets/C_KVCheckBox.h"
#include "gui/widgets/C_KVComboBox.h"
#include "gui/widgets/C_KVLabel.h"

#include <QRadioButton>
#include <QSignalBlocker>

C_KVConfPanelCPUBandwidth::C_KVConfPanelCPUBandwidth(QWidget* parent)
    : QWidget(parent)
{
}

// The steps are 10 up to index 4, then 5 up to index 9, then 10 again: index 4 gives 40, 5 gives
// 45, 9 gives 65, 10 gives 70 and 15 gives 120. Values rise throughout from index 1, and
// ConfUpdate_Bandwith() depends on that order.
int C_KVConfPanelCPUBandwidth::LimitOfIndex(int index)
{
    if (index <= 0 || index >= kEntries)
        return 0;
    if (index <= 4)
        return 10 * index;
    if (index <= 9)
        return 5 * index + 20;
    return 10 * index - 30;
}

bool C_KVConfPanelCPUBandwidth::Init(C_KVBackupGUI*, int x, int y, int gap)
{
    // The second row starts below the first, which is 20 high: y 0 and gap 10 put it at 30.
    const int y2 = y + gap + 20;
    const bool bandwidth = GetGUICenter() && GetGUICenter()->IsOptionPresent(KVGUIOPTION_BANDWIDTH);
    if (bandwidth) {
        BuildList(x, y);
        m_limitLabel->move(x, y2);
        m_limits->move(m_limitLabel->x() + m_limitLabel->width() + 5, y2);
    } else {
        BuildRadios(x, y);
        m_fullRadio->move(x, y2);
    }
    bool connected = true;
    if (bandwidth) {
        // stateChanged and currentIndexChanged also fire when code changes the control, so the
        // ConfUpdate slots have to block them.
        connected &= bool(connect(m_fullSpeed, &QCheckBox::stateChanged, this, &C_KVConfPanelCPUBandwidth::cpuChanged));
        connected &= bool(connect(m_limits, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &C_KVConfPanelCPUBandwidth::bandwithChanged));
    } else {
        // clicked is not emitted by setChecked(), so showing a report does not trigger these
        // slots.
        connected &= bool(connect(
            m_optimisedRadio, &QRadioButton::clicked, this, &C_KVConfPanelCPUBandwidth::normal_speedRadioClicked));
        connected &= bool(
            connect(m_fullRadio, &QRadioButton::clicked, this, &C_KVConfPanelCPUBandwidth::FullSpeedRadioClicked));
    }
    // Without the behaviour the controls exist and are connected to their slots, but Init()
    // reports failure and the widget is not fitted to them.
    C_KVBehaviorConf* conf = kvsettings::Conf();
    if (!conf)
        return false;
    connected
        &= bool(connect(conf, &C_KVBehaviorConf::ConfUpdate_Speed, this, &C_KVConfPanelCPUBandwidth::ConfUpdate_Speed));
    connected &= bool(
        connect(conf, &C_KVBehaviorConf::ConfUpdate_Bandwith, this, &C_KVConfPanelCPUBandwidth::ConfUpdate_Bandwith));
    // QRect::right() is x + width - 1, so the added 1 keeps the last pixel column and row inside
    // the widget.
    resize(childrenRect().right() + 1, childrenRect().bottom() + 1);
    // Comes after the connections so that a report raised by the request finds its slots already
    // attached.
    UpdateByConf();
    return connected;
}

void C_KVConfPanelCPUBandwidth::BuildList(int x, int y)
{
    const C_KVFont font = kvsettings::Font("IDFONT_KVFONT_CONFIG_PANEL_INFOS");
    m_fullSpeed = new C_KVCheckBox(tr("Full speed - use more CPU"), this);
    m_fullSpeed->setFont(font);
    m_fullSpeed->setGeometry(x, y, 350, 20);
    m_limitLabel = new C_KVLabel(tr("Bandwith limit (Upload)"), font, this);
    m_limitLabel->setGeometry(x, y, 220, 20);
    m_limitLabel->adjustSize();
    m_limitLabel->resize(m_limitLabel->width(), 20);
    m_limits = new C_KVComboBox(this);
    m_limits->setFont(font);
    m_limits->resize(110, 20);
    // Entry 0 is added by hand and the loop starts at 1, so list positions match LimitOfIndex().
    // Init() connects the list after it is filled, so filling it sends no request.
    m_limits->addItem(tr("unlimited"));
    for (int index = 1; index < kEntries; ++index)
        m_limits->addItem(QString::number(LimitOfIndex(index)) + QLatin1Char(' ') + tr("KB/s"));
    m_limits->setCurrentIndex(0);
}

void C_KVConfPanelCPUBandwidth::BuildRadios(int x, int y)
{
    const C_KVFont font = kvsettings::Font("IDFONT_KVFONT_CONFIG_PANEL_INFOS");
    m_optimisedRadio = new QRadioButton(tr("Optimized for best PC performance - recommended"), this);
    m_optimisedRadio->setGeometry(x, y, 350, 20);
    m_fullRadio = new QRadioButton(tr("Full speed - use more bandwidth and CPU"), this);
    m_fullRadio->setGeometry(x, y, 350, 20);
    SetFont(font);
}

void C_KVConfPanelCPUBandwidth::UpdateByConf()
{
    if (C_KVBehaviorConf* conf = kvsettings::Conf())
        conf->AskConf();
}

void C_KVConfPanelCPUBandwidth::SetFont(const C_KVFont& font)
{
    kvsettings::ApplyFont(m_optimisedRadio, font);
    kvsettings::ApplyFont(m_fullRadio, font);
}

int C_KVConfPanelCPUBandwidth::GetBandWithValue() const
{
    return m_limits ? LimitOfIndex(m_limits->currentIndex()) : 0;
}

bool C_KVConfPanelCPUBandwidth::GetNormalSpeed() const
{
    return !(m_fullSpeed && m_fullSpeed->isChecked());
}

void C_KVConfPanelCPUBandwidth::cpuChanged(int state)
{
    // The box means full speed while the setting means normal speed, hence the inversion: a ticked
    // box sends false.
    if (C_KVBehaviorConf* conf = kvsettings::Conf())
        conf->SetConf_Speed(state == Qt::Unchecked);
}

void C_KVConfPanelCPUBandwidth::bandwithChanged(int)
{
    if (C_KVBehaviorConf* conf = kvsettings::Conf())
        conf->SetConf_Bandwith(GetBandWithValue(), 0);
}

void C_KVConfPanelCPUBandwidth::normal_speedRadioClicked()
{
    C_KVBehaviorConf* conf = kvsettings::Conf();
    if (!conf)
        return;
    conf->SetConf_Speed(true);
    // Returning to normal speed also brings back the configured upload limit. A missing center or
    // a text that is not a number gives 0, which is unlimited.
    const int upload = GetGUICenter() ? GetGUICenter()->GetConf(QStringLiteral("UPLOAD_BANDWIDTH")).toInt() : 0;
    conf->SetConf_Bandwith(upload, 0);
}

void C_KVConfPanelCPUBandwidth::FullSpeedRadioClicked()
{
    C_KVBehaviorConf* conf = kvsettings::Conf();
    if (!conf)
        return;
    conf->SetConf_Speed(false);
    // Full speed also lifts the upload limit, since 0 stands for unlimited.
    conf->SetConf_Bandwith(0, 0);
}

// Reports are shown with the controls' notices blocked, so that one report never comes back as a
// request from each of the instances that show it.
void C_KVConfPanelCPUBandwidth::ConfUpdate_Speed(bool normal)
{
    if (m_fullSpeed) {
        const QSignalBlocker blocker(m_fullSpeed);
        m_fullSpeed->setChecked(!normal);
    }
    if (m_optimisedRadio && m_fullRadio) {
        const QSignalBlocker optimised(m_optimisedRadio);
        const QSignalBlocker full(m_fullRadio);
        QRadioButton* off = normal ? m_fullRadio : m_optimisedRadio;
        QRadioButton* on = normal ? m_optimisedRadio : m_fullRadio;
        // Qt refuses to uncheck the checked button of an exclusive group, so exclusivity is
        // suspended while this one is cleared. The other is checked afterwards.
        off->setAutoExclusive(false);
        off->setChecked(false);
        off->setAutoExclusive(true);
        on->setChecked(true);
    }
}

void C_KVConfPanelCPUBandwidth::ConfUpdate_Bandwith(int upload, int)
{
    if (!m_limits)
        return;
    // Stops at an exact match or at the entry before the first larger limit: 42 is not 40 but is
    // below 45, so index 4 is chosen. A negative value turns into a huge unsigned one and matches
    // nothing, as does a value above 120; the list then stays as it is.
    int chosen = -1;
    for (int index = 0; index < m_limits->count() && chosen < 0; ++index) {
        const quint64 limit = quint64(LimitOfIndex(index));
        if (upload >= 0 && quint64(upload) == limit)
            chosen = index;
        else if (index >= 1 && quint64(qint64(upload)) < limit)
            chosen = index - 1;
    }
    if (chosen < 0)
        return;
    {
        const QSignalBlocker blocker(m_limits);
        m_limits->setCurrentIndex(chosen);
    }
    // A limit between two entries is replaced by the lower entry's, which is what the list shows.
    if (LimitOfIndex(chosen) != upload) {
        // The list's signal was blocked above, so the correction is sent directly. It settles
        // after one round: 42 is answered with 40, and a report of 40 matches index 4 exactly.
        if (C_KVBehaviorConf* conf = kvsettings::Conf())
            conf->SetConf_Bandwith(LimitOfIndex(chosen), 0);
    }
}
