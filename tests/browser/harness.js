// What the browser tests share: the host under test, the browser, and the steps a person
// takes on the page (each checked by the accessibility engine and pictured).
"use strict";

const assert = require("assert");
const { execFileSync } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const { chromium } = require("playwright-core");
const {
  option, chromiumPath: findChromium, CHROMIUM_ARGS, chromiumSandbox, startServe, stopServe, request,
} = require("./serve-host");

const WAIT = 10000; // bound of every wait for the page, in ms
const SECRET = "Zq7-pass-secret";

const hostProgram = path.resolve(option("--host", "build/native/bin/quorlin-host"));
const outDir = path.resolve(option("--out", "build/native/browser"));
const chromiumPath = findChromium("browser tests");
fs.mkdirSync(outDir, { recursive: true });
for (const f of fs.readdirSync(outDir)) if (f.endsWith(".png")) fs.rmSync(path.join(outDir, f)); // this run's pictures only
const axeSource = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

// ---------------------------------------------------------------------------------------
// The host

function startHost(profile) {
  return startServe(hostProgram, ["--profile", profile], { wait: WAIT });
}

// Ends the host as Ctrl-C does; it must stop the plug-in and exit 0.
function stopHost(child) {
  return stopServe(child, WAIT);
}

const withToken = (host, p) => p + (p.includes("?") ? "&" : "?") + "token=" + host.token;

// ---------------------------------------------------------------------------------------
// The browser

async function openBrowser() {
  const profileDir = fs.mkdtempSync(path.join(os.tmpdir(), "quorlin-chromium-"));
  const context = await chromium.launchPersistentContext(profileDir, {
    executablePath: chromiumPath,
    headless: true,
    chromiumSandbox,
    args: CHROMIUM_ARGS,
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

// The page after the patches it applied equals the page after a reload (the whole screen
// once): its tree is the host's screen, and the parts of the page read the same (an empty
// style attribute left by the browser aside). The long lists' trees are closed first, as a
// reload leaves them.
async function samePageAfterReload(page) {
  for (const summary of await page.locator("details.windowed[open] > summary").all()) await summary.click();
  await settle(page);
  const capture = () => page.evaluate(async () => {
    for (let i = 0; i < 100; i++) {
      const screen = (await (await fetch("/api/state")).json()).screen;
      const tree = window.quorlinPage.tree();
      if (tree && tree.version === screen.version) {
        const parts = ["tray", "tile-body", "menu-body", "stats-body", "prefs-body", "others-body", "history-body", "dialogs"];
        return { version: tree.version, same: JSON.stringify(tree) === JSON.stringify(window.quorlinPage.packed(screen)), html: parts.map((id) => document.getElementById(id).innerHTML.replace(/ style=""/g, "")) };
      }
      await new Promise((r) => setTimeout(r, 20));
    }
    return null;
  });
  let before = null, after = null;
  for (let attempt = 0; attempt < 5 && !(before && after && before.version === after.version); attempt++) {
    before = await capture();
    assert.ok(before && before.same, "the patched tree is not the host's screen");
    await page.reload();
    await byId(page, "simple_action_btn").waitFor({ timeout: WAIT });
    after = await capture();
  }
  assert.strictEqual(after.version, before.version, "the screen did not hold still for a reload");
  assert.deepStrictEqual(after.html, before.html, "the page after its patches and after a reload");
  console.log("ok  patched-equals-reloaded (version " + after.version + ")");
}

// Whether the host's step language has `word` (its help lists every step and field).
function hostKnows(word) {
  return execFileSync(hostProgram, ["help", "steps"], { encoding: "utf8" }).includes(word);
}

module.exports = {
  WAIT, SECRET, hostProgram, outDir, startHost, stopHost, request, withToken, openBrowser, closeBrowser,
  step, settle, byId, popupControl, dialog, waitText, trayIs, sideStep, hostKnows, openDrawers, sidePanelSession,
  samePageAfterReload,
};
