// What users keep beyond plain bookmarks, added through Firefox's own services: keywords (one with post
// data), separators, folders five deep, and folders whose order the user changed after adding them.
const resolve = arguments[arguments.length - 1];
const { PlacesUtils } = ChromeUtils.importESModule("resource://gre/modules/PlacesUtils.sys.mjs");
(async () => {
  const B = PlacesUtils.bookmarks;
  const SEP = { type: B.TYPE_SEPARATOR };
  await B.insertTree({ guid: B.toolbarGuid, children: [
    { title: "Keyword search", url: "https://search.example/?q=%s" },
    SEP,
    { title: "Keyword post", url: "https://post.example/find" },
    { title: "Plain", url: "https://plain.example/" },
  ] });
  await PlacesUtils.keywords.insert({ keyword: "ks", url: "https://search.example/?q=%s" });
  await PlacesUtils.keywords.insert({ keyword: "kp", url: "https://post.example/find", postData: "q=%s&lang=en" });
  await B.insertTree({ guid: B.menuGuid, children: [
    { title: "Ordered", type: B.TYPE_FOLDER, children: [
      { title: "One", url: "https://ordered.example/1" },
      SEP,
      { title: "Two", url: "https://ordered.example/2" },
      { title: "Three", url: "https://ordered.example/3" },
      SEP,
      { title: "Inner", type: B.TYPE_FOLDER, children: [
        { title: "Inner A", url: "https://ordered.example/inner/a" },
        SEP,
        { title: "Inner B", url: "https://ordered.example/inner/b" },
      ] },
      { title: "Four", url: "https://ordered.example/4" },
      SEP,
      { title: "Five", url: "https://ordered.example/5" },
    ] },
    { title: "L1", type: B.TYPE_FOLDER, children: [
      { title: "L2", type: B.TYPE_FOLDER, children: [
        { title: "L3", type: B.TYPE_FOLDER, children: [
          { title: "L4", type: B.TYPE_FOLDER, children: [
            { title: "L5", type: B.TYPE_FOLDER, children: [
              { title: "Deep one", url: "https://deep.example/1" },
              SEP,
              { title: "Deep two", url: "https://deep.example/2" },
            ] },
          ] },
        ] },
      ] },
    ] },
  ] });
  // The user's own order: "Five" moved to the top of "Ordered", "Three" before "Two", and "L1" above
  // "Ordered" in the menu.
  const ordered = (await B.search({ title: "Ordered" }))[0];
  const five = (await B.search({ url: "https://ordered.example/5" }))[0];
  await B.update({ guid: five.guid, parentGuid: ordered.guid, index: 0 });
  const three = (await B.search({ url: "https://ordered.example/3" }))[0];
  const two = (await B.search({ url: "https://ordered.example/2" }))[0];
  await B.update({ guid: three.guid, parentGuid: ordered.guid, index: two.index });
  const l1 = (await B.search({ title: "L1" }))[0];
  await B.update({ guid: l1.guid, parentGuid: B.menuGuid, index: 0 });
  resolve("added");
})().catch(e => resolve("error: " + e));
