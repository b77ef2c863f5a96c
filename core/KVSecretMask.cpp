#include "core/KVSecretMask.h"

#include <QStringList>

namespace {

// Name fragments of secrets: passwords, session tickets, the device identifier, keys, auto-login
// hashes, cookies and the settings that hold a whole login record.
const QStringList& SecretFragments()
{
    static const QStringList fragments = {
        QStringLiteral("pass"),
        QStringLiteral("pwd"),
        QStringLiteral("ticket"),
        QStringLiteral("secret"),
        QStringLiteral("token"),
        QStringLiteral("cookie"),
        QStringLiteral("key"),
        QStringLiteral("hash"),
        QStringLiteral("auth"),
        QStringLiteral("vexgardevice"),
        QStringLiteral("logininfo"),
        QStringLiteral("userinfo"),
    };
    return fragments;
}

// The end of the JSON string that opens at `start` (a quote), one past its closing quote; -1 when
// it never closes.
int StringEnd(const QString& text, int start)
{
    for (int i = start + 1; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\\'))
            ++i;
        else if (text.at(i) == QLatin1Char('"'))
            return i + 1;
    }
    return -1;
}

int SkipSpace(const QString& text, int i)
{
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return i;
}

// The end of the scalar that starts at `start` (number, true, false, null).
int ScalarEnd(const QString& text, int start)
{
    int i = start;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == QLatin1Char(',') || c == QLatin1Char('}') || c == QLatin1Char(']') || c.isSpace())
            break;
        ++i;
    }
    return i;
}

} // namespace

bool IsSecretName(const QString& name)
{
    const QString lower = name.toLower();
    for (const QString& fragment : SecretFragments())
        if (lower.contains(fragment))
            return true;
    return false;
}

QString LoggableValue(const QString& name, const QString& value)
{
    return IsSecretName(name) ? QString::fromLatin1(KVSECRET_MASK) : value;
}

QString MaskSecretsInJson(const QString& text)
{
    const QString mask = QLatin1Char('"') + QLatin1String(KVSECRET_MASK) + QLatin1Char('"');
    QString out;
    out.reserve(text.size());
    int i = 0;
    while (i < text.size()) {
        if (text.at(i) != QLatin1Char('"')) {
            out += text.at(i++);
            continue;
        }
        const int end = StringEnd(text, i);
        if (end < 0)
            return text;
        out += text.midRef(i, end - i);
        const int colon = SkipSpace(text, end);
        if (colon >= text.size() || text.at(colon) != QLatin1Char(':') || !IsSecretName(text.mid(i + 1, end - i - 2))) {
            i = end;
            continue;
        }
        // A member of a secret name: its value goes; an object or array is walked on, so that the
        // names inside it are judged one by one.
        const int value = SkipSpace(text, colon + 1);
        out += text.midRef(end, value - end);
        if (value >= text.size())
            return text;
        const QChar first = text.at(value);
        if (first == QLatin1Char('{') || first == QLatin1Char('[')) {
            i = value;
            continue;
        }
        const int valueEnd = first == QLatin1Char('"') ? StringEnd(text, value) : ScalarEnd(text, value);
        if (valueEnd < 0)
            return text;
        out += mask;
        i = valueEnd;
    }
    return out;
}
