// The wire panel: every notice received and event sent, in order; the newest ones only
// (as the host keeps them), and searchable.

const WIRE_KEPT = 500;
let wireCount = 0;
let wireQuery = "";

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

function addWire(entries) {
  const list = $("wire-body");
  const fresh = [];
  for (const e of entries.slice(-WIRE_KEPT)) {
    wireCount++;
    const first = (e.text.match(/<(wdguiNotice|wdguiEvent)[^>]*>/) || [""])[0];
    const what = e.kind === "notice" ? (first.match(/type="([^"]*)"/) || ["", ""])[1] : (first.match(/id="([^"]*)"/) || ["", ""])[1];
    const li = h("li", { class: "wire-" + e.kind, value: wireCount },
      h("details", {}, h("summary", {}, what + " (#" + wireCount + ")"), h("pre", {}, shownText(e.text))));
    li.hidden = !wireMatches(li);
    fresh.push(li);
  }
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
  wireCount = 0;
}

$("wire-kept").textContent = String(WIRE_KEPT);
$("wire-search").addEventListener("input", (ev) => searchWire(ev.target.value));
