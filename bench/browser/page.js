// The page benchmark: `quorlin-host serve`'s page in headless Chromium (the machine's own,
// driven by the browser tests' playwright-core), with long route lists on the screen.
//
//   node bench/browser/page.js [--host build/native/bin/quorlin-host] [--routes 5000,50000]
//                              [--repetitions 5]
//
// For each number of routes it reports the median of the repetitions of:
//   click       a click (a preference checkbox) until the screen it brings is drawn, in ms
//   unchanged   an unchanged statistics report: time to read and apply it, in ms, and the
//               bytes of the screen update it costs over the wire (the whole screen from an
//               older host, its patch event from one that sends what changed)
//   changed     a changed report with the route tree open, until its rows are drawn, in ms
//   heap        the page's script heap after a full collection, in MB, and its elements
// Routes above what one request body takes need the host's `generate` statistics field;
// without it the run measures the host with the largest list a body takes, and the page
// alone with the host's screen grown to each size (fed as the host's stream brings it).
"use strict";

const path = require("path");
const root = path.resolve(__dirname, "../..");
const modules = path.join(root, "tests/browser/node_modules");
const { chromium } = require(path.join(modules, "playwright-core"));
const { spawn, execFileSync } = require("child_process");

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  return i > 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}
const hostProgram = path.resolve(option("--host", path.join(root, "build/native/bin/quorlin-host")));
const sizes = option("--routes", "5000,50000").split(",").map(Number);
const repetitions = Number(option("--repetitions", "5"));
const generate = execFileSync(hostProgram, ["help", "steps"], { encoding: "utf8" }).includes("generate");
const MAX_SENT = 800; // routes that one request body takes when they are sent whole

function startHost() {
  return new Promise((resolve, reject) => {
    const child = spawn(hostProgram, ["serve", "--port", "0", "--profile", "none"], { stdio: ["ignore", "pipe", "inherit"] });
    let out = "";
    child.stdout.on("data", (d) => {
      out += d;
      const m = out.match(/http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]+/);
      if (m && !child.url) resolve(Object.assign(child, { url: m[0] }));
    });
    child.on("exit", (code) => reject(new Error("the host ended (" + code + ")")));
  });
}

function statsStep(routes, variant) {
  const values = { State: "Connected", TimeConnected: "00:01:0" + variant, BytesSent: "12000", BytesReceived: "48000" };
  if (generate) return { vpn: "stats", generate: { routes: routes + variant, rules: 20 }, values };
  const list = Array.from({ length: routes + variant }, (_, i) => ({ network: "10." + (i >> 16) + "." + ((i >> 8) & 255) + "." + (i & 255), subnet: "255.255.255.255" }));
  return { vpn: "stats", values, secure_routes: list };
}

const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// Sends a step from the page and waits until the screen it brings is drawn.
async function stepDrawn(page, step) {
  return page.evaluate(async (s) => {
    const before = window.quorlinPage.measured().screens;
    const start = performance.now();
    await fetch("/api/step", { method: "POST", headers: { "Content-Type": "application/json", "X-Quorlin-Token": "" }, body: JSON.stringify(s) });
    while (window.quorlinPage.measured().screens === before) await new Promise((r) => setTimeout(r, 1));
    return Object.assign(window.quorlinPage.measured(), { total: performance.now() - start });
  }, step);
}

// A click in the page (no driver in between) until the screen it brings is drawn.
async function clickDrawn(page) {
  return page.evaluate(async () => {
    const before = window.quorlinPage.measured().screens;
    const start = performance.now();
    document.getElementById("c-Minimize").click();
    await window.quorlinPage.idle();
    while (window.quorlinPage.measured().screens === before) await new Promise((r) => setTimeout(r, 1));
    return performance.now() - start;
  });
}

async function heap(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("HeapProfiler.collectGarbage");
  const { usedSize } = await cdp.send("Runtime.getHeapUsage");
  await cdp.detach();
  return usedSize / 1e6;
}

// A host and its page, for `play(page)`.
async function withPage(browser, play) {
  const host = await startHost();
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  try {
    await page.goto(host.url);
    await page.locator("#c-simple_action_btn").waitFor();
    return await play(page);
  } finally {
    await page.close();
    host.kill("SIGINT");
  }
}

// The figures of one size: `unchanged()` and `changed(i)` bring a report and answer what
// the page measured; `click()`, when given, answers a click's time.
async function figures(page, routes, unchanged, changed, click) {
  const r = { routes, click: [], unchanged: [], unchangedBytes: [], changed: [] };
  for (let i = 0; i < repetitions; i++) r.click.push(click ? await click() : NaN);
  for (let i = 0; i < repetitions; i++) {
    const m = await unchanged();
    r.unchanged.push(m.lastScreenMs);
    r.unchangedBytes.push(m.lastScreenBytes);
  }
  const tree = page.locator("#c-routes_outlinelistbox details").filter({ has: page.locator("summary", { hasText: /^Secured Routes/ }) });
  await tree.locator("summary").click();
  for (let i = 0; i < repetitions; i++) r.changed.push((await changed(i)).lastScreenMs);
  await tree.locator("summary").click();
  r.heap = await heap(page);
  r.elements = await page.evaluate(() => document.getElementsByTagName("*").length);
  return r;
}

function measure(browser, routes) {
  return withPage(browser, async (page) => {
    await stepDrawn(page, statsStep(routes, 0));
    return figures(page, routes, () => stepDrawn(page, statsStep(routes, 0)), (i) => stepDrawn(page, statsStep(routes, (i % 2) + 1)), () => clickDrawn(page));
  });
}

// The page alone at any size: the host's screen with its route list grown to `routes`
// rows, fed to the page as the host's stream would bring it. The click is not measured
// here (it is the host's).
function grownScreen(screen, routes, variant) {
  const copy = JSON.parse(JSON.stringify(screen));
  const list = copy.page.c.find((c) => c.a && c.a.id === "routes_outlinelistbox");
  const group = list.c.find((c) => c.n === "listgroup");
  const row = group.c.find((c) => c.n === "listrow");
  const rows = Array.from({ length: routes + variant }, (_, i) => {
    const r = JSON.parse(JSON.stringify(row));
    r.a.id = "route_" + i;
    r.c[0].a.label = "10." + (i >> 16) + "." + ((i >> 8) & 255) + "." + (i & 255) + "/255.255.255.255";
    return r;
  });
  group.c = group.c.filter((c) => c.n !== "listrow").concat(rows);
  return JSON.stringify(copy);
}

function measureFed(browser, routes) {
  return withPage(browser, async (page) => {
    await stepDrawn(page, statsStep(3, 0));
    const screen = JSON.parse(await page.evaluate(() => fetch("/api/state").then((r) => r.text()))).screen;
    const fed = [];
    let wake = null;
    await page.route("**/events**", async (route) => {
      while (!fed.length) await new Promise((r) => (wake = r));
      await route.fulfill({ status: 200, contentType: "text/event-stream", body: "retry: 1\nevent: screen\ndata: " + fed.shift() + "\n\n" });
    });
    const apply = async (text) => {
      const before = await page.evaluate(() => window.quorlinPage.measured().screens);
      fed.push(text);
      if (wake) wake();
      await page.waitForFunction((n) => window.quorlinPage.measured().screens > n, before, { polling: 5, timeout: 60000 });
      return page.evaluate(() => window.quorlinPage.measured());
    };
    await page.reload();
    const base = grownScreen(screen, routes, 0);
    await apply(base);
    const changed = [grownScreen(screen, routes, 1), grownScreen(screen, routes, 2)];
    return figures(page, routes, () => apply(base), (i) => apply(changed[i % 2]), null);
  });
}

(async () => {
  const browser = await chromium.launch({ executablePath: option("--chromium", "/usr/bin/chromium"), headless: true, args: ["--disable-gpu", "--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1"], chromiumSandbox: !(process.getuid && process.getuid() === 0) });
  const rows = [];
  const row = (r, how) =>
    rows.push("| " + [r.routes + how, median(r.click).toFixed(0), median(r.unchanged).toFixed(1), median(r.unchangedBytes), median(r.changed).toFixed(1), r.heap.toFixed(1), r.elements].join(" | ").replace("NaN", "–") + " |");
  if (!generate) row(await measure(browser, MAX_SENT), " (host)");
  for (const size of sizes) {
    if (!generate) {
      row(await measureFed(browser, size), " (page alone)");
      continue;
    }
    row(await measure(browser, size), "");
  }
  await browser.close();
  console.log("| routes | click → screen drawn (ms) | unchanged report applied (ms) | its screen update (bytes) | changed report, tree open (ms) | heap (MB) | elements |");
  console.log("|---|---|---|---|---|---|---|");
  for (const row of rows) console.log(row);
})().catch((e) => { console.error(e); process.exit(1); });
