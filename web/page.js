"use strict";
// The page's side of the viewer: the text screen, the canvas, the keys, and
// the archive the user gives. The viewer (egaview.wasm) runs once for each
// archive, which the page puts into the module's in-memory file system
// (served_archive.js); the page sends nothing anywhere.
const canvas = document.getElementById("screen");
const context = canvas.getContext("2d");
const textElement = document.getElementById("text");
const statusElement = document.getElementById("status");
const hintElement = document.getElementById("hint");
const fileInput = document.getElementById("file");
const chooseButton = document.getElementById("choose");
const archiveNameElement = document.getElementById("archive-name");
const demoButton = document.getElementById("demo");
const againButton = document.getElementById("again");
const keyButtons = [...document.querySelectorAll("nav button")];
const nextButton = keyButtons.find((button) => button.dataset.key === "ArrowRight");

// The project's demo archive, which the build puts beside the page.
const demoArchiveName = "demo.arc";

// A swipe is a horizontal move of at least this many CSS pixels; a touch
// that moves less than a tap's slack is a tap.
const swipeMinPx = 40;
const tapSlackPx = 10;

// Keys the browser would otherwise take to scroll the page.
const pageMovingKeys = new Set(["ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "Home", "End",
                                "PageUp", "PageDown", " ", "Backspace"]);
// Keys that give the viewer no key: they move the focus or only modify.
const noViewerKeys = new Set(["Tab", "Shift", "Control", "Alt", "AltGraph", "Meta", "CapsLock", "NumLock",
                              "ScrollLock", "Fn", "Dead", "Unidentified"]);

// What the page tells the user to do, for a fine pointer (a mouse, keys)
// and a coarse one (a finger: nothing to drop, no keys), in each state of
// the page: "empty" before an archive, "picture" while the viewer shows
// its screen, "text" while it runs on the text screen alone (a report that
// waits for a key), "ended" once it has ended.
const hints = {
  fine: {
    loading: "",
    empty: "Drop an archive on the page, choose one, or try the demo.",
    picture: "Right, Left, Home and End step through the pictures; Esc ends.",
    text: "Any key goes on.",
    ended: "Any key, or Show again, shows the archive again from picture 1.",
  },
  coarse: {
    loading: "",
    empty: "Choose an archive, or try the demo.",
    picture: "Swipe left for the next picture and right for the previous; tap to go on.",
    text: "Tap the text to go on.",
    ended: "Tap Show again to see the archive again from picture 1.",
  },
};
const coarsePointer = matchMedia("(pointer: coarse)");

// The title's words: "egaview - DEMO.ARC - 2/8 - 320×200" is the picture
// "picture 2 of 8, 320 × 200" of "DEMO.ARC", "egaview - DEMO.ARC - 8/8 -
// kind 7" the record of another kind "picture 8 of 8, kind 7"; the title before the first
// picture, "egaview - DEMO.ARC", is no step.
function titleWords(title) {
  const picture = /^egaview - (.*) - (\d+)\/(\d+) - (?:(\d+)\u00D7(\d+)|(kind -?\d+))$/s.exec(title);
  if (picture === null) return { name: title.replace(/^egaview - /, ""), step: null };
  const [, name, place, count, widthPx, heightPx, kind] = picture;
  return { name, step: `picture ${place} of ${count}, ` + (kind ?? `${widthPx} \u00D7 ${heightPx}`) };
}

const page = {
  // Key names in the order typed, for the viewer to take one by one.
  keys: [],
  // Set when the running viewer is to end: the page was given another archive.
  ended: false,
  // Set once the module has started.
  ready: false,
  running: false,
  // "loading", "empty", "running" or "ended" (showState).
  state: "loading",
  screenOpen: false,
  screenText: "",
  // The exit status of the run that ended last.
  exitStatus: null,
  framesShown: 0,
  lastFrameTimeMs: 0,
  wake: null,

  // The text screen: a terminal of columns x rows cells that takes the
  // console's bytes (characters, CR, LF, ESC [ row ; column H and ESC [ 2 J).
  startTextScreen(columns, rows) {
    this.columns = columns;
    this.rows = rows;
    this.cells = Array.from({length: rows}, () => new Array(columns).fill(" "));
    this.row = 0;
    this.column = 0;
    this.sequence = null;
    this.showText();
  },
  writeText(bytes) {
    for (const byte of bytes) this.takeByte(byte);
    if (!this.textPending) {
      this.textPending = true;
      queueMicrotask(() => this.showText());
    }
  },
  takeByte(byte) {
    if (this.sequence !== null) {
      this.sequence += String.fromCharCode(byte);
      if (this.sequence === "[" || /^\[[0-9;]+$/.test(this.sequence)) return;
      this.runSequence(this.sequence);
      this.sequence = null;
    } else if (byte === 0x1b) {
      this.sequence = "";
    } else if (byte === 0x0d) {
      this.column = 0;
    } else if (byte === 0x0a) {
      this.nextRow();
    } else {
      // A character after a filled row goes on at the start of the next.
      if (this.column >= this.columns) {
        this.column = 0;
        this.nextRow();
      }
      this.cells[this.row][this.column] = String.fromCharCode(byte);
      this.column += 1;
    }
  },
  runSequence(sequence) {
    const numbers = sequence.slice(1, -1).split(";").map(Number);
    const command = sequence.slice(-1);
    if (command === "H") {
      this.row = Math.min(Math.max((numbers[0] || 1) - 1, 0), this.rows - 1);
      this.column = Math.min(Math.max((numbers[1] || 1) - 1, 0), this.columns - 1);
    } else if (command === "J" && numbers[0] === 2) {
      for (const cells of this.cells) cells.fill(" ");
    }
  },
  nextRow() {
    if (this.row < this.rows - 1) {
      this.row += 1;
    } else {
      this.cells.shift();
      this.cells.push(new Array(this.columns).fill(" "));
    }
  },
  // A row of its own for each row of cells, rewritten only when it changes,
  // so that a screen reader reads out the rows that change (the text screen
  // is a log), not the whole screen again; a blank row is kept out of the
  // accessibility tree.
  showText() {
    this.textPending = false;
    const rowElements = textElement.children;
    if (rowElements.length !== this.rows) {
      textElement.replaceChildren(...this.cells.map(() => document.createElement("div")));
    }
    this.cells.forEach((cells, row) => {
      const text = cells.join("");
      const element = rowElements[row];
      if (element.textContent === text) return;
      element.textContent = text;
      if (text.trim() === "") {
        element.setAttribute("aria-hidden", "true");
      } else {
        element.removeAttribute("aria-hidden");
      }
    });
  },

  // The graphics screen: the canvas, whose 320 x 200 backing store is the
  // screen itself. Closed, it keeps its place on the page.
  openScreen(title) {
    context.fillStyle = "#000";
    context.fillRect(0, 0, canvas.width, canvas.height);
    canvas.classList.remove("off");
    this.screenOpen = true;
    showState();
    this.setTitle(title);
  },
  // The text the viewer drew on the canvas, as it gives it before each
  // frame: a report over the picture, or "".
  setScreenText(bytes) {
    this.screenText = String.fromCharCode(...bytes);
  },
  // A new title costs the browser more than a picture: it is set once the
  // viewer has shown the picture and yielded, the latest of those given, and
  // the canvas's text alternative with it. A step (a title that names a
  // picture) is announced once: the picture's place and size, or the text
  // of a report shown over the picture.
  setTitle(title) {
    if (this.pendingTitle === undefined) {
      setTimeout(() => {
        const shown = this.pendingTitle;
        this.pendingTitle = undefined;
        document.title = shown;
        const { name, step } = titleWords(shown);
        canvas.setAttribute("aria-label", step === null ? (this.screenOpen ? name : "No picture") : `${name}, ${step}`);
        if (step === null || !this.screenOpen) return;
        const report = this.screenText.split(/\s+/).filter((word) => word !== "").join(" ");
        announce(report === "" ? step : report);
      });
    }
    this.pendingTitle = title;
  },
  // The pixels lie in the module's memory, which does not grow: the image
  // made over them once serves every frame.
  showFrame(pixels, widthPx, heightPx) {
    const image = this.frameImage;
    if (image?.data.buffer !== pixels.buffer || image.data.byteOffset !== pixels.byteOffset) {
      const view = new Uint8ClampedArray(pixels.buffer, pixels.byteOffset, pixels.length);
      this.frameImage = new ImageData(view, widthPx, heightPx);
    }
    context.putImageData(this.frameImage, 0, 0);
    this.framesShown += 1;
    this.lastFrameTimeMs = performance.now();
  },
  closeScreen() {
    canvas.classList.add("off");
    this.screenOpen = false;
    this.screenText = "";
    this.setTitle("egaview");
  },

  // Keys, and the wait for them.
  // A key for the viewer; once it has ended, any key shows the archive again
  // (a key held down, repeating, does not).
  press(keyName, { repeat = false } = {}) {
    if (this.running) {
      this.keys.push(keyName);
      this.wakeUp();
    } else if (this.state === "ended" && !repeat) {
      showAgain();
    }
  },
  takeKeyName() { return this.keys.length > 0 ? this.keys.shift() : null; },
  hasInput() { return this.ended || this.keys.length > 0; },
  runEnded() { return this.ended; },
  // A negative waitMs sets no limit: the viewer sleeps until a key arrives
  // or the run ends.
  waitForInput(waitMs) {
    return new Promise((resolve) => {
      const timer = waitMs < 0 ? null : setTimeout(() => this.wakeUp(), waitMs);
      this.wake = () => {
        clearTimeout(timer);
        resolve();
      };
    });
  },
  wakeUp() {
    const wake = this.wake;
    this.wake = null;
    if (wake) wake();
  },
};

// The status line, a polite live region: what the viewer showed last (a
// step, announced once), or that it has ended. It says nothing of its own
// before the viewer has shown something, so that it never says what the
// viewer then contradicts.
function announce(text) {
  if (statusElement.textContent !== text) statusElement.textContent = text;
}

// The controls and the hint for the page's state: the key buttons work only
// while the viewer runs; the demo is offered while there is no archive, and
// showing the archive again once the viewer has ended.
function showState() {
  const running = page.state === "running";
  for (const button of keyButtons) button.disabled = !running;
  demoButton.hidden = page.state !== "empty";
  againButton.hidden = page.state !== "ended";
  const shown = running ? (page.screenOpen ? "picture" : "text") : page.state;
  hintElement.textContent = hints[coarsePointer.matches ? "coarse" : "fine"][shown];
}
coarsePointer.addEventListener("change", showState);

function setState(state) {
  // A key button that had the focus and stops working hands it to what
  // the page offers instead.
  const focusedButton = keyButtons.includes(document.activeElement);
  page.state = state;
  showState();
  if (focusedButton && state === "ended") againButton.focus();
}

// An archive given before the module has started waits for it.
let moduleStarted;
const moduleReady = new Promise((resolve) => { moduleStarted = resolve; });

var Module = {
  page,
  onRuntimeInitialized() {
    originMirror.start(Module.FS);
    announce("");
    page.ready = true;
    if (page.state === "loading") setState("empty");
    moduleStarted();
    keepForUseOffline();
  },
  onAbort(what) { announce("The viewer stopped: " + what); },
};

// Once visited, the page works offline (service_worker.js). The worker
// fetches the files it keeps itself: asked for once the module has arrived,
// it takes no share of the link from the page's first download. Browsers give
// service workers only to pages of secure origins (https, localhost).
function keepForUseOffline() {
  if (!("serviceWorker" in navigator)) return;
  navigator.serviceWorker.register("service_worker.js")
    .catch((error) => console.warn("The page is not kept for use offline:", error));
}

// The name as the viewer looks it up (served_archive.js); null for a name it
// refuses, for which nothing is fetched.
function servedName(name) {
  const served = Module.ccall("egaview_served_name", "string", ["string"], [name]);
  return served === "" ? null : served;
}

// Each archive given ends the run before it; only the latest one is shown.
// findArchive(servedName) gives what the run's file system is to hold.
let runs = moduleReady;
let latestRequest = 0;
// The name and what was found for it in the latest run, to show again.
let latestArchive = null;
// The key button that takes the focus once the run starts: the focus was on
// an offer that the run takes away.
let focusWhenRunning = null;

function viewArchive(name, findArchive) {
  const request = ++latestRequest;
  archiveNameElement.textContent = name;
  page.ended = true;
  page.wakeUp();
  runs = runs.then(async () => {
    const served = servedName(name);
    const archive = served === null ? { folders: [], file: null } : await findArchive(served);
    if (request !== latestRequest) return;
    await runViewer(name, archive);
  }).catch((error) => announce("The viewer stopped: " + error));
}

async function runViewer(name, archive) {
  latestArchive = { name, archive };
  originMirror.hold(archive);
  page.keys = [];
  page.ended = false;
  page.running = true;
  announce("");
  setState("running");
  focusWhenRunning?.focus();
  focusWhenRunning = null;
  page.exitStatus = await Module.ccall("egaview_run", "number", ["string"], [name], {async: true});
  page.running = false;
  page.showText();
  // Another archive given meanwhile starts its own run next.
  if (page.ended) return;
  announce("The viewer has ended.");
  setState("ended");
}

// The latest archive once more, as it was found: the file is not chosen,
// nor fetched, again.
function showAgain() {
  if (latestArchive === null) return;
  const { name, archive } = latestArchive;
  if (document.activeElement === againButton) focusWhenRunning = nextButton;
  viewArchive(name, async () => archive);
}

function viewGivenFile(file) {
  viewArchive(file.name, async (served) => givenArchive(served, new Uint8Array(await file.arrayBuffer())));
}

const archiveParameter = new URLSearchParams(location.search).get("archive");
if (archiveParameter) viewArchive(archiveParameter, findServedArchive);

chooseButton.addEventListener("click", () => fileInput.click());
fileInput.addEventListener("change", () => {
  const file = fileInput.files[0];
  if (file) viewGivenFile(file);
  fileInput.value = "";
});
demoButton.addEventListener("click", () => {
  if (document.activeElement === demoButton) focusWhenRunning = nextButton;
  viewArchive(demoArchiveName, findServedArchive);
});
againButton.addEventListener("click", showAgain);

document.addEventListener("dragover", (event) => {
  event.preventDefault();
  event.dataTransfer.dropEffect = "copy";
  document.body.classList.add("dragging");
});
document.addEventListener("dragleave", () => document.body.classList.remove("dragging"));
document.addEventListener("drop", (event) => {
  event.preventDefault();
  document.body.classList.remove("dragging");
  const file = event.dataTransfer.files[0];
  if (file) viewGivenFile(file);
});

// Key presses with Ctrl, Alt or Meta stay the browser's shortcuts.
document.addEventListener("keydown", (event) => {
  if (event.ctrlKey || event.altKey || event.metaKey || event.isComposing || noViewerKeys.has(event.key)) return;
  if (page.state !== "running" && page.state !== "ended") return;
  // Enter and Space on a button work that button.
  if ((event.key === "Enter" || event.key === " ") && event.target.closest?.("button, input")) return;
  page.press(event.key, { repeat: event.repeat });
  if (pageMovingKeys.has(event.key)) event.preventDefault();
});

for (const button of keyButtons) {
  // The buttons take no focus from a click, so that a key typed after it is
  // not also a click.
  button.addEventListener("mousedown", (event) => event.preventDefault());
  button.addEventListener("click", () => page.press(button.dataset.key));
}

// On a touch screen a swipe to the left shows the next picture and one to the
// right the previous; a tap is a key for "any key".
let touchStart = null;
for (const element of [document.getElementById("picture"), textElement]) {
  element.addEventListener("touchstart", (event) => {
    touchStart = event.changedTouches.length === 1 ? event.changedTouches[0] : null;
  }, {passive: true});
  element.addEventListener("touchend", (event) => {
    if (touchStart === null) return;
    const end = event.changedTouches[0];
    const dx = end.clientX - touchStart.clientX;
    const dy = end.clientY - touchStart.clientY;
    touchStart = null;
    // A tap on a button is that button's.
    if (event.target.closest("button")) return;
    if (Math.abs(dx) >= swipeMinPx && Math.abs(dx) > 2 * Math.abs(dy)) {
      page.press(dx < 0 ? "ArrowRight" : "ArrowLeft");
    } else if (Math.abs(dx) < tapSlackPx && Math.abs(dy) < tapSlackPx) {
      page.press("Enter");
    }
  });
}

showState();
