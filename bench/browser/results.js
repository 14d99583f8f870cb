// The browser benchmark's figures as rows: median and spread of the samples, the goal each
// is held to, and the two files (browser.json with every sample, browser.md the table).
"use strict";

const { execFileSync } = require("child_process");
const fs = require("fs");
const path = require("path");

const KB = 1024;
const MB = 1024 * 1024;

// What each figure is, its unit and its goal (limit in the figure's unit).
const FIGURES = {
  click: { what: "click → screen updated", unit: "ms", goal: "≤ 50 ms", limit: 50 },
  unchanged: { what: "unchanged statistics report applied", unit: "ms", goal: "≤ 20 ms", limit: 20 },
  unchanged_handlers: { what: "unchanged statistics report: of that, in the page's handlers", unit: "ms" },
  unchanged_bytes: { what: "unchanged statistics report: bytes to the page", unit: "bytes", goal: "≤ 5 kB (a few kB)", limit: 5 * KB },
  changed: { what: "changed report, route trees open → first rows drawn", unit: "ms", goal: "≤ 150 ms", limit: 150 },
  heap_closed: { what: "the page's JS heap, route trees closed", unit: "bytes", goal: "≤ 8 MB", limit: 8 * MB },
  elements_closed: { what: "elements in the page, route trees closed", unit: "count" },
  heap_open: { what: "the page's JS heap, route trees open", unit: "bytes", goal: "≤ 8 MB", limit: 8 * MB },
  elements_open: { what: "elements in the page, route trees open", unit: "count" },
};

function median(values) {
  const s = [...values].sort((a, b) => a - b);
  const m = Math.floor(s.length / 2);
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
}

function shown(value, unit) {
  if (unit === "ms") return value >= 100 ? value.toFixed(0) + " ms" : value.toFixed(1) + " ms";
  if (unit === "count") return Math.round(value).toLocaleString("en-US");
  if (value >= MB) return (value / MB).toFixed(2) + " MB";
  if (value >= KB) return (value / KB).toFixed(1) + " kB";
  return Math.round(value) + " B";
}

function summary(row) {
  const f = FIGURES[row.key];
  const m = median(row.samples);
  return {
    figure: f.what,
    key: row.key,
    routes: row.routes,
    mode: row.mode,
    unit: f.unit,
    median: m,
    min: Math.min(...row.samples),
    max: Math.max(...row.samples),
    samples: row.samples,
    network_bytes: row.network_bytes,
    goal: f.goal || "",
    met: f.limit === undefined ? null : m <= f.limit,
  };
}

function commit() {
  try {
    const root = path.join(__dirname, "..", "..");
    const id = execFileSync("git", ["-C", root, "rev-parse", "--short", "HEAD"], { encoding: "utf8" }).trim();
    const dirty = execFileSync("git", ["-C", root, "status", "--porcelain", "--", ".", ":!bench/results"], { encoding: "utf8" }).trim();
    return id + (dirty ? "+changes" : "");
  } catch (e) {
    return "unknown";
  }
}

function table(meta, rows) {
  const lines = [
    "Medians of " + meta.repetitions + " repetitions (spread: the fastest and the slowest) from one run, " + meta.date +
      ", commit " + meta.commit + "; Chromium " + meta.chromium + ", headless; " + meta.cpu + " (" + meta.cores + " cores).",
    "Source of the lists: \"host\", the host was sent the whole report; \"stand-in\", the host was sent three routes and " +
      "the page was handed the host's messages widened to the count shown (bench/browser/figures.js), the page's part alone.",
    "",
    "| figure | routes | source | median | spread | goal | met |",
    "|---|---:|---|---:|---|---|---|",
  ];
  let last = null;
  for (const r of rows) {
    const spread = r.samples.length > 1 ? shown(r.min, r.unit) + " – " + shown(r.max, r.unit) : "";
    const met = r.met === null ? "" : r.met ? "met" : "**not met**";
    lines.push("| " + [r.figure === last ? "" : r.figure, r.routes.toLocaleString("en-US"), r.mode || "", shown(r.median, r.unit), spread, r.goal, met].join(" | ") + " |");
    last = r.figure;
  }
  return lines.join("\n") + "\n";
}

function writeResults(outDir, meta, rows) {
  fs.mkdirSync(outDir, { recursive: true });
  meta.commit = commit();
  fs.writeFileSync(path.join(outDir, "browser.json"), JSON.stringify({ meta, rows }, null, 1) + "\n");
  const text = table(meta, rows);
  fs.writeFileSync(path.join(outDir, "browser.md"), text);
  return text;
}

module.exports = { summary, writeResults };
