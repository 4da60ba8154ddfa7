// The web page against the browser's own PNG decoder, in the same headless
// chromium: from dropping the archive on the page to the first picture on
// the canvas, and from a key to the next picture; the peer page
// (web_png_peer.html) is given the same pictures exported as PNG (egaarc
// export) and shows them in an img. The two alternate, round after round,
// and the medians are compared.
//   node bench/web_page_vs_png.mjs --web-dir build-web/site --build-dir build [--rounds N] [--quick]
// Needs the web build, the default build (egaarc, demo.arc) and
// playwright-core in tests/web (scripts/install-dependencies test). --quick
// runs one round, to show that the comparison still runs (the web build's
// tests do so); its figures mean nothing.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import { parseArgs } from "node:util";

const benchDir = path.dirname(new URL(import.meta.url).pathname);
const require = createRequire(path.join(benchDir, "../tests/web/"));
const { chromium } = require("playwright-core");

const { values: options } = parseArgs({
  options: {
    "web-dir": { type: "string" },
    "build-dir": { type: "string" },
    rounds: { type: "string", default: "15" },
    quick: { type: "boolean", default: false },
  },
});
const webDir = path.resolve(options["web-dir"]);
const buildDir = path.resolve(options["build-dir"]);
const rounds = options.quick ? 1 : Number(options.rounds);
// Right and Left in turn between the first two pictures of the demo archive.
const keySteps = 30;

const pngDir = fs.mkdtempSync(path.join(os.tmpdir(), "egaview-bench-"));
const exported = spawnSync(path.join(buildDir, "egaarc"), ["export", path.join(buildDir, "demo.arc"), "-o", pngDir]);
const pngNames = fs.readdirSync(pngDir).filter((name) => name.endsWith(".png")).sort();
if (pngNames.length < 2) throw new Error("egaarc export gave no pictures: " + exported.stderr);

// The web build's site as it is, and the peer page.
const files = Object.fromEntries(fs.readdirSync(webDir).map((name) => [name, path.join(webDir, name)]));
files["peer.html"] = path.join(benchDir, "web_png_peer.html");
const types = { ".html": "text/html", ".css": "text/css", ".js": "text/javascript", ".wasm": "application/wasm",
                ".png": "image/png", ".webmanifest": "application/manifest+json" };
const server = http.createServer((request, response) => {
  const name = new URL(request.url, "http://localhost").pathname.slice(1);
  if (!files[name]) {
    response.writeHead(404);
    response.end();
    return;
  }
  // Cross-origin isolated, the pages' clocks tick in microseconds, not in
  // tenths of a millisecond.
  response.writeHead(200, {
    "Content-Type": types[path.extname(name)],
    "Cross-Origin-Opener-Policy": "same-origin",
    "Cross-Origin-Embedder-Policy": "require-corp",
  });
  response.end(fs.readFileSync(files[name]));
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const base = `http://127.0.0.1:${server.address().port}/`;
const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--no-sandbox"] });

// Each side: how to load it, what to drop, and the count and time of the
// pictures it has shown.
const sides = {
  viewer: {
    url: base + "index.html",
    ready: () => typeof Module !== "undefined" && Module.page.ready,
    drop: [{ name: "demo.arc", path: path.join(buildDir, "demo.arc") }],
    shown: () => [Module.page.framesShown, Module.page.lastFrameTimeMs],
  },
  png: {
    url: base + "peer.html",
    ready: () => typeof peer !== "undefined",
    drop: pngNames.map((name) => ({ name, path: path.join(pngDir, name) })),
    shown: () => [peer.picturesShown, peer.lastPictureTimeMs],
  },
};

// Runs action in the page at time t0 and waits for the next picture; its
// time after t0 in milliseconds.
async function timeToPicture(page, side, action, argument) {
  const [countBefore] = await page.evaluate(side.shown);
  const startMs = await page.evaluate(action, argument);
  // Polled from here: a predicate made in the page from side.shown's text
  // would be an eval, which the viewer's page forbids. The times are the
  // page's own, whenever it is asked.
  for (;;) {
    const [count, pictureMs] = await page.evaluate(side.shown);
    if (count > countBefore) return pictureMs - startMs;
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
}

async function round(side) {
  // No service worker: the page's would download the site again while it
  // is being timed.
  const page = await browser.newPage({ serviceWorkers: "block" });
  await page.goto(side.url);
  await page.waitForFunction(side.ready);
  const transfer = await page.evaluateHandle((dropped) => {
    const data = new DataTransfer();
    for (const file of dropped) data.items.add(new File([new Uint8Array(file.bytes)], file.name));
    return data;
  }, side.drop.map((file) => ({ name: file.name, bytes: Array.from(fs.readFileSync(file.path)) })));
  const dropMs = await timeToPicture(page, side, (data) => {
    const startMs = performance.now();
    document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: data, bubbles: true, cancelable: true }));
    return startMs;
  }, transfer);
  const keyMs = [];
  for (let step = 0; step < keySteps; ++step) {
    keyMs.push(await timeToPicture(page, side, (key) => {
      const startMs = performance.now();
      document.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true }));
      return startMs;
    }, step % 2 === 0 ? "ArrowRight" : "ArrowLeft"));
  }
  await page.close();
  return { dropMs, keyMs };
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

// The first keys of a fresh page run in the browser's baseline compilers;
// the keys after these show the page once it is warm.
const warmingKeys = 10;
const results = { viewer: { drop: [], key: [], warmKey: [] }, png: { drop: [], key: [], warmKey: [] } };
for (let r = 0; r < rounds; ++r) {
  for (const name of ["viewer", "png"]) {
    const { dropMs, keyMs } = await round(sides[name]);
    results[name].drop.push(dropMs);
    results[name].key.push(...keyMs);
    results[name].warmKey.push(...keyMs.slice(warmingKeys));
  }
}
await browser.close();
server.close();
fs.rmSync(pngDir, { recursive: true, force: true });

console.log(`chromium headless, ${rounds} rounds, ${keySteps} keys a round; medians in ms`);
console.log("measure                      web page   PNG in img   ratio");
for (const [label, key] of [["drop to the first picture", "drop"], ["key to the next picture", "key"],
                            [`the same, keys ${warmingKeys + 1}-${keySteps}`, "warmKey"]]) {
  const ours = median(results.viewer[key]);
  const peer = median(results.png[key]);
  console.log(`${label.padEnd(28)} ${ours.toFixed(2).padStart(8)}   ${peer.toFixed(2).padStart(10)}   ${(ours / peer).toFixed(2).padStart(5)}`);
}
