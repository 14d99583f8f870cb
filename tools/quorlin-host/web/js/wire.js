// The wire panel: every notice received and event sent, in order; the newest ones only
// (as the host keeps them), and searchable. The host sends them only while the drawer is
// open: opening it fetches the ones the host keeps, then each new one comes as it is sent.

const WIRE_KEPT = 500;
let wireQuery = "";
let streamId = null; // the number of this page's event stream, as the host told it
let wireOpening = 0; // this page's number of the drawer's latest opening
let wireOpen = false;

const wireMatches = (li) => !wireQuery || li.textContent.toLowerCase().includes(wireQuery);

// A document is shown up to WIRE_SHOWN characters: a statistics report with tens of
// thousands of routes is megabytes, and the panel keeps hundreds of documents.
const WIRE_SHOWN = 64 * 1024;
const copier = [new TextEncoder(), new TextDecoder()];
function shownText(text) {
  // A part of a long text is copied: a slice would keep the whole of it in memory.
  const shown = text.length > WIRE_SHOWN ? copier[1].decode(copier[0].encode(text.slice(0, WIRE_SHOWN))) : text;
  const rest = text.length - shown.length;
  return shown.replace(/\t/g, "  ") + (rest > 0 ? "\n\u2026 (" + rest + " more characters; the transcript has the whole document)" : "");
}

// Entries of an opening that is not the latest (sent before the drawer closed) are
// passed over; the numbers are the host's, counted from its first entry.
function addWire(event) {
  if (!wireOpen || event.opening !== wireOpening) return;
  const list = $("wire-body");
  const fresh = [];
  const entries = event.entries;
  const skipped = Math.max(0, entries.length - WIRE_KEPT);
  entries.slice(skipped).forEach((e, i) => {
    const number = event.first + skipped + i + 1;
    const first = (e.text.match(/<(wdguiNotice|wdguiEvent)[^>]*>/) || [""])[0];
    const what = e.kind === "notice" ? (first.match(/type="([^"]*)"/) || ["", ""])[1] : (first.match(/id="([^"]*)"/) || ["", ""])[1];
    const li = h("li", { class: "wire-" + e.kind, value: number },
      h("details", {}, h("summary", {}, what + " (#" + number + ")"), h("pre", {}, shownText(e.text))));
    li.hidden = !wireMatches(li);
    fresh.push(li);
  });
  list.append(...fresh);
  let extra = list.children.length - WIRE_KEPT;
  while (extra-- > 0) list.firstElementChild.remove();
  if (wireQuery) countWire();
}

function countWire() {
  const list = $("wire-body");
  const shown = Array.from(list.children).filter((li) => !li.hidden).length;
  $("wire-count").textContent = wireQuery ? shown + " of " + list.children.length + " match" : "";
}

function searchWire(query) {
  wireQuery = query.trim().toLowerCase();
  for (const li of $("wire-body").children) li.hidden = !wireMatches(li);
  countWire();
}

function clearWire() {
  $("wire-body").textContent = "";
  if (wireQuery) countWire();
}

// Tells the host whether this page's drawer is open (once the stream has its number);
// an opening starts the panel anew with what the host keeps.
function showWire(open) {
  wireOpen = open;
  if (open) {
    wireOpening++;
    clearWire();
  }
  if (streamId === null) return Promise.resolve();
  return post("/api/wire", { stream: streamId, open, opening: wireOpening }).catch((e) => showProblem(e.message));
}

function streamStarted(id) {
  streamId = id;
  if (wireOpen) showWire(true);
}

$("wire-kept").textContent = String(WIRE_KEPT);
$("wire-search").addEventListener("input", (ev) => searchWire(ev.target.value));
