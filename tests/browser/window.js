// Browser tests of the page as a client window: long lists drawn a window at a time and
// patched by their rows, severity, the theme, narrow and zoomed windows, the wire's search.
"use strict";

const assert = require("assert");
const {
  WAIT, step, settle, byId, waitText, sideStep, hostKnows, sidePanelSession, openDrawers, samePageAfterReload,
} = require("./harness");

const sim = (page) => page.locator("#sim-body");

// The network of the i-th route, as the host counts them up from 10.0.0.0.
const routeNetwork = (i) => "10." + (i >> 8) + "." + (i & 255) + ".0";

// A report with `count` secured routes: made by the host when it can, else sent whole
// (as many as a request body takes).
async function reportRoutes(page, count) {
  if (hostKnows("generate")) {
    await sim(page).getByLabel("Secured routes").fill(String(count));
    await sim(page).getByRole("button", { name: "Report statistics" }).click();
    await settle(page);
    return count;
  }
  const n = Math.min(count, 800);
  const routes = Array.from({ length: n }, (_, i) => ({ network: routeNetwork(i), subnet: "255.255.255.0" }));
  await sideStep(page, { vpn: "stats", values: { State: "Connected" }, secure_routes: routes });
  return n;
}

async function longList(page) {
  const tree = page.locator("#c-routes_outlinelistbox details").filter({ has: page.locator("summary", { hasText: /^Secured Routes/ }) });
  const rows = tree.getByRole("row");
  let count = 0;
  await step(page, "long-list-closed", async () => {
    count = await reportRoutes(page, 50000);
    await waitText(tree.locator("summary"), "(" + count + ")");
    assert.strictEqual(await rows.count(), 0, "rows are drawn in a closed tree");
  });
  await step(page, "long-list-open", async () => {
    await tree.locator("summary").click();
    await rows.first().waitFor({ timeout: WAIT });
    const drawn = await rows.count();
    assert.ok(drawn > 5 && drawn < 100, drawn + " rows drawn of " + count);
    const view = tree.locator(".viewport");
    const [height, rowHeight] = await view.evaluate((v) => [v.scrollHeight, v.querySelector("tbody tr:not(.spacer)").getBoundingClientRect().height]);
    assert.ok(Math.abs(height - count * rowHeight) < 3 * rowHeight, "the scroll height " + height + " is not that of " + count + " rows");
    // The last row, scrolled to.
    await view.evaluate((v) => (v.scrollTop = v.scrollHeight));
    await waitText(tree.locator("td"), routeNetwork(count - 1) + "/");
    // Resent unchanged, the rows stay as they are.
    await rows.first().evaluate((r) => (r.dataset.mark = "kept"));
    await reportRoutes(page, count);
    assert.strictEqual(await tree.locator('tr[data-mark="kept"]').count(), 1, "an unchanged list was drawn anew");
  });
  await step(page, "long-list-filtered", async () => {
    await tree.getByLabel("Filter").fill(routeNetwork(519));
    await waitText(tree.locator(".count"), /of \d+ shown/);
    const texts = await rows.allTextContents();
    assert.ok(texts.length > 0 && texts.every((t) => t.includes(routeNetwork(519))), "filtered rows: " + texts.slice(0, 5));
    await tree.getByLabel("Filter").fill("");
    await tree.locator("summary").click();
    assert.strictEqual(await rows.count(), 0, "rows stay drawn in a closed tree");
  });
}

// A list whose rows changed comes as the rows that differ: the open tree shows them in
// place, and after such patches the page is the one a page that connects anew is sent.
async function patchedList(page) {
  const secured = (first, count) => [first, ...Array.from({ length: count - 1 }, (_, i) => routeNetwork(i))].map((network) => ({ network, subnet: "255.255.255.0" }));
  const tree = page.locator("#c-routes_outlinelistbox details").filter({ has: page.locator("summary", { hasText: /^Secured Routes/ }) });
  const report = (routes) => sideStep(page, Object.assign({ vpn: "stats", values: { State: "Connected" } }, routes));
  await step(page, "long-list-patched", async () => {
    await report({ secure_routes: secured("192.0.2.0", 40) });
    await tree.locator("summary").click();
    await waitText(tree.locator("td"), "192.0.2.0/");
    const wholeScreens = () => page.evaluate(() => window.quorlinPage.measured().wholeScreens);
    const whole = await wholeScreens();
    const reports = [
      [{ secure_routes: secured("198.51.100.0", 40) }, "198.51.100.0/", "(40)"], // one row changed
      [{ secure_routes: secured("198.51.100.0", 45) }, routeNetwork(0) + "/", "(45)"], // rows added at the end
      [{ secure_routes: secured("203.0.113.0", 45), nonsecure_routes: [{ network: "192.168.1.0", subnet: "255.255.255.0" }] }, "203.0.113.0/", "(45)"], // a group appears
      [{ secure_routes: secured("203.0.113.0", 3) }, "203.0.113.0/", "(3)"], // it goes; rows dropped
    ];
    for (const [routes, shown, count] of reports) {
      await report(routes);
      await waitText(tree.locator("summary"), count);
      await waitText(tree.locator("td"), shown);
    }
    assert.strictEqual(await page.locator("#c-routes_outlinelistbox details").count(), 1, "the group that went is still drawn");
    await report({ secure_routes: [] }); // emptied
    await tree.waitFor({ state: "detached", timeout: WAIT });
    assert.strictEqual(await wholeScreens(), whole, "a patch of the rows did not fit: the page asked for the whole screen");
  });
  await samePageAfterReload(page);
  await openDrawers(page);
  await reportRoutes(page, 50000); // the long list again, for the steps after
}

// Each kind of message looks different, by colour, icon and word.
async function severities(page) {
  const kinds = [["Error", "Error"], ["Warning", "Warning"], ["Information", "Information"], ["Critical", "Critical"]];
  const borders = new Set();
  for (const [type, word] of kinds) {
    await step(page, "severity-" + word.toLowerCase(), async () => {
      await sim(page).getByLabel("Type", { exact: true }).selectOption({ label: type });
      await sim(page).getByLabel("Text", { exact: true }).fill("A message of its kind.");
      await sim(page).getByRole("button", { name: "Send notice" }).click();
      const box = page.locator("dialog[data-type='message'][open]");
      await box.waitFor({ timeout: WAIT });
      assert.strictEqual((await box.locator(".severity").textContent()).trim(), word);
      borders.add(await box.evaluate((d) => getComputedStyle(d).borderLeftColor + getComputedStyle(d.querySelector(".severity")).backgroundColor));
      await box.getByRole("button", { name: "OK" }).click();
      await box.waitFor({ state: "detached", timeout: WAIT });
    });
  }
  assert.strictEqual(borders.size, kinds.length, "kinds that look alike");
}

// The browser's dark mode, and the Theme preference over it.
async function themes(page) {
  const background = () => page.evaluate(() => getComputedStyle(document.documentElement).backgroundColor);
  const dark = async () => (await background()).match(/\d+/g).slice(0, 3).map(Number).reduce((a, b) => a + b) < 200;
  await page.emulateMedia({ colorScheme: "dark" });
  await step(page, "theme-browser-dark", async () => {
    // Preferences without a Theme: the browser's choice holds.
    await sideStep(page, { vpn: "set", preferences: [{ id: 1, name: "AutoConnect", label: "Connect on start", type: 6, value: "true", entry_value: "true" }] });
    await sideStep(page, { vpn: "wm_hint", hint: 4 });
    await byId(page, "Theme").waitFor({ state: "detached", timeout: WAIT });
    assert.ok(await dark(), "the browser's dark mode is not followed");
  });
  await step(page, "theme-preference-light", async () => {
    await sim(page).getByRole("button", { name: "Preferences", exact: true }).click();
    await byId(page, "Theme").waitFor({ timeout: WAIT });
    await settle(page);
    assert.ok(!(await dark()), "the Theme preference Light is not followed");
  });
  await page.emulateMedia({ colorScheme: "light" });
  await step(page, "theme-preference-dark", async () => {
    await byId(page, "Theme").selectOption("Dark");
    await page.waitForFunction(() => document.documentElement.dataset.theme === "dark", null, { timeout: WAIT });
    assert.ok(await dark(), "the Theme preference Dark is not followed");
  });
}

// No sideways scrolling in a narrow window (400 px), nor at 200% zoom (a window of 1280
// px shows 640).
async function narrow(page) {
  for (const [width, name] of [[400, "narrow-400"], [640, "zoom-200"]]) {
    await page.setViewportSize({ width, height: 800 });
    await step(page, name, async () => {
      await page.locator("#c-routes_outlinelistbox summary").first().click();
      await settle(page);
      const [scroll, client] = await page.evaluate(() => [document.documentElement.scrollWidth, document.documentElement.clientWidth]);
      assert.ok(scroll <= client, "the page scrolls sideways at " + width + " px: " + scroll + " > " + client);
      assert.ok(await byId(page, "simple_action_btn").isVisible());
    });
  }
  await page.setViewportSize({ width: 1280, height: 900 });
}

async function wireSearch(page) {
  await step(page, "wire-search", async () => {
    await page.locator("#wire-search").fill("simple_action_btn");
    await waitText(page.locator("#wire-count"), / of \d+ match/);
    const shown = await page.locator("#wire-body > li:not([hidden])").allTextContents();
    assert.ok(shown.length > 0 && shown.every((t) => t.includes("simple_action_btn")), "entries shown: " + shown.length);
    await page.locator("#wire-search").fill("");
  });
}

function windowSession(context) {
  return sidePanelSession(context, async (page) => {
    await longList(page);
    await patchedList(page);
    await severities(page);
    await themes(page);
    await narrow(page);
    await wireSearch(page);
  });
}

module.exports = { windowSession };
