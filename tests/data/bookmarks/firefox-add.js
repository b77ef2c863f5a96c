// The test bookmarks, added through Firefox's own bookmarks service: folder titles holding "/", an
// empty folder title inside "/X", URLs ending in "/", quotes and text beyond ASCII.
const resolve = arguments[arguments.length - 1];
const { PlacesUtils } = ChromeUtils.importESModule("resource://gre/modules/PlacesUtils.sys.mjs");
(async () => {
  const B = PlacesUtils.bookmarks;
  await B.insertTree({ guid: B.toolbarGuid, children: [
    { title: "Trailing slash", url: "https://example.com/a/b/" },
    { title: "L'été \"à\" Zürich ☕", url: "https://example.org/caf%C3%A9?q=1&r='2'" },
  ] });
  await B.insertTree({ guid: B.menuGuid, children: [
    { title: "Work/Projects", type: B.TYPE_FOLDER, children: [
      { title: "Spec", url: "https://work.example/spec/" },
      { title: "Tracker", url: "https://work.example/tracker" },
    ] },
    { title: "/X", type: B.TYPE_FOLDER, children: [
      { title: "", type: B.TYPE_FOLDER, children: [
        { title: "Inside the untitled folder", url: "https://empty.example/" },
      ] },
      { title: "In X", url: "https://x.example/" },
    ] },
    { title: "Work", type: B.TYPE_FOLDER, children: [
      { title: "Projects", type: B.TYPE_FOLDER, children: [
        { title: "Nested, not the folder with a slash", url: "https://work.example/nested" },
      ] },
    ] },
    { title: "News", type: B.TYPE_FOLDER, children: [
      { title: "Daily", type: B.TYPE_FOLDER, children: [
        { title: "Morning", url: "https://news.example/daily/" },
      ] },
      { title: "A/B in a bookmark's title", url: "https://news.example/a%2Fb" },
      { title: "日本語のタイトル", url: "https://xn--bcher-kva.example/" },
    ] },
  ] });
  await B.insertTree({ guid: B.unfiledGuid, children: [
    { title: "Port and path", url: "http://unfiled.example:8080/path/" },
    { title: "", url: "https://notitle.example/" },
    { title: "A file", url: "file:///home/user/doc.pdf" },
    { title: "Fragment", url: "https://example.com/page#section" },
    { title: "Bookmarklet", url: "javascript:void(document.title)" },
  ] });
  resolve("added");
})().catch(e => resolve("error: " + e));
