// Says every bookmark the browser shows, one console line each, as "folder path | title | url".
(async () => {
  const lines = [];
  const walk = (node, path) => {
    if (node.url) lines.push(path + " | " + JSON.stringify(node.title) + " | " + node.url);
    for (const child of node.children || [])
      walk(child, node.id === "0" ? "" : path + "/" + JSON.stringify(node.title));
  };
  for (const root of await chrome.bookmarks.getTree()) walk(root, "");
  for (const line of lines) console.log("KVBOOKMARK " + line);
  console.log("KVBOOKMARKS " + lines.length);
})();
