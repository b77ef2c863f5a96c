// A colour value {"rgb": [red, green, blue]}, each an integer 0-255; also the "rgb" member of a font.
#pragma once

#include "gui/custo/C_KVCustoObject.h"

class C_KVCustoColor : public C_KVCustoObject
{
public:
    using C_KVCustoObject::C_KVCustoObject;

    // Elements 0, 1, 2; 0 until the value is validated.
    int r() const;
    int g() const;
    int b() const;

    static bool IsRGB(int red, int green, int blue);

    // Only on a validated value; a component outside 0-255 stores black instead.
    void SetRGB(int red, int green, int blue);

    bool operator==(const C_KVCustoColor& other) const;
    bool operator!=(const C_KVCustoColor& other) const { return !(*this == other); }

protected:
    QString Parse() const override;

private:
    int Element(int index) const;
};
