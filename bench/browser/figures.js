// The figures of the browser benchmark, each taken as a person meets it: the page in
// headless Chromium, the host's own notices on its event stream, and the end of every
// figure read from the DOM (what is drawn), never from the page's internals.
//
// Clocks: every start and end is taken inside the page (performance.now), so that the
// browser's round trips to this script are not counted. "Drawn" is the first frame after
// the DOM shows the result (window.__bench.waitFor in probe.js).
//
// The stand-in. The statistics report a scenario step can carry is bounded by the host's
// request size; a host whose step language has no generated report (`"generate"` in
// `quorlin-host help steps`) cannot be given 10,000 routes. Then the host is sent the same
// report with three routes, and the probe widens the route group of each message the host
// sends (the whole screen and the wire panel's copy of the notice) to the wanted number of
// rows, as the host would have sent them, before the page's handler sees it. The widening
// time is taken off every figure; the figures are then the page's alone and marked so.
"use strict";

const ROUTE_GROUP = "group_secure_v4"; // the secured IPv4 routes' group of the route list

// The routes of every report: first a marked route, `first`.0.0.0 (a host route, so that
// its text is in no other row), then the i-th /24 network counted up from 10.0.0.0, as the
// host's generated report makes them. A new mark changes one row of the list; the same
// mark again leaves the list as it was.
const MARK_MASK = "255.255.255.255";
const marked = (first) => first + ".0.0.0";
const markText = (first) => marked(first) + "/" + MARK_MASK; // the row as the plug-in labels it
const counted = (i) => { const n = (10 << 24) + i * 256; return [n >>> 24, (n >>> 16) & 255, (n >>> 8) & 255, 0].join("."); };

// A statistics report of `routes` secured routes after the mark `first`, with counters that
// change on every report (time connected, bytes), as a VPN client sends every second.
function report(session, routes, first) {
  session.seq++;
  const values = {
    State: "Connected",
    TimeConnected: "01:" + String(Math.floor(session.seq / 60) % 60).padStart(2, "0") + ":" + String(session.seq % 60).padStart(2, "0"),
    BytesSent: String(1000000 + session.seq * 1500),
    BytesReceived: String(4000000 + session.seq * 6000),
    ClientAddress: "10.0.0.2",
    ServerAddress: "203.0.113.10",
    TunnelingMode: "Tunnel All Traffic",
  };
  const secure = [{ network: marked(first), subnet: MARK_MASK }];
  if (session.generate) return { vpn: "stats", values, secure_routes: secure, generate: { routes: routes - 1, rules: session.rules } };
  const shown = session.standIn ? 3 : routes;
  for (let i = 0; i + 1 < shown; i++) secure.push({ network: counted(i), subnet: "255.255.255.0" });
  return { vpn: "stats", values, secure_routes: secure };
}

// The probe's widening of one message to `routes` rows (runs in the page; see above).
function widenerSource() {
  return function (routes) {
    // Row 0 is the host's (the mark); row k after it is the (k-1)-th counted network.
    const rowOf = (k) => { const n = (10 << 24) + (k - 1) * 256; return [n >>> 24, (n >>> 16) & 255, (n >>> 8) & 255, 0].join(".") + "/255.255.255.0"; };
    const widenTree = (node) => {
      if (node.n === "listgroup" && node.a && node.a.id === "GROUP") {
        const rows = node.c.filter((c) => c.n === "listrow");
        if (!rows.length) return;
        node.c = node.c.filter((c) => c.n !== "listrow");
        node.c.push(rows[0]);
        for (let k = 1; k < routes; k++)
          node.c.push({ n: "listrow", a: { id: "id_secure_ipv4_" + k }, c: [{ n: "listrowcolumn", a: { label: rowOf(k) }, c: [] }] });
        return;
      }
      for (const c of node.c || []) widenTree(c);
    };
    const rowXml = /([ \t]*)<listrow id="id_secure_ipv4_\d+">\s*<listrowcolumn label="([^"]*)"\/>\s*<\/listrow>\n?/g;
    const widenXml = (text) => {
      const found = [...text.matchAll(rowXml)];
      if (!found.length) return text;
      const indent = found[0][1];
      const inner = indent + "\t";
      let rows = found[0][0];
      for (let k = 1; k < routes; k++)
        rows += indent + '<listrow id="id_secure_ipv4_' + k + '">\n' + inner + '<listrowcolumn label="' + rowOf(k) + '"/>\n' + indent + "</listrow>\n";
      const start = found[0].index;
      const last = found[found.length - 1];
      return text.slice(0, start) + rows + text.slice(last.index + last[0].length);
    };
    return (type, data) => {
      if (type === "screen" && data.includes('"GROUP"')) {
        const view = JSON.parse(data);
        widenTree(view.page);
        for (const p of view.popups || []) widenTree(p.node);
        return JSON.stringify(view);
      }
      if (type === "wire" && data.includes("id_secure_ipv4_")) {
        const entries = JSON.parse(data);
        for (const e of entries) e.text = widenXml(e.text);
        return JSON.stringify(entries);
      }
      return data;
    };
  }.toString().replace(/GROUP/g, ROUTE_GROUP);
}

// Sends one step from the page (the page's clock starts before the request leaves).
async function sendStep(session, step) {
  return session.page.evaluate(async ([step, token]) => {
    const t0 = performance.now();
    const res = await fetch("/api/step", { method: "POST", headers: { "Content-Type": "application/json", "X-Quorlin-Token": token }, body: JSON.stringify(step) });
    const answer = await res.text();
    return { t0, status: res.status, answer };
  }, [step, session.host.token]);
}

// The page has taken everything the host sent: no message for `quietMs`, then one frame.
async function settled(session, quietMs = 300) {
  let seen = -1;
  for (;;) {
    const now = await session.page.evaluate(() => window.__bench.messages);
    if (now === seen) break;
    seen = now;
    await session.page.waitForTimeout(quietMs);
  }
  return session.page.evaluate(() => window.__bench.nextFrame());
}

function widenTo(session, routes) {
  session.standIn = routes !== null;
  return session.page.evaluate((routes) => {
    window.__bench.widen = routes === null ? null : window.__bench.makeWidener(routes);
  }, routes);
}

// Puts `routes` routes on the screen (trees as they are) and waits until the page is
// still. The host is sent the whole report; when it refuses one that large (its request
// bound) and has no generated report, the stand-in takes over for this size.
async function showRoutes(session, routes, first) {
  await widenTo(session, null);
  let sent = await sendStep(session, report(session, routes, first));
  if (sent.status !== 200 && !session.generate) {
    await widenTo(session, routes);
    sent = await sendStep(session, report(session, routes, first));
  }
  if (sent.status !== 200) throw new Error("the host refused the report: " + sent.answer);
  // A page that is sent something else than whole screens cannot be widened: its figures
  // would be those of three routes.
  if (session.standIn && !(await session.page.evaluate(() => window.__bench.widened)))
    throw new Error("the host takes no report of " + routes + " routes and the stand-in cannot widen its messages: the host needs a generated report (\"generate\" in a stats step)");
  session.modes[routes] = session.generate ? "host (generated report)" : session.standIn ? "stand-in" : "host";
  await settled(session);
}

// The counters of the page's event stream and of the network, read together.
async function counters(session) {
  const page = await session.page.evaluate(() => {
    const b = window.__bench;
    return { messages: b.messages, bytes: b.bytes, standInMs: b.standInMs, handlerMs: b.handlerMs };
  });
  return Object.assign(page, { wireBytes: session.wireBytes });
}

module.exports = { report, widenerSource, sendStep, settled, showRoutes, counters, markText, ROUTE_GROUP };
