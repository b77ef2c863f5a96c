// The plain values that cross from the behaviours to the interface and back: integer type names of the
// signal signatures, the results and states the interface shows, and the records of computers, backup
// sets, logins, items and selections. The interface copies, queues and keeps them without the engine.
#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

#include <cstdint>

// The names the signal signatures use; registered as meta types under exactly these names.
typedef quint64 ulong64;
typedef qint64 long64;
typedef quint32 ulong32;
typedef qint32 long32;

// How the engine started, as the General behaviour reports it.
enum e_KVStart : int32_t {
    KVSTART_OK = 0,
    KVSTART_LOGIN_REFUSED = 1,
    KVSTART_INSTALL_NO_LOGIN = 2,
    KVSTART_INSTALL_NO_BACKUP = 4,
    KVSTART_RESTORED_ELSEWHERE = 8,
    KVSTART_REMOVED_ELSEWHERE = 10,
    KVSTART_BANISHED = 11,
    KVSTART_MERGING = 12,
    KVSTART_UNMERGING = 13,
    KVSTART_BAD_ACCOUNT_TYPE = 14,
    KVSTART_REFUSED_177 = 15,
    KVSTART_OFFLINE = 16,
    KVSTART_UNKNOWN_ERROR = 17,
};

// The result of the Login behaviour's requests.
enum e_KVLoginError : int32_t {
    KVLOGIN_OK = 0,
    KVLOGIN_FAILED = 1,
    KVLOGIN_EXISTS = 2,
    KVLOGIN_EMAIL_USED = 3,
    KVLOGIN_REFUSED_177 = 5,
    KVLOGIN_NOT_AVAILABLE = 50,
    KVLOGIN_NO_INTERNET = 100,
    KVLOGIN_MAINTENANCE = 101,
};

// The result of the Account information behaviour's requests.
enum e_KVAccountError : int32_t {
    KVACCOUNT_OK = 0,
    KVACCOUNT_FAILED = 1,
    KVACCOUNT_NAME_EXISTS = 2,
    KVACCOUNT_NO_LOGIN = 3,
    KVACCOUNT_NO_INTERNET = 100,
    KVACCOUNT_MAINTENANCE = 101,
};

// The connectivity checker's status, passed through.
enum e_KVNetworkStatus : int32_t {
    KVNETSTATUS_NO_ANSWER = 0,
    KVNETSTATUS_ONLINE = 1,
    KVNETSTATUS_OFFLINE = 2,
    KVNETSTATUS_UNUSABLE = 3,
    KVNETSTATUS_VERSION_REFUSED = 4,
};

// The connection type, passed through.
enum e_KVNetworkType : int32_t {
    KVNETTYPE_WIRED = 0,
    KVNETTYPE_WIFI = 1,
    KVNETTYPE_2G = 2,
    KVNETTYPE_3G = 3,
    KVNETTYPE_ROAMING = 4,
};

// A notification code of an engine component, passed through unchanged.
enum e_KVGUINotify : int32_t {
    KVGUINOTIFY_NONE = 0,
};

// The user type of a login, with the values of the login record's user type.
enum e_KVUser_Type : int32_t {
    KVUSER_TYPE_ORDINARY = 0,
};

// A vault identifier naming the root an item belongs to.
enum e_KVRoot : int32_t {
    KVROOT_LOCAL = 100000,
};

// The result of one restored item.
enum e_KVRestoreDataResult : int32_t {
    KVRESTOREDATA_RESTORED = 0,
    KVRESTOREDATA_KEPT = 1,
    KVRESTOREDATA_FAILED = 2,
    KVRESTOREDATA_LOCAL_ERROR = 3,
    KVRESTOREDATA_REFUSED = 4,
};

// A question to the user during a restore; 2 to 4 are never asked here.
enum e_KVRestoreMessage : int32_t {
    KVRESTOREMSG_CLOSE_MAIL = 0,
    KVRESTOREMSG_CLOSE_THUNDERBIRD = 1,
    KVRESTOREMSG_LOW_SPACE = 5,
    KVRESTOREMSG_CLOSE_FIREFOX = 6,
    KVRESTOREMSG_CLOSE_SAFARI = 7,
    KVRESTOREMSG_CLOSE_CHROME = 8,
};

// Which tree of vault roots a data model serves.
enum e_KVModelType : int32_t {
    KVMODEL_BACKUP = 0,
    KVMODEL_RESTORE = 1,
};

// The replace policy of a restore (setting "restore_mode").
enum e_KVRestoreOverwriteType : int32_t {
    KVRESTORE_KEEP_RECENT = 0,
    KVRESTORE_OVERWRITE = 1,
    KVRESTORE_KEEP_EXISTING = 2,
};

// The result of a change of the versioning settings.
enum e_KVVersionningError : int32_t {
    KVVERSIONNING_OK = 0,
    KVVERSIONNING_BELOW_MIN = 1,
    KVVERSIONNING_ABOVE_MAX = 2,
};

// The result of a change of the proxy settings.
enum e_KVProxyError : int32_t {
    KVPROXY_OK = 0,
    KVPROXY_NO_ADDRESS = 1,
    KVPROXY_NO_PORT = 2,
    KVPROXY_BAD_PORT = 3,
    KVPROXY_PASSWORD_WITHOUT_LOGIN = 4,
    KVPROXY_CHECK_FAILED = 5,
    KVPROXY_NOTHING_APPLIED = 6,
};

struct s_computerInfo {
    QString machineID;
    QString computerName;
    QString session;
    // Never filled for this computer.
    QString network;
};

struct s_KVBackupInfo {
    QString name;
    int32_t nbFiles = 0;
    quint64 used = 0;
    quint64 free = 0;
    quint64 quota = 0;
    // As the service gives it.
    QString date;
    bool limited = true;
    s_computerInfo computer;
};

struct s_KVLoginInfo {
    QString login;
    // A secret: never logged.
    QString password;
    QString domain;
    QString email;
    e_KVUser_Type userType = KVUSER_TYPE_ORDINARY;
    int32_t quota = 0;
    int32_t count = 0;
};

struct s_KVData {
    // The record type, from the item's meta data when it has any.
    int32_t type = 0;
    // The record's serialised text; empty for a vault root.
    QString data;
    int32_t vaultID = 0;
    QString path;
    QString caption;
    QDateTime lastModified;
    int32_t nbVersions = 0;
};

struct s_KVDataSelection {
    QList<s_KVData> included;
    QList<s_KVData> excluded;
};

struct s_KVTranslation {
    QString share;
    QString backupNow;
    QString localDisk;
    QString removableDrive;
    QString networkDrive;
    QString dvdDrive;
};

struct s_KVSSO_Conf {
    int32_t bandwidth = 0;
    bool editable = false;
};

Q_DECLARE_METATYPE(e_KVStart)
Q_DECLARE_METATYPE(e_KVLoginError)
Q_DECLARE_METATYPE(e_KVAccountError)
Q_DECLARE_METATYPE(e_KVNetworkStatus)
Q_DECLARE_METATYPE(e_KVNetworkType)
Q_DECLARE_METATYPE(e_KVGUINotify)
Q_DECLARE_METATYPE(e_KVUser_Type)
Q_DECLARE_METATYPE(e_KVRoot)
Q_DECLARE_METATYPE(e_KVRestoreDataResult)
Q_DECLARE_METATYPE(e_KVRestoreMessage)
Q_DECLARE_METATYPE(e_KVModelType)
Q_DECLARE_METATYPE(e_KVRestoreOverwriteType)
Q_DECLARE_METATYPE(e_KVVersionningError)
Q_DECLARE_METATYPE(e_KVProxyError)
Q_DECLARE_METATYPE(s_computerInfo)
Q_DECLARE_METATYPE(s_KVBackupInfo)
Q_DECLARE_METATYPE(s_KVLoginInfo)
Q_DECLARE_METATYPE(s_KVData)
Q_DECLARE_METATYPE(s_KVDataSelection)
Q_DECLARE_METATYPE(s_KVTranslation)
Q_DECLARE_METATYPE(s_KVSSO_Conf)
