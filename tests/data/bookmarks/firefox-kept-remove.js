// The loss, as the user makes it in Firefox: the folder "Ordered" removed with all it holds, and the
// two bookmarks with keywords removed (Firefox drops their keywords with them).
const resolve = arguments[arguments.length - 1];
const { PlacesUtils } = ChromeUtils.importESModule("resource://gre/modules/PlacesUtils.sys.mjs");
(async () => {
  const B = PlacesUtils.bookmarks;
  const ordered = (await B.search({ title: "Ordered" }))[0];
  await B.remove(ordered.guid);
  for (const url of ["https://search.example/?q=%s", "https://post.example/find"])
    for (const bookmark of await B.search({ url }))
      await B.remove(bookmark.guid);
  resolve("removed");
})().catch(e => resolve("error: " + e));
