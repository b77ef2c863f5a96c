// One browser bookmark, as the bookmark vaults list it: stored on the service as "<ID>.xml", its ID
// a checksum of its path, name and address.
#pragma once

#include "data/C_KVDataInfo.h"

// The browser a bookmark comes from; follows the bookmark root vault the record belongs to.
enum e_KVBookmarkBrowser : int32_t {
    KVBOOKMARK_BROWSER_NONE = 0,
    KVBOOKMARK_BROWSER_FIREFOX3 = 1,
    KVBOOKMARK_BROWSER_CHROME = 2,
    KVBOOKMARK_BROWSER_SAFARI = 3,
};

class C_KVDataBookmarkInfo : public C_KVDataInfo
{
public:
    C_KVDataBookmarkInfo();
    // A bookmark without a name is shown by its address.
    C_KVDataBookmarkInfo(const QString& name, const QString& url, e_KVBookmarkBrowser browser);
    C_KVDataBookmarkInfo(const C_KVDataBookmarkInfo& other);
    ~C_KVDataBookmarkInfo() override;

    e_KVType GetType() const override { return KVTYPE_BOOKMARK; }
    bool GetCapability(e_KVDataCap) const override { return false; }
    I_KVDataInfo* Clone() const override;
    // Generated from the fields on the first read that finds it empty.
    const QString& GetID() const override;
    // A bookmark root vault also names the browser.
    void SetVaultID(int32_t vaultID) override;
    // The hash data tells where the bookmark sits; a stored bookmark without any was backed up before
    // that was kept, and is not backed up again for that alone.
    bool IsSameData(const I_KVDataInfo* other) const override;

    // The common conversion; a source carrying bookmark meta data gives the bookmark icon. Otherwise
    // only a bookmark source is taken, field by field.
    bool BuildFrom(const C_KVDataInfo* source, int32_t vaultID) override;

    QString ChildClassSerialize() const override;
    // Bookmark records have no old layout: version 0 is refused.
    bool ChildClassDeSerialize(QString& text, int version) override;
    QString BuildMetaData() const override;
    bool RestoreFromMetaData(const QString& meta) override;

    void GenerateID();

    const QString& GetName() const { return m_name; }
    void SetName(const QString& name) { m_name = name; }
    const QString& GetUrl() const { return m_url; }
    void SetUrl(const QString& url) { m_url = url; }
    e_KVBookmarkBrowser GetBrowser() const { return m_browser; }
    void SetBrowser(e_KVBookmarkBrowser browser) { m_browser = browser; }

private:
    QString MakeID() const;

    QString m_name;
    QString m_url;
    e_KVBookmarkBrowser m_browser;
};
