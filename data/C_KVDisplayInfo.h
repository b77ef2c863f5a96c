// The caption and icon under which a record is shown; every record holds one, written inside its text.
#pragma once

#include "foundation/I_KVSerialize.h"

#include <cstdint>

// Icon kinds of a record's caption; the numbers are stored in record texts.
enum e_KVDiplayIcon : int32_t {
    KVICON_NONE = 0,
    KVICON_FOLDER = 1,
    KVICON_FILE = 3,
    KVICON_MAIL = 4,
    KVICON_CONTACT = 5,
    KVICON_BOOKMARK = 6,
};

class C_KVDisplayInfo : public I_KVSerialize
{
public:
    C_KVDisplayInfo();
    C_KVDisplayInfo(const QString& caption, e_KVDiplayIcon icon);
    C_KVDisplayInfo(const C_KVDisplayInfo& other) = default;
    C_KVDisplayInfo& operator=(const C_KVDisplayInfo& other) = default;
    ~C_KVDisplayInfo() override;

    e_KVType GetType() const override { return KVTYPE_DISPLAY_INFO; }
    // Empty for an empty caption with no icon, so that records without one carry no entry for it.
    QString Serialize() const override;
    // Only a text of this type and version 1; anything else is refused and changes nothing.
    bool DeSerialize(QString& text) override;

    const QString& GetCaption() const { return m_caption; }
    void SetCaption(const QString& caption) { m_caption = caption; }
    e_KVDiplayIcon GetIcon() const { return m_icon; }
    void SetIcon(e_KVDiplayIcon icon) { m_icon = icon; }

private:
    QString m_caption;
    e_KVDiplayIcon m_icon;
};
