// What the browser tests share: the host under test, the browser, and the steps a person
// takes on the page (each checked by the accessibility engine and pictured).
"use strict";

const assert = require("assert");
const { spawn, execFileSync } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const http = require("http");
const { chromium } = require("playwright-core");

const WAIT = 10000; // bound of every wait for the page, in ms
const SECRET = "Zq7-pass-secret";

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  return i > 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}

function onPath(program) {
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    const candidate = path.join(dir, program);
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch (e) {
      // not here
    }
  }
  return null;
}

const hostProgram = path.resolve(option("--host", "build/native/bin/quorlin-host"));
const outDir = path.resolve(option("--out", "build/native/browser"));
const chromiumPath = option("--chromium", onPath("chromium") || onPath("chromium-browser"));
if (!chromiumPath) {
  console.error("browser tests: no chromium on PATH");
  process.exit(1);
}
fs.mkdirSync(outDir, { recursive: true });
for (const f of fs.readdirSync(outDir)) if (f.endsWith(".png")) fs.rmSync(path.join(outDir, f)); // this run's pictures only
const axeSource = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

// ---------------------------------------------------------------------------------------
// The host

function startHost(profile) {
  return new Promise((resolve, reject) => {
    const child = spawn(hostProgram, ["serve", "--port", "0", "--profile", profile], { stdio: ["ignore", "pipe", "pipe"] });
    let out = "";
    let err = "";
    const timer = setTimeout(() => reject(new Error("the host printed no address: " + out + err)), WAIT);
    child.stdout.on("data", (d) => {
      out += d;
      const m = out.match(/http:\/\/127\.0\.0\.1:(\d+)\/\?token=([0-9a-f]+)/);
      if (m && !child.url) {
        clearTimeout(timer);
        child.url = m[0];
        child.port = Number(m[1]);
        child.token = m[2];
        resolve(child);
      }
    });
    child.stderr.on("data", (d) => (err += d));
    child.output = () => out + err;
    child.on("exit", (code) => {
      child.exitCode_ = code;
      if (!child.url) reject(new Error("the host ended (" + code + "): " + out + err));
    });
  });
}

// Ends the host as Ctrl-C does; it must stop the plug-in and exit 0.
function stopHost(child) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error("the host did not end after SIGINT"));
    }, WAIT);
    child.on("exit", (code, signal) => {
      clearTimeout(timer);
      if (code !== 0) reject(new Error("the host ended with " + (code === null ? signal : code) + ": " + child.output()));
      else resolve(child.output());
    });
    child.kill("SIGINT");
  });
}

// A raw request, to see what the server refuses.
function request(host, { method = "GET", pathname = "/", headers = {}, body = null }) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: "127.0.0.1", port: host.port, method, path: pathname, headers }, (res) => {
      let text = "";
      res.on("data", (d) => (text += d));
      res.on("end", () => resolve({ status: res.statusCode, text, headers: res.headers }));
    });
    req.on("error", reject);
    if (body !== null) req.write(body);
    req.end();
  });
}

const withToken = (host, p) => p + (p.includes("?") ? "&" : "?") + "token=" + host.token;

// ---------------------------------------------------------------------------------------
// The browser

async function openBrowser() {
  const profileDir = fs.mkdtempSync(path.join(os.tmpdir(), "quorlin-chromium-"));
  const root = typeof process.getuid === "function" && process.getuid() === 0;
  const args = [
    "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    // Nothing but this machine: every other name fails to resolve.
    "--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1",
  ];
  const context = await chromium.launchPersistentContext(profileDir, {
    executablePath: chromiumPath,
    headless: true,
    chromiumSandbox: !root, // the sandbox cannot run as root; --no-sandbox only then
    args,
    bypassCSP: true, // the accessibility engine is injected into the page
    viewport: { width: 1280, height: 900 },
    acceptDownloads: true,
  });
  context.profileDir = profileDir;
  return context;
}

async function closeBrowser(context) {
  await context.close();
  fs.rmSync(context.profileDir, { recursive: true, force: true });
}

let shot = 0;
async function step(page, name, check) {
  try {
    if (check) await check();
  } catch (e) {
    await page.screenshot({ path: path.join(outDir, "failed-" + name + ".png"), fullPage: true }).catch(() => {});
    throw e;
  }
  await settle(page);
  await axe(page, name);
  shot++;
  const file = path.join(outDir, String(shot).padStart(2, "0") + "-" + name + ".png");
  await page.screenshot({ path: file, fullPage: true });
  console.log("ok  " + name);
  return file;
}

// The page has sent everything it had to send and drawn what came back.
async function settle(page) {
  await page.evaluate(() => window.quorlinPage.idle());
  await page.waitForTimeout(150);
}

async function axe(page, name) {
  if (!(await page.evaluate(() => typeof window.axe !== "undefined"))) await page.addScriptTag({ content: axeSource });
  const result = await page.evaluate(() =>
    window.axe.run(document, { runOnly: { type: "tag", values: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"] } }));
  const problems = result.violations.map((v) => v.id + ": " + v.help + " — " + v.nodes.map((n) => n.target.join(" ")).join(", "));
  assert.deepStrictEqual(problems, [], "accessibility at step \"" + name + "\"");
}

const byId = (page, id) => page.locator("#c-" + id);
const popupControl = (page, popup, id) => page.locator("#c-" + popup + "--" + id);
const dialog = (page, popup) => page.locator("#d-" + popup);

async function waitText(locator, pattern) {
  await locator.filter({ hasText: pattern }).first().waitFor({ timeout: WAIT });
}

async function trayIs(page, state) {
  await page.locator('#tray[data-state="' + state + '"]').waitFor({ timeout: WAIT });
}

async function sideStep(page, step) {
  await page.locator("#sim-body textarea").last().fill(JSON.stringify(step));
  await page.locator("#sim-raw-send").click();
  await settle(page);
}

// The simulator and wire drawers, opened as a person opens them.
async function openDrawers(page) {
  for (const name of ["simulator", "wire"]) {
    const toggle = page.locator("#" + name + "-toggle");
    if ((await toggle.getAttribute("aria-expanded")) !== "true") await toggle.click();
    await page.locator("#" + name).waitFor({ state: "visible", timeout: WAIT });
  }
}

// A host with no profile and the page open on it, drawers open, for `play(page, host)`.
async function sidePanelSession(context, play) {
  const host = await startHost("none");
  const page = await context.newPage();
  try {
    await page.goto(host.url);
    await openDrawers(page);
    await waitText(byId(page, "simple_action_btn"), "Connect");
    await play(page, host);
  } finally {
    await page.close();
    await stopHost(host);
  }
}

// Whether the host's step language has `word` (its help lists every step and field).
function hostKnows(word) {
  return execFileSync(hostProgram, ["help", "steps"], { encoding: "utf8" }).includes(word);
}

module.exports = {
  WAIT, SECRET, hostProgram, outDir, startHost, stopHost, request, withToken, openBrowser, closeBrowser,
  step, settle, byId, popupControl, dialog, waitText, trayIs, sideStep, hostKnows, openDrawers, sidePanelSession,
};
