/*
 * Reads JSON text with a recursive descent over tokens. NextToken leaves one current token in the
 * members, and ReadValue, ReadArray and ReadObject consume it and fetch the next. Finished nodes
 * wait on a shared stack that owns them; a container takes the nodes above its starting height and
 * is pushed in their place, so a good parse ends with one node. On failure the whole stack is
 * destroyed and the first error is kept with its line.
 */
#include "core/C_KVJsonObjectParser.h"

#include "core/C_KVJsonObject.h"

#include <cmath>
#include <utility>

namespace {
bool IsAsciiDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// Gives 0 to 15, or -1 for anything else, which ReadString uses to reject a bad escape.
int HexValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}
} // namespace

C_KVJsonObjectParser::~C_KVJsonObjectParser()
{
    Clear();
}

void C_KVJsonObjectParser::Clear()
{
    // Nodes still on the stack have no parent yet, so nothing else would free them. The error code
    // and line stay, which lets Parse clean up after a failure and still report it.
    for (C_KVJsonObject* node : m_stack)
        delete node;
    m_stack.clear();
    m_names.clear();
    delete m_result;
    m_result = nullptr;
}

QString C_KVJsonObjectParser::ErrorText(int code)
{
    switch (code) {
    case ERROR_NONE:
        return QString();
    case ERROR_SYNTAX:
        return QStringLiteral("Syntax error");
    case ERROR_UNEXPECTED_END:
        return QStringLiteral("Unexpected end");
    case ERROR_BAD_SEPARATOR:
        return QStringLiteral("Bad separator");
    case ERROR_ARRAY_CLOSE:
        return QStringLiteral("Missing closing bracket or separator");
    case ERROR_OBJECT_CLOSE:
        return QStringLiteral("Missing closing brace or separator");
    case ERROR_MISSING_COLON:
        return QStringLiteral("Missing ':' in object");
    case ERROR_STRING_EXPECTED:
        return QStringLiteral("String expected");
    case ERROR_NUMBER_EXPECTED:
        return QStringLiteral("Number expected");
    case ERROR_BAD_NUMBER:
        return QStringLiteral("Bad number");
    case ERROR_BAD_TYPE:
        return QStringLiteral("bad type in object");
    case ERROR_FATAL:
        return QStringLiteral("Unknown fatal error");
    case C_KVJsonObject::kErrorCorrupted:
        return QStringLiteral("Corrupted json object");
    default:
        return QStringLiteral("Undefined error");
    }
}

QString C_KVJsonObjectParser::GetLastErrorString() const
{
    if (m_error == ERROR_NONE)
        return QString();
    return ErrorText(m_error) + " line " + QString::number(m_line);
}

bool C_KVJsonObjectParser::Fail(int code)
{
    // The first error wins, so a caller may add FailEnd() after any failed NextToken: a bad
    // separator noted deeper down is not overwritten. The result is false so that callers can
    // return it directly.
    if (m_error == ERROR_NONE)
        m_error = code;
    return false;
}

bool C_KVJsonObjectParser::FailEnd()
{
    return Fail(ERROR_UNEXPECTED_END);
}

// Ownership passes to the caller, so a second call gives null until another text has been parsed.
C_KVJsonObject* C_KVJsonObjectParser::TakeResult()
{
    C_KVJsonObject* result = m_result;
    m_result = nullptr;
    return result;
}

bool C_KVJsonObjectParser::Parse(const QString& text)
{
    // A parser can be used again, but a result not taken by then is destroyed here.
    Clear();
    m_error = ERROR_NONE;
    m_line = 1;
    // The end mark lets the grammar see the end as an ordinary separator.
    m_text = text + QLatin1Char('#');
    // The length includes the end mark, so "{}" counts 3. An empty text still yields one token,
    // the mark, and fails as a syntax error.
    m_length = m_text.size();
    m_pos = 0;

    bool ok = NextToken();
    if (!ok)
        FailEnd();
    else if (!IsSeparator(SEP_OPEN_BRACE) && !IsSeparator(SEP_OPEN_BRACKET))
        ok = Fail(ERROR_SYNTAX);
    else
        ok = ReadValue(0) && (NextToken() || FailEnd());
    // Each container replaces its children by itself, so exactly one node must be left.
    if (ok && m_stack.size() != 1)
        ok = Fail(ERROR_FATAL);
    if (ok) {
        m_result = m_stack.back();
        m_stack.clear();
    }
    m_text.clear();
    m_token.clear();
    if (!ok)
        Clear();
    return ok;
}

// Moves to the next token and describes it in the members. False means that there is none; an
// error code is set only for a fault found here, and callers add the unexpected end for the rest.
bool C_KVJsonObjectParser::NextToken()
{
    const QChar* text = m_text.constData();
    for (;;) {
        while (m_pos < m_length && text[m_pos].isSpace()) {
            if (text[m_pos] == QLatin1Char('\n'))
                ++m_line;
            ++m_pos;
        }
        // Reset first, so that a false return leaves no former token looking current.
        m_tokenKind = TOKEN_NONE;
        m_separator = SEP_NONE;
        if (m_pos >= m_length)
            return false;

        const QChar c = text[m_pos];
        // Any word is accepted as a token; ReadValue decides whether it is one of the three
        // literals.
        if (c.isLetter()) {
            const int start = m_pos;
            while (m_pos < m_length && (text[m_pos].isLetter() || text[m_pos].isDigit()))
                ++m_pos;
            m_tokenStart = start;
            m_tokenLength = m_pos - start;
            m_tokenKind = TOKEN_IDENTIFIER;
            return true;
        }
        // This scan only finds where the number ends, and digits may be missing. A lone "-"
        // becomes a token here and is refused when ReadValue converts it.
        if (IsAsciiDigit(c) || c == QLatin1Char('-')) {
            const int start = m_pos;
            if (text[m_pos] == QLatin1Char('-'))
                ++m_pos;
            while (m_pos < m_length && IsAsciiDigit(text[m_pos]))
                ++m_pos;
            if (m_pos < m_length && text[m_pos] == QLatin1Char('.')) {
                ++m_pos;
                while (m_pos < m_length && IsAsciiDigit(text[m_pos]))
                    ++m_pos;
            }
            if (m_pos < m_length && (text[m_pos] == QLatin1Char('e') || text[m_pos] == QLatin1Char('E'))) {
                ++m_pos;
                if (m_pos < m_length && (text[m_pos] == QLatin1Char('+') || text[m_pos] == QLatin1Char('-')))
                    ++m_pos;
                while (m_pos < m_length && IsAsciiDigit(text[m_pos]))
                    ++m_pos;
            }
            m_tokenStart = start;
            m_tokenLength = m_pos - start;
            m_tokenKind = TOKEN_NUMBER;
            return true;
        }
        if (c == QLatin1Char('"'))
            return ReadString();

        int separator = SEP_NONE;
        switch (c.unicode()) {
        case '{':
            separator = SEP_OPEN_BRACE;
            break;
        case '}':
            separator = SEP_CLOSE_BRACE;
            break;
        case '[':
            separator = SEP_OPEN_BRACKET;
            break;
        case ']':
            separator = SEP_CLOSE_BRACKET;
            break;
        case ':':
            separator = SEP_COLON;
            break;
        case ',':
            separator = SEP_COMMA;
            break;
        case '#':
            separator = SEP_END;
            break;
        default:
            break;
        }
        if (separator != SEP_NONE) {
            ++m_pos;
            m_tokenKind = TOKEN_SEPARATOR;
            m_separator = separator;
            return true;
        }
        if (c == QLatin1Char('/') && m_pos + 1 < m_length && text[m_pos + 1] == QLatin1Char('*')) {
            // Line feeds inside a comment are not counted.
            const int close = m_text.indexOf(QLatin1String("*/"), m_pos + 2);
            if (close < 0) {
                m_pos = m_length;
                return false;
            }
            m_pos = close + 2;
            continue;
        }
        return Fail(ERROR_BAD_SEPARATOR);
    }
}

// Starts on the opening quote and leaves the position behind the closing one. The decoded text
// goes into m_token, as escapes make it differ from the source.
bool C_KVJsonObjectParser::ReadString()
{
    const QChar* text = m_text.constData();
    ++m_pos;
    QString value;
    for (;;) {
        // Copy the run up to the next quote or escape at once.
        const int start = m_pos;
        while (m_pos < m_length && text[m_pos] != QLatin1Char('"') && text[m_pos] != QLatin1Char('\\')) {
            if (text[m_pos] == QLatin1Char('\n'))
                ++m_line;
            ++m_pos;
        }
        value.append(text + start, m_pos - start);
        // An unclosed string runs over the end mark to the very end, which is how it is noticed.
        if (m_pos >= m_length)
            return Fail(ERROR_UNEXPECTED_END);
        // The step passes the quote or the backslash in either case, so after a backslash the
        // position is on the escaped character.
        if (text[m_pos++] == QLatin1Char('"'))
            break;
        if (m_pos >= m_length)
            return Fail(ERROR_UNEXPECTED_END);
        const QChar escaped = text[m_pos++];
        switch (escaped.unicode()) {
        case 'b':
            value += QLatin1Char('\b');
            break;
        case 'f':
            value += QLatin1Char('\f');
            break;
        case 'n':
            value += QLatin1Char('\n');
            break;
        case 'r':
            value += QLatin1Char('\r');
            break;
        case 't':
            value += QLatin1Char('\t');
            break;
        case 'u': {
            ushort code = 0;
            for (int i = 0; i < 4; ++i) {
                if (m_pos >= m_length)
                    return Fail(ERROR_UNEXPECTED_END);
                const int digit = HexValue(text[m_pos]);
                if (digit < 0)
                    return Fail(ERROR_BAD_ESCAPE);
                // Each digit moves the former ones up by four bits: "0041" goes through 0, 0, 4
                // and 0x41, which is "A". A surrogate pair written as two escapes joins up by
                // itself, because each adds one UTF-16 unit.
                code = static_cast<ushort>((code << 4) | digit);
                ++m_pos;
            }
            value += QChar(code);
            break;
        }
        // The character stands for itself, which covers the quote, the backslash and the slash,
        // but also lets unknown escapes through: "\q" gives "q".
        default:
            if (escaped == QLatin1Char('\n'))
                ++m_line;
            value += escaped;
            break;
        }
    }
    m_token = std::move(value);
    m_tokenKind = TOKEN_STRING;
    return true;
}

// Takes ownership in either case: with the stack full the node is deleted, as the caller keeps no
// pointer to it.
bool C_KVJsonObjectParser::Push(C_KVJsonObject* node)
{
    if (static_cast<int>(m_stack.size()) >= kStackSize) {
        delete node;
        return Fail(ERROR_FATAL);
    }
    m_stack.push_back(node);
    return true;
}

// Expects the first token of the value to be current already. On success exactly one more node is
// on the stack, and the token after the value has not been read.
bool C_KVJsonObjectParser::ReadValue(int depth)
{
    // A view into m_text without a copy, meaningful for words and numbers; strings use m_token
    // instead.
    const QStringRef word = m_text.midRef(m_tokenStart, m_tokenLength);
    switch (m_tokenKind) {
    case TOKEN_IDENTIFIER:
        if (word == QLatin1String("true"))
            return Push(new C_KVJsonObject(true));
        if (word == QLatin1String("false"))
            return Push(new C_KVJsonObject(false));
        if (word == QLatin1String("null"))
            return Push(new C_KVJsonObject());
        return Fail(ERROR_BAD_TYPE);
    case TOKEN_STRING:
        return Push(new C_KVJsonObject(m_token));
    case TOKEN_NUMBER: {
        bool ok = false;
        // Integers are tried first, so "12" stays exact. "1e3" is no integer and becomes the
        // double 1000, as does 9223372036854775808, one too large for 64 bits, with a double's
        // precision.
        const long long integer = word.toLongLong(&ok, 10);
        if (ok)
            return Push(new C_KVJsonObject(integer));
        const double real = word.toDouble(&ok);
        if (ok && std::isfinite(real))
            return Push(new C_KVJsonObject(real));
        return Fail(ERROR_BAD_NUMBER);
    }
    case TOKEN_SEPARATOR:
        if (m_separator == SEP_OPEN_BRACE)
            return ReadObject(depth + 1);
        if (m_separator == SEP_OPEN_BRACKET)
            return ReadArray(depth + 1);
        // A comma or closing mark where a value must stand ends here, so "[1,]" is refused.
        return Fail(ERROR_SYNTAX);
    default:
        return Fail(ERROR_FATAL);
    }
}

bool C_KVJsonObjectParser::ReadArray(int depth)
{
    // Bounds the recursion, so deeply nested text fails with an error instead of exhausting the
    // call stack.
    if (depth > kMaxDepth)
        return Fail(ERROR_FATAL);
    // Elements of this array are the nodes from this height up; those below belong to containers
    // still open.
    const size_t base = m_stack.size();
    if (!NextToken())
        return FailEnd();
    if (!IsSeparator(SEP_CLOSE_BRACKET)) {
        for (;;) {
            // Elements read so far stay on the stack after a failure, and Parse destroys them.
            if (!ReadValue(depth))
                return false;
            if (!NextToken())
                return FailEnd();
            if (IsSeparator(SEP_CLOSE_BRACKET))
                break;
            if (!IsSeparator(SEP_COMMA))
                return Fail(ERROR_ARRAY_CLOSE);
            if (!NextToken())
                return FailEnd();
        }
    }
    C_KVJsonObject* array = C_KVJsonObject::NewArray();
    for (size_t i = base; i < m_stack.size(); ++i)
        array->AppendToArray(m_stack[i]);
    // The array owns the elements now, so their pointers are dropped without deleting. With 2
    // nodes below, "[7,8]" grows the stack to 4, shrinks it to 2 and leaves 3 after the push.
    m_stack.resize(base);
    return Push(array);
}

bool C_KVJsonObjectParser::ReadObject(int depth)
{
    if (depth > kMaxDepth)
        return Fail(ERROR_FATAL);
    const size_t base = m_stack.size();
    // Names have a stack of their own, and nested objects remove theirs before returning, so the
    // name at nameBase + n belongs to the node at base + n.
    const int nameBase = m_names.size();
    if (!NextToken())
        return FailEnd();
    if (!IsSeparator(SEP_CLOSE_BRACE)) {
        for (;;) {
            if (m_tokenKind != TOKEN_STRING)
                return Fail(ERROR_STRING_EXPECTED);
            // Copied before the value is read, because a string inside the value overwrites
            // m_token.
            m_names.append(m_token);
            if (!NextToken())
                return FailEnd();
            if (!IsSeparator(SEP_COLON))
                return Fail(ERROR_MISSING_COLON);
            if (!NextToken())
                return FailEnd();
            if (!ReadValue(depth))
                return false;
            if (!NextToken())
                return FailEnd();
            if (IsSeparator(SEP_CLOSE_BRACE))
                break;
            if (!IsSeparator(SEP_COMMA))
                return Fail(ERROR_OBJECT_CLOSE);
            if (!NextToken())
                return FailEnd();
        }
    }
    // Stored last first, so that a repeated name keeps its first value.
    C_KVJsonObject* object = C_KVJsonObject::NewObject();
    // For {"a":1,"b":2,"a":3} the order is 3, 2, 1: the last step replaces the "a" holding 3, and
    // AddToObject destroys that node. The name index is one less than i counts, as i runs one
    // ahead of the node.
    for (size_t i = m_stack.size(); i > base; --i)
        object->AddToObject(m_names.at(nameBase + static_cast<int>(i - base) - 1), m_stack[i - 1]);
    m_stack.resize(base);
    m_names.erase(m_names.begin() + nameBase, m_names.end());
    return Push(object);
}
