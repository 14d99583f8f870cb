// The wire panel: every notice received and event sent, in order.

let wireCount = 0;
function addWire(entries) {
  const list = $("wire-body");
  for (const e of entries) {
    wireCount++;
    const first = (e.text.match(/<(wdguiNotice|wdguiEvent)[^>]*>/) || [""])[0];
    const what = e.kind === "notice" ? (first.match(/type="([^"]*)"/) || ["", ""])[1] : (first.match(/id="([^"]*)"/) || ["", ""])[1];
    list.append(h("li", { class: "wire-" + e.kind },
      h("details", {}, h("summary", {}, what + " (#" + wireCount + ")"), h("pre", {}, e.text.replace(/\t/g, "  ")))));
  }
  // The newest documents only, as the host keeps them.
  while (list.children.length > 500) list.firstElementChild.remove();
}

function clearWire() {
  $("wire-body").textContent = "";
  wireCount = 0;
}
