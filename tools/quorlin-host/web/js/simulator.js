// The side panel: the VPN client's part. Every number it sends (states, sub-states,
// notice types, prompt kinds, entry types and window hints) is named by the host (the screen's
// "names", from the VPN client API's own table); the panel spells none of them itself.

let names = null;

// The number of `name` in the host's set `set`.
function api(set, name) {
  const entry = ((names && names[set]) || []).find((e) => e.name === name);
  if (!entry) throw new Error("the host names no " + set + " " + name);
  return entry.value;
}

const PROMPTS = {
  "User name and password": { kind: "Credentials", message: "Please enter your username and password.", submit: "Log In", entries: [{ name: "username", label: "Username:", type: "Text" }, { name: "password", label: "Password:", type: "Password" }] },
  "Group, user, password": { kind: "Credentials", message: "Please sign in.", submit: "Log In", entries: [{ name: "group_list", label: "Group:", type: "Choice", options: ["Staff", "Guests"], value: "Staff", group: true }, { name: "username", label: "Username:", type: "Text" }, { name: "password", label: "Password:", type: "Password" }] },
  "One-time code": { kind: "Credentials", message: "Enter the code from your token.", submit: "Continue", entries: [{ name: "otp", label: "Code:", type: "Text" }] },
  "Status only": { kind: "StatusOnly", message: "Please wait for the gateway.", entries: [] },
  "Web sign-on": { kind: "BrowserCookie", message: "Sign in with your browser.", entries: [{ name: "sso", label: "", type: "WebSignOn", sso: { start_url: "https://sso.example/start", final_url: "https://sso.example/done", cookie_name: "token", timeout: 30 } }] },
  "Web sign-on (external browser)": { kind: "BrowserCookie", message: "Continue in your browser.", entries: [{ name: "ext", label: "", type: "WebSignOn", sso: { start_url: "https://sso.example/ext", external: true } }] },
  "Hidden sign-on with a user name": { kind: "BrowserHidden", message: "Signing in.", entries: [{ name: "username", label: "Username:", type: "Text", value: "alice" }, { name: "sso2", label: "", type: "WebSignOn", sso: { start_url: "https://sso.example/hidden", final_url: "https://sso.example/ok", timeout: 10 } }] },
};
const PREFERENCES = [
  { id: 1, name: "AutoConnect", label: "Connect on start", type: "Checkbox", value: "true", entry_value: "true" },
  { id: 2, name: "AutoConnectHost", label: "Server to connect to", type: "Choice", value: "vpn.example.com", entry_value: "vpn.example.com", options: ["vpn.example.com", "eu.vpn.example.com"], depth: 1 },
  { id: 3, name: "Minimize", label: "Minimize when connected", type: "Checkbox", value: "false", entry_value: "false" },
  { id: 4, name: "Theme", label: "Theme", type: "Choice", value: "Light", entry_value: "Light", options: ["Light", "Dark"] },
];

const withEntryTypes = (entries) => entries.map((e) => Object.assign({}, e, { type: api("PromptEntryType", e.type) }));

function promptStep(key) {
  const p = PROMPTS[key];
  const step = { vpn: "prompt", type: api("ConnectPromptType", p.kind), message: p.message, entries: withEntryTypes(p.entries) };
  if (p.submit) step.submit = p.submit;
  return step;
}

// A statistics report with `routes` secured routes and `rules` firewall rules, which the
// host makes itself: the report stays a small step however long its lists are.
function statsStep(routes, rules) {
  return {
    vpn: "stats",
    generate: { routes, rules },
    values: { State: "Connected", TimeConnected: "00:01:00", BytesSent: "12000", BytesReceived: "48000", ClientAddress: "10.0.0.2", ServerAddress: "203.0.113.10", TunnelingMode: "Tunnel All Traffic" },
    nonsecure_routes: [{ network: "192.168.1.0", subnet: "255.255.255.0" }],
    protocols: [{ active: true, protocol: "TLS", cipher: "AES-256-GCM", compression: "None" }],
  };
}

let simSeq = 0;
function simField(label, input) {
  const id = "sim-" + ++simSeq;
  input.id = id;
  return h("div", { class: "simfield" }, h("label", { for: id }, label), input);
}
const namedOptions = (set) => names[set].map((e) => h("option", { value: e.value }, e.label));
const fieldset = (title, ...children) => h("fieldset", {}, h("legend", {}, title), children);
const buttons = (...list) => h("div", { class: "buttons" }, list);
const simButton = (label, onclick, id) => h("button", { type: "button", id: id || null, onclick }, label);
const count = (input) => Math.max(0, Math.floor(Number(input.value) || 0));

function connectionPart() {
  const state = h("select", {}, namedOptions("ConnectionState"));
  const sub = h("select", {}, namedOptions("ConnectionSubState"));
  const text = h("input", { type: "text", value: "" });
  return fieldset("Connection state",
    simField("State", state), simField("Sub-state", sub), simField("Text (empty: the state's name)", text),
    buttons(simButton("Report state", () => send({ vpn: "state", state: Number(state.value), sub: Number(sub.value), text: text.value || state.selectedOptions[0].textContent }))));
}

function noticePart() {
  const type = h("select", {}, namedOptions("MessageType"));
  const text = h("input", { type: "text", value: "The server says hello." });
  const sensitive = h("input", { type: "checkbox" });
  const exitText = h("input", { type: "text", value: "The client must exit." });
  const exitCode = h("input", { type: "number", value: 0 });
  return fieldset("Notice", simField("Type", type), simField("Text", text),
    h("label", { class: "inline" }, sensitive, "Sensitive (sent protected)"),
    buttons(simButton("Send notice", () => send({ vpn: "notice", text: text.value, type: Number(type.value), sensitive: sensitive.checked })),
      simButton("Exit notice", () => send({ vpn: "exit_notice", text: exitText.value, code: Number(exitCode.value) }))),
    simField("Exit notice text", exitText), simField("Exit code", exitCode));
}

function questionParts() {
  const banner = h("textarea", { rows: 2 }, "Authorised use only.\nActivity is logged.");
  const reminder = h("input", { type: "text", value: "Remember to close your applications." });
  const server = h("input", { type: "text", value: "vpn.example.com" });
  const certErrors = h("textarea", { rows: 2 }, "The certificate has expired.\nThe name does not match.");
  const prompt = h("select", {}, Object.keys(PROMPTS).map((k) => h("option", { value: k }, k)));
  return [
    fieldset("Banner and reminder", simField("Banner", banner), simField("Reminder", reminder),
      buttons(simButton("Banner", () => send({ vpn: "banner", text: banner.value })), simButton("Reminder", () => send({ vpn: "reminder", text: reminder.value })))),
    fieldset("Certificates", simField("Server", server), simField("Errors (one a line)", certErrors),
      buttons(simButton("Certificate warning", () => send({ vpn: "cert_warning", server: server.value, errors: certErrors.value.split("\n").filter(Boolean), allow_import: true })),
        simButton("Blocked", () => send({ vpn: "cert_blocked", server: server.value })))),
    fieldset("Prompt", simField("Kind", prompt), buttons(simButton("Ask", () => send(promptStep(prompt.value))))),
  ];
}

function statisticsPart() {
  const routes = h("input", { type: "number", min: 0, value: 5 });
  const rules = h("input", { type: "number", min: 0, value: 2 });
  return fieldset("Statistics", simField("Secured routes", routes), simField("Firewall rules", rules),
    buttons(simButton("Report statistics", () => send(statsStep(count(routes), count(rules))))));
}

// New preferences, and the hint that makes the plug-in read them.
function setPreferences(list) {
  send({ vpn: "set", preferences: list });
  return send({ vpn: "wm_hint", hint: api("WMHint", "RefreshPreferences") });
}

function otherParts() {
  const hint = h("select", {}, namedOptions("WMHint"));
  const raw = h("textarea", { rows: 2 }, '{"vpn":"service_ready"}');
  const preferences = () => PREFERENCES.map((p) => Object.assign({}, p, { type: api("PromptEntryType", p.type) }));
  return [
    fieldset("Other callbacks", simField("Window hint", hint),
      buttons(simButton("Window hint", () => send({ vpn: "wm_hint", hint: Number(hint.value) })),
        simButton("Service ready", () => send({ vpn: "service_ready" })),
        simButton("Preferences", () => setPreferences(preferences())),
        simButton("No preferences", () => setPreferences(null)))),
    fieldset("Any step", simField("One step of the step language", raw),
      buttons(simButton("Send step", () => {
        let step = null;
        try { step = JSON.parse(raw.value); } catch (e) { step = null; }
        send(step === null ? raw.value : step);
      }, "sim-raw-send"))),
  ];
}

// Built once the host has said the names.
function useNames(served) {
  if (names && JSON.stringify(names) === JSON.stringify(served)) return;
  names = served;
  simSeq = 0;
  replaceContent($("sim-body"), [connectionPart(), noticePart(), questionParts(), statisticsPart(), otherParts()].flat());
}
