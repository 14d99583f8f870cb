// Start: the page's own buttons and drawers, and the host's stream of screens and wire
// entries.

// A tree the person opened or closed stays so while the lists are resent.
document.addEventListener("toggle", (ev) => { if (ev.target.nodeName === "DETAILS" && ev.target.id) opened.set(ev.target.id, ev.target.open); }, true);

$("save-scenario").addEventListener("click", async () => {
  await queue;
  const res = await fetch("/api/scenario", { headers: { "X-Quorlin-Token": token } });
  const text = await res.text();
  const a = h("a", { href: URL.createObjectURL(new Blob([text], { type: "application/x-ndjson" })), download: "session.jsonl" });
  document.body.append(a);
  a.click();
  a.remove();
});

// The simulator and the wire are drawers: closed, and out of the Tab order, until the
// person opens them.
// `onToggle(on)`: what else opening or closing it does.
function drawer(toggle, panel, onToggle) {
  const set = (on) => {
    toggle.setAttribute("aria-expanded", String(on));
    panel.hidden = !on;
    document.body.classList.toggle(panel.id + "-open", on);
  };
  toggle.addEventListener("click", () => {
    const on = panel.hidden;
    set(on);
    if (onToggle) onToggle(on);
    if (on) panel.focus({ preventScroll: false });
  });
  panel.tabIndex = -1;
  set(false);
}
drawer($("simulator-toggle"), $("simulator"));
// The wire's entries are sent only while its drawer is open.
drawer($("wire-toggle"), $("wire"), showWire);

function connect() {
  const events = new EventSource("/events?token=" + encodeURIComponent(token));
  events.addEventListener("open", () => {
    // A new connection starts with the whole wire and the whole screen again.
    $("connection").textContent = "live";
    streamId = null;
    tree = null;
  });
  events.addEventListener("stream", (ev) => streamStarted(JSON.parse(ev.data).id));
  const drawn = (ev, draw) => {
    const start = performance.now();
    draw(JSON.parse(ev.data));
    measured.screens++;
    measured.lastScreenBytes = ev.data.length;
    measured.lastScreenMs = performance.now() - start;
  };
  events.addEventListener("screen", (ev) => drawn(ev, (screen) => { measured.wholeScreens++; packLists(screen.page); render((tree = screen), null); }));
  events.addEventListener("patch", (ev) => drawn(ev, (event) => {
    const touched = applyPatches(event);
    if (touched) return render(tree, touched);
    // A patch that does not follow: a new connection brings the whole screen.
    events.close();
    tree = null;
    connect();
  }));
  events.addEventListener("wire", (ev) => addWire(JSON.parse(ev.data)));
  events.addEventListener("error", () => ($("connection").textContent = "the host is not answering"));
}
connect();
// What the browser tests and the page benchmark read: the steps in flight, the screens and
// patches applied (the whole screens among them) and the cost of the last one (its size as
// received, the time to read and draw it), and the page's tree of the screen (and a screen
// packed as the tree keeps it).
const measured = { screens: 0, wholeScreens: 0, lastScreenBytes: 0, lastScreenMs: 0 };
window.quorlinPage = { pending: () => pending, idle: () => queue, measured: () => Object.assign({}, measured), tree: () => tree, packed: (screen) => (packLists(screen.page), screen) };
