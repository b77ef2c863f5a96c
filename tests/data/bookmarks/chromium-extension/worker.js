// Adds the fixture's bookmarks once, through the browser's own bookmarks service.
(async () => {
  const bar = "1", other = "2";
  const existing = await chrome.bookmarks.search({ url: "https://example.com/a/b/" });
  if (existing.length) return;
  await chrome.bookmarks.create({ parentId: bar, title: "Trailing slash", url: "https://example.com/a/b/" });
  const work = await chrome.bookmarks.create({ parentId: bar, title: "Work/Projects" });
  await chrome.bookmarks.create({ parentId: work.id, title: "Spec", url: "https://work.example/spec/" });
  await chrome.bookmarks.create({ parentId: other, title: "L'été \"à\" Zürich ☕", url: "https://example.org/caf%C3%A9?q=1" });
  await chrome.bookmarks.create({ parentId: other, title: "", url: "https://notitle.example/" });
  await chrome.bookmarks.create({ parentId: other, title: "A file", url: "file:///home/user/doc.pdf" });
})();
