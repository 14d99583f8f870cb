// Drawing a screen: the tile, menu, statistics, preferences and popups of the host's
// screen model.

const TILE = /^(simple_|tray_state_string$)/;
const STATS = /^(stat_|routes_|firewall_|overview_stat_)/;
const TILE_PLACED = /^(simple_tile_label|simple_headend_combobox|simple_action_btn|simple_status|simple_substatus_left|simple_substatus_right|simple_substatus_full)$/;

// The part of the page a child of the page's node is drawn in.
function partOf(c) {
  const id = attr(c, "id");
  if (c.n === "preferences") return "prefs";
  if (c.n === "menuitem") return "menu";
  if (c.n === "traystate") return "tray"; // shown in the tray
  if (TILE.test(id)) return "tile";
  if (STATS.test(id)) return "stats";
  return isControl(c.n) ? "others" : "none";
}

// The parts of the page that `touched` names (all when it is null); the tray's text always.
function page(view, touched) {
  const by = { tile: [], stats: [], menu: [], others: [], prefs: [], tray: [], none: [] };
  for (const c of view.page.c || []) by[partOf(c)].push(c);
  const want = (part) => !touched || touched.has("all") || touched.has(part);
  const drawnAll = (nodes) => nodes.map((c) => control(c));
  const prefs = by.prefs[by.prefs.length - 1];
  return {
    tile: want("tile") ? tileOf(by.tile) : null,
    menu: want("menu") ? h("div", { class: "row" }, by.menu.length ? drawnAll(by.menu) : h("p", { class: "empty" }, "No menu item.")) : null,
    stats: want("stats") ? h("div", {}, by.stats.length ? drawnAll(by.stats) : h("p", { class: "empty" }, "No statistics.")) : null,
    prefs: want("prefs") ? h("div", { class: "prefs" }, prefs && (prefs.c || []).length ? content(prefs) : h("p", { class: "empty" }, "No preferences.")) : null,
    others: want("others") ? h("div", {}, drawnAll(by.others)) : null,
    trayText: by.tray.length ? attr(by.tray[0], "value") : "",
  };
}

function tileOf(tile) {
  const find = (id) => tile.find((c) => attr(c, "id") === id);
  const drawn = (id) => (find(id) ? control(find(id)) : null);
  const line = (...ids) => h("div", { class: "tile-line" }, ids.map(drawn).filter(Boolean));
  const box = find("simple_headend_combobox");
  return h("div", { class: "tile-grid" },
    h("div", { class: "tile-line" },
      drawn("simple_tile_label"),
      box ? h("label", { for: cid(null, "simple_headend_combobox"), class: "visually-hidden" }, "Server") : null,
      drawn("simple_headend_combobox"),
      drawn("simple_action_btn")),
    line("simple_substatus_left", "simple_substatus_right"),
    line("simple_substatus_full"),
    tile.filter((c) => !TILE_PLACED.test(attr(c, "id"))).map((c) => control(c)));
}

const TITLES = { banner: "Login banner", file: "Save the statistics", certBlocked: "Connection blocked", certWarning: "Certificate warning", browser_plugin: "Sign in", url_launch: "Open a web page" };

function dialogFor(p) {
  const n = p.node;
  const pid = p.id || "notification";
  const type = attr(n, "type");
  const titleNode = kids(n, "title")[0];
  const title = titleNode ? attr(titleNode, "value") : TITLES[type] || "Message";
  const close = kids(n, "closebutton")[0];
  const body = [];
  const actions = [];
  if (type === "certWarning" || type === "certBlocked") body.push(h("p", {}, "Server: ", h("strong", {}, attr(n, "server"))));
  if (type === "certWarning" && attr(n, "certErrors")) body.push(h("ul", {}, attr(n, "certErrors").split("\n").map((e) => h("li", {}, e))));
  if (type === "url_launch") webPageRequest(p, body, actions);
  else body.push(content(n, p.id));
  if (type === "message") actions.push(h("button", { type: "button", class: "primary", "data-autofocus": "true", onclick: () => dismiss(p.id) }, "OK"));
  if (type === "file") {
    const fileNode = kids(n, "defaultFileName")[0];
    const fid = cid(pid, "path");
    body.push(h("label", { class: "field", for: fid }, "File", h("input", { id: fid, type: "text", value: fileNode ? attr(fileNode, "value") : "stats.txt", "data-focus": "true" })));
    actions.push(h("button", { type: "button", class: "primary", onclick: () => send({ host: "file_dialog", id: p.id, path: $(fid).value }) }, "Save"));
    actions.push(h("button", { type: "button", onclick: () => send({ host: "file_dialog", id: p.id, cancel: true }) }, "Cancel"));
  }
  if (p.id === SIGN_IN && signInProblem) body.unshift(h("p", { class: "field-error", role: "alert", id: cid(pid, "problem") }, h("span", { class: "sev-icon", "aria-hidden": "true" }), signInProblem));
  const titleId = "d-" + pid + "-title";
  const severity = severityOf(p);
  return h("dialog", { id: "d-" + pid, "aria-labelledby": titleId, "data-popup": p.id, "data-type": type, "data-severity": severity, hidden: attr(n, "show") === "false" },
    severity ? h("p", { class: "severity" }, h("span", { class: "sev-icon", "aria-hidden": "true" }), SEVERITY_WORDS[severity]) : null,
    h("h2", { id: titleId }, title),
    close ? control(close, p.id) : null,
    body,
    actions.length ? h("div", { class: "actions" }, actions) : null);
}

// A message says how grave it is by colour, by icon and in words. The plug-in marks a
// critical message as an error in its own popup.
const SEVERITY_WORDS = { info: "Information", warning: "Warning", error: "Error", critical: "Critical" };
function severityOf(p) {
  const severity = attr(p.node, "severity");
  if (!severity) return null;
  return p.id === "critical_popup" ? "critical" : SEVERITY_WORDS[severity] ? severity : "info";
}

// A failed sign-in: the error that comes while the sign-in dialog is open is shown inside
// it, next to the fields, and its own message box is closed.
const SIGN_IN = "credential_dialog";
let signInProblem = "";
const foldedMessages = new Set(); // message popups closed into the sign-in dialog

function foldSignInProblem(dialogs) {
  const signIn = dialogs.find((p) => p.id === SIGN_IN);
  if (!signIn) signInProblem = "";
  const kept = [];
  for (const p of dialogs) {
    const fold = signIn && attr(p.node, "type") === "message" && attr(p.node, "severity") === "error";
    if (!fold) {
      kept.push(p);
      continue;
    }
    const text = kids(p.node, "text")[0];
    signInProblem = text ? attr(text, "value") : "";
    if (!foldedMessages.has(p.id)) {
      foldedMessages.add(p.id);
      dismiss(p.id).then(() => foldedMessages.delete(p.id));
    }
  }
  return kept;
}

// The Theme preference, when the preferences have one; else the browser's own choice.
function applyTheme() {
  const theme = byId.get("/Theme");
  const value = theme ? comboValue(theme).toLowerCase() : "";
  if (value === "dark" || value === "light") document.documentElement.dataset.theme = value;
  else delete document.documentElement.dataset.theme;
}

// The tile's status line always says something: the plug-in's status, else the tray's
// text. Connected, it shows the time connected and the bytes each way, labelled as the
// overview labels them.
const CONNECTED = new Set(["Good", "Trusted"]);
const FACTS = ["id_time_connected", "id_bytes_sent", "id_bytes_recv"];

function tileStatus(view, trayText) {
  const status = byId.get("/simple_status");
  $("status-line").textContent = (status && attr(status, "value")) || trayText || "Not connected";
  const overview = byId.get("/overview_stat_outlinelistbox");
  const rows = overview ? (overview.c || []).flatMap((g) => kids(g, "listrow")) : [];
  const facts = FACTS.map((id) => rows.find((r) => attr(r, "id") === id)).filter(Boolean).map(rowCells);
  const show = CONNECTED.has(view.tray) && facts.length > 0;
  $("connected-facts").hidden = !show;
  replaceContent($("connected-facts"), show ? facts.map(([k, v]) => h("div", {}, h("dt", {}, k.replace(/:\s*$/, "")), h("dd", {}, v))) : []);
}

// The popups the host closes by itself, without telling the plug-in.
const HOST_CLOSED = new Set(["message", "url_launch"]);

// Escape: a dialog with a close button closes through the plug-in, one the host closes
// by itself closes here.
function onCancel(ev) {
  ev.preventDefault();
  const d = ev.currentTarget;
  const close = d.querySelector("button.close");
  if (close && !close.disabled) close.click();
  else if (HOST_CLOSED.has(d.dataset.type)) dismiss(d.dataset.popup);
}

let last = null;
const shownPopups = new Map(); // popup id -> its dialog element
let lastAnnounced = {};

// Draws `view`: the parts of the page that `touched` names (see page()), all when it is
// null; the tray, the status line and the popups always (they are small).
function render(view, touched) {
  byId = new Map();
  index(view.page, "");
  for (const p of view.popups) index(p.node, p.id);
  if (view.names) useNames(view.names);

  const parts = page(view, touched && redrawnWhole(touched));
  for (const part of ["tile", "menu", "stats", "prefs", "others"]) if (parts[part]) replaceContent($(part + "-body"), parts[part]);
  if (touched && !touched.has("all")) for (const [part, nodes] of touched.controls || []) if (!parts[part]) redrawControls(nodes);
  if (parts.others) $("others").hidden = !parts.others.childNodes.length;
  if (!touched || touched.has("all") || touched.has("history")) replaceContent($("history-body"), view.history.map((t) => h("li", {}, t)));

  // The tray: badge, name and text; the page's title and icon follow it.
  const tray = view.tray || "";
  $("tray").dataset.state = tray;
  $("tray-state").textContent = tray || "(none)";
  $("tray-text").textContent = parts.trayText ? "\u2013 " + parts.trayText : "";
  document.title = "Quorlin VPN \u2013 " + (tray || "starting") + (parts.trayText ? " (" + parts.trayText + ")" : "");
  $("icon").href = icon(tray);

  // Live announcements: status, sub-status, tray, notifications.
  const status = byId.get("/simple_status");
  const sub = byId.get("/simple_substatus_full");
  const now = { tray: tray + (parts.trayText ? ", " + parts.trayText : ""), status: status ? attr(status, "value") : "", sub: sub ? attr(sub, "value") : "" };
  const said = [];
  if (now.tray !== lastAnnounced.tray) said.push("Tray: " + now.tray + ".");
  if (now.status !== lastAnnounced.status && now.status) said.push(now.status);
  if (now.sub !== lastAnnounced.sub && now.sub) said.push(now.sub);
  lastAnnounced = now;
  announce(said.join(" "));

  tileStatus(view, parts.trayText);
  applyTheme();
  const dialogs = foldSignInProblem(view.popups.filter((p) => attr(p.node, "type") !== "notification"));
  showNotifications(view.popups.filter((p) => attr(p.node, "type") === "notification"), tray);
  placeFocus(showDialogs(dialogs));
  last = { popups: view.popups.filter((p) => attr(p.node, "type") === "notification") }; // what the timers read
}

// The parts drawn whole: all but the statistics whose lists changed only in place (a
// statistics report), which are redrawn a list at a time (redrawControls).
function redrawnWhole(touched) {
  const whole = new Set(touched);
  if (!touched.whole || touched.whole.has("stats") || !touched.controls) return whole;
  const stats = touched.controls.get("stats");
  if (stats && Array.from(stats).every((n) => { const el = $(cid(null, attr(n, "id"))); return el && el.closest("#stats-body"); })) whole.delete("stats");
  return whole;
}

function redrawControls(nodes) {
  for (const n of nodes) {
    const el = $(cid(null, attr(n, "id")));
    if (el) morph(el, control(n));
  }
}

// Opens, changes and closes the dialogs; returns the one that opened, if any.
function showDialogs(dialogs) {
  const wanted = new Set(dialogs.map((p) => p.id || "notification"));
  for (const [id, d] of shownPopups) {
    if (wanted.has(id)) continue;
    if (d.open) d.close();
    d.remove();
    shownPopups.delete(id);
  }
  let opened = null;
  for (const p of dialogs) {
    const key = p.id || "notification";
    const fresh = dialogFor(p);
    let d = shownPopups.get(key);
    if (!d) {
      d = fresh;
      addListener.call(d, "cancel", onCancel);
      $("dialogs").append(d);
      shownPopups.set(key, d);
      opened = d;
    } else {
      const wasHidden = d.hidden;
      morph(d, fresh);
      if (wasHidden && !d.hidden) opened = d;
    }
    if (d.hidden && d.open) d.close();
    if (!d.hidden && !d.open) d.showModal();
  }
  return opened;
}

// The focus goes where the notices put it: into a dialog that opens (its field marked
// "focus", else its first control), and back to the tile's marked control when the
// focused element went away or was disabled.
function placeFocus(opened) {
  const top = Array.from(shownPopups.values()).filter((d) => d.open).pop();
  const marked = (root) => Array.from(root.querySelectorAll('[data-focus="true"]')).find((e) => !e.disabled && !e.closest("[hidden]")) || null;
  let target = null;
  if (opened) target = marked(opened) || opened.querySelector('[data-autofocus="true"]') || firstFocusable(opened);
  const active = document.activeElement;
  const lost = !active || active === document.body || (top && !top.contains(active)) || active.disabled || !active.isConnected;
  if (!target && lost) target = top ? marked(top) || firstFocusable(top) : marked($("tile")) || firstFocusable($("tile"));
  if (target && target !== active) target.focus();
}

function firstFocusable(root) {
  return Array.from(root.querySelectorAll("button, input, select, textarea, summary, [tabindex]"))
    .find((e) => !e.disabled && !e.closest("[hidden]") && e.tabIndex >= 0 && !e.classList.contains("close")) || null;
}

function icon(tray) {
  const colours = { Good: "#1e8e3e", Trusted: "#137333", Attention: "#f9ab00", NonCompliant: "#f9ab00", Error: "#d93025", Transition: "#4285f4", Paused: "#a142f4" };
  const svg = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 16 16'><circle cx='8' cy='8' r='7' fill='" + (colours[tray] || "#8a939e") + "'/></svg>";
  return "data:image/svg+xml," + encodeURIComponent(svg);
}
