// Turns a text of the system's JSON dialect (block comments, raw control characters in strings, an
// object or array at the top level) into a C_KVJsonObject tree. One parser per text.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class C_KVJsonObject;

class C_KVJsonObjectParser
{
public:
    // Values pending in unfinished containers, and nesting of containers: deeper or larger texts
    // are refused rather than exhausting the stack.
    static constexpr int kStackSize = 10000;
    static constexpr int kMaxDepth = 512;

    enum e_Error : int {
        ERROR_NONE = 0,
        ERROR_SYNTAX = 1,
        ERROR_UNEXPECTED_END = 2,
        ERROR_BAD_SEPARATOR = 3,
        ERROR_ARRAY_CLOSE = 4,
        ERROR_OBJECT_CLOSE = 5,
        ERROR_MISSING_COLON = 6,
        ERROR_STRING_EXPECTED = 7,
        ERROR_NUMBER_EXPECTED = 8,
        ERROR_BAD_NUMBER = 9,
        ERROR_BAD_ESCAPE = 10,
        ERROR_BAD_TYPE = 11,
        ERROR_FATAL = 100,
    };

    C_KVJsonObjectParser() = default;
    ~C_KVJsonObjectParser();
    C_KVJsonObjectParser(const C_KVJsonObjectParser&) = delete;
    C_KVJsonObjectParser& operator=(const C_KVJsonObjectParser&) = delete;

    // True when the text holds an object or an array; what follows it is ignored as long as it
    // starts with a readable token.
    bool Parse(const QString& text);
    // The parsed tree, owned by the caller from then on; null unless the last Parse succeeded.
    C_KVJsonObject* TakeResult();

    int GetLastError() const { return m_error; }
    // Line of the fault, counted from 1.
    int GetLastErrorLine() const { return m_line; }
    // The fault's text, " line " and the line; empty when there was none.
    QString GetLastErrorString() const;
    static QString ErrorText(int code);

private:
    enum e_Token : int {
        TOKEN_NONE = 0,
        TOKEN_IDENTIFIER = 1,
        TOKEN_STRING = 2,
        TOKEN_NUMBER = 3,
        TOKEN_SEPARATOR = 4
    };
    enum e_Separator : int {
        SEP_NONE = 0,
        SEP_OPEN_BRACE = 1,
        SEP_CLOSE_BRACE = 2,
        SEP_OPEN_BRACKET = 3,
        SEP_CLOSE_BRACKET = 4,
        SEP_COLON = 5,
        SEP_COMMA = 6,
        SEP_END = 7,
    };

    void Clear();
    bool Fail(int code);
    // A read that found no token: the end of the text or an unclosed comment.
    bool FailEnd();
    bool NextToken();
    bool ReadString();
    bool ReadValue(int depth);
    bool ReadArray(int depth);
    bool ReadObject(int depth);
    bool Push(C_KVJsonObject* node);
    bool IsSeparator(int which) const { return m_tokenKind == TOKEN_SEPARATOR && m_separator == which; }

    int m_error = ERROR_NONE;
    int m_line = 1;
    std::vector<C_KVJsonObject*> m_stack;
    QStringList m_names;
    QString m_text;
    int m_length = 0;
    int m_pos = 0;
    // The text of a string token; identifiers and numbers are read in place.
    QString m_token;
    int m_tokenStart = 0;
    int m_tokenLength = 0;
    int m_tokenKind = TOKEN_NONE;
    int m_separator = SEP_NONE;
    C_KVJsonObject* m_result = nullptr;
};
