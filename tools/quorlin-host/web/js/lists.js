// The list boxes: a table per group of rows, each group a tree the person opens.
//
// The route and firewall lists can hold tens of thousands of rows. Their groups are drawn
// as people read them: the rows only while the tree is open, and then only the rows in
// view (the table keeps the scroll height of the whole list), with a filter box. A group
// resent unchanged keeps its element and costs a comparison of its texts.

const LIST_NAMES = {
  overview_stat_outlinelistbox: "Overview",
  stat_outlinelistbox: "Details",
  routes_outlinelistbox: "Routes",
  firewall_outlinelistbox: "Firewall rules",
};
const WINDOWED = new Set(["routes_outlinelistbox", "firewall_outlinelistbox"]);
const OVERSCAN = 8; // rows drawn beyond each edge of the view

const rowCells = (r) => kids(r, "listrowcolumn").map((c) => attr(c, "label"));
// A long list's row as it is kept: its one text, or the texts of its columns.
const packedCells = (r) => { const cells = rowCells(r); return cells.length === 1 ? cells[0] : cells; };
const unpacked = (row) => (typeof row === "string" ? [row] : row);

// In the page's tree of the screen a long list keeps its rows packed: each of its groups
// (and the list itself, for rows outside a group) holds one {n: "packed", rows} in place of
// its row nodes, so that tens of thousands of row objects are not kept. `node`: a node of
// the screen as the host sent it (the page, or one of its children).
// The packed node comes after the container's other children; it is marked "mixed" when
// the host had put rows before some of them (the host's child numbers then do not map onto
// it, see spliceRows).
function packLists(node) {
  if (node.n === "page") for (const c of node.c || []) packLists(c);
  if (!WINDOWED.has(attr(node, "id"))) return node;
  packContainer(node);
  kids(node, "listgroup").forEach(packContainer);
  return node;
}
function packContainer(container) {
  const children = container.c || [];
  const first = children.findIndex((c) => c.n === "listrow");
  if (first < 0) return;
  const others = children.filter((c) => c.n !== "listrow");
  const packed = { n: "packed", rows: kids(container, "listrow").map(packedCells) };
  if (others.length !== first) packed.mixed = true;
  container.c = others.concat(packed);
}

// Applies a "rows" patch (the host's ScreenPatch.h) to `list`, a child of the page's tree:
// of the children of the node at the patch's path below the list, `count` from `start`
// are replaced by `rows`. In a packed container the host's numbers count the other
// children first, then the rows. False when the patch does not fit the tree.
function spliceRows(list, p) {
  const windowed = WINDOWED.has(attr(list, "id"));
  let node = list;
  for (const at of p.path.slice(1)) {
    const children = node.c || [];
    const packed = children.length && children[children.length - 1].n === "packed";
    if (!(at < children.length - (packed ? 1 : 0))) return false;
    node = children[at];
  }
  return spliceChildren(node, windowed && p.path.length <= 2, p.start, p.count, p.rows);
}

function spliceChildren(container, packs, start, count, rows) {
  const children = container.c || (container.c = []);
  const last = children[children.length - 1];
  const packed = last && last.n === "packed" ? last : null;
  const isRow = (r) => r.n === "listrow";
  if (!packed) {
    if (start + count > children.length) return false;
    children.splice(start, count, ...rows);
    if (packs) {
      packContainer(container);
      if (container.n !== "listgroup") rows.filter((r) => r.n === "listgroup").forEach(packContainer);
    }
    return true;
  }
  const lead = children.length - 1;
  if (packed.mixed) return false;
  if (start >= lead && rows.every(isRow)) {
    const from = start - lead;
    if (from + count > packed.rows.length) return false;
    // A new array: the list drawn compares its rows with the tree's by identity first.
    packed.rows = packed.rows.slice(0, from).concat(rows.map(packedCells), packed.rows.slice(from + count));
    if (!packed.rows.length) children.pop();
    return true;
  }
  if (start + count > lead || rows.some(isRow)) return false;
  children.splice(start, count, ...rows);
  if (container.n !== "listgroup") rows.filter((r) => r.n === "listgroup").forEach(packContainer);
  return true;
}
const packedRows = (container) => { const p = kids(container, "packed")[0]; return p ? p.rows : kids(container, "listrow").map(packedCells); };

function list(n, popup) {
  const head = kids(n, "listhead")[0];
  const headers = head ? (head.c || []).map((c) => attr(c, "label")) : [];
  const columns = Number(attr(n, "num_columns")) || 1;
  const base = attr(n, "id");
  const windowed = WINDOWED.has(base);
  const table = (rows, caption) =>
    h("table", {},
      caption ? h("caption", { class: "visually-hidden" }, caption) : null,
      headers.length ? h("thead", {}, h("tr", {}, headers.map((t) => h("th", { scope: "col" }, t)))) : null,
      h("tbody", {}, rows.map((r) => h("tr", { id: cid(popup, base + "-" + attr(r, "id")) },
        rowCells(r).map((c, i) => (i === 0 && columns === 2 ? h("th", { scope: "row" }, c) : h("td", {}, c)))))));
  const groups = kids(n, "listgroup").map((g) => {
    const caption = kids(g, "listrowcolumn")[0];
    return { id: attr(g, "id"), title: caption ? attr(caption, "label") : attr(g, "id"), rows: windowed ? packedRows(g) : kids(g, "listrow") };
  });
  const loose = windowed ? packedRows(n) : kids(n, "listrow");
  if (windowed && loose.length) groups.push({ id: "rows", title: LIST_NAMES[base] || base, rows: loose });
  const open = base === "overview_stat_outlinelistbox";
  const parts = groups.map((g) => {
    const id = cid(popup, base + "-" + g.id);
    if (windowed) return windowedGroup(id, g.title, headers, g.rows);
    return h("details", { id, open }, h("summary", {}, g.title + " (" + g.rows.length + ")"), table(g.rows, g.title));
  });
  if (!windowed && loose.length) parts.push(table(loose));
  if (!groups.length && !loose.length) parts.push(h("p", { class: "empty" }, headers.length ? "No entries." : "None."));
  const name = LIST_NAMES[base] || base;
  return h("div", common(n, popup, { class: "list", role: "group", "aria-label": name }),
    h("div", { class: "list-title", "aria-hidden": "true" }, name), parts);
}

function sameRows(a, b) {
  if (a === b) return true;
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) {
    const x = a[i], y = b[i];
    if (x === y) continue;
    if (typeof x === "string" || typeof y === "string" || x.length !== y.length) return false;
    for (let j = 0; j < x.length; j++) if (x[j] !== y[j]) return false;
  }
  return true;
}

// One group of a long list. Its state lives on the element: the rows' texts, the filter,
// the rows that pass it.
function windowedGroup(id, title, headers, rows) {
  const filterId = id + "-filter";
  const filter = h("input", { type: "search", id: filterId, autocomplete: "off", "aria-controls": id + "-rows" });
  const count = h("span", { class: "count", "aria-live": "polite" });
  const body = h("tbody", {});
  const tableEl = h("table", { id: id + "-rows" },
    h("caption", { class: "visually-hidden" }, title),
    headers.length ? h("thead", {}, h("tr", { "aria-rowindex": 1 }, headers.map((t) => h("th", { scope: "col" }, t)))) : null,
    body);
  const view = h("div", { class: "viewport", tabindex: 0, role: "region", "aria-label": title + ": rows" }, tableEl);
  const summary = h("summary", {}, title + " (" + rows.length + ")");
  const el = h("details", { id, class: "windowed", open: opened.get(id) || false }, summary,
    h("div", { class: "list-tools" }, h("label", { for: filterId }, "Filter"), filter, count), view);
  const g = { rows, shown: rows, query: "", rowHeight: 0, drawn: "" };
  const refilter = () => {
    const q = g.query;
    g.shown = q ? g.rows.filter((r) => unpacked(r).some((c) => c.toLowerCase().includes(q))) : g.rows;
    count.textContent = q ? g.shown.length + " of " + g.rows.length + " shown" : "";
    if (view.scrollTop > g.shown.length * (g.rowHeight || 28)) view.scrollTop = 0;
    g.drawn = "";
    draw();
  };
  const draw = () => {
    if (!el.open) {
      if (body.firstChild) body.textContent = ""; // rows only while the tree is open
      g.drawn = "";
      return;
    }
    const rowHeight = g.rowHeight || 28;
    const first = Math.min(g.shown.length, Math.max(0, Math.floor(view.scrollTop / rowHeight) - OVERSCAN));
    const last = Math.min(g.shown.length, Math.ceil((view.scrollTop + (view.clientHeight || 320)) / rowHeight) + OVERSCAN);
    const key = first + ":" + last + ":" + g.shown.length;
    if (key === g.drawn) return;
    g.drawn = key;
    tableEl.setAttribute("aria-rowcount", g.shown.length + 1);
    const spacer = (rowsOf) => {
      const cell = h("td", { colspan: Math.max(1, headers.length) });
      cell.style.height = rowsOf * rowHeight + "px"; // through the style object: the page's policy allows no style attribute
      return h("tr", { class: "spacer", "aria-hidden": "true" }, cell);
    };
    const out = [spacer(first)];
    const offset = headers.length ? 2 : 1; // the header row is the first
    for (let i = first; i < last; i++)
      out.push(h("tr", { "aria-rowindex": i + offset }, unpacked(g.shown[i]).map((c) => h("td", {}, c))));
    out.push(spacer(g.shown.length - last));
    body.replaceChildren(...out);
    if (!g.rowHeight && last > first) {
      const measured = out[1].getBoundingClientRect().height;
      if (measured > 0 && Math.abs(measured - rowHeight) > 0.5) {
        g.rowHeight = measured;
        g.drawn = "";
        draw();
      } else if (measured > 0) g.rowHeight = measured;
    }
  };
  let frame = 0;
  view.addEventListener("scroll", () => { if (!frame) frame = requestAnimationFrame(() => { frame = 0; draw(); }); });
  el.addEventListener("toggle", () => { g.drawn = ""; draw(); });
  filter.addEventListener("input", () => { g.query = filter.value.trim().toLowerCase(); refilter(); });
  // A new screen hands its rows to the element already shown.
  el._keep = (fresh) => {
    if (fresh.id !== el.id) return false;
    const next = fresh._group.rows;
    if (summary.textContent !== fresh._group.summary) summary.textContent = fresh._group.summary;
    if (!sameRows(g.rows, next)) {
      g.rows = next;
      refilter();
    }
    return true;
  };
  el._group = { rows, summary: summary.textContent };
  return el;
}
