// Browser tests of `quorlin-host serve`: the page in the machine's own Chromium, headless,
// driven as a person would drive it, with the accessibility engine run on every step.
//
//   node run.js --host BUILD/bin/quorlin-host --out BUILD/browser [--chromium PATH]
//
// Two sessions of the host:
// 1. the demo profile (the simulator plays the VPN client by itself): the whole flow by
//    mouse (pick a server, connect, accept the banner, sign in, statistics, the route tree,
//    a preference, disconnect), then the sign-in once more with the keyboard alone;
// 2. no profile (the side panel plays the VPN client), with a password that must never be
//    seen in clear: refused requests (no token, another Host, a malformed step, a body too
//    large), and the saved scenario replayed through `quorlin-host run` to the same
//    transcript.
// Screenshots of each step go to --out. Only loopback traffic: the browser resolves no
// other name.
"use strict";

const assert = require("assert");
const { execFileSync } = require("child_process");
const fs = require("fs");
const path = require("path");
const {
  WAIT, SECRET, hostProgram, outDir, startHost, stopHost, request, withToken, openBrowser, closeBrowser,
  step, settle, byId, popupControl, dialog, waitText, trayIs, sideStep, hostKnows, openDrawers,
  samePageAfterReload,
} = require("./harness");
const { faultSession } = require("./faults");
const { windowSession } = require("./window");

// ---------------------------------------------------------------------------------------
// Session 1: the demo profile, by mouse and by keyboard

async function demoSession(context) {
  const host = await startHost("demo");
  const page = await context.newPage();
  const consoleLines = [];
  page.on("console", (m) => consoleLines.push(m.text()));
  try {
    await page.goto(host.url);
    await step(page, "start", async () => {
      await waitText(byId(page, "simple_action_btn"), "Connect");
      await trayIs(page, "Neutral");
      assert.match(await page.locator("#status-line").textContent(), /\S/, "the status line says nothing");
      // The drawers are closed, and nothing in them is in the Tab order.
      assert.ok(await page.locator("#simulator").isHidden() && await page.locator("#wire").isHidden(), "a drawer is open");
      const reached = [];
      for (let i = 0; i < 40; i++) {
        await page.keyboard.press("Tab");
        reached.push(await page.evaluate(() => (document.activeElement.closest("#simulator, #wire") ? "drawer:" : "") + document.activeElement.id));
      }
      assert.ok(!reached.some((id) => id.startsWith("drawer:")), "Tab reaches a closed drawer: " + reached);
      assert.ok(reached.includes("wire-toggle") && reached.includes("c-simple_action_btn"), "Tab order: " + reached);
      const servers = await byId(page, "simple_headend_combobox").locator("option").allTextContents();
      assert.ok(servers.includes("eu.vpn.example.com"), "the server list: " + servers);
      assert.ok(await byId(page, "simple_action_btn").isEnabled());
    });

    await step(page, "server-picked", async () => {
      await byId(page, "simple_headend_combobox").selectOption("eu.vpn.example.com");
      await settle(page);
      assert.strictEqual(await byId(page, "simple_headend_combobox").inputValue(), "eu.vpn.example.com");
    });

    await step(page, "banner", async () => {
      await byId(page, "simple_action_btn").click();
      await dialog(page, "banner_popup").waitFor({ state: "visible", timeout: WAIT });
      await waitText(dialog(page, "banner_popup"), "Welcome to the demo network");
    });

    await step(page, "sign-in", async () => {
      await popupControl(page, "banner_popup", "banner_accept").click();
      await dialog(page, "banner_popup").waitFor({ state: "detached", timeout: WAIT });
      await dialog(page, "credential_dialog").waitFor({ state: "visible", timeout: WAIT });
      // The notice puts the focus into the user name.
      await page.waitForFunction(() => document.activeElement && document.activeElement.id === "c-credential_dialog--username", null, { timeout: WAIT });
      assert.strictEqual(await popupControl(page, "credential_dialog", "username").getAttribute("aria-label"), "Username:");
      assert.strictEqual(await popupControl(page, "credential_dialog", "password").getAttribute("maxlength"), "40");
    });

    // A failed attempt, then the same user name again: every attempt's event carries the
    // user name typed, though the page sent that very value before.
    await step(page, "sign-in-failed", async () => {
      await popupControl(page, "credential_dialog", "username").fill("demo");
      await popupControl(page, "credential_dialog", "password").fill("wrong");
      await popupControl(page, "credential_dialog", "credential_ok_btn").click();
      // The attempt's message is shown inside the dialog, next to the fields.
      await dialog(page, "credential_dialog").waitFor({ state: "visible", timeout: WAIT });
      await waitText(popupControl(page, "credential_dialog", "problem"), "Login failed.");
      assert.strictEqual(await page.locator('dialog[data-type="message"]').count(), 0, "a message box over the dialog");
    });

    await step(page, "credentials-typed", async () => {
      await popupControl(page, "credential_dialog", "username").fill("demo");
      await popupControl(page, "credential_dialog", "password").fill("demo");
    });

    await step(page, "connected", async () => {
      await popupControl(page, "credential_dialog", "credential_ok_btn").click();
      await dialog(page, "credential_dialog").waitFor({ state: "detached", timeout: WAIT });
      await trayIs(page, "Good");
      await waitText(byId(page, "simple_action_btn"), "Disconnect");
      await waitText(page.locator("#c-overview_stat_outlinelistbox"), "VPN (Connected)");
      assert.match(await page.title(), /Good/);
      // Colour is not the only sign: the state's name is written beside the badge.
      assert.strictEqual(await page.locator("#tray-state").textContent(), "Good");
      // The tile says how long and how much, labelled.
      const facts = await page.locator("#connected-facts").innerText();
      for (const label of ["Time Connected", "Bytes Sent", "Bytes Received"]) assert.ok(facts.includes(label), "the tile's facts: " + facts);
      const transcript = (await request(host, { pathname: withToken(host, "/api/transcript") })).text;
      const attempts = transcript.split("\n").filter((l) => l.includes('<wdguiEvent id=\\"credential_ok_btn_OnPress'));
      const users = attempts.map((l) => (l.match(/id=\\"username\\" value=\\"([^\\"]*)\\"/) || [])[1]);
      assert.deepStrictEqual(users, ["demo", "demo"], "the user name of each attempt");
    });
    // The picture for the README: the connected tile with its statistics, as a window shows it.
    await page.locator("#c-routes_outlinelistbox details").first().waitFor({ timeout: WAIT });
    const stats = await page.locator("#statistics").boundingBox();
    await page.screenshot({ path: path.join(outDir, "connected.png"), fullPage: true, clip: { x: 0, y: 0, width: 1280, height: Math.ceil(stats.y + stats.height + 16) } });

    await step(page, "route-tree", async () => {
      const routes = page.locator("#c-routes_outlinelistbox details").first();
      await routes.waitFor({ timeout: WAIT });
      await routes.locator("summary").click();
      assert.ok(await routes.evaluate((d) => d.open));
      await routes.getByRole("row").first().waitFor({ state: "visible", timeout: WAIT });
      // It stays open while the statistics go on (a few more reports redraw the lists).
      const seen = await page.evaluate(() => window.quorlinPage.measured().screens);
      await page.waitForFunction((n) => window.quorlinPage.measured().screens >= n + 3, seen, { timeout: WAIT });
      assert.ok(await routes.evaluate((d) => d.open), "the route tree closed by itself");
    });

    await step(page, "preference", async () => {
      const theme = byId(page, "Theme");
      await theme.waitFor({ timeout: WAIT });
      await theme.selectOption("Dark");
      await settle(page);
      const transcript = (await request(host, { pathname: withToken(host, "/api/transcript") })).text;
      assert.match(transcript, /"api":"savePreferences"[^\n]*"4":"Dark"/, "the preference is saved");
    });

    await step(page, "disconnected", async () => {
      await byId(page, "simple_action_btn").click();
      await trayIs(page, "Neutral");
      await waitText(byId(page, "simple_action_btn"), "Connect");
    });
    await samePageAfterReload(page);

    // The sign-in once more, with the keyboard alone.
    await step(page, "keyboard-connect", async () => {
      await page.waitForFunction(() => document.activeElement && document.activeElement.id === "c-simple_action_btn", null, { timeout: WAIT });
      await page.keyboard.press("Enter");
      await dialog(page, "banner_popup").waitFor({ state: "visible", timeout: WAIT });
      await page.waitForFunction(() => document.activeElement && document.activeElement.id === "c-banner_popup--banner_accept", null, { timeout: WAIT });
    });
    await step(page, "keyboard-sign-in", async () => {
      await page.keyboard.press("Enter");
      await dialog(page, "credential_dialog").waitFor({ state: "visible", timeout: WAIT });
      await page.waitForFunction(() => document.activeElement && document.activeElement.id === "c-credential_dialog--username", null, { timeout: WAIT });
      await page.keyboard.type("demo");
      await page.keyboard.press("Tab");
      assert.strictEqual(await page.evaluate(() => document.activeElement.id), "c-credential_dialog--password");
      await page.keyboard.type("demo");
      await page.keyboard.press("Enter");
      await trayIs(page, "Good");
      // The dialog held the focus while open; now the tile has it again.
      await page.waitForFunction(() => document.activeElement && document.activeElement.closest("#tile"), null, { timeout: WAIT });
    });
    await step(page, "keyboard-disconnect", async () => {
      await page.waitForFunction(() => document.activeElement && document.activeElement.id === "c-simple_action_btn" && /Disconnect/.test(document.activeElement.textContent), null, { timeout: WAIT });
      await page.keyboard.press("Enter");
      await trayIs(page, "Neutral");
    });
    assert.deepStrictEqual(consoleLines.filter((l) => /error/i.test(l)), [], "the page's console");
  } finally {
    await page.close();
    const output = await stopHost(host);
    assert.match(output, /stopping the plug-in/);
  }
}

// ---------------------------------------------------------------------------------------
// Session 2: no profile; secrets, refusals, the saved scenario

function normalised(text) {
  return text
    .split("\n")
    .filter((l) => l.trim() !== "")
    .map((l) => l.replace(/timestamp=\\"[^"]*\\"/g, 'timestamp=\\"*\\"').replace(/[0-9a-f]{64,}/g, "{protected}"));
}

// Whether the page's script heap holds `text`, after a full garbage collection.
async function heapHolds(page, text) {
  const cdp = await page.context().newCDPSession(page);
  let snapshot = "";
  cdp.on("HeapProfiler.addHeapSnapshotChunk", (m) => (snapshot += m.chunk));
  await cdp.send("HeapProfiler.enable");
  await cdp.send("HeapProfiler.collectGarbage");
  await cdp.send("HeapProfiler.takeHeapSnapshot", { reportProgress: false });
  await cdp.detach();
  assert.ok(snapshot.length > 1000, "no heap snapshot");
  return snapshot.includes(text);
}

async function manualSession(context) {
  const host = await startHost("none");
  const page = await context.newPage();
  const consoleLines = [];
  page.on("console", (m) => consoleLines.push(m.text()));
  try {
    // What the server refuses.
    assert.strictEqual((await request(host, { pathname: "/" })).status, 403, "no token");
    assert.strictEqual((await request(host, { pathname: "/?token=0000" })).status, 403, "another token");
    assert.strictEqual((await request(host, { pathname: withToken(host, "/"), headers: { Host: "attacker.example:" + host.port } })).status, 403, "another Host");
    assert.strictEqual((await request(host, { pathname: withToken(host, "/api/state"), headers: { Origin: "http://attacker.example" } })).status, 403, "another origin");
    const big = await request(host, { method: "POST", pathname: withToken(host, "/api/step"), headers: { "Content-Type": "application/json" }, body: "x".repeat(200 * 1024) });
    // The server's own bound: it refuses the request without reading it (400).
    assert.ok(big.status === 400 || big.status === 413, "a body too large: " + big.status);
    const page0 = await request(host, { pathname: withToken(host, "/") });
    assert.strictEqual(page0.status, 200);
    assert.ok(!page0.headers["access-control-allow-origin"], "no cross-origin access");
    assert.match(page0.headers["content-security-policy"], /default-src 'none'/);

    await page.goto(host.url);
    await openDrawers(page);
    await step(page, "manual-start", async () => {
      await waitText(byId(page, "simple_action_btn"), "Connect");
    });

    // A malformed step: the message `run` would write, and nothing changes.
    const before = await (await request(host, { pathname: withToken(host, "/api/state") })).text;
    await step(page, "malformed-step", async () => {
      await page.locator("#sim-body textarea").last().fill("this is not JSON");
      await page.locator("#sim-raw-send").click();
      await waitText(page.locator("#problem"), "not a JSON text: this is not JSON");
      const answer = await request(host, { method: "POST", pathname: withToken(host, "/api/step"), headers: { "Content-Type": "application/json" }, body: '{"host":"press","id":"nowhere"}' });
      assert.strictEqual(answer.status, 400);
      assert.strictEqual(JSON.parse(answer.text).error, 'press "nowhere": no control with this id is on the screen');
      const unknown = await request(host, { method: "POST", pathname: withToken(host, "/api/step"), headers: { "Content-Type": "application/json" }, body: '{"vpn":"teleport"}' });
      assert.strictEqual(JSON.parse(unknown.text).error, 'unknown simulator step "teleport"');
      const after = (await request(host, { pathname: withToken(host, "/api/state") })).text;
      assert.strictEqual(after, before, "a refused step changed the host's state");
    });

    await step(page, "manual-connect", async () => {
      await byId(page, "simple_action_btn").click();
      await sideStep(page, { vpn: "state", state: 8, sub: 0, text: "Connecting" });
      await sideStep(page, { vpn: "banner", text: "Authorised use only." });
      await dialog(page, "banner_popup").waitFor({ state: "visible", timeout: WAIT });
      await popupControl(page, "banner_popup", "banner_accept").click();
      await dialog(page, "banner_popup").waitFor({ state: "detached", timeout: WAIT });
    });

    await step(page, "manual-web-sign-on", async () => {
      await page.locator("#sim-body select").filter({ hasText: "Web sign-on" }).selectOption("Web sign-on");
      await page.getByRole("button", { name: "Ask" }).click();
      const browser = dialog(page, "browser_dialog");
      await browser.waitFor({ state: "visible", timeout: WAIT });
      await waitText(browser, "https://sso.example/start");
      await browser.getByLabel("Browser error").selectOption("timeout");
      await browser.getByRole("button", { name: "Fail sign-on" }).click();
      await browser.waitFor({ state: "detached", timeout: WAIT });
      const transcript = (await request(host, { pathname: withToken(host, "/api/transcript") })).text;
      assert.match(transcript, /<webbrowser id=\\"sso\\" error=\\"timeout\\"\/>/, "the browser's error reached the plug-in");
    });

    await step(page, "manual-prompt", async () => {
      await page.locator("#sim-body select").filter({ hasText: "User name and password" }).selectOption("User name and password");
      await page.getByRole("button", { name: "Ask" }).click();
      await dialog(page, "credential_dialog").waitFor({ state: "visible", timeout: WAIT });
      await popupControl(page, "credential_dialog", "username").fill("alice");
      // Typed, as a person types it: no text of it is handed to the page's scripts.
      await popupControl(page, "credential_dialog", "password").focus();
      await page.keyboard.type(SECRET);
      await popupControl(page, "credential_dialog", "password").press("Enter");
      await dialog(page, "credential_dialog").waitFor({ state: "detached", timeout: WAIT });
    });

    await step(page, "manual-connected", async () => {
      await sideStep(page, { vpn: "state", state: 1, sub: 0, text: "Connected" });
      await trayIs(page, "Good");
      if (hostKnows("generate")) {
        await page.getByLabel("Secured routes").fill("40");
        await page.getByRole("button", { name: "Report statistics" }).click();
      } else {
        const routes = Array.from({ length: 40 }, (_, i) => ({ network: "10.0." + i + ".0", subnet: "255.255.255.0" }));
        await sideStep(page, { vpn: "stats", values: { State: "Connected" }, secure_routes: routes });
      }
      await waitText(page.locator("#c-routes_outlinelistbox summary"), "Secured Routes (IPv4) (40)");
      await sideStep(page, { vpn: "notice", text: "Connected to the office network.", type: 4, sensitive: false });
      await waitText(page.locator("#toasts"), "Connected to the office network.");
    });

    await step(page, "manual-export", async () => {
      await byId(page, "stat_export_btn").click();
      await dialog(page, "export_stats_dialog").waitFor({ state: "visible", timeout: WAIT });
      // The path field takes the focus; the file goes beside the screenshots.
      await page.waitForFunction(() => document.activeElement && document.activeElement.id === "c-export_stats_dialog--path", null, { timeout: WAIT });
      await page.keyboard.press("Control+A");
      await page.keyboard.type(path.join(outDir, "statistics.txt"));
      await dialog(page, "export_stats_dialog").getByRole("button", { name: "Save" }).click();
      await dialog(page, "export_stats_dialog").waitFor({ state: "detached", timeout: WAIT });
    });

    await step(page, "manual-disconnected", async () => {
      await byId(page, "simple_action_btn").click();
      await sideStep(page, { vpn: "state", state: 4, sub: 0, text: "Disconnected" });
      await trayIs(page, "Neutral");
    });

    // The password is nowhere in clear: the page, its wire panel, its console, the saved
    // scenario, the transcript.
    const html = await page.evaluate(() => document.documentElement.outerHTML + [...document.querySelectorAll("input")].map((i) => i.value).join(" "));
    assert.ok(!html.includes(SECRET), "the password is on the page");
    assert.ok(!(await heapHolds(page, SECRET)), "the page's memory holds the password after sending it");
    const wire = await page.locator("#wire-body").evaluate((e) => e.textContent);
    assert.match(wire, /password_OnPressEnter/);
    assert.ok(!wire.includes(SECRET), "the password is in the wire panel");
    assert.ok(!consoleLines.join("\n").includes(SECRET), "the password is in the console");

    const [download] = await Promise.all([page.waitForEvent("download", { timeout: WAIT }), page.locator("#save-scenario").click()]);
    const scenarioFile = path.join(outDir, "session.jsonl");
    await download.saveAs(scenarioFile);
    const scenario = fs.readFileSync(scenarioFile, "utf8");
    assert.ok(!scenario.includes(SECRET), "the password is in the saved scenario");
    assert.match(scenario, /{"host":"set","id":"password","value":"\*\*\*\*"}/);
    const live = (await request(host, { pathname: withToken(host, "/api/transcript") })).text;
    assert.ok(!live.includes(SECRET), "the password is in the transcript");

    // The person puts the password back in, and `run` replays the session.
    const replayFile = path.join(outDir, "session-replay.jsonl");
    fs.writeFileSync(replayFile, scenario.replace('"value":"****"', '"value":"' + SECRET + '"'));
    let replay = "";
    try {
      replay = execFileSync(hostProgram, ["run", replayFile], { encoding: "utf8", env: Object.assign({}, process.env, { WENDRAL_LOG_VERBOSE: "0" }) });
    } catch (e) {
      throw new Error("the saved scenario does not replay: " + e.stdout + e.stderr);
    }
    const liveLines = normalised(live);
    const replayLines = normalised(replay).slice(0, liveLines.length);
    assert.deepStrictEqual(replayLines, liveLines, "the replay's transcript");
    console.log("ok  replay (" + liveLines.length + " records)");
  } finally {
    await page.close();
    const output = await stopHost(host);
    assert.ok(!output.includes(SECRET), "the password is in the host's output");
  }
}

(async () => {
  const context = await openBrowser();
  let failed = false;
  try {
    await demoSession(context);
    await manualSession(context);
    await faultSession(context);
    await windowSession(context);
  } catch (e) {
    failed = true;
    console.error("FAILED: " + (e.stack || e));
  } finally {
    await closeBrowser(context);
  }
  console.log(failed ? "browser tests failed; screenshots in " + outDir : "browser tests passed; screenshots in " + outDir);
  process.exit(failed ? 1 : 0);
})();
