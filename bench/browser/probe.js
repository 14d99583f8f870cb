// What the benchmark puts into the page before the page's own script runs (an init script
// of the browser context, so the page's Content-Security-Policy does not apply to it). It
// changes nothing the page draws; it only watches:
//
// - window.__bench.waitFor(test): resolves with the time (performance.now) of the first
//   frame drawn after `test()` holds. `test` is checked at once and after every DOM
//   mutation (a MutationObserver over the whole document), so it sees what a person sees,
//   however the page draws: whole screens morphed, patches, windowed rows.
// - the event stream: every EventSource the page opens is wrapped, so that the benchmark
//   can count the messages and their bytes and, when the host cannot send a long list
//   (see "the stand-in" in figures.js), widen the route list of each message before the
//   page's handler gets it. The time spent widening is kept apart (standInMs) and taken
//   off every figure.
//
// Exported as a function's source: run.js passes it to addInitScript.
"use strict";

function benchProbe() {
  const bench = (window.__bench = {
    messages: 0, // event-stream messages handed to the page
    bytes: 0, // their UTF-8 size, as the page received them (widened ones widened)
    standInMs: 0, // time spent widening messages, not the page's
    widen: null, // (eventName, data) -> data, set by the benchmark for the stand-in
    drawnAfterMessage: 0, // the first frame after the page's handler of the last message
  });
  const encoder = new TextEncoder();

  // Each message is widened once, whatever the number of listeners for it.
  const widened = new WeakMap();
  function handOver(ev) {
    if (!(ev instanceof MessageEvent)) return ev;
    let out = widened.get(ev);
    if (out) return out;
    out = ev;
    if (bench.widen) {
      const t = performance.now();
      const data = bench.widen(ev.type, ev.data);
      if (data !== ev.data) out = new MessageEvent(ev.type, { data, lastEventId: ev.lastEventId, origin: ev.origin });
      bench.standInMs += performance.now() - t;
    }
    bench.messages++;
    bench.bytes += encoder.encode(out.data).length;
    widened.set(ev, out);
    return out;
  }

  const Native = window.EventSource;
  if (Native) {
    const wrapped = new WeakMap();
    const wrap = (f) => {
      if (typeof f !== "function") return f;
      if (!wrapped.has(f))
        wrapped.set(f, function (ev) {
          const before = bench.pageApplied();
          try {
            return f.call(this, handOver(ev));
          } finally {
            bench.drawnAfter(before).then((t) => (bench.drawnAfterMessage = t));
          }
        });
      return wrapped.get(f);
    };
    class BenchEventSource extends Native {
      addEventListener(type, f, o) { return super.addEventListener(type, wrap(f), o); }
      removeEventListener(type, f, o) { return super.removeEventListener(type, wrap(f), o); }
    }
    for (const name of ["onmessage", "onopen", "onerror"]) {
      const native = Object.getOwnPropertyDescriptor(Native.prototype, name);
      if (!native) continue;
      Object.defineProperty(BenchEventSource.prototype, name, {
        configurable: true,
        get() { return native.get.call(this); },
        set(f) { native.set.call(this, name === "onmessage" ? wrap(f) : f); },
      });
    }
    window.EventSource = BenchEventSource;
  }

  // The first frame drawn after now: a frame's callbacks run before it is painted, a task
  // queued from there runs after.
  bench.nextFrame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(() => resolve(performance.now()), 0)));

  // The page's own word that it has applied an update, where it gives one: a count of the
  // updates applied, window.quorlinPage.applied (a number, or a function returning it).
  // Today's page has none; then the return of its handler of a message stands for it.
  bench.pageApplied = () => {
    const q = window.quorlinPage;
    if (!q || q.applied === undefined) return null;
    return typeof q.applied === "function" ? q.applied() : q.applied;
  };

  // The first frame after the page applied what a message brought: after the handler, or,
  // when the page says so itself, after its count moved on from `before` (a page that
  // draws in later frames); at most a few seconds of frames.
  bench.drawnAfter = (before) =>
    new Promise((resolve) => {
      let frames = 0;
      const look = () => {
        if (before === null || bench.pageApplied() !== before || ++frames > 300) bench.nextFrame().then(resolve);
        else requestAnimationFrame(look);
      };
      look();
    });

  bench.waitFor = (test, timeoutMs) =>
    new Promise((resolve, reject) => {
      let done = false;
      const finish = (ok, why) => {
        if (done) return;
        done = true;
        observer.disconnect();
        clearTimeout(timer);
        if (ok) bench.nextFrame().then(resolve);
        else reject(new Error(why));
      };
      const check = (records) => {
        try {
          if (test(records || [])) finish(true);
        } catch (e) {
          finish(false, String(e));
        }
      };
      const observer = new MutationObserver(check);
      observer.observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
      const timer = setTimeout(() => finish(false, "timed out"), timeoutMs || 30000);
      check();
    });

  // What a person sees: an element drawn, not hidden, not in a closed tree.
  bench.visible = (e) => !!e && e.isConnected && e.getClientRects().length > 0 && (!e.checkVisibility || e.checkVisibility());

  // A control a person would press, by what it says.
  const says = (e) => (e.getAttribute("aria-label") || "") + " " + e.textContent;
  bench.button = (pattern, root) =>
    Array.from((root || document).querySelectorAll('button, [role="button"], input[type="button"]')).find((e) => pattern.test(says(e)) && bench.visible(e) && !e.disabled) || null;

  // The dialog a person sees, if any.
  bench.dialog = () => Array.from(document.querySelectorAll('dialog, [role="dialog"], [role="alertdialog"]')).find(bench.visible) || null;

  // The trees whose title matches, opened as a person opens them (a click on the title).
  bench.openTrees = (pattern) => {
    let opened = 0;
    for (const d of document.querySelectorAll("details")) {
      const s = d.querySelector(":scope > summary");
      if (!d.open && s && pattern.test(s.textContent) && bench.visible(s)) { s.click(); opened++; }
    }
    for (const e of document.querySelectorAll('[aria-expanded="false"]')) {
      if (pattern.test(says(e)) && bench.visible(e)) { e.click(); opened++; }
    }
    return opened;
  };

  // A test for waitFor: a visible element shows `text` (found in what the mutations
  // brought, so that the test costs little on a large page; kept until it is visible).
  bench.shows = (text) => {
    const candidates = [];
    const look = (node) => {
      if (node.nodeType === Node.TEXT_NODE) {
        if (node.data.includes(text)) candidates.push(node.parentElement);
        return;
      }
      if (node.nodeType !== Node.ELEMENT_NODE || !node.textContent.includes(text)) return;
      const walker = document.createTreeWalker(node, NodeFilter.SHOW_TEXT);
      for (let t = walker.nextNode(); t; t = walker.nextNode()) {
        if (t.data.includes(text)) { candidates.push(t.parentElement); return; }
      }
    };
    look(document.body);
    return (records) => {
      for (const r of records) {
        if (r.type === "characterData") look(r.target);
        else if (r.type === "childList") r.addedNodes.forEach(look);
      }
      return candidates.some(bench.visible);
    };
  };
}

module.exports = { benchProbe };
