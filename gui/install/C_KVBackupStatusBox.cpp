/*
 * Shows the figures of a backup record and raises a warning when little space is left. The
 * constructor creates everything hidden; Update() fills in the rows, reveals the box for a limited
 * set and asks IsLow() whether to call Warning(). The free space is remembered in m_free, from
 * which Warning() builds its text, so a record should arrive before the warning is switched on
 * from outside.
 */
#include "gui/install/C_KVBackupStatusBox.h"

#include "foundation/KVStringUtils.h"
#include "gui/install/KVSettingsSkin.h"
#include "gui/widgets/C_KVLabel.h"
#include "gui/widgets/C_KVLink.h"

#include <limits>

namespace {

constexpr quint64 kSmallQuota = 10737418240ULL;
constexpr quint64 kLowFree = 524288000ULL;

} // namespace

C_KVBackupStatusBox::C_KVBackupStatusBox(C_KVBackupGUI* gui, QWidget* parent)
    : QWidget(parent)
    , m_gui(gui)
{
    setFixedSize(280, 160);
    m_background = new C_KVLabel(this);
    m_background->setScaledContents(true);
    m_background->setPixmap(kvsettings::Pixmap("IDRSC_GUI_StatusBox"));
    m_background->setGeometry(0, 0, 280, 160);

    const C_KVFont bold = kvsettings::Font("IDFONT_KVFONT_BOLD");
    const C_KVFont normal = kvsettings::Font("IDFONT_KVFONT_NORMAL");
    // Each row carries the addresses of two label members, so the loop below can both create the
    // labels and store them in the class.
    const struct {
        QString caption;
        int y;
        C_KVLabel** captionLabel;
        C_KVLabel** valueLabel;
    } rows[] = {
        { tr("Size: "), 45, &m_sizeCaption, &m_sizeValue },
        { tr("Used"), 75, &m_usedCaption, &m_usedValue },
        { tr("Available"), 95, &m_availableCaption, &m_availableValue },
    };
    for (const auto& row : rows) {
        *row.captionLabel = new C_KVLabel(row.caption, bold, this);
        (*row.captionLabel)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        (*row.captionLabel)->setGeometry(10, row.y, 150, 20);
        *row.valueLabel = new C_KVLabel(tr("Synchronizing information"), normal, this);
        (*row.valueLabel)->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        (*row.valueLabel)->setGeometry(170, row.y, 220, 20);
    }

    // The image and the text are children of this strip, so hiding it hides both. The link below
    // belongs to the box itself and has to be switched separately.
    m_strip = new C_KVLabel(this);
    m_strip->setGeometry(20, 116, 240, 24);
    m_warningImage = new C_KVLabel(m_strip);
    m_warningImage->setScaledContents(true);
    m_warningImage->setPixmap(kvsettings::Pixmap("IDRSC_GUI_StatusWarning"));
    m_warningImage->setGeometry(0, 0, 240, 20);
    m_warningText = new C_KVLabel(m_strip);
    m_warningText->setFont(bold);
    m_warningText->setTextColor(QColor(255, 0, 0));
    m_warningText->setAlignment(Qt::AlignCenter);
    m_warningText->setGeometry(0, 0, 240, 20);
    m_strip->hide();

    m_getMore = new C_KVLink(
        tr("Get more!"), kvsettings::String("GETMORE_LINK"), kvsettings::Font("IDFONT_KVFONT_LINK"), this);
    m_getMore->setAlignment(Qt::AlignCenter);
    const int width = m_getMore->getTextWidth();
    // Adding 8 to the width and starting from 272 keeps the link centred in the 280 wide box: a
    // width of 60 gives x 106 and width 68, with its middle at 140.
    m_getMore->setGeometry((272 - width) / 2, 140, width + 8, 20);
    m_getMore->hide();
    hide();
}

// Both comparisons are strict. With a maximum of 10,700,000,000 the share is 535,000,000, so
// 530,000,000 free is low although it exceeds kLowFree; with a maximum of exactly kSmallQuota the
// same free space is not low.
bool C_KVBackupStatusBox::IsLow(quint64 free, quint64 maximum)
{
    if (maximum < kSmallQuota && free < maximum / 20)
        return true;
    return free < kLowFree;
}

void C_KVBackupStatusBox::Update(const s_KVBackupInfo& backup)
{
    if (kvsettings::Switch("MASK_STATUS_BOX"))
        return;
    // Stored before the early returns below, because the owner may call Warning(true) even when
    // this record does not reach the end of the method.
    m_free = backup.free;
    m_usedValue->setText(SizeToString(backup.used, KVSIZE_DIGIT_3));
    // The largest 64-bit value counts as no limit, just like a cleared limited flag. Size and free
    // space mean nothing then, so the method leaves before the low-space test.
    if (!backup.limited || backup.quota == std::numeric_limits<quint64>::max()) {
        for (C_KVLabel* label : { m_sizeCaption, m_sizeValue, m_availableCaption, m_availableValue })
            label->hide();
        return;
    }
    if (kvsettings::Switch("MASK_LIMITED_INFOS")) {
        for (C_KVLabel* label :
            { m_sizeCaption, m_sizeValue, m_usedCaption, m_usedValue, m_availableCaption, m_availableValue })
            label->hide();
        return;
    }
    show();
    m_availableValue->setText(SizeToString(backup.free, KVSIZE_DIGIT_3));
    m_sizeValue->setText(SizeToString(backup.quota, KVSIZE_DIGIT_3));
    if (IsLow(backup.free, backup.quota))
        Warning(true);
}

void C_KVBackupStatusBox::Warning(bool on)
{
    if (kvsettings::Switch("MASK_STATUS_BOX"))
        return;
    if (!on) {
        m_strip->hide();
        m_getMore->hide();
        return;
    }
    m_warningText->setText(tr("Only %1 free left!").arg(SizeToString(m_free, KVSIZE_DIGIT_3)));
    // Measured after the new text is set, because the image behind it is fitted to that text: a
    // width of 100 gives x 66 and width 108, centred in the 240 wide strip.
    const int width = m_warningText->getTextWidth();
    m_warningImage->setGeometry((232 - width) / 2, 0, width + 8, 20);
    m_strip->show();
    m_getMore->show();
}
