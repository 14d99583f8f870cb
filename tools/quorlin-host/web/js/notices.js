// Notifications and the web-page request: the popups the host closes by itself.

// A notification is a passing message: it closes on Dismiss, after a few seconds on its
// own, and when the tray's state has changed since it came (it spoke of the state before).
// The toasts' region is polite, and every notification shown stays in the page's list of
// notifications under the message history.
const NOTIFICATION_MS = 6000;
const NOTIFICATIONS_KEPT = 200;
const toastShown = new Map(); // popup id -> { text, tray, timer, stale }

function notificationText(p) {
  const text = kids(p.node, "text")[0];
  return text ? attr(text, "value") : "";
}

// The host closes it when it is still the one shown (a newer one under the same id stays).
function expire(id, text) {
  const p = last && last.popups.find((q) => q.id === id);
  if (p && notificationText(p) === text) dismiss(id);
}

function showNotifications(popups, tray) {
  const now = new Map(popups.map((p) => [p.id, notificationText(p)]));
  for (const [id, t] of toastShown) {
    if (now.get(id) === t.text) continue;
    clearTimeout(t.timer);
    toastShown.delete(id);
  }
  for (const [id, text] of now) {
    const t = toastShown.get(id);
    if (t) {
      t.stale = t.stale || t.tray !== tray; // the state it spoke of has changed
      continue;
    }
    toastShown.set(id, { text, tray, stale: false, timer: setTimeout(() => expire(id, text), NOTIFICATION_MS) });
    keepNotification(text);
  }
  const shown = popups.filter((p) => !toastShown.get(p.id).stale);
  replaceContent($("toasts"), shown.map((p) =>
    h("div", { class: "toast", "data-severity": attr(p.node, "severity") || "info" },
      h("span", { class: "sev-icon", "aria-hidden": "true" }), h("span", {}, notificationText(p)),
      h("button", { type: "button", onclick: () => dismiss(p.id) }, "Dismiss"))));
}

function keepNotification(text) {
  const list = $("notifications-body");
  const stamp = new Date().toLocaleTimeString();
  list.append(h("li", {}, h("span", { class: "when" }, stamp), " ", text));
  while (list.children.length > NOTIFICATIONS_KEPT) list.firstElementChild.remove();
}

// The web-page request: the plug-in expects no answer, so its two buttons are the host's.
// Open Browser opens the address in a new tab only when it is a web address (http or
// https); anything else is shown and never opened. Both buttons close the popup.
function webAddress(url) {
  try {
    const u = new URL(url);
    return u.protocol === "http:" || u.protocol === "https:" ? u.href : null;
  } catch (e) {
    return null;
  }
}

function webPageRequest(p, body, actions) {
  const n = p.node;
  const url = attr(n, "url");
  const target = webAddress(url);
  body.push(content({ c: (n.c || []).filter((c) => c.n !== "button") }, p.id));
  body.push(h("p", {}, "Address: ", h("code", { id: cid(p.id, "address") }, url || "(none)")));
  if (!target) body.push(h("p", { class: "note", id: cid(p.id, "not-opened") }, "This is not a web address (http or https): the host does not open it."));
  const label = (id, fallback) => { const b = byId.get(p.id + "/" + id); return b ? attr(b, "label") || fallback : fallback; };
  actions.push(h("button", {
    type: "button", id: cid(p.id, "url_launch_open_browser_btn"), class: "primary", disabled: !target,
    "aria-describedby": target ? null : cid(p.id, "not-opened"),
    onclick: () => {
      window.open(target, "_blank", "noopener,noreferrer");
      dismiss(p.id);
    },
  }, label("url_launch_open_browser_btn", "Open Browser")));
  actions.push(h("button", { type: "button", id: cid(p.id, "url_launch_dismiss_btn"), "data-autofocus": "true", onclick: () => dismiss(p.id) },
    label("url_launch_dismiss_btn", "Dismiss")));
}
