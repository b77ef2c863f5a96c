// A font value {"font": {"font_name", "rgb", "size", optional "weight" and "style"}}: face, text colour,
// point size (-1 keeps the toolkit's size), weight (50 normal, 75 bold), style (0 normal, 1 italic,
// 2 oblique).
#pragma once

#include "gui/custo/C_KVCustoColor.h"

class C_KVCustoFont : public C_KVCustoObject
{
public:
    using C_KVCustoObject::C_KVCustoObject;

    // Defaults ("", 0, a colour over no node) until the value is validated. The colour is not
    // validated yet: callers ask its isValid() before its components.
    QString font_name() const;
    int size() const;
    C_KVCustoColor rgb() const;
    // The flag tells whether the member was given at all.
    int weight(bool& present) const;
    int style(bool& present) const;

    // These act whenever the value has a node, validated or not.
    void SetFontName(const QString& name);
    // A negative size or weight is stored as -1, a style outside 0-2 as 0.
    void SetSize(int size);
    void SetWeight(int weight);
    void SetStyle(int style);
    // Takes the node over in every case; it replaces "rgb" only when the value has a node.
    void SetRGB(C_KVJsonObject* rgb);
    // Only on a validated value whose colour is valid.
    void SetRGB(int red, int green, int blue);

    bool operator==(const C_KVCustoFont& other) const;
    bool operator!=(const C_KVCustoFont& other) const { return !(*this == other); }

protected:
    QString Parse() const override;

private:
    int OptionalInt(const QString& name, bool& present) const;
    void ReplaceInt(const QString& name, int value);
};
