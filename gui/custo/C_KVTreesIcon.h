// The shared cache of the trees' item icons, owned by the GUI centre once start-up hands it over.
#pragma once

class C_KVTreesIcon
{
public:
    virtual ~C_KVTreesIcon() = default;
};
