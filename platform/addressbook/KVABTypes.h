// The names the address book's people are read and written by: the properties, the labels of the
// multi-values, the keys of an address, and the local and epoch forms of a modification date.
#pragma once

#include <QDateTime>
#include <QString>

enum e_KVABProperty : int {
    KVAB_UID,
    KVAB_FIRST_NAME,
    KVAB_LAST_NAME,
    KVAB_NICKNAME,
    KVAB_ORGANIZATION,
    KVAB_MODIFICATION_DATE,
    // Multi-values: e-mail and phone hold texts, address holds dictionaries of the address keys.
    KVAB_EMAIL,
    KVAB_PHONE,
    KVAB_ADDRESS,
};

// One label per value; a value of a kind without a label of its own is labelled "other".
inline const char* const KVAB_EMAIL_HOME_LABEL = "home";
inline const char* const KVAB_EMAIL_WORK_LABEL = "work";
inline const char* const KVAB_PHONE_HOME_LABEL = "home";
inline const char* const KVAB_PHONE_MOBILE_LABEL = "mobile";
inline const char* const KVAB_PHONE_WORK_LABEL = "work";
inline const char* const KVAB_ADDRESS_HOME_LABEL = "home";
inline const char* const KVAB_ADDRESS_WORK_LABEL = "work";
inline const char* const KVAB_OTHER_LABEL = "other";

inline const char* const KVAB_ADDRESS_STREET_KEY = "Street";
inline const char* const KVAB_ADDRESS_ZIP_KEY = "ZIP";
inline const char* const KVAB_ADDRESS_CITY_KEY = "City";

// "yyyy-MM-dd hh:mm:ss" in the system time zone, to the whole second; "" for an invalid date.
QString KVABDateLocalText(const QDateTime& date);
// Whole seconds since 1970-01-01 00:00 UTC.
qint64 KVABDateEpochSeconds(const QDateTime& date);
