// The controls of the notices, drawn as the page's elements.

const attr = (n, name) => (n.a && n.a[name] !== undefined ? n.a[name] : "");
const isTrue = (n, name) => attr(n, name) === "true";
const cid = (popup, id) => "c-" + (popup ? popup + "--" : "") + id;
const kids = (n, name) => (n.c || []).filter((c) => c.n === name);

// Controls by id, over the whole screen, for accessible names and submit lists.
let byId = new Map();
function index(node, popup) {
  // A long list is not kept here: the screen it came in would stay in memory through it.
  if (node.a && node.a.id && isControl(node.n) && !WINDOWED.has(node.a.id)) byId.set((popup || "") + "/" + node.a.id, node);
  if (LISTS.has(node.n)) return; // rows and groups are no controls, and there may be many
  for (const c of node.c || []) index(c, popup);
}
const LISTS = new Set(["outlinelistbox", "listbox"]);
const CONTROLS = new Set([
  "label", "button", "autosizebutton", "checkbox", "combobox", "popup", "textbox",
  "passwordbox", "textarea", "radiogroup", "menuitem", "traystate", "progressmeter",
  "closebutton", "outlinelistbox", "listbox", "timer", "webbrowser",
]);
const isControl = (name) => CONTROLS.has(name);
const TEXT_FIELDS = new Set(["textbox", "passwordbox", "textarea"]);

// The accessible name of a field: "audible", else its label ("<id>_lbl"), else its tooltip.
function nameOf(n, popup) {
  if (attr(n, "audible")) return attr(n, "audible");
  const label = byId.get((popup || "") + "/" + attr(n, "id") + "_lbl");
  if (label && attr(label, "value")) return attr(label, "value");
  return attr(n, "label") || attr(n, "tooltip") || attr(n, "id");
}

function comboValue(n) {
  if (attr(n, "value")) return attr(n, "value");
  const item = kids(n, "comboitem").find((i) => isTrue(i, "selected"));
  return item ? attr(item, "label") : "";
}

// A text field's value goes to the host when it changes. The page keeps no copy of what
// it sent, only whether the field has been sent since it last changed (`_synced`; a new
// screen that holds something else for it clears the mark, see morph).
function setField(n, popup, el) {
  el._synced = true;
  return send({ host: "set", id: attr(n, "id"), value: el.value });
}

// Raises `event` of control `n`: first every text field its submit list names gets its
// current value to the host unless it has it (a dialog sent anew holds nothing the person
// typed before), then the event itself.
function raise(n, popup, event) {
  for (const fid of attr(n, event + "ID").split(",").filter(Boolean)) {
    const own = byId.has((popup || "") + "/" + fid);
    const target = byId.get((own ? popup || "" : "") + "/" + fid);
    const el = $(cid(own ? popup : null, fid));
    if (target && el && TEXT_FIELDS.has(target.n) && !el._synced) setField(target, popup, el);
  }
  const id = attr(n, "id");
  // A button's press and a close button's close are what a press step raises by itself.
  const plain = event === "OnPress" || (n.n === "closebutton" && event === "OnClose");
  return send(plain ? { host: "press", id } : { host: "press", id, event });
}

function common(n, popup, extra) {
  return Object.assign(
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
}

function control(n, popup) {
  const id = attr(n, "id");
  const disabled = isTrue(n, "disabled");
  switch (n.n) {
    case "label":
      return h("span", common(n, popup, {
        class: ["label", disabled ? "disabled" : "", attr(n, "class"), /status/.test(id) ? "status" : ""].join(" ").trim(),
        "data-sensitive": isTrue(n, "sensitive") ? "true" : null,
      }), attr(n, "value"));
    case "button":
    case "autosizebutton":
    case "menuitem":
      return h("button", common(n, popup, {
        type: "button",
        disabled,
        class: id === "simple_action_btn" || /_ok|accept|connect_btn/.test(id) ? "primary" : null,
        onclick: () => raise(n, popup, "OnPress"),
      }), attr(n, "label") || id);
    case "closebutton":
      return h("button", common(n, popup, {
        type: "button", class: "close", "aria-label": "Close", disabled,
        onclick: () => raise(n, popup, "OnClose"),
      }), "\u00d7");
    case "checkbox":
      return checkbox(n, popup, disabled);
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

function checkbox(n, popup, disabled) {
  const box = h("input", common(n, popup, {
    type: "checkbox", checked: isTrue(n, "checked"), disabled,
    onchange: (ev) => {
      send({ host: "check", id: attr(n, "id"), checked: ev.target.checked });
      if (attr(n, "OnPress")) raise(n, popup, "OnPress");
    },
  }));
  return h("label", { class: ["check", attr(n, "class"), disabled ? "disabled" : ""].join(" ").trim(), hidden: isTrue(n, "hidden") }, box, " ", attr(n, "label"));
}

// Picking an entry raises the box's OnSelect, except in the tile's server list: the action
// button connects to what it shows, and its OnSelect connects at once, which picking a
// server does not mean. There Enter raises it ("connect to this one").
const PICK_THEN_PRESS = new Set(["simple_headend_combobox"]);

function combobox(n, popup, disabled) {
  const id = attr(n, "id");
  const raiseSelect = () => { if (attr(n, "OnSelect")) raise(n, popup, "OnSelect"); };
  const after = () => { if (!PICK_THEN_PRESS.has(id)) raiseSelect(); };
  const enter = (ev) => {
    if (ev.key !== "Enter" || !PICK_THEN_PRESS.has(id)) return;
    ev.preventDefault();
    raiseSelect();
  };
  const items = kids(n, "comboitem");
  if (isTrue(n, "editable")) {
    const listId = cid(popup, id) + "-items";
    return h("span", {},
      h("input", common(n, popup, {
        type: "text", list: listId, value: comboValue(n), disabled, "aria-label": nameOf(n, popup),
        onchange: (ev) => { send({ host: "select", id, label: ev.target.value }); after(); },
      })),
      h("datalist", { id: listId }, items.map((i) => h("option", { value: attr(i, "label") }))));
  }
  return h("select", common(n, popup, {
    disabled, "aria-label": nameOf(n, popup), onkeydown: enter,
    onchange: (ev) => { send({ host: "select", id, label: ev.target.value }); after(); },
  }), items.map((i) => h("option", { value: attr(i, "label"), selected: isTrue(i, "selected") }, attr(i, "label"))));
}

function field(n, popup, disabled) {
  const password = n.n === "passwordbox";
  const opts = common(n, popup, {
    disabled,
    maxlength: attr(n, "maxlength") || null,
    "aria-label": nameOf(n, popup),
    autocomplete: password ? "off" : null,
    "data-typed": password ? String(!!n.typed) : null,
    oninput: (ev) => (ev.target._synced = false),
    onchange: (ev) => setField(n, popup, ev.target),
    onkeydown: (ev) => {
      if (ev.key !== "Enter" || n.n === "textarea" || !attr(n, "OnPressEnter")) return;
      ev.preventDefault();
      if (!ev.target._synced) setField(n, popup, ev.target);
      raise(n, popup, "OnPressEnter");
    },
  });
  let el;
  if (n.n === "textarea") el = h("textarea", Object.assign(opts, { readonly: !attr(n, "OnPressEnter") && !attr(n, "OnPress") ? true : null }), attr(n, "value"));
  else {
    el = h("input", Object.assign(opts, { type: password ? "password" : "text" }));
    if (!password) el.setAttribute("value", attr(n, "value"));
  }
  el._synced = true; // it shows what the host holds
  return el;
}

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
        send({ host: "set", id, value: $(base + "-result").value });
        raise(n, popup, "OnPress");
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
