/*
 * Puts each restore question in a message box and turns the index of the pressed button into the
 * answer. Buttons count from 0 in the order they are added, so changing the order of the AddButton
 * calls changes what the answers mean. The two questions with a countdown share one tick length.
 * Questions that switch the main window to modal mode switch it back before they return.
 */
#include "gui/backup/C_KVBackupRestoreQuestions.h"

#include "foundation/KVStringUtils.h"
#include "gui/backup/C_KVBackupRestorePopup.h"
#include "gui/custo/C_KVGUICenter.h"
#include "gui/shell/C_KVBackupGUI.h"
#include "gui/shell/KVShellBox.h"
#include "gui/widgets/C_KVMessageBox.h"

#include <QCoreApplication>

namespace {

int g_tickMs = 1000;

QString Tr(const char* text)
{
    return QCoreApplication::translate("C_KVBackupRestoreQuestions", text);
}

// Gives an empty text when there is no GUI centre, so a question can still be built.
QString Custo(const char* key)
{
    C_KVGUICenter* centre = GetGUICenter();
    return centre ? centre->GetString(QString::fromLatin1(key)) : QString();
}

// A missing GUI centre counts as switched off.
bool Switch(const char* key)
{
    C_KVGUICenter* centre = GetGUICenter();
    return centre && centre->GetBool(QString::fromLatin1(key));
}

// Calls come in pairs around a question; a return between them would leave the window modal.
void ModalMode(bool on)
{
    if (C_KVBackupGUI* gui = Application())
        gui->SetGUIModalMode(on);
}

// The heading line every restore question starts with.
QString ProblemHeading()
{
    return QStringLiteral("<b>") + Tr("Restoration problem").toHtmlEscaped() + QStringLiteral("</b>\n");
}

} // namespace

void C_KVBackupRestoreQuestions::SetCountdownTick(int milliseconds)
{
    // Zero or a negative value puts the normal second back.
    g_tickMs = milliseconds > 0 ? milliseconds : 1000;
}

int C_KVBackupRestoreQuestions::CountdownTick()
{
    return g_tickMs;
}

void C_KVBackupRestoreQuestions::ResumeOrCancelTexts(e_KVRestoreMessage message, QString& name, QString& text)
{
    // Cleared first, so that a kind the switch does not know leaves both texts empty instead of
    // keeping the caller's old ones.
    name.clear();
    text.clear();
    switch (int(message)) {
    case 0:
        name = Tr("Mac Mail");
        text = Tr("You must close Mac Mail to restore its emails.\nNo Mac Mail email will be restored until it is "
                  "closed.");
        break;
    case 1:
    case 2:
    case 3:
    case 4: {
        // The array follows the order of kinds 1 to 4: kind 3 takes entry 2, "IDTS_Outlook
        // Express". A new kind has to keep the two in step.
        const char* const names[]
            = { "IDTS_Thunderbird", "IDTS_Outlook", "IDTS_Outlook Express", "IDTS_Windows_Contacts" };
        name = Custo(names[int(message) - 1]);
        text = Custo("IDTS_CLOSE_MAILLER_CONTACTS").replace(QStringLiteral("%1"), name);
        break;
    }
    case 5:
        name = Tr("Low space");
        text = Tr("Your drive has very low space.\n\nYou should free space.");
        break;
    case 6:
    case 7:
    case 8: {
        // The same scheme shifted by 6: kind 7 takes entry 1, "IDTS_Safari".
        const char* const names[] = { "IDTS_Firefox", "IDTS_Safari", "IDTS_Chrome" };
        name = Custo(names[int(message) - 6]);
        text = Custo("IDTS_CLOSE_BROWSER").replace(QStringLiteral("%1"), name);
        break;
    }
    default:
        break;
    }
}

bool C_KVBackupRestoreQuestions::AskResumeOrCancel(e_KVRestoreMessage message)
{
    ModalMode(true);
    C_KVMessageBox box(200, 20);
    KVSkinShellBox(box);
    QString name;
    QString text;
    ResumeOrCancelTexts(message, name, text);
    // The heading holds markup and goes through SetText; the name and message are added as plain
    // text.
    box.SetText(ProblemHeading());
    KVAddPlainText(box, name + QStringLiteral("\n"));
    KVAddPlainText(box, text);
    box.SetCountdownTick(g_tickMs);
    // The countdown is 300 ticks, which is five minutes at the normal 1000 ms.
    box.EnableTimer(true, Tr("Closing in") + QStringLiteral(" "), 300);
    box.AddButton(Tr("Continue"), 100);
    box.AddButton(Tr("Cancel "), 100);
    // Only "Continue", button 0, resumes the restore; any other result counts as cancel.
    const bool cancel = box.ShowPopup() != 0;
    ModalMode(false);
    return cancel;
}

QString C_KVBackupRestoreQuestions::AskAlternativePath(const QString& driveError)
{
    ModalMode(true);
    QString answer;
    C_KVMessageBox box(200, 20);
    KVSkinShellBox(box);
    box.SetText(ProblemHeading());
    KVAddPlainText(box, Tr("Drive absent") + QStringLiteral("\n"));
    KVAddPlainText(box,
        Tr("Some data cannot be restored to original path") + QStringLiteral(" (") + driveError
            + QStringLiteral(")\n\n") + Tr("Do you want to restore in another directory ?"));
    box.AddButton(Tr("Yes"), 50);
    box.AddButton(Tr("No"), 50);
    // With "No" the answer stays empty, just as when the folder choice is cancelled, so the caller
    // cannot tell the two apart.
    if (box.ShowPopup() == 0) {
        // Ends only with a valid folder or a cancelled choice; after a refused folder the chooser
        // opens again.
        for (;;) {
            answer = kvrestore::ChooseFolder(Application(), Tr("Choose a restoring directory"), QStringLiteral("/"));
            if (answer.isEmpty() || kvrestore::IsValidDestination(answer))
                break;
            C_KVMessageBox refused(200, 20);
            KVSkinShellBox(refused);
            refused.SetText(Tr("You must choose a valid destination folder."), KVMSGBOX_WARNING);
            refused.AddButton(Tr("Ok"), 40);
            refused.ShowPopup();
        }
    }
    ModalMode(false);
    return answer;
}

// Other names are dropped, so the result may be the bare "<ul></ul>", which AskMailRestoration
// compares against. Changing the markup here means changing that test too.
QString C_KVBackupRestoreQuestions::MailClientList(const QStringList& names)
{
    QString list = QStringLiteral("<ul>");
    for (const QString& name : names) {
        if (name == QLatin1String("Mozilla Thunderbird") || name == QLatin1String("Mac Mail"))
            list += QStringLiteral("<li>") + name + QStringLiteral("</li>");
    }
    return list + QStringLiteral("</ul>");
}

bool C_KVBackupRestoreQuestions::AskMailRestoration(const QStringList& names)
{
    const QString list = MailClientList(names);
    C_KVMessageBox box(200, 20);
    KVSkinShellBox(box);
    // None of the names is a client the user could be asked to install, so the box only informs
    // and there is nothing to choose.
    if (list == QLatin1String("<ul></ul>")) {
        if (C_KVBackupGUI* gui = Application())
            gui->ShowGUI();
        box.SetText(Tr("Mailer_not_on_system"), KVMSGBOX_WARNING);
        box.AddButton(Tr("Ok"), 40);
        box.ShowPopup();
        // Those clients' mail cannot be restored here; the rest of the restore goes on.
        return true;
    }
    const QString appName = GetGUICenter() ? GetGUICenter()->GetApplicationName() : QString();
    QString text = Tr("Need_to_install");
    // The name is escaped because the message takes HTML, while the list goes in as the markup it
    // is. The plural "s" appears from two names on.
    text.replace(QStringLiteral("%1"), appName.toHtmlEscaped())
        .replace(QStringLiteral("%2"), names.size() >= 2 ? QStringLiteral("s") : QString())
        .replace(QStringLiteral("%3"), list);
    box.SetText(text, KVMSGBOX_QUESTION);
    box.AddButton(Tr("Yes"), 40);
    box.AddButton(Tr("No"), 40);
    // Button 1 is "No", which means going on without this mail; "Yes" returns false.
    return box.ShowPopup() == 1;
}

// The type picks the switch, the message and the two limit keys together. Any type other than 3G
// or roaming returns at once without a notice.
bool C_KVBackupRestoreQuestions::ShowNetworkNotice(e_KVNetworkType type)
{
    const char* sw = nullptr;
    const char* textKey = nullptr;
    const char* sizeKey = nullptr;
    const char* daySizeKey = nullptr;
    if (type == KVNETTYPE_3G) {
        sw = "SHOW_POPUP_ON_3G_RESTORE";
        textKey = "IDTS_3G MODE RESTORE START MESSAGE";
        sizeKey = "max_size_type3";
        daySizeKey = "max_24hours_size_type3";
    } else if (type == KVNETTYPE_ROAMING) {
        sw = "SHOW_POPUP_ON_3G_ROAMING_RESTORE";
        textKey = "IDTS_3G ROAMING MODE RESTORE START MESSAGE";
        sizeKey = "max_size_type4";
        daySizeKey = "max_24hours_size_type4";
    } else {
        return false;
    }
    C_KVGUICenter* centre = GetGUICenter();
    if (!centre || !Switch(sw))
        return false;
    const long long size = KVStrToInt(centre->GetConf(QString::fromLatin1(sizeKey)));
    const long long daySize = KVStrToInt(centre->GetConf(QString::fromLatin1(daySizeKey)));
    // One -1 is enough to drop the notice: a size of 5000000 with a daily limit of -1 shows
    // nothing. The test also keeps -1 from reaching the unsigned conversion below.
    if (size == -1 || daySize == -1)
        return false;
    QString text = Custo(textKey);
    text.replace(QStringLiteral("%1"), SizeToString(quint64(size), KVSIZE_DIGIT_3))
        .replace(QStringLiteral("%2"), SizeToString(quint64(daySize), KVSIZE_DIGIT_3));
    C_KVMessageBox box(500, 20);
    KVSkinShellBox(box);
    box.SetText(text, KVMSGBOX_WARNING);
    box.AddButton(Tr("Ok"), 40);
    box.ShowPopup();
    // Lets pending events, such as repainting after the box closes, run before the caller goes on
    // to start the engine.
    QCoreApplication::processEvents();
    return true;
}

// Only button 0 counts as consent, so any other result leaves the restore unstarted.
bool C_KVBackupRestoreQuestions::AskStartWhilePaused(QWidget* parent)
{
    C_KVMessageBox box(200, 20);
    box.setParent(parent);
    KVSkinShellBox(box);
    const QString appName = GetGUICenter() ? GetGUICenter()->GetApplicationName() : QString();
    box.SetText(
        appName + QStringLiteral(" ") + Tr("is currently paused.\nDo you want to start recovering your files ?"),
        KVMSGBOX_WARNING);
    box.SetCountdownTick(g_tickMs);
    // The same 300 ticks as in AskResumeOrCancel, but without a label text.
    box.EnableTimer(true, QString(), 300);
    box.AddButton(Tr("Yes"), 40);
    box.AddButton(Tr("No"), 80);
    ModalMode(true);
    const int answer = box.ShowPopup();
    ModalMode(false);
    return answer == 0;
}
