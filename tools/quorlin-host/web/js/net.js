// Talking to the host: one step at a time, in the order the person acted.

const token = new URLSearchParams(location.search).get("token") || "";
let queue = Promise.resolve();
let pending = 0;

// What a refusal means when the host gave no reason of its own.
function statusText(status) {
  if (status === 413) return "the step is larger than the host takes; ask for fewer entries";
  if (status === 400) return "the host could not read the request";
  if (status === 403) return "the host refused the page's access (reload it from the address the host printed)";
  return "the host answered with status " + status;
}

function post(path, body) {
  return fetch(path, {
    method: "POST",
    headers: { "Content-Type": "application/json", "X-Quorlin-Token": token },
    body: typeof body === "string" ? body : JSON.stringify(body),
  }).then(async (res) => {
    const answer = await res.json().catch(() => ({}));
    if (!res.ok) throw new Error(answer.error || statusText(res.status));
    return answer;
  });
}

// A step as an object, or as the text the person wrote (sent as it is: the host says
// what is wrong with it, as `run` would).
function send(step) {
  pending++;
  queue = queue
    .then(() => post("/api/step", step))
    .then(() => showProblem(""))
    .catch((e) => showProblem(e.message))
    .finally(() => pending--);
  return queue;
}

function dismiss(id) {
  queue = queue.then(() => post("/api/dismiss", { id })).catch((e) => showProblem(e.message));
  return queue;
}

function showProblem(text) {
  $("problem").textContent = text ? "The host refused the step: " + text : "";
}

function announce(text) {
  if (!text) return;
  const region = $("announce");
  region.textContent = "";
  setTimeout(() => (region.textContent = text), 30);
}
