// One node of the system's own JSON value tree (the dialect of the entry files and the core options,
// and the writer of the HTTP JSON log). A node owns its children.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

enum e_KVJsonObjNodeType : int {
    KVJSON_NULL = 0,
    KVJSON_BOOL = 1,
    KVJSON_INTEGER = 2,
    KVJSON_DOUBLE = 3,
    KVJSON_STRING = 4,
    KVJSON_ARRAY = 5,
    KVJSON_OBJECT = 6,
};

class C_KVJsonObject
{
public:
    // Error of the writer: a node of a kind whose storage is missing.
    static constexpr int kErrorCorrupted = 1000;

    C_KVJsonObject();
    explicit C_KVJsonObject(bool value);
    explicit C_KVJsonObject(long long value);
    explicit C_KVJsonObject(long value);
    explicit C_KVJsonObject(int value);
    explicit C_KVJsonObject(short value);
    explicit C_KVJsonObject(unsigned long long value);
    explicit C_KVJsonObject(unsigned long value);
    explicit C_KVJsonObject(unsigned int value);
    explicit C_KVJsonObject(unsigned short value);
    explicit C_KVJsonObject(double value);
    explicit C_KVJsonObject(const QString& value);
    // The C string is read as Latin-1.
    explicit C_KVJsonObject(const char* value);
    // An empty array or object; any other kind gives a null node.
    explicit C_KVJsonObject(e_KVJsonObjNodeType type);
    // Deep copy; a null source gives a null node.
    explicit C_KVJsonObject(const C_KVJsonObject* source);
    ~C_KVJsonObject();

    C_KVJsonObject(const C_KVJsonObject&) = delete;
    C_KVJsonObject& operator=(const C_KVJsonObject&) = delete;

    // New empty containers owned by the caller.
    static C_KVJsonObject* NewArray();
    static C_KVJsonObject* NewObject();

    // Getters never convert between kinds: the wrong kind gives the neutral value.
    e_KVJsonObjNodeType GetType() const { return m_type; }
    bool GetBool() const;
    long long GetInteger() const;
    double GetDouble() const;
    QString GetString() const;
    int GetArraySize() const;
    // The node keeps ownership of what these return; null for the wrong kind or a bad index.
    C_KVJsonObject* GetArrayAt(int index) const;
    QStringList GetObjectKeys() const;
    C_KVJsonObject* GetObjectValue(const QString& name) const;

    // Only on an integer node.
    bool SetInteger(long long value);

    // The node-taking adds take ownership in every case: on a node of the wrong kind the value is
    // destroyed, so the usual Add(name, new C_KVJsonObject(...)) never leaks. A member of the same
    // name is replaced and destroyed.
    void AddToObject(const QString& name, C_KVJsonObject* value);
    void AddToObject(const QString& name, const QString& value);
    void AddToObject(const QString& name, const char* value);
    void AddToObject(const QString& name, bool value);
    void AddToObject(const QString& name, long long value);
    void AddToObject(const QString& name, long value);
    void AddToObject(const QString& name, int value);
    void AddToObject(const QString& name, short value);
    void AddToObject(const QString& name, unsigned long long value);
    void AddToObject(const QString& name, unsigned long value);
    void AddToObject(const QString& name, unsigned int value);
    void AddToObject(const QString& name, unsigned short value);
    void AddToObject(const QString& name, double value);

    void AppendToArray(C_KVJsonObject* value);
    void AppendToArray(const QString& value);
    void AppendToArray(const char* value);
    void AppendToArray(bool value);
    void AppendToArray(long long value);
    void AppendToArray(long value);
    void AppendToArray(int value);
    void AppendToArray(short value);
    void AppendToArray(unsigned long long value);
    void AppendToArray(unsigned long value);
    void AppendToArray(unsigned int value);
    void AppendToArray(unsigned short value);
    void AppendToArray(double value);
    void PrependToArray(C_KVJsonObject* value);

    bool RemoveFromObject(const QString& name);
    bool EmptyArray();

    // Always a new node owned by the caller: the parsed top-level object or array, or a null node
    // when the text does not parse. The buffer is UTF-8; a leading byte-order mark is skipped.
    static C_KVJsonObject* FromJsonBuffer(const unsigned char* data, int length);
    static C_KVJsonObject* FromJsonString(const QString& text);

    QString ToJsonString();
    // UTF-8 of ToJsonString(), kept until this node itself changes (changes made directly on a
    // child are not seen: write the text again through ToJsonString() after those).
    char* GetJsonBuffer();
    int GetJsonBufferSize();

    int GetLastError() const { return m_lastError; }
    QString GetLastErrorString() const;

private:
    void Write(QString& out, int depth);
    void Store(const QString& name, C_KVJsonObject* value);

    QByteArray m_textCache;
    e_KVJsonObjNodeType m_type = KVJSON_NULL;
    QMap<QString, C_KVJsonObject*>* m_object = nullptr;
    QList<C_KVJsonObject*>* m_array = nullptr;
    QString* m_string = nullptr;
    long long m_integer = 0;
    double m_double = 0.0;
    int m_lastError = 0;
    int m_errorLine = 1;
};
