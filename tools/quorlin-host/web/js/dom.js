// The page of `quorlin-host serve`: draws the host's screen model as a person sees it and
// turns each of the person's actions into a step of the host's step language, which the
// host runs as `quorlin-host run` would. The host pushes the screen (whole once, then what
// each notice changed: patch.js) and the wire (notices received, events sent) as
// server-sent events; the page never polls.
//
// This file: building elements, and putting a new picture on the screen without losing
// what the person is doing (elements are kept and changed in place, the focused field
// keeps its text, open trees stay open).

const $ = (id) => document.getElementById(id);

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
  // A table row has no handlers of its own or below it: one that reads the same is kept
  // as it is (a list's rows mostly stay when a report changes a few).
  if (a.nodeName === "TR" && !a._listeners && !b._listeners && a.isEqualNode(b)) return;
  // A part drawn by its own code (a windowed list) is replaced by its new self whole.
  if (a._keep || b._keep) {
    if (!(a._keep && b._keep && a._keep(b))) a.replaceWith(b);
    return;
  }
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
      if (b.dataset.typed === "false" && pending === 0) {
        // The host holds nothing for it (a dialog sent anew): what is shown is unsent.
        if (!focused) a.value = "";
        a._synced = a.value === "";
      }
    } else if (a.value !== b.value) {
      if (!focused) a.value = b.value;
      a._synced = !focused;
    }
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
