// Files the merged customisation entries into typed look-up tables by the kind of each value,
// validates the structured ones and checks that every font and text a widget-like skin names exists.
// The first problem found is kept as the error; "" means the whole customisation is accepted.
#pragma once

#include "gui/custo/C_KVCustoButton.h"
#include "gui/custo/C_KVCustoCombo.h"
#include "gui/custo/C_KVCustoFont.h"
#include "gui/custo/C_KVCustoLink.h"
#include "gui/custo/C_KVCustoPanel.h"

#include <QMap>

class C_KVCustoInterpreter
{
public:
    // The values refer to the nodes of the entries, which the caller keeps alive and unchanged in
    // shape for the interpreter's whole life.
    explicit C_KVCustoInterpreter(const QMap<QString, C_KVJsonObject*>& entries);
    virtual ~C_KVCustoInterpreter();
    C_KVCustoInterpreter(const C_KVCustoInterpreter&) = delete;
    C_KVCustoInterpreter& operator=(const C_KVCustoInterpreter&) = delete;

    QString GetError() const { return m_error; }

    const QMap<QString, bool>& GetBools() const { return m_bools; }
    // Each entry integer cut to its low 32 bits.
    const QMap<QString, int>& GetInts() const { return m_ints; }
    const QMap<QString, double>& GetDoubles() const { return m_doubles; }
    const QMap<QString, QString>& GetStrings() const { return m_strings; }
    const QMap<QString, C_KVCustoStrList>& GetStringLists() const { return m_stringLists; }
    const QMap<QString, C_KVCustoColor>& GetColors() const { return m_colors; }
    const QMap<QString, C_KVCustoBorder>& GetBorders() const { return m_borders; }
    const QMap<QString, C_KVCustoFont>& GetFonts() const { return m_fonts; }
    const QMap<QString, C_KVCustoPanel>& GetPanels() const { return m_panels; }
    const QMap<QString, C_KVCustoWidget>& GetWidgets() const { return m_widgets; }
    const QMap<QString, C_KVCustoButton>& GetButtons() const { return m_buttons; }
    const QMap<QString, C_KVCustoCombo>& GetCombos() const { return m_combos; }
    const QMap<QString, C_KVCustoLink>& GetLinks() const { return m_links; }
    // Objects of a kind no value class knows: the entry's own node.
    const QMap<QString, C_KVJsonObject*>& GetOtherObjects() const { return m_otherObjects; }

private:
    QString ParseObjects(const QMap<QString, C_KVJsonObject*>& entries);
    QString ParseAnObject(const QString& name, C_KVJsonObject* node);
    template <class T> QString ParseAValue(const QString& name, C_KVJsonObject* member, QMap<QString, T>& map);
    QString ParseObjectsForFont() const;
    QString ParseObjectsForText() const;

    QMap<QString, bool> m_bools;
    QMap<QString, int> m_ints;
    QMap<QString, double> m_doubles;
    QMap<QString, QString> m_strings;
    QMap<QString, C_KVCustoStrList> m_stringLists;
    QMap<QString, C_KVCustoColor> m_colors;
    QMap<QString, C_KVCustoBorder> m_borders;
    QMap<QString, C_KVCustoFont> m_fonts;
    QMap<QString, C_KVCustoPanel> m_panels;
    QMap<QString, C_KVCustoWidget> m_widgets;
    QMap<QString, C_KVCustoButton> m_buttons;
    QMap<QString, C_KVCustoCombo> m_combos;
    QMap<QString, C_KVCustoLink> m_links;
    QMap<QString, C_KVJsonObject*> m_otherObjects;
    QString m_error;
};
