// Browser tests of the page's own parts, with the side panel playing the VPN client (no
// profile): the names it sends by, the web-page request, notifications, long statistics
// and a refused body.
"use strict";

const assert = require("assert");
const {
  WAIT, request, withToken, step, settle, dialog, waitText, trayIs, sideStep, hostKnows, sidePanelSession,
} = require("./harness");

const scenarioOf = async (host) => (await request(host, { pathname: withToken(host, "/api/scenario") })).text;
const sim = (page) => page.locator("#sim-body");

async function reportState(page, label) {
  await sim(page).getByLabel("State", { exact: true }).selectOption({ label });
  await sim(page).getByRole("button", { name: "Report state" }).click();
  await settle(page);
}

async function sendNotice(page, typeLabel, text) {
  await sim(page).getByLabel("Type", { exact: true }).selectOption({ label: typeLabel });
  await sim(page).getByLabel("Text", { exact: true }).fill(text);
  await sim(page).getByRole("button", { name: "Send notice" }).click();
  await settle(page);
}

// The side panel offers the states by the names the host serves, and sends their numbers.
async function names(page, host) {
  await step(page, "names", async () => {
    const options = await sim(page).getByLabel("State", { exact: true }).locator("option")
      .evaluateAll((os) => os.map((o) => [o.textContent, Number(o.value)]));
    const named = Object.fromEntries(options);
    assert.deepStrictEqual([named.Connected, named.Reconnecting, named.Disconnecting, named.Disconnected, named.Pausing, named.Paused, named.Connecting],
      [1, 2, 3, 4, 5, 6, 8], "the states offered: " + JSON.stringify(options));
    const subs = await sim(page).getByLabel("Sub-state").locator("option").allTextContents();
    assert.ok(subs.includes("Needs attention"), "the sub-states offered: " + subs);
    await reportState(page, "Disconnecting");
    const steps = (await scenarioOf(host)).split("\n").filter((l) => l.includes('"vpn":"state"'));
    assert.strictEqual(steps.pop(), '{"vpn":"state","state":3,"sub":0,"text":"Disconnecting"}', "the step sent");
    await reportState(page, "Disconnected");
  });
}

// The web-page request: Dismiss, Escape and Open Browser close it; only a web address opens.
async function webPageRequests(page, context) {
  const ask = async (url) => {
    await sendNotice(page, "Web page request (JSON)", JSON.stringify({ notice: "Sign in on the portal first.", url }));
    await dialog(page, "url_launch_dialog").waitFor({ state: "visible", timeout: WAIT });
  };
  const closed = () => dialog(page, "url_launch_dialog").waitFor({ state: "detached", timeout: WAIT });
  const button = (name) => dialog(page, "url_launch_dialog").getByRole("button", { name });
  await step(page, "web-page-request", async () => {
    await ask("https://portal.example/login");
    await waitText(dialog(page, "url_launch_dialog"), "https://portal.example/login");
  });
  await step(page, "web-page-dismissed", async () => {
    await button("Dismiss").click();
    await closed();
    await ask("https://portal.example/login");
    await page.keyboard.press("Escape");
    await closed();
  });
  await step(page, "web-page-opened", async () => {
    await ask("https://portal.example/login");
    // The portal is answered here: the browser reaches no other machine.
    await context.route("https://portal.example/**", (r) => r.fulfill({ contentType: "text/html", body: "<title>Portal</title>" }));
    const [tab] = await Promise.all([context.waitForEvent("page", { timeout: WAIT }), button("Open Browser").click()]);
    await tab.waitForURL("https://portal.example/login", { timeout: WAIT });
    assert.strictEqual(await tab.evaluate(() => window.opener), null, "the portal can reach the page");
    await tab.close();
    await context.unroute("https://portal.example/**");
    await closed();
  });
  await step(page, "web-page-not-web", async () => {
    const before = context.pages().length;
    await ask("javascript:alert(document.domain)");
    await waitText(dialog(page, "url_launch_dialog"), "javascript:alert(document.domain)");
    await waitText(dialog(page, "url_launch_dialog"), "not a web address");
    assert.ok(await button("Open Browser").isDisabled(), "Open Browser opens only a web address");
    await button("Dismiss").click();
    await closed();
    assert.strictEqual(context.pages().length, before, "a tab was opened");
  });
}

// Notifications close on Dismiss, on their own, and when the state they spoke of changed;
// each stays in the list of notifications shown.
async function notifications(page) {
  const toasts = page.locator("#toasts");
  const shown = page.locator("#notifications-body");
  await step(page, "notification-dismissed", async () => {
    await sendNotice(page, "Notification", "The office network is near.");
    await waitText(toasts, "The office network is near.");
    await toasts.getByRole("button", { name: "Dismiss" }).click();
    await toasts.filter({ hasText: "The office network is near." }).waitFor({ state: "detached", timeout: WAIT });
    await waitText(shown, "The office network is near.");
  });
  await step(page, "notification-passed", async () => {
    await sendNotice(page, "Notification", "Passing by.");
    await waitText(toasts, "Passing by.");
    await page.waitForFunction(() => !document.getElementById("toasts").textContent.includes("Passing by."), null, { timeout: WAIT });
    await waitText(shown, "Passing by.");
  });
  await step(page, "notification-outdated", async () => {
    await reportState(page, "Connected");
    await trayIs(page, "Good");
    await sendNotice(page, "Notification", "You are connected to the office.");
    await waitText(toasts, "You are connected to the office.");
    await reportState(page, "Paused");
    await waitText(page.locator("#tray-text"), "Paused");
    assert.ok(!(await toasts.textContent()).includes("You are connected to the office."), "a notification speaks of a state that has passed");
    await waitText(shown, "You are connected to the office.");
  });
}

// Long statistics: the panel asks the host to make them (no cap, a small step); a body the
// server refuses is said in words.
async function longStatistics(page) {
  await step(page, "statistics-generated", async () => {
    await sim(page).getByLabel("Secured routes").fill("50000");
    await sim(page).getByLabel("Firewall rules").fill("300");
    const [sent] = await Promise.all([
      page.waitForRequest((r) => r.url().includes("/api/step") && (r.postData() || "").includes('"stats"'), { timeout: WAIT }),
      sim(page).getByRole("button", { name: "Report statistics" }).click(),
    ]);
    const body = JSON.parse(sent.postData());
    assert.strictEqual(body.vpn, "stats");
    assert.deepStrictEqual(body.generate, { routes: 50000, rules: 300 });
    assert.ok(!("secure_routes" in body) && !("firewall" in body), "the lists go over the wire");
    assert.ok(sent.postData().length < 2048, "the step is " + sent.postData().length + " bytes");
    await settle(page);
    if (hostKnows("generate")) await waitText(page.locator("#c-routes_outlinelistbox summary"), "(50000)");
    else console.log("    (the host's step language has no \"generate\" yet: only the step's shape is checked)");
  });
  await step(page, "body-refused", async () => {
    await sideStep(page, { vpn: "service_ready" });
    assert.strictEqual(await page.locator("#problem").textContent(), "");
    await sim(page).locator("textarea").last().fill('{"vpn":"notice","type":4,"text":"' + "x".repeat(80 * 1024) + '"}');
    await sim(page).locator("#sim-raw-send").click();
    await page.locator("#problem").filter({ hasText: /\S/ }).waitFor({ timeout: WAIT });
    const text = await page.locator("#problem").textContent();
    assert.doesNotMatch(text, /answered \d+|status \d+/, "the refusal: " + text);
    assert.match(text, /larger than the host takes|too large/i, "the refusal: " + text);
  });
}

function faultSession(context) {
  return sidePanelSession(context, async (page, host) => {
    await names(page, host);
    await webPageRequests(page, context);
    await notifications(page);
    await longStatistics(page);
  });
}

module.exports = { faultSession, names, webPageRequests, notifications, longStatistics };
