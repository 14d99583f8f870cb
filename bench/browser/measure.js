// The measurements, one function a figure; each returns its samples in ms (or bytes,
// elements). How each is taken is said above its function.
"use strict";

const { report, sendStep, settled, showRoutes, counters, network } = require("./figures");

const ROUTE_TREES = /rout/i; // the titles of the route trees

// Click → screen updated. The statistics' "Export Stats..." button is clicked (in the page,
// as the click event a person's click raises); the figure ends with the first frame that
// shows a dialog. Then the dialog's Cancel is clicked, and that figure ends with the first
// frame without a dialog. Both are clicks whose answer comes from the plug-in through the
// host, with the whole route list on the screen; the samples are both kinds together.
async function clicks(session, routes, repetitions) {
  await showRoutes(session, routes, 10);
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
  return { ms: drawn - sent.t0 - (after.standInMs - before.standInMs), bytes: after.bytes - before.bytes, network: after.wireBytes - before.wireBytes };
}

// An unchanged report applied: the same routes, new counters (time connected, bytes), as a
// VPN client reports every second; timed by applied() above.
async function unchanged(session, routes, repetitions) {
  await showRoutes(session, routes, 10);
  const times = [];
  const bytes = [];
  const network = [];
  for (let i = 0; i < repetitions; i++) {
    const a = await applied(session, report(session, routes, 10));
    times.push(a.ms);
    bytes.push(a.bytes);
    network.push(a.network);
  }
  return { times, bytes, network };
}

// A changed report with the route trees open (opened by a click on their titles), to the
// first rows drawn: every row's network changes, and the figure ends with the first frame
// in which the new list's first row is visible (a generated report: changedGenerated).
async function changed(session, routes, repetitions) {
  await showRoutes(session, routes, 10);
  const opened = await session.page.evaluate((p) => window.__bench.openTrees(new RegExp(p, "i")), ROUTE_TREES.source);
  if (!opened && !session.treesOpen) throw new Error("no route tree to open");
  session.treesOpen = true;
  await settled(session);
  const samples = [];
  let shownFirst = 10;
  for (let i = 0; i < repetitions; i++) {
    const first = 20 + i;
    if (session.generate) {
      samples.push(await changedGenerated(session, routes - (i % 2)));
      continue;
    }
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
    }, [step, session.host.token, network(first, 0) + "/", network(shownFirst, 0) + "/"]);
    shownFirst = first;
    samples.push(ms);
    await settled(session);
  }
  return samples;
}

// A generated report's rows are the host's, not known here: the list is changed by its
// length (one route less every other time), timed by applied(), and a route row must be
// visible at the end.
async function changedGenerated(session, routes) {
  const a = await applied(session, report(session, routes, 10));
  const rows = await session.page.evaluate(() => Array.from(document.querySelectorAll("tr, [role=row], li")).some((e) => /\d+\.\d+\.\d+\.\d+/.test(e.textContent) && e.textContent.length < 200 && window.__bench.visible(e)));
  if (!rows) console.warn("browser benchmark: no route row seen with the trees open after a generated report");
  return a.ms;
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
