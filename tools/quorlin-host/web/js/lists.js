// The list boxes: a table per group of rows, each group a tree the person opens.

const LIST_NAMES = {
  overview_stat_outlinelistbox: "Overview",
  stat_outlinelistbox: "Details",
  routes_outlinelistbox: "Routes",
  firewall_outlinelistbox: "Firewall rules",
};

function list(n, popup) {
  const head = kids(n, "listhead")[0];
  const headers = head ? (head.c || []).map((c) => attr(c, "label")) : [];
  const columns = Number(attr(n, "num_columns")) || 1;
  const table = (rows, caption) =>
    h("table", {},
      caption ? h("caption", { class: "visually-hidden" }, caption) : null,
      headers.length ? h("thead", {}, h("tr", {}, headers.map((t) => h("th", { scope: "col" }, t)))) : null,
      h("tbody", {}, rows.map((r) => h("tr", { id: cid(popup, attr(n, "id") + "-" + attr(r, "id")) },
        kids(r, "listrowcolumn").map((c, i) => (i === 0 && columns === 2 ? h("th", { scope: "row" }, attr(c, "label")) : h("td", {}, attr(c, "label"))))))));
  const groups = kids(n, "listgroup");
  const loose = kids(n, "listrow");
  const open = attr(n, "id") === "overview_stat_outlinelistbox";
  const parts = groups.map((g) => {
    const caption = kids(g, "listrowcolumn")[0];
    const title = caption ? attr(caption, "label") : attr(g, "id");
    const rows = kids(g, "listrow");
    return h("details", { id: cid(popup, attr(n, "id") + "-" + attr(g, "id")), open: open },
      h("summary", {}, title + " (" + rows.length + ")"), table(rows, title));
  });
  if (loose.length) parts.push(table(loose));
  if (!groups.length && !loose.length) parts.push(h("p", { class: "empty" }, headers.length ? "No entries." : "None."));
  const name = LIST_NAMES[attr(n, "id")] || attr(n, "id");
  return h("div", common(n, popup, { class: "list", role: "group", "aria-label": name }),
    h("div", { class: "list-title", "aria-hidden": "true" }, name), parts);
}
