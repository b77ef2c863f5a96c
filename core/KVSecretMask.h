// Keeps secrets out of the logs: which names hold passwords, tickets, keys and account records, and
// the masking of their values in texts about to be logged.
#pragma once

#include <QString>

// What a logged secret is written as.
inline const char* const KVSECRET_MASK = "****";

// A setting, field or member name whose value must never be logged (case-insensitive).
bool IsSecretName(const QString& name);
// The value as it may be logged under that name: the value itself, or the mask.
QString LoggableValue(const QString& name, const QString& value);
// The text with the value of every "name=value", "name: value" and "\"name\": \"value\"" pair of a
// secret name written as the mask (a value ends at a blank, "&", ";", ",", "|", a quote or the line
// end, or is quoted whole); everything else stays as it was. For free text such as log lines.
QString MaskSecretsInText(const QString& text);
// The JSON text with the value of every member of a secret name written as the mask; everything else,
// spacing and member order included, stays as it was. A text that is not JSON comes back unchanged.
QString MaskSecretsInJson(const QString& text);
