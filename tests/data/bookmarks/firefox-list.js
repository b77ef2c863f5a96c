// Every bookmark Firefox itself shows, as "folder path | title | url", from its own bookmarks tree.
const resolve = arguments[arguments.length - 1];
const { PlacesUtils } = ChromeUtils.importESModule("resource://gre/modules/PlacesUtils.sys.mjs");
(async () => {
  const tree = await PlacesUtils.promiseBookmarksTree("");
  const lines = [];
  const walk = (node, path) => {
    if (node.uri && !node.uri.startsWith("place:"))
      lines.push(path + " | " + JSON.stringify(node.title || "") + " | " + node.uri);
    for (const child of node.children || [])
      walk(child, node.guid === PlacesUtils.bookmarks.rootGuid ? "" : path + "/" + JSON.stringify(node.title || ""));
  };
  walk(tree, "");
  resolve(lines);
})().catch(e => resolve("error: " + e));
