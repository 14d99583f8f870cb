// What every script that drives `quorlin-host serve` in a browser needs (the browser tests,
// the server checks and the browser benchmark): its options, the machine's Chromium and
// the flags it runs with, the host started and ended, and a raw request to it. Nothing
// here runs when the module is loaded.
"use strict";

const { spawn } = require("child_process");
const fs = require("fs");
const path = require("path");
const http = require("http");

// The value after `name` on the command line, or `fallback`.
function option(name, fallback) {
  const i = process.argv.indexOf(name);
  return i > 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}

function onPath(program) {
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    const candidate = path.join(dir, program);
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch (e) {
      // not here
    }
  }
  return null;
}

// --chromium, or the machine's own Chromium on PATH; `who` ends the process when there is
// none.
function chromiumPath(who) {
  const found = option("--chromium", onPath("chromium") || onPath("chromium-browser"));
  if (!found) {
    console.error(who + ": no chromium on PATH");
    process.exit(1);
  }
  return found;
}

// Headless, quiet, and nothing but this machine: every other name fails to resolve.
const CHROMIUM_ARGS = [
  "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
  "--disable-background-networking", "--disable-component-update", "--disable-sync",
  "--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1",
];

// The sandbox cannot run as root; --no-sandbox only then.
const chromiumSandbox = !(typeof process.getuid === "function" && process.getuid() === 0);

// `program serve --port 0 ARGS`, resolved once it printed its address, with `url`, `port`
// and `token`; `output()` is all it wrote so far, `ended` its exit code once it ended.
function startServe(program, args, { env, wait }) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, ["serve", "--port", "0", ...args], { stdio: ["ignore", "pipe", "pipe"], env });
    let output = "";
    const timer = setTimeout(() => reject(new Error("the host printed no address: " + output)), wait);
    const take = (d) => {
      output += d;
      const m = output.match(/http:\/\/127\.0\.0\.1:(\d+)\/\?token=([0-9a-f]+)/);
      if (m && !child.url) {
        clearTimeout(timer);
        Object.assign(child, { url: m[0], port: Number(m[1]), token: m[2] });
        resolve(child);
      }
    };
    child.stdout.on("data", take);
    child.stderr.on("data", take);
    child.output = () => output;
    child.on("exit", (code) => {
      child.ended = code;
      if (!child.url) reject(new Error("the host ended (" + code + "): " + output));
    });
  });
}

// Ends the host as Ctrl-C does; it must stop the plug-in and exit 0 within `wait`.
// Resolves with what it wrote.
function stopServe(child, wait) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error("the host did not end after SIGINT"));
    }, wait);
    child.on("exit", (code, signal) => {
      clearTimeout(timer);
      if (code !== 0) reject(new Error("the host ended with " + (code === null ? signal : code) + ": " + child.output()));
      else resolve(child.output());
    });
    child.kill("SIGINT");
  });
}

// A raw request, to see what the server answers.
function request(host, { method = "GET", pathname = "/", headers = {}, body = null }) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: "127.0.0.1", port: host.port, method, path: pathname, headers }, (res) => {
      let text = "";
      res.on("data", (d) => (text += d));
      res.on("end", () => resolve({ status: res.statusCode, text, headers: res.headers }));
    });
    req.on("error", reject);
    if (body !== null) req.write(body);
    req.end();
  });
}

module.exports = { option, chromiumPath, CHROMIUM_ARGS, chromiumSandbox, startServe, stopServe, request };
