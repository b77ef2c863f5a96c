#include "gui/install/KVInstallKit.h"

#include "foundation/I_KVCentreAccess.h"
#include "gui/custo/C_KVGUICenter.h"
#include "gui/shell/C_KVBackupGUI.h"
#include "gui/shell/KVShellBox.h"

namespace kvinstall {

namespace {

ProxyDialogRunner& Proxy()
{
    static ProxyDialogRunner runner;
    return runner;
}

BandwidthPanelMaker& Bandwidth()
{
    static BandwidthPanelMaker maker;
    return maker;
}

} // namespace

bool CoreBool(const QString& key)
{
    I_KVCentreAccess* access = GetCentreAccess();
    const QString text = access ? access->GetCoreOptionText(key) : QString();
    return text == QLatin1String("1") || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

bool Switch(const QString& key)
{
    return GetGUICenter() && GetGUICenter()->GetBool(key);
}

QString CustoString(const QString& key)
{
    return GetGUICenter() ? GetGUICenter()->GetString(key) : QString();
}

C_KVFont Font(const QString& id)
{
    if (!GetGUICenter())
        return C_KVFont();
    s_KVSkinFont font = GetGUICenter()->GetFont(id);
    if (!font.IsValid())
        font = GetGUICenter()->GetFont("IDFONT_KVFONT_NORMAL");
    return C_KVFont(font.font, font.color);
}

QPixmap Pixmap(const QString& id)
{
    return GetGUICenter() ? GetGUICenter()->GetPixmapByID(id) : QPixmap();
}

void Log(const QString& text)
{
    if (GetGUICenter())
        GetGUICenter()->ReportLog(text);
}

void Err(const QString& text)
{
    if (GetGUICenter())
        GetGUICenter()->ReportErr(text);
}

void ShowPopup(QWidget* parent, C_KVBackupGUI* gui, const QString& text, e_KVMessageBoxIcon icon)
{
    if (gui) {
        gui->ShowGUI();
        gui->SetGUIModalMode(true);
    }
    C_KVMessageBox box(200, 20);
    if (parent)
        box.setParent(parent);
    KVSkinShellBox(box);
    KVSetPlainText(box, text, icon);
    box.EnableTimer(false, QString(), 0);
    box.AddButton(QObject::tr("Ok"), 40);
    box.ShowPopup();
    if (gui)
        gui->SetGUIModalMode(false);
}

void SetProxyDialogRunner(ProxyDialogRunner runner)
{
    Proxy() = std::move(runner);
}

ProxyDialogRunner GetProxyDialogRunner()
{
    return Proxy();
}

void SetBandwidthPanelMaker(BandwidthPanelMaker maker)
{
    Bandwidth() = std::move(maker);
}

BandwidthPanelMaker GetBandwidthPanelMaker()
{
    return Bandwidth();
}

} // namespace kvinstall
