/*
 * Pauses and resumes the restore and backup behaviours from one button. A click opens the menu, or
 * toggles the unlimited pause directly when that is the sole mode; both ways lead to
 * PauseResumeMenuTriggered, which calls Pause at once or leaves Resume to a countdown of
 * one-second ticks. Choices are recognised by their label, and SetToPause swaps the labels when
 * the engine reports a change. Init must run first, since it creates the menu and the countdown
 * timer.
 */
#include "gui/shell/C_KVPauseButton.h"

#include "behavior/C_KVBehaviorManager.h"
#include "behavior/C_KVBehaviorRestore.h"
#include "behavior/C_KVBehaviorSave.h"
#include "foundation/KVStringUtils.h"
#include "gui/custo/C_KVGUICenter.h"

#include <QMenu>
#include <QTimer>

namespace {

// Holds "1" while an unlimited pause is to survive a restart and "0" once a resume has been
// chosen.
const char* const kSettingUnlimited = "unlimited_pause_active";

// Without a GUI center every switch reads as off.
bool Switch(const char* name)
{
    return GetGUICenter() && GetGUICenter()->GetBool(QString::fromLatin1(name));
}

void Log(const QString& text)
{
    if (GetGUICenter())
        GetGUICenter()->ReportLog(text);
}

} // namespace

C_KVPauseButton::C_KVPauseButton(QWidget* parent)
    : C_KVButton(parent)
{
}

C_KVPauseButton::C_KVPauseButton(const QString& text, QWidget* parent)
    : C_KVButton(text, parent)
{
}

C_KVPauseButton::C_KVPauseButton(const QPixmap& pixmap, const QString& text, QWidget* parent)
    : C_KVButton(pixmap, text, parent)
{
}

C_KVPauseButton::~C_KVPauseButton()
{
    if (m_countdown)
        m_countdown->stop();
}

void C_KVPauseButton::SetTransferTargets(QObject* restore, QObject* save)
{
    m_targetsSet = true;
    m_restore = restore;
    m_save = save;
}

void C_KVPauseButton::Init()
{
    setText(tr("Pause"));
    m_menu = new QMenu(this);
    m_menu->setGeometry(0, 0, 75, 20);
    m_first = m_menu->addAction(tr("1 hour Pause"));
    m_second = m_menu->addAction(tr("Pause 3 hours"));
    m_third = m_menu->addAction(tr("24 Hours pause"));
    // With the switch off m_unlimited stays null, which also rules out the direct toggle in
    // PauseResumeClicked and the remembered pause below.
    if (Switch("ENABLE_UNLIMITED_PAUSE"))
        m_unlimited = m_menu->addAction(tr("Unlimited pause"));

    m_countdown = new QTimer(this);
    m_secondsLeft = 0;

    connect(this, &QPushButton::clicked, this, &C_KVPauseButton::PauseResumeClicked);
    connect(m_menu, &QMenu::triggered, this, &C_KVPauseButton::PauseResumeMenuTriggered);
    connect(m_countdown, &QTimer::timeout, this, &C_KVPauseButton::CheckPauseResumeTimer);

    if (Switch("ENABLE_REMEMBER_UNLIMITED_PAUSE") && m_unlimited && GetGUICenter()
        && StrToBool(GetGUICenter()->GetConf(kSettingUnlimited))) {
        // The engine may start transfers once it is up: pause again at the first tick that still
        // finds the pause remembered.
        PauseResumeMenuTriggered(m_unlimited);
        m_startup = new QTimer(this);
        m_startup->setInterval(2500);
        connect(m_startup, &QTimer::timeout, this, &C_KVPauseButton::InitTimerTriggered);
        m_startup->start();
    }
}

void C_KVPauseButton::PauseResumeClicked()
{
    Log(" C_KVPauseButton::PauseResumeClicked() > user click on Pause/Resume Button");
    // The entry serves as a message here: it gets the label of the wanted action, then goes
    // through the normal menu path. A button reading "Resume" thus sends "Resume" and itself turns
    // to "Pause" without waiting for SetToPause.
    if (Switch("UNLIMITED_PAUSE_ONLY") && m_unlimited) {
        if (text() == tr("Resume")) {
            setText(tr("Pause"));
            m_unlimited->setText(tr("Resume"));
        } else {
            setText(tr("Resume"));
            m_unlimited->setText(tr("Unlimited pause"));
        }
        PauseResumeMenuTriggered(m_unlimited);
        return;
    }
    // The choice comes back through the menu's triggered signal, so the return value of exec() is
    // not needed.
    if (m_menu)
        m_menu->exec(mapToGlobal(QPoint(0, 20)));
}

void C_KVPauseButton::PauseResumeMenuTriggered(QAction* entry)
{
    // A new choice replaces a running countdown: "Resume in 10 mins" picked during a 3 hour pause
    // drops the rest of those hours.
    if (m_countdown)
        m_countdown->stop();
    if (!entry)
        return;
    const QString choice = entry->text();
    const QString prefix = " C_KVPauseButton::PauseResumeMenuTriggered() > user choose ";
    struct Pause {
        QString text;
        const char* log;
        int seconds;
    };
    // The same three actions serve as pause and resume entries, so only the text tells which is
    // meant. These strings must match those in Init and SetToPause, or the choice finds no match
    // and does nothing.
    const Pause pauses[] = { { tr("1 hour Pause"), "1 hour pause", 3600 },
        { tr("Pause 3 hours"), "3 hours pause", 10800 }, { tr("24 Hours pause"), "24 hours pause", 86400 } };
    for (const Pause& pause : pauses) {
        if (choice == pause.text) {
            Log(prefix + pause.log);
            Transfers("Pause");
            StartCountdown(pause.seconds);
            return;
        }
    }
    // SetToPause(true) empties the unlimited entry's text.
    if (choice == tr("Unlimited pause") || choice.isEmpty()) {
        Log(prefix + "unlimited pause");
        // No countdown is started, so this pause lasts until a resume is chosen or the engine
        // reports one.
        Transfers("Pause");
        RememberUnlimited("1");
        return;
    }
    // A plain "Resume" is a countdown of one second, so it shares the path of the delayed ones and
    // takes effect at the first tick.
    const Pause resumes[] = { { tr("Resume"), "resume", 1 }, { tr("Resume in 10 mins"), "resume in 10 mins", 600 },
        { tr("Resume in 1 Hour"), "resume in 1 hour", 3600 } };
    for (const Pause& resume : resumes) {
        if (choice == resume.text) {
            Log(prefix + resume.log);
            StartCountdown(resume.seconds);
            RememberUnlimited("0");
            return;
        }
    }
}

void C_KVPauseButton::CheckPauseResumeTimer()
{
    // After a 3600 second start the ticks emit ResumeIn(3599) down to ResumeIn(1); the last tick
    // reaches 0, emits nothing and resumes.
    --m_secondsLeft;
    if (m_secondsLeft > 0) {
        emit ResumeIn(m_secondsLeft);
        return;
    }
    m_countdown->stop();
    Transfers("Resume");
}

void C_KVPauseButton::InitTimerTriggered()
{
    if (!GetGUICenter() || !StrToBool(GetGUICenter()->GetConf(kSettingUnlimited)))
        return;
    PauseResumeMenuTriggered(m_unlimited);
    m_startup->stop();
    // The timer is still emitting the timeout that led here, so it is deleted later from the event
    // loop.
    m_startup->deleteLater();
    m_startup = nullptr;
}

void C_KVPauseButton::SetToPause(bool paused)
{
    // Before Init there are no entries to relabel and no countdown to stop.
    if (!m_menu)
        return;
    if (paused) {
        setText(tr("Resume"));
        m_first->setText(tr("Resume"));
        m_second->setText(tr("Resume in 10 mins"));
        m_third->setText(tr("Resume in 1 Hour"));
        if (m_unlimited) {
            m_unlimited->setText(tr(""));
            m_unlimited->setVisible(false);
        }
        return;
    }
    setText(tr("Pause"));
    m_first->setText(tr("1 hour Pause"));
    m_second->setText(tr("Pause 3 hours"));
    m_third->setText(tr("24 Hours pause"));
    if (m_unlimited) {
        m_unlimited->setText(tr("Unlimited pause"));
        m_unlimited->setVisible(true);
    }
    // Transfers are running again, so a resume still scheduled has lost its purpose.
    m_countdown->stop();
}

void C_KVPauseButton::StartCountdown(int seconds)
{
    m_secondsLeft = seconds;
    m_countdown->start(1000);
}

void C_KVPauseButton::RememberUnlimited(const QString& value)
{
    if (Switch("ENABLE_REMEMBER_UNLIMITED_PAUSE") && GetGUICenter())
        GetGUICenter()->SetConf(kSettingUnlimited, value);
}

// Restore first, then backup, as the engine expects.
void C_KVPauseButton::Transfers(const char* slot)
{
    // The QPointers turn null when a target set through SetTransferTargets is destroyed, and the
    // loop then skips it.
    QObject* targets[2] = { m_restore, m_save };
    // Once SetTransferTargets was called, even with nulls, the engine's behaviours are no longer
    // looked up. Otherwise they are fetched on each call, so a manager that appears after Init is
    // still found.
    if (!m_targetsSet) {
        C_KVBehaviorManager* core = GetKVBehaviorManager();
        targets[0] = core ? core->GetBehaviorRestore() : nullptr;
        targets[1] = core ? core->GetBehaviorSave() : nullptr;
    }
    // The lookup needs the full signature, "Pause()" for "Pause", while invokeMethod takes the
    // bare name.
    const QByteArray signature = QByteArray(slot) + "()";
    for (QObject* target : targets) {
        if (!target)
            continue;
        if (target->metaObject()->indexOfMethod(signature.constData()) < 0) {
            if (GetGUICenter())
                GetGUICenter()->ReportErr(QString(" C_KVPauseButton::Transfers() > %1 has no %2")
                                              .arg(target->metaObject()->className(), signature.constData()));
            continue;
        }
        QMetaObject::invokeMethod(target, slot);
    }
}
