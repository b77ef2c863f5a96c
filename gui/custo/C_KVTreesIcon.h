// The shared cache of the trees' item icons, owned by the GUI centre once start-up hands it over: a vector
// of icons by index (the check trees read it by their items' icon indices) and an index by name. Lookups by
// file or extension are fixed here: there are no per-type system icons, every file gets icon 13.
#pragma once

#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QVector>

class C_KVTreesIcon
{
public:
    C_KVTreesIcon();
    virtual ~C_KVTreesIcon();
    C_KVTreesIcon(const C_KVTreesIcon&) = delete;
    C_KVTreesIcon& operator=(const C_KVTreesIcon&) = delete;

    // Cuts the sheet into kSheetRows rows of kSheetColumns cells of kCellSize, row by row from the
    // top-left, and appends one icon per cell, so that icon n is row n / 5, column n % 5; cells beyond a
    // smaller sheet give empty icons. Returns the number of icons added.
    int AddSheet(const QPixmap& sheet);

    // Both take the icon over and return its index.
    int AddIco(QIcon* icon);
    int AddIco(QIcon* icon, const QString& name);
    // Null for an index outside the vector.
    QIcon* GetIcon(int index) const;
    // The index recorded for the name, case ignored; -1 when none.
    int GetIcoIdx(const QString& name) const;

    int GetIconIndexExt(const QString&) const { return kFileIcon; }
    int GetIconIndexFile(const QString&) const { return kFileIcon; }
    int GetLargeIconIndexExt(const QString&) const { return kFileIcon; }
    int GetLargeIconIndexFile(const QString&) const { return kFileIcon; }
    QIcon* GetIconExt(const QString&) const { return GetIcon(kFileIcon); }
    QIcon* GetIconFile(const QString&) const { return GetIcon(kFileIcon); }
    QIcon* GetLargeIconExt(const QString&) const { return GetIcon(kFileIcon); }
    QIcon* GetLargeIconFile(const QString&) const { return GetIcon(kFileIcon); }
    int AddExtIco(const QString&) { return kFileIcon; }
    int AddFileIco(const QString&) { return kFileIcon; }
    int AddExtLargeIco(const QString&) { return kFileIcon; }
    int AddFileLargeIco(const QString&) { return kFileIcon; }
    // New pixmaps owned by the caller; nothing reads their content, so it is left transparent.
    QPixmap* ExtractFileIcon(const QString&) const { return NewPixmap(kCellSize); }
    QPixmap* ExtractExtIcon(const QString&) const { return NewPixmap(kCellSize); }
    QPixmap* ExtractFileLargeIcon(const QString&) const { return NewPixmap(kLargeSize); }
    QPixmap* ExtractExtLargeIcon(const QString&) const { return NewPixmap(kLargeSize); }

    // The vector itself, read by the check trees without owning it: the cache must outlive them.
    QVector<QIcon*>* GetIconList() { return &m_icons; }

    static constexpr int kCellSize = 16;
    static constexpr int kSheetColumns = 5;
    static constexpr int kSheetRows = 7;
    static constexpr int kLargeSize = 32;
    static constexpr int kFileIcon = 13;

private:
    static QPixmap* NewPixmap(int size);

    QHash<QString, int> m_names;
    QVector<QIcon*> m_icons;
};
