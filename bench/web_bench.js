// The browser page's figures (run by bench/web-bench), on the real-art
// sources, in headless Chromium against the native tool in the same run:
//
//   1. decode: g00kit.decode in the page over the same call natively
//      (web_native_bench), the median of the sources' ratios, at most 1.3;
//   2. decode and fast PNG: g00kit.toPng(bytes, "fast") over the native
//      decode and g00kit_encode_png, at most 1.5;
//   3. a batch of 100 real-sized sources converted to fast PNG on the
//      page's workers, one module each, over `g00kit convert -j N --png
//      fast` of the same sources with the same N (shown; the page's batch
//      keeps its files in memory, the tool writes them).
//
// and, shown beside the first, where the page's decode time goes: the
// module's own decode call (the source already in its memory, the picture
// left there) over native, and the share of the page's decode that handing
// the picture out takes (a new Uint8Array of it, as g00kit.decode gives:
// the browser gives a new array memory of its own, which the copy then
// writes for the first time, where the native side's allocator gives back
// the block of the call before).
//
//   node bench/web_bench.js SITE TOOL NATIVE_BENCH SOURCES_DIR REPETITIONS JOBS RESULTS_JSON
"use strict";
const fs = require("node:fs");
const http = require("node:http");
const os = require("node:os");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const puppeteer = require("puppeteer-core");

const [site, tool, nativeBench, sourcesDir, repetitionsText, jobsText, resultsFile] = process.argv.slice(2);
const repetitions = Math.max(1, Number(repetitionsText) || 5);
const jobs = Math.max(1, Number(jobsText) || 1);
const BATCH = 100;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function sourcesBelow(folder) {
  const found = [];
  for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) found.push(...sourcesBelow(full));
    else if (entry.name.toLowerCase().endsWith(".g00")) found.push(full);
  }
  return found.sort();
}

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".wasm": "application/wasm" };

function serve(files) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, "http://localhost").pathname);
    const source = name.match(/^\/bench-source\/(\d+)$/);
    const file = source ? files[Number(source[1])] : path.join(site, name === "/" ? "index.html" : name);
    if (!file || (!source && !file.startsWith(site + path.sep)) || !fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": TYPES[path.extname(file)] || "application/octet-stream" });
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

function line(label, ratio, target, detail) {
  const verdict = target === null ? "shown" : ratio <= target ? "PASS" : "FAIL";
  console.log(`${label}: ${ratio.toFixed(3)}${target === null ? "" : ` (target <= ${target})`} ${verdict}`);
  console.log(`    ${detail}`);
  return verdict !== "FAIL";
}

async function main() {
  const sources = sourcesBelow(sourcesDir);
  if (sources.length === 0) throw new Error(`no sources below ${sourcesDir}`);
  const kindOf = (file) => path.basename(path.dirname(file));

  const work = fs.mkdtempSync(path.join(os.tmpdir(), "g00kit-web-bench-"));
  const batch = Array.from({ length: BATCH }, (_, index) => sources[index % sources.length]);
  const server = await serve([...sources, ...batch]);
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", `--user-data-dir=${path.join(work, "profile")}`];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({ executablePath: process.env.G00KIT_CHROMIUM || "/usr/bin/chromium",
    headless: true, args, pipe: true, protocolTimeout: 600000 });
  let ok = true;
  const results = { sources: [], batch: {} };
  try {
    const page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    await page.waitForFunction(() => document.body.classList.contains("ready"));

    // Both sides in turns, so that a busy machine slows both alike: each
    // turn times every source natively (one run of web_native_bench) and
    // then in the page, where each source's call is repeated to fill about
    // 20 ms (the page's clock is coarse) after a warm-up that lets the
    // engine compile the module fully. Medians over the turns.
    await page.evaluate(async (count) => {
      window.benchSources = await Promise.all(Array.from({ length: count }, async (_, index) =>
        new Uint8Array(await (await fetch(`/bench-source/${index}`)).arrayBuffer())));
      for (const bytes of window.benchSources) {
        for (let warm = 0; warm < 3; ++warm) window.g00kit.toPng(bytes, "fast");
      }
      // A module of the bench's own, for the parts of a decode.
      window.benchModule = await G00kitCore({});
    }, sources.length);
    const native = new Map(sources.map((file) => [file, { decode: [], png: [] }]));
    const own = sources.map(() => ({ decode: [], png: [], call: [], handout: [] }));
    for (let turn = 0; turn < repetitions; ++turn) {
      for (const row of execFileSync(nativeBench, ["1", ...sources]).toString().trim().split("\n")) {
        const [file, decode, png] = row.split("\t");
        native.get(file).decode.push(Number(decode));
        native.get(file).png.push(Number(png));
      }
      const times = await page.evaluate(() => {
        const measure = (call) => {
          let start = performance.now();
          call();
          const inner = Math.max(1, Math.round(20 / Math.max(0.01, performance.now() - start)));
          start = performance.now();
          for (let k = 0; k < inner; ++k) call();
          return (performance.now() - start) / inner / 1000;
        };
        const m = window.benchModule;
        return window.benchSources.map((bytes) => {
          const source = m._web_input(bytes.length) >>> 0;
          m.HEAPU8.set(bytes, source);
          m._web_decode(source, bytes.length);
          const picture = m._web_picture() >>> 0;
          const size = m._web_width() * m._web_height() * 4;
          return { decode: measure(() => window.g00kit.decode(bytes)), png: measure(() => window.g00kit.toPng(bytes, "fast")),
            call: measure(() => m._web_decode(source, bytes.length)),
            handout: measure(() => m.HEAPU8.slice(picture, picture + size)) };
        });
      });
      times.forEach((time, index) => {
        for (const figure of ["decode", "png", "call", "handout"]) own[index][figure].push(time[figure]);
      });
    }
    const timed = own.map((time) => ({ decode: median(time.decode), png: median(time.png), call: median(time.call),
      handout: median(time.handout) }));
    for (const [file, time] of native) native.set(file, { decode: median(time.decode), png: median(time.png) });

    const ratios = { decode: [], png: [], call: [], handout: [] };
    const byKind = {};
    sources.forEach((file, index) => {
      const own = native.get(file);
      const entry = { file: path.relative(sourcesDir, file), kind: kindOf(file), native: own, page: timed[index],
        decode: timed[index].decode / own.decode, png: timed[index].png / own.png,
        call: timed[index].call / own.decode, handout: timed[index].handout / timed[index].decode };
      results.sources.push(entry);
      const kind = (byKind[entry.kind] = byKind[entry.kind] || { decode: [], png: [], call: [], handout: [] });
      for (const figure of ["decode", "png", "call", "handout"]) {
        ratios[figure].push(entry[figure]);
        kind[figure].push(entry[figure]);
      }
    });
    const kinds = (figure) => Object.entries(byKind).map(([kind, values]) =>
      `${kind} ${median(values[figure]).toFixed(3)} (${values[figure].length})`).join(", ");
    ok = line("page decode in Chromium over native", median(ratios.decode), 1.3,
      `median of ${sources.length} sources' ratios; by kind: ${kinds("decode")}`) && ok;
    line("  the module's decode call alone over native", median(ratios.call), null,
      `median of ${sources.length} sources' ratios; by kind: ${kinds("call")}`);
    line("  the picture's hand-out, share of the page's decode", median(ratios.handout), null,
      `median of ${sources.length} sources' shares; by kind: ${kinds("handout")}`);
    ok = line("page decode + fast PNG in Chromium over native", median(ratios.png), 1.5,
      `median of ${sources.length} sources' ratios; by kind: ${kinds("png")}`) && ok;

    // The batch: N workers in the page against convert -j N, in turns.
    const pageTimes = [];
    const nativeTimes = [];
    for (let turn = 0; turn < repetitions; ++turn) {
      const seconds = await page.evaluate(async (first, count, workers) => {
        const inputs = await Promise.all(Array.from({ length: count }, async (_, index) =>
          new Uint8Array(await (await fetch(`/bench-source/${first + index}`)).arrayBuffer())));
        const pool = await Promise.all(Array.from({ length: workers }, () => new Promise((resolve) => {
          const worker = new Worker("worker.js");
          // A first job, so that every module is compiled and running.
          worker.onmessage = () => resolve(worker);
          worker.postMessage({ id: 0, kind: "decode", bytes: inputs[0].slice() });
        })));
        const start = performance.now();
        let next = 0;
        await Promise.all(pool.map((worker) => new Promise((resolve, reject) => {
          const give = () => {
            if (next >= count) {
              resolve();
              return;
            }
            const index = next++;
            worker.postMessage({ id: index + 1, kind: "convert", name: `s${index}.g00`, bytes: inputs[index].slice(),
              settings: { format: "png", profile: "fast" } });
          };
          worker.onmessage = ({ data }) => (data.ok ? give() : reject(new Error(data.message)));
          give();
        })));
        const elapsed = (performance.now() - start) / 1000;
        for (const worker of pool) worker.terminate();
        return elapsed;
      }, sources.length, BATCH, jobs);
      pageTimes.push(seconds);
      const out = path.join(work, `native-${turn}`);
      // The same names as the page's: every source under its own name.
      const inputs = path.join(work, `inputs-${turn}`);
      fs.mkdirSync(inputs);
      batch.forEach((file, index) => fs.copyFileSync(file, path.join(inputs, `s${index}.g00`)));
      const start = process.hrtime.bigint();
      execFileSync(tool, ["convert", "-q", "-j", String(jobs), "--png", "fast", "-o", out, inputs]);
      nativeTimes.push(Number(process.hrtime.bigint() - start) / 1e9);
      fs.rmSync(out, { recursive: true });
      fs.rmSync(inputs, { recursive: true });
    }
    results.batch = { jobs, sources: BATCH, page: pageTimes, native: nativeTimes };
    line(`page batch of ${BATCH} on ${jobs} workers over convert -j ${jobs} --png fast`, median(pageTimes) / median(nativeTimes),
      null, `page ${median(pageTimes).toFixed(3)} s, native ${median(nativeTimes).toFixed(3)} s (medians of ${repetitions})`);
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
  if (resultsFile) fs.writeFileSync(resultsFile, JSON.stringify(results, null, 2));
  process.exit(ok ? 0 : 1);
}

main().catch((error) => {
  console.error(`web_bench: ${error.message}`);
  process.exit(1);
});
