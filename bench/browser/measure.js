// The measurements, one function a figure; each returns its samples in ms (or bytes,
// elements). How each is taken is said above its function.
"use strict";

const { report, sendStep, settled, showRoutes, counters, markText } = require("./figures");

const ROUTE_TREES = /rout/i; // the titles of the route trees
const SETUP_MARK = 200; // the mark of the route lists put on the screen (figures.js)

// Click → screen updated. The statistics' "Export Stats..." button is clicked (in the page,
// as the click event a person's click raises); the figure ends with the first frame that
// shows a dialog. Then the dialog's Cancel is clicked, and that figure ends with the first
// frame without a dialog. Both are clicks whose answer comes from the plug-in through the
// host, with the whole route list on the screen; the samples are both kinds together.
async function clicks(session, routes, repetitions) {
  await showRoutes(session, routes, SETUP_MARK);
  const samples = [];
  for (let i = 0; i < repetitions; i++) {
    for (const [press, dialogAfter] of [["export", true], ["cancel", false]]) {
      const ms = await session.page.evaluate(([press, dialogAfter]) => {
        const b = window.__bench;
        const button = b.button(new RegExp(press, "i"), b.dialog() || document);
        if (!button) throw new Error("no button says " + press);
        const widening = b.standInMs;
        const t0 = performance.now();
        button.click();
        return b.waitFor(() => (b.dialog() !== null) === dialogAfter).then((t1) => t1 - t0 - (b.standInMs - widening));
      }, [press, dialogAfter]);
      samples.push(ms);
      await settled(session);
    }
  }
  return samples;
}

// One step, from sent (in the page) to the first frame after the page applied the last
// message the host sent for it (the event stream quiet for a while after; see
// drawnAfter in probe.js); with the bytes of the event stream's messages in that time, as
// the page received them.
async function applied(session, step) {
  const before = await counters(session);
  const sent = await sendStep(session, step);
  if (sent.status !== 200) throw new Error("the host refused the report: " + sent.answer);
  await settled(session);
  const after = await counters(session);
  const drawn = await session.page.evaluate(() => window.__bench.drawnAfterMessage);
  if (after.messages === before.messages || drawn < sent.t0) throw new Error("the page received nothing for a report");
  return {
    ms: drawn - sent.t0 - (after.standInMs - before.standInMs),
    handlers: after.handlerMs - before.handlerMs,
    bytes: after.bytes - before.bytes,
    network: after.wireBytes - before.wireBytes,
  };
}

// An unchanged report applied: the same routes, new counters (time connected, bytes), as a
// VPN client reports every second; timed by applied() above, with the part of that time
// spent in the page's handlers of the messages (the rest: the host and the wire).
async function unchanged(session, routes, repetitions) {
  await showRoutes(session, routes, SETUP_MARK);
  const out = { times: [], handlers: [], bytes: [], network: [] };
  for (let i = 0; i < repetitions; i++) {
    const a = await applied(session, report(session, routes, SETUP_MARK));
    out.times.push(a.ms);
    out.handlers.push(a.handlers);
    out.bytes.push(a.bytes);
    out.network.push(a.network);
  }
  return out;
}

// A changed report with the route trees open (opened by a click on their titles), to the
// first rows drawn: the list's first route is another one (a new mark, figures.js), and the
// figure ends with the first frame in which that row is visible.
async function changed(session, routes, repetitions) {
  await showRoutes(session, routes, SETUP_MARK);
  const opened = await session.page.evaluate((p) => window.__bench.openTrees(new RegExp(p, "i")), ROUTE_TREES.source);
  if (!opened && !session.treesOpen) throw new Error("no route tree to open");
  session.treesOpen = true;
  await settled(session);
  const samples = [];
  let shownFirst = SETUP_MARK;
  for (let i = 0; i < repetitions; i++) {
    const first = 20 + i;
    const step = report(session, routes, first);
    const ms = await session.page.evaluate(async ([step, token, marker, old]) => {
      const b = window.__bench;
      const widening = b.standInMs;
      const drawn = b.waitFor(b.shows(marker, old), 60000);
      const t0 = performance.now();
      const res = await fetch("/api/step", { method: "POST", headers: { "Content-Type": "application/json", "X-Quorlin-Token": token }, body: JSON.stringify(step) });
      if (!res.ok) throw new Error("the host refused the report: " + (await res.text()));
      const t1 = await drawn;
      return t1 - t0 - (b.standInMs - widening);
    }, [step, session.host.token, markText(first), markText(shownFirst)]);
    shownFirst = first;
    samples.push(ms);
    await settled(session);
  }
  return samples;
}

// The page's JS heap after a full collection (the browser's own count of the page's
// isolate, over the debugging protocol), and the elements in its document.
async function heap(session) {
  await settled(session);
  await session.cdp.send("HeapProfiler.enable");
  await session.cdp.send("HeapProfiler.collectGarbage");
  const usage = await session.cdp.send("Runtime.getHeapUsage");
  const elements = await session.page.evaluate(() => document.getElementsByTagName("*").length);
  return { heapBytes: usage.usedSize, elements };
}

module.exports = { clicks, unchanged, changed, heap };
