// The page of `quorlin-host serve`: draws the host's screen model as a person sees it and
// turns each of the person's actions into a step of the host's step language, which the
// host runs as `quorlin-host run` would. The host pushes the screen and the wire (notices
// received, events sent) as server-sent events; the page never polls.
"use strict";

(function () {
  const token = new URLSearchParams(location.search).get("token") || "";
  const $ = (id) => document.getElementById(id);

  // ---------------------------------------------------------------------------------
  // Talking to the host: one step at a time, in the order the person acted.

  let queue = Promise.resolve();
  let pending = 0;

  function post(path, body) {
    return fetch(path, {
      method: "POST",
      headers: { "Content-Type": "application/json", "X-Quorlin-Token": token },
      body: JSON.stringify(body),
    }).then(async (res) => {
      const answer = await res.json().catch(() => ({}));
      if (!res.ok) throw new Error(answer.error || "the host answered " + res.status);
      return answer;
    });
  }

  function send(step) {
    pending++;
    queue = queue
      .then(() => post("/api/step", step))
      .then(() => showProblem(""))
      .catch((e) => showProblem(e.message))
      .finally(() => pending--);
    return queue;
  }

  function dismiss(id) {
    queue = queue.then(() => post("/api/dismiss", { id })).catch((e) => showProblem(e.message));
  }

  function showProblem(text) {
    $("problem").textContent = text ? "The host refused the step: " + text : "";
  }

  function announce(text) {
    if (!text) return;
    const region = $("announce");
    region.textContent = "";
    setTimeout(() => (region.textContent = text), 30);
  }

  // ---------------------------------------------------------------------------------
  // Building elements

  function h(tag, attrs, ...children) {
    const e = document.createElement(tag);
    for (const [k, v] of Object.entries(attrs || {})) {
      if (v === undefined || v === null || v === false) continue;
      if (k.startsWith("on") && typeof v === "function") e.addEventListener(k.slice(2), v);
      else if (k === "value") e.value = v;
      else if (k === "checked") e.checked = !!v;
      else e.setAttribute(k, v === true ? "" : String(v));
    }
    for (const c of children.flat(Infinity)) {
      if (c === null || c === undefined || c === false) continue;
      e.append(c instanceof Node ? c : document.createTextNode(String(c)));
    }
    return e;
  }

  const attr = (n, name) => (n.a && n.a[name] !== undefined ? n.a[name] : "");
  const isTrue = (n, name) => attr(n, name) === "true";
  const cid = (popup, id) => "c-" + (popup ? popup + "--" : "") + id;

  // Controls by id, over the whole screen, for accessible names and submit lists.
  let byId = new Map();
  function index(node, popup) {
    if (node.a && node.a.id && isControl(node.n)) byId.set((popup || "") + "/" + node.a.id, node);
    for (const c of node.c || []) index(c, popup);
  }
  const CONTROLS = new Set([
    "label", "button", "autosizebutton", "checkbox", "combobox", "popup", "textbox",
    "passwordbox", "textarea", "radiogroup", "menuitem", "traystate", "progressmeter",
    "closebutton", "outlinelistbox", "listbox", "timer", "webbrowser",
  ]);
  const isControl = (name) => CONTROLS.has(name);

  // The accessible name of a field: "audible", else its label ("<id>_lbl"), else its tooltip.
  function nameOf(n, popup) {
    if (attr(n, "audible")) return attr(n, "audible");
    const label = byId.get((popup || "") + "/" + attr(n, "id") + "_lbl");
    if (label && attr(label, "value")) return attr(label, "value");
    return attr(n, "label") || attr(n, "tooltip") || attr(n, "id");
  }

  // What has been sent for each field, so that a change is sent once.
  const sentValue = new Map();

  function comboValue(n) {
    if (attr(n, "value")) return attr(n, "value");
    const item = (n.c || []).find((i) => i.n === "comboitem" && isTrue(i, "selected"));
    return item ? attr(item, "label") : "";
  }

  // Fields are keyed by their popup: a popup opened anew starts with nothing sent.
  function setStep(id, value, popup) {
    const key = (popup || "") + "/" + id;
    if (sentValue.get(key) === value) return Promise.resolve();
    sentValue.set(key, value);
    return send({ host: "set", id, value });
  }

  function common(n, popup, extra) {
    const a = Object.assign(
      {
        id: cid(popup, attr(n, "id")),
        "data-id": attr(n, "id"),
        title: attr(n, "tooltip") || null,
        hidden: isTrue(n, "hidden"),
        "data-focus": isTrue(n, "focus") ? "true" : null,
        class: attr(n, "class") || null,
      },
      extra || {}
    );
    return a;
  }

  function control(n, popup) {
    const id = attr(n, "id");
    const disabled = isTrue(n, "disabled");
    switch (n.n) {
      case "label": {
        const sensitive = isTrue(n, "sensitive");
        return h("span", common(n, popup, {
          class: ["label", disabled ? "disabled" : "", attr(n, "class"), /status/.test(id) ? "status" : ""].join(" ").trim(),
          "data-sensitive": sensitive ? "true" : null,
        }), attr(n, "value"));
      }
      case "button":
      case "autosizebutton":
      case "menuitem":
        return h("button", common(n, popup, {
          type: "button",
          disabled,
          class: id === "simple_action_btn" || /_ok|accept|connect_btn/.test(id) ? "primary" : null,
          onclick: () => send({ host: "press", id }),
        }), attr(n, "label") || id);
      case "closebutton":
        return h("button", common(n, popup, {
          type: "button", class: "close", "aria-label": "Close", disabled,
          onclick: () => send({ host: "press", id }),
        }), "\u00d7");
      case "checkbox": {
        const box = h("input", common(n, popup, {
          type: "checkbox", checked: isTrue(n, "checked"), disabled,
          onchange: (ev) => {
            send({ host: "check", id, checked: ev.target.checked });
            if (attr(n, "OnPress")) send({ host: "press", id });
          },
        }));
        return h("label", { class: ["check", attr(n, "class"), disabled ? "disabled" : ""].join(" ").trim(), hidden: isTrue(n, "hidden") }, box, " ", attr(n, "label"));
      }
      case "combobox":
        return combobox(n, popup, disabled);
      case "textbox":
      case "textarea":
      case "passwordbox":
        return field(n, popup, disabled);
      case "traystate":
        return h("span", common(n, popup, { class: "traytext" }), attr(n, "value"));
      case "outlinelistbox":
      case "listbox":
        return list(n, popup);
      case "webbrowser":
        return browser(n, popup);
      case "progressmeter":
        return h("progress", common(n, popup, { max: 100, value: attr(n, "value") || 0, "aria-label": nameOf(n, popup) }));
      default:
        return h("span", common(n, popup), attr(n, "value") || attr(n, "label"));
    }
  }

  // Picking an entry raises the box's OnSelect, except in the tile's server list: the action
  // button connects to what it shows, and its OnSelect connects at once, which picking a
  // server does not mean. There Enter raises it ("connect to this one").
  const PICK_THEN_PRESS = new Set(["simple_headend_combobox"]);

  function combobox(n, popup, disabled) {
    const id = attr(n, "id");
    const raise = () => { if (attr(n, "OnSelect")) send({ host: "press", id, event: "OnSelect" }); };
    const after = () => { if (!PICK_THEN_PRESS.has(id)) raise(); };
    const enter = (ev) => {
      if (ev.key !== "Enter" || !PICK_THEN_PRESS.has(id)) return;
      ev.preventDefault();
      raise();
    };
    if (isTrue(n, "editable")) {
      const listId = cid(popup, id) + "-items";
      return h("span", {},
        h("input", common(n, popup, {
          type: "text", list: listId, value: comboValue(n), disabled, "aria-label": nameOf(n, popup),
          onchange: (ev) => { send({ host: "select", id, label: ev.target.value }); after(); },
        })),
        h("datalist", { id: listId }, (n.c || []).filter((i) => i.n === "comboitem").map((i) => h("option", { value: attr(i, "label") }))));
    }
    const items = (n.c || []).filter((i) => i.n === "comboitem");
    return h("select", common(n, popup, {
      disabled, "aria-label": nameOf(n, popup), onkeydown: enter,
      onchange: (ev) => { send({ host: "select", id, label: ev.target.value }); after(); },
    }), items.map((i) => h("option", { value: attr(i, "label"), selected: isTrue(i, "selected") }, attr(i, "label"))));
  }

  function field(n, popup, disabled) {
    const id = attr(n, "id");
    const password = n.n === "passwordbox";
    const opts = common(n, popup, {
      disabled,
      maxlength: attr(n, "maxlength") || null,
      "aria-label": nameOf(n, popup),
      autocomplete: password ? "off" : null,
      "data-typed": password ? String(!!n.typed) : null,
      onchange: (ev) => setStep(id, ev.target.value, popup),
      onkeydown: (ev) => {
        if (ev.key !== "Enter" || n.n === "textarea" || !attr(n, "OnPressEnter")) return;
        ev.preventDefault();
        setStep(id, ev.target.value, popup);
        send({ host: "press", id, event: "OnPressEnter" });
      },
    });
    if (n.n === "textarea") return h("textarea", Object.assign(opts, { readonly: !attr(n, "OnPressEnter") && !attr(n, "OnPress") ? true : null }), attr(n, "value"));
    const input = h("input", Object.assign(opts, { type: password ? "password" : "text" }));
    if (!password) input.setAttribute("value", attr(n, "value"));
    return input;
  }

  function list(n, popup) {
    const head = (n.c || []).find((c) => c.n === "listhead");
    const headers = head ? (head.c || []).map((c) => attr(c, "label")) : [];
    const columns = Number(attr(n, "num_columns")) || 1;
    const table = (rows, caption) =>
      h("table", {},
        caption ? h("caption", { class: "visually-hidden" }, caption) : null,
        headers.length ? h("thead", {}, h("tr", {}, headers.map((t) => h("th", { scope: "col" }, t)))) : null,
        h("tbody", {}, rows.map((r) => h("tr", { id: cid(popup, attr(n, "id") + "-" + attr(r, "id")) },
          (r.c || []).filter((c) => c.n === "listrowcolumn").map((c, i) => (i === 0 && columns === 2 ? h("th", { scope: "row" }, attr(c, "label")) : h("td", {}, attr(c, "label"))))))));
    const groups = (n.c || []).filter((c) => c.n === "listgroup");
    const loose = (n.c || []).filter((c) => c.n === "listrow");
    const open = attr(n, "id") === "overview_stat_outlinelistbox";
    const parts = groups.map((g) => {
      const caption = (g.c || []).find((c) => c.n === "listrowcolumn");
      const title = caption ? attr(caption, "label") : attr(g, "id");
      const rows = (g.c || []).filter((c) => c.n === "listrow");
      return h("details", { id: cid(popup, attr(n, "id") + "-" + attr(g, "id")), open: open },
        h("summary", {}, title + " (" + rows.length + ")"), table(rows, title));
    });
    if (loose.length) parts.push(table(loose));
    if (!groups.length && !loose.length) parts.push(h("p", { class: "empty" }, headers.length ? "No entries." : "None."));
    return h("div", common(n, popup, { class: "list", role: "group", "aria-label": LIST_NAMES[attr(n, "id")] || attr(n, "id") }),
      h("div", { class: "list-title", "aria-hidden": "true" }, LIST_NAMES[attr(n, "id")] || attr(n, "id")), parts);
  }

  const LIST_NAMES = {
    overview_stat_outlinelistbox: "Overview",
    stat_outlinelistbox: "Details",
    routes_outlinelistbox: "Routes",
    firewall_outlinelistbox: "Firewall rules",
  };

  const BROWSER_ERRORS = ["navigating", "getting_cookie", "timeout", "badservercert", "errorclientcert", "aborted"];

  function browser(n, popup) {
    const id = attr(n, "id");
    const base = cid(popup, id);
    const external = isTrue(n, "is_external");
    return h("div", common(n, popup, { class: "sso", role: "group", "aria-label": "Web sign-on" }),
      h("p", {}, external ? "Sign on in the system browser at " : "The embedded browser shows ", h("code", {}, attr(n, "start_url") || "(no address)")),
      attr(n, "final_url") ? h("p", {}, "It is done at ", h("code", {}, attr(n, "final_url"))) : null,
      h("div", { class: "row" },
        h("label", { class: "field", for: base + "-result" }, "Sign-on result (what the browser returns)",
          h("input", { id: base + "-result", type: "text", value: attr(n, "value") || "signed-on" })),
        h("button", { type: "button", class: "primary", onclick: () => {
          const v = $(base + "-result").value;
          send({ host: "set", id, value: v });
          send({ host: "press", id });
        } }, "Complete sign-on")),
      h("div", { class: "row" },
        h("label", { class: "field", for: base + "-error" }, "Browser error",
          h("select", { id: base + "-error" }, BROWSER_ERRORS.map((e) => h("option", { value: e }, e)))),
        h("button", { type: "button", onclick: () => send({ host: "browser_error", id, error: $(base + "-error").value }) }, "Fail sign-on")));
  }

  // A container and what it holds, in the order of the notices.
  function content(node, popup) {
    const out = [];
    for (const c of node.c || []) {
      if (isControl(c.n)) {
        if (c.n === "closebutton" || c.n === "popup") continue; // drawn by the dialog
        out.push(control(c, popup));
      } else if (c.n === "row") out.push(h("div", { class: "row" }, content(c, popup)));
      else if (c.n === "layout") out.push(h("div", { class: "layout" }, content(c, popup)));
      else if (c.n === "text") out.push(h("p", { class: "text", id: popup ? cid(popup, "text") : null }, attr(c, "value")));
      else if (c.n === "title" || c.n === "defaultFileName") continue;
      else out.push(content(c, popup));
    }
    return out;
  }

  // ---------------------------------------------------------------------------------
  // The page

  const TILE = /^(simple_|tray_state_string$)/;
  const STATS = /^(stat_|routes_|firewall_|overview_stat_)/;

  function page(view) {
    const tile = [], stats = [], menu = [], others = [];
    let prefs = null;
    for (const c of view.page.c || []) {
      const id = attr(c, "id");
      if (c.n === "preferences") prefs = c;
      else if (c.n === "menuitem") menu.push(control(c));
      else if (c.n === "traystate") continue; // shown in the tray
      else if (TILE.test(id)) tile.push(c);
      else if (STATS.test(id)) stats.push(control(c));
      else if (isControl(c.n)) others.push(control(c));
    }
    const find = (id) => tile.find((c) => attr(c, "id") === id);
    const line = (...ids) => h("div", { class: "tile-line" }, ids.map(find).filter(Boolean).map((c) => control(c)));
    const tileLabel = find("simple_tile_label");
    const box = find("simple_headend_combobox");
    const tileBody = h("div", { class: "tile-grid" },
      h("div", { class: "tile-line" },
        tileLabel ? control(tileLabel) : null,
        box ? h("label", { for: cid(null, "simple_headend_combobox"), class: "visually-hidden" }, "Server") : null,
        box ? control(box) : null,
        find("simple_action_btn") ? control(find("simple_action_btn")) : null),
      h("div", { class: "tile-line", role: "status", "aria-live": "off" }, find("simple_status") ? control(find("simple_status")) : null),
      line("simple_substatus_left", "simple_substatus_right"),
      line("simple_substatus_full"),
      tile.filter((c) => !/^(simple_tile_label|simple_headend_combobox|simple_action_btn|simple_status|simple_substatus_left|simple_substatus_right|simple_substatus_full)$/.test(attr(c, "id"))).map((c) => control(c)));
    const tray = (view.page.c || []).find((c) => c.n === "traystate");
    return {
      tile: tileBody,
      menu: h("div", { class: "row" }, menu.length ? menu : h("p", { class: "empty" }, "No menu item.")),
      stats: h("div", {}, stats.length ? stats : h("p", { class: "empty" }, "No statistics.")),
      prefs: h("div", { class: "prefs" }, prefs && (prefs.c || []).length ? content(prefs) : h("p", { class: "empty" }, "No preferences.")),
      others: h("div", {}, others),
      trayText: tray ? attr(tray, "value") : "",
    };
  }

  function dialogFor(p) {
    const n = p.node;
    const pid = p.id || "notification";
    const type = attr(n, "type");
    const titleNode = (n.c || []).find((c) => c.n === "title");
    const title = titleNode ? attr(titleNode, "value") : TITLES[type] || "Message";
    const close = (n.c || []).find((c) => c.n === "closebutton");
    const body = [];
    if (type === "certWarning" || type === "certBlocked") body.push(h("p", {}, "Server: ", h("strong", {}, attr(n, "server"))));
    if (type === "certWarning" && attr(n, "certErrors")) body.push(h("ul", {}, attr(n, "certErrors").split("\n").map((e) => h("li", {}, e))));
    if (type === "url_launch" && attr(n, "url")) body.push(h("p", {}, "Address: ", h("code", {}, attr(n, "url"))));
    body.push(content(n, p.id));
    const actions = [];
    if (type === "message") actions.push(h("button", { type: "button", class: "primary", "data-autofocus": "true", onclick: () => dismiss(p.id) }, "OK"));
    if (type === "file") {
      const fileNode = (n.c || []).find((c) => c.n === "defaultFileName");
      const fid = cid(pid, "path");
      body.push(h("label", { class: "field", for: fid }, "File", h("input", { id: fid, type: "text", value: fileNode ? attr(fileNode, "value") : "stats.txt", "data-focus": "true" })));
      actions.push(h("button", { type: "button", class: "primary", onclick: () => send({ host: "file_dialog", id: p.id, path: $(fid).value }) }, "Save"));
      actions.push(h("button", { type: "button", onclick: () => send({ host: "file_dialog", id: p.id, cancel: true }) }, "Cancel"));
    }
    const titleId = "d-" + pid + "-title";
    const d = h("dialog", { id: "d-" + pid, "aria-labelledby": titleId, "data-popup": p.id, "data-type": type, "data-severity": attr(n, "severity") || null, hidden: attr(n, "show") === "false" },
      h("h2", { id: titleId }, title),
      close ? control(close, p.id) : null,
      body,
      actions.length ? h("div", { class: "actions" }, actions) : null);
    return d;
  }

  const TITLES = { banner: "Login banner", file: "Save the statistics", certBlocked: "Connection blocked", certWarning: "Certificate warning", browser_plugin: "Sign in" };

  // ---------------------------------------------------------------------------------
  // Putting a new picture on the screen without losing what the person is doing: elements
  // are kept and changed in place, the focused field keeps its text, open trees stay open.

  const opened = new Map(); // details id -> open, for the trees the person toggled

  function morph(a, b) {
    if (a.nodeType !== b.nodeType || a.nodeName !== b.nodeName || (a.id || "") !== (b.id || "")) {
      a.replaceWith(b);
      return;
    }
    if (a.nodeType === Node.TEXT_NODE) {
      if (a.data !== b.data) a.data = b.data;
      return;
    }
    if (a.nodeType !== Node.ELEMENT_NODE) return;
    for (const { name, value } of Array.from(b.attributes)) if (a.getAttribute(name) !== value) a.setAttribute(name, value);
    for (const { name } of Array.from(a.attributes)) {
      if (b.hasAttribute(name)) continue;
      if ((name === "open" && (a.nodeName === "DETAILS" || a.nodeName === "DIALOG")) || name === "value") continue;
      a.removeAttribute(name);
    }
    if (a.nodeName === "DETAILS") a.open = opened.has(a.id) ? opened.get(a.id) : b.open;
    // Event handlers of the new element (they close over the new state).
    if (a._listeners) for (const [t, f] of a._listeners) a.removeEventListener(t, f);
    a._listeners = b._listeners || [];
    for (const [t, f] of a._listeners) addListener.call(a, t, f);
    if (a.nodeName === "INPUT" || a.nodeName === "TEXTAREA" || a.nodeName === "SELECT") {
      const focused = document.activeElement === a;
      if (a.type === "checkbox") a.checked = b.checked;
      else if (a.type === "password") {
        if (b.dataset.typed === "false" && !focused && pending === 0) a.value = "";
      } else if (!focused && a.value !== b.value) a.value = b.value;
    }
    if (a.nodeName === "SELECT") {
      // Options first, then the choice.
      morphChildren(a, b);
      if (document.activeElement !== a) a.value = b.value;
      return;
    }
    morphChildren(a, b);
  }

  function morphChildren(a, b) {
    const ac = Array.from(a.childNodes), bc = Array.from(b.childNodes);
    for (let i = 0; i < bc.length; i++) {
      if (i < ac.length) morph(ac[i], bc[i]);
      else a.appendChild(bc[i]);
    }
    for (let i = bc.length; i < ac.length; i++) ac[i].remove();
  }

  // Listeners are remembered so that a kept element takes over the new ones.
  const addListener = EventTarget.prototype.addEventListener;
  EventTarget.prototype.addEventListener = function (type, f, o) {
    if (this instanceof Element) (this._listeners = this._listeners || []).push([type, f]);
    return addListener.call(this, type, f, o);
  };

  function replaceContent(container, fresh) {
    const holder = document.createElement(container.nodeName);
    holder.append(...[fresh].flat());
    morphChildren(container, holder);
  }

  // ---------------------------------------------------------------------------------
  // Drawing a screen

  let last = null;
  const shownPopups = new Map(); // popup id -> its dialog element
  let lastAnnounced = {};

  function render(view) {
    byId = new Map();
    index(view.page, "");
    for (const p of view.popups) index(p.node, p.id);

    const parts = page(view);
    replaceContent($("tile-body"), parts.tile);
    replaceContent($("menu-body"), parts.menu);
    replaceContent($("stats-body"), parts.stats);
    replaceContent($("prefs-body"), parts.prefs);
    replaceContent($("others-body"), parts.others);
    $("others").hidden = !parts.others.childNodes.length;
    const prefsBody = $("preferences");
    prefsBody.classList.toggle("disabled", false);

    const hist = h("ol", {}, view.history.map((t) => h("li", {}, t)));
    replaceContent($("history-body"), Array.from(hist.childNodes));

    // The tray: badge, name and text; the page's title and icon follow it.
    const tray = view.tray || "";
    $("tray").dataset.state = tray;
    $("tray-state").textContent = tray || "(none)";
    $("tray-text").textContent = parts.trayText ? "\u2013 " + parts.trayText : "";
    document.title = "Quorlin VPN \u2013 " + (tray || "starting") + (parts.trayText ? " (" + parts.trayText + ")" : "");
    $("icon").href = icon(tray);

    // Live announcements: status, sub-status, tray.
    const status = byId.get("/simple_status");
    const sub = ["simple_substatus_full"].map((i) => byId.get("/" + i)).filter(Boolean).map((n) => attr(n, "value")).join(" ");
    const now = { tray: tray + (parts.trayText ? ", " + parts.trayText : ""), status: status ? attr(status, "value") : "", sub };
    const said = [];
    if (now.tray !== lastAnnounced.tray) said.push("Tray: " + now.tray + ".");
    if (now.status !== lastAnnounced.status && now.status) said.push(now.status);
    if (now.sub !== lastAnnounced.sub && now.sub) said.push(now.sub);
    lastAnnounced = now;

    // Popups: notifications become toasts, the others modal dialogs.
    const toasts = [];
    const dialogs = [];
    for (const p of view.popups) {
      if (attr(p.node, "type") === "notification") toasts.push(p);
      else dialogs.push(p);
    }
    const toastBox = h("div", {}, toasts.map((p) => {
      const text = (p.node.c || []).find((c) => c.n === "text");
      return h("div", { class: "toast", role: "status" }, h("span", {}, text ? attr(text, "value") : ""),
        h("button", { type: "button", onclick: () => dismiss(p.id) }, "Dismiss"));
    }));
    const toastTexts = toasts.map((p) => { const t = (p.node.c || []).find((c) => c.n === "text"); return t ? attr(t, "value") : ""; }).join(" ");
    if (toastTexts && toastTexts !== lastAnnounced.toasts) said.push(toastTexts);
    lastAnnounced.toasts = toastTexts;
    replaceContent($("toasts"), Array.from(toastBox.childNodes));
    announce(said.join(" "));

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
        addListener.call(d, "cancel", (ev) => {
          // Escape: a dialog with a close button closes through the plug-in.
          ev.preventDefault();
          const close = d.querySelector("button.close");
          if (close && !close.disabled) close.click();
          else if (d.dataset.type === "message") dismiss(d.dataset.popup);
        });
        $("dialogs").append(d);
        shownPopups.set(key, d);
        for (const k of Array.from(sentValue.keys())) if (k.startsWith((p.id || "") + "/")) sentValue.delete(k);
        opened = d;
      } else {
        const wasHidden = d.hidden;
        morph(d, fresh);
        if (wasHidden && !d.hidden) opened = d;
      }
      if (d.hidden && d.open) d.close();
      if (!d.hidden && !d.open) d.showModal();
    }
    placeFocus(opened);
    last = view;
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

  // ---------------------------------------------------------------------------------
  // The wire panel

  let wireCount = 0;
  function addWire(entries) {
    const list = $("wire-body");
    for (const e of entries) {
      wireCount++;
      const first = (e.text.match(/<(wdguiNotice|wdguiEvent)[^>]*>/) || [""])[0];
      const what = e.kind === "notice" ? (first.match(/type="([^"]*)"/) || ["", ""])[1] : (first.match(/id="([^"]*)"/) || ["", ""])[1];
      list.append(h("li", { class: "wire-" + e.kind },
        h("details", {}, h("summary", {}, what + " (#" + wireCount + ")"), h("pre", {}, e.text.replace(/\t/g, "  ")))));
    }
    // The newest documents only, as the host keeps them.
    while (list.children.length > 500) list.firstElementChild.remove();
  }

  // ---------------------------------------------------------------------------------
  // The side panel: the VPN client's part

  const STATES = [[1, "Connected"], [2, "Disconnecting"], [3, "Reconnecting"], [4, "Disconnected"], [5, "Paused"], [6, "Reconnecting (paused)"], [7, "Pausing"], [8, "Connecting"], [0, "Unknown (0)"]];
  const NOTICE_TYPES = [[0, "error"], [1, "warning"], [2, "status"], [3, "sensitive status"], [4, "notification"], [5, "url launch (JSON)"], [6, "information"], [7, "ephemeral alert"], [8, "critical"], [9, "other"]];
  const PROMPTS = {
    "User name and password": { type: 0, message: "Please enter your username and password.", submit: "Log In", entries: [{ name: "username", label: "Username:", type: 0 }, { name: "password", label: "Password:", type: 1 }] },
    "Group, user, password": { type: 0, message: "Please sign in.", submit: "Log In", entries: [{ name: "group_list", label: "Group:", type: 3, options: ["Staff", "Guests"], value: "Staff", group: true }, { name: "username", label: "Username:", type: 0 }, { name: "password", label: "Password:", type: 1 }] },
    "One-time code": { type: 0, message: "Enter the code from your token.", submit: "Continue", entries: [{ name: "otp", label: "Code:", type: 0 }] },
    "Status only": { type: 4, message: "Please wait for the gateway.", entries: [] },
    "Web sign-on": { type: 5, message: "Sign in with your browser.", entries: [{ name: "sso", label: "", type: 7, sso: { start_url: "https://sso.example/start", final_url: "https://sso.example/done", cookie_name: "token", timeout: 30 } }] },
    "Web sign-on (external browser)": { type: 5, message: "Continue in your browser.", entries: [{ name: "ext", label: "", type: 7, sso: { start_url: "https://sso.example/ext", external: true } }] },
    "Hidden sign-on with a user name": { type: 6, message: "Signing in.", entries: [{ name: "username", label: "Username:", type: 0, value: "alice" }, { name: "sso2", label: "", type: 7, sso: { start_url: "https://sso.example/hidden", final_url: "https://sso.example/ok", timeout: 10 } }] },
  };
  const PREFERENCES = [
    { id: 1, name: "AutoConnect", label: "Connect on start", type: 6, value: "true", entry_value: "true" },
    { id: 2, name: "AutoConnectHost", label: "Server to connect to", type: 3, value: "vpn.example.com", entry_value: "vpn.example.com", options: ["vpn.example.com", "eu.vpn.example.com"], depth: 1 },
    { id: 3, name: "Minimize", label: "Minimize when connected", type: 6, value: "false", entry_value: "false" },
    { id: 4, name: "Theme", label: "Theme", type: 3, value: "Light", entry_value: "Light", options: ["Light", "Dark"] },
  ];

  function stats(routes) {
    const secure = [];
    for (let i = 0; i < routes; i++) secure.push({ network: "10." + (i >> 8 & 255) + "." + (i & 255) + ".0", subnet: "255.255.255.0", hosts: i % 3 === 0 ? "host" + i + ".example" : "" });
    return {
      vpn: "stats",
      values: { State: "Connected", TimeConnected: "00:01:00", BytesSent: "12000", BytesReceived: "48000", ClientAddress: "10.0.0.2", ServerAddress: "203.0.113.10", TunnelingMode: "Tunnel All Traffic" },
      secure_routes: secure,
      nonsecure_routes: [{ network: "192.168.1.0", subnet: "255.255.255.0" }],
      firewall: [{ permission: "Permit", interface: "Tunnel", protocol: "TCP", src_ports: "any", dst_addr: "10.0.0.0/8", dst_ports: "443" }, { permission: "Deny", interface: "Public", protocol: "any", src_ports: "any", dst_addr: "any", dst_ports: "any" }],
      protocols: [{ active: true, protocol: "TLS", cipher: "AES-256-GCM", compression: "None" }],
    };
  }

  let simSeq = 0;
  function simField(label, input) {
    const id = "sim-" + ++simSeq;
    input.id = id;
    return h("label", { for: id }, label, input);
  }
  function options(pairs) { return pairs.map(([v, t]) => h("option", { value: v }, t)); }

  function fieldset(title, ...children) { return h("fieldset", {}, h("legend", {}, title), children); }

  function buildSimulator() {
    const v = (id) => $(id).value;
    const state = h("select", {}, options(STATES));
    const stateText = h("input", { type: "text", value: "" });
    const noticeType = h("select", {}, options(NOTICE_TYPES));
    const noticeText = h("input", { type: "text", value: "The server says hello." });
    const banner = h("textarea", { rows: 2 }, "Authorised use only.\nActivity is logged.");
    const reminder = h("input", { type: "text", value: "Remember to close your applications." });
    const server = h("input", { type: "text", value: "vpn.example.com" });
    const certErrors = h("textarea", { rows: 2 }, "The certificate has expired.\nThe name does not match.");
    const prompt = h("select", {}, Object.keys(PROMPTS).map((k) => h("option", { value: k }, k)));
    const routes = h("input", { type: "number", min: 0, max: 5000, value: 5 });
    const exitText = h("input", { type: "text", value: "The client must exit." });
    const exitCode = h("input", { type: "number", value: 0 });
    const hint = h("input", { type: "number", min: 0, value: 4 });
    const raw = h("textarea", { rows: 2 }, '{"vpn":"service_ready"}');
    const body = [
      fieldset("Connection state",
        simField("State", state), simField("Text (empty: the state's name)", stateText),
        h("div", { class: "buttons" }, h("button", { type: "button", onclick: () => {
          const opt = state.selectedOptions[0];
          send({ vpn: "state", state: Number(state.value), sub: 0, text: stateText.value || opt.textContent });
        } }, "Report state"))),
      fieldset("Notice", simField("Type", noticeType), simField("Text", noticeText),
        h("div", { class: "buttons" }, h("button", { type: "button", onclick: () => send({ vpn: "notice", text: noticeText.value, type: Number(noticeType.value), sensitive: noticeType.value === "3" }) }, "Send notice"),
          h("button", { type: "button", onclick: () => send({ vpn: "exit_notice", text: exitText.value, code: Number(exitCode.value) }) }, "Exit notice")),
        simField("Exit notice text", exitText), simField("Exit code", exitCode)),
      fieldset("Banner and reminder", simField("Banner", banner), simField("Reminder", reminder),
        h("div", { class: "buttons" }, h("button", { type: "button", onclick: () => send({ vpn: "banner", text: banner.value }) }, "Banner"),
          h("button", { type: "button", onclick: () => send({ vpn: "reminder", text: reminder.value }) }, "Reminder"))),
      fieldset("Certificates", simField("Server", server), simField("Errors (one a line)", certErrors),
        h("div", { class: "buttons" }, h("button", { type: "button", onclick: () => send({ vpn: "cert_warning", server: server.value, errors: certErrors.value.split("\n").filter(Boolean), allow_import: true }) }, "Certificate warning"),
          h("button", { type: "button", onclick: () => send({ vpn: "cert_blocked", server: server.value }) }, "Blocked"))),
      fieldset("Prompt", simField("Kind", prompt),
        h("div", { class: "buttons" }, h("button", { type: "button", onclick: () => send(Object.assign({ vpn: "prompt" }, PROMPTS[prompt.value])) }, "Ask"))),
      fieldset("Statistics", simField("Secured routes", routes),
        h("div", { class: "buttons" }, h("button", { type: "button", onclick: () => send(stats(Math.max(0, Math.min(5000, Number(routes.value) || 0)))) }, "Report statistics"))),
      fieldset("Other callbacks", simField("Window hint", hint),
        h("div", { class: "buttons" },
          h("button", { type: "button", onclick: () => send({ vpn: "wm_hint", hint: Number(hint.value) }) }, "Window hint"),
          h("button", { type: "button", onclick: () => send({ vpn: "service_ready" }) }, "Service ready"),
          h("button", { type: "button", onclick: () => { send({ vpn: "set", preferences: PREFERENCES }); send({ vpn: "wm_hint", hint: 4 }); } }, "Preferences"),
          h("button", { type: "button", onclick: () => send({ vpn: "set", preferences: null }) }, "No preferences"))),
      fieldset("Any step", simField("One step of the step language", raw),
        h("div", { class: "buttons" }, h("button", { type: "button", id: "sim-raw-send", onclick: () => {
          let step;
          try { step = JSON.parse(raw.value); } catch (e) { step = null; }
          if (step === null) {
            // Sent as it is: the host says what is wrong with it, as `run` would.
            pending++;
            queue = queue.then(() => fetch("/api/step", { method: "POST", headers: { "Content-Type": "application/json", "X-Quorlin-Token": token }, body: raw.value })
              .then(async (res) => { const a = await res.json().catch(() => ({})); showProblem(res.ok ? "" : a.error); }))
              .finally(() => pending--);
          } else send(step);
        } }, "Send step"))),
    ];
    replaceContent($("sim-body"), body);
  }

  // ---------------------------------------------------------------------------------
  // Start

  // A tree the person opened or closed stays so while the lists are resent.
  document.addEventListener("toggle", (ev) => { if (ev.target.nodeName === "DETAILS" && ev.target.id) opened.set(ev.target.id, ev.target.open); }, true);

  $("save-scenario").addEventListener("click", async () => {
    await queue;
    const res = await fetch("/api/scenario", { headers: { "X-Quorlin-Token": token } });
    const text = await res.text();
    const a = h("a", { href: URL.createObjectURL(new Blob([text], { type: "application/x-ndjson" })), download: "session.jsonl" });
    document.body.append(a);
    a.click();
    a.remove();
  });

  buildSimulator();

  function connect() {
    const events = new EventSource("/events?token=" + encodeURIComponent(token));
    events.addEventListener("open", () => {
      // A new connection starts with the whole wire again.
      $("connection").textContent = "live";
      $("wire-body").textContent = "";
      wireCount = 0;
    });
    events.addEventListener("screen", (ev) => render(JSON.parse(ev.data)));
    events.addEventListener("wire", (ev) => addWire(JSON.parse(ev.data)));
    events.addEventListener("error", () => ($("connection").textContent = "the host is not answering"));
  }
  connect();
  window.quorlinPage = { pending: () => pending, idle: () => queue };
})();
