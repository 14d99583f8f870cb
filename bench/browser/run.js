// The browser benchmark: the page of `quorlin-host serve` in the machine's own Chromium,
// headless, with long route lists on the screen; the figures people feel (a click answered,
// a statistics report applied, the route trees redrawn, the page's memory), each with the
// goal it is held to.
//
//   node run.js --host BUILD/bin/quorlin-host [--out bench/results] [--repetitions N]
//               [--rules M] [--chromium PATH]
//
// Writes OUT/browser.json (every sample) and OUT/browser.md (the table). Only loopback
// traffic: the browser resolves no other name. How each figure is taken: measure.js; the
// stand-in for hosts that cannot be sent long lists: figures.js.
"use strict";

const { execFileSync } = require("child_process");
const os = require("os");
const path = require("path");
const { chromium } = require("playwright-core");
const {
  option, chromiumPath: findChromium, CHROMIUM_ARGS, chromiumSandbox, startServe, stopServe,
} = require("../../tests/browser/serve-host");
const { benchProbe } = require("./probe");
const { widenerSource, sendStep, settled } = require("./figures");
const measure = require("./measure");
const { summary, writeResults } = require("./results");

const WAIT = 15000; // bound of the host's start and end, in ms

const hostProgram = path.resolve(option("--host", "build/bench/bin/quorlin-host"));
const outDir = path.resolve(option("--out", path.join(__dirname, "..", "results")));
const repetitions = Math.max(1, Number(option("--repetitions", "5")));
const rules = Math.max(0, Number(option("--rules", "0")));
const chromiumPath = findChromium("browser benchmark");

// The host, without a profile: the benchmark plays the VPN client.
function startHost() {
  return startServe(hostProgram, ["--profile", "none"], { wait: WAIT });
}

// The figures are taken by then: a host that ends badly does not void them.
function stopHost(child) {
  return stopServe(child, WAIT).catch((e) => console.error("browser benchmark: " + e.message));
}

// A generated report in the host's step language: the host builds the lists itself.
function hostGenerates() {
  const help = execFileSync(hostProgram, ["help", "steps"], { encoding: "utf8" });
  return /\bgenerate\b/.test(help);
}

async function openPage(host) {
  const browser = await chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    chromiumSandbox,
    args: [...CHROMIUM_ARGS, "--enable-precise-memory-info"],
  });
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  await context.addInitScript("(" + benchProbe.toString() + ")();\nwindow.__bench.makeWidener = " + widenerSource() + ";");
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  const session = { browser, page, cdp, host, seq: 0, rules, modes: {}, wireBytes: 0, generate: hostGenerates() };
  // Everything the network brought the page, as a cross-check of the stream's own count.
  await cdp.send("Network.enable");
  cdp.on("Network.dataReceived", (e) => (session.wireBytes += e.encodedDataLength || e.dataLength || 0));
  cdp.on("Network.webSocketFrameReceived", (e) => (session.wireBytes += (e.response.payloadData || "").length));
  await page.goto(host.url);
  await settled(session);
  return session;
}

// Connected, and the notification that the state brings gone (the page closes it after a
// few seconds, through the host): its closing would otherwise land inside a figure.
async function connected(session) {
  const sent = await sendStep(session, { vpn: "state", state: 1, sub: 0, text: "Connected" });
  if (sent.status !== 200) throw new Error("the host refused a state: " + sent.answer);
  await settled(session);
  await session.page.waitForFunction(() => {
    const toasts = document.getElementById("toasts");
    return !toasts || toasts.textContent.trim() === "";
  }, null, { timeout: WAIT });
  await settled(session);
}

async function figures(session) {
  const rows = [];
  const add = (key, routes, samples, extra) => rows.push(Object.assign({ key, routes, mode: session.modes[routes], samples }, extra || {}));
  add("click", 5000, await measure.clicks(session, 5000, repetitions));
  for (const routes of [10000, 50000]) {
    const u = await measure.unchanged(session, routes, repetitions);
    add("unchanged", routes, u.times);
    add("unchanged_handlers", routes, u.handlers);
    // Beside the stream's own count: every byte the network brought the page meanwhile
    // (the step's answer too; the stand-in's widening not).
    add("unchanged_bytes", routes, u.bytes, { network_bytes: u.network });
  }
  add("click", 50000, await measure.clicks(session, 50000, repetitions));
  const closed = await measure.heap(session);
  add("heap_closed", 50000, [closed.heapBytes]);
  add("elements_closed", 50000, [closed.elements]);
  add("changed", 50000, await measure.changed(session, 50000, repetitions));
  const open = await measure.heap(session);
  add("heap_open", 50000, [open.heapBytes]);
  add("elements_open", 50000, [open.elements]);
  return rows;
}

(async () => {
  const host = await startHost();
  let session = null;
  let failed = false;
  try {
    session = await openPage(host);
    await connected(session);
    const rows = await figures(session);
    const meta = {
      date: new Date().toISOString().replace(/:\d\d\.\d+Z$/, " UTC").replace("T", " "),
      chromium: session.browser.version(),
      cpu: (os.cpus()[0] || {}).model || "unknown CPU",
      cores: os.cpus().length,
      repetitions,
      generated_report: session.generate,
    };
    const table = writeResults(outDir, meta, rows.map(summary));
    console.log(table);
    console.log("written: " + path.join(outDir, "browser.md") + ", " + path.join(outDir, "browser.json"));
  } catch (e) {
    failed = true;
    console.error("browser benchmark FAILED: " + (e.stack || e));
    if (session) await session.page.screenshot({ path: path.join(os.tmpdir(), "quorlin-bench-failed.png") }).catch(() => {});
  } finally {
    if (session) await session.browser.close();
    await stopHost(host);
  }
  process.exit(failed ? 1 : 0);
})();
