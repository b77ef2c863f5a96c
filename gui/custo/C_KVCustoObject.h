// Base of every structured customisation value: a light view over one JSON node of the entry model,
// validated the first time anybody asks and answering its accessors from the node afterwards.
#pragma once

#include <QString>

class C_KVJsonObject;

class C_KVCustoObject
{
public:
    // The node stays the entry model's: a value never frees or copies it, and setters edit it in place.
    explicit C_KVCustoObject(C_KVJsonObject* node = nullptr);
    // A copy is always settled: the source is validated first (if it had not been) and its outcome copied.
    C_KVCustoObject(const C_KVCustoObject& other);
    C_KVCustoObject& operator=(const C_KVCustoObject& other);
    virtual ~C_KVCustoObject();

    // "" when the node is well formed, else the first problem found; both run the check once at most.
    virtual QString GetError() const;
    virtual bool isValid() const;
    virtual C_KVJsonObject* GetJSon() const;

protected:
    // The checks of the class; "" when the node passes them all.
    virtual QString Parse() const = 0;

    // The node's member when the value is validated, else null: accessors and setters read through it.
    C_KVJsonObject* Member(const QString& name) const;
    // Optional members of the skin values; the flag tells whether the member was given.
    QString StringMember(const QString& name, bool& present) const;
    bool BoolMember(const QString& name, bool& present) const;
    // On a validated value only: the old member is freed and the new one taken over; otherwise the new
    // one is freed. A null value changes nothing.
    void SetMember(const QString& name, C_KVJsonObject* value);

    C_KVJsonObject* m_node;
    mutable bool m_validated;
    mutable QString m_error;
};

// Shared checks of the value classes: "" or the problem of a member or element.
namespace kvcusto {
// The 32-bit view of an entry integer.
int LowInt(long long value);
// A member that must be a string or a boolean, when it is present: " is null" or " is not a string/bool".
QString CheckString(const C_KVJsonObject* object, const QString& prefix, const QString& name);
QString CheckBool(const C_KVJsonObject* object, const QString& prefix, const QString& name);
// Equality of an optional member read through an accessor with a presence flag: present on both
// sides with equal values, or absent on both.
template <class V, class R> bool SameMember(const V& left, const V& right, R (V::*get)(bool&) const)
{
    bool hasLeft = false;
    bool hasRight = false;
    const R leftValue = (left.*get)(hasLeft);
    const R rightValue = (right.*get)(hasRight);
    return hasLeft == hasRight && (!hasLeft || leftValue == rightValue);
}
// Replaces a member of an object node: the old node is freed, the new one taken over.
void ReplaceMember(C_KVJsonObject* object, const QString& name, C_KVJsonObject* value);
} // namespace kvcusto
