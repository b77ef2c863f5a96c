/*
 * Takes the program from its command line to a running window and back down. InitCustomGUISDK
 * creates the application once and hands the arguments to KVStartShell, which installs the lower
 * layers, initialises the core, asks the version gate and only then loads the customisation and
 * copies core settings into it. A failed step before that point shuts the core and ends the start;
 * later trouble, such as a customisation that does not load, is only logged. RunApplication then
 * brackets the event loop with KVBeginRun and KVEndRun. Hooks must be set before the start, which
 * reads them.
 */
#include "gui/shell/KVShellStart.h"

#include "behavior/KVBehaviorLayer.h"
#include "core/C_KVAppCenter.h"
#include "core/C_KVCoreOption.h"
#include "data/KVDataTypes.h"
#include "engine/KVEngine.h"
#include "engine/KVEngineLayer.h"
#include "foundation/KVPaths.h"
#include "foundation/KVReport.h"
#include "foundation/KVShims.h"
#include "foundation/KVStringUtils.h"
#include "foundation/KVSystemInfo.h"
#include "gui/custo/C_KVGUICenter.h"
#include "gui/custo/C_KVTranslator.h"
#include "gui/custo/C_KVTreesIcon.h"
#include "gui/shell/C_KVApplication.h"
#include "gui/shell/I_KVABackupGUI.h"
#include "gui/shell/KVShellLinks.h"
#include "gui/widgets/C_KVRaiseBox.h"
#include "gui/widgets/KVWidgetsLayer.h"
#include "platform/I_KVDesktop.h"
#include "platform/gui/C_KVQtDesktop.h"
#include "service/C_KVNet.h"
#include "service/C_KVWatchDog.h"
#include "service/I_KVUrlLauncher.h"

#include <QFile>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr unsigned long kShortLog = 16777216;
constexpr unsigned long kErrorTag = 2048;
constexpr unsigned long kInstallTag = 8192;
constexpr unsigned long kDelayMs = 20000;

bool s_once = false;
QApplication* s_app = nullptr;
s_KVShellStartHooks s_hooks;

void Error(const QString& text)
{
    KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, kErrorTag, 0);
}

// Only an address on the service's own host is opened for the version gate: the gate's answer
// travels over the network and could name any page.
class C_KVGateLauncher : public I_KVUrlLauncher
{
public:
    explicit C_KVGateLauncher(const QString& gate)
        : m_host(QUrl(gate).host())
    {
    }
    bool Launch(const QString& url) override
    {
        // An empty host is refused first: without that test a gate address with no host would
        // match a relative link, since both hosts would be empty. Host case is ignored.
        if (m_host.isEmpty() || QUrl(url).host().compare(m_host, Qt::CaseInsensitive) != 0) {
            KVReport(QStringLiteral("InitCustomGUISDK > the version gate's page is not on the service: not opened"),
                KVREPORT_PRIMARY, kInstallTag, 0);
            return false;
        }
        // The host matches, but the scheme is still checked there, so an ftp address on the same
        // host stays closed.
        return KVOpenWebLink(url);
    }

private:
    QString m_host;
};

void WriteBanner(C_KVAppCenter* centre)
{
    // Below this level none of the disk, memory and system queries further down are made.
    if (KVReportLevel() < KVREPORT_PRIMARY)
        return;
    const QStringList lines = {
        "\n************************** KVBackup started **********************************",
        "Version : " + centre->GetVersion() + " Release : " + centre->GetReleaseID(),
        "OS user : " + GetSystemUserName(),
        GetOS().remove('\n'),
        "Installation path: " + appath(),
        GetDiskSpace().remove('\n'),
        GetAppRam(),
        "User Agent : " + C_KVNet::GetUserAgent(),
    };
    for (const QString& line : lines)
        KVReport(line, KVREPORT_PRIMARY, kShortLog, 0);
}

// False when the service refuses this version.
bool VersionGateLetsRun(C_KVAppCenter* centre)
{
    // Without a stored UserInfo value the gate is not asked and the start goes on.
    if (centre->GetConf("UserInfo").isEmpty())
        return true;
    // The timeout is shared by the whole network class, so the earlier value is put back on both
    // outcomes, before the result is looked at.
    const qint64 timeout = C_KVNet::m_timeout.load();
    C_KVNet::m_timeout = 10;
    const QString gate = centre->GetUrl(KVGATE_WARDEX);
    C_KVGateLauncher launcher(gate);
    // The launcher lives on this stack frame, so it must be unregistered before the function
    // returns.
    C_KVWatchDog::SetUrlLauncher(&launcher);
    const bool runs = centre->CanContinue(gate);
    C_KVWatchDog::SetUrlLauncher(nullptr);
    C_KVNet::m_timeout = timeout;
    if (runs)
        return true;
    Error("InitCustomGUISDK Wardex stop application");
    if (centre->GetCoreOption() && centre->GetCoreOption()->GetBool("WORKS_WITH_SERVICE_CENTER"))
        KVCreateBackupLock(centre->GetUserPath() + "../backup.lock");
    return false;
}

void WriteGuiSettings(C_KVAppCenter* centre, C_KVGUICenter* gui)
{
    C_KVCoreOption* options = centre->GetCoreOption();
    // Without core options the numbers become 0 and the texts stay empty, so the keys are still
    // written.
    const auto number = [options](const char* key) { return IntToStr(options ? options->GetInt(key) : 0); };
    const auto text = [options](const char* key) { return options ? options->GetString(key) : QString(); };
    gui->SetConf("SERVER_LOGIN_URL", centre->GetUrl(KVGATE_LOGIN));
    gui->SetConf("SERVER_TRANSFERT_URL", centre->GetUrl(KVGATE_VEXGARGATE));
    gui->SetConf("UPD_URL", centre->GetUrl(KVGATE_UPDATE));
    gui->SetConf("PING_URL", centre->GetUrl(KVGATE_PING));
    gui->SetConf("RELEASE", centre->GetReleaseID());
    gui->SetConf("VERSION_MIN", number("VERSION_MIN"));
    gui->SetConf("VERSION_MAX", number("VERSION_MAX"));
    gui->SetConf("UPLOAD_BANDWIDTH", number("UPLOAD_BANDWIDTH"));
    gui->SetConf("COMPANY_NAME", text("COMPANY_NAME"));
    gui->SetConf("COMPANY_URL", text("COMPANY_URL"));
    gui->SetConf("display_date_format", centre->GetConf("display_date_format"));
    if (!options)
        return;
    if (options->GetBool("BANDWIDTH_SETTINGS"))
        gui->SetDefinedOption(KVGUIOPTION_BANDWIDTH);
    if (options->GetBool("VIDEO_WITH_PICTURES"))
        gui->SetDefinedOption(KVGUIOPTION_VIDEO_WITH_PICTURES);
    QString display;
    // When this lookup fails, neither the flag nor DISPLAY_VERSION is set.
    if (options->GetString("VERSION_DISPLAY", display)) {
        gui->SetDefinedOption(KVGUIOPTION_DISPLAY_VERSION);
        gui->SetConf("DISPLAY_VERSION",
            KVDisplayVersion(display, options->GetBool("VERSION_DISPLAY_BUILD"), centre->GetVersion()));
    }
}

void SetEmailDomains(C_KVAppCenter* centre, C_KVGUICenter* gui)
{
    // The core option adds to the customisation's list and does not replace it; "a.com;;b.com"
    // adds two domains, as empty parts are skipped.
    QStringList domains = gui->GetStringList("ALLOWED_EMAIL_DOMAIN");
    const QString extra = centre->GetOptions("ALLOWED_EMAIL_DOMAIN");
    if (!extra.isEmpty())
        domains += extra.split(';', Qt::SkipEmptyParts);
    gui->SetEmailDomains(domains);
}

// An absent margin keeps the built-in one; an absent colour gives the invalid colour, the label's own.
void SetRaiseBoxAppearance(C_KVGUICenter* gui)
{
    int margin = 0;
    if (gui->GetInt("UPGRADE_BOX_TEXT_MARGIN_Y_UP", margin))
        C_KVRaiseBox::TEXT_MARGIN_Y_UP = margin;
    C_KVRaiseBox::FontColor = gui->GetColor("UPGRADE_BOX_FONT_COLOR");
}

// The layers below the shell, each unless a test installed it already.
bool InstallLayers()
{
    RegisterDataTypes();
    if (!GetDesktop())
        SetDesktop(new C_KVQtDesktop);
    if (!KVGetEngineParts() && !KVInstallBehaviorLayer())
        return false;
    return KVInstallWidgetsLayer();
}

} // namespace

void KVSetShellStartHooks(const s_KVShellStartHooks& hooks)
{
    s_hooks = hooks;
}

s_KVCommandLine KVParseCommandLine(const QStringList& arguments)
{
    s_KVCommandLine line;
    for (int i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("/delayed")) {
            if (s_hooks.sleep)
                s_hooks.sleep(kDelayMs);
            else
                Sleep(kDelayMs);
        } else if (arguments[i] == QLatin1String("-custom")) {
            line.custom = true;
            // The increment consumes the folder, so it is not read as an option: "-custom
            // /delayed" gives the folder "/delayed" and does not sleep.
            line.folder = i + 1 < arguments.size() ? arguments[++i] : QString();
        }
    }
    return line;
}

QString KVDisplayVersion(const QString& display, bool withBuild, const QString& version)
{
    const int dot = version.lastIndexOf('.');
    if (!withBuild || dot < 0)
        return display;
    return display + "." + version.mid(dot + 1);
}

bool KVCreateBackupLock(const QString& path)
{
    // O_EXCL refuses any existing name, a symbolic link included: nothing is followed or emptied.
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    // lstat looks at the name itself, so an existing regular file counts as the marker while a
    // link or a directory gives false.
    if (errno == EEXIST) {
        struct stat info;
        return ::lstat(name.constData(), &info) == 0 && S_ISREG(info.st_mode);
    }
    Error("InitCustomGUISDK cannot create " + path);
    return false;
}

bool KVStartShell(QApplication* app, const QStringList& arguments)
{
    const s_KVCommandLine line = KVParseCommandLine(arguments);
    if (!InstallLayers() || !InitCore(s_hooks.coreFolder)) {
        Error("InitCustomGUISDK Core does not init");
        ShutCore();
        return false;
    }
    C_KVAppCenter* centre = GetAppCenter();
    WriteBanner(centre);
    if (!VersionGateLetsRun(centre)) {
        ShutCore();
        return false;
    }
    KVReport("InitCustomGUISDK ...", KVREPORT_PRIMARY, kInstallTag, 1);
    C_KVGUICenter* gui = GetGUICenter() ? GetGUICenter() : new C_KVGUICenter;
    centre->LoadConf(true);
    // The custom folder is set before LoadCusto, and the pixmaps, colours and lists read further
    // down rely on what it loaded, so this order matters.
    gui->SetCustomizable(line.custom, line.folder);
    if (!gui->LoadCusto(GetLanguage()))
        Error("GetGUICenter()->LoadCusto() false !");
    app->installTranslator(new C_KVTranslator(app));
    WriteGuiSettings(centre, gui);
    SetEmailDomains(centre, gui);
    SetRaiseBoxAppearance(gui);
    if (!gui->GetIconTree()) {
        auto* icons = new C_KVTreesIcon;
        icons->AddSheet(gui->GetPixmapByID("IDRSC_WGT_ImageTree_Icons"));
        gui->SetIconTree(icons);
    }
    KVReport("InitCustomGUISDK End", KVREPORT_PRIMARY, kInstallTag, 1);
    return true;
}

QApplication* InitCustomGUISDK(int& argc, char** argv)
{
    if (s_once)
        return s_app;
    // Set before the start is tried, so a failed start is not repeated: later calls return null.
    s_once = true;
    // Qt goes on using argc and argv, so both must outlive the application object.
    auto* app = new C_KVApplication(argc, argv);
    QStringList arguments = app->arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    if (!KVStartShell(app, arguments)) {
        delete app;
        return nullptr;
    }
    s_app = app;
    return s_app;
}

void InitCoreCustomizations(char* folder)
{
    // Shares the flag with InitCustomGUISDK: after this function has run, that one returns null
    // without creating an application.
    if (s_once)
        return;
    s_once = true;
    C_KVGUICenter* gui = GetGUICenter() ? GetGUICenter() : new C_KVGUICenter;
    gui->SetCustomizable(true, QString::fromLocal8Bit(folder));
}

void KVBeginRun(I_KVABackupGUI* gui)
{
    gui->Init();
    StartCore();
    gui->Run();
}

void KVEndRun(I_KVABackupGUI* gui)
{
    // The window is shut and deleted while the engine still exists; gui must come from new and is
    // gone after this call.
    gui->Shut();
    delete gui;
    ShutCore();
}

int RunApplication(QApplication* app, I_KVABackupGUI* gui)
{
    KVBeginRun(gui);
    const int code = app->exec();
    KVEndRun(gui);
    // The application goes last, after the window; the caller must not use app or gui again.
    delete app;
    return code;
}
