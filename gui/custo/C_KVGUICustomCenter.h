// The interface's customisation engine: loads the layered skin entries of one locale from the
// compiled-in tree or a customisation folder, installs the skin style, answers every typed look-up
// by entry name and skins widgets by their object name.
#pragma once

#include "core/C_KVCustoFile.h"
#include "gui/custo/C_KVCustoInterpreter.h"
#include "gui/custo/KVCustoParts.h"

#include <QPixmap>
#include <QStringList>

#include <memory>

class C_KVCoreOption;
class QComboBox;
class QWidget;

class C_KVGUICustomCenter
{
public:
    C_KVGUICustomCenter();
    virtual ~C_KVGUICustomCenter();
    C_KVGUICustomCenter(const C_KVGUICustomCenter&) = delete;
    C_KVGUICustomCenter& operator=(const C_KVGUICustomCenter&) = delete;

    void SetCustomizable(bool custom, const QString& path);
    bool IsCustom() const { return m_custom; }
    QString GetBasePath() const { return m_basePath; }
    // The locale of the last load, such as "fr_FR".
    QString GetLocale() const { return m_locale; }
    bool LoadCusto(const QString& locale);
    // Null when the toolkit installed no style maker (an error line says so).
    I_KVSkinStyle* CreateStyle();
    C_KVCoreOption* GetCoreOption() const;

    bool GetBool(const QString& key) const;
    bool GetBool(const QString& key, bool& value) const;
    bool GetInt(const QString& key, int& value) const;
    bool GetDouble(const QString& key, double& value) const;
    virtual QString GetString(const QString& key) const;
    QStringList GetStringList(const QString& key) const;
    QColor GetColor(const QString& key) const;
    s_KVSkinBorder GetBorder(const QString& key) const;
    s_KVSkinFont GetFont(const QString& key) const;
    QString GetDescription(const QString& key) const;
    C_KVJsonObject* GetOtherObject(const QString& key) const;
    QPixmap GetPixmap(const QString& file) const;
    QPixmap GetPixmapByID(const QString& id) const;

    bool CustomizeObject(QWidget* widget);
    bool CustomizeCombo(QComboBox* combo);
    bool CustomizeWidget(QWidget* widget);
    // The members every widget-like entry shares, then its text; for the toolkit's own skin steps.
    void CustomizeWidget(QWidget* widget, const C_KVCustoWidget& entry);
    void CustomizeTextWidget(QWidget* widget, const C_KVCustoWidget& entry);
    // The interpreter's tables; null before the first load.
    const C_KVCustoInterpreter* GetInterpreter() const { return m_interpreter.get(); }

protected:
    // The version text shown for "$VERSION"; the GUI centre reads its settings file.
    virtual QString DisplayVersion() const;

private:
    bool LoadLayers(QString& error);

    C_KVCustoFile m_entries;
    std::unique_ptr<C_KVCustoInterpreter> m_interpreter;
    I_KVSkinStyle* m_style = nullptr;
    bool m_custom = false;
    QString m_basePath;
    QString m_locale;
};
