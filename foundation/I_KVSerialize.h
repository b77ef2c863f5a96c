// The serialisable-object interface: every object that travels as text begins with its type number.
#pragma once

#include <QString>

// Type numbers of serialisable objects, written as plain decimal integers in texts.
enum e_KVType : int {
    KVTYPE_FILE = 0,
    KVTYPE_MAIL = 1,
    KVTYPE_FOLDER = 2,
    KVTYPE_BOOKMARK = 3,
    KVTYPE_CONTACT = 10,
    KVTYPE_REMOTE_FILE = 12,
    // What the contact vaults answer to GetType: Thunderbird's, the Address Book's.
    KVTYPE_VAULT_CONTACT_THUNDERBIRD = 15,
    KVTYPE_LOGIN = 17,
    KVTYPE_CONTAINER = 18,
    KVTYPE_VAULT_CONTACT_MAC = 20,
    KVTYPE_DISPLAY_INFO = 22,
    KVTYPE_VERSION_INFO = 23,
    // The read-only container over a remote listing file.
    KVTYPE_VAULT_CONTAINER = 24,
    KVTYPE_BACKUP_INFO = 25,
    KVTYPE_FILTER_EXTENSION = 50,
    KVTYPE_FILTER_SIZE = 52,
    KVTYPE_FILTER_EXCLUDE_EXTENSION = 53,
    KVTYPE_VAULT_LOCAL_CONFIG = 100,
    KVTYPE_VAULT_REMOTE_CONFIG = 101,
    KVTYPE_MAIL_CONFIG_THUNDERBIRD = 107,
    KVTYPE_MAIL_CONFIG_MACMAIL = 109,
    KVTYPE_CONTACT_CONFIG_THUNDERBIRD = 112,
    KVTYPE_CONTACT_CONFIG_MAC = 114,
    KVTYPE_BOOKMARK_FIREFOX_CONFIG = 115,
    KVTYPE_BOOKMARK_SAFARI_CONFIG = 116,
    KVTYPE_BOOKMARK_CHROME_CONFIG = 117,
    // The caching proxy's configuration; also its type when it wraps no vault.
    KVTYPE_VAULT_CACHE_CONFIG = 118,
    KVTYPE_BOOKMARK_FIREFOX3_CONFIG = 121,
    KVTYPE_MULTI_SELECTION = 200,
    KVTYPE_BACKUP_STRATEGY = 201,
    KVTYPE_VAULT_TO_RESTORE = 202,
    KVTYPE_CHILD_INFO = 203,
};

class I_KVType
{
public:
    virtual ~I_KVType() = default;
    virtual e_KVType GetType() const = 0;
};

class I_KVClassVersion
{
public:
    virtual ~I_KVClassVersion() = default;
    virtual int GetClassVersion() const { return 1; }
};

class I_KVSerialize : public I_KVType, public I_KVClassVersion
{
public:
    ~I_KVSerialize() override = default;
    virtual QString Serialize() const = 0;
    // Fills an object made with its plain constructor; false when the text is not of this class.
    virtual bool DeSerialize(QString& text) = 0;
};
