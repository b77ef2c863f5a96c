#include "core/KVSecretMask.h"

#include <QRegularExpression>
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

namespace {

// Only texts that name a secret somewhere are matched against the pairs.
bool MayHoldSecret(const QString& text)
{
    for (const QString& fragment : SecretFragments())
        if (text.contains(fragment, Qt::CaseInsensitive))
            return true;
    return false;
}

// A name, its separator ("=" or a single ":", not the "::" of a qualified C++ name) and a value
// that is quoted whole or ends at a blank or a delimiter; or a quoted name and a quoted value.
const QRegularExpression& PairPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"re("([^"\\]{1,64})"\s*:\s*("(?:[^"\\]|\\.)*"|[^\s,{}\[\]"]+)|)re"
                       R"re(\b([A-Za-z][A-Za-z0-9_.\-]{0,63})(\s*(?:=|:(?!:))\s*))re"
                       R"re(("[^"]*"|'[^']*'|[^\s&;,|"'<>]+))re"));
    return pattern;
}

} // namespace

QString MaskSecretsInText(const QString& text)
{
    if (!MayHoldSecret(text))
        return text;
    const QString mask = QLatin1String(KVSECRET_MASK);
    QString out;
    int done = 0;
    int from = 0;
    for (;;) {
        const QRegularExpressionMatch match = PairPattern().match(text, from);
        if (!match.hasMatch())
            break;
        const bool quotedName = match.capturedStart(1) >= 0;
        const int value = quotedName ? 2 : 5;
        const QString original = match.captured(value);
        if (!IsSecretName(match.captured(quotedName ? 1 : 3)) || original == mask) {
            // The value of another name may itself hold pairs, as an address holds its query.
            from = match.capturedStart(value) + (quotedName ? 1 : 0);
            if (from <= match.capturedStart(0))
                from = match.capturedStart(0) + 1;
            continue;
        }
        out += text.midRef(done, match.capturedStart(value) - done);
        const QChar quote = original.at(0);
        if (original.size() >= 2 && (quote == QLatin1Char('"') || quote == QLatin1Char('\'')))
            out += quote + mask + quote;
        else if (quotedName)
            // A JSON member stays JSON.
            out += QLatin1Char('"') + mask + QLatin1Char('"');
        else
            out += mask;
        done = from = match.capturedEnd(value);
    }
    if (done == 0)
        return text;
    out += text.midRef(done);
    return out;
}
