/*
 * Keeps one process-wide GUI centre and one interface language, and sets the GUI's own settings
 * beside those of the application's central services. GetConf and SetConf work on the file loaded
 * by the constructor, while core settings, names and paths are fetched through GetCentreAccess and
 * GetCentreFolders at each call; where these return null, reads give a null string and core writes
 * are dropped. GetLanguage needs no centre object: it picks a locale from the system, the core
 * options and the installer receipt, then keeps it in g_language.
 */
#include "gui/custo/C_KVGUICenter.h"

#include "core/ValueList.h"
#include "foundation/I_KVCentreAccess.h"
#include "foundation/I_KVCentreFolders.h"
#include "foundation/KVReport.h"
#include "gui/custo/C_KVTreesIcon.h"
#include "gui/custo/KVInstallerReceipt.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace {

C_KVGUICenter* g_guiCenter = nullptr;
// Empty means not chosen yet; GetLanguage ends with a non-empty choice, so emptiness can serve as
// the flag.
QString g_language;

// The comparison is exact: "1" and "true" are on, while "TRUE", "yes" or an empty text are off.
bool CoreSwitch(const QString& name)
{
    I_KVCentreAccess* access = GetCentreAccess();
    const QString text = access ? access->GetCoreOptionText(name) : QString();
    return text == QLatin1String("1") || text == QLatin1String("true");
}

QString CoreText(const QString& name)
{
    I_KVCentreAccess* access = GetCentreAccess();
    return access ? access->GetCoreOptionText(name) : QString();
}

void LogPrimary(const QString& text)
{
    if (KVReportLevel() > KVREPORT_ERROR)
        KVReport(text, KVREPORT_PRIMARY, 1);
}

// The locale of the system language when its core option lets it through; "" otherwise. Locale
// names such as "da_DA" are folder names of the skin tree only, never handed to QLocale.
QString LocaleOfSystemLanguage()
{
    const QLocale system;
    struct Row {
        QLocale::Language language;
        const char* option;
        const char* locale;
    };
    static const Row rows[] = {
        { QLocale::Danish, "ENABLE_DA", "da_DA" },
        { QLocale::Dutch, "ENABLE_NL", "nl_NL" },
        { QLocale::Finnish, "ENABLE_FI", "fi_FI" },
        { QLocale::French, "ENABLE_FR", "fr_FR" },
        { QLocale::German, "ENABLE_DE", "de_DE" },
        { QLocale::Hungarian, "ENABLE_HU", "hu_HU" },
        { QLocale::Italian, "ENABLE_IT", "it_IT" },
        { QLocale::Polish, "ENABLE_PL", "pl_PL" },
        { QLocale::Slovenian, "ENABLE_SL", "sl_SL" },
        { QLocale::Spanish, "ENABLE_ES", "es_ES" },
        { QLocale::Swedish, "ENABLE_SE", "sv_SE" },
    };
    // English stands for a system language that has no row and is not Portuguese: a Japanese
    // system gives en_GB if ENABLE_EN is on.
    const char* option = "ENABLE_EN";
    const char* locale = "en_GB";
    // Portuguese depends on the country, which rows keyed by language can't express. It has no
    // row, so the loop below leaves this result alone.
    if (system.language() == QLocale::Portuguese) {
        const bool brazil = system.country() == QLocale::Brazil;
        option = brazil ? "ENABLE_BR" : "ENABLE_PT";
        locale = brazil ? "pt_BR" : "pt_PT";
    }
    for (const Row& row : rows) {
        if (row.language == system.language()) {
            option = row.option;
            locale = row.locale;
        }
    }
    // A switched-off language gives "" instead of falling back to English, which lets GetLanguage
    // try its next source.
    return CoreSwitch(QLatin1String(option)) ? QLatin1String(locale) : QString();
}

// The language the installer was run in, from the oldest known "*.lproj" entry of its receipt.
QString LocaleOfReceipt()
{
    const QDir folder(KVInstallerReceiptFolder());
    if (!folder.exists())
        return QString();
    QFileInfoList entries = folder.entryInfoList({ "*.lproj" }, QDir::AllEntries | QDir::NoDotAndDotDot);
    // Oldest first; equal times are ordered by descending name, so the result does not hang on the
    // directory listing. If de.lproj and en.lproj have the same time, en.lproj comes first and
    // gives en_GB.
    std::sort(entries.begin(), entries.end(), [](const QFileInfo& a, const QFileInfo& b) {
        if (a.lastModified() != b.lastModified())
            return a.lastModified() < b.lastModified();
        return a.fileName() > b.fileName();
    });
    static const QMap<QString, QString> known = { { "it.lproj", "it_IT" }, { "pl.lproj", "pl_PL" },
        { "en.lproj", "en_GB" }, { "de.lproj", "de_DE" }, { "nl.lproj", "nl_NL" }, { "sv.lproj", "sv_SE" },
        { "fi.lproj", "fi_FI" }, { "fr.lproj", "fr_FR" }, { "hu.lproj", "hu_HU" } };
    for (const QFileInfo& entry : entries) {
        if (known.contains(entry.fileName()))
            return known.value(entry.fileName());
    }
    return QString();
}

} // namespace

C_KVGUICenter::C_KVGUICenter()
{
    // The folders service must exist by now: without it GetUserPath is empty and the file name
    // becomes relative to the working directory.
    m_settings = std::make_unique<ValueList>(GetUserPath() + "GUIConfig.cfg");
    m_settings->Load(false);
    if (!g_guiCenter)
        g_guiCenter = this;
}

C_KVGUICenter::~C_KVGUICenter()
{
    // A second centre never registered itself, so its destruction must leave the first one's
    // pointer in place.
    if (g_guiCenter == this)
        g_guiCenter = nullptr;
}

C_KVGUICenter* GetGUICenter()
{
    return g_guiCenter;
}

QString C_KVGUICenter::GetConf(const QString& key) const
{
    return m_settings->Exists(key) ? (*m_settings)[key] : QString();
}

// The file is saved at every call. After a failed save the new value still stands in memory, so
// GetConf returns it.
void C_KVGUICenter::SetConf(const QString& key, const QString& value)
{
    (*m_settings)[key] = value;
    if (!m_settings->Save(false))
        ReportErr("C_KVGUICenter::SetConf() > cannot save " + m_settings->GetFileName());
}

QString C_KVGUICenter::GetCoreConf(const QString& key) const
{
    I_KVCentreAccess* access = GetCentreAccess();
    return access ? access->GetConfValue(key) : QString();
}

void C_KVGUICenter::SetCoreConf(const QString& key, const QString& value)
{
    LogPrimary("C_KVGUICenter::SetCoreConf() : /!\\ GUI set " + key + " to " + value);
    if (I_KVCentreAccess* access = GetCentreAccess())
        access->SetConfValue(key, value, 0);
}

bool C_KVGUICenter::IsOptionPresent(e_KVGUIOption option) const
{
    return m_options.contains(option);
}

// Options are kept as list entries, not combined as bits; adding one twice changes nothing for
// IsOptionPresent.
void C_KVGUICenter::SetDefinedOption(e_KVGUIOption option)
{
    m_options.append(option);
}

bool C_KVGUICenter::SetIconTree(C_KVTreesIcon* tree)
{
    if (m_iconTree) {
        KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + "C_KVGUICenter::SetIconTree() > Tree_Icon_List already set",
            KVREPORT_ERROR, 2048);
        return false;
    }
    m_iconTree.reset(tree);
    return true;
}

QString C_KVGUICenter::GetApplicationName() const
{
    I_KVCentreFolders* folders = GetCentreFolders();
    return folders ? folders->GetAppName() : QString();
}

QString C_KVGUICenter::GetCompanyName() const
{
    I_KVCentreFolders* folders = GetCentreFolders();
    return folders ? folders->GetClient() : QString();
}

QString C_KVGUICenter::GetVersion() const
{
    I_KVCentreFolders* folders = GetCentreFolders();
    return folders ? folders->GetVersion() : QString();
}

// With the option on, the configured text is returned even when empty; the fallback to the real
// version for an empty text exists only in GetString's "$VERSION" handling.
QString C_KVGUICenter::ShownVersion() const
{
    return IsOptionPresent(KVGUIOPTION_DISPLAY_VERSION) ? GetConf("DISPLAY_VERSION") : GetVersion();
}

QString C_KVGUICenter::GetUserPath() const
{
    I_KVCentreFolders* folders = GetCentreFolders();
    return folders ? folders->GetUserPath() : QString();
}

void C_KVGUICenter::ReportLog(const QString& text) const
{
    if (KVReportLevel() >= KVREPORT_PRIMARY)
        KVReport(text, KVREPORT_PRIMARY, 32);
}

void C_KVGUICenter::ReportErr(const QString& text) const
{
    if (KVReportLevel() >= KVREPORT_ERROR)
        KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, 32);
}

QString C_KVGUICenter::DisplayVersion() const
{
    return GetConf("DISPLAY_VERSION");
}

// Sources are tried in order: system language, LANGUAGE option, en_GB. A German system with
// ENABLE_DE off and LANGUAGE "fr_FR" gives fr_FR.
QString GetLanguage()
{
    if (!g_language.isEmpty())
        return g_language;
    QString choice = LocaleOfSystemLanguage();
    if (choice.isEmpty()) {
        choice = CoreText("LANGUAGE");
        if (!choice.isEmpty())
            LogPrimary("GetLanguage() > Language read in GetAppCenter conf : " + choice);
    }
    if (choice.isEmpty()) {
        choice = QStringLiteral("en_GB");
        LogPrimary("GetLanguage() > Use default en_GB");
    }
    // The receipt comes last because it overrides whatever was found above, but only when it holds
    // a known entry.
    if (CoreSwitch("MACOSX__LANGUAGE_CHOOSEN_AT_SETUP")) {
        const QString receipt = LocaleOfReceipt();
        if (!receipt.isEmpty())
            choice = receipt;
    }
    if (I_KVCentreAccess* access = GetCentreAccess())
        access->SetConfValue("language", choice, 3);
    g_language = choice;
    return choice;
}

// Only the cached choice goes; the "language" value already written to the core configuration
// stays until the next GetLanguage writes it again.
void KVResetLanguageChoice()
{
    g_language.clear();
}
