// What the benchmark puts into the page before the page's own script runs (an init script
// of the browser context, so the page's Content-Security-Policy does not apply to it). It
// changes nothing the page draws; it only watches:
//
// - window.__bench.waitFor(test): resolves with the time (performance.now) just after the
//   first frame painted in which `test` holds; `test` asks the DOM what is visible, so it
//   sees what a person sees, however the page draws: whole screens morphed, patches,
//   windowed rows.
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
    widened: 0, // messages the stand-in widened
    handlerMs: 0, // time in the page's handlers of the messages (the stand-in's widening not)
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
      if (data !== ev.data) {
        out = new MessageEvent(ev.type, { data, lastEventId: ev.lastEventId, origin: ev.origin });
        bench.widened++;
      }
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
          const handed = handOver(ev);
          const t = performance.now();
          try {
            return f.call(this, handed);
          } finally {
            bench.handlerMs += performance.now() - t;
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
  // updates applied, window.quorlinPage.applied (a number, or a function returning it), or
  // the screens counted in window.quorlinPage.measured(). Without one, the return of the
  // page's handler of a message stands for it.
  bench.pageApplied = () => {
    const q = window.quorlinPage;
    if (!q) return null;
    if (q.applied !== undefined) return typeof q.applied === "function" ? q.applied() : q.applied;
    if (typeof q.measured === "function") return q.measured().screens;
    return null;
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

  // `test` is a function, or { collect(records), ready() }: the nodes added are handed to
  // collect as they come (an observer of nodes added and removed only: a record of every
  // text or attribute changed would double the time of a page that rewrites 50,000 rows in
  // place), and ready() is asked in each frame's callbacks, never between the page's
  // handlers. The figure ends just after the first frame painted with the result.
  bench.waitFor = (test, timeoutMs) =>
    new Promise((resolve, reject) => {
      const { collect, ready } = typeof test === "function" ? { ready: test } : test;
      let done = false;
      const end = (error) => {
        done = true;
        observer.disconnect();
        clearTimeout(timer);
        if (error) reject(error);
        else resolve(performance.now());
      };
      const observer = new MutationObserver((records) => collect && collect(records));
      observer.observe(document, { subtree: true, childList: true });
      const timer = setTimeout(() => end(new Error("timed out")), timeoutMs || 30000);
      const inFrame = () => {
        if (done) return;
        try {
          if (ready()) setTimeout(() => end(null), 0);
          else requestAnimationFrame(inFrame);
        } catch (e) {
          end(e);
        }
      };
      requestAnimationFrame(inFrame);
    });

  // What a person sees: an element with a box, not hidden, not in a closed tree. Asked of
  // the styles alone (checkVisibility): a question of positions would force, in the frame
  // that follows a long list rewritten, a layout of it that doubles the frame's time.
  bench.visible = (e) => !!e && e.isConnected && (e.checkVisibility ? e.checkVisibility() : e.getClientRects().length > 0);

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

  // A test for waitFor: a visible element shows `text`. Looked for where it can appear at
  // little cost: in the nodes added since, and in the elements that showed `old` (the text
  // it replaces) when the test was made, short ones only (a row or a cell, not a log).
  bench.shows = (text, old) => {
    const candidates = [];
    const look = (node, wanted, into) => {
      if (node.nodeType === Node.TEXT_NODE) {
        if (node.data.includes(wanted) && node.parentElement) into.push(node.parentElement);
        return;
      }
      if (node.nodeType !== Node.ELEMENT_NODE || !node.textContent.includes(wanted)) return;
      const walker = document.createTreeWalker(node, NodeFilter.SHOW_TEXT);
      for (let t = walker.nextNode(); t; t = walker.nextNode()) {
        if (t.data.includes(wanted) && t.parentElement) into.push(t.parentElement);
        if (into.length > 50) return;
      }
    };
    const watched = [];
    if (old) look(document.body, old, watched);
    const rows = watched.filter((e) => e.textContent.length < 200);
    look(document.body, text, candidates);
    const showing = (e) => e.isConnected && e.textContent.length < 200 && e.textContent.includes(text) && bench.visible(e);
    return {
      collect: (records) => { for (const r of records) r.addedNodes.forEach((n) => look(n, text, candidates)); },
      ready: () => candidates.some(showing) || rows.some(showing),
    };
  };
}

module.exports = { benchProbe };
