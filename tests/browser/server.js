// Browser checks of the server side of `quorlin-host serve`, in the machine's own Chromium,
// headless, as a person's browser and the programs beside it on the machine would meet it:
//
//   node server.js --host BUILD/bin/quorlin-host --out BUILD/browser [--chromium PATH]
//
// 1. The address with the token: the browser is given the token as a cookie (HttpOnly,
//    SameSite=Strict, Path=/) and sent on to the bare address; the page works from the
//    cookie alone, reloaded too, and no script of the page can read the token.
// 2. A hundred connections that never show the token (reopened as the server closes them):
//    the page still loads, and the server closes every one of them.
// 3. --open: the launcher is handed a user-only page, never the token, and the host serves
//    while the launcher runs; that page opens the host in the browser; it goes when the
//    host ends.
// Screenshots go to --out as server-*.png. Only loopback traffic.
"use strict";

const assert = require("assert");
const fs = require("fs");
const net = require("net");
const os = require("os");
const path = require("path");
const { chromium } = require("playwright-core");
const {
  option, chromiumPath: findChromium, CHROMIUM_ARGS, chromiumSandbox, startServe, stopServe, request,
} = require("./serve-host");

const WAIT = 10000; // bound of every wait, in ms
const SILENT = 100;

const hostProgram = path.resolve(option("--host", "build/native/bin/quorlin-host"));
const outDir = path.resolve(option("--out", "build/native/browser"));
const chromiumPath = findChromium("server checks");
fs.mkdirSync(outDir, { recursive: true });
for (const f of fs.readdirSync(outDir)) if (/^server-.*\.png$/.test(f)) fs.rmSync(path.join(outDir, f));

// Resolves once `check` holds, polling; rejects with `what` after WAIT.
async function eventually(what, check) {
  const end = Date.now() + WAIT;
  for (;;) {
    if (await check()) return;
    if (Date.now() > end) throw new Error("not within " + WAIT + " ms: " + what);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// `quorlin-host serve --profile none ARGS`, resolved with its address, port and token.
function serve(args, env) {
  return startServe(hostProgram, ["--profile", "none", ...args], { env, wait: WAIT });
}

// Ctrl-C: the host must end cleanly.
async function end(child) {
  await stopServe(child, WAIT);
}

function get(host, pathname, headers = {}, method = "GET", body = null) {
  return request(host, { method, pathname, headers, body });
}

async function shoot(page, name) {
  await page.screenshot({ path: path.join(outDir, "server-" + name + ".png"), fullPage: true });
  console.log("ok  " + name);
}

// The page is drawn from the host's screen: the tile's action button says Connect.
async function drawn(page) {
  await page.locator("#c-simple_action_btn").filter({ hasText: "Connect" }).first().waitFor({ timeout: WAIT });
}

// ---------------------------------------------------------------------------------------

async function tokenBecomesCookie(browser) {
  const host = await serve([]);
  const context = await browser.newContext();
  try {
    const page = await context.newPage();
    await page.goto(host.url);
    await drawn(page);
    const bare = "http://127.0.0.1:" + host.port + "/";
    assert.strictEqual(page.url(), bare, "the address bar keeps no token");
    const cookies = (await context.cookies()).filter((c) => c.name === "quorlin_token_" + host.port);
    assert.strictEqual(cookies.length, 1, "the token's cookie");
    assert.strictEqual(cookies[0].value, host.token);
    assert.strictEqual(cookies[0].httpOnly, true);
    assert.strictEqual(cookies[0].sameSite, "Strict");
    assert.strictEqual(cookies[0].path, "/");
    assert.ok(!(await page.evaluate(() => document.cookie)).includes(host.token), "a script reads the token");
    // Back from the page is where the browser was before: the tokened address is no entry.
    await page.goBack();
    assert.strictEqual(page.url(), "about:blank", "the history holds the tokened address");
    await page.goForward();
    // The page's requests go with the cookie alone, after a reload too.
    await page.reload();
    await drawn(page);
    assert.strictEqual(page.url(), bare);
    assert.strictEqual(await page.evaluate(async () => (await fetch("/api/state")).status), 200);
    // Scripts still send the token themselves.
    assert.strictEqual((await get(host, "/api/state?token=" + host.token)).status, 200, "the token in the query");
    assert.strictEqual((await get(host, "/api/state", { "X-Quorlin-Token": host.token })).status, 200, "the token in the header");
    assert.strictEqual((await get(host, "/api/state")).status, 403, "no token");
    await shoot(page, "cookie");
  } finally {
    await context.close();
    await end(host);
  }
}

async function pageLoadsBesideSilentConnections(browser) {
  const host = await serve([]);
  const context = await browser.newContext();
  const sockets = new Set();
  let pressing = true;
  let closedByServer = 0;
  let opened = 0;
  // A connection that begins a request and never finishes it; one that the server closes
  // is opened again while the page loads.
  const open = () => {
    opened++;
    const s = net.connect(host.port, "127.0.0.1", () => s.write("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + host.port + "\r\n"));
    s.on("error", () => {});
    s.resume(); // read, so that the server's end is seen
    s.on("end", () => closedByServer++);
    s.on("close", () => {
      sockets.delete(s);
      if (pressing) open();
    });
    sockets.add(s);
  };
  try {
    for (let i = 0; i < SILENT; i++) open();
    await eventually("the silent connections are open", () => sockets.size === SILENT);
    const page = await context.newPage();
    await page.goto(host.url);
    await drawn(page);
    assert.strictEqual(sockets.size, SILENT, "the page loaded with " + SILENT + " silent connections open");
    pressing = false;
    await shoot(page, "beside-silent-connections");
    await eventually("the server closes every silent connection", () => sockets.size === 0);
    assert.strictEqual(closedByServer, opened, "every one was closed by the server");
  } finally {
    pressing = false;
    for (const s of sockets) s.destroy();
    await context.close();
    await end(host);
  }
}

// A stand-in for the desktop's launcher: it records what it was given and keeps running,
// as a launcher that waits for the browser does.
function fakeLauncher(dir) {
  const script = path.join(dir, "xdg-open");
  fs.writeFileSync(script, [
    "#!/bin/sh",
    "out=" + JSON.stringify(dir),
    'printf "%s\\n" "$@" > "$out/args"',
    'stat -c %a "$1" > "$out/mode"',
    'stat -c %a "$(dirname "$1")" > "$out/folder-mode"',
    'cat "$1" > "$out/page"',
    'echo $$ > "$out/pid"',
    "exec sleep 60",
    "",
  ].join("\n"), { mode: 0o755 });
}

function recorded(dir, name) {
  const file = path.join(dir, name);
  return fs.existsSync(file) ? fs.readFileSync(file, "utf8").trim() : null;
}

// What the launcher was given: a user-only file in the user's runtime folder, carrying the
// address with the token, which is on no command line. Returns the file.
function checkLaunch(dir, runtime, host) {
  const launched = recorded(dir, "args");
  assert.ok(!launched.includes(host.token), "the launcher's command line carries the token: " + launched);
  assert.ok(launched.startsWith(runtime + "/"), "a file in the user's own folder: " + launched);
  assert.strictEqual(recorded(dir, "mode"), "600", "the page is the user's alone");
  assert.strictEqual(recorded(dir, "folder-mode"), "700", "its folder is the user's alone");
  assert.ok(recorded(dir, "page").includes(host.url), "the page carries the address with the token");
  return launched;
}

async function openHandsNoToken(browser) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "quorlin-open-"));
  fakeLauncher(dir);
  const runtime = path.join(dir, "runtime");
  fs.mkdirSync(runtime, { mode: 0o700 });
  const env = Object.assign({}, process.env, { PATH: dir + path.delimiter + process.env.PATH, XDG_RUNTIME_DIR: runtime });
  const host = await serve(["--open"], env);
  const context = await browser.newContext();
  const record = (name) => recorded(dir, name);
  try {
    await eventually("the launcher is started", () => record("pid") !== null);
    const launched = checkLaunch(dir, runtime, host);
    // The launcher is still running: the host serves all the same.
    const step = await get(host, "/api/step", { "X-Quorlin-Token": host.token, "Content-Type": "application/json" }, "POST",
      '{"vpn":"state","state":8,"sub":0,"text":"Connecting"}');
    assert.strictEqual(step.status, 200, "a step while the launcher runs: " + step.text);
    // What the launcher was given opens the host's page.
    const page = await context.newPage();
    await page.goto("file://" + launched);
    await page.waitForURL("http://127.0.0.1:" + host.port + "/", { timeout: WAIT });
    await page.locator("#c-simple_action_btn").first().waitFor({ timeout: WAIT });
    await shoot(page, "opened");
    await context.close();
    await end(host);
    assert.ok(!fs.existsSync(launched), "the page to open is gone with the host");
  } finally {
    const pid = Number(record("pid"));
    if (pid > 0) {
      try {
        process.kill(pid, "SIGTERM"); // the stand-in started above
      } catch (e) {
        // already ended
      }
    }
    if (host.ended === undefined) host.kill("SIGKILL");
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

(async () => {
  const browser = await chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    chromiumSandbox,
    args: CHROMIUM_ARGS,
  });
  let failed = false;
  try {
    await tokenBecomesCookie(browser);
    await pageLoadsBesideSilentConnections(browser);
    await openHandsNoToken(browser);
  } catch (e) {
    failed = true;
    console.error("FAILED: " + (e.stack || e));
  } finally {
    await browser.close();
  }
  console.log(failed ? "server checks failed" : "server checks passed");
  process.exit(failed ? 1 : 0);
})();
