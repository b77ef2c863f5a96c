/*
 * Loads the skin entries of a locale and answers look-ups and widget skinning from them. LoadCusto
 * fills m_entries from four layers of ini files, builds the interpreter over them, then creates
 * the style and lets it prepare its pixmaps. The typed getters read the interpreter's tables and
 * return an empty or default value when there is no interpreter or entry. The Customize methods
 * find an entry by the widget's object name and resolve its font and text names through GetFont
 * and GetString. A load must therefore come before any look-up, and each new load replaces the
 * entries behind earlier results.
 */
#include "gui/custo/C_KVGUICustomCenter.h"

#include "core/C_KVAppCenter.h"
#include "foundation/I_KVCentreFolders.h"
#include "foundation/KVReport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTextEdit>
#include <QThread>

// Q_INIT_RESOURCE can't be used inside a namespace, so this function stays outside the unnamed one
// below.
static void InitSkinResource()
{
    // The compiled-in tree sits in this static library: its registration must be pulled in by hand.
    Q_INIT_RESOURCE(skin);
}

namespace {

const char* const kLayerFiles[] = { "var.ini", "font.ini", "translation.ini", "widget.ini", "resource.ini" };

// ":/" is the root of Qt's resource system, used when the application centre is absent or names no
// data path.
QString CompiledInPath()
{
    C_KVAppCenter* centre = GetAppCenter();
    const QString path = centre ? centre->GetDataPath() : QString();
    return path.isEmpty() ? QStringLiteral(":/") : path;
}

QString ErrorLine(const QString& where, const QString& text)
{
    return QLatin1String(KVREPORT_ERROR_PREFIX) + where + text;
}

} // namespace

C_KVGUICustomCenter::C_KVGUICustomCenter()
{
    InitSkinResource();
}

// m_style is not deleted here, since QApplication owns a style once it is installed.
C_KVGUICustomCenter::~C_KVGUICustomCenter()
{
    // The interpreter's values point into the entry model: it goes first.
    m_interpreter.reset();
    m_entries.Empty();
}

// Layer and file names are appended to the base path directly, so it must end in a slash:
// "C:\skin" becomes "C:/skin/".
void C_KVGUICustomCenter::SetCustomizable(bool custom, const QString& path)
{
    m_custom = custom;
    m_basePath = path;
    m_basePath.replace('\\', '/');
    if (!m_basePath.endsWith('/'))
        m_basePath += '/';
}

// Reads the general layer first and the most specific last. The first error stops all further
// reading. In a customisation folder it returns false; in the compiled-in tree it returns true
// with the error still set, so that LoadCusto reports it instead of falling back to the same tree
// again.
bool C_KVGUICustomCenter::LoadLayers(QString& error)
{
    const QStringList layers = { "All/All/", "Mac/All/", "All/" + m_locale + "/", "Mac/" + m_locale + "/" };
    for (const QString& layer : layers) {
        for (const char* file : kLayerFiles) {
            if (!error.isEmpty())
                break;
            error = m_entries.LoadFile(m_basePath + layer + QLatin1String(file), false);
        }
        if (!error.isEmpty() && m_custom)
            return false;
    }
    return true;
}

// Falls back from a customisation folder to the compiled-in tree by clearing m_custom and calling
// itself. This happens at most once per call: with m_custom false, a missing folder returns false
// and LoadLayers can't fail.
bool C_KVGUICustomCenter::LoadCusto(const QString& locale)
{
    m_locale = locale;
    QString error;
    // The path is set anew at each load, which replaces the customisation folder's path after a
    // fallback.
    if (!m_custom)
        SetCustomizable(false, CompiledInPath());
    if (!QFileInfo(m_basePath).isDir()) {
        if (!m_custom)
            return false;
        m_custom = false;
        return LoadCusto(locale);
    }

    // The interpreter's values point into m_entries, so it must be gone before the entries are
    // emptied.
    m_interpreter.reset();
    m_entries.Empty();
    if (!LoadLayers(error)) {
        // A broken customisation folder gives way to the compiled-in tree for good.
        m_custom = false;
        return LoadCusto(locale);
    }

    // A file error is kept as the first cause and not overwritten by what the interpreter says of
    // the incomplete entries.
    const bool fileFailed = !error.isEmpty();
    m_interpreter = std::make_unique<C_KVCustoInterpreter>(m_entries);
    if (!fileFailed)
        error = m_interpreter->GetError();

    if (error.isEmpty()) {
        // A style from an earlier load is reused, but its pixmaps are prepared again from the new
        // entries.
        if (I_KVSkinStyle* style = CreateStyle()) {
            style->initializePixmaps(*this);
            return true;
        }
        return false;
    }
    if (KVReportLevel() >= KVREPORT_ERROR)
        KVReport(ErrorLine("C_KVGUICustomCenter::LoadCusto() > ", error), KVREPORT_ERROR, 2048);
    return false;
}

// Builds the style once and returns the same one afterwards. It needs a finished load: its colours
// and fonts are read from the interpreter here, and without one they would be empty.
I_KVSkinStyle* C_KVGUICustomCenter::CreateStyle()
{
    if (m_style)
        return m_style;
    const s_KVCustoParts* parts = KVGetCustoParts();
    if (!parts || !parts->makeStyle) {
        KVReport(
            ErrorLine("C_KVGUICustomCenter::CreateStyle() > ", "no skin style maker installed"), KVREPORT_ERROR, 2048);
        return nullptr;
    }
    const QColor object = GetColor("KVCOLOR_OBJECT");
    const QColor select = GetColor("KVCOLOR_SELECT");
    // The style keeps a pointer to the fonts for the rest of the process.
    static s_KVSkinFont fonts[5];
    const char* const names[] = { "IDFONT_KVFONT_BUTTON", "IDFONT_KVFONT_BUTTONON", "IDFONT_KVFONT_TABBUTTONON",
        "IDFONT_KVFONT_TABBUTTONOFF", "IDFONT_KVFONT_TABBUTTONDISABLE" };
    for (int i = 0; i < 5; ++i)
        fonts[i] = GetFont(QLatin1String(names[i]));
    m_style = parts->makeStyle(fonts, select, object);
    // Application-wide style and palette may be touched only on the GUI thread, and only once an
    // application object exists.
    if (m_style && qApp && QThread::currentThread() == qApp->thread()) {
        // The application takes the style over.
        QApplication::setStyle(m_style->AsStyle());
        QApplication::setPalette(m_style->AsStyle()->standardPalette());
    }
    return m_style;
}

C_KVCoreOption* C_KVGUICustomCenter::GetCoreOption() const
{
    C_KVAppCenter* centre = GetAppCenter();
    return centre ? centre->GetCoreOption() : nullptr;
}

// A missing entry and a stored false look the same here; the overload below tells them apart and
// leaves value untouched when the entry is missing.
bool C_KVGUICustomCenter::GetBool(const QString& key) const
{
    return m_interpreter && m_interpreter->GetBools().value(key, false);
}

bool C_KVGUICustomCenter::GetBool(const QString& key, bool& value) const
{
    if (!m_interpreter || !m_interpreter->GetBools().contains(key))
        return false;
    value = m_interpreter->GetBools().value(key);
    return true;
}

bool C_KVGUICustomCenter::GetInt(const QString& key, int& value) const
{
    if (!m_interpreter || !m_interpreter->GetInts().contains(key))
        return false;
    value = m_interpreter->GetInts().value(key);
    return true;
}

bool C_KVGUICustomCenter::GetDouble(const QString& key, double& value) const
{
    if (!m_interpreter || !m_interpreter->GetDoubles().contains(key))
        return false;
    value = m_interpreter->GetDoubles().value(key);
    return true;
}

QString C_KVGUICustomCenter::DisplayVersion() const
{
    return QString();
}

// Fills the placeholders in the order version, application, company, so a placeholder inside an
// inserted text is filled too if its turn is still to come. Without the folders service the names
// become empty: "About $APP_NAME" gives "About ".
QString C_KVGUICustomCenter::GetString(const QString& key) const
{
    if (!m_interpreter)
        return QString();
    const auto it = m_interpreter->GetStrings().constFind(key);
    if (it == m_interpreter->GetStrings().constEnd())
        return QString();
    QString text = it.value();
    I_KVCentreFolders* folders = GetCentreFolders();
    if (text.contains(QLatin1String("$VERSION"))) {
        // The virtual call lets a derived centre supply its own version text; an empty one means
        // the application's version.
        QString version = DisplayVersion();
        if (version.isEmpty() && folders)
            version = folders->GetVersion();
        text.replace(QLatin1String("$VERSION"), version);
    }
    text.replace(QLatin1String("$APP_NAME"), folders ? folders->GetAppName() : QString());
    text.replace(QLatin1String("$COMPANY_NAME"), folders ? folders->GetClient() : QString());
    return text;
}

QStringList C_KVGUICustomCenter::GetStringList(const QString& key) const
{
    if (!m_interpreter || !m_interpreter->GetStringLists().contains(key))
        return QStringList();
    return m_interpreter->GetStringLists().value(key).strlist();
}

QColor C_KVGUICustomCenter::GetColor(const QString& key) const
{
    if (!m_interpreter || !m_interpreter->GetColors().contains(key))
        return QColor();
    const C_KVCustoColor rgb = m_interpreter->GetColors().value(key);
    return rgb.isValid() ? QColor(rgb.r(), rgb.g(), rgb.b(), 255) : QColor();
}

s_KVSkinBorder C_KVGUICustomCenter::GetBorder(const QString& key) const
{
    s_KVSkinBorder border;
    if (!m_interpreter || !m_interpreter->GetBorders().contains(key))
        return border;
    const C_KVCustoBorder value = m_interpreter->GetBorders().value(key);
    if (!value.isValid())
        return border;
    // The four numbers in their stored order: left, right, top, bottom.
    const QRect numbers = value.rect();
    // The rectangle is only a carrier for four numbers, not a position and size: QRect(1, 2, 3, 4)
    // means left 1, right 2, top 3, bottom 4.
    border.left = numbers.left();
    border.right = numbers.top();
    border.top = numbers.width();
    border.bottom = numbers.height();
    return border;
}

s_KVSkinFont C_KVGUICustomCenter::GetFont(const QString& key) const
{
    s_KVSkinFont result;
    if (!m_interpreter || !m_interpreter->GetFonts().contains(key))
        return result;
    const C_KVCustoFont entry = m_interpreter->GetFonts().value(key);
    if (!entry.isValid())
        return result;
    // Family and point size are required; weight, style and colour are optional and keep their
    // defaults when not given. The present flag is overwritten by each call, so it must be tested
    // before the next one.
    result.font = QFont(entry.font_name(), entry.size());
    bool present = false;
    const int weight = entry.weight(present);
    if (present)
        result.font.setWeight(weight);
    const int style = entry.style(present);
    if (present)
        result.font.setStyle(style == 1 ? QFont::StyleItalic : style == 2 ? QFont::StyleOblique : QFont::StyleNormal);
    const C_KVCustoColor rgb = entry.rgb();
    if (rgb.isValid())
        result.color = QColor(rgb.r(), rgb.g(), rgb.b(), 255);
    return result;
}

// Descriptions come from the entry model itself; the interpreter serves only as the sign that a
// load has taken place.
QString C_KVGUICustomCenter::GetDescription(const QString& key) const
{
    return m_interpreter ? m_entries.GetDescription(key) : QString();
}

// The node is borrowed. It must not be freed by the caller or kept across a LoadCusto, which
// empties the entry model.
C_KVJsonObject* C_KVGUICustomCenter::GetOtherObject(const QString& key) const
{
    return m_interpreter ? m_interpreter->GetOtherObjects().value(key, nullptr) : nullptr;
}

// Searches from the most specific folder to the general one, the reverse of the order in
// LoadLayers. A file that can't be decoded is passed over like a missing one. If nothing is found
// the result is one transparent pixel, so callers don't get a null pixmap.
QPixmap C_KVGUICustomCenter::GetPixmap(const QString& file) const
{
    const QStringList folders
        = { m_basePath + "Mac/" + m_locale + "/Resources/", m_basePath + "All/" + m_locale + "/Resources/",
              m_basePath + "Mac/All/Resources/", m_basePath + "All/All/Resources/" };
    for (const QString& folder : folders) {
        const QString path = folder + file;
        if (!QFileInfo(path).isFile())
            continue;
        QPixmap image;
        if (image.load(path))
            return image;
    }
    QPixmap none(1, 1);
    none.fill(Qt::transparent);
    return none;
}

// The ID's prefix selects the subfolder, while the file name is the string entry's text. An
// unknown "IDRSC_WGT_" ID leaves just "Widget/", which is no file and so gives the transparent
// pixel.
QPixmap C_KVGUICustomCenter::GetPixmapByID(const QString& id) const
{
    QString name = GetString(id);
    if (id.startsWith(QLatin1String("IDRSC_WGT_")))
        name.prepend(QLatin1String("Widget/"));
    else if (id.startsWith(QLatin1String("IDRSC_STP_")))
        name.prepend(QLatin1String("Setup/"));
    return GetPixmap(name);
}

// The toolkit's hook has the first say and ends the search when it returns true. A combo box
// without a valid combo entry can still be skinned by a plain widget entry.
bool C_KVGUICustomCenter::CustomizeObject(QWidget* widget)
{
    if (!widget || !m_interpreter)
        return false;
    const s_KVCustoParts* parts = KVGetCustoParts();
    if (parts && parts->skinToolkitWidget && parts->skinToolkitWidget(*this, widget))
        return true;
    if (auto* combo = qobject_cast<QComboBox*>(widget); combo && CustomizeCombo(combo))
        return true;
    return CustomizeWidget(widget);
}

bool C_KVGUICustomCenter::CustomizeCombo(QComboBox* combo)
{
    if (!combo || !m_interpreter || combo->objectName().isEmpty())
        return false;
    const auto it = m_interpreter->GetCombos().constFind(combo->objectName());
    if (it == m_interpreter->GetCombos().constEnd() || !it.value().isValid())
        return false;
    const C_KVCustoCombo& entry = it.value();
    CustomizeWidget(combo, entry);
    CustomizeTextWidget(combo, entry);
    bool present = false;
    const QStringList values = entry.values(present);
    // A given list replaces the items, even when it is empty. Each value is tried as a string
    // entry name first; one that has no text, such as "25", is shown as it stands.
    if (present) {
        combo->clear();
        for (const QString& value : values) {
            const QString text = GetString(value);
            combo->addItem(text.isEmpty() ? value : text);
        }
    }
    return true;
}

bool C_KVGUICustomCenter::CustomizeWidget(QWidget* widget)
{
    if (!widget || !m_interpreter || widget->objectName().isEmpty())
        return false;
    const auto it = m_interpreter->GetWidgets().constFind(widget->objectName());
    if (it == m_interpreter->GetWidgets().constEnd() || !it.value().isValid())
        return false;
    CustomizeWidget(widget, it.value());
    CustomizeTextWidget(widget, it.value());
    return true;
}

// Applies just the members the entry gives, so the widget keeps its own state for the rest.
void C_KVGUICustomCenter::CustomizeWidget(QWidget* widget, const C_KVCustoWidget& entry)
{
    bool present = false;
    const bool visible = entry.visible(present);
    if (present)
        widget->setVisible(visible);
    const bool enable = entry.enable(present);
    if (present)
        widget->setEnabled(enable);
    const QString fontName = entry.font(present);
    if (present) {
        const s_KVSkinFont font = GetFont(fontName);
        if (font.IsValid()) {
            widget->setFont(font.font);
            // A fresh palette with one role set leaves the other roles to be inherited instead of
            // freezing their current colours.
            QPalette palette;
            palette.setColor(QPalette::All, widget->foregroundRole(), font.color);
            widget->setPalette(palette);
        }
    }
    // Geometry comes last because its absence ends the method. The toolkit's hook may place the
    // widget itself; setGeometry runs only if there is no hook or it returns false.
    const QRect geometry = entry.geometry(present);
    if (!present)
        return;
    const s_KVCustoParts* parts = KVGetCustoParts();
    if (!parts || !parts->placeToolkitWidget || !parts->placeToolkitWidget(widget, geometry))
        widget->setGeometry(geometry);
}

void C_KVGUICustomCenter::CustomizeTextWidget(QWidget* widget, const C_KVCustoWidget& entry)
{
    bool present = false;
    const QString textName = entry.text(present);
    if (!present)
        return;
    // An entry without text leaves the widget's present text alone instead of clearing it.
    const QString text = GetString(textName);
    if (text.isEmpty())
        return;
    if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(text);
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(text);
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->setText(text);
    // This has an effect only on an editable combo box; Qt ignores it on others.
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        combo->setEditText(text);
    if (auto* textEdit = qobject_cast<QTextEdit*>(widget))
        textEdit->setPlainText(text);
}
