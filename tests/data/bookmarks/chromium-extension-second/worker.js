// Adds the second profile's bookmarks once, through the browser's own bookmarks service: twelve in a
// folder of its own, beside the bar and the other bookmarks, with a name it shares with the first profile.
(async () => {
  const bar = "1", other = "2";
  const existing = await chrome.bookmarks.search({ url: "https://second.example/last" });
  if (existing.length) return;
  await chrome.bookmarks.create({ parentId: bar, title: "Trailing slash", url: "https://example.com/a/b/" });
  await chrome.bookmarks.create({ parentId: bar, title: "Second bar", url: "https://second.example/bar" });
  const travel = await chrome.bookmarks.create({ parentId: bar, title: "Travel" });
  for (let i = 1; i <= 6; ++i)
    await chrome.bookmarks.create({ parentId: travel.id, title: "Trip " + i, url: "https://second.example/trip/" + i });
  await chrome.bookmarks.create({ parentId: other, title: "Ünïcode ☂", url: "https://second.example/u" });
  await chrome.bookmarks.create({ parentId: other, title: "Another", url: "https://second.example/another" });
  await chrome.bookmarks.create({ parentId: other, title: "Last of the second profile", url: "https://second.example/last" });
})();
