// Everything Firefox itself shows, in its own order: "folder path | index | kind | title | url |
// keyword | post data", from its bookmarks tree and its keywords service.
const resolve = arguments[arguments.length - 1];
const { PlacesUtils } = ChromeUtils.importESModule("resource://gre/modules/PlacesUtils.sys.mjs");
(async () => {
  const tree = await PlacesUtils.promiseBookmarksTree("");
  const lines = [];
  const walk = async (node, path) => {
    if (node.guid !== PlacesUtils.bookmarks.rootGuid) {
      const kind = node.type === PlacesUtils.TYPE_X_MOZ_PLACE_SEPARATOR ? "separator"
        : node.type === PlacesUtils.TYPE_X_MOZ_PLACE_CONTAINER ? "folder" : "bookmark";
      let keyword = "", postData = "";
      if (kind === "bookmark" && node.uri) {
        const entry = await PlacesUtils.keywords.fetch({ url: node.uri });
        if (entry) { keyword = entry.keyword; postData = entry.postData || ""; }
      }
      if (!(node.uri || "").startsWith("place:"))
        lines.push([path, node.index, kind, JSON.stringify(node.title || ""), node.uri || "", keyword, postData].join(" | "));
    }
    for (const child of node.children || [])
      await walk(child, node.guid === PlacesUtils.bookmarks.rootGuid ? "" : path + "/" + JSON.stringify(node.title || ""));
  };
  await walk(tree, "");
  resolve(lines);
})().catch(e => resolve("error: " + e));
