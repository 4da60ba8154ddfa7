// The viewer's web page in a real browser: Debian's chromium, headless,
// driven by playwright-core. The page is served from 127.0.0.1 as a user
// serves it, from a folder of a served tree; the archives, that tree and the
// frames the native viewer shows for them come from web_page_fixtures (a
// native program of the default build). Every canvas is read back whole and
// compared pixel by pixel.
//
// Usage: node page_test.mjs --web-dir DIR --fixtures-program PROGRAM --demo-archive FILE
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import http from "node:http";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { parseArgs } from "node:util";

const require = createRequire(import.meta.url);
const { chromium, devices } = require("playwright-core");
const axeSource = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

const { values: options } = parseArgs({
  options: {
    "web-dir": { type: "string" },
    "fixtures-program": { type: "string" },
    "demo-archive": { type: "string" },
  },
});
for (const name of ["web-dir", "fixtures-program", "demo-archive"]) {
  if (!options[name] || !fs.existsSync(options[name])) {
    throw new Error(`--${name} ${options[name] ?? ""}: not there (build the default preset first)`);
  }
}
const webDir = path.resolve(options["web-dir"]);

// Much longer than any step takes; a step still waiting then has hung.
const waitLimitMs = 30000;
const screenWidthPx = 320;
const screenHeightPx = 200;
const banner = "Vellmoor Software Productions EGA picture viewer. Korvane. 16-jul-2017.";
const pageFiles = ["index.html", "page.css", "page.js", "served_archive.js", "manifest.webmanifest", "egaview-48.png",
                   "egaview-256.png", "service_worker.js"];
const moduleFiles = ["egaview.js", "egaview.wasm"];
// The demo archive beside the page; the page's own files are at most
// maxPageBytes together.
const demoFile = "demo.arc";
const siteFiles = [...pageFiles, ...moduleFiles, demoFile];
const maxPageBytes = 200 * 1024;

// The fixtures are made before the tests are declared: the names' tests are
// one for each name.
const fixturesDir = fs.mkdtempSync(path.join(os.tmpdir(), "egaview-web-"));
const madeFixtures = spawnSync(options["fixtures-program"], [options["demo-archive"], fixturesDir],
                               { encoding: "utf8" });
assert.equal(madeFixtures.status, 0, madeFixtures.stderr);
const fixtures = JSON.parse(fs.readFileSync(path.join(fixturesDir, "fixtures.json"), "utf8"));
const servedRoot = path.join(fixturesDir, "served");
const pageDir = path.join(servedRoot, "page");

let server;
let baseUrl;
let browser;

const contentTypes = { ".html": "text/html", ".css": "text/css", ".js": "text/javascript",
                       ".wasm": "application/wasm", ".png": "image/png", ".webmanifest": "application/manifest+json" };

// A web server of a folder as servers of static files are: a file is served
// as it is; a folder is served (its listing) at its name with a "/", and
// redirected there without it; anything else is 404. The site's files are
// served in the page's folder, /page/, as the build made them unless
// siteOverrides holds other bytes for one. Each request's path is recorded,
// decoded.
const siteOverrides = new Map();
function startServer(root, requests) {
  const server = http.createServer((request, response) => {
    const pathname = new URL(request.url, "http://localhost").pathname;
    let names;
    try {
      names = pathname.split("/").slice(1).map(decodeURIComponent);
    } catch (error) {
      names = null;
    }
    requests.push(names === null ? pathname : "/" + names.join("/"));
    const notFound = () => {
      response.writeHead(404);
      response.end();
    };
    if (names === null || names.some((name) => name.includes("/") || name === "." || name === "..")) {
      notFound();
      return;
    }
    const file = names.length === 2 && names[0] === "page" && siteFiles.includes(names[1])
      ? path.join(webDir, names[1]) : path.join(root, ...names);
    fs.stat(file, (error, status) => {
      if (error) {
        notFound();
      } else if (status.isDirectory()) {
        if (pathname.endsWith("/")) {
          response.writeHead(200, { "Content-Type": "text/html" });
          response.end(request.method === "HEAD" ? undefined : "<!doctype html><title>A folder</title>");
        } else {
          response.writeHead(301, { Location: pathname + "/" });
          response.end();
        }
      } else if (pathname.endsWith("/")) {
        notFound();
      } else {
        const override = names.length === 2 && names[0] === "page" ? siteOverrides.get(names[1]) : undefined;
        const read = override === undefined ? fs.readFile : (_, done) => done(null, override);
        read(file, (readError, bytes) => {
          if (readError) {
            notFound();
            return;
          }
          response.writeHead(200, { "Content-Type": contentTypes[path.extname(file)] ?? "application/octet-stream" });
          response.end(request.method === "HEAD" ? undefined : bytes);
        });
      }
    });
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

const requests = [];

before(async () => {
  server = await startServer(servedRoot, requests);
  baseUrl = `http://127.0.0.1:${server.address().port}/page/`;
  browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--no-sandbox"] });
});

after(async () => {
  await browser?.close();
  server?.close();
  fs.rmSync(fixturesDir, { recursive: true, force: true });
});

function archiveFixture(name) {
  const archive = fixtures.archives.find((candidate) => candidate.name === name);
  assert.ok(archive, `no fixture ${name}`);
  return archive;
}

// A page of its own context; errors on the page fail the test. Every
// request the page makes is recorded as its address in page.requestUrls.
// Given moduleDelayMs, the module (egaview.wasm) arrives that late and not
// before page.releaseModule() (on a busy machine the test may take longer
// than the delay to give the archive), and the page is returned before it has.
async function openPage(query = "", { contextOptions = {}, moduleDelayMs = 0 } = {}) {
  const context = await browser.newContext(contextOptions);
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.stack ?? String(error)));
  page.on("console", (message) => {
    if (message.type() === "error") errors.push(message.text());
  });
  page.errors = errors;
  page.requestUrls = [];
  context.on("request", (request) => page.requestUrls.push(request.url()));
  if (moduleDelayMs > 0) {
    const released = new Promise((resolve) => { page.releaseModule = resolve; });
    await page.route("**/egaview.wasm", async (route) => {
      await Promise.all([new Promise((resolve) => setTimeout(resolve, moduleDelayMs)), released]);
      await route.continue();
    });
  }
  await page.goto(baseUrl + "index.html" + query);
  if (moduleDelayMs === 0) await waitForModule(page);
  return page;
}

async function waitForModule(page) {
  await page.waitForFunction(() => typeof Module !== "undefined" && Module.page.ready, null, { timeout: waitLimitMs });
}

// expectedErrors: patterns of the page's errors that the test causes.
async function closePage(page, expectedErrors = []) {
  assert.deepEqual(page.errors.filter((error) => !expectedErrors.some((pattern) => pattern.test(error))), []);
  await page.context().close();
}

// Until the viewer has taken every key and waits for the next, or has ended.
async function settle(page) {
  await page.waitForFunction(
    () => {
      const viewer = Module.page;
      return viewer.keys.length === 0 && (viewer.wake !== null || (!viewer.running && !viewer.ended));
    },
    null,
    { timeout: waitLimitMs },
  );
}

// The page sets its title once the viewer has shown its picture and yielded.
// document.title gives the title with each run of blanks as one.
async function waitForTitle(page, title) {
  const shown = title.replace(/ +/g, " ");
  await page.waitForFunction((expected) => document.title === expected, shown, { timeout: waitLimitMs });
}

// Presses the key until the viewer has ended: the run-time error report
// throws away the keys of its first moments.
async function pressUntilEnded(page, key) {
  for (let waitedMs = 0; waitedMs < waitLimitMs; waitedMs += 100) {
    await page.keyboard.press(key);
    try {
      await page.waitForFunction(() => !Module.page.running, null, { timeout: 100 });
      return;
    } catch (error) {
      if (!(error instanceof Error && error.name === "TimeoutError")) throw error;
    }
  }
  assert.fail(`the viewer did not end on ${key}`);
}

// The text screen's rows without their trailing blanks.
async function textRows(page) {
  return page.evaluate(() => [...document.getElementById("text").children].map((row) => row.textContent.trimEnd()));
}

// The exit status of the viewer's latest run.
async function exitStatus(page) {
  return page.evaluate(() => Module.page.exitStatus);
}

// How many pixels of the canvas differ from the frame file, and the first one.
async function canvasDifference(page, frameFile) {
  const expected = fs.readFileSync(path.join(fixturesDir, frameFile)).toString("base64");
  return page.evaluate(
    ([expectedBase64, widthPx, heightPx]) => {
      const canvas = document.getElementById("screen");
      const actual = canvas.getContext("2d").getImageData(0, 0, widthPx, heightPx).data;
      const expectedBytes = Uint8Array.from(atob(expectedBase64), (c) => c.charCodeAt(0));
      let count = 0;
      let first = null;
      for (let i = 0; i < widthPx * heightPx; ++i) {
        const same = actual[4 * i] === expectedBytes[3 * i] && actual[4 * i + 1] === expectedBytes[3 * i + 1] &&
          actual[4 * i + 2] === expectedBytes[3 * i + 2] && actual[4 * i + 3] === 255;
        if (!same) {
          count += 1;
          if (first === null) {
            first = { x: i % widthPx, y: Math.floor(i / widthPx), actual: Array.from(actual.slice(4 * i, 4 * i + 4)) };
          }
        }
      }
      return { count, first, width: canvas.width, height: canvas.height };
    },
    [expected, screenWidthPx, screenHeightPx],
  );
}

async function assertCanvasShows(page, frameFile, what) {
  const difference = await canvasDifference(page, frameFile);
  assert.deepEqual(difference, { count: 0, first: null, width: screenWidthPx, height: screenHeightPx }, what);
}

// The native viewer's lines of a run that never left the text screen are the
// page's first rows.
async function assertTextShows(page, lines) {
  const rows = await textRows(page);
  const expected = lines.map((line) => line.trimEnd());
  while (expected.length > 0 && expected.at(-1) === "") expected.pop();
  assert.deepEqual(rows.slice(0, expected.length), expected);
}

function archiveBytes(name) {
  return fs.readFileSync(path.join(pageDir, name));
}

function frameBytes(frameFile) {
  return fs.readFileSync(path.join(fixturesDir, frameFile));
}

// The role and name that chromium's accessibility tree gives the element.
async function accessibleNode(page, selector) {
  const session = await page.context().newCDPSession(page);
  const { root } = await session.send("DOM.getDocument");
  const { nodeId } = await session.send("DOM.querySelector", { nodeId: root.nodeId, selector });
  const { nodes } = await session.send("Accessibility.getPartialAXTree", { nodeId, fetchRelatives: false });
  await session.detach();
  return { role: nodes[0].role?.value, name: nodes[0].name?.value };
}

// The canvas's accessible name for a title "egaview - NAME - 2/8 - 320×200"
// (or "- kind 7").
function canvasName(title) {
  const [, name, place, count, size] = /^egaview - (.*) - (\d+)\/(\d+) - (.*)$/s.exec(title);
  return `${name}, picture ${place} of ${count}, ${size.replace("\u00D7", " \u00D7 ")}`;
}

// Gives the page the archive the way named, then checks the first picture
// and each step of the key script against the native viewer's frames, and
// the canvas's accessible name against the title.
async function assertKeyScript(page, archive) {
  await settle(page);
  assert.equal((await textRows(page))[0], banner);
  for (const [index, key] of ["", ...fixtures.keys].entries()) {
    if (key) await page.keyboard.press(key);
    await settle(page);
    const step = archive.steps[index];
    await assertCanvasShows(page, step.frame, `${archive.name}: after ${index} keys`);
    await waitForTitle(page, step.title);
    assert.deepEqual(await accessibleNode(page, "#screen"), { role: "image", name: canvasName(step.title) });
  }
}

// The ways a user gives the page an archive; options as openPage's.
const giveArchive = {
  async query(name, options = {}) {
    return openPage("?archive=" + encodeURIComponent(name), options);
  },
  async fileInput(name, options = {}) {
    const page = await openPage("", options);
    await page.setInputFiles("#file", path.join(pageDir, name));
    return page;
  },
  async drop(name, options = {}) {
    const page = await openPage("", options);
    await dropArchive(page, name);
    return page;
  },
};

async function dropArchive(page, name) {
  const bytes = Array.from(archiveBytes(name));
  const dataTransfer = await page.evaluateHandle(
    ([fileName, fileBytes]) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(fileBytes)], fileName));
      return transfer;
    },
    [name, bytes],
  );
  await page.dispatchEvent("body", "drop", { dataTransfer });
}

// Until the asynchronous predicate, evaluated in the page, holds
// (waitForFunction takes its promise for true).
async function waitUntil(page, what, predicate, argument) {
  for (const startMs = Date.now(); Date.now() - startMs < waitLimitMs;) {
    if (await page.evaluate(predicate, argument)) return;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  assert.fail(`not within ${waitLimitMs} ms: ${what}`);
}

// Until the page's service worker has kept the site and controls the page.
async function waitForServiceWorker(page) {
  await waitUntil(page, "the service worker", async () => {
    await navigator.serviceWorker.ready;
    return navigator.serviceWorker.controller !== null;
  });
}

describe("pictures on the canvas are the native viewer's frames", () => {
  for (const name of ["demo.arc", "random.arc"]) {
    for (const way of ["query", "fileInput", "drop"]) {
      test(`${name} by ${way}`, async () => {
        const page = await giveArchive[way](name);
        await assertKeyScript(page, archiveFixture(name));
        await closePage(page);
      });
    }
  }

  test("a record of another kind is reported over the picture before it", () => {
    // The second record of the random archive and the last of the demo
    // archive are of another kind: their report changes the frame.
    for (const [name, step] of [["random.arc", 1], ["demo.arc", 4]]) {
      const steps = archiveFixture(name).steps;
      assert.notDeepEqual(frameBytes(steps[step].frame), frameBytes(steps[step - 1].frame), name);
    }
  });
});

describe("the text screen", () => {
  test("a broken archive shows the native run-time error report and waits for a key", async () => {
    const archive = archiveFixture("broken.arc");
    const page = await giveArchive.query(archive.name);
    await settle(page);
    await assertTextShows(page, archive.steps[0].text);
    assert.match((await textRows(page))[2], /^Subscript out of range in module \S+ +at address [0-9A-F]{4}:[0-9A-F]{4}$/);
    assert.equal(await page.locator("#screen").isHidden(), true);
    await pressUntilEnded(page, fixtures.any_key);
    await assertTextShows(page, archive.steps[0].text);
    assert.equal(await exitStatus(page), archive.steps[0].exit_status);
    await closePage(page);
  });

  test("a record of another kind first is reported on the text screen", async () => {
    const archive = archiveFixture("report.arc");
    const page = await giveArchive.fileInput(archive.name);
    await settle(page);
    await assertTextShows(page, archive.steps[0].text);
    assert.equal((await textRows(page))[1], "check failed: 0");
    assert.equal(await page.locator("#screen").isHidden(), true);
    await page.keyboard.press(fixtures.keys[0]);
    await settle(page);
    await assertCanvasShows(page, archive.steps[1].frame, "the picture after the report");
    await closePage(page);
  });

  test("an archive that is not served is reported as missing", async () => {
    const archive = archiveFixture("missing.arc");
    const page = await openPage("?archive=" + archive.name);
    await settle(page);
    await assertTextShows(page, archive.steps[0].text);
    assert.equal((await textRows(page))[1], "File [MISSING.ARC] does not exist.");
    await page.keyboard.press(fixtures.any_key);
    await settle(page);
    assert.equal(await exitStatus(page), 1);
    await closePage(page, [/^Failed to load resource: .* 404 /]);
  });
});

describe("names, as the native viewer takes them in a folder served like the page's", () => {
  // Each name as a link gives it: what the page shows first is what the
  // native viewer shows for it in the page's folder.
  for (const { name, step } of fixtures.names) {
    test(`?archive=${name}`, async () => {
      const page = await giveArchive.query(name);
      await settle(page);
      if (step.frame !== null) {
        await assertCanvasShows(page, step.frame, name);
        await waitForTitle(page, step.title);
      } else {
        await assertTextShows(page, step.text);
        assert.equal(await page.locator("#screen").isHidden(), true);
        await pressUntilEnded(page, fixtures.any_key);
        assert.equal(await exitStatus(page), step.exit_status);
      }
      await closePage(page, [/^Failed to load resource: .* 404 /]);
    });
  }

  test("a name finds its file only in the case the site serves it", async () => {
    // The native viewer finds demo.arc for DEMO.ARC; a web server tells them apart.
    const page = await giveArchive.query("DEMO.ARC");
    await settle(page);
    assert.equal((await textRows(page))[1], "File [DEMO.ARC] does not exist.");
    await closePage(page, [/^Failed to load resource: .* 404 /]);
  });
});

describe("only the page's own origin", () => {
  // Another origin, which records what reaches it.
  let other;
  const otherRequests = [];
  before(async () => {
    other = await startServer(servedRoot, otherRequests);
  });
  after(() => other?.close());

  function assertOwnOriginOnly(page, what) {
    const origin = new URL(baseUrl).origin;
    assert.deepEqual(page.requestUrls.filter((url) => new URL(url).origin !== origin), [], what);
    assert.deepEqual(otherRequests, [], what);
  }

  test("no ?archive= value makes the page fetch from elsewhere", async () => {
    const host = `127.0.0.1:${other.address().port}`;
    const badFileName = /^Bad file name in module /;
    const pathNotFound = /^Path not found in module /;
    // The query as it stands in the address (encoded by the test, or raw) and
    // the report it ends in.
    const cases = [
      [encodeURIComponent(`http://${host}/page/demo.arc`), badFileName],
      [encodeURIComponent(`//${host}/page/demo.arc`), badFileName],
      [encodeURIComponent(`///${host}/page/demo.arc`), badFileName],
      [encodeURIComponent(`\\\\${host}\\page\\demo.arc`), badFileName],
      [encodeURIComponent("//localhost/page/demo.arc"), pathNotFound],
      [encodeURIComponent("/\\localhost/page/demo.arc"), pathNotFound],
      [encodeURIComponent(`javascript:fetch("http://${host}/")`), badFileName],
      [encodeURIComponent("data:application/octet-stream;base64,AAAA"), badFileName],
      [encodeURIComponent(`blob:http://${host}/1`), badFileName],
      [`%2F%2F${host}%2Fpage%2Fdemo.arc`, badFileName],
      ["%2F%2Flocalhost%2Fpage%2Fdemo.arc", pathNotFound],
      ["%252F%252Flocalhost%252Fdemo.arc", /^File \[%2F%2FLOCALHOST%2FDEMO.ARC\] does not exist\.$/],
      ["..%2F..%2F..%2F..%2Flocalhost%2Fdemo.arc", pathNotFound],
      ["%2e%2e%2f%2e%2e%2fup.arc", null],
    ];
    for (const [query, report] of cases) {
      const page = await openPage("?archive=" + query);
      await settle(page);
      if (report === null) {
        assert.equal(await page.locator("#screen").isVisible(), true, query);
      } else {
        const rows = await textRows(page);
        assert.ok(rows.slice(1, 3).some((row) => report.test(row)), `${query}: ${rows.slice(0, 3).join(" | ")}`);
      }
      assertOwnOriginOnly(page, query);
      await closePage(page, [/^Failed to load resource: .* 404 /]);
    }
  });

  test("the page's policy lets no script of its own making run and nothing be fetched from elsewhere", async () => {
    const page = await giveArchive.query("demo.arc");
    await settle(page);
    const outcome = await page.evaluate(async (url) => {
      const script = document.createElement("script");
      script.textContent = "window.inlineScriptRan = true;";
      document.body.append(script);
      const fetched = await fetch(url).then(() => "fetched", () => "refused");
      return { inlineScriptRan: window.inlineScriptRan === true, fetched };
    }, `http://127.0.0.1:${other.address().port}/page/demo.arc`);
    assert.deepEqual(outcome, { inlineScriptRan: false, fetched: "refused" });
    assertOwnOriginOnly(page, "the policy");
    for (const refused of [/^Executing inline script violates/, /^Connecting to .* violates/]) {
      assert.ok(page.errors.some((error) => refused.test(error)), page.errors.join("\n"));
    }
    await closePage(page, [/Content Security Policy/]);
  });
});

describe("a slow link", () => {
  // egaview.wasm arrives 1.5 s after the page, as over a slow link: an
  // archive given meanwhile waits for the module and is shown.
  const moduleDelayMs = 1500;
  for (const way of ["query", "fileInput", "drop"]) {
    test(`an archive given by ${way} before the module has arrived is shown once it has`, async () => {
      const page = await giveArchive[way]("demo.arc", { moduleDelayMs });
      assert.equal(await page.evaluate(() => Module.page.ready), false, "the module had already arrived");
      page.releaseModule();
      await waitForModule(page);
      await assertKeyScript(page, archiveFixture("demo.arc"));
      await closePage(page);
    });
  }
});

describe("the page", () => {
  test("Esc ends the viewer and takes the canvas away", async () => {
    const page = await giveArchive.query("demo.arc");
    await settle(page);
    assert.equal(await page.locator("#screen").isVisible(), true);
    await page.keyboard.press("Escape");
    await settle(page);
    assert.equal(await page.locator("#screen").isHidden(), true);
    await waitForTitle(page, "egaview");
    assert.equal(await exitStatus(page), 0);
    assert.equal((await textRows(page))[0], banner);
    await closePage(page);
  });

  test("another archive ends the one shown and shows its own pictures", async () => {
    const page = await giveArchive.query("demo.arc");
    await settle(page);
    await page.keyboard.press("ArrowRight");
    await settle(page);
    await page.setInputFiles("#file", path.join(pageDir, "random.arc"));
    await page.waitForFunction(() => document.title.startsWith("egaview - RANDOM.ARC"), null, { timeout: waitLimitMs });
    await assertKeyScript(page, archiveFixture("random.arc"));
    await closePage(page);
  });

  test("the buttons and swipes are keys", async () => {
    const archive = archiveFixture("demo.arc");
    const page = await giveArchive.query(archive.name, { contextOptions: { hasTouch: true } });
    await settle(page);
    await page.getByRole("button", { name: "Next picture" }).click();
    await settle(page);
    await assertCanvasShows(page, archive.steps[1].frame, "after the Next button");
    const swipe = (fromX, toX) =>
      page.evaluate(([startX, endX]) => {
        const canvas = document.getElementById("screen");
        const touch = (x) => new Touch({ identifier: 1, target: canvas, clientX: x, clientY: 100 });
        canvas.dispatchEvent(new TouchEvent("touchstart", { changedTouches: [touch(startX)], bubbles: true }));
        canvas.dispatchEvent(new TouchEvent("touchend", { changedTouches: [touch(endX)], bubbles: true }));
      }, [fromX, toX]);
    await swipe(300, 100);  // to the left: the next picture
    await settle(page);
    await assertCanvasShows(page, archive.steps[2].frame, "after a swipe to the left");
    await swipe(100, 300);  // to the right: the previous picture
    await settle(page);
    await assertCanvasShows(page, archive.steps[3].frame, "after a swipe to the right");
    await page.getByRole("button", { name: "Last picture" }).click();
    await settle(page);
    await assertCanvasShows(page, archive.steps[4].frame, "after the Last button");
    await closePage(page);
  });

  test("the canvas is the 320 x 200 screen stretched to 4:3 without smoothing", async () => {
    const page = await giveArchive.query("demo.arc");
    await settle(page);
    const shape = await page.evaluate(() => {
      const canvas = document.getElementById("screen");
      const box = canvas.getBoundingClientRect();
      return { width: canvas.width, height: canvas.height, boxWidth: box.width, boxHeight: box.height,
               rendering: getComputedStyle(canvas).imageRendering };
    });
    assert.equal(shape.width, screenWidthPx);
    assert.equal(shape.height, screenHeightPx);
    assert.equal(shape.rendering, "pixelated");
    assert.ok(Math.abs(shape.boxWidth / shape.boxHeight - 4 / 3) < 0.01, JSON.stringify(shape));
    assert.ok(shape.boxWidth > 2 * screenWidthPx, JSON.stringify(shape));  // the default window is 1280 x 720
    await closePage(page);
  });

  test("the text screen is a log that screen readers read", async () => {
    const page = await giveArchive.query("missing.arc");
    await settle(page);
    assert.deepEqual(await accessibleNode(page, "#text"), { role: "log", name: "Text screen" });
    assert.equal((await textRows(page))[1], "File [MISSING.ARC] does not exist.");
    await closePage(page, [/^Failed to load resource: .* 404 /]);
  });

  test("nothing scrolls sideways at 100, 200, 400 and 500 % zoom (the browser's most)", async () => {
    const widths = (page) => page.evaluate(() => {
      const text = document.getElementById("text").getBoundingClientRect();
      return { scroll: document.documentElement.scrollWidth, view: document.documentElement.clientWidth,
               textLeft: text.left, textRight: text.right };
    });
    // A zoom of z in a window of 1280 x 720 device pixels: a viewport of
    // 1280 / z x 720 / z CSS pixels, z device pixels each.
    for (const zoom of [1, 2, 4, 5]) {
      const contextOptions = { viewport: { width: 1280 / zoom, height: 720 / zoom }, deviceScaleFactor: zoom };
      // The text screen with a report on it, and the canvas with a picture.
      for (const name of ["broken.arc", "demo.arc"]) {
        const page = await giveArchive.query(name, { contextOptions });
        await settle(page);
        const shown = await widths(page);
        const what = `${zoom * 100} %, ${name}: ${JSON.stringify(shown)}`;
        assert.ok(shown.scroll <= shown.view, what);
        assert.ok(shown.textLeft >= 0 && shown.textRight <= shown.view, what);
        await closePage(page);
      }
    }
  });

  test("the page fetches nothing but its own files and the archive", async () => {
    requests.length = 0;
    const page = await giveArchive.query("demo.arc");
    await settle(page);
    await waitForServiceWorker(page);
    await closePage(page);
    const fetched = new Set(requests);
    const allowed = ["demo.arc", ...siteFiles].map((name) => "/page/" + name);
    assert.deepEqual([...fetched].filter((name) => !allowed.includes(name)), []);
    for (const name of ["demo.arc", "index.html", ...moduleFiles]) assert.ok(fetched.has("/page/" + name), name);
  });

  test("the page's folder holds the site's files alone, the page's together at most 200 KB", () => {
    assert.deepEqual(fs.readdirSync(webDir).sort(), [...siteFiles].sort());
    const bytes = [...pageFiles, ...moduleFiles].reduce((sum, name) => sum + fs.statSync(path.join(webDir, name)).size, 0);
    assert.ok(bytes <= maxPageBytes, `${bytes} bytes`);
  });
});

describe("offline", () => {
  test("once visited, the page reloads without a network and shows a dropped archive", async () => {
    const page = await openPage();
    await waitForServiceWorker(page);
    await page.context().setOffline(true);
    requests.length = 0;
    await page.reload();
    await waitForModule(page);
    await dropArchive(page, "demo.arc");
    await assertKeyScript(page, archiveFixture("demo.arc"));
    assert.deepEqual(requests, []);
    await closePage(page);
  });

  test("the worker keeps every file of the site, its version a hash of them all", () => {
    const worker = fs.readFileSync(path.join(webDir, "service_worker.js"), "utf8");
    const kept = JSON.parse(/^const keptFiles = (\[.*\]);$/m.exec(worker)[1]);
    assert.deepEqual([...kept].sort(), siteFiles.filter((name) => name !== "service_worker.js").sort());
    const hashes = kept.map((name) => crypto.createHash("sha256").update(fs.readFileSync(path.join(webDir, name)))
      .digest("hex")).join("");
    assert.match(worker, new RegExp(`^const version = "${crypto.createHash("sha256").update(hashes).digest("hex")}";$`, "m"));
  });

  test("a new build is taken on the next visit, and the files before it go", async () => {
    const page = await openPage();
    await waitForServiceWorker(page);
    const worker = fs.readFileSync(path.join(webDir, "service_worker.js"), "utf8");
    const version = /^const version = "([0-9a-f]+)";$/m.exec(worker)[1];
    const newVersion = "0".repeat(version.length);
    const cacheNames = () => page.evaluate(() => caches.keys());
    assert.deepEqual(await cacheNames(), [`egaview-${version}`]);
    // Another build: another page, and a worker of another version.
    const html = fs.readFileSync(path.join(webDir, "index.html"), "utf8");
    siteOverrides.set("index.html", Buffer.from(html.replace("<head>", '<head>\n<meta name="build" content="another">')));
    siteOverrides.set("service_worker.js", Buffer.from(worker.replace(version, newVersion)));
    try {
      // The reload is the visit that finds the new worker; the one after it
      // is the new worker's.
      await page.reload();
      await waitUntil(page, "the new worker's files alone", async (name) => (await caches.keys()).join() === name,
                      `egaview-${newVersion}`);
      await page.reload();
      await waitForModule(page);
      assert.equal(await page.evaluate(() => document.querySelector('meta[name="build"]')?.content), "another");
    } finally {
      siteOverrides.clear();
    }
    await closePage(page);
  });

  test("the page can be installed", async () => {
    // A browser with a profile of its own: nothing installs in an incognito one.
    const profileDir = fs.mkdtempSync(path.join(os.tmpdir(), "egaview-profile-"));
    const context = await chromium.launchPersistentContext(profileDir,
      { executablePath: "/usr/bin/chromium", args: ["--no-sandbox"] });
    try {
      const page = context.pages()[0] ?? await context.newPage();
      await page.goto(baseUrl + "index.html");
      await waitForModule(page);
      await waitForServiceWorker(page);
      const session = await context.newCDPSession(page);
      const { installabilityErrors } = await session.send("Page.getInstallabilityErrors");
      const manifest = await session.send("Page.getAppManifest");
      assert.deepEqual(installabilityErrors, []);
      assert.deepEqual(manifest.errors, []);
    } finally {
      await context.close();
      fs.rmSync(profileDir, { recursive: true, force: true });
    }
  });
});

// The page's accessibility violations as axe-core finds them, each as its
// rule and the elements it names.
async function axeViolations(page) {
  await page.evaluate(axeSource);
  const { violations, passes } = await page.evaluate(async () => {
    const results = await axe.run(document);
    return { passes: results.passes.length,
             violations: results.violations.map((violation) => ({ id: violation.id,
                                                                  targets: violation.nodes.map((node) => node.target) })) };
  });
  assert.ok(passes > 0, "axe-core checked nothing");
  return violations;
}

// What the status line (the polite live region) says after a step to the
// picture titled so: "picture 2 of 8, 320 × 200"; after a step to a record
// of another kind, the text of the report over the picture, read as one line.
const kindReport = /^check failed: -?\d+ \d+$/;
const demoKindReport = "check failed: 5 5";
function stepAnnouncement(title) {
  return canvasName(title).replace(/^.*?, (?=picture \d+ of \d+, )/s, "");
}

// Records every text the status line is given, from now on, in
// window.announcements.
async function recordAnnouncements(page) {
  await page.evaluate(() => {
    window.announcements = [];
    const status = document.getElementById("status");
    new MutationObserver(() => window.announcements.push(status.textContent))
      .observe(status, { childList: true, characterData: true, subtree: true });
  });
}

async function takeAnnouncements(page) {
  return page.evaluate(() => window.announcements.splice(0));
}

// The state of the page that the status line must agree with.
async function pageState(page) {
  return page.evaluate(() => ({
    status: document.getElementById("status").textContent,
    title: document.title,
    screenShown: getComputedStyle(document.getElementById("screen")).visibility === "visible",
    state: Module.page.state,
  }));
}

// The status line reports what the viewer showed, or that it has ended, or
// says nothing.
function assertStatusAgrees(shown, what) {
  const json = `${what}: ${JSON.stringify(shown)}`;
  if (shown.status === "") return;
  if (shown.state === "ended") {
    assert.equal(shown.status, "The viewer has ended.", json);
  } else {
    assert.ok(shown.screenShown, json);
    if (/ - kind -?\d+$/.test(shown.title)) {
      assert.match(shown.status, kindReport, json);
    } else {
      assert.equal(shown.status, stepAnnouncement(shown.title), json);
    }
  }
}

async function keyButtonsDisabled(page) {
  return page.evaluate(() => [...document.querySelectorAll("nav button")].map((button) => button.disabled));
}

// Where the page's parts stand.
async function layout(page) {
  return page.evaluate(() => Object.fromEntries(["header", "#picture", "nav", "#status", "#hint", "#text"].map(
    (selector) => {
      const box = document.querySelector(selector).getBoundingClientRect();
      return [selector, [box.left, box.top, box.width, box.height]];
    })));
}

describe("for people: a screen reader, the keyboard alone, a phone", () => {
  test("axe-core finds no violation before an archive, showing a picture, a report of another kind and ended",
       async () => {
    const page = await openPage();
    assert.deepEqual(await axeViolations(page), [], "empty");
    await page.getByRole("button", { name: "Try the demo" }).click();
    await settle(page);
    await waitForTitle(page, archiveFixture("demo.arc").steps[0].title);
    assert.deepEqual(await axeViolations(page), [], "showing");
    await page.keyboard.press("End");
    await settle(page);
    await waitForTitle(page, archiveFixture("demo.arc").steps[4].title);
    assert.deepEqual(await axeViolations(page), [], "a report of another kind");
    await page.keyboard.press("Escape");
    await settle(page);
    assert.deepEqual(await axeViolations(page), [], "ended");
    await closePage(page);
  });

  test("each step is announced once by the status line, and the end", async () => {
    const archive = archiveFixture("demo.arc");
    const page = await giveArchive.query(archive.name);
    await settle(page);
    await waitForTitle(page, archive.steps[0].title);
    assert.equal(await page.locator("#status").textContent(), stepAnnouncement(archive.steps[0].title));
    assert.deepEqual(await accessibleNode(page, "#status"), { role: "status", name: "" });
    await recordAnnouncements(page);
    // Right, Right, Left, End (a record of another kind), Home.
    for (const [index, key] of fixtures.keys.entries()) {
      await page.keyboard.press(key);
      await settle(page);
      const title = archive.steps[index + 1].title;
      await waitForTitle(page, title);
      const expected = / - kind -?\d+$/.test(title) ? demoKindReport : stepAnnouncement(title);
      assert.deepEqual(await takeAnnouncements(page), [expected], `after ${key}`);
    }
    // Home on the first picture changes nothing, and says nothing.
    await page.keyboard.press("Home");
    await settle(page);
    await new Promise((resolve) => setTimeout(resolve, 100));
    assert.deepEqual(await takeAnnouncements(page), [], "Home on the first picture");
    await page.keyboard.press("Escape");
    await settle(page);
    assert.deepEqual((await takeAnnouncements(page)).filter((text) => text !== ""), ["The viewer has ended."]);
    await closePage(page);
  });

  test("the text screen shows its non-blank rows alone to a screen reader", async () => {
    const page = await giveArchive.query("missing.arc");
    await settle(page);
    const rows = await textRows(page);
    const exposed = await page.evaluate(() => [...document.getElementById("text").children]
      .filter((row) => row.getAttribute("aria-hidden") !== "true").map((row) => row.textContent.trimEnd()));
    assert.deepEqual(exposed, rows.filter((row) => row !== ""));
    assert.ok(exposed.includes("File [MISSING.ARC] does not exist."), exposed.join(" | "));
    const snapshot = await page.locator("#text").ariaSnapshot();
    assert.ok(!/^\s*- text: "?\s*"?$/m.test(snapshot), snapshot);
    await closePage(page, [/^Failed to load resource: .* 404 /]);
  });

  test("the key buttons work only while the viewer runs, and keep the focus where the user put it", async () => {
    const archive = archiveFixture("demo.arc");
    const page = await openPage();
    assert.deepEqual(await keyButtonsDisabled(page), [true, true, true, true, true], "before an archive");
    await page.setInputFiles("#file", path.join(pageDir, archive.name));
    await settle(page);
    assert.deepEqual(await keyButtonsDisabled(page), [false, false, false, false, false], "showing");
    // The keyboard alone: Tab to the Next button, Enter steps, twice.
    const next = page.getByRole("button", { name: "Next picture" });
    await next.focus();
    for (const step of [1, 2]) {
      await page.keyboard.press("Enter");
      await settle(page);
      await assertCanvasShows(page, archive.steps[step].frame, `Enter on Next, ${step}`);
      assert.equal(await next.evaluate((button) => button === document.activeElement), true, `focus after ${step}`);
    }
    await page.getByRole("button", { name: "Stop the viewer" }).focus();
    await page.keyboard.press("Enter");
    await settle(page);
    assert.deepEqual(await keyButtonsDisabled(page), [true, true, true, true, true], "ended");
    const again = page.getByRole("button", { name: "Show again from picture 1" });
    assert.equal(await again.evaluate((button) => button === document.activeElement), true, "focus at the end");
    await page.keyboard.press("Enter");
    await settle(page);
    await assertCanvasShows(page, archive.steps[0].frame, "shown again");
    assert.equal(await next.evaluate((button) => button === document.activeElement), true, "focus shown again");
    await closePage(page);
  });

  test("after Esc the same archive is shown again from picture 1, by the button and by any key", async () => {
    const archive = archiveFixture("random.arc");
    for (const [way, showAgain] of [
      ["the button", (page) => page.getByRole("button", { name: "Show again from picture 1" }).click()],
      ["a key", (page) => page.keyboard.press("x")],
    ]) {
      const page = await giveArchive.fileInput(archive.name);
      await settle(page);
      await page.keyboard.press("ArrowRight");
      await settle(page);
      const before = await layout(page);
      await page.keyboard.press("Escape");
      await settle(page);
      assert.deepEqual(await layout(page), before, `${way}: the layout at the end`);
      assert.equal(await page.locator("#screen").isHidden(), true);
      assert.equal(await page.locator("#archive-name").textContent(), archive.name);
      await showAgain(page);
      await assertKeyScript(page, archive);
      await closePage(page);
    }
  });

  test("a report's key ends the viewer, and the archive is offered again", async () => {
    const archive = archiveFixture("broken.arc");
    const page = await giveArchive.query(archive.name);
    await settle(page);
    const before = await layout(page);
    await pressUntilEnded(page, fixtures.any_key);
    assert.deepEqual(await layout(page), before, "the layout at the end");
    assert.equal(await page.getByRole("button", { name: "Show again from picture 1" }).isVisible(), true);
    await page.getByRole("button", { name: "Show again from picture 1" }).click();
    await settle(page);
    await assertTextShows(page, archive.steps[0].text);
    await closePage(page);
  });

  test("the demo archive is offered without an archive, and shown as the native viewer shows it", async () => {
    assert.deepEqual(fs.readFileSync(path.join(webDir, demoFile)), fs.readFileSync(options["demo-archive"]));
    const page = await openPage();
    assert.match(await page.locator("#hint").textContent(), /try the demo/);
    await page.getByRole("button", { name: "Try the demo" }).click();
    await assertKeyScript(page, archiveFixture("demo.arc"));
    assert.equal(await page.getByRole("button", { name: "Try the demo" }).count(), 0);
    await closePage(page);
  });

  test("the status line never says what the viewer contradicts", async () => {
    const png = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAAAAAA6fptVAAAACklEQVR4nGNgAAAAAgABSK+kcQAAAABJRU5ErkJggg==",
                            "base64");
    fs.writeFileSync(path.join(pageDir, "dropped.png"), png);
    const cases = [
      ["a missing archive", () => openPage("?archive=missing.arc")],
      ["a PNG dropped", async () => {
        const page = await openPage();
        await dropArchive(page, "dropped.png");
        return page;
      }],
      ["a broken table", () => giveArchive.query("broken.arc")],
      ["the demo", () => giveArchive.query("demo.arc")],
    ];
    for (const [what, open] of cases) {
      const page = await open();
      await settle(page);
      await new Promise((resolve) => setTimeout(resolve, 100));
      const shown = await pageState(page);
      assertStatusAgrees(shown, what);
      assert.doesNotMatch(shown.status, /Showing|Esc/, what);
      await pressUntilEnded(page, "Escape");
      assertStatusAgrees(await pageState(page), `${what}, ended`);
      await closePage(page, [/^Failed to load resource: .* 404 /]);
    }
  });

  test("on a phone the hints speak of swipes and taps, and the name of the archive chosen shows", async () => {
    const archive = archiveFixture("demo.arc");
    const page = await openPage("", { contextOptions: devices["Pixel 7"] });
    const hint = () => page.locator("#hint").textContent();
    assert.equal(await page.evaluate(() => matchMedia("(pointer: coarse)").matches), true);
    assert.doesNotMatch(await hint(), /[Dd]rop|[Kk]ey/);
    assert.equal(await page.locator("#archive-name").textContent(), "No archive chosen");
    await page.setInputFiles("#file", path.join(pageDir, archive.name));
    await settle(page);
    assert.equal(await page.locator("#archive-name").textContent(), archive.name);
    assert.match(await hint(), /[Ss]wipe/);
    assert.doesNotMatch(await hint(), /[Dd]rop|[Kk]ey|Esc|Right, Left/);
    const swipe = (fromX, toX) =>
      page.evaluate(([startX, endX]) => {
        const canvas = document.getElementById("screen");
        const touch = (x) => new Touch({ identifier: 1, target: canvas, clientX: x, clientY: 100 });
        canvas.dispatchEvent(new TouchEvent("touchstart", { changedTouches: [touch(startX)], bubbles: true }));
        canvas.dispatchEvent(new TouchEvent("touchend", { changedTouches: [touch(endX)], bubbles: true }));
      }, [fromX, toX]);
    await swipe(300, 100);
    await settle(page);
    await assertCanvasShows(page, archive.steps[1].frame, "after a swipe to the left");
    await page.getByRole("button", { name: "Stop the viewer" }).tap();
    await settle(page);
    assert.match(await hint(), /[Tt]ap/);
    assert.doesNotMatch(await hint(), /[Dd]rop|[Kk]ey/);
    await page.getByRole("button", { name: "Show again from picture 1" }).tap();
    await settle(page);
    await assertCanvasShows(page, archive.steps[0].frame, "shown again");
    await closePage(page);
  });

  test("every control is whole and apart from the others at 320 px wide and at 640 x 400", async () => {
    for (const viewport of [{ width: 320, height: 640 }, { width: 640, height: 400 }]) {
      for (const name of ["", "demo.arc"]) {
        const page = await openPage(name === "" ? "" : "?archive=" + name, { contextOptions: { viewport } });
        await settle(page);
        const what = `${viewport.width} x ${viewport.height}, ${name || "no archive"}`;
        const boxes = await page.evaluate(() => {
          const view = document.documentElement;
          return {
            scrollWidth: view.scrollWidth,
            viewWidth: view.clientWidth,
            controls: [...document.querySelectorAll("button, #archive-name, h1")]
              .filter((element) => element.getClientRects().length > 0)
              .map((element) => {
                const box = element.getBoundingClientRect();
                return { name: element.textContent.trim(), left: box.left, right: box.right, top: box.top,
                         bottom: box.bottom, clipped: element.scrollWidth > element.clientWidth + 1 };
              }),
          };
        });
        assert.ok(boxes.scrollWidth <= boxes.viewWidth, `${what}: ${JSON.stringify(boxes)}`);
        for (const control of boxes.controls) {
          const json = `${what}: ${JSON.stringify(control)}`;
          assert.ok(control.left >= 0 && control.right <= boxes.viewWidth && !control.clipped, json);
          assert.ok(control.bottom <= viewport.height || viewport.width === 320, json);
          for (const other of boxes.controls) {
            if (other === control || other.name === control.name) continue;
            const overlap = control.left < other.right && other.left < control.right && control.top < other.bottom &&
              other.top < control.bottom;
            // The offers stand over the canvas, which shows nothing then.
            assert.ok(!overlap, `${json} overlaps ${JSON.stringify(other)}`);
          }
        }
        await closePage(page);
      }
    }
  });
});
