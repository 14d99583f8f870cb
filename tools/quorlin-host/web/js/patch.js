// Updates by difference: after the whole screen once, the host sends what each notice
// changed as patches of the screen (the ops are those of the host's ScreenPatch.h). The
// page keeps the screen as its tree, applies the patches to it and redraws only the parts
// they touch.

let tree = null; // the screen as the host sent it, patches applied; null until it has come

// Applies one patch event to the tree. Answers the parts of the page it touched (see
// page()), or null when it does not follow the tree's version or does not fit the tree:
// the page then needs the whole screen again. `touched.controls`: the page's children that
// were changed in place, by part; a part that changed otherwise is not in it.
function applyPatches(event) {
  if (!tree || event.from !== tree.version) return null;
  const touched = new Set();
  touched.controls = new Map();
  touched.whole = new Set(); // parts changed otherwise than in place
  const inPlace = (node) => {
    const part = partOf(node);
    touched.add(part);
    if (!touched.controls.has(part)) touched.controls.set(part, new Set());
    touched.controls.get(part).add(node);
  };
  const children = tree.page.c || (tree.page.c = []);
  for (const p of event.patches) {
    if (p.op === "screen") {
      for (const [k, v] of Object.entries(p)) if (k !== "op") tree[k] = v;
    } else if (p.op === "page") {
      tree.page = packLists(p.node);
      touched.add("all");
    } else if ((p.op === "control" && p.at < children.length) || (p.op === "add" && p.at === children.length)) {
      if (p.op === "control") touched.whole.add(partOf(children[p.at]));
      children[p.at] = packLists(p.node);
      touched.add(partOf(p.node));
      touched.whole.add(partOf(p.node));
    } else if (p.op === "rows") {
      const list = children[p.path[0]];
      if (!list || !spliceRows(list, p)) return null;
      inPlace(list);
    } else if (p.op === "close" || p.op === "popup") {
      const at = tree.popups.findIndex((q) => q.id === p.id);
      if (p.op === "close" && at < 0) return null;
      if (p.op === "close") tree.popups.splice(at, 1);
      else if (at >= 0) tree.popups[at].node = p.node;
      else tree.popups.push({ id: p.id, node: p.node });
    } else if (p.op === "history" && p.drop <= tree.history.length) {
      tree.history.splice(0, p.drop);
      for (const text of p.add) tree.history.push(text);
      touched.add("history");
    } else return null;
  }
  tree.version = event.to;
  return touched;
}
