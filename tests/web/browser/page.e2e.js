// The page end to end in Debian's Chromium, headless, driven by
// puppeteer-core (no browser of its own): the samples and a damaged file go
// in through the page's file input; the grid shows each with its facts and
// the damaged one with the tool's reason; a downloaded PNG holds the pixels
// of `convert`'s; the ZIP of everything passes `unzip -t`; an edited picture
// (or a cut set) dropped beside its original comes back as the source `encode --like`
// makes. A screenshot of the page is kept.
//
//   node --test tests/web/browser/page.e2e.js
// with G00KIT_WEB_SITE, G00KIT_TOOL and G00KIT_WEB_ARTIFACTS set, as
// scripts/build-web --browser does. The page is served from this process on
// the loopback address; the browser is cut off from everything else.
"use strict";
const test = require("node:test");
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

test("the page: grid, reasons, downloads, ZIP and the way back in Chromium", async () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "g00kit-page-"));
  const downloads = path.join(work, "downloads");
  fs.mkdirSync(downloads);
  fs.mkdirSync(artifacts, { recursive: true });
  const server = await serve(site);
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", `--user-data-dir=${path.join(work, "profile")}`];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({ executablePath: browserPath, headless: true, args, pipe: true });
  try {
    const page = await browser.newPage();
    const problems = [];
    page.on("pageerror", (error) => problems.push(error.message));
    await page.setViewport({ width: 1280, height: 900 });
    const session = await page.createCDPSession();
    await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    await page.waitForFunction(() => window.g00kit && document.body.classList.contains("ready"));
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
    fs.copyFileSync(path.join(project, "tests/fuzz/corpus/composite/data_0"), damaged);
    const golden = Object.fromEntries(fs.readFileSync(path.join(project, "tests/golden/golden.tsv"), "utf8").split("\n")
      .map((line) => line.split("\t")).map((fields) => [fields[0], fields[3]]));
    const samples = fs.readdirSync(path.join(project, "samples")).filter((name) => name.endsWith(".g00")).sort();
    const input = await page.$("#pick-files");
    await input.uploadFile(...samples.map((name) => path.join(project, "samples", name)), damaged);
    const count = samples.length + 1;
    await page.waitForFunction((n) => document.querySelectorAll(".tile").length === n &&
      [...document.querySelectorAll(".tile")].every((tile) => tile.querySelector("canvas") || tile.classList.contains("failed")),
    { timeout: 60000 }, count);
    const tiles = await page.$$eval(".tile", (all) => all.map((tile) => ({
      name: tile.dataset.name, facts: tile.querySelector(".facts").textContent,
      reason: tile.querySelector(".reason").textContent, failed: tile.classList.contains("failed") })));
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
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
});
