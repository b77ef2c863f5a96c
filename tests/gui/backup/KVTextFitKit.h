// Walks the visible widgets of a window and finds every text wider than the room its widget gives it
// with the widget's own font, every cell cut although its view has unused room, and every two
// visible widgets that overlap. Each finding names the panel, the widget and the text.
#pragma once

#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVStyle.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTreeView>
#include <QtMath>

namespace kvfit {

// One finding, with everything as text so that it outlives the widgets. For a "Save" label Line()
// gives: Options / QLabel#title / "Save": needs 90 px, has 80. The reason stays empty in the list
// of all texts.
struct s_Finding {
    QString panel;
    QString widget;
    QString text;
    QString why;
    QString Line() const { return panel + " / " + widget + " / \"" + text + "\": " + why; }
};

// Gives "QLabel#title", or just "QLabel" for a widget without an object name. The class name comes
// from the meta object, so a subclass without Q_OBJECT shows its base's name.
inline QString Name(const QWidget* widget)
{
    const QString name = widget->objectName();
    return QString::fromLatin1(widget->metaObject()->className()) + (name.isEmpty() ? QString() : "#" + name);
}

// Measures each line by itself and keeps the widest, because horizontalAdvance does not break at
// newlines and would add the lines up. Empty text gives 0.
inline int TextWidth(const QFontMetrics& metrics, const QString& text)
{
    int width = 0;
    for (const QString& line : text.split('\n'))
        width = qMax(width, metrics.horizontalAdvance(line));
    return width;
}

// Follows the label's own decision: under AutoText the content decides, while a label set to plain
// text shows its tags literally and must be measured with them.
inline bool IsRich(const QLabel* label)
{
    return label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
}

// The text as read on screen: "<b>Save</b>" gives "Save" in a rich label, so markup neither counts
// as width nor appears in a finding.
inline QString Plain(const QLabel* label)
{
    return IsRich(label) ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text();
}

// The rectangle of w in the window's coordinates, cut by every ancestor, so that what a scroll area
// hides does not count.
inline QRect ShownRect(const QWidget* widget, const QWidget* window, QRect rect)
{
    // The rectangle comes in the widget's own coordinates and is moved to the window's first, as
    // all the intersections below are done there.
    rect = QRect(widget->mapTo(window, rect.topLeft()), rect.size());
    // Stops before the window, which therefore does not cut anything itself. A 200 px wide label
    // at x 10 in a panel 150 px wide at x 0 keeps 140 px; one scrolled out of sight ends up empty.
    for (const QWidget* up = widget->parentWidget(); up && up != window; up = up->parentWidget())
        rect &= QRect(up->mapTo(window, QPoint(0, 0)), up->size());
    return rect;
}

// A panel stacked above it hides it whole: the log over the options of the Restore tab.
inline bool Covered(const QWidget* widget)
{
    // The rectangle is carried up one parent at a time, always in the coordinates of the parent
    // being looked at, so it can be compared directly with the siblings' geometry there.
    QRect rect(QPoint(0, 0), widget->size());
    for (const QWidget* at = widget; at->parentWidget() && !at->isWindow(); at = at->parentWidget()) {
        rect.translate(at->pos());
        // Only the part the parent lets through has to be covered; what the parent cuts off is not
        // seen anyway.
        rect &= QRect(QPoint(0, 0), at->parentWidget()->size());
        const QObjectList& siblings = at->parentWidget()->children();
        // Qt keeps children in stacking order, so only the siblings after this one can lie on top
        // of it.
        for (int i = siblings.indexOf(const_cast<QWidget*>(at)) + 1; i < siblings.size(); ++i) {
            const auto* above = qobject_cast<const QWidget*>(siblings.at(i));
            // Only a panel that hides the whole remaining rectangle counts. A partly covered
            // widget is still walked, so its overlaps can be found.
            if (above && above->isVisible() && above->inherits("C_KVPanel") && above->geometry().contains(rect))
                return true;
        }
    }
    return false;
}

// True for the parts of a view, such as its headers, scroll bars and cell editors. CheckView
// measures header and cells from the view itself, so walking the parts as well would report them
// twice. The search starts at the parent, so the view itself is not left out.
inline bool InsideView(const QWidget* widget)
{
    for (const QWidget* up = widget->parentWidget(); up; up = up->parentWidget())
        if (qobject_cast<const QAbstractItemView*>(up))
            return true;
    return false;
}

// Made for one panel name, then run with Walk(), after which the public lists hold the results.
// The lists are never cleared, so a second Walk() on the same object adds to them.
class C_KVTextFit
{
public:
    explicit C_KVTextFit(const QString& panel)
        : m_panel(panel)
    {
    }

    // Works in two passes: the first checks each widget's texts and keeps the area it takes, the
    // second compares these areas in pairs. The window has to be on show, because isVisible() is
    // false for all children of a hidden one.
    void Walk(QWidget* window)
    {
        QList<QPair<QWidget*, QRect>> solids;
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            if (!widget->isVisible() || widget->width() <= 0 || InsideView(widget) || Covered(widget))
                continue;
            const QRect shown = Check(widget, window);
            if (!shown.isEmpty())
                solids << qMakePair(widget, shown);
            // Runs even when the widget has no area in the overlap check, so the list of texts
            // does not depend on that result.
            Collect(widget);
        }
        // Each pair is compared once and reported under the widget found first; the other is named
        // in the reason.
        for (int i = 0; i < solids.size(); ++i)
            for (int j = i + 1; j < solids.size(); ++j) {
                QWidget* a = solids[i].first;
                QWidget* b = solids[j].first;
                // A child lies within its parent by design, such as the line edit in an editable
                // combo box.
                if (a->isAncestorOf(b) || b->isAncestorOf(a))
                    continue;
                const QRect both = solids[i].second & solids[j].second;
                // Touching or sharing a single pixel row or column is allowed: a common area of 40
                // by 1 passes, one of 2 by 2 is reported.
                if (both.width() > 1 && both.height() > 1)
                    Add(m_overlaps, a, Text(a), "overlaps " + Name(b) + " \"" + Text(b) + "\"");
            }
    }

    QList<s_Finding> m_cuts;
    QList<s_Finding> m_overlaps;
    // Every text on show, with its widget: labels, buttons, the items of combo boxes and the headers
    // of views.
    QList<s_Finding> m_texts;
    // Paths shortened in their folders where no room was left: allowed, listed for the record.
    QList<s_Finding> m_paths;

private:
    // The text as set, so a button's still has its '&' marks. Widgets of other kinds give an empty
    // string, which also goes into the reason of an overlap.
    static QString Text(QWidget* widget)
    {
        if (auto* label = qobject_cast<QLabel*>(widget))
            return Plain(label);
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            return button->text();
        if (auto* combo = qobject_cast<QComboBox*>(widget))
            return combo->currentText();
        return QString();
    }
    void Collect(QWidget* widget)
    {
        QStringList texts;
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            // Takes all entries and not just the current one, since the user sees them when the
            // list opens.
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i);
        } else if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
            const QAbstractItemModel* model = view->model();
            const auto* header = view->findChild<QHeaderView*>();
            const bool shown = header && header->isVisible() && header->orientation() == Qt::Horizontal;
            // Visibility and model are tested in the loop condition, before columnCount() is
            // called, so a view without a model or a visible horizontal header simply gives no
            // texts.
            for (int column = 0; shown && model && column < model->columnCount(view->rootIndex()); ++column)
                texts << model->headerData(column, Qt::Horizontal).toString();
        } else {
            // The '&' marks a shortcut key and is not drawn: "&Save" is listed as "Save".
            texts << Text(widget).remove('&');
        }
        for (const QString& text : qAsConst(texts))
            if (!text.trimmed().isEmpty())
                Add(m_texts, widget, text, QString());
    }
    void Add(QList<s_Finding>& list, QWidget* widget, const QString& text, const QString& why)
    {
        list << s_Finding { m_panel, Name(widget), text, why };
    }
    // Used where the width is too small; a lack of height or a text hidden by a panel goes through
    // Add() with wording of its own.
    void Cut(QWidget* widget, const QString& text, int needed, int room)
    {
        Add(m_cuts, widget, text, QString("needs %1 px, has %2").arg(needed).arg(room));
    }

    // Checks the widget's texts; returns the part of the window it covers for the overlap check
    // (empty for what only paints a background).
    QRect Check(QWidget* widget, QWidget* window)
    {
        if (auto* label = qobject_cast<QLabel*>(widget))
            return CheckLabel(label, window);
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            return CheckButton(button, window);
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            // A cut entry does not change the area: the box takes up its whole rectangle either
            // way.
            CheckCombo(combo);
            return ShownRect(widget, window, widget->rect());
        }
        if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
            CheckView(view);
            return ShownRect(widget, window, widget->rect());
        }
        // Their content is not measured, but they are solid and nothing may lie over them.
        if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QProgressBar*>(widget))
            return ShownRect(widget, window, widget->rect());
        // Plain containers and frames end here. The empty rectangle keeps Walk() from comparing
        // them, or each background would overlap what is placed on it.
        return {};
    }

    QRect CheckLabel(QLabel* label, QWidget* window)
    {
        const QString text = Plain(label).trimmed();
        if (text.isEmpty()) {
            // A small image is an icon or an indicator; a large one is a background.
            if (label->inherits("C_KVPie") || label->inherits("C_KVAnimatedLabel"))
                return ShownRect(label, window, label->rect());
            // Both sides may be at most 64 px: a 64 by 64 image counts as an icon, one of 65 by 64
            // as a background that other widgets may cover.
            const bool icon
                = !label->pixmap(Qt::ReturnByValue).isNull() && label->width() <= 64 && label->height() <= 64;
            return icon ? ShownRect(label, window, label->rect()) : QRect();
        }
        // The label's margin is not part of contentsRect() and is taken off by hand: 200 px with a
        // margin of 5 leave 190.
        const QRect room
            = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
        const QFontMetrics metrics(label->font());
        QSize needed;
        // Line breaks and formatting need a real layout, so these texts go through a document;
        // simple ones are measured with the font alone.
        if (label->wordWrap() || IsRich(label)) {
            QTextDocument document;
            document.setDefaultFont(label->font());
            // A document has a margin of its own by default, which would make every text seem
            // larger than the label draws it.
            document.setDocumentMargin(0);
            IsRich(label) ? document.setHtml(label->text()) : document.setPlainText(label->text());
            // Wrapped text is laid out in the width the label has, so missing room shows mainly as
            // extra height. The -1 turns wrapping off for rich text in a label that does not wrap.
            document.setTextWidth(label->wordWrap() ? room.width() : -1);
            needed = QSize(qCeil(document.idealWidth()), qCeil(document.size().height()));
        } else {
            needed = QSize(TextWidth(metrics, text), metrics.height() * (text.count('\n') + 1));
        }
        // One pixel is allowed for rounding: in a room of 100 px a need of 101 passes and 102 is
        // reported. Height is looked at only when the width fits, so a label gets one of the two
        // findings at most.
        if (needed.width() > room.width() + 1)
            Cut(label, text, needed.width(), room.width());
        else if (needed.height() > room.height() + 1)
            Add(m_cuts, label, text, QString("needs %1 px of height, has %2").arg(needed.height()).arg(room.height()));
        // The place the text takes within the label, with left and right swapped for right-to-left
        // layouts. Using this and not the whole label means its empty part may lie under a
        // neighbour without counting as an overlap.
        const QRect used = QStyle::alignedRect(label->layoutDirection(),
            QStyle::visualAlignment(label->layoutDirection(), label->alignment()), needed.boundedTo(room.size()), room);
        return Clipped(label, window, used, text);
    }

    // The part of the window the text takes, and a cut where a panel around it hides some of it.
    QRect Clipped(QWidget* widget, QWidget* window, const QRect& used, const QString& text)
    {
        const QRect shown = ShownRect(widget, window, used);
        // A text hidden completely is not a finding, as it may just be scrolled away. One partly
        // hidden is, beyond 1 px: with 100 of 120 px on show the reason says 20 of its 120 px.
        // Only width is compared here, not height.
        if (!shown.isEmpty() && shown.width() < used.width() - 1)
            Add(m_cuts, widget, text,
                QString("%1 of its %2 px hidden by the panel around it")
                    .arg(used.width() - shown.width())
                    .arg(used.width()));
        return shown;
    }

    // A check box or a radio button takes its indicator and its text, one line high; a push button
    // all of its box.
    QRect CheckButton(QAbstractButton* button, QWidget* window)
    {
        QString text = button->text();
        text.remove('&');
        QStyle* style = button->style();
        // Skinned buttons draw with the style's own fonts, so the widget's font would give a wrong
        // width for them.
        if (auto* skinned = qobject_cast<C_KVButton*>(button)) {
            if (!text.trimmed().isEmpty())
                CheckSkinnedButton(skinned, text);
            return ShownRect(button, window, button->rect());
        }
        // A button without text has nothing to measure but still takes up its box. Check boxes and
        // radio buttons go on, since their indicator needs room even without a text.
        if (text.trimmed().isEmpty() && !qobject_cast<QCheckBox*>(button) && !qobject_cast<QRadioButton*>(button))
            return ShownRect(button, window, button->rect());
        // A blank beside an indicator shows nothing.
        int needed = text.trimmed().isEmpty() ? 0 : TextWidth(QFontMetrics(button->font()), text);
        // The indicator and its gap come on top of the text: 80 px of text, a 16 px indicator and
        // a 6 px gap need 102.
        if (qobject_cast<QCheckBox*>(button))
            needed += style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, button)
                + style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, button);
        else if (qobject_cast<QRadioButton*>(button))
            needed += style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, button)
                + style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, button);
        if (!button->icon().isNull())
            needed += button->iconSize().width() + 4;
        // Unlike the labels, no pixel of tolerance is given here.
        if (needed > button->width())
            Cut(button, text, needed, button->width());
        if (!qobject_cast<QCheckBox*>(button) && !qobject_cast<QRadioButton*>(button))
            return ShownRect(button, window, button->rect());
        // The strip is as high as the font or the indicator, whichever is taller, but never higher
        // than the button.
        const int line = qMin(button->height(),
            qMax(QFontMetrics(button->font()).height(),
                style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, button)));
        // Centred in height: in a button 40 px high a 16 px line starts at y 12. The rest of a
        // stretched check box is empty and may touch its neighbours. The width is held to the
        // button's, as a text too wide has been reported already.
        return Clipped(
            button, window, QRect(0, (button->height() - line) / 2, qMin(needed, button->width()), line), text);
    }

    // A skinned button paints its label with the skin's faces, in its text box or its contents.
    void CheckSkinnedButton(C_KVButton* button, const QString& text)
    {
        const auto* skin = qobject_cast<const C_KVStyle*>(button->style());
        // Without the skin's style there are no faces to measure with. Leaving here only skips the
        // text check; the caller still counts the button's box for overlaps.
        if (!skin || button->inherits("C_KVTabButtonBase"))
            return;
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = text;
        // The button's own text box comes first when it is set; otherwise the style says where the
        // contents go.
        const QRect room = button->m_textRect.isValid()
            ? button->m_textRect
            : skin->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        // The style gives one face for each value of the flag, and the text has to fit with the
        // wider of the two.
        const int needed = qMax(TextWidth(QFontMetrics(skin->PushButtonFace(button, false)), text),
            TextWidth(QFontMetrics(skin->PushButtonFace(button, true)), text));
        if (needed > room.width())
            Cut(button, text, needed, room.width());
    }

    void CheckCombo(QComboBox* combo)
    {
        QStyleOptionComboBox option;
        // initFrom() fills in only what all widgets share. Editable and frame must be set by hand,
        // as they can change the size of the edit field.
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.frame = combo->hasFrame();
        // The edit field leaves out the arrow and the frame, so this is the room the text really
        // has.
        const int room
            = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo).width();
        const QFontMetrics metrics(combo->font());
        // Any entry can become the current one, so each must fit and not just the one on show.
        for (int i = 0; i < combo->count(); ++i) {
            const int needed = TextWidth(metrics, combo->itemText(i));
            if (needed > room)
                Cut(combo, combo->itemText(i), needed, room);
        }
    }

    // What a cell needs: its text, icon, check box and margins.
    static int CellNeeds(QAbstractItemView* view, const QModelIndex& index)
    {
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.font = view->font();
        // A view whose icon size was never set returns an invalid size, so 16 by 16 stands in for
        // it.
        option.decorationSize = view->iconSize().isValid() ? view->iconSize() : QSize(16, 16);
        option.rect = view->visualRect(index);
        // Measured by a plain delegate: a delegate that shortens its text to the cell would always fit it.
        static QStyledItemDelegate plain;
        // The delegate reads text, icon and check state from the index itself. A model that
        // answers Qt::SizeHintRole gets that size back instead.
        return plain.sizeHint(option, index).width();
    }

    // Gathers what each column needs and which cells are cut, then judges the cuts once all
    // visible rows are known. A cell is a different kind of finding when other columns have room
    // to spare, and that cannot be told before the last row.
    void CheckView(QAbstractItemView* view)
    {
        QAbstractItemModel* model = view->model();
        QHeaderView* header = nullptr;
        if (auto* tree = qobject_cast<QTreeView*>(view))
            header = tree->header();
        else if (auto* table = qobject_cast<QTableView*>(view))
            header = table->horizontalHeader();
        // Other views, such as lists, have no columns to compare and are not checked.
        if (!model || !header)
            return;
        const int columns = model->columnCount(view->rootIndex());
        QVector<int> widest(columns, 0);
        QList<QPair<QModelIndex, int>> cut;
        const QRect viewport = view->viewport()->rect();
        const int margin = view->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        for (int column = 0; column < columns; ++column) {
            // With the header hidden no title counts and the widths start at 0; the rows are still
            // checked below.
            if (header->isSectionHidden(column) || header->isHidden())
                continue;
            const QString title = model->headerData(column, Qt::Horizontal).toString();
            int needed = TextWidth(QFontMetrics(header->font()), title) + 2 * margin;
            // The sort arrow stands beside the title in the sorted column only, and needs its own
            // width and one more margin.
            if (header->isSortIndicatorShown() && header->sortIndicatorSection() == column)
                needed += view->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) + margin;
            // The title is the least a column needs, so a column with short cells does not offer
            // its title's room as unused.
            widest[column] = needed;
            if (needed > header->sectionSize(column))
                Add(m_cuts, header, title,
                    QString("header needs %1 px, has %2").arg(needed).arg(header->sectionSize(column)));
        }
        // The rows on show, with their columns.
        for (QModelIndex row = view->indexAt(QPoint(1, 1)); row.isValid(); row = NextRow(view, row)) {
            // Rows come from top to bottom, so the first one below the viewport ends the search
            // and a long model is not read to its end.
            if (view->visualRect(row).top() > viewport.bottom())
                break;
            for (int column = 0; column < columns; ++column) {
                const QModelIndex index = row.sibling(row.row(), column);
                // Cells without text are passed over, even when they hold an icon or a check box.
                if (header->isSectionHidden(column) || index.data().toString().isEmpty())
                    continue;
                const int needed = CellNeeds(view, index);
                widest[column] = qMax(widest[column], needed);
                // Compared with the cell and not with the section: in a tree the indentation makes
                // the first column's cells narrower than their section.
                if (needed > view->visualRect(index).width())
                    cut << qMakePair(index, needed);
            }
        }
        // Room no column uses: beyond the last section, and what each column holds beyond its widest text.
        int unused = qMax(0, viewport.width() - header->length());
        for (const auto& entry : cut) {
            const int column = entry.first.column();
            int room = unused;
            // Adds what the other columns could give away. The cell's own column is left out,
            // because its width is already counted in what the cell has.
            for (int other = 0; other < columns; ++other)
                if (other != column && !header->isSectionHidden(other))
                    room += qMax(0, header->sectionSize(other) - widest[other]);
            const QString text = entry.first.data().toString();
            const int has = view->visualRect(entry.first).width();
            // A cell needing 180 px with 120 is 60 short. With 80 px spare elsewhere the columns
            // are badly divided, and the reason says so; with only 40 spare, no division would
            // help, and the cell is a shortened path or a plain cut.
            if (entry.second - has <= room)
                Add(m_cuts, view, text,
                    QString("cell needs %1 px, has %2, while %3 px of the view are unused")
                        .arg(entry.second)
                        .arg(has)
                        .arg(room));
            else if (text.contains('/') && NameFits(view, entry.first, entry.second, has))
                Add(m_paths, view, text, QString("path needs %1 px, has %2").arg(entry.second).arg(has));
            else
                Cut(view, text, entry.second, has);
        }
    }

    // A path may lose folders, never its file name: the cell holds "…/" and the name.
    static bool NameFits(QAbstractItemView* view, const QModelIndex& index, int needed, int has)
    {
        // The model may give a cell its own font, which then counts instead of the view's.
        const QVariant font = index.data(Qt::FontRole);
        const QFontMetrics metrics(font.isValid() ? font.value<QFont>() : view->font());
        const QString text = index.data().toString();
        // Keeps the last slash and what follows: "docs/letters/report.txt" becomes "…/report.txt".
        // The caller has made sure that the text contains a slash.
        const QString kept = QStringLiteral("…") + text.mid(text.lastIndexOf('/'));
        // Swaps the width of the full text for that of the short one and keeps icon and margins: a
        // need of 300 with 260 of text and 90 for the short form gives 130, which fits in 150.
        return needed - metrics.horizontalAdvance(text) + metrics.horizontalAdvance(kept) <= has;
    }

    // In a tree the next row on show may be a child of this one or belong to another parent, which
    // indexBelow() follows. In a table it is the next sibling. After the last row the index is
    // invalid, which ends the caller's loop.
    static QModelIndex NextRow(QAbstractItemView* view, const QModelIndex& row)
    {
        if (auto* tree = qobject_cast<QTreeView*>(view))
            return tree->indexBelow(row);
        return row.sibling(row.row() + 1, 0);
    }

    QString m_panel;
};

} // namespace kvfit
