// The four border widths of a nine-slice skin, always in the order left, right, top, bottom.
#pragma once

class C_KVPanelBorder
{
public:
    C_KVPanelBorder() = default;
    C_KVPanelBorder(int l, int r, int t, int b)
        : left(l)
        , right(r)
        , top(t)
        , bottom(b)
    {
    }

    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};
