// The page end to end in Debian's Chromium, headless, driven by
// puppeteer-core (no browser of its own): the samples and a damaged file go
// in through the page's file input; the grid shows each with its facts and
// the damaged one with the tool's reason; a downloaded PNG holds the pixels
// of `convert`'s; the ZIP of everything passes `unzip -t`; an edited picture
// (or a cut set) dropped beside its original comes back as the source `encode --like`
// makes. A screenshot of the page is kept. Files and a folder dropped as the
// browser drops them reach the grid by their paths; a batch that is stopped
// ends with its count, keeps what was done and takes the next one.
//
//   node --test tests/web/browser/page.e2e.js
// with G00KIT_WEB_SITE, G00KIT_TOOL and G00KIT_WEB_ARTIFACTS set, as
// scripts/build-web --browser does. The page is served from this process on
// the loopback address; the browser is cut off from everything else.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const http = require("node:http");
const os = require("node:os");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const puppeteer = require("puppeteer-core");
const { readPng } = require("../png.js");

const project = path.resolve(__dirname, "../../..");
const site = path.resolve(process.env.G00KIT_WEB_SITE || path.join(project, "build-web/site"));
const tool = process.env.G00KIT_TOOL;
const artifacts = path.resolve(process.env.G00KIT_WEB_ARTIFACTS || path.join(project, "build-web/artifacts"));
const browserPath = process.env.G00KIT_CHROMIUM || "/usr/bin/chromium";

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".wasm": "application/wasm" };

function serve(folder) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, "http://localhost").pathname);
    const file = path.join(folder, name === "/" ? "index.html" : name);
    if (!file.startsWith(folder + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": TYPES[path.extname(file)] || "application/octet-stream" });
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

function native(args) {
  assert.ok(tool, "G00KIT_TOOL names the native command-line tool");
  return execFileSync(tool, args, { stdio: "pipe" });
}

async function waitForFile(file, timeout = 60000) {
  const until = Date.now() + timeout;
  while (!fs.existsSync(file) || fs.existsSync(`${file}.crdownload`)) {
    if (Date.now() > until) throw new Error(`${path.basename(file)} was not downloaded`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  return fs.readFileSync(file);
}

// One browser and one server for the tests; each test has a page of its own
// and a scratch folder of its own.
let browser = null;
let server = null;
let scratch = null;

before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), "g00kit-page-"));
  fs.mkdirSync(artifacts, { recursive: true });
  server = await serve(site);
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", `--user-data-dir=${path.join(scratch, "profile")}`];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  browser = await puppeteer.launch({ executablePath: browserPath, headless: true, args, pipe: true });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

// A new page of the site, ready, with its downloads going to `downloads`
// and its script errors collected in `problems`. `prepare` runs in the page
// before any of its own scripts.
async function openPage(downloads, prepare) {
  const page = await browser.newPage();
  page.problems = [];
  page.on("pageerror", (error) => page.problems.push(error.message));
  await page.setViewport({ width: 1280, height: 900 });
  const session = await page.createCDPSession();
  await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
  if (prepare) await page.evaluateOnNewDocument(prepare);
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForFunction(() => window.g00kit && document.body.classList.contains("ready"));
  return page;
}

function scratchFolder(name) {
  const folder = path.join(scratch, name);
  fs.mkdirSync(folder, { recursive: true });
  return folder;
}

const golden = Object.fromEntries(fs.readFileSync(path.join(project, "tests/golden/golden.tsv"), "utf8").split("\n")
  .map((line) => line.split("\t")).map((fields) => [fields[0], fields[3]]));
const samples = fs.readdirSync(path.join(project, "samples")).filter((name) => name.endsWith(".g00")).sort();
const damagedSource = path.join(project, "tests/fuzz/corpus/composite/data_0");

// Every tile once each has its picture or its reason.
async function tilesWhenSettled(page, count) {
  await page.waitForFunction((n) => document.querySelectorAll(".tile").length === n &&
    [...document.querySelectorAll(".tile")].every((tile) => tile.querySelector("canvas") || tile.classList.contains("failed")),
  { timeout: 60000 }, count);
  return page.$$eval(".tile", (all) => all.map((tile) => ({
    name: tile.dataset.name, facts: tile.querySelector(".facts").textContent,
    reason: tile.querySelector(".reason").textContent, failed: tile.classList.contains("failed"),
    shown: tile.querySelector("canvas") !== null })));
}

test("the page: grid, reasons, downloads, ZIP and the way back in Chromium", async () => {
  const work = scratchFolder("main");
  const downloads = scratchFolder("main/downloads");
  const page = await openPage(downloads);
  const problems = page.problems;
  assert.match(await page.$eval("#privacy", (element) => element.textContent), /nothing is sent anywhere/);

  // The module's own calls.
  const sample = path.join(project, "samples", "fullcolour_badge.g00");
  const facts = await page.evaluate(async (bytes) => {
    await window.g00kit.ready;
    const picture = window.g00kit.decode(new Uint8Array(bytes));
    const png = window.g00kit.toPng(new Uint8Array(bytes));
    let reason = "";
    try {
      window.g00kit.decode(new Uint8Array([0, 1, 2]));
    } catch (error) {
      reason = error.message;
    }
    return { type: picture.type, width: picture.width, rgba: picture.rgba.length, png: png.length, reason };
  }, [...fs.readFileSync(sample)]);
  assert.deepEqual({ type: facts.type, width: facts.width, rgba: facts.rgba }, { type: 0, width: 64, rgba: 64 * 64 * 4 });
  assert.ok(facts.png > 0);
  assert.match(facts.reason, /\(Corrupt\)/);

  // The samples and a damaged file, under a Japanese name, through the
  // file input.
  const damaged = path.join(work, "壊れた.g00");
  fs.copyFileSync(damagedSource, damaged);
  const input = await page.$("#pick-files");
  await input.uploadFile(...samples.map((name) => path.join(project, "samples", name)), damaged);
  const tiles = await tilesWhenSettled(page, samples.length + 1);
  for (const name of samples) {
    const tile = tiles.find((candidate) => candidate.name === name);
    assert.ok(tile && !tile.failed, name);
    // The size of the picture convert writes, from the golden table.
    const [width, height] = golden[`samples/${name}`].split("x");
    assert.ok(tile.facts.includes(`${width} × ${height}`), `${name}: ${tile.facts}`);
  }
  const broken = tiles.find((tile) => tile.name === "壊れた.g00");
  assert.ok(broken.failed);
  assert.equal(broken.reason, "the data is damaged (Corrupt)");

  // One PNG: the pixels of convert's.
  const chosen = "composite_scene.g00";
  await page.evaluate((name) => document.querySelector(`.tile[data-name="${name}"] .actions button`).click(), chosen);
  const downloaded = readPng(await waitForFile(path.join(downloads, "composite_scene.png")));
  const reference = path.join(work, "reference");
  native(["convert", "-q", "-o", reference, path.join(project, "samples", chosen)]);
  const expected = readPng(fs.readFileSync(path.join(reference, "composite_scene.png")));
  assert.deepEqual([downloaded.width, downloaded.height], [expected.width, expected.height]);
  assert.ok(Buffer.from(downloaded.rgba).equals(Buffer.from(expected.rgba)), "the pixels of convert's PNG");
  assert.deepEqual(downloaded.chunks, expected.chunks);

  // Everything as a ZIP, as BMP: whole, and holding convert's files.
  await page.select("#format", "bmp");
  await page.click("#download-all");
  const zip = path.join(downloads, "g00kit-converted.zip");
  await waitForFile(zip);
  execFileSync("unzip", ["-t", "-q", zip]);
  const listing = execFileSync("unzip", ["-Z1", zip]).toString().trim().split("\n").sort();
  assert.deepEqual(listing, samples.map((name) => name.replace(/\.g00$/, ".bmp")).sort());
  native(["convert", "-q", "-f", "bmp", "-o", path.join(work, "bmp"), ...samples.map((name) => path.join(project, "samples", name))]);
  fs.mkdirSync(path.join(work, "unzipped"));
  execFileSync("unzip", ["-q", zip, "-d", path.join(work, "unzipped")]);
  for (const name of listing) {
    assert.ok(fs.readFileSync(path.join(work, "unzipped", name)).equals(fs.readFileSync(path.join(work, "bmp", name))), name);
  }

  // The way back: the BMP with one pixel changed, dropped beside its
  // original (already in the grid), gives the source of encode --like.
  const edited = path.join(work, "edited");
  fs.mkdirSync(edited);
  const bmp = fs.readFileSync(path.join(work, "bmp", "fullcolour_landscape.bmp"));
  const pixel = bmp.readUInt32LE(10) + (60 * 160 + 80) * 4;
  bmp.set([9, 99, 199], pixel);
  fs.writeFileSync(path.join(edited, "fullcolour_landscape.bmp"), bmp);
  await input.uploadFile(path.join(edited, "fullcolour_landscape.bmp"));
  await page.waitForFunction(() => document.querySelector('#patch-list li[data-name="fullcolour_landscape.g00"] button'),
    { timeout: 60000 });
  const note = await page.$eval('#patch-list li[data-name="fullcolour_landscape.g00"]', (line) => line.textContent);
  native(["encode", "-q", "--like", path.join(project, "samples"), "-o", path.join(work, "patch"),
    path.join(edited, "fullcolour_landscape.bmp")]);
  const patched = fs.readFileSync(path.join(work, "patch", "fullcolour_landscape.g00"));
  assert.ok(note.includes(`${patched.length} bytes, the original ${fs.statSync(path.join(project, "samples", "fullcolour_landscape.g00")).size}`), note);
  await page.click('#patch-list li[data-name="fullcolour_landscape.g00"] button');
  assert.ok((await waitForFile(path.join(downloads, "fullcolour_landscape.g00"))).equals(patched), "encode --like's bytes");

  // A cut set: the sidecar and its cuts, one pixel of a cut changed,
  // dropped beside the original, give the source of encode --like.
  const set = path.join(work, "set");
  native(["convert", "-q", "--cuts", "-f", "bmp", "-o", set, path.join(project, "samples", "composite_scene.g00")]);
  const cut = fs.readFileSync(path.join(set, "composite_scene_cut000.bmp"));
  cut.set([7, 77, 177], cut.readUInt32LE(10) + 40 * 4);
  fs.writeFileSync(path.join(set, "composite_scene_cut000.bmp"), cut);
  await input.uploadFile(...fs.readdirSync(set).map((name) => path.join(set, name)));
  await page.waitForFunction(() => document.querySelector('#patch-list li[data-name="composite_scene.g00"] button'),
    { timeout: 60000 });
  const setNote = await page.$eval('#patch-list li[data-name="composite_scene.g00"]', (line) => line.textContent);
  native(["encode", "-q", "--like", path.join(project, "samples", "composite_scene.g00"), "-o",
    path.join(work, "set-patch"), path.join(set, "composite_scene.cuts.json")]);
  const setPatched = fs.readFileSync(path.join(work, "set-patch", "composite_scene.g00"));
  assert.ok(setNote.includes(`${setPatched.length} bytes, the original ${fs.statSync(path.join(project, "samples", "composite_scene.g00")).size}`), setNote);
  await page.click('#patch-list li[data-name="composite_scene.g00"] button');
  assert.ok((await waitForFile(path.join(downloads, "composite_scene.g00"))).equals(setPatched), "the set's encode --like bytes");

  // The viewer on a composite's canvas, for the picture.
  await page.evaluate(() => document.querySelector('.tile[data-name="composite_faces.g00"] .thumb').click());
  await page.click('input[name="view"][value="canvas"]');
  await page.waitForFunction(() => document.querySelector("#viewer-pictures img"));
  // Zoom is in whole pixels of the screen, over a checkerboard.
  await page.click('[data-zoom="4"]');
  await page.waitForFunction(() => {
    const image = document.querySelector("#viewer-pictures img");
    return image && image.classList.contains("checker") &&
      image.getBoundingClientRect().width * window.devicePixelRatio === image.naturalWidth * 4;
  });
  await page.screenshot({ path: path.join(artifacts, "page-viewer.png") });
  await page.click("#viewer-close");
  await page.screenshot({ path: path.join(artifacts, "page.png"), fullPage: true });
  assert.deepEqual(problems, []);
  await page.close();
});

// A drop as the browser makes it from the files of the system (the drag
// events of the input domain, with the files' paths): a folder whose
// entries the page walks, with a folder inside it, and a file beside it.
// A folder's files count when they end in .g00, as `convert` takes a
// folder's; the ZIP of everything keeps each source under its folder.
test("a drop of a folder and a file goes through the page's drop handler", async () => {
  const work = scratchFolder("drop");
  const downloads = scratchFolder("drop/downloads");
  const folder = path.join(work, "シーン");
  fs.mkdirSync(path.join(folder, "faces"), { recursive: true });
  fs.copyFileSync(path.join(project, "samples", "composite_scene.g00"), path.join(folder, "composite_scene.g00"));
  fs.copyFileSync(path.join(project, "samples", "composite_faces.g00"), path.join(folder, "faces", "composite_faces.g00"));
  fs.copyFileSync(damagedSource, path.join(folder, "faces", "broken.g00"));
  fs.writeFileSync(path.join(folder, "readme.txt"), "not a source\n");
  const page = await openPage(downloads);
  const target = await page.$("#drop");
  const box = await target.boundingBox();
  const point = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  const data = { items: [], files: [folder, path.join(project, "samples", "paletted_badge.g00")], dragOperationsMask: 1 };
  await page.mouse.dragEnter(point, data);
  await page.mouse.dragOver(point, data);
  assert.ok(await page.$eval("#drop", (element) => element.classList.contains("over")), "the drop area shows the drag");
  await page.mouse.drop(point, data);

  const tiles = await tilesWhenSettled(page, 4);
  const byName = Object.fromEntries(tiles.map((tile) => [tile.name, tile]));
  assert.deepEqual(Object.keys(byName).sort(),
    ["paletted_badge.g00", "シーン/composite_scene.g00", "シーン/faces/broken.g00", "シーン/faces/composite_faces.g00"]);
  for (const [name, sample] of [["paletted_badge.g00", "paletted_badge.g00"], ["シーン/composite_scene.g00", "composite_scene.g00"],
    ["シーン/faces/composite_faces.g00", "composite_faces.g00"]]) {
    const [width, height] = golden[`samples/${sample}`].split("x");
    assert.ok(byName[name].shown && byName[name].facts.includes(`${width} × ${height}`), `${name}: ${byName[name].facts}`);
  }
  assert.equal(byName["シーン/faces/broken.g00"].reason, "the data is damaged (Corrupt)");
  assert.equal(await page.$eval("#status", (element) => element.textContent), "4 sources, 1 could not be read");
  assert.ok(!(await page.$eval("#drop", (element) => element.classList.contains("over"))));

  await page.click("#download-all");
  const zip = await waitForFile(path.join(downloads, "g00kit-converted.zip"));
  fs.writeFileSync(path.join(work, "all.zip"), zip);
  execFileSync("unzip", ["-t", "-q", path.join(work, "all.zip")]);
  const listing = execFileSync("unzip", ["-Z1", path.join(work, "all.zip")]).toString().trim().split("\n").sort();
  assert.deepEqual(listing, ["paletted_badge.png", "シーン/composite_scene.png", "シーン/faces/composite_faces.png"]);
  // Unpacked as ordinary files, readable by everyone.
  execFileSync("unzip", ["-q", path.join(work, "all.zip"), "-d", path.join(work, "unzipped")]);
  const unpacked = path.join(work, "unzipped", "シーン", "faces", "composite_faces.png");
  assert.equal(fs.statSync(unpacked).mode & 0o777, 0o644);
  assert.equal(readPng(fs.readFileSync(unpacked)).width, Number(golden["samples/composite_faces.g00"].split("x")[0]));
  assert.deepEqual(page.problems, []);
  await page.close();
});

// Stopping a batch. The page's workers are made to keep every job after
// the first three to themselves (as workers busy with long sources would),
// so that the stop comes at a known point whatever the machine: three
// sources done, the rest running or waiting.
test("a stopped batch ends with its count, keeps what was done and takes the next batch", async () => {
  const work = scratchFolder("stop");
  const downloads = scratchFolder("stop/downloads");
  const page = await openPage(downloads, () => {
    Object.defineProperty(Navigator.prototype, "hardwareConcurrency", { get: () => 2 });
    window.jobsPassed = 0;
    window.jobsToPass = 3;
    const RealWorker = window.Worker;
    window.Worker = class extends RealWorker {
      postMessage(message, transfer) {
        if (window.jobsPassed >= window.jobsToPass) return;
        window.jobsPassed += 1;
        super.postMessage(message, transfer);
      }
    };
  });
  const batch = [];
  for (const copy of ["a", "b"]) {
    for (const name of samples) {
      batch.push(path.join(work, `${copy}_${name}`));
      fs.copyFileSync(path.join(project, "samples", name), batch[batch.length - 1]);
    }
  }
  const total = batch.length;
  await (await page.$("#pick-files")).uploadFile(...batch);
  await page.waitForFunction((n) => document.querySelector("#progress-text").textContent === `3 of ${n}`, {}, total);
  const shown = (selector) => page.$eval(selector, (element) => element.checkVisibility());
  assert.ok(await shown("#stop"), "the stop button is shown while the batch runs");
  await page.click("#stop");

  const tiles = await tilesWhenSettled(page, total);
  const done = tiles.filter((tile) => tile.shown);
  const stopped = tiles.filter((tile) => tile.failed);
  assert.equal(done.length, 3);
  assert.equal(stopped.length, total - 3);
  for (const tile of stopped) assert.equal(tile.reason, "the run was stopped (Cancelled)", tile.name);
  await page.waitForFunction((n) => document.querySelector("#status").textContent ===
    `${n} sources, 0 could not be read, ${n - 3} not read: the run was stopped`, {}, total);
  assert.ok(!(await shown("#progress")), "the progress bar and stop button are gone");

  // Not frozen: a source that was done downloads, through new workers.
  await page.evaluate(() => {
    window.jobsToPass = Infinity;
  });
  await page.$eval("#format", (element) => {
    element.value = "png";
  });
  const kept = done[0].name;
  await page.evaluate((name) => document.querySelector(`.tile[data-name="${name}"] .actions button`).click(), kept);
  const png = readPng(await waitForFile(path.join(downloads, kept.replace(/\.g00$/, ".png"))));
  const [width, height] = golden[`samples/${kept.slice(2)}`].split("x").map(Number);
  assert.deepEqual([png.width, png.height], [width, height]);
  // And a new batch runs to its end.
  await (await page.$("#pick-files")).uploadFile(path.join(project, "samples", "fullcolour_badge.g00"));
  const after = await tilesWhenSettled(page, total + 1);
  assert.ok(after.find((tile) => tile.name === "fullcolour_badge.g00").shown);
  assert.deepEqual(page.problems, []);
  await page.close();
});
