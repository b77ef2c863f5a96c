// The interface's central service: the customisation centre plus the GUI settings file
// "GUIConfig.cfg", the interface options switched on at start-up, the allowed e-mail domains, the
// tree-icon cache, the application centre's names and the interface's two log operations.
#pragma once

#include "gui/custo/C_KVGUICustomCenter.h"

#include <QList>
#include <QStringList>

#include <memory>

class C_KVTreesIcon;
class ValueList;

enum e_KVGUIOption : int {
    KVGUIOPTION_DISPLAY_VERSION = 1,
    KVGUIOPTION_BANDWIDTH = 2,
    KVGUIOPTION_VIDEO_WITH_PICTURES = 4,
};

class C_KVGUICenter : public C_KVGUICustomCenter
{
public:
    // Opens the settings file of the user data folder; the first centre built becomes GetGUICenter().
    C_KVGUICenter();
    ~C_KVGUICenter() override;

    QString GetConf(const QString& key) const;
    void SetConf(const QString& key, const QString& value);
    QString GetCoreConf(const QString& key) const;
    void SetCoreConf(const QString& key, const QString& value);

    bool IsOptionPresent(e_KVGUIOption option) const;
    void SetDefinedOption(e_KVGUIOption option);
    QStringList GetEmailDomains() const { return m_emailDomains; }
    void SetEmailDomains(const QStringList& domains) { m_emailDomains = domains; }

    C_KVTreesIcon* GetIconTree() const { return m_iconTree.get(); }
    // Takes the cache over on the first call only; later the caller keeps its own.
    bool SetIconTree(C_KVTreesIcon* tree);

    QString GetApplicationName() const;
    QString GetCompanyName() const;
    QString GetVersion() const;
    // The version as the window shows it everywhere: the display version when one is defined.
    QString ShownVersion() const;
    QString GetUserPath() const;

    void ReportLog(const QString& text) const;
    void ReportErr(const QString& text) const;

protected:
    QString DisplayVersion() const override;

private:
    std::unique_ptr<C_KVTreesIcon> m_iconTree;
    QList<e_KVGUIOption> m_options;
    std::unique_ptr<ValueList> m_settings;
    QStringList m_emailDomains;
};

// The process's GUI centre; null before it is built.
C_KVGUICenter* GetGUICenter();

// The interface locale, such as "fr_FR", chosen at the first call and kept for the process.
QString GetLanguage();
// Forgets the choice, so that a test can make it again.
void KVResetLanguageChoice();
